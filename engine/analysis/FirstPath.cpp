#include "engine/analysis/FirstPath.h"

#include "engine/analysis/Noise.h"

namespace analysis {
namespace {

// Behind a column or a desk the loudest path can come 8 m and more after the direct sound; a
// search that began after the direct sound would take a reflection for the first path.
constexpr int kLookBackSamples = 2048;
constexpr int kRiseSamples = 24;

// The first sample at nFrom or later that equals nValue; the window's peak is never before its
// own half-peak crossing.
int IndexOf(const int16_t* pChannel, int nFrom, int nValue) {
    for (int i = nFrom; i < kHistorySamples; ++i) {
        if (pChannel[i] == nValue) {
            return i;
        }
    }
    return kHistorySamples - 1;
}

// The first click's top: the largest sample of its rise, which ends where the samples fall back
// from the largest so far by more than noise can move them (a loudspeaker's high-pass swings back
// soon after the rise; the played click holds its top), and at most kRiseSamples on.
FirstPath TopOf(const int16_t* pChannel, int nStart, int nEnd, int nNoisePeak) {
    FirstPath path;
    for (int k = nStart; k < nEnd; ++k) {
        path.nTop = std::max(path.nTop, int{pChannel[k]});
        if (pChannel[k] < path.nTop - 2 * nNoisePeak - path.nTop / 8) {
            break;
        }
    }
    path.nArrival = nStart + FirstAbove(pChannel + nStart, nEnd - nStart, path.nTop / 2);
    return path;
}

// A path that starts while the first click still rises would add to its top and move its half
// late. The top is therefore taken again over the click's own rise only: from its foot (the last
// sample before its half still near the noise) to the rise's length after it. A path that starts
// inside the rise itself cannot be told from it: it is part of the first path.
FirstPath RiseOf(const int16_t* pChannel, int nStart, int nNoisePeak) {
    const int nEnd = std::min(kHistorySamples, nStart + kRiseSamples);
    const FirstPath first = TopOf(pChannel, nStart, nEnd, nNoisePeak);
    const int nFootLevel = first.nTop / 8 + 2 * nNoisePeak;
    int nFoot = first.nArrival;
    while (nFoot > nStart && pChannel[nFoot - 1] > nFootLevel) {
        --nFoot;
    }
    return TopOf(pChannel, nStart, std::min(nEnd, nFoot + kClickRiseSamples + 2), nNoisePeak);
}

// Whether the samples from nStart up to the half climb as a click's rise does, never falling back
// by more than nSlack, over at least kStairSamples: a loudspeaker's two-sample steps, each
// drooping a little, do; a burst of noise that happens to cross a level does not last as long.
constexpr int kStairSamples = 4;

bool ClimbsLikeARise(const int16_t* pChannel, int nStart, int nArrival, int nSlack) {
    if (nArrival - nStart < kStairSamples) {
        return false;
    }
    for (int k = nStart + 1; k <= nArrival; ++k) {
        if (pChannel[k] + nSlack < pChannel[k - 1]) {
            return false;
        }
    }
    return true;
}

// A click rises to its half and stays above it for kHoldSamples in a row; noise that happens to
// cross a level goes up and down around it. A rise that climbed from nStart as a click's does may
// droop a little under its half after a step, as through a loudspeaker's high-pass.
bool ClickLike(const int16_t* pChannel, const FirstPath& path, int nStart, int nNoisePeak) {
    const int nSlack = 2 * nNoisePeak + path.nTop / 16;
    if (path.nArrival < 2 || path.nArrival + kHoldSamples > kHistorySamples) {
        return false;
    }
    for (int k = path.nArrival - 1; k <= path.nArrival; ++k) {
        if (pChannel[k] + nSlack < pChannel[k - 1]) {
            return false;
        }
    }
    const int nDroop =
        ClimbsLikeARise(pChannel, nStart, path.nArrival, nSlack) ? path.nTop / kDroopShare : 0;
    for (int k = path.nArrival; k < path.nArrival + kHoldSamples; ++k) {
        if (pChannel[k] <= path.nTop / 2 - 2 * nNoisePeak - nDroop) {
            return false;
        }
    }
    return true;
}

} // namespace

FirstPath FindFirstPath(const int16_t* pChannel, int nCrossing, int nPeak, int nWindowStart) {
    const FirstPath none;
    if (nCrossing == kNoArrival) {
        return none;
    }
    // As far back as the window leaves quiet to judge the noise by.
    const int nSearch =
        std::min(nCrossing, std::max({nCrossing - kLookBackSamples, kFirstExamined,
                                      nWindowStart + kGuardSamples + kMinQuietSamples}));
    const int nQuietEnd = nSearch - kGuardSamples;
    const int nQuietStart = std::max(nWindowStart, nQuietEnd - kMaxQuietSamples);
    if (nQuietEnd - nQuietStart < kMinQuietSamples) {
        return none;
    }
    NoiseStats noise;
    AddNoise(pChannel, nQuietStart, nQuietEnd, noise);
    const int nReach = std::max(
        {2 * int{noise.nPeak}, static_cast<int>(kStandOutOverNoiseRms * Rms(noise)), kMinReach});
    const int nMargin = 2 * int{noise.nPeak} + nPeak / 32;
    for (int i = nSearch; i <= nCrossing; ++i) {
        if (pChannel[i] <= nReach) {
            continue;
        }
        const FirstPath path = RiseOf(pChannel, i, noise.nPeak);
        if (path.nTop / 2 <= nReach && i + kRiseSamples >= nCrossing) {
            continue; // noise at the foot of the crossing's own rise
        }
        if (path.nTop / 2 <= nReach) {
            // Something stood out of the noise before the crossing's click, too faint to place:
            // it may be the direct sound, and the crossing a later path.
            FirstPath unclear;
            unclear.bUnclear = true;
            return unclear;
        }
        if (nPeak - path.nTop <= nMargin) {
            return none;
        }
        // A later path is louder over more than one sample; a lone spike is not a path.
        const int nAt = IndexOf(pChannel, nCrossing, nPeak);
        const int nLouder = path.nTop + nMargin;
        const bool bWide = (nAt > 0 && pChannel[nAt - 1] > nLouder) ||
                           (nAt + 1 < kHistorySamples && pChannel[nAt + 1] > nLouder);
        if (!bWide) {
            return none;
        }
        // What does not rise out of quiet and hold as a click does (a tick, noise setting in) is
        // passed over.
        // The quiet is taken before the rise's own foot: where the noise's reach is a good share
        // of a faint click's top, the rise spends many of its 20 samples below it.
        int nBefore = 0;
        const int nRiseStart = i - kClickRiseSamples;
        for (int k = std::max(nWindowStart, nRiseStart - kGuardSamples); k < nRiseStart; ++k) {
            nBefore = std::max(nBefore, int{pChannel[k]});
        }
        if (path.nTop / 2 > 2 * nBefore && ClickLike(pChannel, path, i, noise.nPeak)) {
            return path;
        }
        const int nLast = std::min(kHistorySamples, i + kRiseSamples) - 1;
        if (4 * path.nTop >= nPeak && pChannel[nLast] < path.nTop) {
            // Something of a quarter of the peak came first, and not the foot of a later rise,
            // and is no click to place.
            FirstPath unclear;
            unclear.bUnclear = true;
            return unclear;
        }
    }
    return none;
}

} // namespace analysis
