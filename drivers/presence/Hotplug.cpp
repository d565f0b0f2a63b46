/*
 * Builds the signals that make a presence watcher look for sound devices again. A udev monitor
 * filtered to the sound subsystem gives a descriptor. Its Drain reads every waiting event until
 * none is readable, and reports whether any was an arrival, a removal or a lost batch. Where udev
 * is not running or the monitor cannot be made, a polling monitor with no descriptor asks for a
 * look every second instead. The fake gives tests an eventfd whose count Signal raises and Drain
 * clears.
 */
#include "drivers/presence/Hotplug.h"

#include "measure/TextCatalog.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <libudev.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace {

// The polling monitor's retry interval, in milliseconds.
constexpr int kPollRetryMs = 1000;

class CPollingMonitor final : public CHotplugMonitor {
public:
    // With no descriptor the watcher waits only on its own wake-up and this timeout, so a poll
    // event never reaches this Drain.
    int Fd() const override { return -1; }
    bool Drain() override { return false; }
    int RetryMs() const override { return kPollRetryMs; }
};

class CUdevMonitor final : public CHotplugMonitor {
public:
    // Takes over one reference each to pUdev and pMonitor; the destructor releases the monitor
    // first, then udev.
    CUdevMonitor(udev* pUdev, udev_monitor* pMonitor) : m_pUdev(pUdev), m_pMonitor(pMonitor) {}
    ~CUdevMonitor() override {
        udev_monitor_unref(m_pMonitor);
        udev_unref(m_pUdev);
    }
    CUdevMonitor(const CUdevMonitor&) = delete;
    CUdevMonitor& operator=(const CUdevMonitor&) = delete;

    int Fd() const override { return udev_monitor_get_fd(m_pMonitor); }
    bool Drain() override {
        bool bRelevant = false;
        for (;;) {
            // errno is cleared so that a null result's reason is read fresh, not left over from an
            // earlier call.
            errno = 0;
            udev_device* pDevice = udev_monitor_receive_device(m_pMonitor);
            if (pDevice != nullptr) {
                // Every event is read and released, even after a relevant one, so a single call
                // empties the queue.
                bRelevant = IsArrivalOrRemoval(pDevice) || bRelevant;
                udev_device_unref(pDevice);
            } else if (errno == ENOBUFS) {
                // The queue overflowed: what was lost may have been an
                // arrival or a removal.
                bRelevant = true;
            } else if (!IsReadable()) {
                return bRelevant;
            }
            // Otherwise the library refused one message (not udevd's, or
            // malformed); those behind it still count.
        }
    }
    int RetryMs() const override { return -1; }

private:
    // Only a "remove", or a "change" carrying SOUND_INITIALIZED=1, counts; an "add", or a "change"
    // without that property, does not.
    static bool IsArrivalOrRemoval(udev_device* pDevice) {
        const char* pszAction = udev_device_get_action(pDevice);
        const char* pszReady = udev_device_get_property_value(pDevice, "SOUND_INITIALIZED");
        return pszAction != nullptr && (std::strcmp(pszAction, "remove") == 0 ||
                                        (std::strcmp(pszAction, "change") == 0 &&
                                         pszReady != nullptr && std::strcmp(pszReady, "1") == 0));
    }
    bool IsReadable() const {
        // A zero timeout makes this a non-blocking check, which ends the drain loop once the
        // socket is empty.
        pollfd fd = {Fd(), POLLIN, 0};
        return poll(&fd, 1, 0) == 1 && (fd.revents & POLLIN) != 0;
    }

    udev* const m_pUdev;
    udev_monitor* const m_pMonitor;
};

} // namespace

std::unique_ptr<CHotplugMonitor> MakeUdevMonitor(std::string& why) {
    // Without the daemon the kernel's events are never passed on as udev
    // events: a monitor would wait for ever.
    if (access("/run/udev/control", F_OK) != 0) {
        why = UserText(TextId::HotplugNoUdev);
        return nullptr;
    }
    udev* pUdev = udev_new();
    if (pUdev == nullptr) {
        why = UserText(TextId::HotplugUdevUnreachable);
        return nullptr;
    }
    // Listens to events already handled by the udev daemon, not to raw kernel ones.
    udev_monitor* pMonitor = udev_monitor_new_from_netlink(pUdev, "udev");
    if (pMonitor == nullptr ||
        udev_monitor_filter_add_match_subsystem_devtype(pMonitor, "sound", nullptr) < 0 ||
        udev_monitor_enable_receiving(pMonitor) < 0) {
        why = UserText(TextId::HotplugNoMonitor);
        // Each failure frees what was made so far; a CUdevMonitor takes ownership only once all
        // three steps succeed.
        if (pMonitor != nullptr) {
            udev_monitor_unref(pMonitor);
        }
        udev_unref(pUdev);
        return nullptr;
    }
    return std::make_unique<CUdevMonitor>(pUdev, pMonitor);
}

std::unique_ptr<CHotplugMonitor> MakePollingMonitor() {
    return std::make_unique<CPollingMonitor>();
}

std::unique_ptr<CHotplugMonitor> MakeHotplugMonitor() {
    std::string why;
    auto pMonitor = MakeUdevMonitor(why);
    // The reason udev failed is dropped; the caller gets the polling monitor instead.
    return pMonitor ? std::move(pMonitor) : MakePollingMonitor();
}

// Non-blocking, so Drain returns false at once when no signal is pending.
CFakeHotplug::CFakeHotplug() : m_nFd(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

CFakeHotplug::~CFakeHotplug() {
    if (m_nFd >= 0) {
        (void)close(m_nFd); // nothing to do about it at the end
    }
}

void CFakeHotplug::Signal() {
    const uint64_t nOne = 1;
    // An eventfd only refuses a write when its count would overflow.
    (void)!write(m_nFd, &nOne, sizeof nOne);
}

bool CFakeHotplug::Drain() {
    uint64_t nCount = 0;
    // One read takes the whole count, so several Signal calls before a Drain report as a single
    // true.
    return read(m_nFd, &nCount, sizeof nCount) == static_cast<ssize_t>(sizeof nCount);
}
