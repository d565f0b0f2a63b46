// The test sound card's plugin module: finds its card's name in the PCM's
// configuration and hands the open to the test program that loaded it.
#include <alsa/asoundlib.h>
#include <alsa/pcm_external.h>
#include <cerrno>
#include <cstring>

extern "C" int TarvoTestCardOpen(snd_pcm_t** ppPcm, const char* pszName, const char* pszCard,
                                 snd_pcm_stream_t stream, int nMode);

extern "C" SND_PCM_PLUGIN_DEFINE_FUNC(tarvotest) {
    (void)root;
    const char* pszCard = nullptr;
    snd_config_iterator_t i;
    snd_config_iterator_t next;
    snd_config_for_each(i, next, conf) {
        snd_config_t* pItem = snd_config_iterator_entry(i);
        const char* pszId = nullptr;
        if (snd_config_get_id(pItem, &pszId) < 0) {
            continue;
        }
        if (std::strcmp(pszId, "card") == 0 && snd_config_get_string(pItem, &pszCard) < 0) {
            return -EINVAL;
        }
    }
    if (pszCard == nullptr) {
        return -EINVAL;
    }
    return TarvoTestCardOpen(pcmp, name, pszCard, stream, mode);
}

extern "C" {
SND_PCM_PLUGIN_SYMBOL(tarvotest)
}
