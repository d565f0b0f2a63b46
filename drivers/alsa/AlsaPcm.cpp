#include "drivers/alsa/AlsaPcm.h"

#include "measure/TextCatalog.h"
#include "platform/text/Quote.h"

#include <cerrno>
#include <cstdarg>

void AlsaPcmCloser::operator()(snd_pcm_t* pPcm) const {
    // Nothing can be done about a failing close: the handle is gone anyway.
    (void)snd_pcm_close(pPcm);
}

void AlsaConfigDeleter::operator()(snd_config_t* pConfig) const {
    (void)snd_config_delete(pConfig); // only fails for a null tree
}

size_t FindAlsaInclude(std::string_view text) {
    char quote = 0; // the open string's quote character, 0 outside strings
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quote != 0) {
            if (c == '\\') {
                ++i; // an escaped character, a quote included
            } else if (c == quote) {
                quote = 0;
            }
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '#') {
            const size_t nEnd = text.find('\n', i);
            if (nEnd == std::string_view::npos) {
                return std::string_view::npos;
            }
            i = nEnd;
        } else if (c == '<') {
            return i;
        }
    }
    return std::string_view::npos;
}

namespace {

// Whether the tree holds a function (@func), which alsa-lib runs when a PCM
// opens; its "refer" function reads a named file as an include does.
bool HasAlsaFunction(snd_config_t* pNode) {
    const char* pszId = nullptr;
    if (snd_config_get_id(pNode, &pszId) >= 0 && pszId != nullptr &&
        std::string_view(pszId) == "@func") {
        return true;
    }
    if (snd_config_get_type(pNode) != SND_CONFIG_TYPE_COMPOUND) {
        return false;
    }
    snd_config_iterator_t i;
    snd_config_iterator_t next;
    snd_config_for_each(i, next, pNode) {
        if (HasAlsaFunction(snd_config_iterator_entry(i))) {
            return true;
        }
    }
    return false;
}

} // namespace

AlsaConfigPtr ParseAlsaConfig(std::string_view text, std::string& error) {
    // alsa-lib reads an included file whole, without a limit, and waits on
    // a FIFO: a private configuration is taken only as it stands.
    if (const size_t nAt = FindAlsaInclude(text); nAt != std::string_view::npos) {
        error = FillText(TextId::AlsaConfigInclude, {std::to_string(nAt)});
        return nullptr;
    }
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
        error = FillText(TextId::AlsaConfigParse, {snd_strerror(nErr)});
        return nullptr;
    }
    if (HasAlsaFunction(pTop)) {
        error = UserText(TextId::AlsaConfigFunction);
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

AlsaOpenError ClassifyOpenError(int nErr) {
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
    return nErr == -ENXIO ? std::string(UserText(TextId::AlsaPluginUnloadable))
                          : FillText(TextId::AlsaDefinitionRefused, {snd_strerror(nErr)});
}

} // namespace

std::string ConfigMistake(const char* pszVariable, const std::string& name,
                          const AlsaOpenResult& result) {
    if (result.eError == AlsaOpenError::UnknownName) {
        return std::string(pszVariable) + ": " + FillText(TextId::AlsaUnknownPcm, {Quote(name)});
    }
    if (result.eError == AlsaOpenError::BadConfig) {
        return std::string(pszVariable) + ": " +
               FillText(TextId::AlsaPcmRefused, {Quote(name), DescribeBadConfig(result.nErrno)});
    }
    return std::string();
}

AlsaOpenResult OpenAlsaPcm(const std::string& name, snd_pcm_stream_t stream,
                           const AlsaConfigPtr& pConfig) {
    snd_pcm_t* pPcm = nullptr;
    const int nErr =
        pConfig ? snd_pcm_open_lconf(&pPcm, name.c_str(), stream, SND_PCM_NONBLOCK, pConfig.get())
                : snd_pcm_open(&pPcm, name.c_str(), stream, SND_PCM_NONBLOCK);
    AlsaOpenResult result;
    if (nErr < 0) {
        result.eError = ClassifyOpenError(nErr);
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
