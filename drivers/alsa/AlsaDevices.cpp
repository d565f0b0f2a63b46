#include "drivers/alsa/AlsaDevices.h"

#include "device/protocol/Protocol.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

constexpr snd_pcm_format_t kFormats[] = {SND_PCM_FORMAT_S16_LE, SND_PCM_FORMAT_S24_3LE,
                                         SND_PCM_FORMAT_S32_LE};

std::string FirstLine(const char* psz) {
    if (psz == nullptr) {
        return "";
    }
    const char* pEnd = std::strchr(psz, '\n');
    return pEnd != nullptr ? std::string(psz, pEnd) : std::string(psz);
}

std::string Hint(void* pHint, const char* pszId) {
    char* psz = snd_device_name_get_hint(pHint, pszId);
    std::string value = FirstLine(psz);
    std::free(psz);
    return value;
}

constexpr unsigned kNoLimit = (1u << 30) - 1;

// The names that reach a sound server rather than a card.
bool IsSoundServer(const std::string& name) {
    const std::string base = name.substr(0, name.find(':'));
    return base == "pulse" || base == "pipewire" || base == "jack";
}

// A device that could take the analyser's place: it opens for capture with
// two inputs at 44100 Hz.
bool CanServeAsInput(const AlsaDeviceInfo& d) {
    return d.bCapture && d.bOpened && !d.bNull && d.b44100 && d.nMaxChannels >= 2;
}

} // namespace

std::string AlsaOpenProblem(const std::string& name, int nErr) {
    switch (nErr) {
    case -ECONNREFUSED:
    case -EHOSTDOWN:
        return "no sound server running";
    case -EBUSY:
    case -EAGAIN:
        return "busy: in use by another program";
    case -EACCES:
    case -EPERM:
        return "permission denied: are you in the audio group?";
    case -ENOENT:
    case -ENODEV:
    case -ENXIO:
        // A server's socket that is not there is a server that is not
        // running; for a card, the device is not there.
        return IsSoundServer(name) ? "no sound server running" : "no such device";
    default:
        return snd_strerror(nErr);
    }
}

std::string AlsaRangeText(unsigned nMin, unsigned nMax) {
    // ALSA's plugins give their largest values, 2^30-1 channels or 2^32-1
    // Hz, for no limit.
    if (nMax >= kNoLimit) {
        return nMin <= 1 ? "any" : std::to_string(nMin) + " or more";
    }
    return std::to_string(nMin) + "-" + std::to_string(nMax);
}

AlsaDeviceInfo ProbeAlsaDevice(const std::string& name, bool bCapture,
                               const AlsaConfigPtr& pConfig) {
    AlsaDeviceInfo info;
    info.name = name;
    info.bCapture = bCapture;
    AlsaOpenResult opened =
        OpenAlsaPcm(name, bCapture ? SND_PCM_STREAM_CAPTURE : SND_PCM_STREAM_PLAYBACK, pConfig);
    if (!opened.pPcm) {
        info.problem = AlsaOpenProblem(name, opened.nErrno);
        return info;
    }
    snd_pcm_t* p = opened.pPcm.get();
    info.bNull = snd_pcm_type(p) == SND_PCM_TYPE_NULL;
    snd_pcm_hw_params_t* pParams = nullptr;
    if (snd_pcm_hw_params_malloc(&pParams) < 0) {
        info.problem = "out of memory";
        return info;
    }
    int nDir = 0;
    if (snd_pcm_hw_params_any(p, pParams) >= 0 &&
        snd_pcm_hw_params_set_rate_resample(p, pParams, 0) >= 0 &&
        snd_pcm_hw_params_get_channels_min(pParams, &info.nMinChannels) >= 0 &&
        snd_pcm_hw_params_get_channels_max(pParams, &info.nMaxChannels) >= 0 &&
        snd_pcm_hw_params_get_rate_min(pParams, &info.nMinRate, &nDir) >= 0 &&
        snd_pcm_hw_params_get_rate_max(pParams, &info.nMaxRate, &nDir) >= 0) {
        info.bOpened = true;
        info.b44100 = snd_pcm_hw_params_test_rate(p, pParams, Ktx::kSampleRate, 0) == 0;
        for (snd_pcm_format_t e : kFormats) {
            if (snd_pcm_hw_params_test_format(p, pParams, e) == 0) {
                info.formats.emplace_back(snd_pcm_format_name(e));
            }
        }
    } else {
        info.problem = "gives no parameters";
    }
    snd_pcm_hw_params_free(pParams);
    return info;
}

std::vector<AlsaDeviceInfo> ListAlsaDevices(const AlsaConfigPtr& pConfig) {
    std::vector<AlsaDeviceInfo> devices;
    void** ppHints = nullptr;
    // The hints come from the global configuration; a private one is
    // listed by its pcm.* entries instead.
    if (pConfig) {
        snd_config_t* pPcms = nullptr;
        if (snd_config_search(pConfig.get(), "pcm", &pPcms) >= 0) {
            snd_config_iterator_t i;
            snd_config_iterator_t next;
            snd_config_for_each(i, next, pPcms) {
                const char* pszId = nullptr;
                if (snd_config_get_id(snd_config_iterator_entry(i), &pszId) >= 0) {
                    for (bool bCapture : {true, false}) {
                        devices.push_back(ProbeAlsaDevice(pszId, bCapture, pConfig));
                    }
                }
            }
        }
        return devices;
    }
    if (snd_device_name_hint(-1, "pcm", &ppHints) < 0) {
        return devices;
    }
    for (void** pp = ppHints; *pp != nullptr; ++pp) {
        const std::string name = Hint(*pp, "NAME");
        const std::string io = Hint(*pp, "IOID"); // empty: both directions
        if (name.empty() || name == "null") {
            continue;
        }
        for (bool bCapture : {true, false}) {
            if (io.empty() || io == (bCapture ? "Input" : "Output")) {
                AlsaDeviceInfo info = ProbeAlsaDevice(name, bCapture, nullptr);
                info.description = Hint(*pp, "DESC");
                devices.push_back(std::move(info));
            }
        }
    }
    (void)snd_device_name_free_hint(ppHints); // only fails for null
    return devices;
}

int PrintAlsaDevices(std::FILE* pOut, const AlsaConfigPtr& pConfig) {
    QuietAlsaErrors();
    const std::vector<AlsaDeviceInfo> devices = ListAlsaDevices(pConfig);
    if (devices.empty()) {
        std::fprintf(pOut, "No ALSA devices found.\n");
    } else {
        std::fprintf(pOut, "ALSA devices ('*' can do 44100 Hz as it is):\n");
    }
    bool bUsable = false;
    for (const AlsaDeviceInfo& d : devices) {
        bUsable = bUsable || CanServeAsInput(d);
        const char* pszVariable = d.bCapture ? "TARVO_INPUT" : "TARVO_OUTPUT";
        if (!d.bOpened) {
            std::fprintf(pOut, "    %s=alsa:%s  unavailable: %s\n", pszVariable, d.name.c_str(),
                         d.problem.c_str());
            continue;
        }
        std::string formats;
        for (const std::string& f : d.formats) {
            formats += (formats.empty() ? "" : ",") + f;
        }
        const std::string rates = AlsaRangeText(d.nMinRate, d.nMaxRate);
        const std::string rateText = rates == "any" ? "any rate" : rates + " Hz";
        std::fprintf(pOut, "  %c %s=alsa:%s  %s channels, %s, %s%s%s\n", d.b44100 ? '*' : ' ',
                     pszVariable, d.name.c_str(),
                     AlsaRangeText(d.nMinChannels, d.nMaxChannels).c_str(),
                     formats.empty() ? "no usable format" : formats.c_str(), rateText.c_str(),
                     d.description.empty() ? "" : "  ", d.description.c_str());
    }
    if (!bUsable) {
        std::fprintf(pOut, "No capture device with two inputs at 44100 Hz: check that the "
                           "interface is plugged in, that you are in the audio group, and "
                           "try its hw: name (arecord -l lists them).\n");
    }
    return 0;
}
