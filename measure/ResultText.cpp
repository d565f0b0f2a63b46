#include "measure/ResultText.h"

#include <cstdio>
#include <iterator>

namespace {

constexpr double kMsPerSample = 1000.0 / kResultSampleRate;

// What each reason and warning is called: the stable word scripts read and
// the text the screen shows. Each row names its value, and the rows are
// checked to stand in the order the enumerations declare them, since they
// are found by that order.
template <typename Value> struct Words {
    Value value;
    const char* pszWord;
    const char* pszText;
};

template <typename Value, size_t N> constexpr bool InDeclaredOrder(const Words<Value> (&table)[N]) {
    for (size_t i = 0; i < N; ++i) {
        if (table[i].value != static_cast<Value>(i)) {
            return false;
        }
    }
    return true;
}

using R = MeasureReason;
constexpr Words<MeasureReason> kReasons[] = {
    {R::None, "none", ""},
    {R::NoAnalyser, "no_analyser", "No analyser: plug in the audio interface"},
    {R::CaptureGap, "capture_gap", "The recording was interrupted: tap to measure again"},
    {R::NoOutput, "no_output", "The click could not be played: check the audio output"},
    {R::NoClick1, "no_click_1",
     "Input 1 (measured) heard no click: check its microphone and cable"},
    {R::NoClick2, "no_click_2",
     "Input 2 (reference) heard no click: check its microphone and cable"},
    {R::Noisy1, "noisy_1", "Input 1 (measured) too noisy: play the click louder or quiet the room"},
    {R::Noisy2, "noisy_2",
     "Input 2 (reference) too noisy: play the click louder or quiet the room"},
    {R::Swapped, "swapped", "Input 2 must hear the click first: swap the microphones"},
    {R::BeyondWindow, "beyond_window",
     ""}, // its text names the window's limit, see BeyondWindowText
    {R::Echo1, "echo_1",
     "Input 1 (measured) hears an echo louder than the click: move its microphone away from the "
     "wall or floor, or raise it"},
    {R::Echo2, "echo_2",
     "Input 2 (reference) hears an echo louder than the click: move its microphone away from the "
     "wall or floor, or raise it"},
    {R::Ringing, "ringing",
     "The room still rings from the last click: wait a moment and measure "
     "again"},
    {R::SameSignal, "same_signal",
     "Both inputs hear one signal: a loopback or a sound server's monitor, not two microphones"},
};
static_assert(std::size(kReasons) == static_cast<size_t>(MeasureReason::SameSignal) + 1);
static_assert(InDeclaredOrder(kReasons));

using W = MeasureWarning;
constexpr Words<MeasureWarning> kWarnings[] = {
    {W::None, "none", ""},
    {W::Clipping1, "clipping_1", "Input 1 (measured) clipping: turn its gain down"},
    {W::Clipping2, "clipping_2", "Input 2 (reference) clipping: turn its gain down"},
    {W::Clipping12, "clipping_both", "Both inputs clipping: turn their gains down"},
};
static_assert(std::size(kWarnings) == static_cast<size_t>(MeasureWarning::Clipping12) + 1);
static_assert(InDeclaredOrder(kWarnings));

const Words<MeasureReason>& Of(MeasureReason reason) {
    const auto n = static_cast<size_t>(reason);
    return n < std::size(kReasons) ? kReasons[n] : kReasons[0];
}

const Words<MeasureWarning>& Of(MeasureWarning warning) {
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
