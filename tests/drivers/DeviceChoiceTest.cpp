/*
 * Tests AutoInputCandidates, which picks from a list of ALSA devices the ones the automatic input
 * may use. Capture builds a device that meets every condition, and each refused device differs
 * from it in one respect. Names joins the picked names in order, so a whole selection compares as
 * one string.
 */
#include "drivers/alsa/AlsaDevices.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// By default the device captures, opened, takes 1 to 2 channels and supports 44100 Hz; the two
// optional arguments narrow it.
AlsaDeviceInfo Capture(const char* name, unsigned nMaxChannels = 2, bool b44100 = true) {
    AlsaDeviceInfo d;
    d.name = name;
    d.bCapture = true;
    d.bOpened = true;
    d.nMinChannels = 1;
    d.nMaxChannels = nMaxChannels;
    d.b44100 = b44100;
    return d;
}

// Space-separated names in the order AutoInputCandidates returns them; empty when none qualify.
std::string Names(const std::vector<AlsaDeviceInfo>& devices) {
    std::string names;
    for (const AlsaDeviceInfo* d : AutoInputCandidates(devices)) {
        names += (names.empty() ? "" : " ") + d->name;
    }
    return names;
}

// --input auto takes only an interface's own capture that can serve.
TEST(DeviceChoice, AutoTakesOnlyAHwCaptureThatCanServe) {
    AlsaDeviceInfo server = Capture("hw:CARD=Loop,DEV=0");
    server.soundServer = "PipeWire";
    AlsaDeviceInfo playback = Capture("hw:CARD=Out,DEV=0");
    playback.bCapture = false;
    AlsaDeviceInfo busy = Capture("hw:CARD=Busy,DEV=0");
    busy.bOpened = false;
    busy.problem = "busy: in use by another program";
    AlsaDeviceInfo nullDevice = Capture("hw:CARD=Null,DEV=0");
    nullDevice.bNull = true;
    // These are refused for a name other than hw:, a one-channel maximum, no 44100 Hz support, a
    // sound server, playback only, a failed open, or being a null device.
    const std::vector<AlsaDeviceInfo> refused = {Capture("default"),
                                                 Capture("plughw:CARD=USB,DEV=0"),
                                                 Capture("sysdefault:CARD=USB"),
                                                 Capture("hw:CARD=Mono,DEV=0", 1),
                                                 Capture("hw:CARD=Fast,DEV=0", 2, false),
                                                 server,
                                                 playback,
                                                 busy,
                                                 nullDevice};
    EXPECT_EQ(Names(refused), "");

    std::vector<AlsaDeviceInfo> one = refused;
    // A maximum of four channels passes; only a maximum of one was refused.
    one.push_back(Capture("hw:CARD=USB,DEV=0", 4));
    EXPECT_EQ(Names(one), "hw:CARD=USB,DEV=0");

    one.push_back(Capture("hw:CARD=PCH,DEV=0"));
    EXPECT_EQ(Names(one), "hw:CARD=USB,DEV=0 hw:CARD=PCH,DEV=0") << "several: the user chooses";
}

} // namespace
