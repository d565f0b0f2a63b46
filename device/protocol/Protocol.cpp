/*
 * Maps register indexes to request codes and back, packs and unpacks the capture-format payload
 * and the block stamp as little-endian bytes, codes gains into coarse bits and a fine byte, and
 * builds the input-path register writes. Register codes come from a register's position in
 * kRegisterIndexBySlot, so write codes, read codes and their inverses agree as long as that table
 * does. BuildInputPathWrites combines the gain coding and ModeWordsFor into one write list. It is
 * the only function that changes its argument: it rewrites an invalid gain in the settings it is
 * given.
 */
#include "device/protocol/Protocol.h"

#include <algorithm>

namespace Ktx {

namespace {

// The slot count is taken from the table's size, 13, and is the exclusive bound on a slot number
// in IndexFromCode.
constexpr uint32_t kSlotCount = static_cast<uint32_t>(kRegisterIndexBySlot.size());

// Slots are function numbers one apart, and the function sits two bits up, so the codes of
// neighbouring slots differ by 4. Example: read code 0x8000261C minus the first read code
// 0x80002600 is 0x1C, which is slot 7, and slot 7 holds index 9.
std::optional<int> IndexFromCode(uint32_t nCode, uint32_t nBaseFunction) {
    const uint32_t nFirst = ControlCode(nBaseFunction);
    // Unsigned wrap makes codes below the first one huge, so one comparison rejects both sides.
    const uint32_t nOffset = nCode - nFirst;
    // An offset that is not a multiple of 4 would need nonzero transfer-method bits, so no slot's
    // code has one.
    if (nOffset % 4 != 0 || nOffset / 4 >= kSlotCount) {
        return std::nullopt;
    }
    return kRegisterIndexBySlot[nOffset / 4];
}

void PutLittleEndian32(CaptureFormatPayload& payload, size_t nOffset, uint32_t nValue) {
    for (size_t i = 0; i < 4; ++i) {
        payload[nOffset + i] = static_cast<uint8_t>(nValue >> (8 * i));
    }
}

// The caller must make sure nOffset + 4 bytes exist; ParseCaptureFormat does so by requiring the
// exact payload size.
uint32_t GetLittleEndian32(std::span<const uint8_t> payload, size_t nOffset) {
    uint32_t nValue = 0;
    for (size_t i = 0; i < 4; ++i) {
        nValue |= static_cast<uint32_t>(payload[nOffset + i]) << (8 * i);
    }
    return nValue;
}

// Gains up to kMaxGain, by band: the coarse bits select an amplifier step and the fine byte
// carries what the gain has above that step.
struct GainBand {
    // Bands are searched in order, and the first band whose ceiling is at or above the gain is
    // used.
    int32_t m_nHighestGain;
    uint16_t m_nCoarseBits;
    // Subtracted from the gain before the fine byte is formed.
    int32_t m_nStep;
};

// The last ceiling equals kMaxGain, so every valid gain finds a band. The largest fine byte is
// 0xDB, for gain 12 (0xC3 + 2 * 12), so the byte cannot overflow.
constexpr std::array<GainBand, 5> kGainBands = {{
    {12, 0x00, 0},
    {16, 0x10, 13},
    {26, 0x30, 18},
    {32, 0x50, 28},
    {36, 0x70, 33},
}};

constexpr uint8_t kFineByteBase = 0xC3;

// An odd or out-of-range gain, such as 7 or 40, becomes 0.
int32_t ValidGainOrZero(int32_t nGain) {
    return IsValidGain(nGain) ? nGain : 0;
}

} // namespace

// A linear search: indexes 4, 5 and 11, and any index outside 0..15, find no slot, so their codes
// come back empty.
std::optional<uint32_t> RegisterSlot(int nIndex) {
    const auto it = std::find(kRegisterIndexBySlot.begin(), kRegisterIndexBySlot.end(), nIndex);
    if (it == kRegisterIndexBySlot.end()) {
        return std::nullopt;
    }
    return static_cast<uint32_t>(it - kRegisterIndexBySlot.begin());
}

std::optional<uint32_t> RegisterWriteCode(int nIndex) {
    const std::optional<uint32_t> slot = RegisterSlot(nIndex);
    if (!slot) {
        return std::nullopt;
    }
    // Example: watchdog index 10 is slot 8, which gives function 0x908 and code 0x80002420.
    return ControlCode(kRegisterWriteFunction + *slot);
}

std::optional<uint32_t> RegisterReadCode(int nIndex) {
    const std::optional<uint32_t> slot = RegisterSlot(nIndex);
    if (!slot) {
        return std::nullopt;
    }
    return ControlCode(kRegisterReadFunction + *slot);
}

std::optional<int> RegisterIndexFromWriteCode(uint32_t nCode) {
    return IndexFromCode(nCode, kRegisterWriteFunction);
}

std::optional<int> RegisterIndexFromReadCode(uint32_t nCode) {
    return IndexFromCode(nCode, kRegisterReadFunction);
}

CaptureFormatPayload BuildCaptureFormat(const DeviceSettings& settings) {
    const bool bSwapped = settings.m_nInputMode == kInputModeSwapped;
    CaptureFormatPayload payload{};
    PutLittleEndian32(payload, 0,
                      settings.m_bCaptureFlag ? kCaptureWordCapturing : kCaptureWordIdle);
    // In the swapped mode the two channel bytes change places. Bytes 6 and 7 stay zero from the
    // value-initialised array.
    payload[4] = bSwapped ? settings.m_nChannel2Setting : settings.m_nChannel1Setting;
    payload[5] = bSwapped ? settings.m_nChannel1Setting : settings.m_nChannel2Setting;
    // Two's complement conversion, so a negative length keeps its bit pattern.
    PutLittleEndian32(payload, 8, static_cast<uint32_t>(settings.m_nBlockSamples));
    return payload;
}

std::optional<CaptureFormat> ParseCaptureFormat(std::span<const uint8_t> payload) {
    if (payload.size() != kCaptureFormatBytes) {
        return std::nullopt;
    }
    // The capture word is returned as received, without checking it against the two defined
    // values, and bytes 6 and 7 are not read.
    return CaptureFormat{GetLittleEndian32(payload, 0), payload[4], payload[5],
                         static_cast<int32_t>(GetLittleEndian32(payload, 8))};
}

bool IsValidGain(int32_t nGain) {
    // Negative gains fail the first test, so -2 is rejected even though -2 % 2 is 0.
    return nGain >= 0 && nGain <= kMaxGain && nGain % 2 == 0;
}

std::optional<GainCoding> CodeGain(int32_t nGain) {
    if (!IsValidGain(nGain)) {
        return std::nullopt;
    }
    const auto band =
        std::find_if(kGainBands.begin(), kGainBands.end(),
                     [nGain](const GainBand& b) { return nGain <= b.m_nHighestGain; });
    // Example: gain 20 falls in the band with ceiling 26, which gives coarse bits 0x30 and
    // remainder 20 - 18 = 2, so the fine byte is 0xC3 + 4 = 0xC7.
    const int32_t nRemainder = nGain - band->m_nStep;
    return GainCoding{band->m_nCoarseBits, static_cast<uint8_t>(kFineByteBase + 2 * nRemainder)};
}

// The high byte names the channel's fine word; for example, fine byte 0xC7 gives 0x01C7 here and
// 0x03C7 for channel 2.
uint16_t Channel1FineWord(uint8_t nFineByte) {
    return static_cast<uint16_t>(0x0100 | nFineByte);
}

uint16_t Channel2FineWord(uint8_t nFineByte) {
    return static_cast<uint16_t>(0x0300 | nFineByte);
}

ModeWords ModeWordsFor(int32_t nInputMode, bool bInputOption) {
    // Modes other than 2, 3, 4 and 5, including the default setting 0, take the default branch.
    // Mode 3 sends input-select word 0 whatever bInputOption is.
    switch (nInputMode) {
    case 2:
        return {0x040F, 0x060F, static_cast<uint16_t>(bInputOption ? 3 : 0)};
    case kInputModeSwapped:
        return {0x048F, 0x068F, 0};
    case 4:
        return {0x040F, 0x068F, static_cast<uint16_t>(bInputOption ? 1 : 0)};
    case 5:
        return {0x040F, 0x068F, static_cast<uint16_t>(bInputOption ? 3 : 0)};
    default:
        return {0x040F, 0x060F, static_cast<uint16_t>(bInputOption ? 1 : 0)};
    }
}

InputPathWrites BuildInputPathWrites(DeviceSettings* pSettings, FineWords eFineWords) {
    pSettings->m_nGain1 = ValidGainOrZero(pSettings->m_nGain1);
    pSettings->m_nGain2 = ValidGainOrZero(pSettings->m_nGain2);
    // Both gains are valid now, so coding them cannot fail.
    const GainCoding gain1 = *CodeGain(pSettings->m_nGain1);
    const GainCoding gain2 = *CodeGain(pSettings->m_nGain2);
    const ModeWords mode = ModeWordsFor(pSettings->m_nInputMode, pSettings->m_bInputOption);

    InputPathWrites writes;
    // Each add raises m_nCount by one; at most five adds run, which fits the five-element array.
    auto add = [&writes](int nIndex, uint16_t nValue) {
        writes.m_writes[static_cast<size_t>(writes.m_nCount++)] = {nIndex, nValue};
    };
    // Example: in mode 0 with gain 20, the word is 0x040F | 0x30 = 0x043F.
    add(kRegisterControlPort, static_cast<uint16_t>(mode.m_nChannel1 | gain1.m_nCoarseBits));
    add(kRegisterControlPort, static_cast<uint16_t>(mode.m_nChannel2 | gain2.m_nCoarseBits));
    add(kRegisterInputSelect, mode.m_nInputSelect);
    // With Omit, only three writes are built and the fine words are not sent.
    if (eFineWords == FineWords::Include) {
        add(kRegisterControlPort, Channel1FineWord(gain1.m_nFineByte));
        add(kRegisterControlPort, Channel2FineWord(gain2.m_nFineByte));
    }
    return writes;
}

BlockReadSlots ArrangeBlockRead(int32_t nInputMode, std::span<std::byte> firstChannel,
                                std::span<std::byte> secondChannel) {
    if (nInputMode == kInputModeSwapped) {
        return {secondChannel, firstChannel};
    }
    return {firstChannel, secondChannel};
}

} // namespace Ktx

namespace Ktx {

namespace {

// nBytes is at most 8 at every call, so the shift stays below 64 bits.
void PutLittleEndian(uint8_t* pOut, uint64_t nValue, int nBytes) {
    for (int i = 0; i < nBytes; ++i) {
        pOut[i] = static_cast<uint8_t>(nValue >> (8 * i));
    }
}

uint64_t GetLittleEndian(const uint8_t* pIn, int nBytes) {
    uint64_t nValue = 0;
    // Works from the highest byte down, shifting left, which rebuilds the value that
    // PutLittleEndian wrote lowest byte first.
    for (int i = nBytes - 1; i >= 0; --i) {
        nValue = (nValue << 8) | pIn[i];
    }
    return nValue;
}

} // namespace

std::array<uint8_t, kBlockStampBytes> EncodeBlockStamp(const BlockStamp& stamp) {
    std::array<uint8_t, kBlockStampBytes> bytes{};
    PutLittleEndian(bytes.data(), stamp.nRun, 4); // four bytes of padding follow
    PutLittleEndian(bytes.data() + 8, stamp.nFrame, 8);
    // The cast keeps the two's-complement bits, so a negative capture time survives
    // DecodeBlockStamp.
    PutLittleEndian(bytes.data() + 16, static_cast<uint64_t>(stamp.nCaptureNs), 8);
    return bytes;
}

std::optional<BlockStamp> DecodeBlockStamp(std::span<const uint8_t> bytes) {
    // Only the size is checked: any run, including 0, is accepted, and bytes 4..7 are never read.
    if (bytes.size() != kBlockStampBytes) {
        return std::nullopt;
    }
    BlockStamp stamp;
    stamp.nRun = static_cast<uint32_t>(GetLittleEndian(bytes.data(), 4));
    stamp.nFrame = GetLittleEndian(bytes.data() + 8, 8);
    stamp.nCaptureNs = static_cast<int64_t>(GetLittleEndian(bytes.data() + 16, 8));
    return stamp;
}

} // namespace Ktx
