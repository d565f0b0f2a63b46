/*
 * Checks the device listing and the helpers that word it. Printed captures what PrintAlsaDevices
 * writes for a configuration, and each test sets up test cards and extra PCM definitions, then
 * searches the text for expected lines. A leading "* " marks devices that can do 44100 Hz. Absent,
 * busy and sound-server devices carry their reasons and caveats, and a closing hint is printed
 * when nothing can capture but not when a device can. AlsaOpenProblem, AlsaRangeText and
 * SoundServerOf are also checked directly against tables of inputs.
 */
#include "drivers/alsa/AlsaDevices.h"

#include "AlsaSupport.h"
#include "TestCard.h"

#include <cerrno>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>

namespace {

// Collects everything written to a memory stream as a string.
std::string Printed(const AlsaConfigPtr& pConfig) {
    char* pBuffer = nullptr;
    size_t nSize = 0;
    // open_memstream grows a heap buffer as output is written; the buffer and size are valid only
    // after fclose, which is why the string is built after closing and the buffer is freed here.
    std::FILE* pOut = open_memstream(&pBuffer, &nSize);
    // The listing is expected to return 0 even when some devices are missing or busy.
    EXPECT_EQ(PrintAlsaDevices(pOut, pConfig), 0);
    std::fclose(pOut);
    std::string text(pBuffer, nSize);
    std::free(pBuffer);
    return text;
}

TEST(AlsaDevices, ListsEachDeviceByTheVariableToGiveAndMarksThoseAt44100) {
    TestCardSpec usb;
    usb.formats = {SND_PCM_FORMAT_S16_LE, SND_PCM_FORMAT_S24_3LE};
    usb.nMaxChannels = 4;
    CTestCard::Create("usb", usb);
    TestCardSpec studio;
    studio.rates = {48000};
    CTestCard::Create("studio", studio);
    // "gone" is named in the configuration but has no card, so it is listed as unavailable.
    const std::string text = Printed(TestCardConfig({"usb", "studio", "gone"}));

    // Lines are matched as exact substrings, so the two spaces after the variable and the
    // comma-joined format list are part of what is tested.
    EXPECT_NE(text.find("* TARVO_INPUT=alsa:usb  2-4 channels, S16_LE,S24_3LE, 44100-44100 Hz"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("* TARVO_OUTPUT=alsa:usb  2-2 channels, S16_LE"), std::string::npos)
        << text;
    // A device without 44100 Hz gets two spaces in place of the mark.
    EXPECT_NE(text.find("  TARVO_INPUT=alsa:studio  2-2 channels, S16_LE, 48000-48000 Hz"),
              std::string::npos)
        << "no mark: it cannot do 44100 Hz\n"
        << text;
    EXPECT_NE(text.find("TARVO_INPUT=alsa:gone  unavailable: no such device"), std::string::npos)
        << "an absent device says why\n"
        << text;
    EXPECT_EQ(text.find("No capture device"), std::string::npos) << "usb can serve\n" << text;
}

TEST(AlsaDevices, WithNothingUsableSaysWhatToCheckAndUnboundedRangesReadAny) {
    TestCardSpec spec;
    // A busy card is still listed, with the reason it cannot be opened.
    CTestCard::Create("taken", spec)->SetBusy(true);
    // A null PCM puts no bound on channels or rate, which shows how unbounded ranges are worded.
    const std::string text = Printed(TestCardConfig({"taken"}, "pcm.nothing { type null }\n"));
    EXPECT_NE(text.find("TARVO_INPUT=alsa:taken  unavailable: busy: in use by another program"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("TARVO_INPUT=alsa:nothing  any channels, S16_LE,S24_3LE,S32_LE, any rate"),
              std::string::npos)
        << text;
    // Unbounded limits must not appear as raw numbers.
    EXPECT_EQ(text.find("4294967295"), std::string::npos) << text;
    EXPECT_EQ(text.find("1073741823"), std::string::npos) << text;
    EXPECT_NE(text.find("\nNo capture device with two inputs at 44100 Hz: check that the "
                        "interface is plugged in, that you are in the audio group, and try its "
                        "hw: name"),
              std::string::npos)
        << text;
}

TEST(AlsaDevices, NamesThroughASoundServerAreMarkedWithTheCaveat) {
    TestCardSpec spec;
    CTestCard::Create("card", spec);
    // desk, pw and front reach a sound-server type directly, through a plug's slave, or through
    // asym's capture side; pipewire is a plain null PCM marked by its name alone.
    const std::string text = Printed(TestCardConfig(
        {"card"}, "pcm.desk { type pulse }\npcm.pw { type plug slave.pcm { type pipewire } }\n"
                  "pcm.pipewire { type null }\npcm.front { type asym capture.pcm desk }\n"));
    for (const char* psz :
         {"TARVO_INPUT=alsa:desk ", "TARVO_INPUT=alsa:pw ", "TARVO_INPUT=alsa:front ",
          "TARVO_INPUT=alsa:pipewire ", "TARVO_OUTPUT=alsa:desk "}) {
        const size_t at = text.find(psz);
        ASSERT_NE(at, std::string::npos) << psz << "\n" << text;
        // Only the device's own line, up to the next newline, is searched for the mark.
        const std::string line = text.substr(at, text.find('\n', at) - at);
        EXPECT_NE(line.find("[sound server: "), std::string::npos) << line;
    }
    // desk, a pulse PCM, is expected to fail to open here as well as being marked.
    EXPECT_NE(text.find("alsa:desk  unavailable: "), std::string::npos) << text;
    const size_t card = text.find("TARVO_INPUT=alsa:card ");
    ASSERT_NE(card, std::string::npos) << text;
    EXPECT_EQ(text.substr(card, text.find('\n', card) - card).find("sound server"),
              std::string::npos)
        << "a card is no server";
    EXPECT_NE(text.find("\nNames marked [sound server] go through it"), std::string::npos) << text;
    // SoundServerOf also answers from the name alone, with no configuration.
    EXPECT_EQ(SoundServerOf("pulse:foo", nullptr), "PulseAudio");
    EXPECT_EQ(SoundServerOf("jack", nullptr), "JACK");
}

// A server's name whose open finds nothing behind it (here a test card never
// made, which fails as an absent one does) is a server that is not running,
// not a missing device.
TEST(AlsaDevices, ASoundServerThatDoesNotAnswerIsSaidNotToRun) {
    const std::string text = Printed(TestCardConfig({"jack"}));
    // The whole line is matched through its newline: the reason comes first, then the caveat.
    EXPECT_NE(text.find("TARVO_INPUT=alsa:jack  unavailable: JACK is not running  "
                        "[sound server: JACK]\n"),
              std::string::npos)
        << text;
}

TEST(AlsaDevices, OpenErrorsAndRangesInWords) {
    struct Problem {
        const char* name;
        int nErr;
        const char* text;
    };
    // Errors are given negated, as ALSA returns them. For sound-server names the connection and
    // missing-file errors both mean no server, while for hw: names ENOENT means no such device; an
    // error with no wording of its own falls back to snd_strerror.
    const Problem problems[] = {
        {"pulse", -ECONNREFUSED, "no sound server running"},
        {"pipewire", -ENOENT, "no sound server running"},
        {"default", -ECONNREFUSED, "no sound server running"},
        {"hw:CARD=USB,DEV=0", -EBUSY, "busy: in use by another program"},
        {"hw:1", -EAGAIN, "busy: in use by another program"},
        {"hw:1", -EACCES, "permission denied: are you in the audio group?"},
        {"hw:1", -EPERM, "permission denied: are you in the audio group?"},
        {"hw:5", -ENOENT, "no such device"},
        {"hw:5", -ENODEV, "no such device"},
        {"hw:5", -EIO, snd_strerror(-EIO)},
    };
    for (const Problem& p : problems) {
        EXPECT_EQ(AlsaOpenProblem(p.name, p.nErr), p.text) << p.name << " " << p.nErr;
    }
    struct Range {
        unsigned nMin, nMax;
        const char* text;
    };
    // Equal bounds still print as a range, and an open-ended top with a real lower bound reads "or
    // more".
    const Range ranges[] = {{2, 4, "2-4"},           {44100, 44100, "44100-44100"},
                            {1, 4294967295u, "any"}, {0, 4294967295u, "any"},
                            {1, 1073741823u, "any"}, {8000, 4294967295u, "8000 or more"}};
    for (const Range& r : ranges) {
        EXPECT_EQ(AlsaRangeText(r.nMin, r.nMax), r.text);
    }
}

} // namespace
