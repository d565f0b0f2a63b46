#include "app/ProgramArgs.h"

#include "drivers/install/Backends.h"
#include "platform/text/Quote.h"
#include "res/KeyTable.h"
#include "res/TarvoResources.h"

#include <algorithm>
#include <charconv>
#include <getopt.h>
#include <span>
#include <string_view>
#include <vector>

namespace {

// --count's bounds.
constexpr int kMinMeasureCount = 1;
constexpr int kMaxMeasureCount = 1000;
// --save's folder: a path the system can open.
constexpr size_t kMaxSavePathBytes = 4096;

std::string Usage(const std::string& what) {
    return "tarvo: " + what + " (try --help)";
}

// Long options without a short form get codes above any character.
enum : int { kListDevices = 256, kMeasure, kCount, kFormat, kSaveConfig, kSave };

constexpr option kOptions[] = {
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {"list-devices", no_argument, nullptr, kListDevices},
    {"measure", no_argument, nullptr, kMeasure},
    {"count", required_argument, nullptr, kCount},
    {"format", required_argument, nullptr, kFormat},
    {"input", required_argument, nullptr, 'i'},
    {"output", required_argument, nullptr, 'o'},
    {"save-config", no_argument, nullptr, kSaveConfig},
    {"save", required_argument, nullptr, kSave},
    {nullptr, 0, nullptr, 0},
};

bool ParseCount(std::string_view text, int& nCount) {
    int n = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (text.empty() || ec != std::errc() || ptr != text.data() + text.size() ||
        n < kMinMeasureCount || n > kMaxMeasureCount) {
        return false;
    }
    nCount = n;
    return true;
}

bool ParseFormat(std::string_view text, MeasureFormat& format) {
    const OutputFormat* pFormat = FindOutputFormat(text);
    if (pFormat == nullptr) {
        return false;
    }
    format = FormatOf(*pFormat);
    return true;
}

// The formats' words as a sentence lists them ("text, json or csv"), the
// default marked when bDefault.
std::string FormatWords(bool bDefault) {
    const std::span<const OutputFormat> formats = OutputFormats();
    std::string words;
    for (size_t i = 0; i < formats.size(); ++i) {
        words += i == 0 ? "" : i + 1 < formats.size() ? ", " : " or ";
        words += formats[i].word;
        if (bDefault && FormatOf(formats[i]) == ProgramArgs{}.format) {
            words += " (default)";
        }
    }
    return words;
}

// --help's line for --format, its description wrapped from column
// kHelpColumn on, as the hand-written lines around it are.
std::string FormatHelp() {
    constexpr size_t kHelpColumn = 22;
    constexpr size_t kHelpWidth = 76;
    std::string text = "with --measure: " + FormatWords(true);
    for (const OutputFormat& format : OutputFormats()) {
        if (!format.note.empty()) {
            text += " " + std::string(format.note);
        }
    }
    std::string help = "      --format F      ";
    size_t nAt = kHelpColumn;
    for (size_t nStart = 0; nStart < text.size();) {
        const size_t nSpace = std::min(text.find(' ', nStart), text.size());
        const std::string_view word = std::string_view(text).substr(nStart, nSpace - nStart);
        if (nAt > kHelpColumn && nAt + 1 + word.size() > kHelpWidth) {
            help += "\n" + std::string(kHelpColumn, ' ');
            nAt = kHelpColumn;
        } else if (nAt > kHelpColumn) {
            help += ' ';
            ++nAt;
        }
        help += word;
        nAt += word.size();
        nStart = nSpace + 1;
    }
    return help + "\n";
}

// What the options said, before they are checked against each other.
struct Seen {
    bool bHelp = false;
    bool bVersion = false;
    bool bList = false;
    bool bMeasure = false;
    const char* pszMeasureOnly = nullptr; // the first option that needs --measure
    bool bSaveConfig = false;
};

// A device's value: anything but empty (the values are checked where the
// drivers are configured, beside the variables that take the same).
bool TakeDevice(const char* pszOption, std::string_view value, std::string& slot,
                std::string& message) {
    if (value.find_first_not_of(" \t") == std::string_view::npos) {
        message = Usage(std::string(pszOption) + " needs a device, e.g. alsa:hw:CARD=USB,DEV=0");
        return false;
    }
    slot = std::string(value);
    return true;
}

// The option getopt_long refused, named as the user wrote it.
std::string Refused(int nReturned, int nOptopt, std::string_view element) {
    const std::string name = Quote(element.substr(0, element.find('=')));
    if (nReturned == ':') {
        return Usage("option " + name + " needs a value");
    }
    if (nOptopt == 0) {
        return Usage("unrecognized option " + name);
    }
    if (element.substr(0, 2) == "--") {
        return Usage("option " + name + " takes no value"); // --help=yes
    }
    return Usage("invalid option " + Quote(std::string("-") + static_cast<char>(nOptopt)));
}

// Reads every option; false with a message at the first one that is
// malformed or unknown.
bool ReadOptions(std::vector<char*>& argv, ProgramArgs& args, Seen& seen, std::string& message) {
    const int argc = static_cast<int>(argv.size()) - 1;
    optind = 0; // a fresh scan, also when called again (tests)
    opterr = 0; // our own one-line messages
    for (;;) {
        const int c = getopt_long(argc, argv.data(), ":hVi:o:", kOptions, nullptr);
        if (c == -1) {
            break;
        }
        const std::string_view value = optarg != nullptr ? optarg : "";
        switch (c) {
        case 'h':
            seen.bHelp = true;
            break;
        case 'V':
            seen.bVersion = true;
            break;
        case kListDevices:
            seen.bList = true;
            break;
        case kMeasure:
            seen.bMeasure = true;
            break;
        case 'i':
            if (!TakeDevice("--input", value, args.input, message)) {
                return false;
            }
            break;
        case 'o':
            if (!TakeDevice("--output", value, args.output, message)) {
                return false;
            }
            break;
        case kSaveConfig:
            seen.bSaveConfig = true;
            break;
        case kCount:
            if (!ParseCount(value, args.nCount)) {
                message =
                    Usage("--count takes a whole number from " + std::to_string(kMinMeasureCount) +
                          " to " + std::to_string(kMaxMeasureCount) + ", not " + Quote(value));
                return false;
            }
            seen.pszMeasureOnly = seen.pszMeasureOnly != nullptr ? seen.pszMeasureOnly : "--count";
            break;
        case kFormat:
            if (!ParseFormat(value, args.format)) {
                message = Usage("--format takes " + FormatWords(false) + ", not " + Quote(value));
                return false;
            }
            seen.pszMeasureOnly = seen.pszMeasureOnly != nullptr ? seen.pszMeasureOnly : "--format";
            break;
        case kSave:
            // The folder itself is checked when the run starts.
            if (value.empty() || value.size() >= kMaxSavePathBytes) {
                message = Usage("--save takes a folder, not " + Quote(value, kMaxQuotedPathChars));
                return false;
            }
            args.saveFolder = value;
            seen.pszMeasureOnly = seen.pszMeasureOnly != nullptr ? seen.pszMeasureOnly : "--save";
            break;
        default:
            // The element it stopped at is the one before optind.
            message = Refused(c, optopt, argv[static_cast<size_t>(std::max(optind - 1, 1))]);
            return false;
        }
    }
    if (optind < argc) {
        message = Usage("unexpected argument " + Quote(argv[static_cast<size_t>(optind)]));
        return false;
    }
    return true;
}

// One entry of the help's lists: the name in its column, the text beside
// it, wrapped at word boundaries within the line.
std::string HelpEntry(std::string_view name, std::string_view text) {
    constexpr size_t kTextColumn = 22;
    constexpr size_t kLineWidth = 79;
    std::string entry = "  " + std::string(name);
    size_t nColumn = entry.size();
    bool bLineStart = true;
    while (!text.empty()) {
        const size_t nSpace = text.find(' ');
        const std::string_view word = text.substr(0, nSpace);
        text = nSpace == std::string_view::npos ? std::string_view() : text.substr(nSpace + 1);
        if (!bLineStart && nColumn + 1 + word.size() > kLineWidth) {
            entry += "\n";
            nColumn = 0;
            bLineStart = true;
        }
        if (bLineStart) {
            entry.append(kTextColumn > nColumn ? kTextColumn - nColumn : 1, ' ');
            nColumn = std::max(kTextColumn, nColumn + 1);
        } else {
            entry += ' ';
            ++nColumn;
        }
        entry += word;
        nColumn += word.size();
        bLineStart = false;
    }
    return entry + "\n";
}

// The device options and variables, from the backends' tables.
std::string DeviceOptionsHelp() {
    return HelpEntry("-i, --input DEV",
                     "the analyser input: " +
                         ListChoices(InputChoices(), ChoiceList::Plain,
                                     "auto (the one ALSA interface with two inputs at 44100 Hz)")) +
           HelpEntry("-o, --output DEV",
                     "the click's output: " + ListChoices(OutputChoices(), ChoiceList::Plain));
}

std::string DeviceVariablesHelp() {
    return HelpEntry("TARVO_DISPLAY", ListChoices(DisplayChoices(), ChoiceList::Described)) +
           HelpEntry("TARVO_INPUT", ListChoices(InputChoices(), ChoiceList::Described) +
                                        "; --input outranks it, and it outranks the file's input") +
           HelpEntry("TARVO_OUTPUT",
                     ListChoices(OutputChoices(), ChoiceList::Described) + "; the same order");
}

} // namespace

ProgramAction ParseProgramArgs(int argc, const char* const* argv, ProgramArgs& args,
                               std::string& message) {
    args = ProgramArgs{};
    message.clear();
    // getopt_long may reorder what it is given: it works on a copy.
    std::vector<char*> copy;
    for (int i = 0; i < argc; ++i) {
        copy.push_back(const_cast<char*>(argv[i]));
    }
    copy.push_back(nullptr);
    Seen seen;
    if (!ReadOptions(copy, args, seen, message)) {
        args.action = ProgramAction::Error;
    } else if (seen.bHelp) {
        args.action = ProgramAction::Help;
    } else if (seen.bVersion) {
        args.action = ProgramAction::Version;
    } else if (seen.bList && seen.bMeasure) {
        message = Usage("--list-devices and --measure do not go together");
        args.action = ProgramAction::Error;
    } else if (seen.pszMeasureOnly != nullptr && !seen.bMeasure) {
        message = Usage(std::string(seen.pszMeasureOnly) + " goes with --measure");
        args.action = ProgramAction::Error;
    } else if (seen.bSaveConfig && (seen.bMeasure || (!seen.bList && args.input.empty()))) {
        message = Usage("--save-config goes with --list-devices or --input");
        args.action = ProgramAction::Error;
    } else if (seen.bSaveConfig && !seen.bList) {
        args.bSaveConfig = true;
        args.action = ProgramAction::SaveConfig;
    } else if (seen.bList) {
        args.bSaveConfig = seen.bSaveConfig;
        args.action = ProgramAction::ListDevices;
    } else if (seen.bMeasure) {
        args.action = ProgramAction::Measure;
    }
    return args.action;
}

std::string HelpText() {
    return R"(Usage: tarvo [OPTION]...
Measures acoustic lag: plays a click, records it on two inputs and shows how
much later it reached input 1 (measured) than input 2 (reference), in
milliseconds, feet and meters. Without options it opens its window; with no
display it measures once in memory and prints the screen's lines.

Options:
  -h, --help          show this help and exit
  -V, --version       show the version and the licence and exit
      --list-devices  list the ALSA capture and playback devices and exit
)" + DeviceOptionsHelp() +
           R"(      --save-config   with --input (and --output), or with --list-devices
                      (the one interface that can serve): write the devices
                      into ~/.config/tarvo/tarvo.conf, used from then on
      --measure       measure without a window and print each result
      --count N       with --measure: N measurements about a second apart
                      ()" +
           std::to_string(kMinMeasureCount) + ".." + std::to_string(kMaxMeasureCount) +
           ", default " + std::to_string(ProgramArgs{}.nCount) +
           R"(); more than one adds a summary
)" + FormatHelp() +
           R"(      --save DIR      with --measure: keep each measurement's window in DIR
                      as a two-channel WAV, with its JSON entry beside it
      --              end of the options

)" + KeyHelpText() +
           R"(
Environment:
)" + DeviceVariablesHelp() +
           R"(  TARVO_ALSA_CONFIG   a file of ALSA configuration read instead of the system's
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
)";
}

std::string VersionText() {
    // The file version of the program's version record.
    RegisterTarvoResources();
    const auto bytes =
        ResourceBytes(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(VS_VERSION_INFO), RT_VERSION);
    std::string text = "tarvo (no version record)\n";
    if (bytes && bytes->size() >= sizeof(VERSION_RECORD)) {
        const auto* pRecord = reinterpret_cast<const VERSION_RECORD*>(bytes->data());
        text = "tarvo " + std::to_string(pRecord->dwFileVersionMS >> 16) + "." +
               std::to_string(pRecord->dwFileVersionMS & 0xFFFFu) + "." +
               std::to_string(pRecord->dwFileVersionLS >> 16) + "." +
               std::to_string(pRecord->dwFileVersionLS & 0xFFFFu) + "\n";
    }
    return text + "Copyright (C) 2026 Tarvo developers\n"
                  "License: proprietary, all rights reserved (the package's copyright file\n"
                  "says so in full). There is NO WARRANTY, to the extent permitted by law.\n";
}
