// The engine as the measurement screen sees it, without depending on it:
// the last lag and result, whether a measurement's capture window is open,
// whether the analyser is there to measure with, and the measurement that
// the button runs. The application object is one, and hands itself to the
// view it has the document template make.
#pragma once

#include "measure/ImpulseResult.h"

class CMeasureSource {
public:
    virtual ~CMeasureSource() = default;
    // Seconds; 0.0 before the first measurement and after a failed one.
    virtual double LagSeconds() const = 0;
    virtual bool IsMeasuring() const = 0;
    // The last measurement's result; null before the first one.
    virtual const ImpulseResult* LastResult() const { return nullptr; }
    // "KTX1:" is present and set up for capture.
    virtual bool AnalyserPresent() const { return true; }
    // The analyser is not present although it has had the time an
    // analyser that is plugged in takes to be found and set up: only then
    // is its absence news to show.
    virtual bool AnalyserMissing() const { return !AnalyserPresent(); }
    // One whole measurement, on the UI thread, which it blocks for the
    // capture window; pfnShowMeasuring(pContext) runs just before the
    // window opens, while the screen can still be drawn.
    virtual ImpulseResult MeasureLag(void (*pfnShowMeasuring)(void*), void* pContext) = 0;
};
