// What the capture thread keeps of every block outside a window (its
// stamp and both inputs' levels), and the UI thread's waits on it: for a
// stream that has just started to run, and for a room to fall quiet.
#include "engine/CaptureWindow.h"
#include "platform/clock/Clock.h"
#include "platform/kernel/Kernel.h"

#include <algorithm>
#include <mutex>

namespace {

double MeanSquare(const int16_t* pSamples, int nCount) {
    int64_t nSum = 0;
    for (int i = 0; i < nCount; ++i) {
        nSum += int64_t{pSamples[i]} * pSamples[i];
    }
    return static_cast<double>(nSum) / nCount;
}

// Waits for the next block the capture thread reads, at most until
// nDeadlineNs; false once the deadline has passed.
bool WaitForBlock(HANDLE hBlockRead, int64_t nDeadlineNs) {
    const int64_t nLeftNs = nDeadlineNs - PlatformClock::NowNs();
    if (nLeftNs <= 0 || hBlockRead == nullptr) {
        return false;
    }
    const auto dwMs = static_cast<DWORD>((nLeftNs + 999999) / 1000000);
    (void)WaitForSingleObject(hBlockRead, dwMs);
    return true;
}

} // namespace

void CCaptureWindow::RecordLevels(bool bDelivered, const Ktx::BlockStamp& stamp) {
    BlockLevel level;
    if (bDelivered) {
        level.nRun = stamp.nRun;
        level.dSquare1 = MeanSquare(m_captureBlock1, kBlockSamples);
        level.dSquare2 = MeanSquare(m_captureBlock2, kBlockSamples);
    }
    std::lock_guard guard(m_lock);
    m_latestStamp = bDelivered ? stamp : Ktx::BlockStamp{};
    m_levels[m_nLevelBlocks % kLevelBlocks] = level;
    ++m_nLevelBlocks;
}

bool CCaptureWindow::IsQuietLocked() const {
    if (m_nLevelBlocks == 0) {
        return false;
    }
    const BlockLevel& newest = m_levels[(m_nLevelBlocks - 1) % kLevelBlocks];
    if (newest.nRun == 0) {
        return false; // no block: nothing to judge
    }
    // The floor is the quietest block of the same stream; a block counts as
    // quiet within 6 dB of it (four times its mean square). The one-unit
    // allowance keeps a digitally silent floor from asking for silence.
    double dFloor1 = newest.dSquare1;
    double dFloor2 = newest.dSquare2;
    const uint32_t nBlocks = std::min<uint32_t>(m_nLevelBlocks, kLevelBlocks);
    for (uint32_t i = 0; i < nBlocks; ++i) {
        const BlockLevel& level = m_levels[i];
        if (level.nRun == newest.nRun) {
            dFloor1 = std::min(dFloor1, level.dSquare1);
            dFloor2 = std::min(dFloor2, level.dSquare2);
        }
    }
    constexpr double kWithin6Db = 4.0;
    constexpr double kLeastSquare = 1.0;
    return newest.dSquare1 <= kWithin6Db * dFloor1 + kLeastSquare &&
           newest.dSquare2 <= kWithin6Db * dFloor2 + kLeastSquare;
}

bool CCaptureWindow::WaitUntilSettled(DWORD dwWaitMs) const {
    const int64_t nDeadlineNs = PlatformClock::NowNs() + PlatformClock::MsToNs(dwWaitMs);
    do {
        if (!AnalyserPresent()) {
            return false;
        }
        {
            std::lock_guard guard(m_lock);
            if (m_latestStamp.nRun != 0 && m_latestStamp.nFrame >= kSettleFrames) {
                return true;
            }
        }
    } while (WaitForBlock(m_hBlockRead, nDeadlineNs));
    return false;
}

bool CCaptureWindow::WaitForQuiet(DWORD dwWaitMs) const {
    const int64_t nDeadlineNs = PlatformClock::NowNs() + PlatformClock::MsToNs(dwWaitMs);
    uint32_t nSeen = 0;
    {
        std::lock_guard guard(m_lock);
        nSeen = m_nLevelBlocks;
    }
    do {
        if (!AnalyserPresent()) {
            return false;
        }
        std::lock_guard guard(m_lock);
        // Only a block read since the call: an older one may have been read
        // while the last click still rang.
        if (m_nLevelBlocks != nSeen && IsQuietLocked()) {
            return true;
        }
    } while (WaitForBlock(m_hBlockRead, nDeadlineNs));
    return false;
}
