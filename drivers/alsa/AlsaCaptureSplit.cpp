#include "drivers/alsa/AlsaCapture.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

// Frames are split as they lie in memory, which is the devices'
// little-endian order only on a little-endian host.
static_assert(std::endian::native == std::endian::little);

// Inputs 1 and 2 of n frames into the two channel buffers. The top 16 bits
// of a little-endian sample of 2, 3 or 4 bytes are its last two bytes,
// which are the 16-bit sample's two bytes in order: pTop points at those of
// the first frame's input 1, input 2's are nSecond bytes further on, and
// the next frame's nStride bytes.
inline void SplitFrames(const unsigned char* __restrict pTop, size_t nStride, size_t nSecond,
                        BYTE* __restrict pChannel1, BYTE* __restrict pChannel2, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        std::memcpy(pChannel1 + 2 * i, pTop + i * nStride, 2);
        std::memcpy(pChannel2 + 2 * i, pTop + i * nStride + nSecond, 2);
    }
}

} // namespace

void CAlsaCapture::DeliverBlock(BYTE* pChannel1, BYTE* pChannel2, int32_t nSamples) const {
    const auto n = static_cast<size_t>(std::min(nSamples, m_nReady));
    const unsigned char* pTop = m_frames.data() + m_nSampleBytes - 2;
    // Two inputs, the common case: with the frame's layout a constant the
    // compiler vectorises the 16-bit and 32-bit loops (the stride alone
    // would keep them a sample at a time).
    if (m_nChannels == 2) {
        switch (m_nSampleBytes) {
        case 2:
            SplitFrames(pTop, 4, 2, pChannel1, pChannel2, n);
            return;
        case 3:
            SplitFrames(pTop, 6, 3, pChannel1, pChannel2, n);
            return;
        case 4:
            SplitFrames(pTop, 8, 4, pChannel1, pChannel2, n);
            return;
        default:
            break;
        }
    }
    SplitFrames(pTop, m_nChannels * m_nSampleBytes, m_nSampleBytes, pChannel1, pChannel2, n);
}
