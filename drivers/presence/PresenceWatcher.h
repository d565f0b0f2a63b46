// A capture device that may be absent at start and may come and go, kept
// in under the analyser's device name while it is there. A watcher thread
// asks the backend to open the device whenever the hot-plug monitor says
// so, installs an analyser driver over it when it opens, and takes the
// driver out (which the device notifications report as a removal) when the
// device leaves, fails or stalls. The backend only knows its own device:
// how to open it, how to read it, and whether it has gone.
//
// Implements: one reader at a time (a second open of the analyser's name is
// refused as busy, a source of a device gone as not connected); a device in
// use by another program retried every second whatever the monitor; a
// problem of the last attempt said once on stderr, not at every look while
// it stays so; a lost interface state (a recovered suspend, say) shown to
// the reader as a hardware reset.
// Lacks: more than one device per watcher.
#pragma once

#include "drivers/analyser/SampleSource.h"
#include "drivers/presence/Hotplug.h"

#include <functional>
#include <memory>
#include <string>
#include <thread>

// One open device, as the watcher holds it while it is in.
class CPresentDevice {
public:
    virtual ~CPresentDevice() = default;
    // The source a new handle reads; the watcher lets one exist at a time.
    virtual std::unique_ptr<CSampleSource> MakeSource() = 0;
    // Whether it is known gone though no read is in progress (a read in
    // progress tells through PresenceSignals::gone instead).
    virtual bool HasLeft() = 0;
    // Closes it once its driver is out and any read on it cancelled.
    virtual void Close() = 0;
};

// What an open device tells its watcher, from any thread.
struct PresenceSignals {
    std::function<void()> gone;         // it failed, went or stalled: take it out
    std::function<void()> hardwareLost; // its interface's own state is gone
};

// The hooks a backend gives the watcher.
class CPresenceBackend {
public:
    struct Attempt {
        std::shared_ptr<CPresentDevice> pDevice; // null: it stays out
        std::string problem;                     // why it stays out; "" when merely absent
        bool bBusy = false;                      // another program holds it
    };
    virtual ~CPresenceBackend() = default;
    // Tries to open the device; the device calls signals' members while it
    // is open.
    virtual Attempt TryOpen(PresenceSignals signals) = 0;
};

class CPresenceWatcher {
public:
    // pMonitor: null for MakeHotplugMonitor().
    CPresenceWatcher(std::unique_ptr<CPresenceBackend> pBackend,
                     std::unique_ptr<CHotplugMonitor> pMonitor = nullptr);
    ~CPresenceWatcher();
    CPresenceWatcher(const CPresenceWatcher&) = delete;
    CPresenceWatcher& operator=(const CPresenceWatcher&) = delete;

    // Starts the thread, which tries the device at once. False with one
    // line in error (naming what, e.g. "the ALSA analyser") when it cannot.
    bool Start(const std::string& what, std::string& error);
    // Ends the thread; the driver, if installed, is taken out.
    void Stop();

    // Whether the device is in under the analyser's name now.
    bool IsPresent() const;
    // The device open now, or null.
    std::shared_ptr<CPresentDevice> Device() const;
    // Why the last attempt left the device out ("" when it is in or absent).
    std::string LastProblem() const;

    struct Shared;

private:
    void Watch();
    void Look();
    void Attach();
    void Detach();
    int TimeoutMs() const;

    const std::unique_ptr<CPresenceBackend> m_pBackend;
    const std::unique_ptr<CHotplugMonitor> m_pMonitor;
    const std::shared_ptr<Shared> m_pShared;
    std::thread m_thread;
};
