/*
 * Tests ParseProgramArgs and the help and version texts. Most cases put "tarvo" in front as
 * argv[0], parse into a fresh ProgramArgs, and compare the returned action, the action stored in
 * the arguments and the one-line message. Settings are compared only for actions that use them.
 * Further tests walk the format and backend tables and check that each entry is named in HelpText.
 * They also check that each format word parses back to its own row and that neither HelpText nor
 * VersionText keeps an unfilled "{n}" place.
 */
#include "app/ProgramArgs.h"

#include "drivers/install/Backends.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

// The defaults match a bare --measure (one measurement, text, no folder), so a case lists only
// what differs. Error cases stop after the message.
struct Case {
    std::vector<const char*> args;
    ProgramAction action;
    const char* message;
    int nCount = 1;
    MeasureFormat format = MeasureFormat::Text;
    const char* pszSave = "";
};

// Builds argv with the program name first, as a real command line has, and traces the arguments so
// that a failing row names itself.
void Check(const Case& c) {
    std::vector<const char*> argv = {"tarvo"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    std::string trace;
    for (const char* psz : c.args) {
        trace += std::string(psz) + " ";
    }
    SCOPED_TRACE(trace);
    ProgramArgs args;
    std::string message;
    EXPECT_EQ(ParseProgramArgs(static_cast<int>(argv.size()), argv.data(), args, message),
              c.action);
    // The action is both returned and stored in args, and the two must agree.
    EXPECT_EQ(args.action, c.action);
    EXPECT_EQ(message, c.message);
    // Count, format and folder are checked only for Measure; for the other actions the test does
    // not pin them.
    if (c.action == ProgramAction::Measure) {
        EXPECT_EQ(args.nCount, c.nCount);
        EXPECT_EQ(args.format, c.format);
        EXPECT_EQ(args.saveFolder, c.pszSave);
    }
}

TEST(ProgramArgs, EachOptionAndTheCombinationsThatMakeSense) {
    // Later values replace earlier ones: "--count 2 --count 3" gives 3. "--meas" and "--form" are
    // taken because each is the start of one option only. In "--count 5 --help", help wins even
    // over the error that --count without --measure would give, and "-hV" counts as both -h and
    // -V.
    const Case cases[] = {
        {{}, ProgramAction::Run, ""},
        {{"--"}, ProgramAction::Run, ""},
        {{"--help"}, ProgramAction::Help, ""},
        {{"-h"}, ProgramAction::Help, ""},
        {{"--version"}, ProgramAction::Version, ""},
        {{"-V"}, ProgramAction::Version, ""},
        {{"--list-devices"}, ProgramAction::ListDevices, ""},
        {{"--measure"}, ProgramAction::Measure, ""},
        {{"--measure", "--count", "5"}, ProgramAction::Measure, "", 5},
        {{"--count=1000", "--measure", "--format=json"},
         ProgramAction::Measure,
         "",
         1000,
         MeasureFormat::Json},
        {{"--measure", "--format", "csv", "--count", "1"},
         ProgramAction::Measure,
         "",
         1,
         MeasureFormat::Csv},
        {{"--measure", "--count", "2", "--count", "3"}, ProgramAction::Measure, "", 3}, // the last
        {{"--meas", "--form", "text"}, ProgramAction::Measure, ""}, // unambiguous prefixes
        {{"--measure", "--"}, ProgramAction::Measure, ""},
        // Help wins over everything it is given with, then the version.
        {{"--help", "--version"}, ProgramAction::Help, ""},
        {{"--version", "-h"}, ProgramAction::Help, ""},
        {{"-hV"}, ProgramAction::Help, ""},
        {{"--version", "--measure"}, ProgramAction::Version, ""},
        {{"--count", "5", "--help"}, ProgramAction::Help, ""},
    };
    for (const Case& c : cases) {
        Check(c);
    }
}

TEST(ProgramArgs, AMistakeIsOneLineNamingIt) {
    // Each message is one line, "tarvo: ... (try --help)". An unknown long option is
    // "unrecognized", even with "=value", while an unknown short one is "invalid". Errors beat
    // help, as in "--help --bogus". After "--" every word is an argument. A newline inside an
    // argument is printed as \x0a. --count accepts only the whole numbers 1 to 1000, so "3x" and
    // "-2" fail as they stand.
    const Case cases[] = {
        {{"--verbose"},
         ProgramAction::Error,
         "tarvo: unrecognized option '--verbose' (try --help)"},
        {{"--verbose=3"},
         ProgramAction::Error,
         "tarvo: unrecognized option '--verbose' (try --help)"},
        {{"-x"}, ProgramAction::Error, "tarvo: invalid option '-x' (try --help)"},
        {{"--help", "--bogus"},
         ProgramAction::Error,
         "tarvo: unrecognized option '--bogus' (try --help)"},
        {{"--help=yes"},
         ProgramAction::Error,
         "tarvo: option '--help' takes no value (try --help)"},
        {{"x"}, ProgramAction::Error, "tarvo: unexpected argument 'x' (try --help)"},
        {{"--help", "x"}, ProgramAction::Error, "tarvo: unexpected argument 'x' (try --help)"},
        {{"--", "--help"},
         ProgramAction::Error,
         "tarvo: unexpected argument '--help' (try --help)"},
        {{"a\nb"}, ProgramAction::Error, "tarvo: unexpected argument 'a\\x0ab' (try --help)"},
        {{"--measure", "--count"},
         ProgramAction::Error,
         "tarvo: option '--count' needs a value (try --help)"},
        {{"--measure", "--count", "0"},
         ProgramAction::Error,
         "tarvo: --count takes a whole number from 1 to 1000, not '0' (try --help)"},
        {{"--measure", "--count=1001"},
         ProgramAction::Error,
         "tarvo: --count takes a whole number from 1 to 1000, not '1001' (try --help)"},
        {{"--measure", "--count", "3x"},
         ProgramAction::Error,
         "tarvo: --count takes a whole number from 1 to 1000, not '3x' (try --help)"},
        {{"--measure", "--count", "-2"},
         ProgramAction::Error,
         "tarvo: --count takes a whole number from 1 to 1000, not '-2' (try --help)"},
        {{"--measure", "--format", "xml"},
         ProgramAction::Error,
         "tarvo: --format takes text, json or csv, not 'xml' (try --help)"},
        {{"--count", "3"}, ProgramAction::Error, "tarvo: --count goes with --measure (try --help)"},
        {{"--format", "json", "--list-devices"},
         ProgramAction::Error,
         "tarvo: --format goes with --measure (try --help)"},
        {{"--list-devices", "--measure"},
         ProgramAction::Error,
         "tarvo: --list-devices and --measure do not go together (try --help)"},
        {{"--list"}, ProgramAction::ListDevices, ""}, // a prefix of one option only
        {{"--measure", "--save", "/tmp/lags"},
         ProgramAction::Measure,
         "",
         1,
         MeasureFormat::Text,
         "/tmp/lags"},
        {{"--save=a b", "--measure"}, ProgramAction::Measure, "", 1, MeasureFormat::Text, "a b"},
        {{"--save", "/tmp"},
         ProgramAction::Error,
         "tarvo: --save goes with --measure (try --help)"},
        {{"--measure", "--save="},
         ProgramAction::Error,
         "tarvo: --save takes a folder, not '' (try --help)"},
    };
    for (const Case& c : cases) {
        Check(c);
    }
}

// The same ProgramArgs is reused. If the second parse did not reset it, the count, format and
// folder would still be 7, csv and "/tmp".
TEST(ProgramArgs, ParsingAgainStartsAfresh) {
    const char* first[] = {"tarvo",    "--measure", "--count", "7",
                           "--format", "csv",       "--save",  "/tmp"};
    const char* second[] = {"tarvo", "--measure"};
    ProgramArgs args;
    std::string message;
    ASSERT_EQ(ParseProgramArgs(8, first, args, message), ProgramAction::Measure);
    ASSERT_EQ(ParseProgramArgs(2, second, args, message), ProgramAction::Measure);
    EXPECT_EQ(args.nCount, 1);
    EXPECT_EQ(args.format, MeasureFormat::Text);
    EXPECT_EQ(args.saveFolder, "");
}

// Each word is looked for as a substring. The exit codes are padded with two spaces on each side
// so that, for example, "1" is not found inside "1000" or "141".
TEST(ProgramArgs, HelpNamesEveryOptionVariableAndExitCode) {
    const std::string help = HelpText();
    for (const char* word : {"--help",
                             "-V, --version",
                             "--list-devices",
                             "--measure",
                             "--count N",
                             "1..1000",
                             "--format F",
                             "--save DIR",
                             "text (default), json or csv",
                             "TARVO_DISPLAY",
                             "TARVO_INPUT",
                             "TARVO_OUTPUT",
                             "TARVO_ALSA_CONFIG",
                             "TARVO_SIM",
                             "ref=<0..1000>ms",
                             "meas=<0..1000>ms",
                             "level=<-120..0>dB",
                             "noise=<-120..0>dB",
                             "noise=off",
                             "gauss=",
                             "TARVO_SCREENSHOT",
                             "TARVO_TIMINGS",
                             "TARVO_INSTANCE_DIR",
                             "Space, Enter",
                             "Ctrl+C",
                             "Escape",
                             "Ctrl+Q",
                             "898 ms",
                             "Exit status:",
                             "  0  ",
                             "  1  ",
                             "  2  ",
                             "  74  ",
                             "  141  "}) {
        EXPECT_NE(help.find(word), std::string::npos) << word;
    }
    // It fits a terminal.
    size_t nStart = 0;
    // nStart..nEnd spans one line without its newline. Each such line must fit in 80 columns.
    for (size_t nEnd = help.find('\n'); nEnd != std::string::npos;
         nStart = nEnd + 1, nEnd = help.find('\n', nStart)) {
        EXPECT_LE(nEnd - nStart, 80u) << help.substr(nStart, nEnd - nStart);
    }
}

// The device choices come from the backends' tables: each row is in the
// help with what it is, however the lines are wrapped.
// A format is its row: --format takes its word, an unknown word's error and
// --help name it with its note, and its writer prints every measurement.
TEST(ProgramArgs, EveryOutputFormatIsTakenListedAndWritten) {
    std::string rejected;
    ProgramArgs args;
    const char* const unknown[] = {"tarvo", "--measure", "--format", "?"};
    // "?" is no format, so the error in rejected lists every accepted word; below, each word must
    // follow a space in it.
    ASSERT_EQ(ParseProgramArgs(4, unknown, args, rejected), ProgramAction::Error);
    // --help as one line, so that a note wrapped anywhere is still found.
    std::string help;
    // Newlines and spaces become one space, and leading ones are dropped, so a note wrapped across
    // lines still matches as a single string.
    for (const char c : HelpText()) {
        if (c != '\n' && c != ' ') {
            help += c;
        } else if (!help.empty() && help.back() != ' ') {
            help += ' ';
        }
    }
    for (const OutputFormat& format : OutputFormats()) {
        const std::string word(format.word);
        SCOPED_TRACE(word);
        const char* const argv[] = {"tarvo", "--measure", "--format", word.c_str()};
        std::string message;
        ASSERT_EQ(ParseProgramArgs(4, argv, args, message), ProgramAction::Measure);
        EXPECT_EQ(args.format, FormatOf(format));
        // Comparing addresses shows that the enum and the table row map to each other in both
        // directions, not merely to an equal copy.
        EXPECT_EQ(&OutputFormatOf(FormatOf(format)), &format);
        EXPECT_NE(rejected.find(" " + word), std::string::npos) << rejected;
        EXPECT_NE(help.find(" " + word), std::string::npos);
        EXPECT_NE(help.find(std::string(format.note)), std::string::npos);
        ASSERT_NE(format.pWriter, nullptr);
        const ReportSetting setting{FormatOf(format), "in", "out"};
        // A default ImpulseResult as measurement 1 must still produce some output from every
        // format's writer.
        EXPECT_FALSE(format.pWriter->entry(setting, 1, ImpulseResult{}, "").empty());
    }
}

TEST(ProgramArgs, HelpDescribesEveryBackend) {
    std::string help;
    // Each newline becomes a space unless one is already last, and a space right after a space is
    // dropped, so runs of white space shrink to one space.
    for (const char c : HelpText()) {
        if (c == '\n' || (c == ' ' && !help.empty() && help.back() == ' ')) {
            help += help.empty() || help.back() == ' ' ? "" : " ";
        } else {
            help += c;
        }
    }
    const auto shows = [&help](const auto& choices) {
        for (const auto& choice : choices) {
            // The option word is followed directly by its placeholder, as the help prints it, and
            // the description is looked for in its UserText form.
            const std::string word = std::string(choice.word) + std::string(choice.placeholder);
            EXPECT_NE(help.find(word), std::string::npos) << word;
            EXPECT_NE(help.find(UserText(choice.description)), std::string::npos)
                << UserText(choice.description);
        }
    };
    shows(InputChoices());
    shows(OutputChoices());
    shows(DisplayChoices());
}

TEST(ProgramArgs, VersionIsTheVersionRecordsWithTheCopyright) {
    const std::string version = VersionText();
    EXPECT_EQ(version.substr(0, version.find('\n')), "tarvo 1.0.0.1");
    EXPECT_NE(version.find("\nCopyright (C) 2026 Tarvo developers\n"), std::string::npos);
    // The licence line agrees with the package's copyright file.
    EXPECT_NE(version.find("\nLicense: proprietary"), std::string::npos);
}

// The help is worded with numbered places filled from the tables; one left
// without its argument would print as "{4}". No line of it has a brace.
TEST(ProgramArgs, HelpAndVersionLeaveNoPlaceUnfilled) {
    // Any brace, opening or closing, means a place was left unfilled or its braces were printed.
    for (const std::string& text : {HelpText(), VersionText()}) {
        EXPECT_EQ(text.find_first_of("{}"), std::string::npos) << text;
    }
}

} // namespace

TEST(ProgramArgs, DevicesAndSavingThem) {
    struct DeviceCase {
        std::vector<const char*> args;
        ProgramAction action;
        const char* input;
        const char* output;
        bool bSave;
        const char* message;
    };
    // "-isim" takes its value attached, like "--input=auto". --save-config keeps ListDevices with
    // --list-devices and turns an --input run into SaveConfig. Alongside only --output, or
    // alongside --measure, it is an error. An empty or blank device name fails at parse time.
    const DeviceCase cases[] = {
        {{"-i", "alsa:hw:CARD=USB,DEV=0"},
         ProgramAction::Run,
         "alsa:hw:CARD=USB,DEV=0",
         "",
         false,
         ""},
        {{"--input=auto", "-o", "null"}, ProgramAction::Run, "auto", "null", false, ""},
        {{"-isim", "--output", "sim", "--measure"},
         ProgramAction::Measure,
         "sim",
         "sim",
         false,
         ""},
        {{"--list-devices", "--save-config"}, ProgramAction::ListDevices, "", "", true, ""},
        {{"--input", "alsa:x", "--save-config"}, ProgramAction::SaveConfig, "alsa:x", "", true, ""},
        {{"--save-config", "-i", "auto", "-o", "alsa:y"},
         ProgramAction::SaveConfig,
         "auto",
         "alsa:y",
         true,
         ""},
        // The values are checked where the variables are (an unknown one
        // is a configuration error there), but a device must be named.
        {{"--input", ""},
         ProgramAction::Error,
         "",
         "",
         false,
         "tarvo: --input needs a device, e.g. alsa:hw:CARD=USB,DEV=0 (try --help)"},
        {{"-o", " "},
         ProgramAction::Error,
         "",
         "",
         false,
         "tarvo: --output needs a device, e.g. alsa:hw:CARD=USB,DEV=0 (try --help)"},
        {{"-i"},
         ProgramAction::Error,
         "",
         "",
         false,
         "tarvo: option '-i' needs a value (try --help)"},
        {{"--save-config"},
         ProgramAction::Error,
         "",
         "",
         false,
         "tarvo: --save-config goes with --list-devices or --input (try --help)"},
        {{"-o", "null", "--save-config"},
         ProgramAction::Error,
         "",
         "",
         false,
         "tarvo: --save-config goes with --list-devices or --input (try --help)"},
        {{"--measure", "-i", "sim", "--save-config"},
         ProgramAction::Error,
         "",
         "",
         false,
         "tarvo: --save-config goes with --list-devices or --input (try --help)"},
    };
    for (const DeviceCase& c : cases) {
        std::vector<const char*> argv = {"tarvo"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        SCOPED_TRACE(testing::PrintToString(c.args));
        ProgramArgs args;
        std::string message;
        EXPECT_EQ(ParseProgramArgs(static_cast<int>(argv.size()), argv.data(), args, message),
                  c.action);
        EXPECT_EQ(message, c.message);
        // The device fields and the save flag are compared only when parsing succeeded.
        if (c.action != ProgramAction::Error) {
            EXPECT_EQ(args.input, c.input);
            EXPECT_EQ(args.output, c.output);
            EXPECT_EQ(args.bSaveConfig, c.bSave);
        }
    }
}
