// The output stream's format: 16-bit stereo PCM at 44100 frames per second
// unless changed, and the frames in each output buffer.
#pragma once

#include "platform/waveout/WaveOut.h"

#include <cstdint>

class CWaveFormat {
public:
    CWaveFormat();
    virtual ~CWaveFormat() = default;

    // nBlockAlign from the sample width and channels, then nAvgBytesPerSec.
    void RecalcFormat();

    WAVEFORMATEX m_wfx;
    uint32_t m_nFramesPerBuffer;
};
