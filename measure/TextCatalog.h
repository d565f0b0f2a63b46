// The texts the window and the measurement's reports show a person, in one
// table behind one lookup: the window's title, the screen's lines and
// button, the status and reason lines, the menu, the devices' names and
// what each backend is, the program's errors and notices in plain words,
// the headless run's failure and the plain-text measure report. A second
// language is a second table in TextCatalog.cpp. Pure: a table and string
// work, no I/O.
//
// Not here: what scripts and tools read, which must not change with the
// language: reason and warning words, JSON keys, CSV columns, backend words
// ("sim", "alsa:") and device names, the program's name before its lines
// ("tarvo: "), and the headless run's timing lines (tools/bench-program.sh
// reads them).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

// One text each. A text may hold numbered places, {0} to {9}, that
// FillText fills in; the comment names what goes in each.
enum class TextId : uint16_t {
    // The window's title, alone and with {0} the analyser's name.
    WindowTitle,
    WindowTitleNamed,
    // The status line.
    StatusDone,
    StatusRefused,
    StatusMeasuring,
    // The big button's caption.
    ButtonStart,
    ButtonStop,
    // The three result lines: {0} the figure.
    LineMilliseconds,
    LineFeet,
    LineMeters,
    // The lag as one line: {0} ms, {1} feet, {2} meters.
    LagLine,
    // The reason line before any measurement.
    TapToMeasure,
    SimulatedAnalyser,
    // Why a measurement gave no lag.
    ReasonNoAnalyser,
    ReasonCaptureGap,
    ReasonNoOutput,
    ReasonNoClick1,
    ReasonNoClick2,
    ReasonNoisy1,
    ReasonNoisy2,
    ReasonSwapped,
    ReasonBeyondWindow, // {0} the longest lag the window holds, in whole ms
    ReasonEcho1,
    ReasonEcho2,
    ReasonRinging,
    ReasonSameSignal,
    // What to beware of in a lag that was found.
    WarningClipping1,
    WarningClipping2,
    WarningClippingBoth,
    // The window's menu.
    MenuTitle,
    MenuExit,
    // The headless run's screenshot could not be written: {0} the cause.
    HeadlessScreenshotFailed,
    // The measure report's plain text. {0} the input device, {1} the output.
    ReportDevices,
    // {0} the measurement's number, {1} the lag in samples, {2} the lag line.
    ReportLag,
    // {0} the warning's text, {1} its word.
    ReportWarning,
    // {0} the measurement's number, {1} why, {2} the reason's word.
    ReportNoLag,
    ReportInput1, // the inputs' names, aligned by the report
    ReportInput2,
    ReportArrival, // {0} the sample
    ReportNoArrival,
    ReportPeak,       // {0} a level
    ReportNoiseFloor, // {0} a level
    ReportLevel,      // {0} the level in dBFS
    ReportSilent,
    ReportClipping,
    ReportWindowSaved, // {0} the file
    ReportFoundOf,     // {0} found, {1} measurements
    // {0} mean, {1} median, {2} min, {3} max, {4} spread.
    ReportSummarySamples,
    ReportSummaryMs,
    // What the window's title and the reports call a device chosen by a
    // word alone.
    DeviceSimulatedAnalyser,
    DeviceNoAnalyser,
    DeviceSimulatedOutput,
    DeviceNullOutput,
    // What a backend is, for the help.
    BackendSimInput,
    BackendAlsaInput,
    BackendSimOutput,
    BackendAlsaOutput,
    BackendAutoDisplay,
    // A list of choices grows one at a time: {0} the list so far, {1} the
    // next choice, or the last one.
    ChoiceListNext,
    ChoiceListLast,
    // One choice with a note: {0} the choice, {1} what it is.
    ChoiceTheDefault, // {0} alone
    ChoiceDefaultIs,
    ChoiceDescribed,
    // The program's errors and notices; the program's name goes before
    // each.
    NoticeNoDevNull,
    NoticeInstanceNotListening,
    NoticeWindowNotShown,
    NoticeCaptureThreadFailed,
    NoticeMeasuring, // {0} the measurement's number, {1} how many
    Count            // not a text: how many there are
};

// A text a table's row leaves out ("the word says it"): UserText gives it
// as empty.
inline constexpr TextId kNoText = TextId::Count;

// The text, UTF-8, with its places unfilled. An id outside the table
// gives an empty text.
const char* UserText(TextId id);

// The text with each {n} replaced by the n-th argument.
std::string FillText(TextId id, std::initializer_list<std::string_view> args);

// The same for any text: each place {0} to {9} replaced by its argument,
// once (an argument's own braces are not places). A place without an
// argument, and a brace that opens no place, stay as they are written, so
// that a slip in a table shows rather than hides.
std::string FillPlaces(std::string_view text, std::initializer_list<std::string_view> args);
