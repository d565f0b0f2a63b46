/*
 * Routes each control code to a helper only after the exact input and output sizes for that code
 * pass, so a rejected request writes nothing. Values cross the buffers little-endian: register
 * values and text units as two bytes each, the information block as 32-bit words. Block reads
 * first wait on the source with no lock held, then read the channel order from the shared hardware
 * and let the source write both buffers. Cancel reaches the source directly, which is how a read
 * blocked in another thread returns.
 */
#include "drivers/analyser/AnalyserFile.h"

#include "platform/kernel/Kernel.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <string_view>

namespace {

BOOL Fail(DWORD dwError) {
    SetLastError(dwError);
    return FALSE;
}

// pBytesReturned is optional: when it is null, the call still succeeds and the count is dropped.
BOOL Succeed(DWORD* pBytesReturned, DWORD nBytes) {
    if (pBytesReturned != nullptr) {
        *pBytesReturned = nBytes;
    }
    return TRUE;
}

// A buffer of exactly nWanted bytes; none at all when nWanted is 0.
bool IsSized(const BYTE* p, DWORD nSize, DWORD nWanted) {
    // With nWanted 0, any pointer passes as long as nSize is 0. Otherwise the pointer must be
    // non-null: nSize 2 with a null p fails even when nWanted is 2.
    return nSize == nWanted && (nWanted == 0 || p != nullptr);
}

bool AreSized(const BYTE* pIn, DWORD nIn, DWORD nWantIn, const BYTE* pOut, DWORD nOut,
              DWORD nWantOut) {
    return IsSized(pIn, nIn, nWantIn) && IsSized(pOut, nOut, nWantOut);
}

} // namespace

CAnalyserFile::CAnalyserFile(std::shared_ptr<CAnalyserHardware> pHardware,
                             std::unique_ptr<CSampleSource> pSource)
    : m_pHardware(std::move(pHardware)), m_pSource(std::move(pSource)) {}

BOOL CAnalyserFile::IoControl(DWORD dwCode, BYTE* pIn, DWORD nInSize, BYTE* pOut, DWORD nOutSize,
                              DWORD* pBytesReturned) {
    constexpr DWORD kTextBytes = Ktx::kInformationTextBytes;
    constexpr DWORD kBlockBytes = Ktx::kInformationBlockBytes;
    constexpr DWORD kValueBytes = Ktx::kRegisterValueBytes;
    constexpr DWORD kFormatBytes = Ktx::kCaptureFormatBytes;

    // ReadBlock checks its own sizes, because they depend on the block length the hardware holds
    // at the time of the call.
    if (dwCode == Ktx::kCodeReadBlock) {
        return ReadBlock(pIn, nInSize, pOut, nOutSize, pBytesReturned);
    }
    if (dwCode == Ktx::kCodeBlockStamp) {
        return AreSized(pIn, nInSize, 0, pOut, nOutSize, Ktx::kBlockStampBytes)
                   ? GetBlockStamp(pOut, pBytesReturned)
                   : Fail(ERROR_INVALID_PARAMETER);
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
    // Each lookup yields an empty optional for a code outside its range, so a code matching
    // neither falls through to ERROR_NOT_SUPPORTED.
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

void CAnalyserFile::Cancel() {
    m_pSource->Cancel();
}

BOOL CAnalyserFile::GetInfoText(BYTE* pOut, DWORD* pBytesReturned) const {
    // Zeroing the whole buffer first leaves every unit past the text as 0. Because the copy stops
    // one unit short of kInformationTextUnits, a text that is too long still ends in a zero unit.
    std::memset(pOut, 0, Ktx::kInformationTextBytes);
    const std::u16string_view text = m_pSource->Description();
    // Cut to leave the terminator in place.
    const size_t nUnits = std::min<size_t>(text.size(), Ktx::kInformationTextUnits - 1);
    for (size_t i = 0; i < nUnits; ++i) {
        // Each UTF-16 unit is stored low byte first: 0x0041 becomes 0x41, 0x00.
        pOut[2 * i] = static_cast<BYTE>(text[i] & 0xFF);
        pOut[2 * i + 1] = static_cast<BYTE>(text[i] >> 8);
    }
    return Succeed(pBytesReturned, Ktx::kInformationTextBytes);
}

BOOL CAnalyserFile::GetInfoBlock(BYTE* pOut, DWORD* pBytesReturned) const {
    m_pHardware->FillInfoBlock(pOut, m_pSource->InfoWords());
    return Succeed(pBytesReturned, Ktx::kInformationBlockBytes);
}

BOOL CAnalyserFile::WriteRegister(int nIndex, const BYTE* pIn) {
    // The bytes 0x34, 0x12 in pIn give the value 0x1234.
    m_pHardware->WriteRegister(nIndex, static_cast<uint16_t>(pIn[0] | (pIn[1] << 8)));
    return TRUE;
}

BOOL CAnalyserFile::ReadRegister(int nIndex, BYTE* pOut, DWORD* pBytesReturned) const {
    const uint16_t nValue = m_pHardware->ReadRegister(nIndex);
    pOut[0] = static_cast<BYTE>(nValue & 0xFF);
    pOut[1] = static_cast<BYTE>(nValue >> 8);
    return Succeed(pBytesReturned, Ktx::kRegisterValueBytes);
}

BOOL CAnalyserFile::SetCaptureFormat(const BYTE* pIn) {
    const auto format =
        Ktx::ParseCaptureFormat(std::span<const uint8_t>(pIn, Ktx::kCaptureFormatBytes));
    // This fails when parsing fails or the hardware refuses the flag word or block length; the
    // hardware keeps its previous format in both cases.
    if (!format || !m_pHardware->SetCaptureFormat(*format)) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    return TRUE;
}

BOOL CAnalyserFile::GetBlockStamp(BYTE* pOut, DWORD* pBytesReturned) const {
    const auto bytes = Ktx::EncodeBlockStamp(m_pSource->LastStamp());
    std::memcpy(pOut, bytes.data(), bytes.size());
    return Succeed(pBytesReturned, Ktx::kBlockStampBytes);
}

BOOL CAnalyserFile::ReadBlock(BYTE* pIn, DWORD nInSize, BYTE* pOut, DWORD nOutSize,
                              DWORD* pBytesReturned) {
    // Each buffer holds one channel of one block: the block length set by
    // the capture format fixes both sizes.
    const int32_t nBlockSamples = m_pHardware->BlockSamples();
    // Two bytes per 16-bit sample: a 480-sample block needs both buffers to be exactly 960 bytes.
    // BlockSamples is 0 until a capture format is accepted, so every read fails before then.
    const DWORD nBytes = 2 * static_cast<DWORD>(nBlockSamples);
    if (nBlockSamples <= 0 || !AreSized(pIn, nInSize, nBytes, pOut, nOutSize, nBytes)) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    // Any failure or cancellation returns here, before either buffer is written.
    const DWORD dwWait = m_pSource->WaitForBlock(nBlockSamples);
    if (dwWait != ERROR_SUCCESS) {
        return Fail(dwWait);
    }
    // The swap is read after the wait: a mode change during it applies to
    // the block it delivers.
    const bool bSwapped = m_pHardware->IsSwapped();
    // Normally channel 1 goes into pIn and channel 2 into pOut.
    m_pSource->DeliverBlock(bSwapped ? pOut : pIn, bSwapped ? pIn : pOut, nBlockSamples);
    // nOutSize equals nBytes here, by the size check above.
    return Succeed(pBytesReturned, nOutSize);
}
