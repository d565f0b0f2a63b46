/*
 * Wraps another output backend so that each stream it opens runs every call through a fault check
 * and then into an inner stream, logging each call and each buffer as it is reported played. All
 * streams of one backend share a State through shared_ptr, which holds the fault slots, the
 * playing error, the hold flag, the log and the list of open streams under one mutex. A condition
 * variable wakes waiters when the log grows, a hold or release changes, a stream is interrupted or
 * playing fails. Each stream tracks its written buffers by their cumulative frame end, and while
 * holding, its PlayedFrames clamps the inner position to the released end, which is what
 * HoldPlayed, ReleasePlayed and WaitUntilHeld act on. Faults are set with FailCall before the
 * calls they should hit.
 */
#include "tests/support/fault/FaultWaveOut.h"

#include "drivers/null/NullWaveOut.h"
#include "platform/clock/Clock.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <deque>
#include <mutex>

namespace {
class CFaultWaveOutStream;
}

struct CFaultWaveOutBackend::State {
    // A slot is idle while nTimes is 0, and nSkip only counts down once nTimes is nonzero, so
    // skips set without failures are never used up.
    struct Fault {
        MMRESULT nError = MMSYSERR_NOERROR;
        int nSkip = 0;
        int nTimes = 0; // -1: for good
    };

    // The result that op gives this time, consuming the fault's counts.
    MMRESULT Check(WaveOutOp op);
    void Record(WaveOutOp op, MMRESULT result, const WAVEHDR* pHeader);
    void RecordLocked(const WaveOutRecord& record);
    int HeldLocked() const;

    mutable std::mutex mutex;
    // One slot per op from Open to Close, indexed by the enum's value; Played has no slot.
    std::array<Fault, 5> faults{};
    // Once set, every stream's PlayedFrames returns it and WaitForPlayed returns at once, until
    // ClearFaults resets it.
    MMRESULT nPlayingError = MMSYSERR_NOERROR;
    std::vector<WaveOutRecord> records;
    WAVEFORMATEX lastFormat{};
    bool bHold = false;
    // Raw pointers: each stream adds itself in its constructor and erases itself in its
    // destructor, both under the mutex.
    std::vector<CFaultWaveOutStream*> streams; // open ones, oldest first
    std::condition_variable changed;           // a record added, a hold or release changed
};

// Example: FailCall(Write, e, 2, 1) lets the first two writes through, fails the third with e, and
// lets every later one through; with nTimes -1 the count never falls, so every call after the
// skips fails.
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
    RecordLocked(
        {op, result, HeaderTag(pHeader), pHeader != nullptr ? pHeader->dwBufferLength : 0});
}

// Callers hold the mutex; each record wakes every waiter on changed, which WaitUntilCount and
// WaitUntilHeld rely on.
void CFaultWaveOutBackend::State::RecordLocked(const WaveOutRecord& record) {
    records.push_back(record);
    changed.notify_all();
}

namespace {

using State = CFaultWaveOutBackend::State;

// Passes each call to the inner stream unless a fault says otherwise, and
// stands between the inner stream's position and the core's.
class CFaultWaveOutStream final : public CWaveOutStream {
public:
    // The stream registers itself before its inner stream is opened; Open destroys it, and so
    // unregisters it, when that open fails.
    CFaultWaveOutStream(std::shared_ptr<State> pState, const WAVEFORMATEX& format)
        : m_pState(std::move(pState)), m_nBlockAlign(format.nBlockAlign) {
        std::lock_guard guard(m_pState->mutex);
        m_pState->streams.push_back(this);
    }

    ~CFaultWaveOutStream() override {
        std::lock_guard guard(m_pState->mutex);
        std::erase(m_pState->streams, this);
    }

    // Fills m_pInner; until this succeeds the stream has no inner device.
    MMRESULT OpenInner(CWaveOutBackend& inner, const WAVEFORMATEX& format) {
        return inner.Open(format, m_pInner);
    }

    MMRESULT Prepare(WAVEHDR& header) override {
        return Pass(WaveOutOp::Prepare, &header, [&] { return m_pInner->Prepare(header); });
    }
    MMRESULT Unprepare(WAVEHDR& header) override {
        return Pass(WaveOutOp::Unprepare, &header, [&] { return m_pInner->Unprepare(header); });
    }
    MMRESULT Write(const WAVEHDR& header) override;
    MMRESULT PlayedFrames(int64_t& nPlayed) override;
    void WaitForPlayed(int64_t nFrame) override;
    void Interrupt() override;
    MMRESULT Close() override {
        return Pass(WaveOutOp::Close, nullptr, [&] { return m_pInner->Close(); });
    }

    // With the state's mutex held.
    int HeldLocked() const;
    int ReleaseLocked(int nCount);
    void HoldLocked() { m_nReleased = m_nReported; }
    // The end of the buffer that, once the inner device has played it,
    // makes nMore more buffers held; -1 when fewer are written.
    int64_t EndForMoreHeldLocked(int nMore) const;
    CWaveOutStream& Inner() { return *m_pInner; }

private:
    struct Entry {
        uintptr_t nTag;
        DWORD dwLength;
        int64_t nEnd; // in frames written
    };

    // A faulted call never reaches the inner stream; either way, the call and its result are
    // recorded.
    template <class Call> MMRESULT Pass(WaveOutOp op, const WAVEHDR* pHeader, Call call) {
        MMRESULT result = m_pState->Check(op);
        if (result == MMSYSERR_NOERROR) {
            result = call();
        }
        m_pState->Record(op, result, pHeader);
        return result;
    }
    int64_t InnerPlayed() const;

    const std::shared_ptr<State> m_pState;
    const WORD m_nBlockAlign;
    std::unique_ptr<CWaveOutStream> m_pInner;

    // Guarded by the state's mutex.
    std::deque<Entry> m_pending; // written, not yet reported played
    int64_t m_nWritten = 0;
    int64_t m_nReported = 0; // the position last reported to the core
    int64_t m_nReleased = 0; // while holding: how far the position may go
    bool m_bInterrupted = false;
};

// Frames are counted in whole blocks: 4410 bytes at a block align of 4 add 1102 frames, so a
// buffer's nEnd is the running total after it.
MMRESULT CFaultWaveOutStream::Write(const WAVEHDR& header) {
    MMRESULT result = m_pState->Check(WaveOutOp::Write);
    if (result == MMSYSERR_NOERROR) {
        result = m_pInner->Write(header);
    }
    // The pending entry and the Write record are added under one lock, so no Played record for
    // this buffer can come before its Write record.
    std::lock_guard guard(m_pState->mutex);
    if (result == MMSYSERR_NOERROR) {
        m_nWritten += header.dwBufferLength / m_nBlockAlign;
        m_pending.push_back({HeaderTag(&header), header.dwBufferLength, m_nWritten});
    }
    m_pState->RecordLocked({WaveOutOp::Write, result, HeaderTag(&header), header.dwBufferLength});
    return result;
}

int64_t CFaultWaveOutStream::InnerPlayed() const {
    int64_t nPlayed = 0;
    // An inner device that fails counts as having played nothing more.
    (void)m_pInner->PlayedFrames(nPlayed);
    return nPlayed;
}

// The inner position is read before taking the mutex; on any error, neither m_nReported nor
// nPlayed changes.
MMRESULT CFaultWaveOutStream::PlayedFrames(int64_t& nPlayed) {
    int64_t nInner = 0;
    const MMRESULT result = m_pInner->PlayedFrames(nInner);
    std::lock_guard guard(m_pState->mutex);
    if (result != MMSYSERR_NOERROR || m_pState->nPlayingError != MMSYSERR_NOERROR) {
        return result != MMSYSERR_NOERROR ? result : m_pState->nPlayingError;
    }
    // Example: buffers end at 1000, 2000 and 3000 and the inner device is at 2500. Unheld, the
    // limit is 2500 and the first two are recorded as Played; held with 1000 released, the limit
    // is 1000 and only the first is.
    int64_t nLimit = m_pState->bHold ? std::min(nInner, m_nReleased) : nInner;
    // Never below the last report, so the position the core sees never moves back.
    nLimit = std::max(nLimit, m_nReported);
    while (!m_pending.empty() && m_pending.front().nEnd <= nLimit) {
        const Entry& e = m_pending.front();
        m_pState->RecordLocked({WaveOutOp::Played, MMSYSERR_NOERROR, e.nTag, e.dwLength});
        m_pending.pop_front();
    }
    m_nReported = nLimit;
    nPlayed = nLimit;
    return MMSYSERR_NOERROR;
}

// While holding, it waits on the state, not on the inner device, and returns once the hold ends,
// enough is released, the stream is interrupted or playing fails.
void CFaultWaveOutStream::WaitForPlayed(int64_t nFrame) {
    {
        std::unique_lock lock(m_pState->mutex);
        if (m_pState->nPlayingError != MMSYSERR_NOERROR) {
            return;
        }
        if (m_pState->bHold) {
            m_pState->changed.wait(lock, [&] {
                return !m_pState->bHold || m_nReleased >= nFrame || m_bInterrupted ||
                       m_pState->nPlayingError != MMSYSERR_NOERROR;
            });
            return;
        }
    }
    m_pInner->WaitForPlayed(nFrame);
}

// The flag wakes a wait on a held position; the inner Interrupt ends a wait inside the inner
// device.
void CFaultWaveOutStream::Interrupt() {
    {
        std::lock_guard guard(m_pState->mutex);
        m_bInterrupted = true;
    }
    m_pState->changed.notify_all();
    m_pInner->Interrupt();
}

// Counts buffers the inner device has already played that lie past the released end, which are the
// ones a hold keeps from the core.
int CFaultWaveOutStream::HeldLocked() const {
    const int64_t nInner = InnerPlayed();
    return static_cast<int>(std::count_if(m_pending.begin(), m_pending.end(), [&](const Entry& e) {
        return e.nEnd > m_nReleased && e.nEnd <= nInner;
    }));
}

// Example: ends are 1000, 2000 and 3000, 1000 is released, the inner device is at 2600 and nCount
// is -1. Then 1000 is skipped, 2000 is released and 3000 stops the walk, so it returns 1; an
// nCount of 0 releases none.
int CFaultWaveOutStream::ReleaseLocked(int nCount) {
    const int64_t nInner = InnerPlayed();
    int nReleased = 0;
    for (const Entry& e : m_pending) {
        if (nCount >= 0 && nReleased >= nCount) {
            break;
        }
        if (e.nEnd <= m_nReleased) {
            continue;
        }
        if (e.nEnd > nInner) {
            break; // not played yet: nothing to let go
        }
        m_nReleased = e.nEnd;
        ++nReleased;
    }
    return nReleased;
}

// Example: 1000 is released, the inner device is at 2500, ends are 1000, 2000, 3000 and 4000, and
// nMore is 2. This gives 4000, because once 4000 is played, 2000, 3000 and 4000 are all held, two
// more than now.
int64_t CFaultWaveOutStream::EndForMoreHeldLocked(int nMore) const {
    const int64_t nInner = InnerPlayed();
    for (const Entry& e : m_pending) {
        if (e.nEnd > m_nReleased && e.nEnd > nInner && --nMore <= 0) {
            return e.nEnd;
        }
    }
    return -1;
}

} // namespace

// Sums over every open stream, so one count spans all of them.
int CFaultWaveOutBackend::State::HeldLocked() const {
    int nHeld = 0;
    for (const CFaultWaveOutStream* p : streams) {
        nHeld += p->HeldLocked();
    }
    return nHeld;
}

// A null inner is replaced by the silent backend, so m_pInner is never null after construction.
CFaultWaveOutBackend::CFaultWaveOutBackend(std::shared_ptr<CWaveOutBackend> pInner)
    : m_pInner(pInner ? std::move(pInner) : std::make_shared<CNullWaveOutBackend>()),
      m_pState(std::make_shared<State>()) {}

CFaultWaveOutBackend::~CFaultWaveOutBackend() = default;

MMRESULT CFaultWaveOutBackend::CheckFormat(const WAVEFORMATEX& format) const {
    return m_pInner->CheckFormat(format);
}

// The format is stored before the fault check, so LastOpenFormat shows even a refused open. On
// failure, pFault is destroyed here, which unregisters it, and pStream is left as it was.
MMRESULT CFaultWaveOutBackend::Open(const WAVEFORMATEX& format,
                                    std::unique_ptr<CWaveOutStream>& pStream) {
    {
        std::lock_guard guard(m_pState->mutex);
        m_pState->lastFormat = format;
    }
    MMRESULT result = m_pState->Check(WaveOutOp::Open);
    auto pFault = std::make_unique<CFaultWaveOutStream>(m_pState, format);
    if (result == MMSYSERR_NOERROR) {
        result = pFault->OpenInner(*m_pInner, format);
    }
    m_pState->Record(WaveOutOp::Open, result, nullptr);
    if (result == MMSYSERR_NOERROR) {
        pStream = std::move(pFault);
    }
    return result;
}

// Replacing a slot also restarts its counts; Played is ignored because the five-entry array has no
// slot for it.
void CFaultWaveOutBackend::FailCall(WaveOutOp op, MMRESULT nError, int nSkip, int nTimes) {
    if (op == WaveOutOp::Played) {
        return;
    }
    std::lock_guard guard(m_pState->mutex);
    m_pState->faults[static_cast<size_t>(op)] = {nError, nSkip, nTimes};
}

// Waiters on a held position wake through changed; the inner streams are interrupted with the
// mutex held.
void CFaultWaveOutBackend::FailPlaying(MMRESULT nError) {
    {
        std::lock_guard guard(m_pState->mutex);
        m_pState->nPlayingError = nError;
    }
    m_pState->changed.notify_all();
    // A core waiting on an inner device must look at the position again.
    std::lock_guard guard(m_pState->mutex);
    for (CFaultWaveOutStream* p : m_pState->streams) {
        p->Inner().Interrupt();
    }
}

// The hold, the released ends and the log are left as they are.
void CFaultWaveOutBackend::ClearFaults() {
    std::lock_guard guard(m_pState->mutex);
    m_pState->faults = {};
    m_pState->nPlayingError = MMSYSERR_NOERROR;
}

// Starting a hold freezes each open stream at the position it last reported. Ending one leaves
// m_nReleased alone, since PlayedFrames then uses the inner position, and the notify wakes held
// waiters.
void CFaultWaveOutBackend::HoldPlayed(bool bHold) {
    {
        std::lock_guard guard(m_pState->mutex);
        m_pState->bHold = bHold;
        if (bHold) {
            for (CFaultWaveOutStream* p : m_pState->streams) {
                p->HoldLocked();
            }
        }
    }
    m_pState->changed.notify_all();
}

// The count is shared out oldest stream first: asking for 3 when the first stream releases 2
// leaves 1 for the next.
int CFaultWaveOutBackend::ReleasePlayed(int nCount) {
    int nReleased = 0;
    {
        std::lock_guard guard(m_pState->mutex);
        for (CFaultWaveOutStream* p : m_pState->streams) {
            nReleased += p->ReleaseLocked(nCount < 0 ? -1 : nCount - nReleased);
        }
    }
    m_pState->changed.notify_all();
    return nReleased;
}

int CFaultWaveOutBackend::HeldCount() const {
    std::lock_guard guard(m_pState->mutex);
    return m_pState->HeldLocked();
}

// Returns true at once when nCount is 0 or less.
bool CFaultWaveOutBackend::WaitUntilHeld(int nCount, DWORD dwTimeoutMs) const {
    const int64_t nDeadline = PlatformClock::NowNs() + PlatformClock::MsToNs(dwTimeoutMs);
    std::unique_lock lock(m_pState->mutex);
    for (;;) {
        const int nHeld = m_pState->HeldLocked();
        if (nHeld >= nCount) {
            return true;
        }
        if (PlatformClock::NowNs() >= nDeadline) {
            return false;
        }
        // Wait for the inner device to play the buffer that would make
        // enough held, or, when not enough are written, for a write.
        CFaultWaveOutStream* pStream = nullptr;
        int64_t nEnd = -1;
        for (CFaultWaveOutStream* p : m_pState->streams) {
            nEnd = p->EndForMoreHeldLocked(nCount - nHeld);
            if (nEnd >= 0) {
                pStream = p;
                break;
            }
        }
        // Too few buffers are written yet, so it waits for a change, which any new record signals.
        if (pStream == nullptr) {
            m_pState->changed.wait_until(lock, PlatformClock::ToRealTime(nDeadline));
            continue;
        }
        // The stream stays open: the test holding buffers back is the one
        // that would close it.
        lock.unlock();
        // Waits unlocked so that writes and position reads on other threads can take the mutex
        // meanwhile.
        pStream->Inner().WaitForPlayed(nEnd);
        lock.lock();
    }
}

// The predicate recounts the whole log for op each time it is checked.
bool CFaultWaveOutBackend::WaitUntilCount(WaveOutOp op, int nCount, DWORD dwTimeoutMs) const {
    std::unique_lock lock(m_pState->mutex);
    const int64_t nDeadline = PlatformClock::NowNs() + PlatformClock::MsToNs(dwTimeoutMs);
    return PlatformClock::WaitUntil(m_pState->changed, lock, nDeadline, [&] {
        return std::count_if(m_pState->records.begin(), m_pState->records.end(),
                             [&](const WaveOutRecord& r) { return r.op == op; }) >= nCount;
    });
}

// Returns a copy, so a test can read it while streams keep recording.
std::vector<WaveOutRecord> CFaultWaveOutBackend::Records() const {
    std::lock_guard guard(m_pState->mutex);
    return m_pState->records;
}

int CFaultWaveOutBackend::Count(WaveOutOp op) const {
    std::lock_guard guard(m_pState->mutex);
    return static_cast<int>(std::count_if(m_pState->records.begin(), m_pState->records.end(),
                                          [&](const WaveOutRecord& r) { return r.op == op; }));
}

// All zero until the first Open.
WAVEFORMATEX CFaultWaveOutBackend::LastOpenFormat() const {
    std::lock_guard guard(m_pState->mutex);
    return m_pState->lastFormat;
}

// The registry holds it too; it goes behind the mapper at once only if "fault" is already the
// selected name.
std::shared_ptr<CFaultWaveOutBackend>
RegisterFaultWaveOut(std::shared_ptr<CWaveOutBackend> pInner) {
    auto pFault = std::make_shared<CFaultWaveOutBackend>(std::move(pInner));
    RegisterWaveOutBackend(kFaultWaveOutName, pFault);
    return pFault;
}
