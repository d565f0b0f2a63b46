// The engine as everything above it sees it: the screen, the headless run
// and --measure. It hands out the last measurement's result (the one copy
// of it), says whether a measurement's capture window is open and whether
// the analyser is there to measure with, and runs one measurement. It sits
// beside the result record so that the engine can implement it and the
// screen use it without either depending on the other.
#pragma once

#include "measure/ImpulseResult.h"

class CMeasureSource {
public:
    virtual ~CMeasureSource() = default;
    // The last measurement's result; null before the first one.
    virtual const ImpulseResult* LastResult() const = 0;
    virtual bool IsMeasuring() const = 0;
    // "KTX1:" is present and set up for capture.
    virtual bool AnalyserPresent() const { return true; }
    // The analyser is not present although it has had the time an
    // analyser that is plugged in takes to be found and set up: only then
    // is its absence news to show.
    virtual bool AnalyserMissing() const { return !AnalyserPresent(); }
    // One whole measurement, on the UI thread, which it blocks for the
    // capture window; pfnShowMeasuring(pContext) runs just before the
    // window opens, while the screen can still be drawn. It returns the
    // result that LastResult hands out from then on.
    virtual ImpulseResult MeasureLag(void (*pfnShowMeasuring)(void*), void* pContext) = 0;

    // Seconds, read from the last result; 0.0 before the first measurement
    // and after a failed one.
    double LagSeconds() const {
        const ImpulseResult* pResult = LastResult();
        return pResult != nullptr && pResult->found ? pResult->lagSeconds : 0.0;
    }
};
