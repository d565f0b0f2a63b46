#include "drivers/sim/SceneSource.h"

#include "device/protocol/Protocol.h"
#include "platform/clock/Clock.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace {

// Samples are copied to the caller's bytes as they lie in memory, which is
// the protocol's little-endian order only on a little-endian host.
static_assert(std::endian::native == std::endian::little);

constexpr std::u16string_view kDescription = u"Tarvo simulated analyser (2 channels, 44100 Hz)";

// Rendering goes through a small buffer on the stack: the caller's bytes
// need not be aligned for 16-bit samples, and a read must not allocate.
constexpr int32_t kRenderChunk = 256;

} // namespace

CSceneSource::CSceneSource(std::shared_ptr<CAcousticScene> pScene,
                           std::shared_ptr<SimCaptureFaults> pFaults)
    : m_pScene(std::move(pScene)), m_pFaults(std::move(pFaults)) {}

void CSceneSource::TakeFaultsLocked(int64_t& nBlock) {
    if (!m_pFaults) {
        return;
    }
    int n = m_pFaults->nLostBlocks.load();
    while (n > 0 && !m_pFaults->nLostBlocks.compare_exchange_weak(n, n - 1)) {
    }
    if (n > 0) {
        nBlock = m_nNextBlock++; // the claimed block is lost; the next one is waited for
    }
    n = m_pFaults->nRestarts.load();
    while (n > 0 && !m_pFaults->nRestarts.compare_exchange_weak(n, n - 1)) {
    }
    if (n > 0) {
        ++m_nRun;
        m_nRunStart = nBlock * m_nStreamBlock;
    }
}

DWORD CSceneSource::WaitForBlock(int32_t nSamples) {
    std::unique_lock lock(m_mutex);
    if (m_bCancelled) {
        return ERROR_OPERATION_ABORTED;
    }
    int64_t nBlock = ClaimBlockLocked(nSamples);
    TakeFaultsLocked(nBlock);
    const int64_t nEnd = (nBlock + 1) * nSamples;
    // The clock's speed may change during the wait, so the deadline is
    // checked again on the platform clock after every wake-up.
    while (CAcousticScene::SampleNow() < nEnd) {
        if (PlatformClock::WaitUntil(m_cv, lock, CAcousticScene::SampleToNs(nEnd),
                                     [this] { return m_bCancelled; })) {
            return ERROR_OPERATION_ABORTED;
        }
    }
    m_nReadyStart = nBlock * nSamples;
    return ERROR_SUCCESS;
}

int64_t CSceneSource::ClaimBlockLocked(int32_t nSamples) {
    // The block that the clock is filling now; every earlier one is complete.
    const int64_t nCurrent = CAcousticScene::SampleNow() / nSamples;
    if (m_nNextBlock < 0 || nSamples != m_nStreamBlock) {
        // The first read, or the first since the block length changed: no
        // past to catch up on.
        m_nStreamBlock = nSamples;
        m_nNextBlock = nCurrent;
        ++m_nRun;
        m_nRunStart = nCurrent * nSamples;
    } else if (m_nNextBlock < nCurrent - Ktx::kBacklogBlocks) {
        m_nNextBlock = nCurrent - Ktx::kBacklogBlocks;
    }
    return m_nNextBlock++;
}

void CSceneSource::DeliverBlock(BYTE* pChannel1, BYTE* pChannel2, int32_t nSamples) {
    int64_t nStart = 0;
    {
        std::lock_guard guard(m_mutex);
        nStart = m_nReadyStart;
    }
    std::array<int16_t, kRenderChunk> channel1;
    std::array<int16_t, kRenderChunk> channel2;
    for (int32_t nDone = 0; nDone < nSamples;) {
        const int32_t nChunk = std::min(kRenderChunk, nSamples - nDone);
        const size_t nChunkBytes = sizeof(int16_t) * static_cast<size_t>(nChunk);
        const size_t nOffset = sizeof(int16_t) * static_cast<size_t>(nDone);
        m_pScene->Render(nStart + nDone, channel1.data(), channel2.data(),
                         static_cast<size_t>(nChunk));
        std::memcpy(pChannel1 + nOffset, channel1.data(), nChunkBytes);
        std::memcpy(pChannel2 + nOffset, channel2.data(), nChunkBytes);
        nDone += nChunk;
    }
}

void CSceneSource::Cancel() {
    {
        std::lock_guard guard(m_mutex);
        m_bCancelled = true;
    }
    m_cv.notify_all();
}

Ktx::BlockStamp CSceneSource::LastStamp() const {
    std::lock_guard guard(m_mutex);
    if (m_nRun == 0 || m_nReadyStart < m_nRunStart) {
        return {};
    }
    return {m_nRun, static_cast<uint64_t>(m_nReadyStart - m_nRunStart),
            CAcousticScene::SampleToNs(m_nReadyStart)};
}

std::u16string_view CSceneSource::Description() const {
    return kDescription;
}

std::array<uint32_t, 2> CSceneSource::InfoWords() const {
    const SceneParams scene = m_pScene->Params();
    return {static_cast<uint32_t>(scene.RefDelaySamples()),
            static_cast<uint32_t>(scene.MeasDelaySamples())};
}
