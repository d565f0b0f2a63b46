#include "drivers/scene/AcousticScene.h"

#include "platform/clock/Clock.h"

#include <algorithm>
#include <cmath>

namespace {

int MsToSamples(double dMs) {
    return static_cast<int>(std::lround(dMs * CAcousticScene::kSampleRate / 1000.0));
}

// The loudspeaker's response is kept this long: 93 ms, past the ringing of a
// 40 Hz high-pass's first cycles.
constexpr size_t kSpeakerSamples = 4096;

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
    SetRoomLocked();
}

// A room's paths and loudspeaker, worked out once here so that rendering
// only adds them up.
void CAcousticScene::SetRoomLocked() {
    m_paths1.clear();
    m_paths2.clear();
    m_speakerResponse.clear();
    if (m_params.nRoom < 0) {
        m_played.clear();
        return;
    }
    m_played.assign(static_cast<size_t>(kWindowSamples), 0.0);
    const room::CRoom rm(room::RoomPreset(m_params.nRoom));
    room::CSpeaker speaker(m_params.speaker);
    m_speakerResponse.resize(kSpeakerSamples);
    for (size_t k = 0; k < m_speakerResponse.size(); ++k) {
        m_speakerResponse[k] = speaker.Step(k == 0 ? 1.0 : 0.0);
    }
    // The level is the reference's direct sound's.
    const double dScale = m_dGain / std::abs(rm.Taps(2).front().dGain);
    for (int nMic = 1; nMic <= 2; ++nMic) {
        const double dSign = m_params.nInvert == nMic ? -1.0 : 1.0;
        for (const room::Tap& tap : rm.Taps(nMic)) {
            (nMic == 1 ? m_paths1 : m_paths2)
                .push_back({std::round(tap.dDelay), tap.dGain * dScale * dSign});
        }
    }
}

double CAcousticScene::HearRoom(int64_t nSample, const std::vector<room::Tap>& taps) const {
    double value = 0.0;
    for (const room::Tap& tap : taps) {
        const int64_t n = nSample - static_cast<int64_t>(tap.dDelay);
        if (n >= 0 && n < m_nEnd && n >= m_nEnd - kWindowSamples) {
            value += tap.dGain * m_played[Slot(n)];
        }
    }
    return value;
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
    for (int64_t n = nFrom; n < nEnd && !m_played.empty(); ++n) {
        m_played[Slot(n)] = 0.0;
    }
    m_nEnd = nEnd;
}

void CAcousticScene::Emit(int64_t nStart, const int16_t* pFrames, size_t nFrames, int nChannels) {
    if (pFrames == nullptr || nChannels <= 0 || nStart < 0) {
        return;
    }
    std::lock_guard guard(m_mutex);
    const auto nResponse = static_cast<int64_t>(m_speakerResponse.size());
    AdvanceTo(nStart + static_cast<int64_t>(nFrames) + nResponse);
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
        // In a room the loudspeaker rings on after each sample it plays.
        for (int64_t k = 0; sum != 0 && k < nResponse; ++k) {
            m_played[Slot(n + k)] += (sum / nChannels) * m_speakerResponse[static_cast<size_t>(k)];
        }
    }
}

int32_t CAcousticScene::EmittedAt(int64_t nSample) const {
    if (nSample < 0 || nSample >= m_nEnd || nSample < m_nEnd - kWindowSamples) {
        return 0;
    }
    return m_ring[Slot(nSample)];
}

int16_t CAcousticScene::Hear(int64_t nSample, int nDelay, uint32_t nChannelSeed) const {
    double value = 0.0;
    if (m_params.nRoom >= 0) {
        value = HearRoom(nSample, nChannelSeed == 1 ? m_paths1 : m_paths2);
    } else {
        value = m_dGain * EmittedAt(nSample - nDelay);
    }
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
