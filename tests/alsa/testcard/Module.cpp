// The test sound card's plugin module: reads the card's name and shape from
// the PCM's configuration and opens it, or hands the open to the program
// that loaded it when that program keeps cards of its own (the tests).
#include "TestCard.h"

#include <alsa/pcm_external.h>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <dlfcn.h>
#include <string>

namespace {

using HostOpen = int (*)(snd_pcm_t**, const char*, const char*, snd_pcm_stream_t, int);

// The program's own entry, if it has one. The module's copy of the card is
// hidden from the dynamic table, so this finds only the program's.
HostOpen FindHostOpen() {
    void* pSymbol = dlsym(RTLD_DEFAULT, "TarvoTestCardOpen");
    HostOpen pOpen = nullptr;
    static_assert(sizeof pOpen == sizeof pSymbol);
    std::memcpy(&pOpen, &pSymbol, sizeof pOpen); // object to function pointer, as dlsym needs
    return pOpen;
}

// One value or a list of them, each passed to take; false on a bad one.
template <class Take> bool ForEachValue(snd_config_t* pItem, Take take) {
    if (snd_config_get_type(pItem) != SND_CONFIG_TYPE_COMPOUND) {
        return take(pItem);
    }
    snd_config_iterator_t i;
    snd_config_iterator_t next;
    snd_config_for_each(i, next, pItem) {
        if (!take(snd_config_iterator_entry(i))) {
            return false;
        }
    }
    return true;
}

bool TakeRate(snd_config_t* pValue, std::vector<unsigned>& rates) {
    long nRate = 0;
    if (snd_config_get_integer(pValue, &nRate) < 0 || nRate < 1000 || nRate > 768000) {
        return false;
    }
    rates.push_back(static_cast<unsigned>(nRate));
    return true;
}

bool TakeFormat(snd_config_t* pValue, std::vector<snd_pcm_format_t>& formats) {
    const char* pszFormat = nullptr;
    if (snd_config_get_string(pValue, &pszFormat) < 0) {
        return false;
    }
    const snd_pcm_format_t eFormat = snd_pcm_format_value(pszFormat);
    if (eFormat != SND_PCM_FORMAT_S16_LE && eFormat != SND_PCM_FORMAT_S24_3LE &&
        eFormat != SND_PCM_FORMAT_S32_LE) {
        return false;
    }
    formats.push_back(eFormat);
    return true;
}

bool TakeMs(snd_config_t* pValue, double& dMs) {
    return snd_config_get_ireal(pValue, &dMs) >= 0 && std::isfinite(dMs) && dMs >= 0.0 &&
           dMs < 1000.0;
}

// The card's shape from the PCM's fields; false, with the field, on a bad
// one. Fields the card does not know are refused too, so a typing mistake
// is not silently a default.
bool ReadSpec(snd_config_t* pConf, std::string& card, TestCardSpec& spec, std::string& bad) {
    std::vector<unsigned> rates;
    std::vector<snd_pcm_format_t> formats;
    snd_config_iterator_t i;
    snd_config_iterator_t next;
    snd_config_for_each(i, next, pConf) {
        snd_config_t* pItem = snd_config_iterator_entry(i);
        const char* pszId = nullptr;
        if (snd_config_get_id(pItem, &pszId) < 0) {
            continue;
        }
        const std::string id = pszId;
        bool bOk = true;
        long nChannels = 0;
        const char* pszCard = nullptr;
        if (id == "comment" || id == "type" || id == "hint") {
            continue;
        } else if (id == "card") {
            bOk = snd_config_get_string(pItem, &pszCard) >= 0 && *pszCard != '\0';
            card = bOk ? pszCard : "";
        } else if (id == "rates") {
            bOk = ForEachValue(pItem, [&](snd_config_t* p) { return TakeRate(p, rates); });
        } else if (id == "formats") {
            bOk = ForEachValue(pItem, [&](snd_config_t* p) { return TakeFormat(p, formats); });
        } else if (id == "channels") {
            bOk =
                snd_config_get_integer(pItem, &nChannels) >= 0 && nChannels >= 1 && nChannels <= 32;
            spec.nMinChannels = spec.nMaxChannels = static_cast<unsigned>(nChannels);
        } else if (id == "reference_ms") {
            bOk = TakeMs(pItem, spec.room.dRefDelayMs);
        } else if (id == "measured_ms") {
            bOk = TakeMs(pItem, spec.room.dMeasDelayMs);
        } else if (id == "noise_db") {
            bOk =
                snd_config_get_ireal(pItem, &spec.room.dNoiseDb) >= 0 && spec.room.dNoiseDb <= 0.0;
            spec.room.bNoise = bOk;
        } else {
            bOk = false;
        }
        if (!bOk) {
            bad = id;
            return false;
        }
    }
    if (!rates.empty()) {
        spec.rates = rates;
    }
    if (!formats.empty()) {
        spec.formats = formats;
    }
    bad = "card";
    return !card.empty();
}

} // namespace

extern "C" SND_PCM_PLUGIN_DEFINE_FUNC(tarvotest) {
    (void)root;
    std::string card;
    std::string bad;
    TestCardSpec spec;
    if (!ReadSpec(conf, card, spec, bad)) {
        SNDERR("tarvotest: bad or missing field '%s'", bad.c_str());
        return -EINVAL;
    }
    if (const HostOpen pHostOpen = FindHostOpen()) {
        return pHostOpen(pcmp, name, card.c_str(), stream, mode);
    }
    return CTestCard::OpenPcm(CTestCard::FindOrCreate(card, spec), pcmp, name, stream, mode);
}

extern "C" {
SND_PCM_PLUGIN_SYMBOL(tarvotest)
}
