/*
 * Tests the user configuration file. It checks where UserConfigPath places the file, how
 * ParseConfigText reads the input and output keys and words its refusals, how ReadUserConfig
 * treats missing, non-regular and oversized files, and how SaveUserConfig rewrites the file. Text
 * parsing runs on strings with an invented path. The ConfigFolder fixture gives the file-system
 * tests a fresh folder under /tmp and removes it afterwards. Each refusal is expected as one line
 * of the form path:line: message, and a refused parse must leave the choices it was given
 * unchanged.
 */
#include "drivers/config/ConfigFile.h"

#include "drivers/install/Backends.h"
#include "platform/text/Quote.h"

#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// xdg and home are the two environment values; a null, empty or relative xdg falls back to
// home/.config, and with no home or a relative one the path is empty.
TEST(ConfigFile, WhereTheFileIs) {
    struct Case {
        const char* xdg;
        const char* home;
        const char* path;
    };
    const Case cases[] = {
        {"/x/cfg", "/home/u", "/x/cfg/tarvo/tarvo.conf"},
        {nullptr, "/home/u", "/home/u/.config/tarvo/tarvo.conf"},
        {"", "/home/u", "/home/u/.config/tarvo/tarvo.conf"},
        {"relative", "/home/u", "/home/u/.config/tarvo/tarvo.conf"}, // ignored, as the rules say
        {nullptr, nullptr, ""},
        {nullptr, "rel", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(UserConfigPath(c.xdg, c.home), c.path) << (c.xdg ? c.xdg : "(null)");
    }
}

TEST(ConfigFile, ReadsTheTwoKeysAroundCommentsAndBlankLines) {
    FileDeviceChoices choices;
    std::string error;
    ASSERT_TRUE(ParseConfigText(NamedBackends(),
                                "# mine\n\n  input =  alsa:hw:CARD=USB,DEV=0 \r\n"
                                "\t# output = null\noutput=alsa:hw:1,0",
                                "/c/tarvo.conf", choices, error))
        << error;
    EXPECT_EQ(choices.input, "alsa:hw:CARD=USB,DEV=0");
    EXPECT_EQ(choices.nInputLine, 3);
    EXPECT_EQ(choices.output, "alsa:hw:1,0");
    EXPECT_EQ(choices.nOutputLine, 5);
    EXPECT_EQ(choices.path, "/c/tarvo.conf");

    // Reuses the choices filled by the first parse; the expectations show that parsing empty text
    // resets the input and its line rather than keeping them.
    ASSERT_TRUE(ParseConfigText(NamedBackends(), "", "/c/tarvo.conf", choices, error));
    EXPECT_TRUE(choices.input.empty());
    EXPECT_EQ(choices.nInputLine, 0);
}

TEST(ConfigFile, AMalformedLineIsOneLineNamingFileAndLine) {
    struct Case {
        std::string text;
        const char* message;
    };
    // Keys match case-sensitively, so "Input" is unknown, and a repeated key names both of its
    // lines. Values go through the same backend rules as the variables, with the key in place of
    // the variable name. The NUL case is built with an explicit length so the byte stays in the
    // text, and the message shows it as \x00.
    const Case cases[] = {
        {"input alsa:hw:0", "/c/t.conf:1: expected key = value, not 'input alsa:hw:0'"},
        {"# ok\ninputs = sim", "/c/t.conf:2: unknown key 'inputs' (input and output are known)"},
        {"Input = sim", "/c/t.conf:1: unknown key 'Input' (input and output are known)"},
        {"input = sim\n\ninput = none", "/c/t.conf:3: input is given twice (also on line 1)"},
        {"output =", "/c/t.conf:1: output needs a value, e.g. alsa:hw:CARD=USB,DEV=0"},
        {"input = auto",
         "/c/t.conf:1: input='auto': accepts sim (the default), none or alsa:<pcm>"},
        {"output = none",
         "/c/t.conf:1: output='none': accepts sim (the default), null or alsa:<pcm>"},
        {"input = alsa:", "/c/t.conf:1: input='alsa:': alsa: needs a PCM name after it, e.g. "
                          "alsa:hw:CARD=USB,DEV=0 (see tarvo --list-devices)"},
        {std::string("input = si\0m", 12),
         "/c/t.conf:1: expected key = value, not 'input = si\\x00m'"},
        {"input = \x1b[2J", "/c/t.conf:1: input='\\x1b[2J': accepts sim (the default), none or "
                            "alsa:<pcm>"},
    };
    for (const Case& c : cases) {
        FileDeviceChoices choices;
        // Seeded so the last expectation can tell that a refused parse wrote nothing into choices.
        choices.input = "kept";
        std::string error;
        EXPECT_FALSE(ParseConfigText(NamedBackends(), c.text, "/c/t.conf", choices, error))
            << c.text;
        EXPECT_EQ(error, c.message);
        EXPECT_EQ(choices.input, "kept") << "a refused file names nothing";
    }
}

TEST(ConfigFile, AHostilePathIsShownShortAndOnOneLine) {
    // A path of over 100000 bytes, far beyond the 300-byte message limit checked below.
    const std::string longPath = "/" + std::string(100000, 'd') + "/tarvo.conf";
    FileDeviceChoices choices;
    std::string error;
    // One path carries control bytes and a newline, the other is the long one; in the message each
    // must come out short and printable.
    for (const std::string& path : {std::string("/h/\x1b[2J\n/tarvo.conf"), longPath}) {
        EXPECT_FALSE(ParseConfigText(NamedBackends(), "bad", path, choices, error));
        EXPECT_LT(error.size(), 300u);
        EXPECT_FALSE(HasControlChars(error)) << error;
    }
    // Too long a name for the system is refused, not taken for no file.
    EXPECT_FALSE(ReadUserConfig(NamedBackends(), longPath, choices, error));
    EXPECT_LT(error.size(), 300u);
}

// Fixture giving each test its own folder, made by mkdtemp and removed whole in TearDown.
class ConfigFolder : public testing::Test {
protected:
    void SetUp() override {
        // mkdtemp rewrites the XXXXXX in place, so the template must be a writable array.
        char tmpl[] = "/tmp/tarvo-config-test-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        m_dir = tmpl;
    }
    // The result of system is discarded, so a failed removal does not fail the test.
    void TearDown() override { (void)std::system(("rm -rf '" + m_dir + "'").c_str()); }
    // Reads the whole file into a string; a file that will not open gives an empty string.
    std::string Slurp(const std::string& path) {
        std::ifstream in(path);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::string m_dir;
};

TEST_F(ConfigFolder, NoFileNamesNothingAndWhatIsNoFileIsRefused) {
    FileDeviceChoices choices;
    std::string error;
    // A path whose folders do not exist counts as no file: it is accepted and nothing is chosen.
    EXPECT_TRUE(ReadUserConfig(NamedBackends(), m_dir + "/none/tarvo/tarvo.conf", choices, error))
        << error;
    EXPECT_TRUE(choices.input.empty());

    ASSERT_EQ(mkdir((m_dir + "/folder").c_str(), 0700), 0);
    EXPECT_FALSE(ReadUserConfig(NamedBackends(), m_dir + "/folder", choices, error));
    EXPECT_NE(error.find(m_dir + "/folder: "), std::string::npos) << error;

    // Opening a FIFO for reading would block until a writer came, so the read must refuse it
    // without waiting.
    ASSERT_EQ(mkfifo((m_dir + "/fifo").c_str(), 0600), 0);
    EXPECT_FALSE(ReadUserConfig(NamedBackends(), m_dir + "/fifo", choices, error))
        << "refused, not waited on";

    // One byte over kMaxConfigFileBytes, all comment characters, so size is the only possible
    // reason for the refusal.
    std::ofstream(m_dir + "/huge") << std::string(kMaxConfigFileBytes + 1, '#');
    EXPECT_FALSE(ReadUserConfig(NamedBackends(), m_dir + "/huge", choices, error));
    EXPECT_NE(error.find(m_dir + "/huge: "), std::string::npos) << error;
}

TEST_F(ConfigFolder, SavingKeepsTheUsersLinesAndReadsBack) {
    const std::string path = m_dir + "/cfg/tarvo/tarvo.conf";
    std::string error;
    // Neither cfg nor cfg/tarvo exists yet, so the save has to create both.
    ASSERT_TRUE(SaveUserConfig(path, "alsa:hw:CARD=A,DEV=0", "alsa:hw:CARD=A,DEV=0", error))
        << error;
    struct stat st {};
    ASSERT_EQ(stat((m_dir + "/cfg/tarvo").c_str(), &st), 0);
    // The 0777 mask drops the file-type bits and compares only the permissions.
    EXPECT_EQ(st.st_mode & 0777, 0700u) << "the folders it makes are the user's alone";

    // The user's own comments and the order stay, an output not given
    // stays as it was, and what would not read again becomes a comment.
    std::ofstream(path) << "# studio\noutput = null\ninput = sim\nspeed = 2\n# end\ninput = none\n"
                           "input alsa:x";
    // An empty output leaves the existing output line as it is.
    ASSERT_TRUE(SaveUserConfig(path, "alsa:hw:CARD=B,DEV=0", "", error)) << error;
    // Traced: the first input line takes the new value; the unknown speed line, the second input
    // and the malformed line become comments; the comment lines and the output keep their places;
    // and the last line gains a trailing newline.
    EXPECT_EQ(Slurp(path), "# studio\noutput = null\ninput = alsa:hw:CARD=B,DEV=0\n# speed = 2\n"
                           "# end\n# input = none\n# input alsa:x\n");

    FileDeviceChoices choices;
    ASSERT_TRUE(ReadUserConfig(NamedBackends(), path, choices, error)) << error;
    EXPECT_EQ(choices.input, "alsa:hw:CARD=B,DEV=0");
    EXPECT_EQ(choices.output, "null");
    int nEntries = 0;
    DIR* pDir = opendir((m_dir + "/cfg/tarvo").c_str());
    ASSERT_NE(pDir, nullptr);
    while (const dirent* pEntry = readdir(pDir)) {
        // Names starting with a dot are not counted, which skips . and .., so a count of 1 means
        // tarvo.conf stands alone.
        nEntries += pEntry->d_name[0] != '.' ? 1 : 0;
    }
    closedir(pDir);
    EXPECT_EQ(nEntries, 1) << "no new file is left beside it";
}

TEST_F(ConfigFolder, WhatCannotBeReplacedIsLeftAlone) {
    const std::string path = m_dir + "/tarvo.conf";
    // With a FIFO at the file's path the save must fail, lstat must still find the FIFO there, and
    // the error must name the path.
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    std::string error;
    EXPECT_FALSE(SaveUserConfig(path, "sim", "", error));
    struct stat st {};
    ASSERT_EQ(lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_NE(error.find(path), std::string::npos) << error;
}

} // namespace
