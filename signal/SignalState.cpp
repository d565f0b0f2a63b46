#include "signal/SignalState.h"

void SignalState::GenerateClick(bool bReset, int16_t* pOut, int nCount) {
    if (bReset) {
        m_nClickState = kStateRising;
        m_nClickValue = 0;
    }
    int nWritten = 0;
    while (nCount - nWritten >= 2) {
        const int16_t nValue = NextFrameValue();
        pOut[nWritten++] = nValue;
        pOut[nWritten++] = nValue;
    }
    // An odd count leaves room for only the left half of one more frame. We still advance the
    // generator by that frame and write its left sample: the samples inside the buffer and the
    // state after the call are then exactly what a whole-frame writer would have produced, so
    // only the overrun past the caller's buffer goes away.
    if (nWritten < nCount) {
        pOut[nWritten] = NextFrameValue();
    }
}

int16_t SignalState::NextFrameValue() {
    switch (m_nClickState) {
    case kStateRising: {
        // Sum at int width: 28800 + 3200 fits, but 32000 + 3200 would not fit in 16 bits.
        const int nNext = m_nClickValue + kRiseStep;
        if (nNext > kPeakValue) {
            m_nClickValue = kPeakValue;
            m_nClickState = kStateDecaying;
        } else {
            m_nClickValue = static_cast<int16_t>(nNext);
        }
        break;
    }
    case kStateDecaying:
        if (m_nClickValue < kDecayStep) {
            m_nClickState = kStateIdle;
            m_nClickValue = 0;
        } else {
            m_nClickValue = static_cast<int16_t>(m_nClickValue - kDecayStep);
        }
        break;
    default:
        m_nClickState = kStateIdle;
        m_nClickValue = 0;
        break;
    }
    return m_nClickValue;
}
