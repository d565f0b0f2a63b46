/*
 * Turns an opened ALSA PCM into a CAlsaCapture, or refuses it with one user-facing line in error.
 * Configure narrows the hardware parameters step by step (no resampling, interleaved access, the
 * analyser's exact rate, at least two channels, the first format of kFormats the device accepts),
 * then commits them, sets the software wake-up and start rules, and gathers the poll descriptors.
 * Each refusal names the device; a wrong rate also says what the device does offer, through
 * RateOffer.
 */
#include "device/protocol/Protocol.h"
#include "drivers/alsa/AlsaCapture.h"
#include "drivers/analyser/AnalyserHardware.h"
#include "measure/TextCatalog.h"
#include "platform/text/Quote.h"

#include <algorithm>
#include <string>

namespace {

// Preferred first: a 16-bit device needs no conversion at all.
constexpr snd_pcm_format_t kFormats[] = {SND_PCM_FORMAT_S16_LE, SND_PCM_FORMAT_S24_3LE,
                                         SND_PCM_FORMAT_S32_LE};

// A period of a twentieth of a second: a block is two of them, and an idle
// program wakes twenty times a second at most.
constexpr snd_pcm_uframes_t kPeriodFrames = Ktx::kSampleRate / 20;
// A second: room for the backlog a slow reader may have, the block being
// read and one being filled, with half a second to spare, so that a reader
// that keeps to the backlog rule never overruns.
constexpr snd_pcm_uframes_t kBufferFrames = Ktx::kSampleRate;

// Lets a unique_ptr free the hardware parameter block on every early return of Configure.
struct HwParamsDeleter {
    void operator()(snd_pcm_hw_params_t* p) const { snd_pcm_hw_params_free(p); }
};
struct SwParamsDeleter {
    void operator()(snd_pcm_sw_params_t* p) const { snd_pcm_sw_params_free(p); }
};

// Describes the rates pAll still allows. A single rate is reported alone. Otherwise each common
// rate inside the range that the device accepts is listed, and the bare range is reported only
// when none is. The rate is tested with direction 0, so it must match exactly.
std::string RateOffer(snd_pcm_t* pPcm, snd_pcm_hw_params_t* pAll) {
    unsigned nMin = 0;
    unsigned nMax = 0;
    int nDir = 0;
    if (snd_pcm_hw_params_get_rate_min(pAll, &nMin, &nDir) < 0 ||
        snd_pcm_hw_params_get_rate_max(pAll, &nMax, &nDir) < 0) {
        return UserText(TextId::AlsaRatesUnnamed);
    }
    if (nMin == nMax) {
        return FillText(TextId::AlsaRateOnly, {std::to_string(nMin)});
    }
    // A device with a few fixed rates says so one by one.
    std::string list;
    // Counts the listed rates, so a separator goes before every rate but the first.
    int nListed = 0;
    for (unsigned nRate :
         {8000u, 11025u, 16000u, 22050u, 32000u, 48000u, 88200u, 96000u, 176400u, 192000u}) {
        if (nRate >= nMin && nRate <= nMax &&
            snd_pcm_hw_params_test_rate(pPcm, pAll, nRate, 0) == 0) {
            list += (nListed++ > 0 ? ", " : "") + std::to_string(nRate);
        }
    }
    return nListed > 0
               ? FillText(TextId::AlsaRateList, {list})
               : FillText(TextId::AlsaRateSpan, {std::to_string(nMin), std::to_string(nMax)});
}

} // namespace

// Any failure returns null and drops pPcm, even after it has been moved into pCapture.
std::unique_ptr<CAlsaCapture> CAlsaCapture::Configure(AlsaPcmPtr pPcm, const std::string& name,
                                                      std::string& error) {
    snd_pcm_t* p = pPcm.get();
    // Handed to pParams right after allocation, so every later return frees it.
    snd_pcm_hw_params_t* pRaw = nullptr;
    if (snd_pcm_hw_params_malloc(&pRaw) < 0) {
        error = UserText(TextId::NoticeOutOfMemory);
        return nullptr;
    }
    std::unique_ptr<snd_pcm_hw_params_t, HwParamsDeleter> pParams(pRaw);
    const std::string quoted = Quote(name);
    const std::string rate = std::to_string(Ktx::kSampleRate);
    // Fills pRaw with everything the device can do. The tests and restrictions below narrow it
    // from there.
    if (snd_pcm_hw_params_any(p, pRaw) < 0) {
        error = FillText(TextId::AlsaCaptureNoParameters, {quoted});
        return nullptr;
    }
    // Resampling is turned off first, so the rate test below reflects what the device itself can
    // capture.
    if (snd_pcm_hw_params_set_rate_resample(p, pRaw, 0) < 0 ||
        snd_pcm_hw_params_set_access(p, pRaw, SND_PCM_ACCESS_RW_INTERLEAVED) < 0) {
        error = FillText(TextId::AlsaCaptureNotInterleaved, {quoted});
        return nullptr;
    }
    if (snd_pcm_hw_params_test_rate(p, pRaw, Ktx::kSampleRate, 0) < 0) {
        error = FillText(TextId::AlsaCaptureRate, {quoted, rate, RateOffer(p, pRaw)});
        return nullptr;
    }
    unsigned nMaxChannels = 0;
    // A failed query leaves nMaxChannels at 0, which this message then reports.
    if (snd_pcm_hw_params_get_channels_max(pRaw, &nMaxChannels) < 0 || nMaxChannels < 2) {
        error = FillText(TextId::AlsaCaptureChannels, {quoted, std::to_string(nMaxChannels)});
        return nullptr;
    }
    // Takes the first format in kFormats' order that the device supports.
    const auto itFormat = std::find_if(std::begin(kFormats), std::end(kFormats), [&](auto e) {
        return snd_pcm_hw_params_test_format(p, pRaw, e) == 0;
    });
    if (itFormat == std::end(kFormats)) {
        error = FillText(TextId::AlsaCaptureNoFormat, {quoted});
        return nullptr;
    }
    // After set_channels_min and set_channels_first, nChannels holds the smallest count the device
    // allows that is at least 2. For example, a device offering 2 to 8 channels gives 2, and one
    // offering only 4 gives 4.
    unsigned nChannels = 2;
    // The near setters may change these values. The period ALSA chose is then the avail_min of the
    // software parameters.
    snd_pcm_uframes_t nPeriod = kPeriodFrames;
    snd_pcm_uframes_t nBuffer = kBufferFrames;
    int nDir = 0;
    if (snd_pcm_hw_params_set_format(p, pRaw, *itFormat) < 0 ||
        snd_pcm_hw_params_set_channels_min(p, pRaw, &nChannels) < 0 ||
        snd_pcm_hw_params_set_channels_first(p, pRaw, &nChannels) < 0 ||
        snd_pcm_hw_params_set_rate(p, pRaw, Ktx::kSampleRate, 0) < 0 ||
        snd_pcm_hw_params_set_period_size_near(p, pRaw, &nPeriod, &nDir) < 0 ||
        snd_pcm_hw_params_set_buffer_size_near(p, pRaw, &nBuffer) < 0 ||
        snd_pcm_hw_params(p, pRaw) < 0) {
        // Reports the channel count as it stood when the failing step returned.
        error = FillText(TextId::AlsaCaptureRefused,
                         {quoted, rate, snd_pcm_format_name(*itFormat), std::to_string(nChannels)});
        return nullptr;
    }
    snd_pcm_sw_params_t* pSwRaw = nullptr;
    if (snd_pcm_sw_params_malloc(&pSwRaw) < 0) {
        error = UserText(TextId::NoticeOutOfMemory);
        return nullptr;
    }
    std::unique_ptr<snd_pcm_sw_params_t, SwParamsDeleter> pSw(pSwRaw);
    // Woken once a period is in; started by the first wait, not by a read.
    if (snd_pcm_sw_params_current(p, pSwRaw) < 0 ||
        snd_pcm_sw_params_set_avail_min(p, pSwRaw, nPeriod) < 0 ||
        snd_pcm_sw_params_set_start_threshold(p, pSwRaw, nBuffer + 1) < 0 ||
        snd_pcm_sw_params(p, pSwRaw) < 0) {
        error = FillText(TextId::AlsaCaptureNoWakeUp, {quoted});
        return nullptr;
    }
    auto pCapture =
        std::unique_ptr<CAlsaCapture>(new CAlsaCapture(std::move(pPcm), *itFormat, nChannels));
    // One slot more than the PCM needs is kept for the cancel descriptor, which PollUntil writes
    // into the last slot.
    const int nFds = snd_pcm_poll_descriptors_count(p);
    if (nFds <= 0) {
        error = FillText(TextId::AlsaCaptureNoWait, {quoted});
        return nullptr;
    }
    pCapture->m_fds.resize(static_cast<size_t>(nFds) + 1);
    if (snd_pcm_poll_descriptors(p, pCapture->m_fds.data(), static_cast<unsigned>(nFds)) != nFds) {
        error = FillText(TextId::AlsaCaptureNoWait, {quoted});
        return nullptr;
    }
    return pCapture;
}

// m_nSampleBytes is declared before m_frames, so it is already set when m_frames is sized for the
// longest block: 2, 3 or 4 bytes for S16_LE, S24_3LE and S32_LE.
CAlsaCapture::CAlsaCapture(AlsaPcmPtr pPcm, snd_pcm_format_t eFormat, unsigned nChannels)
    : m_pPcm(std::move(pPcm)), m_eFormat(eFormat), m_nChannels(nChannels),
      m_nSampleBytes(static_cast<size_t>(snd_pcm_format_physical_width(eFormat) / 8)),
      m_frames(static_cast<size_t>(CAnalyserHardware::kMaxBlockSamples) * nChannels *
               m_nSampleBytes) {}
