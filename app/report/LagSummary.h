// The figures of a run as a whole and of a channel, shared by every format.
#pragma once

#include "measure/ImpulseResult.h"

#include <cstdint>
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
