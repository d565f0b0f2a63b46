/*
 * Keeps an analyser driver installed for as long as its backend's device is present, using a
 * thread that waits on a wake-up eventfd and a hotplug monitor. Each look first detaches a device
 * that has left. If none is in, it asks the backend to open the device and installs a driver whose
 * source factory reaches the shared state through a weak pointer. Sources opened through the
 * driver are wrapped, so only one is open at a time and the flag clears when it goes. The shared
 * state sits behind one mutex and outlives the watcher while any source keeps it alive.
 */
#include "drivers/presence/PresenceWatcher.h"

#include "drivers/analyser/AnalyserDriver.h"
#include "drivers/presence/EventFd.h"
#include "measure/TextCatalog.h"
#include "platform/thread/StartThread.h"

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <poll.h>

namespace {

// Retry interval, in milliseconds, for a device that another program holds.
constexpr int kBusyRetryMs = 1000;

} // namespace

// What the thread, the driver's source factory and the sources share.
struct CPresenceWatcher::Shared {
    mutable std::mutex mutex;
    std::shared_ptr<CPresentDevice> pDevice;  // null while the device is out
    std::shared_ptr<CAnalyserDriver> pDriver; // installed while not null
    // True while a wrapped source exists; a second open then fails with ERROR_BUSY.
    bool bSourceOpen = false;
    // Set by the backend's gone signal; the watcher thread detaches on its next look.
    bool bLeft = false;
    // Checked by the thread after each wake-up, so that Stop can end the loop.
    bool bStopping = false;
    bool bBusy = false; // the last attempt found it in use
    // The backend's last reported problem; Attach compares against it so a repeated problem is
    // printed only once.
    std::string problem;
    CEventFd wake; // the thread looks again
};

namespace {

using Shared = CPresenceWatcher::Shared;

// A handle's source, counted as the one open until it goes.
class CWatchedSource final : public CSampleSource {
public:
    CWatchedSource(std::shared_ptr<Shared> pShared, std::unique_ptr<CSampleSource> pSource)
        : m_pShared(std::move(pShared)), m_pSource(std::move(pSource)) {}
    // The inner source is destroyed before the flag clears, so a new open cannot start while the
    // old source still holds the device.
    ~CWatchedSource() override {
        m_pSource.reset();
        std::lock_guard guard(m_pShared->mutex);
        m_pShared->bSourceOpen = false;
    }
    CWatchedSource(const CWatchedSource&) = delete;
    CWatchedSource& operator=(const CWatchedSource&) = delete;

    DWORD WaitForBlock(int32_t nSamples) override { return m_pSource->WaitForBlock(nSamples); }
    void DeliverBlock(BYTE* pChannel1, BYTE* pChannel2, int32_t nSamples) override {
        m_pSource->DeliverBlock(pChannel1, pChannel2, nSamples);
    }
    Ktx::BlockStamp LastStamp() const override { return m_pSource->LastStamp(); }
    void Cancel() override { m_pSource->Cancel(); }
    std::u16string_view Description() const override { return m_pSource->Description(); }
    std::array<uint32_t, 2> InfoWords() const override { return m_pSource->InfoWords(); }

private:
    // Keeps the shared state alive for as long as the source exists, even after the watcher is
    // gone.
    const std::shared_ptr<Shared> m_pShared;
    std::unique_ptr<CSampleSource> m_pSource;
};

std::unique_ptr<CSampleSource> OpenSource(const std::weak_ptr<Shared>& wpShared, DWORD* pError) {
    auto pShared = wpShared.lock();
    // The watcher is gone, so the driver reports the device as disconnected.
    if (!pShared) {
        *pError = ERROR_DEVICE_NOT_CONNECTED;
        return nullptr;
    }
    std::shared_ptr<CPresentDevice> pDevice;
    {
        std::lock_guard guard(pShared->mutex);
        // A device already marked as left refuses new sources, even before the thread detaches it.
        if (!pShared->pDevice || pShared->bLeft) {
            *pError = ERROR_DEVICE_NOT_CONNECTED;
            return nullptr;
        }
        if (pShared->bSourceOpen) {
            *pError = ERROR_BUSY;
            return nullptr;
        }
        // Claimed under the lock before MakeSource runs outside it, so two opens at once cannot
        // both get through.
        pShared->bSourceOpen = true;
        pDevice = pShared->pDevice;
    }
    auto pSource = pDevice->MakeSource();
    // A failed MakeSource gives back the claim, so a later open may try again.
    if (!pSource) {
        std::lock_guard guard(pShared->mutex);
        pShared->bSourceOpen = false;
        *pError = ERROR_DEVICE_NOT_CONNECTED;
        return nullptr;
    }
    return std::make_unique<CWatchedSource>(std::move(pShared), std::move(pSource));
}

} // namespace

// A null monitor is replaced by udev's monitor or, failing that, the polling one.
CPresenceWatcher::CPresenceWatcher(std::unique_ptr<CPresenceBackend> pBackend,
                                   std::unique_ptr<CHotplugMonitor> pMonitor)
    : m_pBackend(std::move(pBackend)),
      m_pMonitor(pMonitor ? std::move(pMonitor) : MakeHotplugMonitor()),
      m_pShared(std::make_shared<Shared>()) {}

CPresenceWatcher::~CPresenceWatcher() {
    Stop();
}

bool CPresenceWatcher::Start(const std::string& what, std::string& error) {
    // Without the wake-up descriptor neither Stop nor the gone signal could reach the thread, so
    // no thread is started.
    if (m_pShared->wake.Fd() < 0) {
        error = FillText(TextId::WatcherNoDescriptor, {what});
        return false;
    }
    if (!StartThread(m_thread, [this] { Watch(); })) {
        error = FillText(TextId::WatcherNoThread, {what});
        return false;
    }
    return true;
}

void CPresenceWatcher::Stop() {
    {
        std::lock_guard guard(m_pShared->mutex);
        // The flag is set before the signal, so the thread sees it when poll returns.
        m_pShared->bStopping = true;
    }
    m_pShared->wake.Signal();
    if (m_thread.joinable()) {
        m_thread.join();
    }
    // Runs after the thread has ended, so it cannot race a look; it also runs when Start was never
    // called.
    Detach();
}

bool CPresenceWatcher::IsPresent() const {
    std::lock_guard guard(m_pShared->mutex);
    return m_pShared->pDriver != nullptr;
}

std::shared_ptr<CPresentDevice> CPresenceWatcher::Device() const {
    std::lock_guard guard(m_pShared->mutex);
    return m_pShared->pDevice;
}

std::string CPresenceWatcher::LastProblem() const {
    std::lock_guard guard(m_pShared->mutex);
    return m_pShared->problem;
}

int CPresenceWatcher::TimeoutMs() const {
    // A device held by another program is tried again every second,
    // whatever the monitor: no event says when it is let go.
    const int nTimeoutMs = m_pMonitor->RetryMs();
    std::lock_guard guard(m_pShared->mutex);
    // For example, the polling monitor's 1000 ms stays as it is, while udev's -1 becomes 1000 for
    // as long as the device is busy.
    if (m_pShared->bBusy && (nTimeoutMs < 0 || nTimeoutMs > kBusyRetryMs)) {
        return kBusyRetryMs;
    }
    return nTimeoutMs;
}

void CPresenceWatcher::Watch() {
    // The first look comes before any wait, so a device already present is attached at start.
    Look();
    // Slot 0 is the wake-up and slot 1 the monitor; the monitor slot is polled only when it has a
    // descriptor.
    pollfd fds[2] = {{m_pShared->wake.Fd(), POLLIN, 0}, {m_pMonitor->Fd(), POLLIN, 0}};
    const nfds_t nFds = m_pMonitor->Fd() >= 0 ? 2 : 1;
    for (;;) {
        fds[0].revents = 0;
        fds[1].revents = 0;
        if (poll(fds, nFds, TimeoutMs()) < 0 && errno != EINTR) {
            return; // nothing left to wait on: the device stays as it is
        }
        // Cleared on every pass, whichever descriptor woke poll, so an old signal does not cause
        // an extra pass.
        m_pShared->wake.Clear();
        if ((fds[1].revents & POLLIN) != 0) {
            (void)m_pMonitor->Drain(); // any sound event is worth a look
        }
        {
            std::lock_guard guard(m_pShared->mutex);
            // Stopping is checked after draining and before looking, so nothing is attached once
            // Stop has begun.
            if (m_pShared->bStopping) {
                return;
            }
        }
        Look();
    }
}

void CPresenceWatcher::Look() {
    bool bLeft = false;
    bool bIn = false;
    std::shared_ptr<CPresentDevice> pDevice;
    {
        std::lock_guard guard(m_pShared->mutex);
        bLeft = m_pShared->bLeft;
        bIn = m_pShared->pDriver != nullptr;
        pDevice = m_pShared->pDevice;
    }
    // A removal with no read in progress: the backend already knows.
    bLeft = bLeft || (pDevice && pDevice->HasLeft());
    // A device that left is detached first, and a fresh attach is tried in the same look.
    if (bLeft) {
        Detach();
        bIn = false;
    }
    if (!bIn) {
        Attach();
    }
}

void CPresenceWatcher::Attach() {
    const std::weak_ptr<Shared> wpShared = m_pShared;
    // A new driver is made on every attempt; it is kept only if the backend opens a device and
    // installation succeeds.
    auto pDriver = std::make_shared<CAnalyserDriver>(
        [wpShared](DWORD* pError) { return OpenSource(wpShared, pError); });
    const std::weak_ptr<CAnalyserDriver> wpDriver = pDriver;
    PresenceSignals signals;
    // Weak pointers let the signals outlive the watcher without keeping the shared state or the
    // driver alive.
    signals.gone = [wpShared] {
        if (auto pShared = wpShared.lock()) {
            {
                std::lock_guard guard(pShared->mutex);
                pShared->bLeft = true;
            }
            pShared->wake.Signal(); // the thread takes it out, not the reader
        }
    };
    signals.hardwareLost = [wpDriver] {
        if (auto p = wpDriver.lock()) {
            // A hardware loss goes straight to the driver; the device stays attached.
            p->ResetHardware();
        }
    };
    CPresenceBackend::Attempt attempt = m_pBackend->TryOpen(std::move(signals));
    {
        std::lock_guard guard(m_pShared->mutex);
        if (attempt.problem != m_pShared->problem && !attempt.problem.empty()) {
            // Said once, not at every look while it stays so.
            std::fprintf(stderr, "tarvo: %s\n", attempt.problem.c_str());
        }
        m_pShared->problem = attempt.problem;
        // Busy is stored even when no device opened, so TimeoutMs keeps retrying every second
        // while it lasts.
        m_pShared->bBusy = attempt.bBusy;
        if (!attempt.pDevice) {
            return;
        }
        m_pShared->pDevice = attempt.pDevice;
        // The device is published before the driver is installed, so an open arriving through the
        // driver finds it.
        m_pShared->bLeft = false;
    }
    // On failure the device is withdrawn from the shared state and closed outside the lock;
    // pDriver is dropped, and the next look tries again.
    if (!InstallAnalyser(pDriver)) {
        {
            std::lock_guard guard(m_pShared->mutex);
            m_pShared->problem = UserText(TextId::WatcherNameTaken);
            m_pShared->pDevice.reset();
        }
        attempt.pDevice->Close();
        return;
    }
    std::lock_guard guard(m_pShared->mutex);
    // The driver is recorded only after it is installed, so IsPresent turns true only at that
    // point.
    m_pShared->pDriver = std::move(pDriver);
}

void CPresenceWatcher::Detach() {
    std::shared_ptr<CAnalyserDriver> pDriver;
    std::shared_ptr<CPresentDevice> pDevice;
    {
        std::lock_guard guard(m_pShared->mutex);
        // Both are moved out under the lock and released outside it, where removing the driver and
        // closing the device run without the mutex held.
        pDriver = std::move(m_pShared->pDriver);
        pDevice = std::move(m_pShared->pDevice);
        m_pShared->pDriver.reset();
        m_pShared->pDevice.reset();
        // Clearing the flag lets the next Attach open the device again.
        m_pShared->bLeft = false;
    }
    if (pDriver) {
        // Cancels the open handle's read first, so the close below does not
        // wait for a block.
        (void)RemoveAnalyser(pDriver); // only ours can be in under the name
    }
    if (pDevice) {
        pDevice->Close();
    }
}
