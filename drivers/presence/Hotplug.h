// What tells a presence watcher that sound devices may have come or gone:
// udev's "sound" events where udev runs, a plain once-a-second retry where
// it does not, and a fake that tests signal by hand. A monitor only says
// "look again"; the watcher then tries its backend's configured device.
//
// Implements: the udev monitor (an arrival is a "change" with
// SOUND_INITIALIZED=1, a removal a "remove"; any other event is ignored),
// the polling fallback, the fake.
// Lacks: which device an event was about (the driver retries its one name
// whatever the event).
#pragma once

#include <memory>
#include <string>

class CHotplugMonitor {
public:
    virtual ~CHotplugMonitor() = default;
    // Readable while an event waits; -1 when the monitor has no descriptor.
    virtual int Fd() const = 0;
    // Takes the waiting events; true when one of them was an arrival or a
    // removal, or when some were lost (the queue overflowed).
    virtual bool Drain() = 0;
    // How often to look again without an event, in milliseconds; -1: never.
    virtual int RetryMs() const = 0;
};

// Null, with the reason in why, when udev does not run here or its monitor
// cannot be made.
std::unique_ptr<CHotplugMonitor> MakeUdevMonitor(std::string& why);
// Looks again about once a second.
std::unique_ptr<CHotplugMonitor> MakePollingMonitor();
// udev's monitor where it runs, the polling one elsewhere.
std::unique_ptr<CHotplugMonitor> MakeHotplugMonitor();

// Signalled by hand; never looks again by itself.
class CFakeHotplug final : public CHotplugMonitor {
public:
    CFakeHotplug();
    ~CFakeHotplug() override;
    CFakeHotplug(const CFakeHotplug&) = delete;
    CFakeHotplug& operator=(const CFakeHotplug&) = delete;

    // An arrival or a removal: the driver looks again.
    void Signal();

    int Fd() const override { return m_nFd; }
    bool Drain() override;
    int RetryMs() const override { return -1; }

private:
    int m_nFd;
};
