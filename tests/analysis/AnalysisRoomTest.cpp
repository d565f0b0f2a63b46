// The analysis in rooms (RoomWindows.h): the direct sound's arrival where a
// reflection adds to the click or outshouts it, a click played through a
// real loudspeaker, noise at 30 dB under the direct sound, and a room still
// ringing from the click before. Each "Done" must lie within 3 samples of
// the direct paths' truth.
#include "RoomWindows.h"
#include "engine/analysis/Analysis.h"
#include "signal/SignalState.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>

namespace {

using roomwindows::Class;
using roomwindows::kNoNoise;
using roomwindows::NoiseKind;
using roomwindows::Spec;

// A living room, the loudspeaker and both microphones 1.2 m high; input 1
// three metres away, so the floor bounce reaches it 10 samples after the
// direct sound and input 2, beside the loudspeaker, much later.
Spec LivingRoom() {
    Spec s;
    s.room.dWidth = 5.0;
    s.room.dDepth = 4.0;
    s.room.dHeight = 2.5;
    s.room.dRt60 = 0.4;
    s.room.source = {1.0, 2.0, 1.2};
    s.room.mic2 = {1.3, 2.0, 1.2};
    s.room.mic1 = {4.0, 2.0, 1.2};
    s.dRefPeak = 12000.0;
    s.nSeed = 11;
    return s;
}

struct Measured {
    ImpulseResult result;
    double dTruth;
};

Measured Measure(const Spec& spec, uint64_t nSeed = 5) {
    testwindows::Rng rng(nSeed);
    roomwindows::Renderer renderer;
    roomwindows::Window w;
    renderer.Render(spec, rng, w);
    return {AnalyseImpulse(w.ch1.data(), w.ch2.data(), w.nWindow), w.dTruth};
}

void ExpectRight(const Measured& m) {
    EXPECT_TRUE(m.result.found) << "reason " << static_cast<int>(m.result.reason);
    EXPECT_LE(std::abs(m.result.lagSamples - m.dTruth), 3.0)
        << m.result.lagSamples << " for " << m.dTruth;
}

} // namespace

// A hard floor under a loudspeaker and a microphone at the same low height:
// the bounce comes 15 to 60 samples after the direct sound at nearly its
// level, and the window's peak is the sum. Half of the sum is crossed once
// the bounce has begun. A bounce after the click's 20-sample rise leaves the
// direct sound's half where it is; one inside the rise cannot be told from
// it, and is refused as an echo rather than measured late.
TEST(AnalyseImpulseRoom, FloorBounceInsideTheClick) {
    struct Case {
        double dHeight;
        double dFloor;
        bool bAfterRise;
    };
    const Case cases[] = {{0.6, 0.95, true},  {0.8, 0.9, true},   {1.0, 0.98, true},
                          {0.4, 0.95, false}, {0.3, 0.97, false}, {0.5, 0.95, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dHeight);
        Spec s = LivingRoom();
        s.room.dFloorFactor = c.dFloor;
        s.room.source.z = c.dHeight;
        s.room.mic1.z = c.dHeight;
        s.room.mic2.z = c.dHeight;
        const Measured m = Measure(s);
        if (c.bAfterRise || m.result.found) {
            ExpectRight(m);
        } else {
            EXPECT_EQ(m.result.reason, MeasureReason::Echo1);
        }
    }
}

// The direct sound 10 to 20 dB under a reflection (a column in its way):
// the window's peak is the reflection's, a hundred samples late.
TEST(AnalyseImpulseRoom, WeakDirectPathUnderAReflection) {
    for (const double dDb : {10.0, 14.0, 20.0}) {
        SCOPED_TRACE(dDb);
        Spec s = LivingRoom();
        s.room.dFloorFactor = 0.95;
        const room::CRoom open(s.room);
        double dStrongest = 0.0;
        for (size_t t = 1; t < open.Taps(1).size(); ++t) {
            dStrongest = std::max(dStrongest, open.Taps(1)[t].dGain);
        }
        s.room.dDirect1 = dStrongest / open.Taps(1)[0].dGain * std::pow(10.0, -dDb / 20.0);
        s.dMeasPeak = 2000.0;
        ExpectRight(Measure(s));
    }
}

// A loudspeaker plays a rise, a droop and a swing back, not a flat top. In
// a quiet room (noise RMS -80 to -60 dBFS) it must be measured, and never be
// refused where more noise is measured.
TEST(AnalyseImpulseRoom, LoudspeakerInAQuietRoom) {
    struct Case {
        double dHighPassHz;
        int nOrder;
        double dLowPassHz;
    };
    const Case cases[] = {{100, 4, 0},      {300, 2, 0},   {1000, 2, 12000},
                          {1000, 4, 16000}, {40, 2, 8000}, {500, 4, 0}};
    for (const Case& c : cases) {
        for (const double dNoiseDbfs : {-80.0, -60.0, -40.0}) {
            for (const int nSign : {1, -1}) {
                SCOPED_TRACE(std::to_string(c.dHighPassHz) + " Hz order " +
                             std::to_string(c.nOrder) + ", noise " + std::to_string(dNoiseDbfs) +
                             ", polarity " + std::to_string(nSign));
                Spec s = LivingRoom();
                s.speaker = {c.dHighPassHz, c.nOrder, c.dLowPassHz};
                s.nSign1 = nSign;
                s.dRefPeak = 16000.0;
                s.dMeasPeak = 16000.0;
                s.noise = NoiseKind::White;
                // The noise's RMS in dBFS, against the quieter input's peak.
                s.dSnrDb = 20.0 * std::log10(16000.0 / 32768.0) - dNoiseDbfs;
                const Measured m = Measure(s);
                if (dNoiseDbfs < -50.0) {
                    ExpectRight(m);
                } else if (m.result.found) {
                    // More noise may hide the rise; when it does not, the lag is right.
                    EXPECT_LE(std::abs(m.result.lagSamples - m.dTruth), 3.0);
                }
            }
        }
    }
}

// Room windows (each drawn from the generator's state given) that gave a
// "Done" more than 3 samples off:
// - noise 35 dB under the direct sound in a classroom: pink noise lifts the
//   reference's top an eighth above its click's own, and the two halves gave
//   a lag 3.3 samples short. The lag read from the whole of both rises does
//   not move so; it stands where the halves stray from it;
// - something in the direct path: the loudest reflection comes 1,038 samples
//   (8 m) after the direct sound, further than the first path was looked
//   for, and the lag was a weaker reflection's, 144 samples late;
// - the same over mains hum 30 dB under a faint direct sound: the hum's reach
//   is a quarter of the click's top, and the quiet the click must rise out
//   of was taken over its own foot: a reflection 76 samples later was shown.
TEST(AnalyseImpulseRoom, WindowsThatGaveAWrongDone) {
    struct Case {
        uint64_t nState;
        Class cls;
        double dSnrDb;
    };
    const Case cases[] = {{7372584263486134111ULL, Class::Classroom, 35.0},
                          {13695925238513120177ULL, Class::WeakDirect, 40.0},
                          {635015519177194913ULL, Class::WeakDirect, 30.0}};
    roomwindows::Renderer renderer;
    roomwindows::Window w;
    for (const Case& c : cases) {
        SCOPED_TRACE(roomwindows::ClassName(c.cls));
        testwindows::Rng rng(c.nState);
        renderer.Render(roomwindows::DrawSpec(rng, c.cls, c.dSnrDb), rng, w);
        const ImpulseResult r = AnalyseImpulse(w.ch1.data(), w.ch2.data(), w.nWindow);
        ASSERT_TRUE(r.found) << static_cast<int>(r.reason);
        EXPECT_LE(std::abs(r.lagSamples - w.dTruth), 3.0) << r.lagSamples << " for " << w.dTruth;
        EXPECT_EQ(r.lagSamples, r.channel1.arrival - r.channel2.arrival);
    }
}

// Living rooms without noise, through loudspeakers of every kind, that were refused as echoes:
// a high-pass lets each two-sample step of the rise droop a little under its half before the
// next, which the first path's own check did not allow; and the interpolation of a direct path
// at a fraction of a sample leaves a faint run of samples before the click, under 2 % of its
// top, that was counted as a foot too long for a click.
TEST(AnalyseImpulseRoom, QuietRoomsThatWereRefusedAsEchoes) {
    const uint64_t states[] = {12764089808112859601ULL, 13519172732677586499ULL,
                               8141651061599106498ULL, 14115913923063894063ULL,
                               1422636691210663141ULL};
    roomwindows::Renderer renderer;
    roomwindows::Window w;
    for (const uint64_t nState : states) {
        SCOPED_TRACE(nState);
        testwindows::Rng rng(nState);
        renderer.Render(roomwindows::DrawSpec(rng, Class::Living, kNoNoise), rng, w);
        ExpectRight({AnalyseImpulse(w.ch1.data(), w.ch2.data(), w.nWindow), w.dTruth});
    }
}

// Near the noise bound a lag is shown only where the two ways of reading it agree, and noise of
// low pitch is held to the halves' own bound. Each of these gave a "Done" 3 samples off while
// the bound was lowered without those rules: a faint rise whose fit traded its scale for its
// shift and landed 2.7 samples from the halves, which were right; and two windows over pink
// noise, whose level wanders under the rise, that took both readings to one wrong lag.
TEST(AnalyseImpulseRoom, NearTheNoiseBoundNoWrongDone) {
    struct Case {
        uint64_t nState;
        Class cls;
    };
    const Case cases[] = {{10412488781741345796ULL, Class::WeakDirect},
                          {14537587453835602340ULL, Class::Floor},
                          {6459504889631630514ULL, Class::Floor}};
    roomwindows::Renderer renderer;
    roomwindows::Window w;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nState);
        testwindows::Rng rng(c.nState);
        renderer.Render(roomwindows::DrawSpec(rng, c.cls, 30.0), rng, w);
        const ImpulseResult r = AnalyseImpulse(w.ch1.data(), w.ch2.data(), w.nWindow);
        if (r.found) {
            EXPECT_LE(std::abs(r.lagSamples - w.dTruth), 3.0)
                << r.lagSamples << " for " << w.dTruth;
        } else {
            EXPECT_TRUE(r.reason == MeasureReason::Noisy1 || r.reason == MeasureReason::Noisy2 ||
                        r.reason == MeasureReason::Echo1 || r.reason == MeasureReason::Echo2)
                << static_cast<int>(r.reason);
        }
    }
}

// White noise 30 dB under each direct sound moves a half by a sample or more, but two readings
// of the lag that agree place it: many such windows are measured, and each one right.
TEST(AnalyseImpulseRoom, WhiteNoiseThirtyDecibelsDown) {
    testwindows::Rng rng(30);
    roomwindows::Renderer renderer;
    roomwindows::Window w;
    constexpr int kWindows = 60;
    int nFound = 0;
    for (int i = 0; i < kWindows; ++i) {
        SCOPED_TRACE(i);
        Spec s = roomwindows::DrawSpec(rng, Class::Living, 30.0);
        s.noise = NoiseKind::White;
        renderer.Render(s, rng, w);
        const ImpulseResult r = AnalyseImpulse(w.ch1.data(), w.ch2.data(), w.nWindow);
        if (r.found) {
            ++nFound;
            EXPECT_LE(std::abs(r.lagSamples - w.dTruth), 3.0)
                << r.lagSamples << " for " << w.dTruth;
        }
    }
    // The top a loudspeaker's rise reaches before it droops is often under the direct sound's
    // peak, so some of these stand less than 24 times above their noise: a third or more is
    // what the rules allow today; none was measured while the halves alone decided.
    EXPECT_GE(nFound, kWindows / 4);
}

// Through a loudspeaker's high-pass the click swings back at its end, rectified larger than its
// rise. Over pink noise 40 dB under that swing the rise itself may stand too little above the
// noise to be placed: the noise is the cause, not an echo. The reference sits half a metre from
// the loudspeaker, where the room's first reflection comes hundreds of samples later and weaker.
TEST(AnalyseImpulseRoom, ALoudspeakersOwnSwingIsNoEcho) {
    testwindows::Rng rng(40);
    roomwindows::Renderer renderer;
    roomwindows::Window w;
    int nNoisy = 0;
    for (int i = 0; i < 40; ++i) {
        SCOPED_TRACE(i);
        Spec s = roomwindows::DrawSpec(rng, Class::Living, 40.0);
        s.speaker = {400.0, 4, 0.0};
        s.noise = NoiseKind::Pink;
        renderer.Render(s, rng, w);
        const ImpulseResult r = AnalyseImpulse(w.ch1.data(), w.ch2.data(), w.nWindow);
        EXPECT_NE(r.reason, MeasureReason::Echo2);
        nNoisy += r.reason == MeasureReason::Noisy2 ? 1 : 0;
    }
    EXPECT_GT(nNoisy, 0);
}

// A click a second after the last, in a hall whose sound takes 2.5 s to
// fall by 60 dB: the window opens on the last click's tail. A window that is
// refused says to wait a moment, not that the room is noisy.
TEST(AnalyseImpulseRoom, BackToBackInAHallSaysTheRoomStillRings) {
    testwindows::Rng rng(5);
    roomwindows::Renderer renderer;
    roomwindows::Window w;
    w.nWindow = 9 * kBlockSamples;
    int nRinging = 0;
    for (int i = 0; i < 20; ++i) {
        SCOPED_TRACE(i);
        Spec s = roomwindows::DrawSpec(rng, Class::Hall, kNoNoise);
        s.bPreviousClick = true;
        s.room.dRt60 = 2.5;
        renderer.Render(s, rng, w);
        const ImpulseResult r = AnalyseImpulse(w.ch1.data(), w.ch2.data(), w.nWindow);
        EXPECT_NE(r.reason, MeasureReason::Noisy1);
        EXPECT_NE(r.reason, MeasureReason::Noisy2);
        nRinging += r.reason == MeasureReason::Ringing ? 1 : 0;
    }
    EXPECT_GT(nRinging, 0);
}

// The room plays the click the player plays: the generator's 64 values, one
// a frame, each step of the rise held for two samples.
TEST(AnalyseImpulseRoom, TheRoomPlaysTheClickThePlayerPlays) {
    int16_t played[kClickSamples];
    SignalState state;
    state.GenerateClick(true, played, kClickSamples);
    for (int k = 0; k < kClickSamples; ++k) {
        EXPECT_EQ(room::ClickSample(k), played[k]) << k;
    }
    EXPECT_EQ(room::ClickSample(kClickSamples), 0.0);
}
