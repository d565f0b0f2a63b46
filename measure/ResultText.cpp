#include "measure/ResultText.h"

#include "measure/TextCatalog.h"

#include <iterator>
#include <optional>

namespace {

constexpr double kMsPerSample = 1000.0 / kResultSampleRate;

// What each reason and warning is called: the stable word scripts read and
// the catalog's text the screen shows (none for no reason or warning). Each
// row names its value, and the rows are checked to stand in the order the
// enumerations declare them, since they are found by that order.
template <typename Value> struct Words {
    Value value;
    const char* pszWord;
    std::optional<TextId> text;
};

template <typename Value> std::string TextOf(const Words<Value>& words) {
    return words.text ? UserText(*words.text) : "";
}

template <typename Value, size_t N> constexpr bool InDeclaredOrder(const Words<Value> (&table)[N]) {
    for (size_t i = 0; i < N; ++i) {
        if (table[i].value != static_cast<Value>(i)) {
            return false;
        }
    }
    return true;
}

using R = MeasureReason;
using T = TextId;
constexpr Words<MeasureReason> kReasons[] = {
    {R::None, "none", std::nullopt},
    {R::NoAnalyser, "no_analyser", T::ReasonNoAnalyser},
    {R::CaptureGap, "capture_gap", T::ReasonCaptureGap},
    {R::NoOutput, "no_output", T::ReasonNoOutput},
    {R::NoClick1, "no_click_1", T::ReasonNoClick1},
    {R::NoClick2, "no_click_2", T::ReasonNoClick2},
    {R::Noisy1, "noisy_1", T::ReasonNoisy1},
    {R::Noisy2, "noisy_2", T::ReasonNoisy2},
    {R::Swapped, "swapped", T::ReasonSwapped},
    {R::BeyondWindow, "beyond_window", T::ReasonBeyondWindow}, // names the window's limit
    {R::Echo1, "echo_1", T::ReasonEcho1},
    {R::Echo2, "echo_2", T::ReasonEcho2},
    {R::Ringing, "ringing", T::ReasonRinging},
    {R::SameSignal, "same_signal", T::ReasonSameSignal},
};
static_assert(std::size(kReasons) == static_cast<size_t>(MeasureReason::SameSignal) + 1);
static_assert(InDeclaredOrder(kReasons));

using W = MeasureWarning;
constexpr Words<MeasureWarning> kWarnings[] = {
    {W::None, "none", std::nullopt},
    {W::Clipping1, "clipping_1", T::WarningClipping1},
    {W::Clipping2, "clipping_2", T::WarningClipping2},
    {W::Clipping12, "clipping_both", T::WarningClippingBoth},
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
    // Whole ms, cut down: the window holds at most this much.
    const int nLimitMs = static_cast<int>(result.longestLagSamples * kMsPerSample);
    return FillText(TextId::ReasonBeyondWindow, {std::to_string(nLimitMs)});
}

} // namespace

const char* StatusText(const ImpulseResult& result) {
    return UserText(result.found ? TextId::StatusDone : TextId::StatusRefused);
}

std::string ReasonText(const ImpulseResult& result) {
    if (result.found) {
        return TextOf(Of(result.warning));
    }
    if (result.reason == MeasureReason::BeyondWindow) {
        return BeyondWindowText(result);
    }
    return TextOf(Of(result.reason));
}

const char* ReasonWord(MeasureReason reason) {
    return Of(reason).pszWord;
}

const char* WarningWord(MeasureWarning warning) {
    return Of(warning).pszWord;
}

const char* NoAnalyserText() {
    return UserText(TextId::ReasonNoAnalyser);
}
