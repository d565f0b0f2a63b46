// The seam between the window layer and what shows a top-level window: a
// real window on the desktop or one kept in memory. A host opens one window
// of a given client size, presents finished pixels into it, reports input,
// and owns the UI thread's wait, so that a post from another thread (Wake)
// or input ends the wait as promptly as a due timer does.
//
// The program makes one host (the choice of display is the driver layer's)
// and installs it on the UI thread with SetThreadWindowHost before the
// first window is shown; the window layer calls it on that thread only,
// except Wake, which any thread may call.
#pragma once

#include "platform/kernel/WinTypes.h"

#include <cstdint>
#include <string>

struct HostEvent {
    enum class Kind {
        ButtonDown, // left button or a tap, at x, y in client pixels
        ButtonUp,
        KeyDown,  // nVirtKey, with bControl
        Close,    // the user asked the window to close
        Minimize, // the window was minimised
        Expose,   // the window's pixels were lost: present them again
    };
    Kind kind = Kind::Expose;
    int x = 0;
    int y = 0;
    UINT nVirtKey = 0;
    bool bControl = false;
};

// 32-bit pixels 0x00RRGGBB, top-down rows of nWidth.
struct HostImage {
    const uint32_t* pPixels = nullptr;
    int nWidth = 0;
    int nHeight = 0;
};

struct HostWindowSpec {
    std::string title; // UTF-8
    int nWidth = 0;
    int nHeight = 0;
    HostImage icon; // may be empty
};

class CWindowHost {
public:
    virtual ~CWindowHost() = default;

    // Connects to the display; false with a one-line reason (no display,
    // or only a stand-in driver that shows nothing).
    virtual bool Connect(std::string& error) = 0;
    // Opens the window, not yet shown. False with a one-line reason.
    virtual bool Open(const HostWindowSpec& spec, std::string& error) = 0;
    virtual void Show() = 0;
    virtual void Close() = 0;
    // Brings the window to the front, restored if minimised.
    virtual void Raise() = 0;
    virtual void SetTitle(const std::string& title) = 0;
    // Shows the whole client area.
    virtual void Present(const HostImage& image) = 0;
    // Takes the next input event; false when there is none now.
    virtual bool PollEvent(HostEvent& event) = 0;
    // Returns at the platform deadline, on input or after Wake (also one
    // that came since the previous wait).
    virtual void WaitUntil(int64_t nDeadlineNs) = 0;
    // Any thread; never blocks.
    virtual void Wake() = 0;
    // A modal message box (UTF-8 text, the framework's MB_ type); returns
    // the answer (IDOK...). Hosts without a display answer at once.
    virtual int ShowMessageBox(const std::string& text, UINT nType) = 0;
    // True for a host whose frames are watched one by one (a run in
    // memory, whose script and tests wait for a tick's frame): it is then
    // shown a frame at every tick, changed or not. A screen that people
    // look at is shown only what changed.
    virtual bool WatchesEveryFrame() const { return false; }
    // Puts UTF-8 text on the clipboard; false when the host keeps none.
    virtual bool SetClipboardText(const std::string& text) {
        (void)text;
        return false;
    }
};

// Installs the host that shows the calling thread's top-level window and
// whose wait that thread's GetMessageW uses from now on. The host must stay
// alive while installed; null uninstalls.
void SetThreadWindowHost(CWindowHost* pHost);
// Why the host last failed to open a window.
const std::string& WindowHostError();
