// What `tarvo --measure` prints, made from results alone (no devices), so
// that every format can be checked on results made by hand: plain text,
// JSON or CSV, one measurement at a time, and a summary of the lags in
// samples when there was more than one.
#pragma once

#include "app/ProgramArgs.h"
#include "measure/ImpulseResult.h"

#include <cstdint>
#include <string>
#include <vector>

struct LagSummary {
    int nCount = 0; // measurements
    int nFound = 0; // of them with a lag; the figures below are theirs
    double dMean = 0.0;
    double dMedian = 0.0;
    int32_t nMin = 0;
    int32_t nMax = 0;
    int32_t nSpread = 0; // max - min
};

LagSummary SummariseLags(const std::vector<ImpulseResult>& results);

// A channel's level in dB relative to full scale (32768), for a positive
// amplitude; false for none (silence has no level).
bool LevelDbfs(double dAmplitude, double& dDbfs);

// Printed before the first measurement (the CSV header), after each
// (nNumber counts from 1; text and CSV are printed as they come), and after
// the last (the summary; the whole JSON document).
std::string ReportHead(MeasureFormat format);
std::string ReportMeasurement(MeasureFormat format, int nNumber, const ImpulseResult& result);
std::string ReportTail(MeasureFormat format, const std::vector<ImpulseResult>& results);
