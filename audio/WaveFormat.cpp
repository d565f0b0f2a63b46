/*
 * Builds the default PCM stream format and derives its dependent fields.
 */
#include "audio/WaveFormat.h"

CWaveFormat::CWaveFormat() : m_wfx{}, m_nFramesPerBuffer(2000) {
    m_wfx.wFormatTag = WAVE_FORMAT_PCM;
    m_wfx.cbSize = 0;
    m_wfx.wBitsPerSample = 16;
    RecalcFormat();
    m_wfx.nSamplesPerSec = 44100;
    RecalcFormat();
    m_wfx.nChannels = 2;
    RecalcFormat();
}

void CWaveFormat::RecalcFormat() {
    // With 16 bits and 2 channels this gives 16 / 8 * 2 = 4 bytes per frame, and then 44100 * 4 =
    // 176400 bytes per second.
    m_wfx.nBlockAlign = static_cast<WORD>(m_wfx.wBitsPerSample / 8 * m_wfx.nChannels);
    m_wfx.nAvgBytesPerSec = m_wfx.nSamplesPerSec * m_wfx.nBlockAlign;
}
