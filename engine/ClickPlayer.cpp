#include "engine/ClickPlayer.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr int kBytesPerFrame = 4; // two 16-bit samples, left and right
}

CClickPlayer::CClickPlayer(const std::atomic<bool>& bMeasuring) : m_bMeasuring(bMeasuring) {
    m_waveOut.SetFill(&CClickPlayer::FillOutputBuffer, this);
    m_signal.GenerateClick(true, m_click, kClickSamples);
}

void CClickPlayer::Rewind() {
    // The last click's buffers may still be playing out (a tap right after
    // a measurement). start would wait for them inside the window, which
    // would then outlast the history and be refused; waiting here keeps the
    // window its own length. A run that never drains is start's to report.
    (void)m_waveOut.WaitUntilIdle(CWaveOutThread::kDrainWaitMs);
    m_clickPos = 0;
}

bool CClickPlayer::PlayedWholeClick() const {
    // The first buffer, filled inside start, carries the whole click.
    return m_waveOut.StartedAudible() && m_clickPos.load() >= kClickSamples;
}

void CClickPlayer::FillOutputBuffer(OutputBuffer* pBuffer, void* pContext) {
    auto* pPlayer = static_cast<CClickPlayer*>(pContext);
    if (pBuffer == nullptr || pBuffer->m_pData == nullptr) {
        return;
    }
    // Every buffer the output hands out is 2000 frames; a shorter one is
    // filled only as far as it goes rather than overrun.
    const int nFrames = std::max(0, pBuffer->m_nSize) / kBytesPerFrame;
    auto* pFrames = reinterpret_cast<int16_t*>(pBuffer->m_pData);
    if (!pPlayer->m_bMeasuring) {
        std::memset(pFrames, 0, static_cast<size_t>(nFrames) * kBytesPerFrame);
        return;
    }
    int32_t nPos = pPlayer->m_clickPos.load(std::memory_order_relaxed);
    for (int i = 0; i < nFrames; ++i) {
        int16_t value = 0;
        if (nPos < kClickSamples) {
            value = pPlayer->m_click[nPos++];
        }
        pFrames[2 * i] = value;
        pFrames[2 * i + 1] = value;
    }
    pPlayer->m_clickPos.store(nPos, std::memory_order_relaxed);
}
