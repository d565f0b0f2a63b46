// The simulator's rooms: each preset, played through the scene as the
// output plays the click, is measured at its true lag, the difference of
// its two direct paths; a loudspeaker's high-pass and an input wired upside
// down leave the lag as it is.
#include "drivers/scene/AcousticScene.h"
#include "engine/analysis/Analysis.h"
#include "signal/SignalState.h"

#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <vector>

namespace {

// Plays one click into the scene and measures the window that holds it,
// rectified as the capture holds it.
ImpulseResult MeasureScene(const SceneParams& params) {
    CAcousticScene scene(params);
    constexpr int64_t kEmit = 200000;
    int16_t click[kClickSamples];
    SignalState state;
    state.GenerateClick(true, click, kClickSamples);
    std::vector<int16_t> frames;
    for (const int16_t v : click) {
        frames.push_back(v);
        frames.push_back(v);
    }
    scene.Emit(kEmit, frames.data(), kClickSamples, 2);
    std::vector<int16_t> ch1(kHistorySamples);
    std::vector<int16_t> ch2(kHistorySamples);
    const int64_t nStart = kEmit - 1764;
    scene.Render(nStart, ch1.data(), ch2.data(), kHistorySamples);
    for (size_t i = 0; i < ch1.size(); ++i) {
        ch1[i] = static_cast<int16_t>(std::abs(int{ch1[i]}));
        ch2[i] = static_cast<int16_t>(std::abs(int{ch2[i]}));
    }
    return AnalyseImpulse(ch1.data(), ch2.data());
}

double TrueLag(int nRoom) {
    const room::CRoom rm(room::RoomPreset(nRoom));
    return std::round(rm.DirectDelay(1)) - std::round(rm.DirectDelay(2));
}

} // namespace

TEST(RoomScene, EachPresetMeasuresItsTrueLag) {
    for (const char* pszRoom : {"living", "classroom", "hall", "floor", "wall", "column"}) {
        for (const room::SpeakerSpec speaker :
             {room::SpeakerSpec{}, room::SpeakerSpec{200.0, 4, 0.0}}) {
            for (const int nInvert : {0, 1}) {
                SCOPED_TRACE(std::string(pszRoom) + " speaker " +
                             std::to_string(speaker.dHighPassHz) + " invert " +
                             std::to_string(nInvert));
                SceneParams p;
                p.nRoom = room::FindRoomPreset(pszRoom);
                ASSERT_GE(p.nRoom, 0);
                p.speaker = speaker;
                p.nInvert = nInvert;
                const ImpulseResult r = MeasureScene(p);
                ASSERT_TRUE(r.found) << "reason " << static_cast<int>(r.reason);
                EXPECT_LE(std::abs(r.lagSamples - TrueLag(p.nRoom)), 3.0)
                    << r.lagSamples << " for " << TrueLag(p.nRoom);
                std::printf("%s: %d samples, true %.0f\n", pszRoom, r.lagSamples, TrueLag(p.nRoom));
            }
        }
    }
}
