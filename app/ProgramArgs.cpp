/*
 * Reads the command line with getopt_long into a ProgramArgs and one ProgramAction, and builds the
 * --help and --version texts. ParseProgramArgs copies argv and has ReadOptions record each option,
 * either into the args or into a Seen record. ReadOptions stops at the first malformed option with
 * a one-line usage message. The flags in Seen are then weighed against each other in a fixed order
 * to choose the action. The help text is put together from catalog texts, with the format line
 * wrapped by FormatHelp and the device lines by HelpEntry.
 */
#include "app/ProgramArgs.h"

#include "drivers/install/Backends.h"
#include "measure/TextCatalog.h"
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

// Every usage message goes through here, so each starts with "tarvo: " and fills what into the
// catalog's ArgsTryHelp text.
std::string Usage(const std::string& what) {
    return "tarvo: " + FillText(TextId::ArgsTryHelp, {what});
}

// Long options without a short form get codes above any character.
enum : int { kListDevices = 256, kMeasure, kCount, kFormat, kSaveConfig, kSave };

// getopt_long finds the table's end at the all-null entry; with every flag pointer null, each
// option's val is what getopt_long returns for it.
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

// Only the whole text as a decimal int from 1 to 1000 is taken: "12" gives 12, while "12x" (ptr
// short of the end), "0", "1001", "+5", " 5" and an overflowing number fail; on failure nCount
// keeps its value.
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

// An unknown word leaves format as it was.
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
        // The default is the format a fresh ProgramArgs holds, so the mark follows that struct's
        // initializer.
        const std::string word = bDefault && FormatOf(formats[i]) == ProgramArgs{}.format
                                     ? FillText(TextId::HelpFormatDefault, {formats[i].word})
                                     : std::string(formats[i].word);
        // The list is folded one word at a time through catalog texts: with three formats, the
        // first is taken as is, the second joined with ChoiceListNext and the last with
        // ChoiceListLast.
        words = i == 0 ? word
                       : FillText(i + 1 < formats.size() ? TextId::ChoiceListNext
                                                         : TextId::ChoiceListLast,
                                  {words, word});
    }
    return words;
}

// --help's line for --format, its description wrapped from column
// kHelpColumn on, as the hand-written lines around it are.
std::string FormatHelp() {
    constexpr size_t kHelpColumn = 22;
    constexpr size_t kHelpWidth = 76;
    std::string text = FillText(TextId::HelpFormat, {FormatWords(true)});
    for (const OutputFormat& format : OutputFormats()) {
        if (!format.note.empty()) {
            text += " " + std::string(format.note);
        }
    }
    // This prefix is exactly kHelpColumn (22) characters wide, so nAt starts where the
    // description's words begin.
    std::string help = "      --format F      ";
    size_t nAt = kHelpColumn;
    for (size_t nStart = 0; nStart < text.size();) {
        const size_t nSpace = std::min(text.find(' ', nStart), text.size());
        const std::string_view word = std::string_view(text).substr(nStart, nSpace - nStart);
        // A word moves to a new line only once the line holds a word past the column and a space
        // plus the word would pass column 76: at nAt 70, a 6-letter word gives 77 and wraps. A
        // word longer than the line is still placed whole.
        if (nAt > kHelpColumn && nAt + 1 + word.size() > kHelpWidth) {
            help += "\n" + std::string(kHelpColumn, ' ');
            nAt = kHelpColumn;
        } else if (nAt > kHelpColumn) {
            help += ' ';
            ++nAt;
        }
        help += word;
        nAt += word.size();
        // For the last word nSpace is text.size(), so nStart passes the end and the loop stops.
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
    // A value of only spaces and tabs counts as empty, as "" does; any other value is kept
    // exactly, spaces included.
    if (value.find_first_not_of(" \t") == std::string_view::npos) {
        message = Usage(FillText(TextId::ArgsNeedsDevice, {pszOption}));
        return false;
    }
    slot = std::string(value);
    return true;
}

// The option getopt_long refused, named as the user wrote it.
std::string Refused(int nReturned, int nOptopt, std::string_view element) {
    // The name is the element up to any '=', so "--count=x" with a fault is reported by its option
    // name alone.
    const std::string name = Quote(element.substr(0, element.find('=')));
    // Because the optstring starts with ':', a required value that is missing comes back as ':'
    // rather than '?'.
    if (nReturned == ':') {
        return Usage(FillText(TextId::ArgsNeedsValue, {name}));
    }
    // getopt_long leaves optopt 0 for an unknown long option.
    if (nOptopt == 0) {
        return Usage(FillText(TextId::ArgsUnrecognized, {name}));
    }
    // A long option given a value it does not take also has a nonzero optopt (its val, possibly
    // above any character), so the element's leading "--" is what tells it apart from an unknown
    // short option.
    if (element.substr(0, 2) == "--") {
        return Usage(FillText(TextId::ArgsTakesNoValue, {name})); // --help=yes
    }
    // Only an unknown short option is left here; optopt is its character.
    return Usage(FillText(TextId::ArgsInvalidOption,
                          {Quote(std::string("-") + static_cast<char>(nOptopt))}));
}

// Reads every option; false with a message at the first one that is
// malformed or unknown.
bool ReadOptions(std::vector<char*>& argv, ProgramArgs& args, Seen& seen, std::string& message) {
    // argv ends with a null pointer, so argc is one less than its size.
    const int argc = static_cast<int>(argv.size()) - 1;
    optind = 0; // a fresh scan, also when called again (tests)
    opterr = 0; // our own one-line messages
    for (;;) {
        // The leading ':' both silences getopt's own reports and makes a missing value return ':'.
        // -i and -o take values; -h and -V do not.
        const int c = getopt_long(argc, argv.data(), ":hVi:o:", kOptions, nullptr);
        if (c == -1) {
            break;
        }
        // An option without a value leaves optarg null; an empty view keeps the checks below
        // uniform.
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
                message = Usage(
                    FillText(TextId::ArgsCount, {std::to_string(kMinMeasureCount),
                                                 std::to_string(kMaxMeasureCount), Quote(value)}));
                return false;
            }
            // Only the first option that needs --measure is remembered, so "--count 3 --format
            // json" without --measure names --count.
            seen.pszMeasureOnly = seen.pszMeasureOnly != nullptr ? seen.pszMeasureOnly : "--count";
            break;
        case kFormat:
            if (!ParseFormat(value, args.format)) {
                message = Usage(FillText(TextId::ArgsFormat, {FormatWords(false), Quote(value)}));
                return false;
            }
            seen.pszMeasureOnly = seen.pszMeasureOnly != nullptr ? seen.pszMeasureOnly : "--format";
            break;
        case kSave:
            // The folder itself is checked when the run starts.
            if (value.empty() || value.size() >= kMaxSavePathBytes) {
                message = Usage(FillText(TextId::ArgsSave, {Quote(value, kMaxQuotedPathChars)}));
                return false;
            }
            // A later --save replaces an earlier one, as later --count, --format, -i and -o values
            // also do.
            args.saveFolder = value;
            seen.pszMeasureOnly = seen.pszMeasureOnly != nullptr ? seen.pszMeasureOnly : "--save";
            break;
        default:
            // The element it stopped at is the one before optind.
            message = Refused(c, optopt, argv[static_cast<size_t>(std::max(optind - 1, 1))]);
            return false;
        }
    }
    // getopt_long moves options ahead of operands, so anything from optind on is an operand or
    // follows "--". The program takes none, and only the first is named.
    if (optind < argc) {
        message =
            Usage(FillText(TextId::ArgsUnexpected, {Quote(argv[static_cast<size_t>(optind)])}));
        return false;
    }
    return true;
}

// One entry of the help's lists: the name in its column, the text beside
// it, wrapped at word boundaries within the line.
std::string HelpEntry(std::string_view name, std::string_view text) {
    constexpr size_t kTextColumn = 22;
    constexpr size_t kLineWidth = 79;
    // The name starts after two spaces, at column 2.
    std::string entry = "  " + std::string(name);
    size_t nColumn = entry.size();
    bool bLineStart = true;
    while (!text.empty()) {
        const size_t nSpace = text.find(' ');
        const std::string_view word = text.substr(0, nSpace);
        text = nSpace == std::string_view::npos ? std::string_view() : text.substr(nSpace + 1);
        // The first word on a line is placed whatever its length; each later word wraps when a
        // space plus the word would pass column 79.
        if (!bLineStart && nColumn + 1 + word.size() > kLineWidth) {
            entry += "\n";
            nColumn = 0;
            bLineStart = true;
        }
        if (bLineStart) {
            // On a fresh line the text is padded to column 22: "  -o, --output DEV" ends at 18 and
            // gets 4 spaces. A name already at or past column 22 gets one space, and continuation
            // lines start from column 0.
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
    return HelpEntry("-i, --input DEV", FillText(TextId::HelpInputOption,
                                                 {ListChoices(InputChoices(), ChoiceList::Plain,
                                                              UserText(TextId::HelpAutoInput))})) +
           HelpEntry("-o, --output DEV",
                     FillText(TextId::HelpOutputOption,
                              {ListChoices(OutputChoices(), ChoiceList::Plain)}));
}

std::string DeviceVariablesHelp() {
    return HelpEntry("TARVO_DISPLAY", ListChoices(DisplayChoices(), ChoiceList::Described)) +
           HelpEntry("TARVO_INPUT",
                     FillText(TextId::HelpInputVariable,
                              {ListChoices(InputChoices(), ChoiceList::Described)})) +
           HelpEntry("TARVO_OUTPUT",
                     FillText(TextId::HelpOutputVariable,
                              {ListChoices(OutputChoices(), ChoiceList::Described)}));
}

} // namespace

ProgramAction ParseProgramArgs(int argc, const char* const* argv, ProgramArgs& args,
                               std::string& message) {
    // args and message are reset first, so a reused object carries nothing over from an earlier
    // call.
    args = ProgramArgs{};
    message.clear();
    // getopt_long may reorder what it is given: it works on a copy.
    std::vector<char*> copy;
    for (int i = 0; i < argc; ++i) {
        copy.push_back(const_cast<char*>(argv[i]));
    }
    // getopt_long expects argv[argc] to be null, as main's own argv is.
    copy.push_back(nullptr);
    Seen seen;
    if (!ReadOptions(copy, args, seen, message)) {
        args.action = ProgramAction::Error;
    } else if (seen.bHelp) {
        args.action = ProgramAction::Help;
    } else if (seen.bVersion) {
        args.action = ProgramAction::Version;
    } else if (seen.bList && seen.bMeasure) {
        message = Usage(UserText(TextId::ArgsListWithMeasure));
        args.action = ProgramAction::Error;
    } else if (seen.pszMeasureOnly != nullptr && !seen.bMeasure) {
        message = Usage(FillText(TextId::ArgsNeedsMeasure, {seen.pszMeasureOnly}));
        args.action = ProgramAction::Error;
    } else if (seen.bSaveConfig && (seen.bMeasure || (!seen.bList && args.input.empty()))) {
        message = Usage(UserText(TextId::ArgsSaveConfig));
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
    // When no action was asked for, action stays Run from the reset, which starts the window; -i
    // or -o alone is Run.
    return args.action;
}

std::string HelpText() {
    // The default count shown is a fresh ProgramArgs's nCount, so the help follows that
    // initializer.
    return FillText(TextId::HelpUsage,
                    {DeviceOptionsHelp(), std::to_string(kMinMeasureCount),
                     std::to_string(kMaxMeasureCount), std::to_string(ProgramArgs{}.nCount),
                     FormatHelp(), KeyHelpText(), DeviceVariablesHelp()});
}

std::string VersionText() {
    // The file version of the program's version record.
    RegisterTarvoResources();
    // The text stays the no-record notice when the version resource is missing or shorter than a
    // VERSION_RECORD.
    const auto bytes =
        ResourceBytes(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(VS_VERSION_INFO), RT_VERSION);
    std::string text = "tarvo " + std::string(UserText(TextId::VersionNoRecord)) + "\n";
    if (bytes && bytes->size() >= sizeof(VERSION_RECORD)) {
        const auto* pRecord = reinterpret_cast<const VERSION_RECORD*>(bytes->data());
        text = "tarvo " + std::to_string(pRecord->dwFileVersionMS >> 16) + "." +
               std::to_string(pRecord->dwFileVersionMS & 0xFFFFu) + "." +
               std::to_string(pRecord->dwFileVersionLS >> 16) + "." +
               std::to_string(pRecord->dwFileVersionLS & 0xFFFFu) + "\n";
    }
    // The licence text follows either form of the first line.
    return text + UserText(TextId::VersionLicence);
}
