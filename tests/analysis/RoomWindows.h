// Capture windows from rooms: the room model (drivers/scene/RoomModel.h)
// renders a click through a loudspeaker into two microphones, over white,
// pink or mains-hum noise at a chosen level under each direct sound, and the
// window is quantised and rectified as the capture holds it. Each window
// carries its truth, the difference of the two direct paths in samples.
#pragma once

#include "TestWindows.h"
#include "drivers/scene/RoomModel.h"
#include "engine/analysis/CaptureFormat.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace roomwindows {

using testwindows::Rng;

enum class Class { Living, Classroom, Hall, Floor, Wall, WeakDirect, BackToBack, kCount };

inline const char* ClassName(Class c) {
    static const char* const kNames[] = {"living", "classroom",   "hall",        "floor",
                                         "wall",   "weak direct", "back to back"};
    return kNames[static_cast<int>(c)];
}

enum class NoiseKind { White, Pink, Hum, kCount };

// Direct-sound peak over noise RMS, dB; kNoNoise: none added at all.
constexpr double kNoNoise = 1000.0;
constexpr double kSnrLevels[] = {kNoNoise, 50, 40, 35, 30, 25, 20, 10, 0};
constexpr int kSnrCount = static_cast<int>(std::size(kSnrLevels));

struct Spec {
    Class cls = Class::Living;
    room::RoomSpec room;
    room::SpeakerSpec speaker;
    int nSign1 = 1; // polarity of each input's wiring
    int nSign2 = 1;
    NoiseKind noise = NoiseKind::White;
    double dSnrDb = kNoNoise;
    double dRefPeak = 8000.0;  // each input's direct sound, in sample units, as its gain
    double dMeasPeak = 4000.0; // knob sets it (turned down if the window would clip)
    int nEmit = 1764;          // the click's emission, from the window's start
    bool bPreviousClick = false;
    uint64_t nSeed = 0;
};

inline double LogBetween(Rng& rng, double dLo, double dHi) {
    return dLo * std::pow(dHi / dLo, rng.Unit());
}

// A point at dDistance from p, in a random direction mostly level, kept
// inside the room by at least dMargin.
inline room::Point Away(Rng& rng, const room::RoomSpec& r, const room::Point& p, double dDistance,
                        double dMargin) {
    room::Point q;
    for (int nTry = 0; nTry < 64; ++nTry) {
        const double dAzimuth = rng.Between(0.0, 2.0 * M_PI);
        const double dElevation = rng.Between(-0.3, 0.3);
        q = {p.x + dDistance * std::cos(dAzimuth) * std::cos(dElevation),
             p.y + dDistance * std::sin(dAzimuth) * std::cos(dElevation),
             p.z + dDistance * std::sin(dElevation)};
        if (q.x > dMargin && q.x < r.dWidth - dMargin && q.y > dMargin &&
            q.y < r.dDepth - dMargin && q.z > dMargin && q.z < r.dHeight - dMargin) {
            return q;
        }
    }
    return {r.dWidth / 2, r.dDepth / 2, std::min(1.2, r.dHeight / 2)};
}

inline void Shape(Rng& rng, room::RoomSpec& r, double dW, double dD, double dH, double dRtLo,
                  double dRtHi) {
    r.dWidth = dW * rng.Between(0.8, 1.2);
    r.dDepth = dD * rng.Between(0.8, 1.2);
    r.dHeight = dH * rng.Between(0.9, 1.1);
    r.dRt60 = rng.Between(dRtLo, dRtHi);
}

inline void Place(Rng& rng, room::RoomSpec& r, double dNearLo, double dNearHi, double dFarLo,
                  double dFarHi) {
    r.source = {rng.Between(0.5, r.dWidth - 0.5), rng.Between(0.5, r.dDepth - 0.5),
                rng.Between(0.8, std::min(1.8, r.dHeight - 0.3))};
    r.mic2 = Away(rng, r, r.source, rng.Between(dNearLo, dNearHi), 0.2);
    r.mic1 = Away(rng, r, r.source, rng.Between(dFarLo, dFarHi), 0.2);
}

inline room::RoomSpec DrawRoom(Rng& rng, Class cls) {
    room::RoomSpec r;
    switch (cls) {
    case Class::Classroom:
        Shape(rng, r, 9, 7, 3.2, 0.6, 1.0);
        Place(rng, r, 0.3, 0.8, 3.0, 7.0);
        break;
    case Class::Hall:
    case Class::BackToBack:
        Shape(rng, r, 25, 18, 10, 1.2, 2.5);
        Place(rng, r, 0.3, 1.0, 5.0, 15.0);
        break;
    case Class::Floor: {
        // Loudspeaker and measured microphone at about the same height over
        // a hard floor: the bounce comes a few to a hundred samples late.
        Shape(rng, r, 5, 4, 2.6, 0.3, 0.7);
        r.dFloorFactor = rng.Between(0.85, 0.98);
        Place(rng, r, 0.2, 0.5, 1.5, 4.0);
        const double dHeight = rng.Between(0.25, 1.2);
        r.source.z = dHeight;
        r.mic1.z = dHeight + rng.Between(-0.05, 0.05);
        break;
    }
    case Class::Wall:
        Shape(rng, r, 5, 4, 2.6, 0.3, 0.7);
        r.dWallFactor = rng.Between(0.8, 0.95);
        Place(rng, r, 0.2, 0.5, 1.5, 3.5);
        r.source.x = rng.Between(2.5, r.dWidth - 0.5);
        r.mic1.x = rng.Between(0.05, 0.4);
        break;
    case Class::WeakDirect:
        Shape(rng, r, 6, 5, 2.8, 0.4, 0.9);
        r.dFloorFactor = rng.Between(0.85, 0.95);
        Place(rng, r, 0.2, 0.5, 2.0, 4.5);
        break;
    default:
        Shape(rng, r, 5, 4, 2.5, 0.3, 0.6);
        Place(rng, r, 0.2, 0.6, 1.5, 4.0);
        break;
    }
    if (cls == Class::WeakDirect) {
        // Something in the way: the direct path 10 to 20 dB under the
        // strongest reflection.
        const room::CRoom open(r);
        double dStrongest = 0.0;
        for (size_t t = 1; t < open.Taps(1).size(); ++t) {
            dStrongest = std::max(dStrongest, open.Taps(1)[t].dGain);
        }
        r.dDirect1 = dStrongest / open.Taps(1)[0].dGain * std::pow(10.0, -rng.Between(10, 20) / 20);
    }
    return r;
}

inline room::SpeakerSpec DrawSpeaker(Rng& rng) {
    room::SpeakerSpec s;
    const int n = rng.Below(8);
    if (n >= 2) {
        s.dHighPassHz = LogBetween(rng, 40.0, 1000.0);
        s.nHighPassOrder = n < 5 ? 2 : 4;
    }
    if (rng.Below(2) == 0) {
        s.dLowPassHz = rng.Between(8000.0, 16000.0);
    }
    return s;
}

inline Spec DrawSpec(Rng& rng, Class cls, double dSnrDb) {
    Spec s;
    s.cls = cls;
    s.room = DrawRoom(rng, cls);
    s.speaker = DrawSpeaker(rng);
    s.nSign1 = rng.Below(2) == 0 ? 1 : -1;
    s.nSign2 = rng.Below(2) == 0 ? 1 : -1;
    s.noise = static_cast<NoiseKind>(rng.Below(static_cast<int>(NoiseKind::kCount)));
    s.dSnrDb = dSnrDb;
    s.dRefPeak = LogBetween(rng, 1000.0, 16000.0);
    s.dMeasPeak = LogBetween(rng, 1000.0, 16000.0);
    s.nEmit = 1764 + rng.Below(1000);
    s.bPreviousClick = cls == Class::BackToBack;
    s.nSeed = rng.Next();
    return s;
}

// Pink noise (Paul Kellet's economy filter) and hum (50 Hz and its odd
// harmonics) of unit RMS, white of unit RMS from the shared generator.
class NoiseMaker {
public:
    void Fill(NoiseKind kind, Rng& rng, double* pOut, int nCount) {
        if (kind == NoiseKind::Hum) {
            const double dPhase = rng.Between(0.0, 2.0 * M_PI);
            const double w = 2.0 * M_PI * 50.0 / kSampleRate;
            // 1, 0.5, 0.3 at 50, 150, 250 Hz: RMS sqrt((1 + 0.25 + 0.09) / 2).
            const double dNorm = 1.0 / std::sqrt(1.34 / 2.0);
            for (int i = 0; i < nCount; ++i) {
                const double p = w * i + dPhase;
                pOut[i] = dNorm * (std::sin(p) + 0.5 * std::sin(3 * p) + 0.3 * std::sin(5 * p));
            }
            return;
        }
        for (int i = 0; i < nCount; i += 2) {
            const uint64_t nBits = rng.Next();
            pOut[i] = m_gaussian(rng, static_cast<uint32_t>(nBits));
            if (i + 1 < nCount) {
                pOut[i + 1] = m_gaussian(rng, static_cast<uint32_t>(nBits >> 32));
            }
        }
        if (kind == NoiseKind::Pink) {
            double b0 = 0, b1 = 0, b2 = 0;
            double dSquares = 0.0;
            for (int i = 0; i < nCount; ++i) {
                const double w = pOut[i];
                b0 = 0.99765 * b0 + w * 0.0990460;
                b1 = 0.96300 * b1 + w * 0.2965164;
                b2 = 0.57000 * b2 + w * 1.0526913;
                pOut[i] = b0 + b1 + b2 + w * 0.1848;
                dSquares += pOut[i] * pOut[i];
            }
            const double dNorm = 1.0 / std::sqrt(dSquares / std::max(1, nCount));
            for (int i = 0; i < nCount; ++i) {
                pOut[i] *= dNorm;
            }
        }
    }

private:
    testwindows::Gaussian m_gaussian;
};

struct Window {
    std::vector<int16_t> ch1;
    std::vector<int16_t> ch2;
    int nWindow = 2 * kBlockSamples;
    double dTruth = 0.0; // samples input 1 hears the direct sound after input 2
    double dSnr1 = 0.0;  // each input's direct peak over its noise RMS, dB
    double dSnr2 = 0.0;
    // A reflection at least half as loud as the direct sound within 10 samples (8 cm of path)
    // of it, on either input: the two are one path to the analysis, and the truth is between.
    bool bWithinLimit = false;
};

inline bool CloseReflection(const room::CRoom& rm, int nMic) {
    const std::vector<room::Tap>& taps = rm.Taps(nMic);
    for (size_t t = 1; t < taps.size(); ++t) {
        if (taps[t].dDelay - taps[0].dDelay <= 10.0 &&
            std::abs(taps[t].dGain) >= 0.5 * std::abs(taps[0].dGain)) {
            return true;
        }
    }
    return false;
}

class Renderer {
public:
    // Renders the window the capture would hold for this room.
    void Render(const Spec& s, Rng& rng, Window& w) {
        const room::CRoom rm(s.room);
        room::CSpeaker speaker(s.speaker);
        w.dTruth = rm.TrueLag();
        w.bWithinLimit = CloseReflection(rm, 1) || CloseReflection(rm, 2);
        const int n = w.nWindow;
        const int nStart = kHistorySamples - n;
        const double dGain1 = s.dMeasPeak / (std::abs(rm.Taps(1)[0].dGain) * speaker.ClickPeak());
        const double dGain2 = s.dRefPeak / (std::abs(rm.Taps(2)[0].dGain) * speaker.ClickPeak());
        RenderChannel(rm, speaker, 1, s, dGain1 * s.nSign1, s.dMeasPeak, rng, w.ch1, nStart);
        RenderChannel(rm, speaker, 2, s, dGain2 * s.nSign2, s.dRefPeak, rng, w.ch2, nStart);
        w.dSnr1 = m_dSnr[1];
        w.dSnr2 = m_dSnr[2];
    }

private:
    void RenderChannel(const room::CRoom& rm, room::CSpeaker& speaker, int nMic, const Spec& s,
                       double dGain, double dDirectPeak, Rng& rng, std::vector<int16_t>& history,
                       int nStart) {
        const int n = kHistorySamples - nStart;
        m_signal.assign(static_cast<size_t>(n), 0.0);
        rm.AddClick(nMic, s.nEmit, dGain, s.nSeed, m_signal.data(), n);
        if (s.bPreviousClick) {
            rm.AddClick(nMic, s.nEmit - kHistorySamples, dGain, s.nSeed + 7, m_signal.data(), n);
        }
        speaker.Reset();
        // The loudspeaker played silence before the window: its filter
        // starts from rest, and the previous click's tail passed through it
        // long ago, so it is filtered with the rest.
        for (double& d : m_signal) {
            d = speaker.Step(d);
        }
        // A level that would clip is turned down, as a user would.
        double dMax = 0.0;
        for (const double d : m_signal) {
            dMax = std::max(dMax, std::abs(d));
        }
        const double dScale = dMax > 30000.0 ? 30000.0 / dMax : 1.0;
        const double dPeak = dDirectPeak * dScale;
        m_dSnr[nMic] = s.dSnrDb;
        if (s.dSnrDb < kNoNoise) {
            m_noise.resize(static_cast<size_t>(n));
            m_maker.Fill(s.noise, rng, m_noise.data(), n);
            const double dRms = dPeak / std::pow(10.0, s.dSnrDb / 20.0);
            for (int i = 0; i < n; ++i) {
                m_signal[static_cast<size_t>(i)] = m_signal[static_cast<size_t>(i)] * dScale +
                                                   dRms * m_noise[static_cast<size_t>(i)];
            }
        } else if (dScale != 1.0) {
            for (double& d : m_signal) {
                d *= dScale;
            }
        }
        history.assign(kHistorySamples, 0);
        for (int i = 0; i < n; ++i) {
            const auto nValue = static_cast<int32_t>(std::lround(m_signal[static_cast<size_t>(i)]));
            history[static_cast<size_t>(nStart + i)] = testwindows::Rectify(nValue);
        }
    }

    std::vector<double> m_signal;
    std::vector<double> m_noise;
    NoiseMaker m_maker;
    double m_dSnr[3] = {};
};

} // namespace roomwindows
