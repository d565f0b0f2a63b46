// The analyser's hardware state, shared by every open handle of one
// analyser driver: the register file, the hardware registers behind the
// control-word port, and the capture format. It also says what the status
// register and the information block read.
//
// Implements: registers that read back what was written (the status
// register excepted, which reads the state below); the control-word port
// (register index 1) keeping the last word written to each 7-bit hardware
// register; the channel order that the mode words select (mode 3's words
// swap the two channels); a capture format with a checked block length; a
// hardware reset that clears every register to 0.
// Lacks: any effect of the gain words on the level (the source's level is
// heard unchanged whatever the gains: no sample source can set an analogue
// gain), of the input-select word, of the other hardware control words, and
// of the capture format's channel bytes and flag beyond storing them. A
// reset keeps the capture format, so the stream goes on while the owner
// notices the reset and sets things up again.
#pragma once

#include "device/protocol/Protocol.h"
#include "platform/kernel/WinTypes.h"

#include <array>
#include <mutex>

class CAnalyserHardware {
public:
    // The longest block a read may ask for: one second.
    static constexpr int32_t kMaxBlockSamples = Ktx::kSampleRate;
    static constexpr int kBitsPerSample = 16;

    // Status register bits.
    static constexpr uint16_t kStatusRunning = 0x0001;   // the sample clock runs
    static constexpr uint16_t kStatusFormatSet = 0x0002; // a block length has been set
    static constexpr uint16_t kStatusSwapped = 0x0004;   // channel 2 travels in the input slot

    // nIndex is a register index that has a register code.
    void WriteRegister(int nIndex, uint16_t nValue);
    uint16_t ReadRegister(int nIndex) const;

    // False, changing nothing, for a flag word other than the two the
    // protocol defines or a block length outside 1..kMaxBlockSamples.
    bool SetCaptureFormat(const Ktx::CaptureFormat& format);
    // 0 until a capture format has been accepted.
    int32_t BlockSamples() const;
    bool IsSwapped() const;

    // Power-on state of every register; see the header comment.
    void Reset();

    // The Ktx::kInformationBlockBytes record: thirteen little-endian 32-bit
    // words (see the source for their order); sourceWords are the source's
    // own two.
    void FillInfoBlock(BYTE* pBlock, const std::array<uint32_t, 2>& sourceWords) const;

private:
    static constexpr size_t kRegisterCount = 16;
    static constexpr size_t kHardwareRegisterCount = 128;

    uint16_t StatusLocked() const;
    bool IsSwappedLocked() const;

    mutable std::mutex m_mutex;
    std::array<uint16_t, kRegisterCount> m_registers{};
    std::array<uint16_t, kHardwareRegisterCount> m_hardwareRegisters{}; // 9-bit values
    Ktx::CaptureFormat m_format{};
    bool m_bFormatSet = false;
};
