/*
 * Tests the parsing behind the driver configuration: simulator scene parameters, the input, output
 * and display choices, and how an automatic display resolves from the environment. It also checks
 * how ReadDriverConfig ranks a command-line option, an environment variable and the configuration
 * file. ScopedEnv sets or clears TARVO_INPUT and TARVO_OUTPUT for one case and then restores them,
 * so cases do not leak into each other. Each error must name where the bad value came from and
 * stay short, printable and on one line.
 */
#include "drivers/config/DriverConfig.h"

#include "drivers/install/Backends.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

TEST(DriverConfig, DefaultSceneGivesTenMillisecondsToTheSample) {
    SceneParams p;
    // The default delays differ by 441 samples, which is 10 ms at 44100 samples per second.
    EXPECT_EQ(p.MeasDelaySamples() - p.RefDelaySamples(), 441);
}

TEST(DriverConfig, ChoicesAcceptTheirWordsAndRejectTheRest) {
    InputKind in = InputKind::None;
    OutputKind out = OutputKind::Null;
    std::string error;
    // An empty input selects Sim and spaces around a word are trimmed; matching is case-sensitive,
    // so "Sim" is refused further down.
    EXPECT_TRUE(ParseInputChoice(NamedBackends(), "", in, error));
    EXPECT_EQ(in, InputKind::Sim);
    EXPECT_TRUE(ParseInputChoice(NamedBackends(), "none", in, error));
    EXPECT_EQ(in, InputKind::None);
    EXPECT_TRUE(ParseOutputChoice(NamedBackends(), " sim ", out, error));
    EXPECT_EQ(out, OutputKind::Sim);
    EXPECT_TRUE(ParseOutputChoice(NamedBackends(), "null", out, error));
    EXPECT_EQ(out, OutputKind::Null);

    EXPECT_FALSE(ParseInputChoice(NamedBackends(), "Sim", in, error));
    EXPECT_NE(error.find("TARVO_INPUT"), std::string::npos);
    EXPECT_EQ(error.find('\n'), std::string::npos);
    EXPECT_FALSE(ParseOutputChoice(NamedBackends(), "speaker", out, error));
    EXPECT_NE(error.find("TARVO_OUTPUT"), std::string::npos);
}

TEST(DriverConfig, SceneItemsParseWithOrWithoutUnits) {
    SceneParams p;
    std::string error;
    // Items are separated by commas with optional spaces, the ms and dB units may be left off, and
    // off switches noise off.
    ASSERT_TRUE(ParseSceneParams("ref=2ms, meas=102.5, level=-12dB,noise=off", p, error)) << error;
    EXPECT_DOUBLE_EQ(p.dRefDelayMs, 2.0);
    EXPECT_DOUBLE_EQ(p.dMeasDelayMs, 102.5);
    EXPECT_DOUBLE_EQ(p.dLevelDb, -12.0);
    EXPECT_FALSE(p.bNoise);
    // A later parse changes only the items it names: noise=-60dB switches noise on and sets its
    // level.
    ASSERT_TRUE(ParseSceneParams("noise=-60dB", p, error));
    EXPECT_TRUE(p.bNoise);
    EXPECT_DOUBLE_EQ(p.dNoiseDb, -60.0);
    EXPECT_DOUBLE_EQ(p.dRefDelayMs, 2.0); // items not named keep their value
    EXPECT_FALSE(p.bGauss);
    ASSERT_TRUE(ParseSceneParams("gauss=-45.5dB", p, error)) << error;
    EXPECT_TRUE(p.bGauss);
    EXPECT_DOUBLE_EQ(p.dGaussDb, -45.5);
    EXPECT_TRUE(p.bNoise); // the two kinds of noise are set apart
    ASSERT_TRUE(ParseSceneParams("gauss=off", p, error));
    EXPECT_FALSE(p.bGauss);
}

TEST(DriverConfig, RoomItemsNameAPresetALoudspeakerAndAnInvertedInput) {
    struct Case {
        const char* value;
        int nRoom; // room::FindRoomPreset of the name
        double dHighPassHz;
        int nOrder;
        int nInvert;
    };
    // speaker takes a cutoff in Hz and an optional order after a slash, e.g. "300/4" gives 300 Hz
    // of order 4; with no order it is 2, and with no speaker item the cutoff stays 0.
    const Case cases[] = {
        {"room=hall", room::FindRoomPreset("hall"), 0.0, 2, 0},
        {"room=living,speaker=100Hz", room::FindRoomPreset("living"), 100.0, 2, 0},
        {"room = wall , speaker=300/4, invert=1", room::FindRoomPreset("wall"), 300.0, 4, 1},
        {"speaker=40Hz/2,invert=2,room=column", room::FindRoomPreset("column"), 40.0, 2, 2},
        {"room=floor,speaker=1000", room::FindRoomPreset("floor"), 1000.0, 2, 0},
        {"room=classroom", room::FindRoomPreset("classroom"), 0.0, 2, 0},
    };
    for (const Case& c : cases) {
        SceneParams p;
        std::string error;
        ASSERT_TRUE(ParseSceneParams(c.value, p, error)) << c.value << ": " << error;
        // The >= 0 check stops a case passing only because the parser and FindRoomPreset give the
        // same non-preset value.
        EXPECT_GE(p.nRoom, 0) << c.value;
        EXPECT_EQ(p.nRoom, c.nRoom) << c.value;
        EXPECT_DOUBLE_EQ(p.speaker.dHighPassHz, c.dHighPassHz) << c.value;
        EXPECT_EQ(p.speaker.nHighPassOrder, c.nOrder) << c.value;
        EXPECT_EQ(p.nInvert, c.nInvert) << c.value;
    }
}

TEST(DriverConfig, MalformedSceneIsRefusedWhole) {
    // Each string breaks one rule. For example, speaker=20 and speaker=2000Hz fall outside the 40
    // to 1000 Hz cutoffs accepted above, order 3 fails where 2 and 4 pass, and invert=3 exceeds
    // the accepted 0 to 2.
    const char* bad[] = {
        "ref",           "ref=",         "ref=abc",    "ref=5s",     "ref=-1",
        "meas=1001ms",   "level=3dB",    "noise=loud", "speed=2",    "ref=1ms;meas=2ms",
        "ref=nan",       "level=-inf",   "gauss=1dB",  "gauss=loud", "gauss=",
        "room=cave",     "room=",        "room",       "speaker=20", "speaker=2000Hz",
        "speaker=100/3", "speaker=100/", "speaker=/4", "invert=3",   "invert=",
        "invert=12"};
    for (const char* value : bad) {
        SceneParams p;
        std::string error;
        EXPECT_FALSE(ParseSceneParams(value, p, error)) << value;
        EXPECT_NE(error.find("TARVO_SIM"), std::string::npos) << value;
        // Refusal is whole: the reference delay must keep its default, even where a valid ref item
        // came before the bad part.
        EXPECT_DOUBLE_EQ(p.dRefDelayMs, SceneParams{}.dRefDelayMs) << value;
    }
}

TEST(DriverConfig, ABadValueIsQuotedShortAndPrintableOnOneLine) {
    struct Case {
        const char* name;
        std::string value;
    };
    // The control-byte value is built with its length of 9 so every byte, including 0xff, is kept.
    const Case cases[] = {
        {"newline", "ref=1ms\nmeas=2ms"},
        {"huge", "ref=" + std::string(120 * 1024, '9')},
        {"control bytes", std::string("ref=\x1b[2J\x7f\xff", 9)},
    };
    for (const Case& c : cases) {
        SceneParams p;
        std::string error;
        EXPECT_FALSE(ParseSceneParams(c.value, p, error)) << c.name;
        EXPECT_LT(error.size(), 300u) << c.name;
        // Every byte must be printable ASCII; char may be signed, so a raw 0xff would be negative
        // and fail the >= 0x20 test.
        for (const char ch : error) {
            EXPECT_TRUE(ch >= 0x20 && ch < 0x7F) << c.name << ": " << error;
        }
        InputKind kind = InputKind::Sim;
        // The same value given as an input choice must also produce a short message with no
        // newline.
        EXPECT_FALSE(ParseInputChoice(NamedBackends(), c.value, kind, error)) << c.name;
        EXPECT_LT(error.size(), 300u) << c.name;
        EXPECT_EQ(error.find('\n'), std::string::npos) << c.name;
    }
}

} // namespace

// Auto becomes Sdl when either display value is non-empty and Headless when both are null or
// empty; an explicit Sdl or Headless is kept whatever the environment holds.
TEST(DriverConfig, DisplayChoiceAndWhatAutoBecomes) {
    DisplayKind kind = DisplayKind::Sdl;
    std::string error;
    EXPECT_TRUE(ParseDisplayChoice(NamedBackends(), "", kind, error));
    EXPECT_EQ(kind, DisplayKind::Auto);
    EXPECT_TRUE(ParseDisplayChoice(NamedBackends(), "headless", kind, error));
    EXPECT_EQ(kind, DisplayKind::Headless);
    EXPECT_FALSE(ParseDisplayChoice(NamedBackends(), "dummy", kind, error));
    EXPECT_EQ(error, "TARVO_DISPLAY='dummy': accepts auto (the default), sdl or headless");

    struct Case {
        DisplayKind chosen;
        const char* display;
        const char* wayland;
        DisplayKind expected;
    };
    const Case cases[] = {
        {DisplayKind::Auto, ":0", nullptr, DisplayKind::Sdl},
        {DisplayKind::Auto, nullptr, "wayland-0", DisplayKind::Sdl},
        {DisplayKind::Auto, "", "", DisplayKind::Headless},
        {DisplayKind::Auto, nullptr, nullptr, DisplayKind::Headless},
        {DisplayKind::Headless, ":0", nullptr, DisplayKind::Headless},
        {DisplayKind::Sdl, nullptr, nullptr, DisplayKind::Sdl},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ResolveDisplay(c.chosen, c.display, c.wayland), c.expected);
    }
}

namespace {

// Sets or unsets a variable for one scope.
class ScopedEnv {
public:
    // Copies the old value into a string, because the pointer from getenv may be invalidated by
    // the setenv below.
    ScopedEnv(const char* name, const char* value) : m_name(name) {
        const char* old = std::getenv(name);
        m_bHad = old != nullptr;
        m_old = m_bHad ? old : "";
        if (value != nullptr) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    // Restores the old value, or unsets the variable if it had none.
    ~ScopedEnv() {
        if (m_bHad) {
            setenv(m_name, m_old.c_str(), 1);
        } else {
            unsetenv(m_name);
        }
    }

private:
    // Only the pointer is kept, so the name must outlive the object; the string literals passed
    // here do.
    const char* m_name;
    bool m_bHad = false;
    std::string m_old;
};

} // namespace

TEST(DriverConfig, OptionThenVariableThenFileThenTheSimulator) {
    struct Case {
        const char* option;
        const char* variable; // null: unset
        const char* file;
        InputKind kind;
        const char* pcm;
        const char* from; // what a message about the input names
    };
    // Precedence runs option, then a non-empty variable, then the file, then the simulator, and an
    // empty variable counts as unset. inputFrom names the winning source, with the file's path and
    // line. The option auto gives Alsa with no PCM and sets bInputAuto.
    const Case cases[] = {
        {"", nullptr, "", InputKind::Sim, "", "TARVO_INPUT"},
        {"", nullptr, "alsa:hw:CARD=F,DEV=0", InputKind::Alsa, "hw:CARD=F,DEV=0",
         "/c/tarvo.conf:2: input"},
        {"", "none", "alsa:hw:CARD=F,DEV=0", InputKind::None, "", "TARVO_INPUT"},
        {"", "", "alsa:hw:CARD=F,DEV=0", InputKind::Alsa, "hw:CARD=F,DEV=0",
         "/c/tarvo.conf:2: input"}, // empty: not set
        {"sim", "none", "alsa:hw:CARD=F,DEV=0", InputKind::Sim, "", "--input"},
        {"alsa:hw:CARD=O,DEV=0", "alsa:v", "", InputKind::Alsa, "hw:CARD=O,DEV=0", "--input"},
        {"auto", "none", "", InputKind::Alsa, "", "--input"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.option) + "|" + (c.variable ? c.variable : "-") + "|" + c.file);
        const ScopedEnv input("TARVO_INPUT", c.variable);
        // TARVO_OUTPUT is cleared so the output always comes from the file, as the last two checks
        // expect.
        const ScopedEnv output("TARVO_OUTPUT", nullptr);
        FileDeviceChoices file;
        file.path = "/c/tarvo.conf";
        file.input = c.file;
        file.nInputLine = 2;
        file.output = "null";
        file.nOutputLine = 3;
        DriverConfig config;
        std::string error;
        ASSERT_TRUE(ReadDriverConfig(NamedBackends(), {c.option, ""}, file, config, error))
            << error;
        EXPECT_EQ(config.input, c.kind);
        EXPECT_EQ(config.inputPcm, c.pcm);
        EXPECT_EQ(config.bInputAuto, std::string(c.option) == "auto");
        EXPECT_EQ(config.inputFrom, c.from);
        EXPECT_EQ(config.output, OutputKind::Null) << "the file's output, named by nothing else";
        EXPECT_EQ(config.outputFrom, "/c/tarvo.conf:3: output");
    }
}

TEST(DriverConfig, ABadChoiceNamesWhereItCameFrom) {
    struct Case {
        DeviceOptions options;
        const char* variable;
        const char* message;
    };
    // The option's list includes auto, which the variable's list lacks. Because a good option
    // wins, the bad variable is never read and the error stays empty.
    const Case cases[] = {
        {{"mic", ""}, "sim", "--input='mic': accepts sim (the default), none, alsa:<pcm> or auto"},
        {{"", "speaker"},
         nullptr,
         "--output='speaker': accepts sim (the default), null or alsa:<pcm>"},
        {{"", ""}, "mic", "TARVO_INPUT='mic': accepts sim (the default), none or alsa:<pcm>"},
        // The option outranks a bad variable: it is not even read.
        {{"sim", ""}, "mic", ""},
    };
    for (const Case& c : cases) {
        const ScopedEnv input("TARVO_INPUT", c.variable);
        const ScopedEnv output("TARVO_OUTPUT", nullptr);
        DriverConfig config;
        std::string error;
        EXPECT_EQ(ReadDriverConfig(NamedBackends(), c.options, FileDeviceChoices{}, config, error),
                  *c.message == 0);
        EXPECT_EQ(error, c.message);
    }
    // A value from the file is named by its file and line.
    const ScopedEnv input("TARVO_INPUT", nullptr);
    FileDeviceChoices file{"/c/tarvo.conf", "alsa:bad name", 4, "", 0};
    DriverConfig config;
    std::string error;
    EXPECT_FALSE(ReadDriverConfig(NamedBackends(), {}, file, config, error));
    // Only the prefix is fixed: file, line, key and quoted value; the reason after it may vary.
    EXPECT_EQ(error.rfind("/c/tarvo.conf:4: input='alsa:bad name': ", 0), 0u) << error;
}
