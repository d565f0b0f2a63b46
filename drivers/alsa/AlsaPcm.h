// Small shared pieces of the ALSA drivers: an owning PCM handle, opening a
// PCM by name through either the system's configuration or a private one
// (tests bring their own sound card that way, reading nothing of the
// system's), and what an open's error means to the program.
//
// Implements: the owning handles; opening in non-blocking mode; the open
// error's kind (unknown name, absent, busy, other). Lacks: anything about
// a stream's parameters (the capture and playback sides set their own).
#pragma once

#include <alsa/asoundlib.h>
#include <memory>
#include <string>
#include <string_view>

struct AlsaPcmCloser {
    void operator()(snd_pcm_t* pPcm) const;
};
using AlsaPcmPtr = std::unique_ptr<snd_pcm_t, AlsaPcmCloser>;

struct AlsaConfigDeleter {
    void operator()(snd_config_t* pConfig) const;
};
// A private configuration tree; shared by everything opened through it.
using AlsaConfigPtr = std::shared_ptr<snd_config_t>;

// Parses text as an ALSA configuration. Null, with the parser's complaint
// in error, when it does not parse.
AlsaConfigPtr ParseAlsaConfig(std::string_view text, std::string& error);

enum class AlsaOpenError {
    None,
    UnknownName, // no PCM of that name is defined: a configuration mistake
    Absent,      // defined, but its device is not there now
    Busy,        // another program holds it
    Other,
};

struct AlsaOpenResult {
    AlsaPcmPtr pPcm;
    AlsaOpenError eError = AlsaOpenError::None;
    int nErrno = 0; // the negative ALSA error, 0 on success
};

// Opens name in non-blocking mode, through pConfig when given, else
// through the system's configuration.
AlsaOpenResult OpenAlsaPcm(const std::string& name, snd_pcm_stream_t stream,
                           const AlsaConfigPtr& pConfig);

// Mutes alsa-lib's own messages on stderr for the process: every error is
// reported once, by the caller, as one line of its own.
void QuietAlsaErrors();
