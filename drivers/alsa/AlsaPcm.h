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

// Where text, read as an ALSA configuration, includes another file (the
// '<' of a <...> directive outside strings and comments); npos for none.
size_t FindAlsaInclude(std::string_view text);

// Parses text as an ALSA configuration. Null, with the parser's complaint
// in error, when it does not parse, includes another file or uses a
// function (which may read files of its own when a PCM opens).
AlsaConfigPtr ParseAlsaConfig(std::string_view text, std::string& error);

// What an open's error code means:
//   -ENOENT          UnknownName when nothing defines the name, else Absent
//                    (a defined PCM whose card is not there now)
//   -ENODEV          Absent (the device went away or is not plugged in)
//   -EBUSY, -EAGAIN  Busy
//   -EINVAL          BadConfig (a plugin refused a field of the definition)
//   -ENXIO           BadConfig (alsa-lib cannot load the PCM's type: no such
//                    type, or its plugin library does not load; the kernel's
//                    sound devices say -ENODEV or -ENOENT, never this)
//   anything else    Other
enum class AlsaOpenError {
    None,
    UnknownName, // no PCM of that name is defined: a configuration mistake
    Absent,      // defined, but its device is not there now
    Busy,        // another program holds it
    BadConfig,   // ALSA refuses the PCM's definition: a configuration mistake
    Other,
};

struct AlsaOpenResult {
    AlsaPcmPtr pPcm;
    AlsaOpenError eError = AlsaOpenError::None;
    int nErrno = 0; // the negative ALSA error, 0 on success
};

// The one line that says what is wrong with the choice of PCM, after the
// variable that made it, when the open shows a mistake in the
// configuration (an unknown name, or a definition ALSA refuses); empty
// otherwise.
std::string ConfigMistake(const char* pszVariable, const std::string& name,
                          const AlsaOpenResult& result);

// Opens name in non-blocking mode, through pConfig when given, else
// through the system's configuration.
AlsaOpenResult OpenAlsaPcm(const std::string& name, snd_pcm_stream_t stream,
                           const AlsaConfigPtr& pConfig);

// Mutes alsa-lib's own messages on stderr for the process: every error is
// reported once, by the caller, as one line of its own.
void QuietAlsaErrors();
