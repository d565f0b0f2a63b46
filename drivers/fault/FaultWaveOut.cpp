/*
 * Wraps another wave-out backend so a test can make chosen calls fail, hold back "played" reports
 * and wait on or read back a log of every call. The backend and each stream it opens share one
 * State behind a shared pointer, so faults, records and held reports stay in one place whatever
 * the number of streams. A stream's call first asks State::Check for a fault, calls the inner
 * stream only when there is none, and records the outcome. Played reports from the inner stream
 * pass through the stream to State::Report, which either hands them to the device or queues them
 * until HoldPlayed(false) or ReleasePlayed lets them go.
 */
#include "drivers/fault/FaultWaveOut.h"

#include "drivers/null/NullWaveOut.h"
#include "platform/clock/Clock.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <deque>
#include <mutex>

struct CFaultWaveOutBackend::State {
    // nTimes 0 means no fault; while nTimes is non-zero the first nSkip calls still succeed.
    struct Fault {
        MMRESULT nError = MMSYSERR_NOERROR;
        int nSkip = 0;
        int nTimes = 0; // -1: for good
    };
    // A report kept back while holding, with the stream it came from so Forget can drop it.
    struct Held {
        CWaveOutSink* pSink;
        WAVEHDR* pHeader;
        const void* pStream;
    };

    // The result that op gives this time, consuming the fault's counts.
    MMRESULT Check(WaveOutOp op);
    void Record(WaveOutOp op, MMRESULT result, const WAVEHDR* pHeader);
    void Report(CWaveOutSink& sink, WAVEHDR* pHeader, const void* pStream);
    // With deliver held.
    int ReleaseHeld(int nCount);
    void Forget(const void* pStream);

    mutable std::mutex mutex;
    // One slot per WaveOutOp, indexed by the op's value.
    std::array<Fault, 5> faults{};
    std::vector<WaveOutRecord> records;
    WAVEFORMATEX lastFormat{};
    bool bHold = false;
    std::deque<Held> held;
    std::condition_variable changed; // a record or a held report added
    // Taken around every report, so reports reach the device one at a time
    // and in order, whether held or not.
    std::mutex deliver;
};

// Skips are used up before failures. With nSkip 2 and nTimes 1, calls one and two succeed, call
// three returns nError and leaves nTimes 0, and later calls succeed; nTimes -1 is never
// decremented, so every call after the skips fails.
MMRESULT CFaultWaveOutBackend::State::Check(WaveOutOp op) {
    std::lock_guard guard(mutex);
    Fault& f = faults[static_cast<size_t>(op)];
    if (f.nTimes == 0) {
        return MMSYSERR_NOERROR;
    }
    if (f.nSkip > 0) {
        --f.nSkip;
        return MMSYSERR_NOERROR;
    }
    if (f.nTimes > 0) {
        --f.nTimes;
    }
    return f.nError;
}

void CFaultWaveOutBackend::State::Record(WaveOutOp op, MMRESULT result, const WAVEHDR* pHeader) {
    std::lock_guard guard(mutex);
    records.push_back(
        {op, result, HeaderTag(pHeader), pHeader != nullptr ? pHeader->dwBufferLength : 0});
    changed.notify_all();
}

// deliver is held through both the hold check and the hand-back, so a report cannot reach the
// device while an earlier held one is being released.
void CFaultWaveOutBackend::State::Report(CWaveOutSink& sink, WAVEHDR* pHeader,
                                         const void* pStream) {
    std::lock_guard order(deliver);
    {
        std::lock_guard guard(mutex);
        if (bHold) {
            held.push_back({&sink, pHeader, pStream});
            changed.notify_all();
            return;
        }
    }
    // Recorded before it is handed back: the owner may free it at once.
    Record(WaveOutOp::Played, MMSYSERR_NOERROR, pHeader);
    sink.OnHeaderPlayed(pHeader);
}

// A negative nCount releases everything queued. Each report is popped under mutex but handed back
// outside it, so the sink may call back into this backend without blocking on mutex.
int CFaultWaveOutBackend::State::ReleaseHeld(int nCount) {
    int nReleased = 0;
    while (nCount < 0 || nReleased < nCount) {
        Held h{};
        {
            std::lock_guard guard(mutex);
            if (held.empty()) {
                break;
            }
            h = held.front();
            held.pop_front();
        }
        Record(WaveOutOp::Played, MMSYSERR_NOERROR, h.pHeader);
        h.pSink->OnHeaderPlayed(h.pHeader);
        ++nReleased;
    }
    return nReleased;
}

// Drops the held reports of a stream being destroyed, so a later release does not hand its headers
// back.
void CFaultWaveOutBackend::State::Forget(const void* pStream) {
    std::lock_guard guard(mutex);
    std::erase_if(held, [&](const Held& h) { return h.pStream == pStream; });
}

namespace {

using State = CFaultWaveOutBackend::State;

// Passes each call to the inner stream unless a fault says otherwise, and
// stands between the inner stream and the device for the played reports.
class CFaultWaveOutStream final : public CWaveOutStream, private CWaveOutSink {
public:
    CFaultWaveOutStream(std::shared_ptr<State> pState, CWaveOutSink& device)
        : m_pState(std::move(pState)), m_device(device) {}

    ~CFaultWaveOutStream() override {
        m_pInner.reset(); // joins the inner thread, the only other reporter
        // After the join no new report from this stream can be queued, so the erase is final.
        m_pState->Forget(this);
    }

    // This stream, not the device, is the inner stream's sink, which routes played reports through
    // OnHeaderPlayed.
    MMRESULT OpenInner(CWaveOutBackend& inner, const WAVEFORMATEX& format) {
        return inner.Open(format, *this, m_pInner);
    }

    MMRESULT Prepare(WAVEHDR& header) override {
        return Pass(WaveOutOp::Prepare, &header, [&] { return m_pInner->Prepare(header); });
    }
    MMRESULT Unprepare(WAVEHDR& header) override {
        return Pass(WaveOutOp::Unprepare, &header, [&] { return m_pInner->Unprepare(header); });
    }
    MMRESULT Write(WAVEHDR& header) override {
        return Pass(WaveOutOp::Write, &header, [&] { return m_pInner->Write(header); });
    }
    MMRESULT Close() override {
        return Pass(WaveOutOp::Close, nullptr, [&] { return m_pInner->Close(); });
    }

private:
    // A fault replaces the inner call entirely; the fault's error and an inner result are both
    // recorded the same way.
    template <class Call> MMRESULT Pass(WaveOutOp op, const WAVEHDR* pHeader, Call call) {
        MMRESULT result = m_pState->Check(op);
        if (result == MMSYSERR_NOERROR) {
            result = call();
        }
        m_pState->Record(op, result, pHeader);
        return result;
    }

    void OnHeaderPlayed(WAVEHDR* pHeader) override { m_pState->Report(m_device, pHeader, this); }

    const std::shared_ptr<State> m_pState;
    CWaveOutSink& m_device;
    std::unique_ptr<CWaveOutStream> m_pInner;
};

} // namespace

// With no inner backend given, a null output stands behind the faults.
CFaultWaveOutBackend::CFaultWaveOutBackend(std::shared_ptr<CWaveOutBackend> pInner)
    : m_pInner(pInner ? std::move(pInner) : std::make_shared<CNullWaveOutBackend>()),
      m_pState(std::make_shared<State>()) {}

CFaultWaveOutBackend::~CFaultWaveOutBackend() = default;

MMRESULT CFaultWaveOutBackend::CheckFormat(const WAVEFORMATEX& format) const {
    return m_pInner->CheckFormat(format);
}

// The format is kept even when the open then fails. The wrapper is built before the check because
// it must exist to be the inner stream's sink; on failure it is discarded and pStream is left as
// it was.
MMRESULT CFaultWaveOutBackend::Open(const WAVEFORMATEX& format, CWaveOutSink& sink,
                                    std::unique_ptr<CWaveOutStream>& pStream) {
    {
        std::lock_guard guard(m_pState->mutex);
        m_pState->lastFormat = format;
    }
    MMRESULT result = m_pState->Check(WaveOutOp::Open);
    auto pFault = std::make_unique<CFaultWaveOutStream>(m_pState, sink);
    if (result == MMSYSERR_NOERROR) {
        result = pFault->OpenInner(*m_pInner, format);
    }
    m_pState->Record(WaveOutOp::Open, result, nullptr);
    if (result == MMSYSERR_NOERROR) {
        pStream = std::move(pFault);
    }
    return result;
}

// Played is not a call that can fail, so a fault for it is ignored.
void CFaultWaveOutBackend::FailCall(WaveOutOp op, MMRESULT nError, int nSkip, int nTimes) {
    if (op == WaveOutOp::Played) {
        return;
    }
    std::lock_guard guard(m_pState->mutex);
    m_pState->faults[static_cast<size_t>(op)] = {nError, nSkip, nTimes};
}

void CFaultWaveOutBackend::ClearFaults() {
    std::lock_guard guard(m_pState->mutex);
    m_pState->faults = {};
}

// Turning the hold off releases every queued report before returning.
void CFaultWaveOutBackend::HoldPlayed(bool bHold) {
    // Under one hold of deliver, so that no new report overtakes the held
    // ones.
    std::lock_guard order(m_pState->deliver);
    {
        std::lock_guard guard(m_pState->mutex);
        m_pState->bHold = bHold;
    }
    if (!bHold) {
        m_pState->ReleaseHeld(-1);
    }
}

int CFaultWaveOutBackend::ReleasePlayed(int nCount) {
    std::lock_guard order(m_pState->deliver);
    return m_pState->ReleaseHeld(nCount);
}

int CFaultWaveOutBackend::HeldCount() const {
    std::lock_guard guard(m_pState->mutex);
    return static_cast<int>(m_pState->held.size());
}

// Wakes on each change notified by Record or a held Report, until the queue holds at least nCount
// reports or the deadline passes; returns whether the count was reached.
bool CFaultWaveOutBackend::WaitUntilHeld(int nCount, DWORD dwTimeoutMs) const {
    std::unique_lock lock(m_pState->mutex);
    const int64_t nDeadline = PlatformClock::NowNs() + PlatformClock::MsToNs(dwTimeoutMs);
    return PlatformClock::WaitUntil(m_pState->changed, lock, nDeadline, [&] {
        return static_cast<int>(m_pState->held.size()) >= nCount;
    });
}

bool CFaultWaveOutBackend::WaitUntilCount(WaveOutOp op, int nCount, DWORD dwTimeoutMs) const {
    std::unique_lock lock(m_pState->mutex);
    const int64_t nDeadline = PlatformClock::NowNs() + PlatformClock::MsToNs(dwTimeoutMs);
    return PlatformClock::WaitUntil(m_pState->changed, lock, nDeadline, [&] {
        return std::count_if(m_pState->records.begin(), m_pState->records.end(),
                             [&](const WaveOutRecord& r) { return r.op == op; }) >= nCount;
    });
}

std::vector<WaveOutRecord> CFaultWaveOutBackend::Records() const {
    std::lock_guard guard(m_pState->mutex);
    return m_pState->records;
}

int CFaultWaveOutBackend::Count(WaveOutOp op) const {
    std::lock_guard guard(m_pState->mutex);
    return static_cast<int>(std::count_if(m_pState->records.begin(), m_pState->records.end(),
                                          [&](const WaveOutRecord& r) { return r.op == op; }));
}

WAVEFORMATEX CFaultWaveOutBackend::LastOpenFormat() const {
    std::lock_guard guard(m_pState->mutex);
    return m_pState->lastFormat;
}

// Registers under kFaultWaveOutName and returns the backend so the test can set faults and read
// its records.
std::shared_ptr<CFaultWaveOutBackend>
RegisterFaultWaveOut(std::shared_ptr<CWaveOutBackend> pInner) {
    auto pFault = std::make_shared<CFaultWaveOutBackend>(std::move(pInner));
    RegisterWaveOutBackend(kFaultWaveOutName, pFault);
    return pFault;
}
