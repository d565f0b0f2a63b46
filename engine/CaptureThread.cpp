#include "engine/CaptureStep.h"
#include "engine/CaptureWindow.h"
#include "platform/clock/Clock.h"
#include "platform/kernel/Kernel.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace {

constexpr DWORD kPollMs = 100;

// The analyser's set-up, sent once: its two-channel capture mode with the
// option set, and the same gain on both inputs so that neither is favoured.
// A real interface ignores them (its gain knobs rule); the simulator and the
// test card record them.
constexpr int32_t kInputMode = 4;
constexpr bool kInputModeOption = true;
constexpr int32_t kInputGain = 20;

// Frames in a signed span of platform time, to the nearest; spans beyond
// an hour either way are cut there (no clock of ours is that far off).
int64_t NsToNearestFrames(int64_t nNs) {
    constexpr int64_t kHourNs = 3600 * PlatformClock::kNsPerSecond;
    const int64_t nCut = std::clamp(nNs, -kHourNs, kHourNs);
    const int64_t nHalf =
        nCut >= 0 ? PlatformClock::kNsPerSecond / 2 : -PlatformClock::kNsPerSecond / 2;
    return (nCut * kSampleRate + nHalf) / PlatformClock::kNsPerSecond;
}

} // namespace

DWORD CCaptureWindow::CaptureThreadProc(LPVOID pParam) {
    static_cast<CCaptureWindow*>(pParam)->RunCapture();
    return 0;
}

void CCaptureWindow::RunCapture() {
    SetUpCapture();
    if (m_bStopCapture == 0) {
        CaptureLoop();
    }
    m_bStopCapture = 0; // acknowledges the stop to the engine's Shutdown
}

void CCaptureWindow::SetUpCapture() {
    m_inputDevice.Open(); // the watcher opens the driver when it arrives
    // A stop request must not wait for an analyser that never comes.
    while (m_bStopCapture == 0 && !m_inputDevice.WaitUntilOpen(kPollMs)) {
    }
    if (m_bStopCapture != 0) {
        return;
    }
    m_inputDevice.SetInputMode(kInputMode, kInputModeOption);
    m_inputDevice.SetGains(kInputGain, kInputGain);
    m_inputDevice.SetCaptureFormat(false, 1, 1, kBlockSamples);
    {
        std::lock_guard guard(m_lock);
        std::memset(m_history1, 0, sizeof m_history1);
        std::memset(m_history2, 0, sizeof m_history2);
    }
    if (m_hSetUpSent != nullptr) {
        SetEvent(m_hSetUpSent);
    }
}

void CCaptureWindow::CaptureLoop() {
    do {
        while (m_bStopCapture == 0 && !m_inputDevice.IsOpen()) {
            if (m_bMeasuring) {
                BreakWindow(m_nWindow); // the blocks of this wait are lost to it
            }
            (void)m_inputDevice.WaitUntilOpen(kPollMs); // wakes as it arrives
        }
        const uint32_t nStreamSerial = m_inputDevice.StreamSerial();
        Ktx::BlockStamp stamp;
        const bool bDelivered = m_inputDevice.ReadStampedBlocks(
            m_captureBlock1, m_captureBlock2, static_cast<int>(sizeof m_captureBlock1), stamp);
        RecordLevels(bDelivered, stamp);
        if (m_bMeasuring) {
            // Read after m_bMeasuring: at least the window that set it.
            const uint32_t nWindow = m_nWindow;
            RecordBlocks(nWindow, bDelivered && m_inputDevice.StreamSerial() == nStreamSerial,
                         nStreamSerial, stamp);
        }
        if (m_hBlockRead != nullptr) {
            SetEvent(m_hBlockRead);
        }
        // A read that delivered blocks until its block is complete, which
        // paces the loop. A pause after it as well would let the reader fall
        // a little further behind the device with every block while idle,
        // until a measurement began with old blocks queued and its window
        // outgrew the history. Reads that fail at once would spin this
        // thread; the driver keeps a backlog, so pausing loses no block.
        if (!bDelivered) {
            Sleep(kPollMs);
        }
    } while (m_bStopCapture == 0);
}

bool CCaptureWindow::ContinuesWindowLocked(bool bDelivered, uint32_t nStreamSerial,
                                           const Ktx::BlockStamp& stamp) const {
    // A read that delivered nothing leaves a hole; so does a block the
    // driver cannot place, one from a stream that has only just started (a
    // sound server's silence before it really runs), and one that does not
    // follow the window's last frame to the frame (frames lost to an
    // overrun, a suspend, an I/O error, a restart, or skipped by a reader
    // that fell behind). Appending around the hole would join blocks that do
    // not follow each other in time.
    if (!bDelivered || stamp.nRun == 0 || stamp.nFrame < kSettleFrames) {
        return false;
    }
    return m_nWindowBlocks == 0 || (nStreamSerial == m_nWindowStream &&
                                    stamp.nRun == m_nWindowRun && stamp.nFrame == m_nRingEnd);
}

void CCaptureWindow::RecordBlocks(uint32_t nWindow, bool bDelivered, uint32_t nStreamSerial,
                                  const Ktx::BlockStamp& stamp) {
    std::lock_guard guard(m_lock);
    if (m_nWindow != nWindow || m_bWindowBroken) {
        return; // read for a window that has ended since, or broken already
    }
    if (!ContinuesWindowLocked(bDelivered, nStreamSerial, stamp)) {
        MarkBrokenLocked();
        return;
    }
    // Unanchored, one block more than the history holds would push out the
    // window's first block, where the click begins (a window kept open too
    // long): a click cut at the front of the history gives a wrong lag. An
    // anchored window slides instead and checks that its span is still held.
    if (!m_bAnchored && m_nWindowBlocks == kHistorySamples / kBlockSamples) {
        MarkBrokenLocked();
        return;
    }
    if (m_nWindowBlocks == 0) {
        m_nWindowFirst = stamp.nFrame;
    }
    m_nWindowStream = nStreamSerial;
    m_nWindowRun = stamp.nRun;
    m_nRingEnd = stamp.nFrame + kBlockSamples;
    m_lastStamp = stamp;
    ++m_nWindowBlocks;
    RectifySlideAppend(m_history1, m_captureBlock1);
    RectifySlideAppend(m_history2, m_captureBlock2);
    AppendRingLocked();
    CheckFilledLocked();
}

void CCaptureWindow::AppendRingLocked() {
    // The capture blocks are rectified by now.
    constexpr size_t kKept = kRingSamples - kBlockSamples;
    std::memmove(m_ring1, m_ring1 + kBlockSamples, kKept * sizeof(int16_t));
    std::memmove(m_ring2, m_ring2 + kBlockSamples, kKept * sizeof(int16_t));
    std::memcpy(m_ring1 + kKept, m_captureBlock1, sizeof m_captureBlock1);
    std::memcpy(m_ring2 + kKept, m_captureBlock2, sizeof m_captureBlock2);
}

void CCaptureWindow::CheckFilledLocked() {
    if (!m_bAnchored || m_bWindowBroken || m_bFilled || m_nWindowBlocks == 0) {
        return;
    }
    if (!m_bClickPlaced) {
        // The departure in the capture's frames, by the newest block's clock.
        m_nClickFrame = static_cast<int64_t>(m_lastStamp.nFrame) +
                        NsToNearestFrames(m_nClickNs - m_lastStamp.nCaptureNs);
        m_bClickPlaced = true;
    }
    const int64_t nViewStart = m_nClickFrame - kPreClickSamples;
    const int64_t nRingStart = static_cast<int64_t>(m_nRingEnd) - kRingSamples;
    if (nViewStart < nRingStart) {
        MarkBrokenLocked(); // the window's start has slid out: it was anchored too late
        return;
    }
    if (static_cast<int64_t>(m_nRingEnd) >= nViewStart + kHistorySamples + kLookAheadSamples) {
        m_bFilled = true;
        if (m_hWindowDone != nullptr) {
            SetEvent(m_hWindowDone);
        }
    }
}

void CCaptureWindow::MarkBrokenLocked() {
    m_bWindowBroken = true;
    if (m_hWindowDone != nullptr) {
        SetEvent(m_hWindowDone); // nothing more to wait for
    }
}

void CCaptureWindow::BreakWindow(uint32_t nWindow) {
    std::lock_guard guard(m_lock);
    if (m_nWindow == nWindow) {
        MarkBrokenLocked();
    }
}
