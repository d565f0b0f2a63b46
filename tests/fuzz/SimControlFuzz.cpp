// Fuzzes the simulated analyser's control calls: a run of calls, each with
// a code, an input and an output of any size, on one handle. A request of
// the wrong size must fail and touch no buffer; none may read or write
// outside the buffers it was given. Buffers are exactly as large as the
// sizes passed, so the address sanitizer sees any overrun.
//
// Each call takes from the input: a selector byte (a known code of the
// protocol, or a raw code from the next four bytes), the input and output
// sizes (two bytes each, small sizes and the protocol's own ones made
// likely), a flags byte (null pointers, no returned count), then the input
// bytes. The platform clock runs fast, so that block reads, which wait for
// their block to be complete, cost little.
#include "device/protocol/Protocol.h"
#include "drivers/analyser/AnalyserFile.h"
#include "drivers/scene/AcousticScene.h"
#include "drivers/sim/SceneSource.h"
#include "platform/clock/Clock.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

class Input {
public:
    Input(const uint8_t* pData, size_t nSize) : m_pData(pData), m_nSize(nSize) {}
    bool Empty() const { return m_nPos >= m_nSize; }
    uint8_t Byte() { return m_nPos < m_nSize ? m_pData[m_nPos++] : 0; }
    uint32_t Word(int nBytes) {
        uint32_t n = 0;
        for (int i = 0; i < nBytes; ++i) {
            n |= static_cast<uint32_t>(Byte()) << (8 * i);
        }
        return n;
    }

private:
    const uint8_t* m_pData;
    size_t m_nSize;
    size_t m_nPos = 0;
};

uint32_t PickCode(Input& in) {
    const uint8_t nSelector = in.Byte();
    switch (nSelector % 8) {
    case 0:
        return Ktx::kCodeInformationText;
    case 1:
        return Ktx::kCodeInformationBlock;
    case 2:
        return Ktx::kCodeSetCaptureFormat;
    case 3:
        return Ktx::kCodeReadBlock;
    case 4:
        return Ktx::RegisterWriteCode(nSelector / 8 % 16).value_or(0);
    case 5:
        return Ktx::RegisterReadCode(nSelector / 8 % 16).value_or(0);
    default:
        return in.Word(4);
    }
}

// Small sizes, the protocol's sizes and block sizes are the interesting ones.
uint32_t PickSize(Input& in) {
    const uint32_t n = in.Word(2);
    switch (n >> 14) {
    case 0:
        return n & 0x3F;
    case 1:
        return (n & 0x3FFF) % 1024;
    default:
        return n & 0x3FFF;
    }
}

// One scene for every run (its timeline is large); hardware of its own
// for each, so that a run does not depend on the ones before it.
const std::shared_ptr<CAcousticScene>& Scene() {
    static const auto pScene = std::make_shared<CAcousticScene>(SceneParams{});
    return pScene;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    PlatformClock::SetSpeed(100000.0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
    CAnalyserFile file(std::make_shared<CAnalyserHardware>(),
                       std::make_unique<CSceneSource>(Scene()));
    Input in(pData, nSize);
    for (int nCall = 0; nCall < 16 && !in.Empty(); ++nCall) {
        const uint32_t nCode = PickCode(in);
        const uint32_t nIn = PickSize(in);
        const uint32_t nOut = PickSize(in);
        const uint8_t nFlags = in.Byte();
        std::vector<BYTE> input(nIn);
        for (BYTE& b : input) {
            b = in.Byte();
        }
        std::vector<BYTE> output(nOut, 0xA5);
        BYTE* pIn = (nFlags & 1) != 0 || nIn > 0 ? input.data() : nullptr;
        BYTE* pOut = (nFlags & 2) != 0 || nOut > 0 ? output.data() : nullptr;
        DWORD nReturned = 0xDEADBEEF;
        const BOOL bOk =
            file.IoControl(nCode, pIn, nIn, pOut, nOut, (nFlags & 4) != 0 ? nullptr : &nReturned);
        // A refused request leaves the caller's output as it was.
        if (!bOk) {
            for (const BYTE b : output) {
                if (b != 0xA5) {
                    std::abort();
                }
            }
        }
        if (bOk && (nFlags & 4) == 0 && nReturned != 0xDEADBEEF && nReturned > nOut) {
            std::abort(); // more bytes reported than the output holds
        }
    }
    return 0;
}
