#include "measure/ResultText.h"

#include <cstdio>

namespace {

constexpr double kMsPerSample = 1000.0 / 44100.0;

std::string BeyondWindowText(const ImpulseResult& result) {
    char buffer[96];
    const int nLimitMs = static_cast<int>(result.longestLagSamples * kMsPerSample);
    (void)std::snprintf(buffer, sizeof buffer,
                        "Lag beyond the window (%d ms at most): move input 1's microphone closer",
                        nLimitMs);
    return buffer;
}

const char* FixedReasonText(MeasureReason reason) {
    switch (reason) {
    case MeasureReason::None:
        return "";
    case MeasureReason::NoAnalyser:
        return NoAnalyserText();
    case MeasureReason::CaptureGap:
        return "The recording was interrupted: tap to measure again";
    case MeasureReason::NoOutput:
        return "The click could not be played: check the audio output";
    case MeasureReason::NoClick1:
        return "Input 1 (measured) heard no click: check its microphone and cable";
    case MeasureReason::NoClick2:
        return "Input 2 (reference) heard no click: check its microphone and cable";
    case MeasureReason::Noisy1:
        return "Input 1 (measured) too noisy: play the click louder or quiet the room";
    case MeasureReason::Noisy2:
        return "Input 2 (reference) too noisy: play the click louder or quiet the room";
    case MeasureReason::Swapped:
        return "Input 2 must hear the click first: swap the microphones";
    case MeasureReason::BeyondWindow:
        return "";
    }
    return "";
}

const char* WarningText(MeasureWarning warning) {
    switch (warning) {
    case MeasureWarning::None:
        return "";
    case MeasureWarning::Clipping1:
        return "Input 1 (measured) clipping: turn its gain down";
    case MeasureWarning::Clipping2:
        return "Input 2 (reference) clipping: turn its gain down";
    case MeasureWarning::Clipping12:
        return "Both inputs clipping: turn their gains down";
    }
    return "";
}

} // namespace

const char* StatusText(const ImpulseResult& result) {
    return result.found ? "Done" : "Error - Increase Volume";
}

std::string ReasonText(const ImpulseResult& result) {
    if (result.found) {
        return WarningText(result.warning);
    }
    if (result.reason == MeasureReason::BeyondWindow) {
        return BeyondWindowText(result);
    }
    return FixedReasonText(result.reason);
}

const char* ReasonWord(MeasureReason reason) {
    switch (reason) {
    case MeasureReason::None:
        return "none";
    case MeasureReason::NoAnalyser:
        return "no_analyser";
    case MeasureReason::CaptureGap:
        return "capture_gap";
    case MeasureReason::NoOutput:
        return "no_output";
    case MeasureReason::NoClick1:
        return "no_click_1";
    case MeasureReason::NoClick2:
        return "no_click_2";
    case MeasureReason::Noisy1:
        return "noisy_1";
    case MeasureReason::Noisy2:
        return "noisy_2";
    case MeasureReason::Swapped:
        return "swapped";
    case MeasureReason::BeyondWindow:
        return "beyond_window";
    }
    return "none";
}

const char* WarningWord(MeasureWarning warning) {
    switch (warning) {
    case MeasureWarning::None:
        return "none";
    case MeasureWarning::Clipping1:
        return "clipping_1";
    case MeasureWarning::Clipping2:
        return "clipping_2";
    case MeasureWarning::Clipping12:
        return "clipping_both";
    }
    return "none";
}

const char* NoAnalyserText() {
    return "No analyser: plug in the audio interface";
}
