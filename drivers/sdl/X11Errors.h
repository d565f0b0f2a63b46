// What the SDL host needs of Xlib itself, apart so that Xlib's macros stay
// out of the host's code.
#pragma once

// SDL (2.26) wakes a thread waiting for events by sending an event to the
// window from a display connection of its own. A wake that crosses the
// window's destruction reaches the server after the window is gone, and the
// server refuses it; Xlib's default handler would end the whole program for
// it (often only when SDL closes its connections, as the program ends).
// Installs an error handler that lets that one error pass and hands every
// other to the handler before it. Call before SDL's video starts: SDL
// keeps the handler it finds and puts it back before it closes its
// connections.
void LetStaleX11WakeUpsPass();
