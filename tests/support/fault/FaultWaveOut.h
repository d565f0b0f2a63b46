// A waveform-output backend for tests: it plays through another backend
// (the silent one by default) and can make any of its calls fail with a
// chosen code, hold played buffers back until the test lets them go, and
// record what reached it, in order.
//
// Implements: failures of open, prepare, write, unprepare and close, each
// after a number of successful calls and for a number of calls; a device
// that fails while playing (its position reports an error from then on);
// holding the played position back at the last released buffer and letting
// buffers go one by one; a record of the calls and of each buffer as its
// played position is reported.
// Lacks: partial buffers (a position is only ever held at a buffer's end).
#pragma once

#include "platform/waveout/WaveOutBackend.h"
#include "tests/support/WaveOutChoice.h"

#include <cstdint>
#include <memory>
#include <vector>

enum class WaveOutOp { Open, Prepare, Write, Unprepare, Close, Played };

struct WaveOutRecord {
    WaveOutOp op;
    MMRESULT result;      // what the call returned; MMSYSERR_NOERROR for Played
    uintptr_t nHeaderTag; // which header (HeaderTag); 0 for Open and Close
    DWORD dwBufferLength; // the header's length at the time; 0 without a header
};

// A record names its header by a tag, not a pointer, so that a header the
// owner forgot to free still shows up as a leak under the leak checker.
inline uintptr_t HeaderTag(const WAVEHDR* pHeader) {
    return pHeader != nullptr ? ~reinterpret_cast<uintptr_t>(pHeader) : 0;
}

class CFaultWaveOutBackend final : public CWaveOutBackend {
public:
    // Plays through pInner, or through the silent backend when null.
    explicit CFaultWaveOutBackend(std::shared_ptr<CWaveOutBackend> pInner = nullptr);
    ~CFaultWaveOutBackend() override;

    MMRESULT CheckFormat(const WAVEFORMATEX& format) const override;
    MMRESULT Open(const WAVEFORMATEX& format, std::unique_ptr<CWaveOutStream>& pStream) override;
    // As loud as the backend it plays through.
    bool MakesSound() const override { return m_pInner->MakesSound(); }

    // From now on op fails with nError, after nSkip more calls that succeed,
    // for nTimes calls (-1: for good). Played cannot fail.
    void FailCall(WaveOutOp op, MMRESULT nError, int nSkip = 0, int nTimes = 1);
    // From now on every stream's position reports nError, as a device that
    // failed or left does, until ClearFaults.
    void FailPlaying(MMRESULT nError);
    void ClearFaults();

    // While holding, the played position stops at the last released
    // buffer; ReleasePlayed lets up to nCount buffers that the inner device
    // has played (-1: all of them) go, in order, and returns how many it
    // did. Ending the hold lets everything go.
    void HoldPlayed(bool bHold);
    int ReleasePlayed(int nCount = -1);
    int HeldCount() const;
    // Waits (in platform time) until at least nCount reports are held.
    bool WaitUntilHeld(int nCount, DWORD dwTimeoutMs) const;

    std::vector<WaveOutRecord> Records() const;
    int Count(WaveOutOp op) const;
    // Waits (in platform time) until op has been recorded nCount times.
    bool WaitUntilCount(WaveOutOp op, int nCount, DWORD dwTimeoutMs) const;
    WAVEFORMATEX LastOpenFormat() const;

    struct State; // shared with the streams it opens

private:
    const std::shared_ptr<CWaveOutBackend> m_pInner;
    const std::shared_ptr<State> m_pState;
};

inline constexpr const char* kFaultWaveOutName = "fault";

// Registers a new fault backend under "fault" and returns it.
std::shared_ptr<CFaultWaveOutBackend>
RegisterFaultWaveOut(std::shared_ptr<CWaveOutBackend> pInner = nullptr);
