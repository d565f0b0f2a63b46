#include "measure/ResultText.h"

#include <cstdio>
#include <iterator>

namespace {

constexpr double kMsPerSample = 1000.0 / 44100.0;

// What each reason and warning is called: the stable word scripts read and
// the text the screen shows, in the order the enumerations declare them.
struct Words {
    const char* pszWord;
    const char* pszText;
};

constexpr Words kReasons[] = {
    {"none", ""},
    {"no_analyser", "No analyser: plug in the audio interface"},
    {"capture_gap", "The recording was interrupted: tap to measure again"},
    {"no_output", "The click could not be played: check the audio output"},
    {"no_click_1", "Input 1 (measured) heard no click: check its microphone and cable"},
    {"no_click_2", "Input 2 (reference) heard no click: check its microphone and cable"},
    {"noisy_1", "Input 1 (measured) too noisy: play the click louder or quiet the room"},
    {"noisy_2", "Input 2 (reference) too noisy: play the click louder or quiet the room"},
    {"swapped", "Input 2 must hear the click first: swap the microphones"},
    {"beyond_window", ""}, // its text names the window's limit, see BeyondWindowText
};
static_assert(std::size(kReasons) == static_cast<size_t>(MeasureReason::BeyondWindow) + 1);

constexpr Words kWarnings[] = {
    {"none", ""},
    {"clipping_1", "Input 1 (measured) clipping: turn its gain down"},
    {"clipping_2", "Input 2 (reference) clipping: turn its gain down"},
    {"clipping_both", "Both inputs clipping: turn their gains down"},
};
static_assert(std::size(kWarnings) == static_cast<size_t>(MeasureWarning::Clipping12) + 1);

const Words& Of(MeasureReason reason) {
    const auto n = static_cast<size_t>(reason);
    return n < std::size(kReasons) ? kReasons[n] : kReasons[0];
}

const Words& Of(MeasureWarning warning) {
    const auto n = static_cast<size_t>(warning);
    return n < std::size(kWarnings) ? kWarnings[n] : kWarnings[0];
}

std::string BeyondWindowText(const ImpulseResult& result) {
    char buffer[96];
    const int nLimitMs = static_cast<int>(result.longestLagSamples * kMsPerSample);
    (void)std::snprintf(buffer, sizeof buffer,
                        "Lag beyond the window (%d ms at most): move input 1's microphone closer",
                        nLimitMs);
    return buffer;
}

} // namespace

const char* StatusText(const ImpulseResult& result) {
    return result.found ? "Done" : "Error - Increase Volume";
}

std::string ReasonText(const ImpulseResult& result) {
    if (result.found) {
        return Of(result.warning).pszText;
    }
    if (result.reason == MeasureReason::BeyondWindow) {
        return BeyondWindowText(result);
    }
    return Of(result.reason).pszText;
}

const char* ReasonWord(MeasureReason reason) {
    return Of(reason).pszWord;
}

const char* WarningWord(MeasureWarning warning) {
    return Of(warning).pszWord;
}

const char* NoAnalyserText() {
    return Of(MeasureReason::NoAnalyser).pszText;
}
