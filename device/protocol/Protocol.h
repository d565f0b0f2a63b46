#pragma once

// The control protocol between the analyser input device and its driver: request codes,
// payload layouts and the register words derived from the device settings. Everything here is
// a pure function of its arguments, so the device object and the simulated driver share one
// definition of every byte on the wire.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace Ktx {

// ---- The stream ---------------------------------------------------------------------------------
// The driver's device name, its one sample rate, and the block the capture loop asks for: one
// definition each, for the device object, the engine and whatever stands behind the name.
inline constexpr char16_t kDeviceName[] = u"KTX1:";
inline constexpr int32_t kSampleRate = 44100;
inline constexpr int32_t kChannels = 2;
inline constexpr int32_t kBlockSamples = 4410; // a tenth of a second per channel
// How many complete blocks a reader may fall behind before whole blocks are skipped.
inline constexpr int32_t kBacklogBlocks = 4;

// ---- Control codes ----------------------------------------------------------------------------
// A code packs device type (bits 16-31), access (bits 14-15, 0 = any), function (bits 2-13)
// and transfer method (bits 0-1, 0 = buffered). Only the function varies between our requests.
inline constexpr uint32_t kDeviceType = 0x8000;

constexpr uint32_t ControlCode(uint32_t nFunction) {
    return (kDeviceType << 16) | (nFunction << 2);
}

// No input; output is kInformationTextBytes of zero-terminated UTF-16.
inline constexpr uint32_t kCodeInformationText = ControlCode(0x800);
inline constexpr int kInformationTextBytes = 512;
inline constexpr int kInformationTextUnits = kInformationTextBytes / 2; // terminator included

// No input; output is a kInformationBlockBytes record.
inline constexpr uint32_t kCodeInformationBlock = ControlCode(0x802);
inline constexpr int kInformationBlockBytes = 52;

// Register k is written with function 0x900 + k (2-byte input) and read with 0x980 + k
// (2-byte output); k is the register's slot, see RegisterSlot().
inline constexpr uint32_t kRegisterWriteFunction = 0x900;
inline constexpr uint32_t kRegisterReadFunction = 0x980;
inline constexpr int kRegisterValueBytes = 2;

// Input is the kCaptureFormatBytes payload from BuildCaptureFormat().
inline constexpr uint32_t kCodeSetCaptureFormat = ControlCode(0xA00);

// The first channel's buffer goes in one slot and the second's in the other; see
// ArrangeBlockRead() for which is which.
inline constexpr uint32_t kCodeReadBlock = ControlCode(0xA02);

// No input; output is the kBlockStampBytes record (see EncodeBlockStamp) of the block that the
// last successful read on this handle delivered.
inline constexpr uint32_t kCodeBlockStamp = ControlCode(0xA04);
inline constexpr int kBlockStampBytes = 24;

// Where a delivered block lies in its source's stream. Within one run the frames follow each
// other without a hole; a run ends wherever the source lost frames it cannot count (an overrun,
// a suspend, an I/O error, the stream started again). nFrame counts every frame since the run
// began, frames the reader skipped included, so two blocks are consecutive exactly when their
// runs are the same and their first frames one block apart. Run 0 is no run: nothing is known.
struct BlockStamp {
    uint32_t nRun = 0;
    uint64_t nFrame = 0;    // the block's first frame, counted from the run's start
    int64_t nCaptureNs = 0; // platform time at which that frame was captured
};
std::array<uint8_t, kBlockStampBytes> EncodeBlockStamp(const BlockStamp& stamp);
// Empty when the bytes are not kBlockStampBytes long.
std::optional<BlockStamp> DecodeBlockStamp(std::span<const uint8_t> bytes);

static_assert(kCodeInformationText == 0x80002000);
static_assert(kCodeInformationBlock == 0x80002008);
static_assert(kCodeSetCaptureFormat == 0x80002800);
static_assert(kCodeReadBlock == 0x80002808);

// ---- Registers --------------------------------------------------------------------------------
// Register indexes 0..15 exist except 4, 5 and 11. They are reached through consecutive slots.
inline constexpr std::array<int, 13> kRegisterIndexBySlot = {0, 1,  2,  3,  6,  7, 8,
                                                             9, 10, 12, 13, 14, 15};

inline constexpr int kRegisterControlPort = 1; // hardware control words, gain and mode words
inline constexpr int kRegisterInputSelect = 7;
inline constexpr int kRegisterStatus = 9;
inline constexpr int kRegisterWatchdog = 10;

// Written to the watchdog register once set-up is complete. A hardware reset leaves 0 there,
// so reading the marker back proves the device has not been reset since.
inline constexpr uint16_t kWatchdogResetValue = 0x0000;
inline constexpr uint16_t kWatchdogMarker = 0x5A3C;
static_assert(kWatchdogMarker != kWatchdogResetValue);

std::optional<uint32_t> RegisterSlot(int nIndex);
std::optional<uint32_t> RegisterWriteCode(int nIndex);
std::optional<uint32_t> RegisterReadCode(int nIndex);

// The inverses, for the driver: which register index a request code addresses.
std::optional<int> RegisterIndexFromWriteCode(uint32_t nCode);
std::optional<int> RegisterIndexFromReadCode(uint32_t nCode);

// ---- Device settings --------------------------------------------------------------------------
inline constexpr int32_t kInputModeSwapped = 3; // the two inputs trade places

struct DeviceSettings {
    int32_t m_nGain1 = 0;
    int32_t m_nGain2 = 0;
    int32_t m_nInputMode = 0;
    bool m_bInputOption = false;
    bool m_bCaptureFlag = false;
    uint8_t m_nChannel1Setting = 0;
    uint8_t m_nChannel2Setting = 0;
    int32_t m_nBlockSamples = 0;
};

// ---- Capture format payload -------------------------------------------------------------------
// Little-endian: [0..3] capture word (2 capturing, 1 not), [4] first byte, [5] second byte,
// [6..7] zero, [8..11] signed block length. The bytes at 4 and 5 are the channel-1 and
// channel-2 bytes, swapped in kInputModeSwapped.
inline constexpr int kCaptureFormatBytes = 12;
using CaptureFormatPayload = std::array<uint8_t, kCaptureFormatBytes>;

inline constexpr uint32_t kCaptureWordIdle = 1;
inline constexpr uint32_t kCaptureWordCapturing = 2;

struct CaptureFormat {
    uint32_t m_nCaptureWord;
    uint8_t m_nFirstByte;  // offset 4, as sent
    uint8_t m_nSecondByte; // offset 5, as sent
    int32_t m_nBlockSamples;
    bool operator==(const CaptureFormat&) const = default;
};

CaptureFormatPayload BuildCaptureFormat(const DeviceSettings& settings);

// Reads a payload as the driver receives it; empty when the size is not kCaptureFormatBytes.
std::optional<CaptureFormat> ParseCaptureFormat(std::span<const uint8_t> payload);

// ---- Gain words -------------------------------------------------------------------------------
// A gain is valid when even and within 0..kMaxGain. It is coded as coarse bits, OR-ed into the
// channel's mode word, and a fine byte, sent in the channel's fine word.
inline constexpr int32_t kMaxGain = 36;

struct GainCoding {
    uint16_t m_nCoarseBits;
    uint8_t m_nFineByte;
    bool operator==(const GainCoding&) const = default;
};

bool IsValidGain(int32_t nGain);
std::optional<GainCoding> CodeGain(int32_t nGain); // empty for an invalid gain
uint16_t Channel1FineWord(uint8_t nFineByte);
uint16_t Channel2FineWord(uint8_t nFineByte);

// ---- Mode words -------------------------------------------------------------------------------
struct ModeWords {
    uint16_t m_nChannel1; // before the coarse gain bits are OR-ed in
    uint16_t m_nChannel2;
    uint16_t m_nInputSelect;
    bool operator==(const ModeWords&) const = default;
};

ModeWords ModeWordsFor(int32_t nInputMode, bool bInputOption);

// ---- Register write sequences -----------------------------------------------------------------
struct RegisterWrite {
    int m_nIndex;
    uint16_t m_nValue;
    bool operator==(const RegisterWrite&) const = default;
};

// At most five writes, held in place so building a sequence never allocates.
struct InputPathWrites {
    std::array<RegisterWrite, 5> m_writes{};
    int m_nCount = 0;

    const RegisterWrite* begin() const { return m_writes.data(); }
    const RegisterWrite* end() const { return m_writes.data() + m_nCount; }
    int size() const { return m_nCount; }
    const RegisterWrite& operator[](int i) const { return m_writes[static_cast<size_t>(i)]; }
};

enum class FineWords { Omit, Include };

// Builds the writes that route and amplify the inputs: both mode words and the input select
// word, then, with FineWords::Include, both fine words. A gain that is not valid is reset to 0
// in *pSettings (the stored setting changes) and its words are built for 0.
InputPathWrites BuildInputPathWrites(DeviceSettings* pSettings, FineWords eFineWords);

// ---- Hardware set-up --------------------------------------------------------------------------
// The device sets itself up in this order: BuildInputPathWrites(..., FineWords::Include);
// kHardwareControlWords, each to kRegisterControlPort; kCodeSetCaptureFormat with
// BuildCaptureFormat(settings); kWatchdogMarker to kRegisterWatchdog.
inline constexpr std::array<uint16_t, 11> kHardwareControlWords = {
    0x0800, 0x0A00, 0x0DFE, 0x0E0A, 0x1020, 0x120F, 0x1583, 0x1600, 0x187C, 0x1A00, 0x1C32};

// ---- Block read -------------------------------------------------------------------------------
struct BlockReadSlots {
    std::span<std::byte> m_input;
    std::span<std::byte> m_output;
};

// The first channel's buffer normally travels in the input slot and the second's in the
// output slot; in kInputModeSwapped they trade slots, each buffer keeping its own size.
BlockReadSlots ArrangeBlockRead(int32_t nInputMode, std::span<std::byte> firstChannel,
                                std::span<std::byte> secondChannel);

} // namespace Ktx
