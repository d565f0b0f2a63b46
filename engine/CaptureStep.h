// One step of the capture loop on one channel, kept apart from the thread
// so that it can be tested and measured on arrays alone.
#pragma once

#include "engine/analysis/CaptureFormat.h"

#include <cstdint>

// Replaces each sample of the block by its absolute value in 16 bits
// (-32768 has no positive counterpart and stays), drops the oldest block's
// worth of the history and appends the block at its end.
void RectifySlideAppend(int16_t (&history)[kHistorySamples], int16_t (&block)[kBlockSamples]);
