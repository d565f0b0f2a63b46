// The window host on a desktop, through SDL2: one window of a fixed size
// whose client area shows the presented pixels through the window surface
// (no renderer), each as a square of the window's integer scale
// (DisplayScale.h), the left mouse button as taps, keys with the Control
// state, close and minimise from the window manager, the icon and the WM
// class of the desktop entry.
//
// SDL's stand-in video drivers (dummy, offscreen) show nothing; they are
// refused unless TARVO_SDL_ALLOW_DUMMY=1 (tests of this host only), so a
// machine without a display never runs a window nobody can see.
#pragma once

#include "platform/window/WindowHost.h"

#include <memory>

// The window's X11 WM class, which the desktop entry names as its
// StartupWMClass.
inline constexpr const char* kDesktopClass = "tarvo";
// The desktop entry's id (its file name without ".desktop", also the
// AppStream id): a Wayland compositor matches the window's app id to it.
inline constexpr const char* kDesktopId = "org.tarvo.Tarvo";

// A host on the desktop, not yet connected.
std::unique_ptr<CWindowHost> MakeSdlHost();
