// The user's own choice of devices, so that a start from the desktop's
// menu (which sets no variables) measures through the interface chosen
// once: $XDG_CONFIG_HOME/tarvo/tarvo.conf (~/.config when that is unset),
//
//   # comments start with a hash
//   input = alsa:hw:CARD=USB,DEV=0
//   output = alsa:hw:CARD=USB,DEV=0
//
// with the values TARVO_INPUT and TARVO_OUTPUT take. The file comes from
// outside like any variable: it is read only when it is a regular file of
// a few kilobytes, and a malformed line, an unknown key or a key given
// twice is one line naming the file and the line; nothing is guessed.
#pragma once

#include "drivers/config/DriverConfig.h"

#include <cstddef>
#include <string>
#include <string_view>

// Far more than the two lines and their comments need.
inline constexpr size_t kMaxConfigFileBytes = 64U * 1024U;

// The file's path: under pszXdgConfigHome when it is an absolute path,
// else under pszHome/.config; empty when neither is usable.
std::string UserConfigPath(const char* pszXdgConfigHome, const char* pszHome);

// path as messages show it: as it is, or quoted, escaped and cut when it
// is long or holds control characters.
std::string ShownConfigPath(const std::string& path);

// The choices in text, read as the file at path (named in messages); each
// value is checked against names' rows.
bool ParseConfigText(const BackendNames& names, std::string_view text, const std::string& path,
                     FileDeviceChoices& choices, std::string& error);

// Reads the file at path; no file there is no error and names nothing.
bool ReadUserConfig(const BackendNames& names, const std::string& path, FileDeviceChoices& choices,
                    std::string& error);

// text with its input and output lines set to these values (an empty value
// leaves its key's line as it is): the first line of each key is replaced
// where it stands, a missing one added at the end; comments and blank lines
// stay, and a line the file cannot hold (an unknown key, a key again, no
// '=') becomes a comment, so that the file reads again.
std::string ConfigTextWith(std::string_view text, const std::string& input,
                           const std::string& output);

// Writes the choices into the file at path, keeping its comments; its
// folder is made (private to the user) when missing. The file is replaced
// only once the new one is complete.
bool SaveUserConfig(const std::string& path, const std::string& input, const std::string& output,
                    std::string& error);
