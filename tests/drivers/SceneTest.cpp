/*
 * Exercises the simulated room that feeds both microphone channels. A sound emitted at a sample
 * time reaches channel 2 after the reference delay and channel 1 after the measured delay. It is
 * scaled by the level in decibels and summed with any other sound, saturating at the int16 limits.
 * Delays are applied when rendering, so new parameters also move sounds already emitted. Rendering
 * the same span twice gives the same samples, noise included, and emitted sounds are kept only for
 * kWindowSamples.
 */
#include "drivers/scene/AcousticScene.h"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace {

// A level of zero decibels is unit gain, and with noise off every rendered sample is exactly an
// emitted one shifted by its delay.
SceneParams Quiet(double dRefMs, double dMeasMs) {
    SceneParams p;
    p.dRefDelayMs = dRefMs;
    p.dMeasDelayMs = dMeasMs;
    p.dLevelDb = 0.0;
    p.bNoise = false;
    return p;
}

TEST(AcousticScene, EachMicrophoneHearsTheSoundAfterItsDelay) {
    // At 44100 Hz, 1 ms is 44.1 samples and 11 ms is 485.1, which become 44 and 485.
    CAcousticScene scene(Quiet(1.0, 11.0));           // 44 and 485 samples
    const int16_t click[] = {1000, 1000, 2000, 2000}; // two stereo frames
    // Each frame holds one sample per channel, so each microphone hears 1000 and then 2000 on
    // consecutive samples.
    scene.Emit(10000, click, 2, 2);
    std::vector<int16_t> ch1(1000), ch2(1000);
    scene.Render(10000, ch1.data(), ch2.data(), ch1.size());
    for (size_t i = 0; i < ch1.size(); ++i) {
        const int16_t expect2 = i == 44 ? 1000 : i == 45 ? 2000 : 0;
        const int16_t expect1 = i == 485 ? 1000 : i == 486 ? 2000 : 0;
        ASSERT_EQ(ch2[i], expect2) << i;
        ASSERT_EQ(ch1[i], expect1) << i;
    }
}

TEST(AcousticScene, NewParamsApplyToWhatIsRenderedAfterwards) {
    CAcousticScene scene(Quiet(1.0, 11.0));
    const int16_t click[] = {1000, 1000};
    // The click is emitted under the old delays, but the test expects nothing at the old
    // positions, because the delays are taken when rendering.
    scene.Emit(10000, click, 1, 2);
    scene.SetParams(Quiet(2.0, 20.0)); // 88 and 882 samples
    EXPECT_EQ(scene.Params().dMeasDelayMs, 20.0);
    std::vector<int16_t> ch1(1000), ch2(1000);
    scene.Render(10000, ch1.data(), ch2.data(), ch1.size());
    EXPECT_EQ(ch2[88], 1000);
    EXPECT_EQ(ch1[882], 1000);
    EXPECT_EQ(ch2[44], 0);
    EXPECT_EQ(ch1[485], 0);
}

TEST(AcousticScene, LevelScalesAndOverlappingSoundsAddUpToSaturation) {
    SceneParams p = Quiet(0.0, 0.0);
    // 20·log10(0.5) is about -6.0206, so this gain halves each sample.
    p.dLevelDb = -6.0206; // one half
    CAcousticScene scene(p);
    const int16_t loud[] = {32000, 32000};
    scene.Emit(5, loud, 1, 2);
    scene.Emit(5, loud, 1, 2);
    scene.Emit(6, loud, 1, 2);
    int16_t ch1[2], ch2[2];
    scene.Render(5, ch1, ch2, 2);
    EXPECT_EQ(ch2[0], 32000); // 64000 / 2
    // Sample 6 holds only the third sound: 32000 halved.
    EXPECT_EQ(ch2[1], 16000);
    p.dLevelDb = 0.0;
    CAcousticScene full(p);
    full.Emit(5, loud, 1, 2);
    full.Emit(5, loud, 1, 2);
    full.Render(5, ch1, ch2, 1);
    // At unit gain the same sum, 64000, is clipped to the int16 maximum instead of wrapping.
    EXPECT_EQ(ch1[0], 32767);
}

TEST(AcousticScene, NoiseStaysWithinItsFloorAndRendersReproducibly) {
    SceneParams p = Quiet(0.0, 0.0);
    p.bNoise = true;
    // -40 dB of full scale is 32767/100, about 327.7, hence a bound of 328 on either side.
    p.dNoiseDb = -40.0; // peak 328
    CAcousticScene scene(p);
    std::vector<int16_t> a1(4410), a2(4410), b1(4410), b2(4410);
    // The same start sample is rendered twice, and equal output shows the noise depends on sample
    // position, not on how often it was rendered.
    scene.Render(123456, a1.data(), a2.data(), a1.size());
    scene.Render(123456, b1.data(), b2.data(), b1.size());
    EXPECT_EQ(a1, b1);
    EXPECT_EQ(a2, b2);
    EXPECT_NE(a1, a2); // the microphones' noise is independent
    int16_t lo = 0, hi = 0;
    for (int16_t s : a1) {
        lo = std::min(lo, s);
        hi = std::max(hi, s);
    }
    EXPECT_GE(lo, -328);
    EXPECT_LE(hi, 328);
    // A spread of over 400 rules out noise that stays close to zero.
    EXPECT_GT(hi - lo, 400);
}

// Gaussian noise of the RMS asked, reproducible, independent per microphone,
// and with the tails of a Gaussian: over 44100 samples its largest lies
// near 4.3 times the RMS, beyond what uniform noise of that RMS can reach.
TEST(AcousticScene, GaussianNoiseHasItsRmsAndItsTails) {
    SceneParams p = Quiet(0.0, 0.0);
    p.bGauss = true;
    p.dGaussDb = -40.0; // RMS 327.7
    CAcousticScene scene(p);
    std::vector<int16_t> a1(44100), a2(44100), b1(44100), b2(44100);
    scene.Render(98765, a1.data(), a2.data(), a1.size());
    scene.Render(98765, b1.data(), b2.data(), b1.size());
    EXPECT_EQ(a1, b1);
    EXPECT_EQ(a2, b2);
    double sum = 0.0, sumSq = 0.0, cross = 0.0;
    int peak = 0;
    for (size_t i = 0; i < a1.size(); ++i) {
        sum += a1[i];
        sumSq += static_cast<double>(a1[i]) * a1[i];
        cross += static_cast<double>(a1[i]) * a2[i];
        peak = std::max(peak, std::abs(int{a1[i]}));
    }
    const double n = static_cast<double>(a1.size());
    // Level and mean may each be off by 2% of the RMS, and the cross term divided by the energy is
    // the channels' correlation, which must stay near zero.
    EXPECT_NEAR(std::sqrt(sumSq / n), 327.7, 327.7 * 0.02);
    EXPECT_NEAR(sum / n, 0.0, 327.7 * 0.02);
    EXPECT_NEAR(cross / sumSq, 0.0, 0.02);
    EXPECT_GT(peak, 3.5 * 327.7);
    EXPECT_LT(peak, 6.0 * 327.7);
}

TEST(AcousticScene, OldSoundsFallOutOfTheWindow) {
    CAcousticScene scene(Quiet(0.0, 0.0));
    const int16_t s[] = {500};
    scene.Emit(100, s, 1, 1);
    // The second sound lies ten samples past one window after the first, and storing it must evict
    // the first.
    scene.Emit(100 + CAcousticScene::kWindowSamples + 10, s, 1, 1);
    int16_t ch1[1], ch2[1];
    scene.Render(100, ch1, ch2, 1);
    EXPECT_EQ(ch1[0], 0);
    // The slot that once held the old sound is reused cleanly.
    scene.Render(100 + CAcousticScene::kWindowSamples, ch1, ch2, 1);
    EXPECT_EQ(ch1[0], 0);
}

TEST(AcousticScene, TimelineAndPlatformTimeAgree) {
    for (int64_t n : {int64_t{1}, int64_t{2}, int64_t{44099}, int64_t{44100}, int64_t{123456789}}) {
        const int64_t ns = CAcousticScene::SampleToNs(n);
        // Together these checks make ns the first nanosecond whose truncated sample index is n, so
        // SampleToNs rounds up.
        EXPECT_EQ(ns * 44100 / 1000000000 >= n, true) << n;
        EXPECT_LT((ns - 1) * 44100 / 1000000000, n) << n;
    }
}

} // namespace
