/*
 * Reaches past SDL to Xlib for a window SDL made: it reads the screen's resource string and writes
 * window-manager properties. X11Of is the shared gate that turns the SDL window into an Xlib
 * display and window. Each public function quietly returns empty or does nothing when that gate
 * fails, as it does off X11.
 */
#include "drivers/sdl/X11Window.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

bool X11Of(SDL_Window* pWindow, Display*& pDisplay, Window& window) {
    SDL_SysWMinfo info;
    // info.version must be filled before SDL_GetWindowWMInfo, which checks it. A null window, a
    // subsystem other than X11, or a null display gives false and leaves the outputs untouched.
    SDL_VERSION(&info.version);
    if (pWindow == nullptr || SDL_GetWindowWMInfo(pWindow, &info) != SDL_TRUE ||
        info.subsystem != SDL_SYSWM_X11 || info.info.x11.display == nullptr) {
        return false;
    }
    pDisplay = info.info.x11.display;
    window = info.info.x11.window;
    return true;
}

} // namespace

std::string X11ResourceString(SDL_Window* pWindow) {
    Display* pDisplay = nullptr;
    Window window = 0;
    if (!X11Of(pWindow, pDisplay, window)) {
        return {};
    }
    const char* pszResources = XResourceManagerString(pDisplay);
    // A null string, meaning no resources are set, becomes empty, so ScaleFromXResources finds no
    // Xft.dpi line. Otherwise the text is copied into the returned string.
    return pszResources != nullptr ? pszResources : "";
}

void X11OfferNoMaximise(SDL_Window* pWindow) {
    Display* pDisplay = nullptr;
    Window window = 0;
    if (!X11Of(pWindow, pDisplay, window)) {
        return;
    }
    const Atom hintsAtom = XInternAtom(pDisplay, "_MOTIF_WM_HINTS", False);
    if (hintsAtom == None) {
        return; // the window manager keeps its own offer
    }
    // The Motif hints: functions and decorations given; move, minimise and
    // close allowed; a border, title, menu and minimise button shown.
    constexpr unsigned long kFunctions = 1, kDecorations = 2;
    constexpr unsigned long kMove = 4, kMinimise = 8, kClose = 32;
    constexpr unsigned long kBorder = 2, kTitle = 8, kMenu = 16, kMinimiseButton = 32;
    // The five longs are flags, functions, decorations, input mode and status. Maximise and resize
    // are left out of the functions, so they are not offered. Format 32 data is passed as an array
    // of unsigned long, as Xlib expects.
    const unsigned long hints[5] = {kFunctions | kDecorations, kMove | kMinimise | kClose,
                                    kBorder | kTitle | kMenu | kMinimiseButton, 0, 0};
    (void)XChangeProperty(pDisplay, window, hintsAtom, hintsAtom, 32, PropModeReplace,
                          reinterpret_cast<const unsigned char*>(hints), 5);
}

void X11SetUtf8Title(SDL_Window* pWindow, const std::string& title) {
    Display* pDisplay = nullptr;
    Window window = 0;
    if (!X11Of(pWindow, pDisplay, window)) {
        return;
    }
    const Atom utf8 = XInternAtom(pDisplay, "UTF8_STRING", False);
    const Atom netName = XInternAtom(pDisplay, "_NET_WM_NAME", False);
    if (utf8 == None || netName == None) {
        return;
    }
    const auto* pBytes = reinterpret_cast<const unsigned char*>(title.data());
    // The byte count comes from size(), so no terminator is written. Both properties get the same
    // UTF8_STRING bytes.
    const int nBytes = static_cast<int>(title.size());
    (void)XChangeProperty(pDisplay, window, netName, utf8, 8, PropModeReplace, pBytes, nBytes);
    (void)XChangeProperty(pDisplay, window, XA_WM_NAME, utf8, 8, PropModeReplace, pBytes, nBytes);
}
