#include "drivers/scene/RoomModel.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace room {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kClickLength = 64;
// Reflections within this time of the direct sound are paths of their own;
// later ones merge into a tail that only their decay describes.
constexpr double kEarlySeconds = 0.025;
// The fractional delay's interpolator: a Hann-windowed sinc this long.
constexpr int kSincHalf = 8;
// Time for the energy to fall by 60 dB is RT60: ln(10^6) = 13.8.
constexpr double kLn1e6 = 13.815510557964274;

Biquad Section(double dHz, double dQ, bool bHighPass) {
    const double w0 = 2.0 * kPi * std::min(dHz, 0.45 * kSampleRate) / kSampleRate;
    const double alpha = std::sin(w0) / (2.0 * dQ);
    const double c = std::cos(w0);
    const double a0 = 1.0 + alpha;
    Biquad s;
    if (bHighPass) {
        s.b0 = (1.0 + c) / 2.0 / a0;
        s.b1 = -(1.0 + c) / a0;
    } else {
        s.b0 = (1.0 - c) / 2.0 / a0;
        s.b1 = (1.0 - c) / a0;
    }
    s.b2 = s.b0;
    s.a1 = -2.0 * c / a0;
    s.a2 = (1.0 - alpha) / a0;
    return s;
}

// splitmix64 of the seed and the index: noise that is a pure function of
// where it is, so a stretch renders the same however it is cut.
uint64_t Mix(uint64_t n) {
    n += 0x9e3779b97f4a7c15ULL;
    n = (n ^ (n >> 30)) * 0xbf58476d1ce4e5b9ULL;
    n = (n ^ (n >> 27)) * 0x94d049bb133111ebULL;
    return n ^ (n >> 31);
}

// Unit variance, roughly Gaussian: the sum of four uniforms.
double NoiseAt(uint64_t nSeed, int64_t nIndex) {
    const uint64_t a = Mix(nSeed ^ static_cast<uint64_t>(nIndex) * 0xd1b54a32d192ed03ULL);
    const uint64_t b = Mix(a);
    double dSum = 0.0;
    dSum += static_cast<double>(a & 0xFFFFFFFFu) + static_cast<double>(a >> 32);
    dSum += static_cast<double>(b & 0xFFFFFFFFu) + static_cast<double>(b >> 32);
    // Four uniforms on [0, 2^32): mean 2^33, variance 4 * 2^64 / 12.
    return (dSum - 0x1.0p33) / (0x1.0p32 / std::sqrt(3.0));
}

double Distance(const Point& a, const Point& b) {
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) +
                     (a.z - b.z) * (a.z - b.z));
}

struct Axis {
    double dLength;
    double dSource;
    double dMic;
    double dNear; // the reflection factor of the wall at 0
    double dFar;  // of the wall at dLength
};

// Every image source whose path is shorter than dMaxPath, direct path first.
std::vector<Tap> Images(const Axis (&axes)[3], double dDirectFactor, double dMaxPath) {
    std::vector<Tap> taps;
    int nMax[3];
    for (int a = 0; a < 3; ++a) {
        nMax[a] = static_cast<int>(std::ceil(dMaxPath / (2.0 * axes[a].dLength))) + 1;
    }
    const double dSamplesPerMetre = kSampleRate / kSpeedOfSound;
    for (int nx = -nMax[0]; nx <= nMax[0]; ++nx) {
        for (int ny = -nMax[1]; ny <= nMax[1]; ++ny) {
            for (int nz = -nMax[2]; nz <= nMax[2]; ++nz) {
                for (int p = 0; p < 8; ++p) {
                    const int n[3] = {nx, ny, nz};
                    double dSquared = 0.0;
                    double dGain = 1.0;
                    for (int a = 0; a < 3; ++a) {
                        const int nP = (p >> a) & 1;
                        const Axis& ax = axes[a];
                        const double dImage = (1 - 2 * nP) * ax.dSource + 2.0 * n[a] * ax.dLength;
                        dSquared += (dImage - ax.dMic) * (dImage - ax.dMic);
                        dGain *= std::pow(ax.dNear, std::abs(n[a] - nP)) *
                                 std::pow(ax.dFar, std::abs(n[a]));
                    }
                    const double dPath = std::max(0.01, std::sqrt(dSquared));
                    if (dPath > dMaxPath) {
                        continue;
                    }
                    const bool bDirect = nx == 0 && ny == 0 && nz == 0 && p == 0;
                    const Tap tap{dPath * dSamplesPerMetre,
                                  dGain / dPath * (bDirect ? dDirectFactor : 1.0)};
                    if (bDirect) {
                        taps.insert(taps.begin(), tap);
                    } else {
                        taps.push_back(tap);
                    }
                }
            }
        }
    }
    return taps;
}

} // namespace

namespace {

struct Preset {
    std::string_view name;
    RoomSpec spec;
};

RoomSpec Shoebox(double dW, double dD, double dH, double dRt60, Point source, Point mic2,
                 Point mic1) {
    RoomSpec r;
    r.dWidth = dW;
    r.dDepth = dD;
    r.dHeight = dH;
    r.dRt60 = dRt60;
    r.source = source;
    r.mic2 = mic2;
    r.mic1 = mic1;
    return r;
}

const Preset* Presets(int& nCount) {
    static const Preset presets[] = {
        {"living", Shoebox(5.0, 4.0, 2.5, 0.4, {1.0, 2.0, 1.2}, {1.3, 2.0, 1.2}, {4.0, 2.0, 1.2})},
        {"classroom",
         Shoebox(9.0, 7.0, 3.2, 0.8, {1.0, 3.5, 1.5}, {1.4, 3.5, 1.5}, {7.0, 3.2, 1.2})},
        {"hall",
         Shoebox(25.0, 18.0, 10.0, 2.0, {2.0, 9.0, 2.0}, {2.5, 9.0, 2.0}, {20.0, 8.0, 1.5})},
        {"floor",
         [] {
             RoomSpec r =
                 Shoebox(5.0, 4.0, 2.6, 0.5, {1.0, 2.0, 0.6}, {1.3, 2.0, 0.6}, {3.7, 2.0, 0.6});
             r.dFloorFactor = 0.95;
             return r;
         }()},
        {"wall",
         [] {
             RoomSpec r =
                 Shoebox(5.0, 4.0, 2.6, 0.5, {3.5, 2.0, 1.2}, {3.2, 2.0, 1.2}, {0.15, 2.3, 1.2});
             r.dWallFactor = 0.9;
             return r;
         }()},
        {"column",
         [] {
             RoomSpec r =
                 Shoebox(5.0, 4.0, 2.5, 0.4, {1.0, 2.0, 1.2}, {1.3, 2.0, 1.2}, {4.0, 2.0, 1.2});
             r.dFloorFactor = 0.95;
             r.dDirect1 = 0.2;
             return r;
         }()},
    };
    nCount = static_cast<int>(std::size(presets));
    return presets;
}

} // namespace

int FindRoomPreset(std::string_view name) {
    int nCount = 0;
    const Preset* pPresets = Presets(nCount);
    for (int i = 0; i < nCount; ++i) {
        if (pPresets[i].name == name) {
            return i;
        }
    }
    return -1;
}

RoomSpec RoomPreset(int nPreset) {
    int nCount = 0;
    const Preset* pPresets = Presets(nCount);
    return pPresets[std::clamp(nPreset, 0, nCount - 1)].spec;
}

double ClickSample(int k) {
    if (k < 0 || k >= kClickLength) {
        return 0.0;
    }
    // The generator's steps come in pairs: it writes each value to both
    // halves of a stereo frame, and the player plays those 64 values as the
    // click, one a frame.
    const int nStep = k / 2;
    return nStep < 10 ? 3200.0 * (nStep + 1) : 32000.0 - 2.0 * std::max(0, nStep - 10);
}

CSpeaker::CSpeaker(const SpeakerSpec& spec) {
    if (spec.dHighPassHz > 0.0) {
        if (spec.nHighPassOrder >= 4) {
            // Butterworth of 4th order: two sections with these Qs.
            m_sections[m_nSections++] = Section(spec.dHighPassHz, 0.5411961, true);
            m_sections[m_nSections++] = Section(spec.dHighPassHz, 1.3065630, true);
        } else {
            m_sections[m_nSections++] = Section(spec.dHighPassHz, 0.7071068, true);
        }
    }
    if (spec.dLowPassHz > 0.0) {
        m_sections[m_nSections++] = Section(spec.dLowPassHz, 0.7071068, false);
    }
    for (int k = 0; k < 4096; ++k) {
        m_dClickPeak = std::max(m_dClickPeak, std::abs(Step(ClickSample(k))));
    }
    Reset();
}

void CSpeaker::Reset() {
    for (Biquad& s : m_sections) {
        s.s1 = 0.0;
        s.s2 = 0.0;
    }
}

double CSpeaker::Step(double x) {
    for (int i = 0; i < m_nSections; ++i) {
        x = m_sections[i].Step(x);
    }
    return x;
}

CRoom::CRoom(const RoomSpec& spec) : m_spec(spec) {
    const double dVolume = spec.dWidth * spec.dDepth * spec.dHeight;
    const double dSurface =
        2.0 * (spec.dWidth * spec.dDepth + spec.dWidth * spec.dHeight + spec.dDepth * spec.dHeight);
    // Sabine: the absorption that makes the room's RT60.
    const double dAlpha =
        std::clamp(0.161 * dVolume / (dSurface * std::max(0.05, spec.dRt60)), 0.01, 0.99);
    const double dBeta = std::sqrt(1.0 - dAlpha);
    const double dFloor = spec.dFloorFactor >= 0.0 ? spec.dFloorFactor : dBeta;
    const double dWall = spec.dWallFactor >= 0.0 ? spec.dWallFactor : dBeta;
    for (int nMic = 1; nMic <= 2; ++nMic) {
        const Point& mic = nMic == 1 ? spec.mic1 : spec.mic2;
        const Axis axes[3] = {{spec.dWidth, spec.source.x, mic.x, dWall, dBeta},
                              {spec.dDepth, spec.source.y, mic.y, dBeta, dBeta},
                              {spec.dHeight, spec.source.z, mic.z, dFloor, dBeta}};
        const double dMaxPath = Distance(spec.source, mic) + kEarlySeconds * kSpeedOfSound;
        (nMic == 1 ? m_taps1 : m_taps2) =
            Images(axes, nMic == 1 ? spec.dDirect1 : spec.dDirect2, dMaxPath);
    }
    m_dTailStart = kEarlySeconds * kSampleRate;
    // The reverberant energy of a unit source, against its direct sound at
    // 1 m, is 16 pi / A; spread over a decay of RT60 it gives the tail's
    // level per sample at the emission.
    const double dAbsorption = dSurface * dAlpha;
    const double dEnergy = 16.0 * kPi / dAbsorption;
    m_dTailLevel = std::sqrt(dEnergy * kLn1e6 / (kSampleRate * std::max(0.05, spec.dRt60)));
}

double CRoom::DirectDelay(int nMic) const {
    return Taps(nMic).front().dDelay;
}

void CRoom::AddClick(int nMic, int64_t nEmit, double dGain, uint64_t nSeed, double* pOut,
                     int nCount) const {
    const std::vector<Tap>& taps = Taps(nMic);
    for (size_t t = 0; t < taps.size(); ++t) {
        const double dAt = static_cast<double>(nEmit) + taps[t].dDelay;
        const double dTapGain = dGain * taps[t].dGain;
        if (t == 0) {
            // The direct path at its fractional delay: each click sample
            // spread over the interpolator's taps.
            const auto nBase = static_cast<int64_t>(std::floor(dAt));
            const double dFrac = dAt - static_cast<double>(nBase);
            for (int j = -kSincHalf + 1; j <= kSincHalf; ++j) {
                const double x = j - dFrac;
                const double dSinc = std::abs(x) < 1e-12 ? 1.0 : std::sin(kPi * x) / (kPi * x);
                const double dWindow = 0.5 + 0.5 * std::cos(kPi * x / kSincHalf);
                const double h = dTapGain * dSinc * dWindow;
                for (int k = 0; k < kClickLength; ++k) {
                    const int64_t i = nBase + j + k;
                    if (i >= 0 && i < nCount) {
                        pOut[i] += h * ClickSample(k);
                    }
                }
            }
            continue;
        }
        const auto nAt = static_cast<int64_t>(std::lround(dAt));
        const int nFirst = static_cast<int>(std::max<int64_t>(0, -nAt));
        const int nLast = static_cast<int>(std::min<int64_t>(kClickLength, nCount - nAt));
        for (int k = nFirst; k < nLast; ++k) {
            pOut[nAt + k] += dTapGain * ClickSample(k);
        }
    }
    AddTail(nMic, nEmit, dGain, nSeed + static_cast<uint64_t>(nMic), pOut, nCount);
}

// The late tail: noise whose RMS falls by 60 dB over RT60, summed over the
// click's length as the click's own reverberation would be, rising over a
// few milliseconds where the early taps end.
void CRoom::AddTail(int nMic, int64_t nEmit, double dGain, uint64_t nSeed, double* pOut,
                    int nCount) const {
    const double dStart = static_cast<double>(nEmit) + DirectDelay(nMic) + m_dTailStart;
    const auto nBegin = static_cast<int64_t>(std::max(0.0, std::ceil(dStart)));
    if (nBegin >= nCount) {
        return;
    }
    const double dDecay = kLn1e6 / 2.0 / (std::max(0.05, m_spec.dRt60) * kSampleRate);
    constexpr double kFade = 256.0;
    double dBox = 0.0;
    for (int k = 1; k <= kClickLength; ++k) {
        dBox += NoiseAt(nSeed, nBegin - k);
    }
    for (int64_t i = nBegin; i < nCount; ++i) {
        dBox += NoiseAt(nSeed, i) - NoiseAt(nSeed, i - kClickLength);
        const double t = static_cast<double>(i - nEmit);
        const double dFade = std::min(1.0, (static_cast<double>(i) - dStart) / kFade);
        const double dEnvelope = m_dTailLevel * std::exp(-dDecay * t) * std::max(0.0, dFade);
        pOut[i] += dGain * 32000.0 * dEnvelope * dBox;
    }
}

} // namespace room
