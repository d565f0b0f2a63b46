#include "measure/TextCatalog.h"

#include <iterator>

namespace {

struct Row {
    TextId id;
    const char* pszText;
};

// Each row names its id, and the rows are checked to stand in the order the
// enumeration declares them, since they are found by that order.
template <size_t N> constexpr bool InDeclaredOrder(const Row (&table)[N]) {
    for (size_t i = 0; i < N; ++i) {
        if (table[i].id != static_cast<TextId>(i)) {
            return false;
        }
    }
    return true;
}

using T = TextId;
constexpr Row kEnglish[] = {
    {T::WindowTitle, "Tarvo"},
    {T::WindowTitleNamed, "Tarvo \u2014 {0}"},
    {T::StatusDone, "Done"},
    {T::StatusRefused, "Error - Increase Volume"},
    {T::StatusMeasuring, "Measuring"},
    {T::ButtonStart, "Start"},
    {T::ButtonStop, "Stop"},
    {T::LineMilliseconds, "Milliseconds: {0}"},
    {T::LineFeet, "Feet: {0}"},
    {T::LineMeters, "Meters: {0}"},
    {T::LagLine, "{0} ms, {1} ft, {2} m"},
    {T::TapToMeasure, "Tap Start to measure"},
    {T::SimulatedAnalyser, "Simulated analyser: choose yours with --input or tarvo.conf"},
    {T::ReasonNoAnalyser, "No analyser: plug in the audio interface"},
    {T::ReasonCaptureGap, "The recording was interrupted: tap to measure again"},
    {T::ReasonNoOutput, "The click could not be played: check the audio output"},
    {T::ReasonNoClick1, "Input 1 (measured) heard no click: check its microphone and cable"},
    {T::ReasonNoClick2, "Input 2 (reference) heard no click: check its microphone and cable"},
    {T::ReasonNoisy1, "Input 1 (measured) too noisy: play the click louder or quiet the room"},
    {T::ReasonNoisy2, "Input 2 (reference) too noisy: play the click louder or quiet the room"},
    {T::ReasonSwapped, "Input 2 must hear the click first: swap the microphones"},
    {T::ReasonBeyondWindow,
     "Lag beyond the window ({0} ms at most): move input 1's microphone closer"},
    {T::ReasonEcho1, "Input 1 (measured) hears an echo louder than the click: move its "
                     "microphone away from the wall or floor, or raise it"},
    {T::ReasonEcho2, "Input 2 (reference) hears an echo louder than the click: move its "
                     "microphone away from the wall or floor, or raise it"},
    {T::ReasonRinging, "The room still rings from the last click: wait a moment and measure again"},
    {T::ReasonSameSignal,
     "Both inputs hear one signal: a loopback or a sound server's monitor, not two microphones"},
    {T::WarningClipping1, "Input 1 (measured) clipping: turn its gain down"},
    {T::WarningClipping2, "Input 2 (reference) clipping: turn its gain down"},
    {T::WarningClippingBoth, "Both inputs clipping: turn their gains down"},
    {T::MenuTitle, "Menu"},
    {T::MenuExit, "Exit"},
    {T::HeadlessScreenshotFailed, "cannot write the screenshot: {0}"},
    {T::ReportDevices, "input: {0}; output: {1}"},
    {T::ReportLag, "{0}: {1} samples, {2}"},
    {T::ReportWarning, "; {0} [{1}]"},
    {T::ReportNoLag, "{0}: no lag: {1} [{2}]"},
    {T::ReportInput1, "input 1 (measured):"},
    {T::ReportInput2, "input 2 (reference):"},
    {T::ReportArrival, "arrival at sample {0}"},
    {T::ReportNoArrival, "no arrival"},
    {T::ReportPeak, "peak {0}"},
    {T::ReportNoiseFloor, "noise floor {0}"},
    {T::ReportLevel, "{0} dBFS"},
    {T::ReportSilent, "silent"},
    {T::ReportClipping, "clipping"},
    {T::ReportWindowSaved, "window saved as {0}"},
    {T::ReportFoundOf, "found {0} of {1}"},
    {T::ReportSummarySamples, "lag in samples: mean {0}, median {1}, min {2}, max {3}, spread {4}"},
    {T::ReportSummaryMs, "lag in ms: mean {0}, median {1}, min {2}, max {3}, spread {4}"},
    {T::DeviceSimulatedAnalyser, "simulated analyser"},
    {T::DeviceNoAnalyser, "none"},
    {T::DeviceSimulatedOutput, "simulated output"},
    {T::DeviceNullOutput, "null output"},
    {T::BackendSimInput, "the simulated analyser"},
    {T::BackendAlsaInput, "an ALSA capture device; see --list-devices"},
    {T::BackendSimOutput, "plays into the simulated room"},
    {T::BackendAlsaOutput, "an ALSA playback device"},
    {T::BackendAutoDisplay,
     "a window where DISPLAY or WAYLAND_DISPLAY names a display, in memory otherwise"},
    {T::ChoiceListNext, "{0}, {1}"},
    {T::ChoiceListLast, "{0} or {1}"},
    {T::ChoiceTheDefault, "{0} (the default)"},
    {T::ChoiceDefaultIs, "{0} (default: {1})"},
    {T::ChoiceDescribed, "{0} ({1})"},
    {T::NoticeNoDevNull, "cannot open /dev/null for a closed standard stream"},
    {T::NoticeInstanceNotListening, "single instance off: cannot listen"},
    {T::NoticeWindowNotShown, "the window could not be shown"},
    {T::NoticeCaptureThreadFailed, "the capture thread could not be started"},
    {T::NoticeMeasuring, "measuring {0} of {1}..."},
};
static_assert(std::size(kEnglish) == static_cast<size_t>(TextId::Count));
static_assert(InDeclaredOrder(kEnglish));

} // namespace

const char* UserText(TextId id) {
    const auto n = static_cast<size_t>(id);
    return n < std::size(kEnglish) ? kEnglish[n].pszText : "";
}

std::string FillText(TextId id, std::initializer_list<std::string_view> args) {
    return FillPlaces(UserText(id), args);
}

std::string FillPlaces(std::string_view text, std::initializer_list<std::string_view> args) {
    std::string filled;
    filled.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const bool bPlace = text[i] == '{' && i + 2 < text.size() && text[i + 1] >= '0' &&
                            text[i + 1] <= '9' && text[i + 2] == '}';
        const auto nArg = bPlace ? static_cast<size_t>(text[i + 1] - '0') : args.size();
        if (nArg < args.size()) {
            filled += args.begin()[nArg];
            i += 2;
        } else {
            filled += text[i];
        }
    }
    return filled;
}
