// When an arrival is trusted: windows rendered as the capture holds them
// (the played click, scaled, over noise, rectified), and the reason and the
// channel figures the analysis gives for each.
#include "TestWindows.h"
#include "engine/analysis/Analysis.h"

#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using testwindows::ChannelScene;
using testwindows::Noise;
using testwindows::Renderer;
using testwindows::Rng;

// Nine blocks, the reference clicking 40 ms in: what a measurement on the
// simulator holds.
constexpr int kWindow = 9 * kBlockSamples;
constexpr int kWindowStart = kHistorySamples - kWindow;
constexpr int kRefStart = kWindowStart + 1764;
// The played click first rises above half its top at its eleventh sample.
constexpr int kCrossing = 10;
constexpr double kTop = 16000.0; // the click at -6 dB

struct Window {
    std::vector<int16_t> ch1;
    std::vector<int16_t> ch2;
};

ImpulseResult MeasureWindow(const ChannelScene& measured, const ChannelScene& reference,
                            int nWindow = kWindow, uint64_t nSeed = 1) {
    Rng rng(nSeed);
    Renderer renderer;
    Window w;
    renderer.Render(measured, nWindow, rng, w.ch1);
    renderer.Render(reference, nWindow, rng, w.ch2);
    return AnalyseImpulse(w.ch1.data(), w.ch2.data(), nWindow);
}

ChannelScene Click(int nStart, double dPeak = kTop, Noise noise = Noise::None, double dRms = 0.0) {
    ChannelScene scene;
    scene.nClickStart = nStart;
    scene.dClickPeak = dPeak;
    scene.noise = noise;
    scene.dNoiseRms = dRms;
    return scene;
}

ChannelScene NoiseOnly(Noise noise, double dRms) {
    return Click(-1, 0.0, noise, dRms);
}

ChannelScene WithTick(ChannelScene scene, int nAt, int nValue) {
    scene.nTickAt = nAt;
    scene.nTick = nValue;
    return scene;
}

// Uniform noise whose peak is the click's top over nRatio.
double UniformRmsFor(double dRatio) {
    return kTop / dRatio / std::sqrt(3.0);
}

struct Case {
    std::string name;
    ChannelScene measured;
    ChannelScene reference;
    MeasureReason reason;
    int nLag = 0; // when found: the true lag, met within 3 samples
    MeasureWarning warning = MeasureWarning::None;
};

} // namespace

TEST(AnalyseImpulseQuality, ReasonsForEachKindOfWindow) {
    using R = MeasureReason;
    using W = MeasureWarning;
    const ChannelScene ref = Click(kRefStart);
    const ChannelScene quietRef = Click(kRefStart, kTop, Noise::Gaussian, kTop / 100);
    constexpr int kLag = 441;
    constexpr int kMeas = kRefStart + kLag;
    // The last start at which the click's arrival still has the click's length after it.
    constexpr int kLastWhole = kHistorySamples - kClickSamples - kCrossing;
    const Case cases[] = {
        {"clean", Click(kMeas), ref, R::None, kLag},
        {"Gaussian noise 40 dB down", Click(kMeas, kTop, Noise::Gaussian, kTop / 100), quietRef,
         R::None, kLag},
        {"uniform noise at a twentieth of the top",
         Click(kMeas, kTop, Noise::Uniform, UniformRmsFor(20)),
         Click(kRefStart, kTop, Noise::Uniform, UniformRmsFor(20)), R::None, kLag},
        {"measured hears only noise", NoiseOnly(Noise::Gaussian, 30), quietRef, R::NoClick1},
        {"reference hears only noise", Click(kMeas), NoiseOnly(Noise::Uniform, 30), R::NoClick2},
        {"swapped", Click(kRefStart), Click(kMeas), R::Swapped},
        // One waveform on both inputs is no pair of microphones at all.
        {"same sample", Click(kRefStart), ref, R::SameSignal},
        {"same sample, different levels", Click(kRefStart, kTop / 2), ref, R::SameSignal},
        {"same sample, different shapes", Click(kRefStart, kTop, Noise::Gaussian, kTop / 60), ref,
         R::SameSignal},
        // Noise this loud could hide a click: too noisy, not deaf.
        {"measured click below its noise", Click(kMeas, 100, Noise::Uniform, 200), ref, R::Noisy1},
        {"reference click below its noise", Click(kMeas),
         Click(kRefStart, 100, Noise::Gaussian, 200), R::Noisy2},
        {"reference hears only loud noise", Click(kMeas), NoiseOnly(Noise::Uniform, 400),
         R::Noisy2},
        {"measured noise at an eighth of the top",
         Click(kMeas, kTop, Noise::Uniform, UniformRmsFor(8)), ref, R::Noisy1},
        {"reference noise 24 dB down", Click(kMeas),
         Click(kRefStart, kTop, Noise::Gaussian, kTop / 16), R::Noisy2},
        {"tick before the measured click",
         WithTick(Click(kMeas, kTop, Noise::Gaussian, 50), kMeas - 200, 32000), quietRef,
         R::Noisy1},
        {"tick before the reference click", Click(kMeas),
         WithTick(Click(kRefStart, kTop, Noise::Uniform, 50), kRefStart - 30, 20000), R::Noisy2},
        {"measured click cut by the window's end", Click(kHistorySamples - 12), ref,
         R::BeyondWindow},
        {"measured click just whole", Click(kLastWhole), ref, R::None, kLastWhole - kRefStart},
        {"measured click one sample later", Click(kLastWhole + 1), ref, R::BeyondWindow},
        {"reference at the window's start", Click(kMeas), Click(kWindowStart + 20), R::Noisy2},
        {"reference before the window", Click(kMeas), Click(kWindowStart - 30), R::Noisy2},
        {"measured clipping", Click(kMeas, 40000), ref, R::None, kLag, W::Clipping1},
        {"reference clipping", Click(kMeas), Click(kRefStart, 40000), R::None, kLag, W::Clipping2},
        {"both clipping", Click(kMeas, 33000), Click(kRefStart, 34000), R::None, kLag,
         W::Clipping12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ImpulseResult r = MeasureWindow(c.measured, c.reference);
        EXPECT_EQ(r.reason, c.reason);
        EXPECT_EQ(r.found, c.reason == MeasureReason::None);
        EXPECT_EQ(r.warning, c.warning);
        if (c.reason == MeasureReason::None) {
            EXPECT_LE(std::abs(r.lagSamples - c.nLag), 3);
            EXPECT_EQ(r.lagSeconds, r.lagSamples * kInvSampleRate);
        } else {
            EXPECT_EQ(r.lagSamples, 0);
            EXPECT_EQ(r.lagSeconds, 0.0);
        }
    }
}

TEST(AnalyseImpulseQuality, FiguresOfEachChannel) {
    constexpr double kRms = 60.0;
    const ImpulseResult r =
        MeasureWindow(Click(kRefStart + 441, 8000, Noise::Gaussian, kRms), Click(kRefStart));
    ASSERT_TRUE(r.found);
    EXPECT_EQ(r.windowSamples, kWindow);
    // From the reference's arrival, the click's length must still fit.
    EXPECT_EQ(r.longestLagSamples, kHistorySamples - kClickSamples - r.channel2.arrival);
    const ChannelFigures& clean = r.channel2;
    EXPECT_EQ(clean.arrival, kRefStart + kCrossing);
    EXPECT_EQ(clean.peak, 16000);
    EXPECT_EQ(clean.noisePeak, 0);
    EXPECT_EQ(clean.noiseRms, 0.0);
    EXPECT_TRUE(clean.clear);
    EXPECT_TRUE(clean.whole);
    EXPECT_FALSE(clean.clipped);
    const ChannelFigures& noisy = r.channel1;
    EXPECT_NEAR(noisy.noiseRms, kRms, kRms * 0.05);
    // The largest of some 37,000 Gaussian samples lies near 4.3 times their RMS.
    EXPECT_GT(noisy.noisePeak, 3.5 * kRms);
    EXPECT_LT(noisy.noisePeak, 6.0 * kRms);
    EXPECT_GT(noisy.peak, 8000);
    EXPECT_TRUE(noisy.clear);
    EXPECT_TRUE(noisy.whole);

    const ImpulseResult cut = MeasureWindow(Click(kHistorySamples - 12), Click(kRefStart));
    EXPECT_FALSE(cut.channel1.whole);
    EXPECT_TRUE(cut.channel1.clear);
    const ImpulseResult buried =
        MeasureWindow(Click(kRefStart + 441, 100, Noise::Uniform, 200), Click(kRefStart));
    EXPECT_FALSE(buried.channel1.clear);
    EXPECT_TRUE(MeasureWindow(Click(kRefStart + 441, 40000), Click(kRefStart)).channel1.clipped);
}

// The history's samples before the window are zeros the capture left, not
// quiet: counted as noise they would dilute it threefold for a click 400
// samples into a one-block window, and a click only ten times its noise's
// peak would pass as clear.
TEST(AnalyseImpulseQuality, OnlyTheWindowIsNoise) {
    constexpr int kStart = kHistorySamples - kBlockSamples;
    const ChannelScene measured = Click(kStart + 400, kTop, Noise::Uniform, UniformRmsFor(10));
    const ChannelScene reference = Click(kStart + 200);
    Rng rng(3);
    Renderer renderer;
    Window w;
    renderer.Render(measured, kBlockSamples, rng, w.ch1);
    renderer.Render(reference, kBlockSamples, rng, w.ch2);
    const ImpulseResult window = AnalyseImpulse(w.ch1.data(), w.ch2.data(), kBlockSamples);
    EXPECT_EQ(window.reason, MeasureReason::Noisy1);
    EXPECT_EQ(window.windowSamples, kBlockSamples);
    EXPECT_NEAR(window.channel1.noiseRms, UniformRmsFor(10), UniformRmsFor(10) * 0.05);
    const ImpulseResult history = AnalyseImpulse(w.ch1.data(), w.ch2.data(), kHistorySamples);
    EXPECT_TRUE(history.found);
    EXPECT_LT(history.channel1.noiseRms, window.channel1.noiseRms / 3);
}

namespace {

// A TARVO_SIM scene as the simulator renders it: the click's top at
// 32000 times the level, uniform noise peaking at 32767 times the noise
// level, the window nine blocks with its first 40 ms before the click left.
struct SimScene {
    std::string name;
    double dRefMs;
    double dMeasMs;
    double dLevelDb;
    double dNoiseDb; // NAN: off
    MeasureReason reason;
};

int MsToSamples(double dMs) {
    return static_cast<int>(std::lround(dMs * kSampleRate / 1000.0));
}

ChannelScene SimChannel(const SimScene& s, double dDelayMs, int nOrigin) {
    const int nStart = nOrigin + MsToSamples(dDelayMs);
    ChannelScene scene =
        Click(nStart < kHistorySamples ? nStart : -1, 32000.0 * std::pow(10.0, s.dLevelDb / 20.0));
    if (!std::isnan(s.dNoiseDb)) {
        scene.noise = Noise::Uniform;
        scene.dNoiseRms = 32767.0 * std::pow(10.0, s.dNoiseDb / 20.0) / std::sqrt(3.0);
    }
    return scene;
}

} // namespace

// Each of these showed "Done" with a wrong lag: a click below the noise
// took the noise's first crossing for both arrivals, a reference that never
// heard the click took its one bit of noise for one, and a click cut off by
// the window's end crossed its lowered half-peak early.
TEST(AnalyseImpulseQuality, WindowsThatGaveAWrongDone) {
    const SimScene scenes[] = {
        {"click 20 dB under the noise", 1, 11, -80, -60, MeasureReason::NoClick2},
        {"click 6 dB under the noise", 1, 11, -46, -40, MeasureReason::Noisy2},
        {"reference beyond the window, one bit of noise", 950, 100, -6, -90,
         MeasureReason::NoClick2},
        // The measured click begins 16 samples before the window ends.
        {"measured click cut by the window's end", 0, 861, -6, NAN, MeasureReason::BeyondWindow},
    };
    for (const SimScene& s : scenes) {
        SCOPED_TRACE(s.name);
        const int nOrigin = s.reason == MeasureReason::BeyondWindow
                                ? kHistorySamples - 16 - MsToSamples(s.dMeasMs)
                                : kRefStart;
        // With noise on both channels, which first crossing comes first is chance: today's
        // "Done 0.0 ms" came about half the time.
        for (uint64_t nSeed = 1; nSeed <= 8; ++nSeed) {
            const ImpulseResult r = MeasureWindow(SimChannel(s, s.dMeasMs, nOrigin),
                                                  SimChannel(s, s.dRefMs, nOrigin), kWindow, nSeed);
            EXPECT_FALSE(r.found) << "seed " << nSeed << ": " << r.lagSamples;
            EXPECT_EQ(r.reason, s.reason) << "seed " << nSeed;
        }
    }
}
