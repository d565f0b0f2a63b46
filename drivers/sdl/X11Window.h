// What the SDL host asks of X11 directly, for the window SDL made: the
// server's resources (Xft.dpi) and the window manager's hints. Apart from
// the host, whose names Xlib's macros would clash with.
#pragma once

#include <string>

struct SDL_Window;

// The resource string the X server holds for the window's screen (the
// desktop's xrdb settings); empty off X11 or when there is none.
std::string X11ResourceString(SDL_Window* pWindow);

// Asks the window manager to offer no maximise and no resize: the window
// has one size (its scale's), and a maximise that did nothing would be a
// broken promise. Nothing off X11.
void X11OfferNoMaximise(SDL_Window* pWindow);

// Names the window in UTF-8 (_NET_WM_NAME, and WM_NAME as UTF8_STRING):
// SDL converts a title through the C library's locale, which the program
// leaves at "C", and then drops any title with a character beyond ASCII.
// Nothing off X11.
void X11SetUtf8Title(SDL_Window* pWindow, const std::string& title);
