#include "drivers/sdl/SdlHost.h"

#include "drivers/sdl/DisplayScale.h"
#include "drivers/sdl/X11Errors.h"
#include "drivers/sdl/X11Window.h"
#include "measure/TextCatalog.h"
#include "platform/clock/Clock.h"
#include "platform/window/WinUser.h"

#include <SDL.h>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The platform's virtual key for an SDL key; 0 for keys the program ignores.
UINT VirtualKey(SDL_Keycode key) {
    if (key >= SDLK_a && key <= SDLK_z) {
        return static_cast<UINT>('A' + (key - SDLK_a));
    }
    if (key >= SDLK_0 && key <= SDLK_9) {
        return static_cast<UINT>('0' + (key - SDLK_0));
    }
    switch (key) {
    case SDLK_SPACE:
        return VK_SPACE;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        return VK_RETURN;
    case SDLK_ESCAPE:
        return VK_ESCAPE;
    default:
        return 0;
    }
}

// The window takes keys, never text, so the X input method SDL opens at
// its start needs no compose table; parsing the locale's (thousands of
// lines) was most of SDL's start-up. For that start only, the table is an
// empty file; the user's own choice, if any, is put back after it.
class CEmptyComposeTable {
public:
    CEmptyComposeTable() {
        const char* pszUser = std::getenv(kVariable);
        m_bUser = pszUser != nullptr;
        m_user = m_bUser ? pszUser : "";
        (void)setenv(kVariable, "/dev/null", 1); // ENOMEM only; the table then loads as before
    }
    ~CEmptyComposeTable() {
        (void)(m_bUser ? setenv(kVariable, m_user.c_str(), 1) : unsetenv(kVariable));
    }
    CEmptyComposeTable(const CEmptyComposeTable&) = delete;
    CEmptyComposeTable& operator=(const CEmptyComposeTable&) = delete;

private:
    static constexpr const char* kVariable = "XCOMPOSEFILE";
    bool m_bUser = false;
    std::string m_user;
};

// The value of a display variable; null when it is unset or empty.
const char* DisplayVariable(const char* pszName) {
    const char* pszValue = std::getenv(pszName);
    return pszValue != nullptr && *pszValue != 0 ? pszValue : nullptr;
}

// SDL's video drivers to try, from the display variables: only those that
// name a display, so that a stale one is not followed by tries of others
// that only complain about the environment. Null: every driver (none is
// named, or the user chose with SDL_VIDEODRIVER, which wins anyway).
const char* VideoDrivers(const char* pszDisplay, const char* pszWayland) {
    if (pszDisplay != nullptr && pszWayland != nullptr) {
        return "x11,wayland";
    }
    if (pszDisplay != nullptr) {
        return "x11";
    }
    return pszWayland != nullptr ? "wayland" : nullptr;
}

// Why no window could be opened, naming the variables that were followed.
std::string NoDisplayError(const char* pszDisplay, const char* pszWayland) {
    if (pszDisplay == nullptr && pszWayland == nullptr) {
        return UserText(TextId::WindowNoDisplayNamed);
    }
    const std::string display =
        pszDisplay != nullptr ? std::string("$DISPLAY (") + pszDisplay + ")" : std::string();
    const std::string wayland = pszWayland != nullptr
                                    ? std::string("$WAYLAND_DISPLAY (") + pszWayland + ")"
                                    : std::string();
    const std::string named = display.empty() ? wayland
                              : wayland.empty()
                                  ? display
                                  : FillText(TextId::WindowDisplayEither, {display, wayland});
    return FillText(TextId::WindowNoDisplayAnswers, {named});
}

// Standard error sent to /dev/null for a scope: what libraries print while
// they look for a display ("XDG_RUNTIME_DIR is invalid", "cannot open
// display") is about their own search, and the program says in one line
// what went wrong. Only the main thread runs while a host connects.
class CQuietStandardError {
public:
    CQuietStandardError() {
        std::fflush(stderr);
        m_fdSaved = dup(STDERR_FILENO);
        const int fdNull = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (m_fdSaved < 0 || fdNull < 0 || dup2(fdNull, STDERR_FILENO) < 0) {
            Restore(); // whatever failed, the stream stays as it was
        }
        if (fdNull >= 0) {
            (void)close(fdNull);
        }
    }
    ~CQuietStandardError() { Restore(); }
    CQuietStandardError(const CQuietStandardError&) = delete;
    CQuietStandardError& operator=(const CQuietStandardError&) = delete;

private:
    void Restore() {
        if (m_fdSaved >= 0) {
            std::fflush(stderr);
            (void)dup2(m_fdSaved, STDERR_FILENO); // the saved descriptor is good: it was duplicated
            (void)close(m_fdSaved);
            m_fdSaved = -1;
        }
    }
    int m_fdSaved = -1;
};

class CSdlHost final : public CWindowHost {
public:
    CSdlHost() = default;
    ~CSdlHost() override;
    CSdlHost(const CSdlHost&) = delete;
    CSdlHost& operator=(const CSdlHost&) = delete;

    bool Connect(std::string& error) override;
    bool Open(const HostWindowSpec& spec, std::string& error) override;
    void Show() override;
    void Close() override;
    void Raise() override;
    void SetTitle(const std::string& title) override;
    void Present(const HostImage& image) override;
    bool PollEvent(HostEvent& event) override;
    void WaitUntil(int64_t nDeadlineNs) override;
    void Wake() override;
    int ShowMessageBox(const std::string& text, UINT nType) override;
    bool SetClipboardText(const std::string& text) override;

private:
    bool Translate(const SDL_Event& sdlEvent, HostEvent& event) const;
    // The window's scale, chosen once it exists (its display's resources
    // are then known); the window is sized for it and fixed in size.
    void ApplyScale(const HostWindowSpec& spec);

    bool m_bConnected = false;
    int m_nScaleOverride = 0; // TARVO_SCALE's; 0: none
    int m_nScale = 1;
    std::vector<uint32_t> m_scaled; // the presented picture at the scale, sized once
    SDL_Window* m_pWindow = nullptr;
    Uint32 m_nWakeEvent = 0;
    std::atomic<bool> m_bWakePending{false};
};

CSdlHost::~CSdlHost() {
    Close();
    if (m_bConnected) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
}

bool CSdlHost::Connect(std::string& error) {
    // The pixels are shown one for one from memory: no GPU path.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_SetHint(SDL_HINT_APP_NAME, kDesktopClass);
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    // The desktop groups the window with its entry: by WM class on X11, by
    // app id on Wayland.
    (void)setenv("SDL_VIDEO_X11_WMCLASS", kDesktopClass, 0); // ENOMEM only; the class is cosmetic
    (void)setenv("SDL_VIDEO_WAYLAND_WMCLASS", kDesktopId, 0);
    // Before SDL's video starts: SDL keeps the handler it finds and puts it
    // back before closing its connections, where a stale wake is reported.
    LetStaleX11WakeUpsPass();
    const char* pszDisplay = DisplayVariable("DISPLAY");
    const char* pszWayland = DisplayVariable("WAYLAND_DISPLAY");
    if (const char* pszDrivers = VideoDrivers(pszDisplay, pszWayland); pszDrivers != nullptr) {
        SDL_SetHint(SDL_HINT_VIDEODRIVER, pszDrivers);
    }
    if (!ParseScaleOverride(std::getenv("TARVO_SCALE"), m_nScaleOverride, error)) {
        return false;
    }
    const char* pszAllow = std::getenv("TARVO_SDL_ALLOW_DUMMY");
    const bool bAllowStandIn = pszAllow != nullptr && std::strcmp(pszAllow, "1") == 0;
    {
        const CEmptyComposeTable emptyCompose;
        const CQuietStandardError quiet;
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            error = NoDisplayError(pszDisplay, pszWayland);
            return false;
        }
    }
    m_bConnected = true;
    const char* pszDriver = SDL_GetCurrentVideoDriver();
    const bool bStandIn = pszDriver == nullptr || std::strcmp(pszDriver, "dummy") == 0 ||
                          std::strcmp(pszDriver, "offscreen") == 0;
    if (bStandIn && !bAllowStandIn) {
        error = NoDisplayError(pszDisplay, pszWayland);
        return false;
    }
    m_nWakeEvent = SDL_RegisterEvents(1);
    if (m_nWakeEvent == static_cast<Uint32>(-1)) {
        error = UserText(TextId::WindowNoUserEvents);
        return false;
    }
    return true;
}

bool CSdlHost::Open(const HostWindowSpec& spec, std::string& error) {
    m_pWindow =
        SDL_CreateWindow(spec.title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                         spec.nWidth, spec.nHeight, SDL_WINDOW_HIDDEN);
    if (m_pWindow == nullptr) {
        error = FillText(TextId::WindowCannotOpen, {SDL_GetError()});
        return false;
    }
    X11SetUtf8Title(m_pWindow, spec.title);
    ApplyScale(spec);
    if (spec.icon.pPixels != nullptr) {
        SDL_Surface* pIcon = SDL_CreateRGBSurfaceWithFormatFrom(
            const_cast<uint32_t*>(spec.icon.pPixels), spec.icon.nWidth, spec.icon.nHeight, 32,
            spec.icon.nWidth * 4, SDL_PIXELFORMAT_ARGB8888);
        if (pIcon != nullptr) {
            SDL_SetWindowIcon(m_pWindow, pIcon); // copied by SDL
            SDL_FreeSurface(pIcon);
        }
    }
    return true;
}

void CSdlHost::ApplyScale(const HostWindowSpec& spec) {
    const int nXft = ScaleFromXResources(X11ResourceString(m_pWindow));
    SDL_Rect usable{};
    const int nDisplay = std::max(0, SDL_GetWindowDisplayIndex(m_pWindow));
    const bool bUsable = SDL_GetDisplayUsableBounds(nDisplay, &usable) == 0;
    m_nScale =
        ChooseScale(m_nScaleOverride, ScaleFromGdk(std::getenv("GDK_SCALE")), nXft, spec.nWidth,
                    spec.nHeight, bUsable ? usable.w : 0, bUsable ? usable.h : 0);
    if (m_nScale > 1) {
        SDL_SetWindowSize(m_pWindow, spec.nWidth * m_nScale, spec.nHeight * m_nScale);
    }
    X11OfferNoMaximise(m_pWindow);
}

void CSdlHost::Show() {
    if (m_pWindow != nullptr) {
        SDL_ShowWindow(m_pWindow);
    }
}

void CSdlHost::Close() {
    if (m_pWindow != nullptr) {
        SDL_DestroyWindow(m_pWindow);
        m_pWindow = nullptr;
    }
}

void CSdlHost::Raise() {
    if (m_pWindow != nullptr) {
        SDL_RestoreWindow(m_pWindow);
        SDL_RaiseWindow(m_pWindow);
    }
}

void CSdlHost::SetTitle(const std::string& title) {
    if (m_pWindow != nullptr) {
        SDL_SetWindowTitle(m_pWindow, title.c_str());
        X11SetUtf8Title(m_pWindow, title);
    }
}

void CSdlHost::Present(const HostImage& image) {
    if (m_pWindow == nullptr) {
        return;
    }
    SDL_Surface* pSurface = SDL_GetWindowSurface(m_pWindow);
    if (pSurface == nullptr) {
        return; // the window is going; the next expose presents again
    }
    const uint32_t* pPixels = image.pPixels;
    int nImageWidth = image.nWidth;
    int nImageHeight = image.nHeight;
    if (m_nScale > 1) {
        ScaleNearest(image.pPixels, image.nWidth, image.nHeight, m_nScale, m_scaled);
        pPixels = m_scaled.data();
        nImageWidth *= m_nScale;
        nImageHeight *= m_nScale;
    }
    const int nWidth = std::min(nImageWidth, pSurface->w);
    const int nHeight = std::min(nImageHeight, pSurface->h);
    // SDL converts when the surface is not XRGB8888 (a 16-bit display).
    if (SDL_ConvertPixels(nWidth, nHeight, SDL_PIXELFORMAT_XRGB8888, pPixels, nImageWidth * 4,
                          pSurface->format->format, pSurface->pixels, pSurface->pitch) == 0) {
        (void)SDL_UpdateWindowSurface(m_pWindow); // a failed update is redone on expose
    }
}

bool CSdlHost::Translate(const SDL_Event& sdlEvent, HostEvent& event) const {
    switch (sdlEvent.type) {
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        if (sdlEvent.button.button != SDL_BUTTON_LEFT) {
            return false;
        }
        event.kind = sdlEvent.type == SDL_MOUSEBUTTONDOWN ? HostEvent::Kind::ButtonDown
                                                          : HostEvent::Kind::ButtonUp;
        event.x = sdlEvent.button.x / m_nScale;
        event.y = sdlEvent.button.y / m_nScale;
        return true;
    case SDL_KEYDOWN: {
        // A held key acts once: a held Space must not measure again and
        // again.
        if (sdlEvent.key.repeat != 0) {
            return false;
        }
        event.kind = HostEvent::Kind::KeyDown;
        event.bControl = (sdlEvent.key.keysym.mod & KMOD_CTRL) != 0;
        event.nVirtKey = VirtualKey(sdlEvent.key.keysym.sym);
        return event.nVirtKey != 0; // the program has no use for other keys
    }
    case SDL_QUIT:
        event.kind = HostEvent::Kind::Close;
        return true;
    case SDL_WINDOWEVENT:
        switch (sdlEvent.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
            event.kind = HostEvent::Kind::Close;
            return true;
        case SDL_WINDOWEVENT_MINIMIZED:
            event.kind = HostEvent::Kind::Minimize;
            return true;
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_RESTORED:
            event.kind = HostEvent::Kind::Expose;
            return true;
        default:
            return false;
        }
    default:
        return false;
    }
}

bool CSdlHost::PollEvent(HostEvent& event) {
    SDL_Event sdlEvent;
    while (SDL_PollEvent(&sdlEvent) != 0) {
        if (sdlEvent.type == m_nWakeEvent) {
            m_bWakePending = false;
            continue;
        }
        if (Translate(sdlEvent, event)) {
            return true;
        }
    }
    return false;
}

void CSdlHost::WaitUntil(int64_t nDeadlineNs) {
    const int64_t nNowNs = PlatformClock::NowNs();
    if (nDeadlineNs <= nNowNs) {
        return;
    }
    // Rounded up, so that a timer is never found not quite due and waited
    // for again with a zero timeout.
    const int64_t nMs = std::min<int64_t>((nDeadlineNs - nNowNs + 999999) / 1000000, 1 << 30);
    // SDL_WaitEventTimeout sleeps in the display connection until an event
    // arrives, a wake among them; the event stays queued for PollEvent.
    (void)SDL_WaitEventTimeout(nullptr, static_cast<int>(nMs));
}

void CSdlHost::Wake() {
    // One wake event in the queue is enough; more would only fill it.
    if (m_bWakePending.exchange(true)) {
        return;
    }
    SDL_Event event{};
    event.type = m_nWakeEvent;
    (void)SDL_PushEvent(&event); // a full queue already wakes the wait
}

int CSdlHost::ShowMessageBox(const std::string& text, UINT) {
    // The program's boxes are all warnings with one OK button.
    if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_WARNING, UserText(TextId::WindowTitle),
                                 text.c_str(), m_pWindow) != 0) {
        return 1;
    }
    return 1; // IDOK
}

bool CSdlHost::SetClipboardText(const std::string& text) {
    return SDL_SetClipboardText(text.c_str()) == 0;
}

} // namespace

std::unique_ptr<CWindowHost> MakeSdlHost() {
    return std::make_unique<CSdlHost>();
}
