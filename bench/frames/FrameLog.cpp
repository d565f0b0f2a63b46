// Preloaded (LD_PRELOAD) into the program: every SDL_UpdateWindowSurface
// appends "<CLOCK_REALTIME ns> <hash of the window's pixels>" to the file
// TARVO_FRAME_LOG names, then shows the frame as SDL would. The idle screen
// is redrawn identically at every tick, so the first frame whose hash
// equals the last one is the first whole frame the user saw.
#include <SDL.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <dlfcn.h>

namespace {

uint64_t Hash(const SDL_Surface* pSurface) {
    uint64_t hash = 1469598103934665603ull; // FNV-1a
    const auto* pBytes = static_cast<const unsigned char*>(pSurface->pixels);
    const size_t nRow = static_cast<size_t>(pSurface->w) * pSurface->format->BytesPerPixel;
    for (int y = 0; y < pSurface->h; ++y) {
        const unsigned char* pRow = pBytes + static_cast<size_t>(y) * pSurface->pitch;
        for (size_t i = 0; i < nRow; ++i) {
            hash = (hash ^ pRow[i]) * 1099511628211ull;
        }
    }
    return hash;
}

void Log(SDL_Window* pWindow) {
    static FILE* const pLog = [] {
        const char* pszPath = std::getenv("TARVO_FRAME_LOG");
        return pszPath != nullptr ? std::fopen(pszPath, "w") : nullptr;
    }();
    SDL_Surface* pSurface = SDL_GetWindowSurface(pWindow);
    if (pLog == nullptr || pSurface == nullptr || SDL_LockSurface(pSurface) != 0) {
        return;
    }
    timespec now{};
    (void)clock_gettime(CLOCK_REALTIME, &now);
    std::fprintf(pLog, "%lld %016llx\n",
                 static_cast<long long>(now.tv_sec) * 1000000000ll + now.tv_nsec,
                 static_cast<unsigned long long>(Hash(pSurface)));
    std::fflush(pLog);
    SDL_UnlockSurface(pSurface);
}

} // namespace

extern "C" int SDL_UpdateWindowSurface(SDL_Window* pWindow) {
    using Update = int (*)(SDL_Window*);
    static const auto pfnReal =
        reinterpret_cast<Update>(dlsym(RTLD_NEXT, "SDL_UpdateWindowSurface"));
    Log(pWindow);
    return pfnReal != nullptr ? pfnReal(pWindow) : -1;
}

extern "C" int SDL_UpdateWindowSurfaceRects(SDL_Window* pWindow, const SDL_Rect* pRects,
                                            int nRects) {
    using Update = int (*)(SDL_Window*, const SDL_Rect*, int);
    static const auto pfnReal =
        reinterpret_cast<Update>(dlsym(RTLD_NEXT, "SDL_UpdateWindowSurfaceRects"));
    Log(pWindow);
    return pfnReal != nullptr ? pfnReal(pWindow, pRects, nRects) : -1;
}
