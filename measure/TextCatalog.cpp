/*
 * Holds the English text for every TextId and fills the numbered places in those texts. The texts
 * sit in one table whose row n belongs to the id whose value is n, so UserText reaches a text by
 * indexing, with no search. FillText looks a text up and hands it to FillPlaces, which puts the
 * d-th argument wherever "{d}" stands. Two compile-time checks tie the table to the enumeration,
 * so an id added without its row, or a row out of place, stops the build. FillPlaces takes any
 * text, not only the catalog's.
 */
#include "measure/TextCatalog.h"

#include <iterator>

namespace {

// One text and the id it belongs to. Lookup never reads the id: it is kept so that InDeclaredOrder
// can prove that each row stands at its id's position.
struct Row {
    TextId id;
    // Points at a string literal, so the pointer UserText returns stays valid for the whole run.
    // Places are written as one digit in braces, "{0}" to "{9}", so one text can take at most ten
    // arguments.
    const char* pszText;
};

// Each row names its id, and the rows are checked to stand in the order the
// enumeration declares them, since they are found by that order.
template <size_t N> constexpr bool InDeclaredOrder(const Row (&table)[N]) {
    // Runs at compile time through the static_assert below. It returns false at the first row
    // whose id is not its index. For example, if ButtonStop's row were put before ButtonStart's,
    // index 5 would hold ButtonStop (value 6) and the build would fail.
    for (size_t i = 0; i < N; ++i) {
        if (table[i].id != static_cast<TextId>(i)) {
            return false;
        }
    }
    return true;
}

using T = TextId;
// The rows must follow TextId's declaration order exactly. A new id needs its row at the same
// place, or the checks at the end of the table fail. Texts with places take their arguments in the
// order of the digits: "{0} ms, {1} ft, {2} m" takes milliseconds, feet and meters in that order.
// HelpUsage is a raw string, so its line breaks and indentation are printed as written. Its places
// "{0}" to "{6}" stand at the start of lines, where the caller's lines of options and variables
// go.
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
    {T::NoticeOutOfMemory, "out of memory"},
    {T::NoticeOutputFailed, "cannot write to standard output: {0}"},
    {T::HelpUsage, R"(Usage: tarvo [OPTION]...
Measures acoustic lag: plays a click, records it on two inputs and shows how
much later it reached input 1 (measured) than input 2 (reference), in
milliseconds, feet and meters. Without options it opens its window; with no
display it measures once in memory and prints the screen's lines.

Options:
  -h, --help          show this help and exit
  -V, --version       show the version and the licence and exit
      --list-devices  list the ALSA capture and playback devices and exit
{0}      --save-config   with --input (and --output), or with --list-devices
                      (the one interface that can serve): write the devices
                      into ~/.config/tarvo/tarvo.conf, used from then on
      --measure       measure without a window and print each result
      --count N       with --measure: N measurements about a second apart
                      ({1}..{2}, default {3}); more than one adds a summary
{4}      --save DIR      with --measure: keep each measurement's window in DIR
                      as a two-channel WAV, with its JSON entry beside it
      --              end of the options

{5}
Environment:
{6}  TARVO_ALSA_CONFIG   a file of ALSA configuration read instead of the system's
  TARVO_SIM           the simulated room, comma-separated key=value (default
                      ref=1ms,meas=11ms,level=-6dB,noise=off):
                        ref=<0..1000>ms     delay to input 2 (reference)
                        meas=<0..1000>ms    delay to input 1 (measured)
                        level=<-120..0>dB   the click's level at the inputs
                        noise=<-120..0>dB   noise at that level, or noise=off
                        gauss=<-120..0>dB   Gaussian noise at that level
                        room=living|classroom|hall|floor|wall|column
                                            a room with walls (README lists
                                            each one's lag)
                        speaker=<Hz>[/2|/4] a loudspeaker's high-pass
                        invert=1|2          that input wired upside down
  TARVO_SCALE         the window's scale, 1 to 4 (default from GDK_SCALE or
                      Xft.dpi, as large as fits the screen)
  TARVO_SCREENSHOT    the PNG a run without a display writes its screen to
                      (default $XDG_RUNTIME_DIR/tarvo-screen.png, else a
                      fresh tarvo-screen-XXXXXX.png in $TMPDIR or /tmp)
  TARVO_TIMINGS       1: a run without a display also prints its timings on
                      standard error
  TARVO_INSTANCE_DIR  the folder of the single-instance lock and socket
                      (default $XDG_RUNTIME_DIR/tarvo, else /tmp/tarvo-<uid>)

Files:
  $XDG_CONFIG_HOME/tarvo/tarvo.conf (default ~/.config/tarvo/tarvo.conf)
                      "input = alsa:<pcm>" and "output = alsa:<pcm>" lines
                      (# starts a comment): the devices when neither an
                      option nor a variable names them

The longest lag that can be measured is 898 ms less the reference's own delay
(about 897 ms with the simulator), counted from when the click leaves the
output: the same idle or loaded, on a hw: device or through a sound server.

Exit status:
  0  the lag was found (by every measurement with --measure), or the window
     was closed
  1  a lag was not found, (with --measure) another Tarvo holds the devices, or
     a running Tarvo did not answer
  2  a usage or configuration error
  74  standard output could not be written (or --save could not write)
  141  the reader of standard output went away (a closed pipe)
  128+N  a run without a display or --measure ended by signal N (SIGHUP,
     SIGINT, SIGTERM)
)"},
    {T::HelpInputOption, "the analyser input: {0}"},
    {T::HelpAutoInput, "auto (the one ALSA interface with two inputs at 44100 Hz)"},
    {T::HelpOutputOption, "the click's output: {0}"},
    {T::HelpInputVariable, "{0}; --input outranks it, and it outranks the file's input"},
    {T::HelpOutputVariable, "{0}; the same order"},
    {T::HelpFormat, "with --measure: {0}"},
    {T::HelpFormatDefault, "{0} (default)"},
    {T::VersionNoRecord, "(no version record)"},
    {T::VersionLicence,
     "Copyright (C) 2026 Tarvo developers\n"
     "License: proprietary, all rights reserved (the package's copyright file\n"
     "says so in full). There is NO WARRANTY, to the extent permitted by law.\n"},
    {T::ArgsTryHelp, "{0} (try --help)"},
    {T::ArgsNeedsDevice, "{0} needs a device, e.g. alsa:hw:CARD=USB,DEV=0"},
    {T::ArgsNeedsValue, "option {0} needs a value"},
    {T::ArgsUnrecognized, "unrecognized option {0}"},
    {T::ArgsTakesNoValue, "option {0} takes no value"},
    {T::ArgsInvalidOption, "invalid option {0}"},
    {T::ArgsCount, "--count takes a whole number from {0} to {1}, not {2}"},
    {T::ArgsFormat, "--format takes {0}, not {1}"},
    {T::ArgsSave, "--save takes a folder, not {0}"},
    {T::ArgsUnexpected, "unexpected argument {0}"},
    {T::ArgsListWithMeasure, "--list-devices and --measure do not go together"},
    {T::ArgsNeedsMeasure, "{0} goes with --measure"},
    {T::ArgsSaveConfig, "--save-config goes with --list-devices or --input"},
    {T::ConfigNeedsName, "{0}={1}: {2} needs {3} after it, e.g. {4} (see tarvo --list-devices)"},
    {T::ConfigAccepts, "{0}={1}: accepts {2}"},
    {T::ConfigSimBadItem,
     "TARVO_SIM: bad item {0}; TARVO_SIM accepts comma-separated ref=<0..1000>ms, "
     "meas=<0..1000>ms, level=<-120..0>dB, noise=<-120..0>dB or noise=off, gauss=<-120..0>dB or "
     "gauss=off, room=living|classroom|hall|floor|wall|column, speaker=<Hz>[/2|/4], invert=1|2"},
    {T::ConfigGivenTwice, "{0} is given twice (also on line {1})"},
    {T::ConfigNeedsValue, "{0} needs a value, e.g. alsa:hw:CARD=USB,DEV=0"},
    {T::ConfigExpectedKeyValue, "expected key = value, not {0}"},
    {T::ConfigUnknownKey, "unknown key {0} (input and output are known)"},
    {T::ConfigNoPlace,
     "no place for the settings: neither XDG_CONFIG_HOME nor HOME is an absolute path"},
    {T::ConfigCannotMakeFolder, "{0}: cannot make the folder: {1}"},
    {T::ConfigCannotWrite, "{0}: cannot write: {1}"},
    {T::ConfigNewFileHeading,
     "# Tarvo's devices (see man tarvo): the values TARVO_INPUT and TARVO_OUTPUT take.\n"},
    {T::AlsaConfigWordTooLong, "ALSA configuration has a word longer than {0} at byte {1}"},
    {T::AlsaConfigTooDeep, "ALSA configuration nests deeper than {0} at byte {1}"},
    {T::AlsaNoSoundServer, "no sound server running"},
    {T::AlsaBusy, "busy: in use by another program"},
    {T::AlsaPermissionDenied, "permission denied: are you in the audio group?"},
    {T::AlsaNoSuchDevice, "no such device"},
    {T::AlsaPluginMissing, "the ALSA plugin for {0} is not installed"},
    {T::AlsaServerNotRunning, "{0} is not running"},
    {T::AlsaNoParameters, "gives no parameters"},
    {T::AlsaRangeAny, "any"},
    {T::AlsaRangeOrMore, "{0} or more"},
    {T::AlsaRange, "{0}-{1}"},
    {T::AlsaChannels, "{0} channels"},
    {T::AlsaNoFormat, "no usable format"},
    {T::AlsaAnyRate, "any rate"},
    {T::AlsaRateHz, "{0} Hz"},
    {T::AlsaSoundServer, "[sound server: {0}]"},
    {T::AlsaUnavailable, "unavailable: {0}"},
    {T::AlsaNoDevices, "No ALSA devices found."},
    {T::AlsaDevicesHeading, "ALSA devices ('*' can do 44100 Hz as it is):"},
    {T::AlsaServerCaveat,
     "Names marked [sound server] go through it, not straight to an interface: it may resample, "
     "delay the first blocks, record the output's monitor instead of the microphones, or switch "
     "devices without telling Tarvo. Measure through the interface's own hw: name"},
    {T::AlsaCaveatFirst, "{0}: {1}"},
    {T::AlsaCaveatOr, "{0} or {1}"},
    {T::AlsaNoUsableCapture,
     "No capture device with two inputs at 44100 Hz: check that the interface is plugged in, that "
     "you are in the audio group, and try its hw: name (arecord -l lists them)."},
    {T::AlsaCaptureInUse, "ALSA capture device {0} is in use by another program"},
    {T::AlsaCaptureFailed, "ALSA capture device {0}: {1}"},
    {T::AlsaCaptureNoParameters, "ALSA capture device {0} gives no parameters"},
    {T::AlsaCaptureNotInterleaved,
     "ALSA capture device {0} cannot deliver interleaved frames as they are"},
    {T::AlsaCaptureRate, "ALSA capture device {0} cannot capture at {1} Hz (it offers {2}); "
                         "name its plughw: device to have ALSA resample"},
    {T::AlsaRatesUnnamed, "no rate it would name"},
    {T::AlsaRateOnly, "{0} Hz only"},
    {T::AlsaRateList, "{0} Hz"},
    {T::AlsaRateSpan, "{0} to {1} Hz"},
    {T::AlsaCaptureChannels, "ALSA capture device {0} has {1} input channel(s); two are needed "
                             "(the measured and the reference microphone)"},
    {T::AlsaCaptureNoFormat,
     "ALSA capture device {0} offers none of the sample formats S16_LE, S24_3LE and S32_LE"},
    {T::AlsaCaptureRefused, "ALSA capture device {0} refused its parameters ({1} Hz, {2}, {3} "
                            "channels)"},
    {T::AlsaCaptureNoWakeUp, "ALSA capture device {0} refused its wake-up settings"},
    {T::AlsaCaptureNoWait, "ALSA capture device {0} has nothing to wait on"},
    {T::AlsaConfigInclude, "ALSA configuration includes another file (a <...> directive at byte "
                           "{0}); put its definitions in this file"},
    {T::AlsaConfigParse, "ALSA configuration does not parse: {0}"},
    {T::AlsaConfigFunction,
     "ALSA configuration uses a function (@func); give the values themselves"},
    {T::AlsaUnknownPcm, "ALSA knows no PCM named {0} (see tarvo --list-devices)"},
    {T::AlsaPcmRefused, "PCM {0}: {1}"},
    {T::AlsaPluginUnloadable, "ALSA cannot load the PCM's type or plugin library"},
    {T::AlsaDefinitionRefused, "ALSA refuses the PCM's definition ({0})"},
    {T::AlsaAnalyserWatched, "the ALSA analyser"},
    {T::WatcherNoDescriptor, "{0} has no descriptor to wait on"},
    {T::WatcherNoThread, "{0}'s watcher thread could not be started"},
    {T::WatcherNameTaken, "another analyser holds KTX1:"},
    {T::HotplugNoUdev, "udev does not run here"},
    {T::HotplugUdevUnreachable, "udev cannot be reached"},
    {T::HotplugNoMonitor, "udev's monitor cannot be set up"},
    {T::WindowNoDisplayNamed,
     "cannot open a window: neither $DISPLAY nor $WAYLAND_DISPLAY names a display"},
    {T::WindowNoDisplayAnswers, "cannot open a window: no display answers at {0}; check the "
                                "variable, or unset it to measure without a window"},
    {T::WindowDisplayEither, "{0} or {1}"},
    {T::WindowNoUserEvents, "cannot open a window: SDL has no user events left"},
    {T::WindowCannotOpen, "cannot open a window: {0}"},
    {T::WindowScaleExpected, "{0}: expected a whole number from 1 to {1}"},
    {T::KeysHeading, "Keys in the window:"},
    {T::KeysTableHeading, "| key | what it does |"},
    {T::KeysTap, "Space, Enter, keypad Enter"},
    {T::KeysTapWhat, "tap the button: measure"},
    {T::KeysCopy, "Ctrl+C"},
    {T::KeysCopyWhat, "copy the result as one line (\"10.0 ms, 11.32 ft, 3.45 m\"); after a "
                      "refusal, the status and the reason line"},
    {T::KeysFreshScreen, "Ctrl+N"},
    {T::KeysFreshScreenWhat,
     "a fresh screen: the last result is cleared until the next measurement"},
    {T::KeysCloseMenu, "Escape"},
    {T::KeysCloseMenuWhat, "close the menu"},
    {T::KeysExit, "Ctrl+Q"},
    {T::KeysExitWhat, "exit"},
    {T::AutoCanServe, "can serve"},
    {T::AutoNullDevice, "a null device: it hears nothing"},
    {T::AutoCannotServe, "cannot serve (two inputs at 44100 Hz)"},
    {T::AutoThrough, "through {0}"},
    {T::AutoNotHw, "not a hw: name"},
    {T::AutoNoCaptureDevices, "(no capture devices)"},
    {T::AutoNoInterface,
     "--input auto: no interface with two inputs at 44100 Hz by a hw: name; the capture "
     "devices:{0}"},
    {T::AutoManyInterfaces, "--input auto: {0} interfaces can serve; choose one with --input:"},
    {T::AutoMeasuringThrough, "--input auto: measuring through {0}"},
    {T::SaveConfigNothingSaved, "nothing saved: {0}"},
    {T::SaveConfigInput, "saved input = {0} to {1}"},
    {T::SaveConfigInputOutput, "saved input = {0}, output = {1} to {2}"},
    {T::ServerInputThrough, "the input alsa:{0} goes through {1}"},
    {T::ServerOutputThrough, "the output alsa:{0} goes through {1}"},
    {T::ServerPluginMissing, "{0}, but ALSA's plugin for it is not installed: {1}"},
    {T::ServerNotRunning, "{0}, which is not running: start it, or {1}"},
    {T::ServerInstead, "choose the interface's hw: name (tarvo --list-devices)"},
    {T::SimAnalyserNotInstalled, "the simulated analyser could not be installed as KTX1:"},
    {T::SimOutputNoRoom, "the simulated audio output has no room to play into"},
    {T::SaveFolderPath, "--save takes a folder's path, not {0}"},
    {T::SaveCannotCreate, "cannot create {0}: {1}"},
    {T::SaveCannotSaveInto, "cannot save into {0}: {1}"},
    {T::SaveCannotWrite, "cannot write {0}: {1}"},
    {T::SaveExists, "it exists and is not replaced"},
    {T::SaveNotFolder, "not a folder"},
    {T::SaveNotCompleted, "the file could not be completed"},
    {T::SaveNothingWritten, "nothing written"},
    {T::BoxAudioOutputCode, "The audio output failed (error {0})."},
    {T::BoxAudioOutput, "The audio output failed: {0}"},
};
// With one row per value below TextId::Count, every real id has a text and no row is left over.
// Count itself has no row and is not meant to be shown.
static_assert(std::size(kEnglish) == static_cast<size_t>(TextId::Count));
// Together with the size check, this makes kEnglish[n] the text of the id whose value is n, which
// UserText relies on.
static_assert(InDeclaredOrder(kEnglish));

} // namespace

const char* UserText(TextId id) {
    // An id's numeric value is its row's index, because the two checks above hold.
    const auto n = static_cast<size_t>(id);
    // Any value at or beyond the table's end, Count included or an id cast from a larger number,
    // gives an empty string instead of reading past the table.
    return n < std::size(kEnglish) ? kEnglish[n].pszText : "";
}

// Looks the text up and fills its places. An id outside the table fills nothing and gives an empty
// string.
std::string FillText(TextId id, std::initializer_list<std::string_view> args) {
    return FillPlaces(UserText(id), args);
}

// Scans the text once, left to right, copying it byte by byte except where a place stands. For
// example, "{0} ms, {1} ft, {2} m" with "10.0", "11.32" and "3.45" becomes "10.0 ms, 11.32 ft,
// 3.45 m". Arguments are pasted as they are and never scanned again, so an argument that itself
// holds "{0}" keeps it. UTF-8 texts pass through whole, since the byte '{' never occurs inside a
// multi-byte character.
std::string FillPlaces(std::string_view text, std::initializer_list<std::string_view> args) {
    std::string filled;
    // Only a starting size: any argument longer than its place grows the string as it is appended.
    filled.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // A place is exactly an opening brace, one decimal digit and a closing brace. "{10}"
        // fails, because the byte after "1" is "0", not "}", so it is copied as it stands. The
        // test i + 2 < text.size() keeps the closing brace's read inside the text.
        const bool bPlace = text[i] == '{' && i + 2 < text.size() && text[i + 1] >= '0' &&
                            text[i + 1] <= '9' && text[i + 2] == '}';
        // Anything that is not a place is given args.size() as its number. That way the one test
        // below sends both "not a place" and "a place with no argument" down the copying branch.
        const auto nArg = bPlace ? static_cast<size_t>(text[i + 1] - '0') : args.size();
        // A place whose digit has no argument, such as "{2}" filled with two arguments, is not an
        // error. Its brace is copied here, and the digit and closing brace follow on the next
        // passes, so "{2}" stays in the result as written.
        if (nArg < args.size()) {
            filled += args.begin()[nArg];
            // This adds to the loop's own step to skip the digit and the closing brace, so
            // scanning resumes just after the place.
            i += 2;
        } else {
            // Copies the byte as it is: any byte outside a place, or the first brace of a place
            // that has no argument.
            filled += text[i];
        }
    }
    // Every place that had an argument has been replaced. All other bytes of the text remain in
    // their order.
    return filled;
}
