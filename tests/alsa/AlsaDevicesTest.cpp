#include "drivers/alsa/AlsaDevices.h"

#include "AlsaSupport.h"
#include "TestCard.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <string>

namespace {

std::string Printed(const AlsaConfigPtr& pConfig) {
    char* pBuffer = nullptr;
    size_t nSize = 0;
    std::FILE* pOut = open_memstream(&pBuffer, &nSize);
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
    const std::string text = Printed(TestCardConfig({"usb", "studio", "gone"}));

    EXPECT_NE(text.find("* TARVO_INPUT=alsa:usb  2-4 channels, S16_LE,S24_3LE, 44100-44100 Hz"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("* TARVO_OUTPUT=alsa:usb  2-2 channels, S16_LE"), std::string::npos)
        << text;
    EXPECT_NE(text.find("  TARVO_INPUT=alsa:studio  2-2 channels, S16_LE, 48000-48000 Hz"),
              std::string::npos)
        << "no mark: it cannot do 44100 Hz\n"
        << text;
    EXPECT_NE(text.find("TARVO_INPUT=alsa:gone  ("), std::string::npos)
        << "an absent device says why\n"
        << text;
}

} // namespace
