/*
 * Serves one handle on the simulated analyser. IoControl checks each request's exact buffer sizes
 * before dispatching, so a handler may write its full fixed size without further checks. Register,
 * information-block and capture-format requests go to the shared hardware state, while the
 * information text is a constant written here. A block read takes the block length from the
 * hardware, claims a block index under the handle's mutex, waits on the platform clock until the
 * scene's timeline passes that block's end, then renders both channels chunk by chunk. Once Cancel
 * sets its flag, every later block read on this handle fails.
 */
#include "drivers/sim/SimAnalyserFile.h"

#include "platform/clock/Clock.h"
#include "platform/kernel/Kernel.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <span>
#include <string_view>

namespace {

// Samples are copied to the caller's bytes as they lie in memory, which is
// the protocol's little-endian order only on a little-endian host.
static_assert(std::endian::native == std::endian::little);

constexpr std::u16string_view kInfoText = u"Tarvo simulated analyser (2 channels, 44100 Hz)";
// Strictly fewer units than the buffer holds, so at least one zero unit follows the text after
// GetInfoText zero-fills it.
static_assert(kInfoText.size() < Ktx::kInformationTextUnits);

// Rendering goes through a small buffer on the stack: the caller's bytes
// need not be aligned for 16-bit samples, and a read must not allocate.
constexpr int32_t kRenderChunk = 256;

BOOL Fail(DWORD dwError) {
    SetLastError(dwError);
    return FALSE;
}

// pBytesReturned is optional; when given, it receives the byte count.
BOOL Succeed(DWORD* pBytesReturned, DWORD nBytes) {
    if (pBytesReturned != nullptr) {
        *pBytesReturned = nBytes;
    }
    return TRUE;
}

// A buffer of exactly nWanted bytes; none at all when nWanted is 0.
bool IsSized(const BYTE* p, DWORD nSize, DWORD nWanted) {
    // When nWanted is 0, the size must be 0 and any pointer, null included, passes; otherwise the
    // pointer must be non-null.
    return nSize == nWanted && (nWanted == 0 || p != nullptr);
}

bool AreSized(const BYTE* pIn, DWORD nIn, DWORD nWantIn, const BYTE* pOut, DWORD nOut,
              DWORD nWantOut) {
    return IsSized(pIn, nIn, nWantIn) && IsSized(pOut, nOut, nWantOut);
}

} // namespace

CSimAnalyserFile::CSimAnalyserFile(std::shared_ptr<CSimAnalyserHardware> pHardware)
    : m_pHardware(std::move(pHardware)) {}

BOOL CSimAnalyserFile::IoControl(DWORD dwCode, BYTE* pIn, DWORD nInSize, BYTE* pOut, DWORD nOutSize,
                                 DWORD* pBytesReturned) {
    constexpr DWORD kTextBytes = Ktx::kInformationTextBytes;
    constexpr DWORD kBlockBytes = Ktx::kInformationBlockBytes;
    constexpr DWORD kValueBytes = Ktx::kRegisterValueBytes;
    constexpr DWORD kFormatBytes = Ktx::kCaptureFormatBytes;

    // The size check is skipped here because block sizes follow the current block length, which
    // ReadBlock checks itself.
    if (dwCode == Ktx::kCodeReadBlock) {
        return ReadBlock(pIn, nInSize, pOut, nOutSize, pBytesReturned);
    }
    if (dwCode == Ktx::kCodeInformationText) {
        return AreSized(pIn, nInSize, 0, pOut, nOutSize, kTextBytes)
                   ? GetInfoText(pOut, pBytesReturned)
                   : Fail(ERROR_INVALID_PARAMETER);
    }
    if (dwCode == Ktx::kCodeInformationBlock) {
        return AreSized(pIn, nInSize, 0, pOut, nOutSize, kBlockBytes)
                   ? GetInfoBlock(pOut, pBytesReturned)
                   : Fail(ERROR_INVALID_PARAMETER);
    }
    if (dwCode == Ktx::kCodeSetCaptureFormat) {
        return AreSized(pIn, nInSize, kFormatBytes, pOut, nOutSize, 0)
                   ? SetCaptureFormat(pIn)
                   : Fail(ERROR_INVALID_PARAMETER);
    }
    if (const auto nIndex = Ktx::RegisterIndexFromWriteCode(dwCode)) {
        return AreSized(pIn, nInSize, kValueBytes, pOut, nOutSize, 0)
                   ? WriteRegister(*nIndex, pIn)
                   : Fail(ERROR_INVALID_PARAMETER);
    }
    if (const auto nIndex = Ktx::RegisterIndexFromReadCode(dwCode)) {
        return AreSized(pIn, nInSize, 0, pOut, nOutSize, kValueBytes)
                   ? ReadRegister(*nIndex, pOut, pBytesReturned)
                   : Fail(ERROR_INVALID_PARAMETER);
    }
    return Fail(ERROR_NOT_SUPPORTED);
}

void CSimAnalyserFile::Cancel() {
    {
        std::lock_guard guard(m_mutex);
        m_bCancelled = true;
    }
    // Notified after the lock is released; a read waiting in WaitForBlock wakes and returns false.
    m_cv.notify_all();
}

BOOL CSimAnalyserFile::GetInfoText(BYTE* pOut, DWORD* pBytesReturned) const {
    // The whole buffer is zeroed first so the bytes after the text stay zero; each unit is then
    // stored low byte first, e.g. 0x0054 as 0x54, 0x00.
    std::memset(pOut, 0, Ktx::kInformationTextBytes);
    for (size_t i = 0; i < kInfoText.size(); ++i) {
        pOut[2 * i] = static_cast<BYTE>(kInfoText[i] & 0xFF);
        pOut[2 * i + 1] = static_cast<BYTE>(kInfoText[i] >> 8);
    }
    return Succeed(pBytesReturned, Ktx::kInformationTextBytes);
}

BOOL CSimAnalyserFile::GetInfoBlock(BYTE* pOut, DWORD* pBytesReturned) const {
    m_pHardware->FillInfoBlock(pOut);
    return Succeed(pBytesReturned, Ktx::kInformationBlockBytes);
}

BOOL CSimAnalyserFile::WriteRegister(int nIndex, const BYTE* pIn) {
    // Assembled low byte first: the bytes 0x34, 0x12 give 0x1234.
    m_pHardware->WriteRegister(nIndex, static_cast<uint16_t>(pIn[0] | (pIn[1] << 8)));
    return TRUE;
}

BOOL CSimAnalyserFile::ReadRegister(int nIndex, BYTE* pOut, DWORD* pBytesReturned) const {
    const uint16_t nValue = m_pHardware->ReadRegister(nIndex);
    pOut[0] = static_cast<BYTE>(nValue & 0xFF);
    pOut[1] = static_cast<BYTE>(nValue >> 8);
    return Succeed(pBytesReturned, Ktx::kRegisterValueBytes);
}

BOOL CSimAnalyserFile::SetCaptureFormat(const BYTE* pIn) {
    const auto format =
        Ktx::ParseCaptureFormat(std::span<const uint8_t>(pIn, Ktx::kCaptureFormatBytes));
    // Fails both when the bytes do not parse and when the hardware rejects the parsed format.
    if (!format || !m_pHardware->SetCaptureFormat(*format)) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    return TRUE;
}

BOOL CSimAnalyserFile::ReadBlock(BYTE* pIn, DWORD nInSize, BYTE* pOut, DWORD nOutSize,
                                 DWORD* pBytesReturned) {
    // Each buffer holds one channel of one block: the block length set by
    // the capture format fixes both sizes.
    const int32_t nBlockSamples = m_pHardware->BlockSamples();
    // Two bytes per sample, so a 512-sample block needs exactly 1024 bytes in each buffer.
    const DWORD nBytes = 2 * static_cast<DWORD>(nBlockSamples);
    if (nBlockSamples <= 0 || !AreSized(pIn, nInSize, nBytes, pOut, nOutSize, nBytes)) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    int64_t nStart = 0;
    // Only cancellation makes the wait fail.
    if (!WaitForBlock(nBlockSamples, &nStart)) {
        return Fail(ERROR_OPERATION_ABORTED);
    }
    const bool bSwapped = m_pHardware->IsSwapped();
    // Channel 1 normally goes into the input buffer and channel 2 into the output buffer; the
    // swapped state exchanges them.
    RenderBlock(nStart, nBlockSamples, bSwapped ? pOut : pIn, bSwapped ? pIn : pOut);
    return Succeed(pBytesReturned, nOutSize);
}

bool CSimAnalyserFile::WaitForBlock(int32_t nBlockSamples, int64_t* pStart) {
    std::unique_lock lock(m_mutex);
    if (m_bCancelled) {
        return false;
    }
    const int64_t nBlock = ClaimBlockLocked(nBlockSamples);
    // One past the block's last timeline sample: block 10 of 512-sample blocks ends at 5632.
    const int64_t nEnd = (nBlock + 1) * nBlockSamples;
    // The clock's speed may change during the wait, so the deadline is
    // checked again on the platform clock after every wake-up.
    while (CAcousticScene::SampleNow() < nEnd) {
        // A true result means cancellation was seen; otherwise the loop re-reads the scene's
        // clock, since it may not have reached nEnd yet.
        if (PlatformClock::WaitUntil(m_cv, lock, CAcousticScene::SampleToNs(nEnd),
                                     [this] { return m_bCancelled; })) {
            return false;
        }
    }
    *pStart = nBlock * nBlockSamples;
    return true;
}

int64_t CSimAnalyserFile::ClaimBlockLocked(int32_t nBlockSamples) {
    // The block that the clock is filling now; every earlier one is complete.
    const int64_t nCurrent = CAcousticScene::SampleNow() / nBlockSamples;
    if (m_nNextBlock < 0 || nBlockSamples != m_nStreamBlock) {
        // The first read, or the first since the block length changed: no
        // past to catch up on.
        m_nStreamBlock = nBlockSamples;
        // Starting at the current block means the first read waits up to one block's time.
        m_nNextBlock = nCurrent;
    } else if (m_nNextBlock < nCurrent - kBacklogBlocks) {
        m_nNextBlock = nCurrent - kBacklogBlocks;
    }
    // Advancing past the claimed index makes successive reads deliver consecutive blocks unless
    // the backlog limit skips some.
    return m_nNextBlock++;
}

void CSimAnalyserFile::RenderBlock(int64_t nStart, int32_t nCount, BYTE* pChannel1,
                                   BYTE* pChannel2) const {
    std::array<int16_t, kRenderChunk> channel1;
    std::array<int16_t, kRenderChunk> channel2;
    // 600 samples are rendered as chunks of 256, 256 and 88.
    for (int32_t nDone = 0; nDone < nCount;) {
        const int32_t nChunk = std::min(kRenderChunk, nCount - nDone);
        const size_t nChunkBytes = sizeof(int16_t) * static_cast<size_t>(nChunk);
        const size_t nOffset = sizeof(int16_t) * static_cast<size_t>(nDone);
        m_pHardware->Scene().Render(nStart + nDone, channel1.data(), channel2.data(),
                                    static_cast<size_t>(nChunk));
        std::memcpy(pChannel1 + nOffset, channel1.data(), nChunkBytes);
        std::memcpy(pChannel2 + nOffset, channel2.data(), nChunkBytes);
        nDone += nChunk;
    }
}
