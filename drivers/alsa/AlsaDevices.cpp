/*
 * Lists the ALSA PCMs and what each offers, for the device listing. PrintAlsaDevices mutes
 * alsa-lib, then ListAlsaDevices names the PCMs, from the global hints or from a private
 * configuration's pcm entries. It calls ProbeAlsaDevice once per direction. Each probe first
 * resolves the sound server through SoundServerOf, then opens the PCM briefly to read its hardware
 * ranges without resampling. DeviceLine formats each result, and ServerCaveat uses
 * AutoInputCandidates to suggest hw: names whenever any listed device goes through a server.
 */
#include "drivers/alsa/AlsaDevices.h"

#include "device/protocol/Protocol.h"
#include "measure/TextCatalog.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

// This order is the order in which supported formats appear in the printed list.
constexpr snd_pcm_format_t kFormats[] = {SND_PCM_FORMAT_S16_LE, SND_PCM_FORMAT_S24_3LE,
                                         SND_PCM_FORMAT_S32_LE};

// A null string gives an empty result; otherwise the text stops before the first newline, so
// "Card\nAnalog" becomes "Card".
std::string FirstLine(const char* psz) {
    if (psz == nullptr) {
        return "";
    }
    const char* pEnd = std::strchr(psz, '\n');
    return pEnd != nullptr ? std::string(psz, pEnd) : std::string(psz);
}

// The hint string is allocated by alsa-lib and freed here once copied; when the hint is absent it
// is null, and std::free does nothing.
std::string Hint(void* pHint, const char* pszId) {
    char* psz = snd_device_name_get_hint(pHint, pszId);
    std::string value = FirstLine(psz);
    std::free(psz);
    return value;
}

// This is 1073741823; any maximum at or above it, such as a rate of 2^32-1, is read as having no
// upper bound.
constexpr unsigned kNoLimit = (1u << 30) - 1;

// The names that reach a sound server rather than a card.
bool IsSoundServer(const std::string& name) {
    // With no colon, find returns npos and substr keeps the whole name, so "jack" and "jack:x"
    // both give "jack".
    const std::string base = name.substr(0, name.find(':'));
    return base == "pulse" || base == "pipewire" || base == "jack";
}

// The server a plugin type talks to; empty for a type that reaches a card
// or another PCM.
std::string ServerOfType(const std::string& type) {
    if (type == "pipewire") {
        return "PipeWire";
    }
    if (type == "pulse") {
        return "PulseAudio";
    }
    if (type == "jack") {
        return "JACK";
    }
    return "";
}

// A string member of a definition, empty when it has none.
std::string StringAt(snd_config_t* pNode, const char* pszKey) {
    snd_config_t* pFound = nullptr;
    const char* psz = nullptr;
    if (snd_config_search(pNode, pszKey, &pFound) >= 0 &&
        snd_config_get_string(pFound, &psz) >= 0 && psz != nullptr) {
        return psz;
    }
    return "";
}

// The server name's definition talks to, following its slaves (a plug or
// an asym in front of a server's plugin) a few levels down; empty when it
// reaches a card or cannot be read.
std::string ServerOfDefinition(const std::string& name, const AlsaConfigPtr& pConfig, int nDepth) {
    // A null pConfig means the global tree, which snd_config_update loads or refreshes first.
    snd_config_t* pRoot = pConfig.get();
    if (pRoot == nullptr) {
        if (snd_config_update() < 0 || snd_config == nullptr) {
            return "";
        }
        pRoot = snd_config;
    }
    snd_config_t* pDefinition = nullptr;
    // Depths 0 to 4 are searched, which stops a chain of slaves that refer back to each other from
    // recursing without end.
    if (nDepth > 4 || snd_config_search_definition(pRoot, "pcm", name.c_str(), &pDefinition) < 0) {
        return "";
    }
    std::string server = ServerOfType(StringAt(pDefinition, "type"));
    // A server found from the definition's own type skips all slaves; otherwise the first slave
    // that yields a server wins.
    for (const char* pszSlave : {"slave.pcm", "capture.pcm", "playback.pcm"}) {
        if (!server.empty()) {
            break;
        }
        snd_config_t* pSlave = nullptr;
        if (snd_config_search(pDefinition, pszSlave, &pSlave) < 0) {
            continue;
        }
        // A slave given as a string names another PCM and is followed recursively; an inline
        // compound slave has no string value, so its own type is read instead.
        const std::string slaveName = StringAt(pDefinition, pszSlave);
        server = slaveName.empty() ? ServerOfType(StringAt(pSlave, "type"))
                                   : ServerOfDefinition(slaveName, pConfig, nDepth + 1);
    }
    (void)snd_config_delete(pDefinition); // the expanded copy is ours
    return server;
}

bool IsHwName(const std::string& name) {
    // An rfind anchored at position 0 is a prefix test.
    return name.rfind("hw:", 0) == 0;
}

// The open's errors that say nothing answers behind the name: for a sound
// server's name, the server's socket is not there.
bool NothingAnswers(int nErr) {
    return nErr == -ECONNREFUSED || nErr == -EHOSTDOWN || nErr == -ENOENT || nErr == -ENODEV ||
           nErr == -ENXIO;
}

} // namespace

std::string SoundServerOf(const std::string& name, const AlsaConfigPtr& pConfig) {
    // Bare server names such as "pulse:x" are answered from the name alone, without reading any
    // configuration.
    const std::string base = name.substr(0, name.find(':'));
    if (std::string server = ServerOfType(base); !server.empty()) {
        return server;
    }
    return ServerOfDefinition(name, pConfig, 0);
}

bool CanServeAsInput(const AlsaDeviceInfo& d) {
    return d.bCapture && d.bOpened && !d.bNull && d.b44100 && d.nMaxChannels >= 2;
}

std::vector<const AlsaDeviceInfo*> AutoInputCandidates(const std::vector<AlsaDeviceInfo>& devices) {
    std::vector<const AlsaDeviceInfo*> candidates;
    for (const AlsaDeviceInfo& d : devices) {
        // Only hw: names that reach no server qualify, so default or plug names are left out even
        // when they could serve.
        if (CanServeAsInput(d) && IsHwName(d.name) && d.soundServer.empty()) {
            candidates.push_back(&d);
        }
    }
    return candidates;
}

std::string AlsaOpenProblem(const std::string& name, int nErr) {
    switch (nErr) {
    case -ECONNREFUSED:
    case -EHOSTDOWN:
        return UserText(TextId::AlsaNoSoundServer);
    case -EBUSY:
    case -EAGAIN:
        return UserText(TextId::AlsaBusy);
    case -EACCES:
    case -EPERM:
        return UserText(TextId::AlsaPermissionDenied);
    case -ENOENT:
    case -ENODEV:
    case -ENXIO:
        // A server's socket that is not there is a server that is not
        // running; for a card, the device is not there.
        return UserText(IsSoundServer(name) ? TextId::AlsaNoSoundServer : TextId::AlsaNoSuchDevice);
    default:
        // Any other code falls back to alsa-lib's own text for it.
        return snd_strerror(nErr);
    }
}

std::string AlsaRangeText(unsigned nMin, unsigned nMax) {
    // ALSA's plugins give their largest values, 2^30-1 channels or 2^32-1
    // Hz, for no limit.
    if (nMax >= kNoLimit) {
        return nMin <= 1 ? UserText(TextId::AlsaRangeAny)
                         : FillText(TextId::AlsaRangeOrMore, {std::to_string(nMin)});
    }
    return FillText(TextId::AlsaRange, {std::to_string(nMin), std::to_string(nMax)});
}

AlsaDeviceInfo ProbeAlsaDevice(const std::string& name, bool bCapture,
                               const AlsaConfigPtr& pConfig) {
    AlsaDeviceInfo info;
    info.name = name;
    info.bCapture = bCapture;
    // The server is resolved before the open, so a failed open can still be explained in terms of
    // that server.
    info.soundServer = SoundServerOf(name, pConfig);
    AlsaOpenResult opened =
        OpenAlsaPcm(name, bCapture ? SND_PCM_STREAM_CAPTURE : SND_PCM_STREAM_PLAYBACK, pConfig);
    if (!opened.pPcm) {
        // -ENXIO is tested before NothingAnswers, which also matches it; for a server's name it
        // means the server's plugin type could not be loaded.
        if (!info.soundServer.empty() && opened.nErrno == -ENXIO) {
            info.problem = FillText(TextId::AlsaPluginMissing, {info.soundServer});
        } else if (!info.soundServer.empty() && NothingAnswers(opened.nErrno)) {
            info.problem = FillText(TextId::AlsaServerNotRunning, {info.soundServer});
        } else {
            info.problem = AlsaOpenProblem(name, opened.nErrno);
        }
        return info;
    }
    snd_pcm_t* p = opened.pPcm.get();
    // A null PCM opens successfully, so it is flagged here for CanServeAsInput to reject.
    info.bNull = snd_pcm_type(p) == SND_PCM_TYPE_NULL;

    snd_pcm_hw_params_t* pParams = nullptr;
    if (snd_pcm_hw_params_malloc(&pParams) < 0) {
        info.problem = UserText(TextId::NoticeOutOfMemory);
        return info;
    }
    int nDir = 0;
    // Resampling is turned off so the rates reflect what the device takes as it is. If any query
    // fails, bOpened stays false and the device is listed as unavailable.
    if (snd_pcm_hw_params_any(p, pParams) >= 0 &&
        snd_pcm_hw_params_set_rate_resample(p, pParams, 0) >= 0 &&
        snd_pcm_hw_params_get_channels_min(pParams, &info.nMinChannels) >= 0 &&
        snd_pcm_hw_params_get_channels_max(pParams, &info.nMaxChannels) >= 0 &&
        snd_pcm_hw_params_get_rate_min(pParams, &info.nMinRate, &nDir) >= 0 &&
        snd_pcm_hw_params_get_rate_max(pParams, &info.nMaxRate, &nDir) >= 0) {
        info.bOpened = true;
        // test_rate and test_format only check a value against pParams without narrowing it, so
        // each format is tested against the full space.
        info.b44100 = snd_pcm_hw_params_test_rate(p, pParams, Ktx::kSampleRate, 0) == 0;
        for (snd_pcm_format_t e : kFormats) {
            if (snd_pcm_hw_params_test_format(p, pParams, e) == 0) {
                info.formats.emplace_back(snd_pcm_format_name(e));
            }
        }
    } else {
        info.problem = UserText(TextId::AlsaNoParameters);
    }
    // The PCM itself closes when opened goes out of scope on return.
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
    // The hint array ends with a null entry.
    for (void** pp = ppHints; *pp != nullptr; ++pp) {
        const std::string name = Hint(*pp, "NAME");
        const std::string io = Hint(*pp, "IOID"); // empty: both directions
        if (name.empty() || name == "null") {
            continue;
        }
        for (bool bCapture : {true, false}) {
            // An IOID of "Input" limits the hint to capture and "Output" to playback; an empty
            // IOID gives both.
            if (io.empty() || io == (bCapture ? "Input" : "Output")) {
                // A null configuration makes the probe use the global tree, the same one the hints
                // came from.
                AlsaDeviceInfo info = ProbeAlsaDevice(name, bCapture, nullptr);
                info.description = Hint(*pp, "DESC");
                devices.push_back(std::move(info));
            }
        }
    }
    (void)snd_device_name_free_hint(ppHints); // only fails for null
    return devices;
}

namespace {

// A capture device "hw:1" becomes "TARVO_INPUT=alsa:hw:1". Unavailable lines are indented four
// spaces so they line up with the two spaces, mark and space of opened lines.
std::string DeviceLine(const AlsaDeviceInfo& d) {
    const std::string variable =
        std::string(d.bCapture ? "TARVO_INPUT" : "TARVO_OUTPUT") + "=alsa:" + d.name;
    const std::string server =
        d.soundServer.empty() ? "" : "  " + FillText(TextId::AlsaSoundServer, {d.soundServer});
    if (!d.bOpened) {
        return "    " + variable + "  " + FillText(TextId::AlsaUnavailable, {d.problem}) + server +
               "\n";
    }
    std::string formats;
    for (const std::string& f : d.formats) {
        // Formats are joined with commas and no spaces, as in "S16_LE,S32_LE".
        formats += (formats.empty() ? "" : ",") + f;
    }
    const std::string rates = AlsaRangeText(d.nMinRate, d.nMaxRate);
    // The '*' marks devices that accept Ktx::kSampleRate without resampling.
    return std::string("  ") + (d.b44100 ? '*' : ' ') + " " + variable + "  " +
           FillText(TextId::AlsaChannels, {AlsaRangeText(d.nMinChannels, d.nMaxChannels)}) + ", " +
           (formats.empty() ? UserText(TextId::AlsaNoFormat) : formats) + ", " +
           (d.nMaxRate >= kNoLimit && d.nMinRate <= 1 ? UserText(TextId::AlsaAnyRate)
                                                      : FillText(TextId::AlsaRateHz, {rates})) +
           (d.description.empty() ? "" : "  " + d.description) + server + "\n";
}

// Why a sound server's name is no instrument's input, and what to take
// instead: the hw: names of the interfaces that can serve.
std::string ServerCaveat(const std::vector<AlsaDeviceInfo>& devices) {
    const bool bAnyServer =
        std::any_of(devices.begin(), devices.end(),
                    [](const AlsaDeviceInfo& d) { return !d.soundServer.empty(); });
    // Without any server-routed device there is nothing to warn about, so no caveat is printed.
    if (!bAnyServer) {
        return "";
    }
    std::string text = UserText(TextId::AlsaServerCaveat);
    const std::vector<const AlsaDeviceInfo*> candidates = AutoInputCandidates(devices);
    // Each candidate is folded into the growing text, the first with AlsaCaveatFirst and each
    // later one with AlsaCaveatOr; with no candidates, the plain caveat is printed.
    for (size_t i = 0; i < candidates.size(); ++i) {
        text = FillText(i == 0 ? TextId::AlsaCaveatFirst : TextId::AlsaCaveatOr,
                        {text, "TARVO_INPUT=alsa:" + candidates[i]->name});
    }
    return text + ".\n";
}

} // namespace

int PrintAlsaDevices(std::FILE* pOut, const AlsaConfigPtr& pConfig) {
    // Muting happens before any probe, so failing opens do not print alsa-lib's own messages
    // around the listing.
    QuietAlsaErrors();
    const std::vector<AlsaDeviceInfo> devices = ListAlsaDevices(pConfig);
    std::string text = std::string(UserText(devices.empty() ? TextId::AlsaNoDevices
                                                            : TextId::AlsaDevicesHeading)) +
                       "\n";
    bool bUsable = false;
    for (const AlsaDeviceInfo& d : devices) {
        // Usability is checked over every device, including server-routed ones, not only the
        // auto-input candidates.
        bUsable = bUsable || CanServeAsInput(d);
        text += DeviceLine(d);
    }
    text += ServerCaveat(devices);
    if (!bUsable) {
        text += std::string(UserText(TextId::AlsaNoUsableCapture)) + "\n";
    }
    // The caller checks the stream as it flushes it, and says so once.
    return std::fputs(text.c_str(), pOut) < 0 ? 1 : 0;
}
