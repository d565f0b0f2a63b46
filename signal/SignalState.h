// The click generator: SignalState holds where the click is (idle, rising,
// decaying) and its current value, and writes the click sample by sample.
#pragma once

#include <cstdint>

// Generates the test click as interleaved stereo 16-bit samples: a fast linear rise to the
// peak, then a slow linear decay to silence. The generator keeps its position between calls
// so the click can be streamed in buffers of any size.
class SignalState {
public:
    SignalState() = default;
    ~SignalState() = default;

    // Writes nCount samples to pOut (both channels of a frame carry the same value).
    // bReset starts a new click; without it the generator continues where it stopped, and
    // writes silence once the click has decayed. pOut must hold nCount samples; nothing past
    // them is written, even for an odd count.
    void GenerateClick(bool bReset, int16_t* pOut, int nCount);

    int16_t ClickState() const { return m_nClickState; }
    int16_t ClickValue() const { return m_nClickValue; }

    static constexpr int16_t kStateIdle = 0;
    static constexpr int16_t kStateRising = 1;
    static constexpr int16_t kStateDecaying = 2;

    static constexpr int16_t kRiseStep = 3200;
    static constexpr int16_t kDecayStep = 2;
    static constexpr int16_t kPeakValue = 32000;

private:
    int16_t NextFrameValue();

    int16_t m_nClickState = kStateIdle;
    int16_t m_nClickValue = 0;
};
