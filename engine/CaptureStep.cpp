/*
 * Rectifies a captured block in place and slides it onto the end of a fixed-size history array.
 */
#include "engine/CaptureStep.h"

#include <cstring>

static_assert(kHistorySamples % kBlockSamples == 0);

void RectifySlideAppend(int16_t (&history)[kHistorySamples], int16_t (&block)[kBlockSamples]) {
    for (int16_t& sample : block) {
        // Negation in int, then the 16-bit store wraps 32768 back to -32768.
        sample = static_cast<int16_t>(sample < 0 ? -sample : sample);
    }
    constexpr int kKept = kHistorySamples - kBlockSamples;
    // Source and destination overlap, hence memmove.
    std::memmove(history, history + kBlockSamples, kKept * sizeof(int16_t));
    std::memcpy(history + kKept, block, kBlockSamples * sizeof(int16_t));
}
