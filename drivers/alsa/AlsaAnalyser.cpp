#include "drivers/alsa/AlsaAnalyser.h"

#include "drivers/presence/EventFd.h"
#include "measure/TextCatalog.h"
#include "platform/text/Quote.h"

namespace {

// One handle's view of the capture device.
class CAlsaSource final : public CSampleSource {
public:
    explicit CAlsaSource(std::shared_ptr<CAlsaCapture> pCapture)
        : m_pCapture(std::move(pCapture)) {}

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
    const std::shared_ptr<CAlsaCapture> m_pCapture;
    CEventFd m_cancel; // never cleared: a cancel is for good
};

// The open PCM as the watcher holds it.
class CAlsaPresent final : public CPresentDevice {
public:
    explicit CAlsaPresent(std::shared_ptr<CAlsaCapture> pCapture)
        : m_pCapture(std::move(pCapture)) {}

    std::unique_ptr<CSampleSource> MakeSource() override {
        return std::make_unique<CAlsaSource>(m_pCapture);
    }
    bool HasLeft() override { return m_pCapture->HasLeft(); }
    void Close() override { m_pCapture->Close(); }

    AlsaCaptureCounters Counters() const { return m_pCapture->Counters(); }

private:
    const std::shared_ptr<CAlsaCapture> m_pCapture;
};

// Opens the configured PCM for the watcher.
class CAlsaPresence final : public CPresenceBackend {
public:
    CAlsaPresence(std::string name, AlsaConfigPtr pConfig)
        : m_name(std::move(name)), m_pConfig(std::move(pConfig)) {}

    Attempt TryOpen(PresenceSignals signals) override {
        AlsaOpenResult opened = OpenAlsaPcm(m_name, SND_PCM_STREAM_CAPTURE, m_pConfig);
        Attempt attempt;
        attempt.bBusy = opened.eError == AlsaOpenError::Busy;
        if (attempt.bBusy) {
            attempt.problem = FillText(TextId::AlsaCaptureInUse, {Quote(m_name)});
            return attempt;
        }
        if (opened.eError != AlsaOpenError::None && opened.eError != AlsaOpenError::Absent) {
            attempt.problem =
                FillText(TextId::AlsaCaptureFailed, {Quote(m_name), snd_strerror(opened.nErrno)});
            return attempt;
        }
        if (!opened.pPcm) {
            return attempt;
        }
        std::shared_ptr<CAlsaCapture> pCapture =
            CAlsaCapture::Configure(std::move(opened.pPcm), m_name, attempt.problem);
        if (!pCapture) {
            return attempt;
        }
        pCapture->SetListener([signals = std::move(signals)](CAlsaCapture::Event event) {
            if (event == CAlsaCapture::Event::HardwareLost) {
                signals.hardwareLost();
            } else {
                signals.gone();
            }
        });
        attempt.pDevice = std::make_shared<CAlsaPresent>(std::move(pCapture));
        return attempt;
    }

private:
    const std::string m_name;
    const AlsaConfigPtr m_pConfig;
};

} // namespace

CAlsaAnalyser::CAlsaAnalyser(std::string pcmName, AlsaConfigPtr pConfig,
                             std::unique_ptr<CHotplugMonitor> pMonitor)
    : m_name(std::move(pcmName)), m_pConfig(std::move(pConfig)),
      m_watcher(std::make_unique<CAlsaPresence>(m_name, m_pConfig), std::move(pMonitor)) {}

CAlsaAnalyser::~CAlsaAnalyser() {
    Stop();
}

bool CAlsaAnalyser::Start(std::string& error) {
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
    return m_watcher.Start(UserText(TextId::AlsaAnalyserWatched), error);
}

void CAlsaAnalyser::Stop() {
    m_watcher.Stop();
}

bool CAlsaAnalyser::IsPresent() const {
    return m_watcher.IsPresent();
}

AlsaCaptureCounters CAlsaAnalyser::Counters() const {
    // The watcher holds no device of another kind.
    const auto pDevice = std::static_pointer_cast<CAlsaPresent>(m_watcher.Device());
    return pDevice ? pDevice->Counters() : AlsaCaptureCounters{};
}

std::string CAlsaAnalyser::LastProblem() const {
    return m_watcher.LastProblem();
}
