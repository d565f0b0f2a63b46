// The texts the window and the program show a person, in one table behind
// one lookup: the window's title, the screen's lines and button, the status
// and reason lines, the menu, the devices' names and what each backend is,
// the headless run's failure, the plain-text measure report, --help and
// --version, the command line's, the settings file's and the devices'
// errors, why a window or an ALSA device cannot be opened, --list-devices,
// --save's failures, the program's notices and the window's keys. A
// second language is a second table in TextCatalog.cpp. Pure: a table and
// string work, no I/O.
//
// Not here: what scripts and tools read, which must not change with the
// language: reason and warning words, JSON keys, CSV columns, backend words
// ("sim", "alsa:") and device names, option and variable names where they
// label a value ("--input", "TARVO_INPUT=..."), a file's place
// ("path:line: "), the program's name before its lines ("tarvo: "), and
// the headless run's timing lines (tools/bench-program.sh reads them).
// Option and variable names inside a sentence stay as written: they are
// what the user types.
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
    NoticeOutOfMemory,
    NoticeOutputFailed, // {0} the system's reason
    // --help: {0} the device options, {1} and {2} the bounds of --count,
    // {3} its default, {4} the --format line, {5} the keys, {6} the
    // device variables.
    HelpUsage,
    HelpInputOption,  // {0} the input's choices
    HelpAutoInput,    // the choice --input alone takes
    HelpOutputOption, // {0} the output's choices
    // The variables' lines: {0} the choices, each described.
    HelpInputVariable,
    HelpOutputVariable,
    HelpFormat,        // {0} the formats' words
    HelpFormatDefault, // {0} the default format's word
    // --version: what stands when the version record is missing, and the
    // licence under the version.
    VersionNoRecord,
    VersionLicence,
    // A command line refused; the program's name goes before it.
    ArgsTryHelp,       // {0} what is wrong
    ArgsNeedsDevice,   // {0} the option
    ArgsNeedsValue,    // {0} the option, quoted
    ArgsUnrecognized,  // {0} the option, quoted
    ArgsTakesNoValue,  // {0} the option, quoted
    ArgsInvalidOption, // {0} the option, quoted
    ArgsCount,         // {0} and {1} the bounds, {2} the value, quoted
    ArgsFormat,        // {0} the formats' words, {1} the value, quoted
    ArgsSave,          // {0} the value, quoted
    ArgsUnexpected,    // {0} the argument, quoted
    ArgsListWithMeasure,
    ArgsNeedsMeasure, // {0} the option
    ArgsSaveConfig,
    // A device's choice or the simulated room refused. {0} where it was
    // given (an option, a variable or a file's line), {1} the value.
    ConfigNeedsName,  // {2} the backend's word, {3} what it needs, {4} e.g.
    ConfigAccepts,    // {2} the choices
    ConfigSimBadItem, // {0} the item, quoted
    // The settings file. {0} the key, {1} the line it was first given on.
    ConfigGivenTwice,
    ConfigNeedsValue,       // {0} where and the key
    ConfigExpectedKeyValue, // {0} the line, quoted
    ConfigUnknownKey,       // {0} the key, quoted
    ConfigNoPlace,
    ConfigCannotMakeFolder, // {0} the folder, {1} why
    ConfigCannotWrite,      // {0} the file, {1} why
    ConfigNewFileHeading,   // the first line of a new settings file
    // The ALSA configuration's bounds: {0} the bound, {1} the byte.
    AlsaConfigWordTooLong,
    AlsaConfigTooDeep,
    // Why an ALSA device cannot be opened.
    AlsaNoSoundServer,
    AlsaBusy,
    AlsaPermissionDenied,
    AlsaNoSuchDevice,
    AlsaPluginMissing,    // {0} the sound server
    AlsaServerNotRunning, // {0} the sound server
    AlsaNoParameters,
    // --list-devices.
    AlsaRangeAny,
    AlsaRangeOrMore, // {0} the least
    AlsaRange,       // {0} the least, {1} the most
    AlsaChannels,    // {0} the range
    AlsaNoFormat,
    AlsaAnyRate,
    AlsaRateHz,      // {0} the range
    AlsaSoundServer, // {0} the sound server
    AlsaUnavailable, // {0} why
    AlsaNoDevices,
    AlsaDevicesHeading,
    AlsaServerCaveat,
    AlsaCaveatFirst, // {0} the caveat, {1} the first name to take instead
    AlsaCaveatOr,    // {0} the caveat so far, {1} the next name
    AlsaNoUsableCapture,
    // An ALSA device refused when it is opened or set up: {0} the
    // device's name, quoted, where it is named.
    AlsaCaptureInUse,
    AlsaCaptureFailed, // {1} the system's reason
    AlsaCaptureNoParameters,
    AlsaCaptureNotInterleaved,
    AlsaCaptureRate, // {1} the rate it needs, {2} the rates it offers
    AlsaRatesUnnamed,
    AlsaRateOnly,        // {0} the rate
    AlsaRateList,        // {0} the rates, a comma between
    AlsaRateSpan,        // {0} the least, {1} the most
    AlsaCaptureChannels, // {1} how many it has
    AlsaCaptureNoFormat,
    AlsaCaptureRefused, // {1} the rate, {2} the sample format, {3} the channels
    AlsaCaptureNoWakeUp,
    AlsaCaptureNoWait,
    // The ALSA configuration file refused.
    AlsaConfigInclude, // {0} the byte
    AlsaConfigParse,   // {0} the system's reason
    AlsaConfigFunction,
    // A PCM name refused: {0} the name, quoted; {1} why.
    AlsaUnknownPcm,
    AlsaPcmRefused,
    AlsaPluginUnloadable,
    AlsaDefinitionRefused, // {0} the system's reason
    // The analyser's watcher cannot start: {0} what it watches, as the
    // ALSA analyser names itself.
    AlsaAnalyserWatched,
    WatcherNoDescriptor,
    WatcherNoThread,
    WatcherNameTaken, // the device stays with the analyser there before
    // Why device events cannot be followed (then the watcher looks again
    // now and then).
    HotplugNoUdev,
    HotplugUdevUnreachable,
    HotplugNoMonitor,
    // The window cannot be opened.
    WindowNoDisplayNamed,
    // {0} where no display answered: one variable and its value, or two
    // joined by the next text.
    WindowNoDisplayAnswers,
    WindowDisplayEither, // {0} and {1} the variables
    WindowNoUserEvents,
    WindowCannotOpen, // {0} the system's reason
    // A window scale refused: {0} the variable and its value, {1} the most.
    WindowScaleExpected,
    // The window's keys, for --help, the manual page and the README: each
    // binding's keys and what they do (lower case, no full stop).
    KeysHeading,
    KeysTableHeading,
    KeysTap,
    KeysTapWhat,
    KeysCopy,
    KeysCopyWhat,
    KeysFreshScreen,
    KeysFreshScreenWhat,
    KeysCloseMenu,
    KeysCloseMenuWhat,
    KeysExit,
    KeysExitWhat,
    // --input auto and --save-config.
    AutoCanServe,
    AutoNullDevice,
    AutoCannotServe,
    AutoThrough, // {0} the sound server
    AutoNotHw,
    AutoNoCaptureDevices,
    AutoNoInterface,        // {0} the capture devices, one a line
    AutoManyInterfaces,     // {0} how many (their lines follow)
    AutoMeasuringThrough,   // {0} the interface
    SaveConfigNothingSaved, // {0} why
    SaveConfigInput,        // {0} the input, {1} the file
    SaveConfigInputOutput,  // {0} the input, {1} the output, {2} the file
    // A device chosen through a sound server that cannot answer: {0} the
    // device's name, {1} the server; then {0} that and {1} what to do.
    ServerInputThrough,
    ServerOutputThrough,
    ServerPluginMissing,
    ServerNotRunning,
    ServerInstead,
    // The simulated backends.
    SimAnalyserNotInstalled,
    SimOutputNoRoom,
    // --save's files. {0} the file or folder, quoted, {1} why.
    SaveFolderPath, // {0} the value, quoted
    SaveCannotCreate,
    SaveCannotSaveInto,
    SaveCannotWrite,
    SaveExists,
    SaveNotFolder,
    SaveNotCompleted,
    SaveNothingWritten,
    // The audio output's error box in plain words.
    BoxAudioOutputCode, // {0} the error's code
    BoxAudioOutput,     // {0} what failed
    Count               // not a text: how many there are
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
