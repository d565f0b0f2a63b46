#include "drivers/alsa/AlsaAnalyser.h"

#include "drivers/analyser/AnalyserDriver.h"
#include "platform/text/Quote.h"
#include "platform/thread/StartThread.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace {

constexpr int kBusyRetryMs = 1000;

class CEventFd {
public:
    CEventFd() : m_nFd(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}
    ~CEventFd() {
        if (m_nFd >= 0) {
            (void)close(m_nFd); // nothing to do about it at the end
        }
    }
    CEventFd(const CEventFd&) = delete;
    CEventFd& operator=(const CEventFd&) = delete;

    int Fd() const { return m_nFd; }
    void Signal() const {
        const uint64_t nOne = 1;
        // An eventfd only refuses a write when its count would overflow.
        (void)!write(m_nFd, &nOne, sizeof nOne);
    }
    void Clear() const {
        uint64_t nCount = 0;
        (void)!read(m_nFd, &nCount, sizeof nCount); // empty is fine
    }

private:
    const int m_nFd;
};

} // namespace

// What the watcher, the driver's source factory and the sources share.
struct CAlsaAnalyser::Shared {
    mutable std::mutex mutex;
    std::shared_ptr<CAlsaCapture> pCapture;   // null while the device is out
    std::shared_ptr<CAnalyserDriver> pDriver; // installed while not null
    bool bSourceOpen = false;
    bool bLeft = false;
    bool bStopping = false;
    bool bBusy = false; // the last attempt found it in use
    std::string problem;
    CEventFd wake; // the watcher looks again
};

namespace {

using Shared = CAlsaAnalyser::Shared;

// One handle's view of the capture device.
class CAlsaSource final : public CSampleSource {
public:
    CAlsaSource(std::shared_ptr<Shared> pShared, std::shared_ptr<CAlsaCapture> pCapture)
        : m_pShared(std::move(pShared)), m_pCapture(std::move(pCapture)) {}
    ~CAlsaSource() override {
        std::lock_guard guard(m_pShared->mutex);
        m_pShared->bSourceOpen = false;
    }
    CAlsaSource(const CAlsaSource&) = delete;
    CAlsaSource& operator=(const CAlsaSource&) = delete;

    DWORD WaitForBlock(int32_t nSamples) override {
        return m_pCapture->WaitForBlock(nSamples, m_cancel.Fd());
    }
    void DeliverBlock(BYTE* pChannel1, BYTE* pChannel2, int32_t nSamples) override {
        m_pCapture->DeliverBlock(pChannel1, pChannel2, nSamples);
    }
    void Cancel() override { m_cancel.Signal(); }
    std::u16string_view Description() const override { return u"Tarvo analyser on ALSA"; }
    Ktx::BlockStamp LastStamp() const override { return m_pCapture->LastStamp(); }

private:
    const std::shared_ptr<Shared> m_pShared;
    const std::shared_ptr<CAlsaCapture> m_pCapture;
    CEventFd m_cancel; // never cleared: a cancel is for good
};

} // namespace

CAlsaAnalyser::CAlsaAnalyser(std::string pcmName, AlsaConfigPtr pConfig,
                             std::unique_ptr<CHotplugMonitor> pMonitor)
    : m_name(std::move(pcmName)), m_pConfig(std::move(pConfig)),
      m_pMonitor(pMonitor ? std::move(pMonitor) : MakeHotplugMonitor()),
      m_pShared(std::make_shared<Shared>()) {}

CAlsaAnalyser::~CAlsaAnalyser() {
    Stop();
}

bool CAlsaAnalyser::Start(std::string& error) {
    if (m_pShared->wake.Fd() < 0) {
        error = "the ALSA analyser has no descriptor to wait on";
        return false;
    }
    // An unknown name is a mistake in the configuration, known at once: the
    // program must not start and wait for a device that cannot exist.
    AlsaOpenResult probe = OpenAlsaPcm(m_name, SND_PCM_STREAM_CAPTURE, m_pConfig);
    error = ConfigMistake("TARVO_INPUT", m_name, probe);
    if (!error.empty()) {
        return false;
    }
    if (probe.pPcm) {
        // There now: a device that cannot serve (its rate, formats or
        // channels) is as much a mistake in the choice as an unknown name.
        std::string refusal;
        if (!CAlsaCapture::Configure(std::move(probe.pPcm), m_name, refusal)) {
            error = "TARVO_INPUT: " + refusal;
            return false;
        }
    }
    // The watcher opens it for good; the probe is closed by now.
    if (!StartThread(m_watcher, [this] { Watch(); })) {
        error = "the ALSA analyser's watcher thread could not be started";
        return false;
    }
    return true;
}

void CAlsaAnalyser::Stop() {
    {
        std::lock_guard guard(m_pShared->mutex);
        m_pShared->bStopping = true;
    }
    m_pShared->wake.Signal();
    if (m_watcher.joinable()) {
        m_watcher.join();
    }
    Detach();
}

bool CAlsaAnalyser::IsPresent() const {
    std::lock_guard guard(m_pShared->mutex);
    return m_pShared->pDriver != nullptr;
}

AlsaCaptureCounters CAlsaAnalyser::Counters() const {
    std::shared_ptr<CAlsaCapture> pCapture;
    {
        std::lock_guard guard(m_pShared->mutex);
        pCapture = m_pShared->pCapture;
    }
    return pCapture ? pCapture->Counters() : AlsaCaptureCounters{};
}

std::string CAlsaAnalyser::LastProblem() const {
    std::lock_guard guard(m_pShared->mutex);
    return m_pShared->problem;
}

void CAlsaAnalyser::Watch() {
    Look();
    pollfd fds[2] = {{m_pShared->wake.Fd(), POLLIN, 0}, {m_pMonitor->Fd(), POLLIN, 0}};
    const nfds_t nFds = m_pMonitor->Fd() >= 0 ? 2 : 1;
    for (;;) {
        fds[0].revents = 0;
        fds[1].revents = 0;
        // A device held by another program is tried again every second,
        // whatever the monitor: no event says when it is let go.
        int nTimeoutMs = m_pMonitor->RetryMs();
        {
            std::lock_guard guard(m_pShared->mutex);
            if (m_pShared->bBusy && (nTimeoutMs < 0 || nTimeoutMs > kBusyRetryMs)) {
                nTimeoutMs = kBusyRetryMs;
            }
        }
        if (poll(fds, nFds, nTimeoutMs) < 0 && errno != EINTR) {
            return; // nothing left to wait on: the device stays as it is
        }
        m_pShared->wake.Clear();
        if ((fds[1].revents & POLLIN) != 0) {
            (void)m_pMonitor->Drain(); // any sound event is worth a look
        }
        {
            std::lock_guard guard(m_pShared->mutex);
            if (m_pShared->bStopping) {
                return;
            }
        }
        Look();
    }
}

void CAlsaAnalyser::Look() {
    bool bLeft = false;
    bool bIn = false;
    std::shared_ptr<CAlsaCapture> pCapture;
    {
        std::lock_guard guard(m_pShared->mutex);
        bLeft = m_pShared->bLeft;
        bIn = m_pShared->pDriver != nullptr;
        pCapture = m_pShared->pCapture;
    }
    // A removal with no read in progress: ALSA already knows.
    bLeft = bLeft || (pCapture && pCapture->HasLeft());
    if (bLeft) {
        Detach();
        bIn = false;
    }
    if (!bIn) {
        Attach();
    }
}

void CAlsaAnalyser::Attach() {
    AlsaOpenResult opened = OpenAlsaPcm(m_name, SND_PCM_STREAM_CAPTURE, m_pConfig);
    std::string problem;
    std::shared_ptr<CAlsaCapture> pCapture;
    if (opened.eError == AlsaOpenError::Busy) {
        problem = "ALSA capture device " + Quote(m_name) + " is in use by another program";
    } else if (opened.eError != AlsaOpenError::None && opened.eError != AlsaOpenError::Absent) {
        problem = "ALSA capture device " + Quote(m_name) + ": " + snd_strerror(opened.nErrno);
    } else if (opened.pPcm) {
        pCapture = CAlsaCapture::Configure(std::move(opened.pPcm), m_name, problem);
    }
    {
        std::lock_guard guard(m_pShared->mutex);
        if (problem != m_pShared->problem && !problem.empty()) {
            // Said once, not at every look while it stays so.
            std::fprintf(stderr, "tarvo: %s\n", problem.c_str());
        }
        m_pShared->problem = problem;
        m_pShared->bBusy = opened.eError == AlsaOpenError::Busy;
    }
    if (!pCapture) {
        return;
    }
    const std::weak_ptr<Shared> wpShared = m_pShared;
    auto pDriver = std::make_shared<CAnalyserDriver>(
        [wpShared](DWORD* pError) -> std::unique_ptr<CSampleSource> {
            auto pShared = wpShared.lock();
            if (!pShared) {
                *pError = ERROR_DEVICE_NOT_CONNECTED;
                return nullptr;
            }
            std::lock_guard guard(pShared->mutex);
            if (!pShared->pCapture || pShared->bLeft) {
                *pError = ERROR_DEVICE_NOT_CONNECTED;
                return nullptr;
            }
            if (pShared->bSourceOpen) {
                *pError = ERROR_BUSY;
                return nullptr;
            }
            pShared->bSourceOpen = true;
            return std::make_unique<CAlsaSource>(pShared, pShared->pCapture);
        });
    const std::weak_ptr<CAnalyserDriver> wpDriver = pDriver;
    pCapture->SetListener([wpShared, wpDriver](CAlsaCapture::Event event) {
        if (event == CAlsaCapture::Event::HardwareLost) {
            if (auto p = wpDriver.lock()) {
                p->ResetHardware();
            }
            return;
        }
        if (auto pShared = wpShared.lock()) {
            {
                std::lock_guard guard(pShared->mutex);
                pShared->bLeft = true;
            }
            pShared->wake.Signal(); // the watcher takes it out, not this reader
        }
    });
    {
        std::lock_guard guard(m_pShared->mutex);
        m_pShared->pCapture = pCapture;
        m_pShared->bLeft = false;
    }
    if (!InstallAnalyser(pDriver)) {
        std::lock_guard guard(m_pShared->mutex);
        m_pShared->problem = "another analyser holds KTX1:";
        m_pShared->pCapture.reset();
        return;
    }
    std::lock_guard guard(m_pShared->mutex);
    m_pShared->pDriver = std::move(pDriver);
}

void CAlsaAnalyser::Detach() {
    std::shared_ptr<CAnalyserDriver> pDriver;
    std::shared_ptr<CAlsaCapture> pCapture;
    {
        std::lock_guard guard(m_pShared->mutex);
        pDriver = std::move(m_pShared->pDriver);
        pCapture = std::move(m_pShared->pCapture);
        m_pShared->pDriver.reset();
        m_pShared->pCapture.reset();
        m_pShared->bLeft = false;
    }
    if (pDriver) {
        // Cancels the open handle's read first, so the close below does not
        // wait for a block.
        (void)RemoveAnalyser(pDriver); // only ours can be in under the name
    }
    if (pCapture) {
        pCapture->Close();
    }
}
