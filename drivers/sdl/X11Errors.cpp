#include "drivers/sdl/X11Errors.h"

#include <X11/Xlib.h>

namespace {

XErrorHandler g_pfnEarlierHandler = nullptr;
constexpr unsigned char kSendEventRequest = 25; // the core protocol's SendEvent

int HandleXError(Display* pDisplay, XErrorEvent* pError) {
    if (pError->error_code == BadWindow && pError->request_code == kSendEventRequest) {
        return 0; // a wake-up for a window that is gone: nothing to deliver
    }
    return g_pfnEarlierHandler != nullptr ? g_pfnEarlierHandler(pDisplay, pError) : 0;
}

} // namespace

void LetStaleX11WakeUpsPass() {
    XErrorHandler pfnEarlier = XSetErrorHandler(&HandleXError);
    if (pfnEarlier != &HandleXError) {
        g_pfnEarlierHandler = pfnEarlier;
    }
}
