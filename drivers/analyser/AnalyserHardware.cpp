/*
 * Holds one mutex around every read and write of the register file, the hardware registers and the
 * capture format. That lets handles on several threads share one instance. A write to the control
 * port also stores the word's 9-bit value in the hardware register its top 7 bits name. The status
 * register and the swap state are computed on each read from the format flag and hardware register
 * 2, rather than stored.
 */
#include "drivers/analyser/AnalyserHardware.h"

namespace {

// A control word carries a 7-bit hardware register number above a 9-bit
// value.
constexpr unsigned kHardwareNumberShift = 9;
// For example, the word 0x0480 names hardware register 2 (0x0480 >> 9) with the value 0x080, which
// sets the swap bit.
constexpr uint16_t kHardwareValueMask = 0x01FF;

// Hardware register 2 takes the channel-1 mode word. Only mode 3's word
// sets this bit (the gain bits lie below it), and in that mode the converter
// delivers the reference channel first.
constexpr size_t kChannel1ModeRegister = 2;
constexpr uint16_t kChannel1SwapBit = 0x0080;

constexpr uint32_t kInfoBlockVersion = 1;

void PutLittleEndian32(BYTE* p, uint32_t nValue) {
    for (int i = 0; i < 4; ++i) {
        p[i] = static_cast<BYTE>(nValue >> (8 * i));
    }
}

} // namespace

void CAnalyserHardware::WriteRegister(int nIndex, uint16_t nValue) {
    // This bound check comes before locking and also keeps the array index in range.
    if (nIndex < 0 || static_cast<size_t>(nIndex) >= kRegisterCount) {
        return;
    }
    std::lock_guard guard(m_mutex);
    if (nIndex == Ktx::kRegisterStatus) {
        return; // read-only: it reports state
    }
    m_registers[static_cast<size_t>(nIndex)] = nValue;
    if (nIndex == Ktx::kRegisterControlPort) {
        // A 16-bit value shifted right by 9 is at most 127, so the index always fits the 128
        // hardware registers.
        m_hardwareRegisters[nValue >> kHardwareNumberShift] = nValue & kHardwareValueMask;
    }
}

uint16_t CAnalyserHardware::ReadRegister(int nIndex) const {
    if (nIndex < 0 || static_cast<size_t>(nIndex) >= kRegisterCount) {
        return 0;
    }
    std::lock_guard guard(m_mutex);
    if (nIndex == Ktx::kRegisterStatus) {
        return StatusLocked();
    }
    return m_registers[static_cast<size_t>(nIndex)];
}

bool CAnalyserHardware::SetCaptureFormat(const Ktx::CaptureFormat& format) {
    // Validation happens before the lock; on failure both m_format and m_bFormatSet stay
    // unchanged.
    const bool bWordKnown = format.m_nCaptureWord == Ktx::kCaptureWordIdle ||
                            format.m_nCaptureWord == Ktx::kCaptureWordCapturing;
    if (!bWordKnown || format.m_nBlockSamples < 1 || format.m_nBlockSamples > kMaxBlockSamples) {
        return false;
    }
    std::lock_guard guard(m_mutex);
    m_format = format;
    m_bFormatSet = true;
    return true;
}

int32_t CAnalyserHardware::BlockSamples() const {
    std::lock_guard guard(m_mutex);
    return m_bFormatSet ? m_format.m_nBlockSamples : 0;
}

bool CAnalyserHardware::IsSwapped() const {
    std::lock_guard guard(m_mutex);
    return IsSwappedLocked();
}

void CAnalyserHardware::Reset() {
    std::lock_guard guard(m_mutex);
    // Clearing hardware register 2 also clears the swap, so the channels return to their normal
    // order.
    m_registers.fill(0);
    m_hardwareRegisters.fill(0);
}

void CAnalyserHardware::FillInfoBlock(BYTE* pBlock,
                                      const std::array<uint32_t, 2>& sourceWords) const {
    std::lock_guard guard(m_mutex);
    // Thirteen 4-byte words. The static_assert ties this count to kInformationBlockBytes, so
    // adding or removing a word without changing that constant fails to compile.
    const uint32_t words[] = {
        static_cast<uint32_t>(Ktx::kInformationBlockBytes),
        kInfoBlockVersion,
        static_cast<uint32_t>(Ktx::kSampleRate),
        static_cast<uint32_t>(Ktx::kChannels),
        kBitsPerSample,
        static_cast<uint32_t>(m_bFormatSet ? m_format.m_nBlockSamples : 0),
        m_bFormatSet ? m_format.m_nCaptureWord : 0,
        static_cast<uint32_t>(m_format.m_nFirstByte | (m_format.m_nSecondByte << 8)),
        StatusLocked(),
        sourceWords[0],
        sourceWords[1],
        0,
        0,
    };
    static_assert(sizeof words == Ktx::kInformationBlockBytes);
    for (size_t i = 0; i < std::size(words); ++i) {
        PutLittleEndian32(pBlock + 4 * i, words[i]);
    }
}

uint16_t CAnalyserHardware::StatusLocked() const {
    // The running bit is always set. The format and swap bits are added according to the current
    // state.
    uint16_t nStatus = kStatusRunning;
    if (m_bFormatSet) {
        nStatus |= kStatusFormatSet;
    }
    if (IsSwappedLocked()) {
        nStatus |= kStatusSwapped;
    }
    return nStatus;
}

// The caller must already hold m_mutex.
bool CAnalyserHardware::IsSwappedLocked() const {
    return (m_hardwareRegisters[kChannel1ModeRegister] & kChannel1SwapBit) != 0;
}
