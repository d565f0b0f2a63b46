#include "drivers/scene/AcousticScene.h"

#include "platform/clock/Clock.h"

#include <algorithm>
#include <cmath>

namespace {

int MsToSamples(double dMs) {
    return static_cast<int>(std::lround(dMs * CAcousticScene::kSampleRate / 1000.0));
}

size_t Slot(int64_t nSample) {
    return static_cast<size_t>(nSample & (CAcousticScene::kWindowSamples - 1));
}

// A well-mixed hash of (sample, channel): uniform noise with no state, so
// the scene can render any stretch, in any order, reproducibly.
uint32_t Hash(uint64_t x) {
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdULL;
    x ^= x >> 33;
    x *= 0xc4ceb9fe1a85ec53ULL;
    x ^= x >> 33;
    return static_cast<uint32_t>(x);
}

// A standard normal sample from two hashes (Box-Muller): exact in its
// tails, which is where noise makes false arrivals.
double Gaussian(uint64_t nKey) {
    constexpr double kTwoPi = 6.283185307179586;
    constexpr double kTo01 = 1.0 / 4294967296.0;
    const double u1 = (static_cast<double>(Hash(nKey)) + 1.0) * kTo01; // (0, 1]
    const double u2 = static_cast<double>(Hash(nKey ^ 0x9e3779b97f4a7c15ULL)) * kTo01;
    return std::sqrt(-2.0 * std::log(u1)) * std::cos(kTwoPi * u2);
}

} // namespace

int SceneParams::RefDelaySamples() const {
    return MsToSamples(dRefDelayMs);
}

int SceneParams::MeasDelaySamples() const {
    return MsToSamples(dMeasDelayMs);
}

CAcousticScene::CAcousticScene(const SceneParams& params) : m_ring(kWindowSamples, 0) {
    SetParams(params);
}

SceneParams CAcousticScene::Params() const {
    std::lock_guard guard(m_mutex);
    return m_params;
}

void CAcousticScene::SetParams(const SceneParams& params) {
    std::lock_guard guard(m_mutex);
    m_params = params;
    m_nRefDelay = params.RefDelaySamples();
    m_nMeasDelay = params.MeasDelaySamples();
    m_dGain = std::pow(10.0, params.dLevelDb / 20.0);
    m_nNoisePeak =
        params.bNoise
            ? static_cast<int32_t>(std::lround(32767.0 * std::pow(10.0, params.dNoiseDb / 20.0)))
            : 0;
    m_dGaussRms = params.bGauss ? 32767.0 * std::pow(10.0, params.dGaussDb / 20.0) : 0.0;
}

int64_t CAcousticScene::SampleNow() {
    return PlatformClock::NsToFrames(PlatformClock::NowNs(), kSampleRate);
}

int64_t CAcousticScene::SampleToNs(int64_t nSample) {
    return PlatformClock::FramesToNs(nSample, kSampleRate);
}

void CAcousticScene::AdvanceTo(int64_t nEnd) {
    // Positions that come into the window are cleared of what the ring held
    // a whole window earlier.
    if (nEnd <= m_nEnd) {
        return;
    }
    const int64_t nFrom = std::max(m_nEnd, nEnd - kWindowSamples);
    for (int64_t n = nFrom; n < nEnd; ++n) {
        m_ring[Slot(n)] = 0;
    }
    m_nEnd = nEnd;
}

void CAcousticScene::Emit(int64_t nStart, const int16_t* pFrames, size_t nFrames, int nChannels) {
    if (pFrames == nullptr || nChannels <= 0 || nStart < 0) {
        return;
    }
    std::lock_guard guard(m_mutex);
    AdvanceTo(nStart + static_cast<int64_t>(nFrames));
    for (size_t i = 0; i < nFrames; ++i) {
        const int64_t n = nStart + static_cast<int64_t>(i);
        if (n < m_nEnd - kWindowSamples) {
            continue; // too old to be kept
        }
        int32_t sum = 0;
        for (int c = 0; c < nChannels; ++c) {
            sum += pFrames[i * static_cast<size_t>(nChannels) + static_cast<size_t>(c)];
        }
        m_ring[Slot(n)] += sum / nChannels;
    }
}

int32_t CAcousticScene::EmittedAt(int64_t nSample) const {
    if (nSample < 0 || nSample >= m_nEnd || nSample < m_nEnd - kWindowSamples) {
        return 0;
    }
    return m_ring[Slot(nSample)];
}

int16_t CAcousticScene::Hear(int64_t nSample, int nDelay, uint32_t nChannelSeed) const {
    double value = m_dGain * EmittedAt(nSample - nDelay);
    if (m_nNoisePeak > 0) {
        const uint32_t h = Hash(static_cast<uint64_t>(nSample) * 2 + nChannelSeed);
        const int64_t span = 2 * static_cast<int64_t>(m_nNoisePeak) + 1;
        value += static_cast<double>(static_cast<int64_t>(h % span) - m_nNoisePeak);
    }
    if (m_dGaussRms > 0.0) {
        // Keyed apart from the uniform noise's hash, so the two are independent.
        value += m_dGaussRms * Gaussian((static_cast<uint64_t>(nSample) * 2 + nChannelSeed) |
                                        (uint64_t{1} << 63));
    }
    const long rounded = std::lround(value);
    return static_cast<int16_t>(std::clamp<long>(rounded, -32768, 32767));
}

void CAcousticScene::Render(int64_t nStart, int16_t* pChannel1, int16_t* pChannel2,
                            size_t nCount) const {
    std::lock_guard guard(m_mutex);
    for (size_t i = 0; i < nCount; ++i) {
        const int64_t n = nStart + static_cast<int64_t>(i);
        if (pChannel1 != nullptr) {
            pChannel1[i] = Hear(n, m_nMeasDelay, 1);
        }
        if (pChannel2 != nullptr) {
            pChannel2[i] = Hear(n, m_nRefDelay, 0);
        }
    }
}
