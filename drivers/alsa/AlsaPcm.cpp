#include "drivers/alsa/AlsaPcm.h"

#include <cerrno>
#include <cstdarg>

void AlsaPcmCloser::operator()(snd_pcm_t* pPcm) const {
    // Nothing can be done about a failing close: the handle is gone anyway.
    (void)snd_pcm_close(pPcm);
}

void AlsaConfigDeleter::operator()(snd_config_t* pConfig) const {
    (void)snd_config_delete(pConfig); // only fails for a null tree
}

AlsaConfigPtr ParseAlsaConfig(std::string_view text, std::string& error) {
    snd_config_t* pTop = nullptr;
    int nErr = snd_config_top(&pTop);
    if (nErr < 0) {
        error = snd_strerror(nErr);
        return nullptr;
    }
    AlsaConfigPtr pConfig(pTop, AlsaConfigDeleter{});
    snd_input_t* pInput = nullptr;
    nErr = snd_input_buffer_open(&pInput, text.data(), static_cast<ssize_t>(text.size()));
    if (nErr < 0) {
        error = snd_strerror(nErr);
        return nullptr;
    }
    nErr = snd_config_load(pTop, pInput);
    (void)snd_input_close(pInput); // a buffer input always closes
    if (nErr < 0) {
        error = std::string("ALSA configuration does not parse: ") + snd_strerror(nErr);
        return nullptr;
    }
    return pConfig;
}

namespace {

// -ENOENT comes both for a name nothing defines and for a defined one
// whose card is not there ("default" on a machine without a sound card):
// only the first is a mistake in the configuration.
bool IsDefined(const std::string& name, const AlsaConfigPtr& pConfig) {
    const std::string base = "pcm." + name.substr(0, name.find(':'));
    snd_config_t* pRoot = pConfig.get();
    if (pRoot == nullptr) {
        if (snd_config_update() < 0) {
            return false;
        }
        pRoot = snd_config;
    }
    snd_config_t* pNode = nullptr;
    return snd_config_search(pRoot, base.c_str(), &pNode) >= 0;
}

void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

} // namespace

AlsaOpenError ClassifyAlsaOpenError(int nErr) {
    switch (nErr) {
    case -ENOENT:
        return AlsaOpenError::UnknownName;
    case -ENODEV:
        return AlsaOpenError::Absent;
    case -EBUSY:
    case -EAGAIN:
        return AlsaOpenError::Busy;
    case -EINVAL:
    case -ENXIO:
        return AlsaOpenError::BadConfig;
    default:
        return AlsaOpenError::Other;
    }
}

std::string DescribeBadConfig(int nErr) {
    return nErr == -ENXIO
               ? "ALSA cannot load the PCM's type or plugin library"
               : std::string("ALSA refuses the PCM's definition (") + snd_strerror(nErr) + ")";
}

AlsaOpenResult OpenAlsaPcm(const std::string& name, snd_pcm_stream_t stream,
                           const AlsaConfigPtr& pConfig) {
    snd_pcm_t* pPcm = nullptr;
    const int nErr =
        pConfig ? snd_pcm_open_lconf(&pPcm, name.c_str(), stream, SND_PCM_NONBLOCK, pConfig.get())
                : snd_pcm_open(&pPcm, name.c_str(), stream, SND_PCM_NONBLOCK);
    AlsaOpenResult result;
    if (nErr < 0) {
        result.eError = ClassifyAlsaOpenError(nErr);
        if (result.eError == AlsaOpenError::UnknownName && IsDefined(name, pConfig)) {
            result.eError = AlsaOpenError::Absent;
        }
        result.nErrno = nErr;
        return result;
    }
    result.pPcm.reset(pPcm);
    return result;
}

void QuietAlsaErrors() {
    (void)snd_lib_error_set_handler(&IgnoreAlsaError); // only fails for nothing
}
