// The capture's format: the sample rate, the block, one second of history
// per channel, the click's length and the capture window, shared by the
// capture loop and the analysis. The rate and the block are the analyser
// stream's own.
#pragma once

#include "device/protocol/Protocol.h"
#include "measure/ImpulseResult.h"

inline constexpr int kSampleRate = Ktx::kSampleRate;
inline constexpr int kBlockSamples = Ktx::kBlockSamples; // one capture block, 100 ms
inline constexpr int kHistorySamples = kSampleRate;      // one second of history per channel
inline constexpr int kClickSamples = 64;
inline constexpr int kCaptureWindowMs = 900;

// Seconds per sample. Lags are computed as a product with this constant rather than a division
// by kSampleRate: the two can differ in the last bit, and every caller must agree exactly.
inline constexpr double kInvSampleRate = 2.2675736961451248e-05;
static_assert(kInvSampleRate == 1.0 / kSampleRate, "must be the double nearest 1/kSampleRate");
static_assert(kSampleRate == kResultSampleRate, "results count samples at the capture's rate");
