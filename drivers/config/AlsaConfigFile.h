// The file TARVO_ALSA_CONFIG names, read before anything of ALSA sees it.
// alsa-lib's parser recurses once per level of nesting (a brace, a bracket
// or a dot in an id) and has no limit of its own: a small file nesting
// deeply ends the process on a stack overflow inside it. So the file is
// bounded in size, and its nesting and its words are bounded by a scan of
// our own, far above what any real configuration uses.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// An ALSA configuration is a few kilobytes (the system's whole alsa.conf is
// about 20 kB); 1 MiB leaves room for any real one while a device such as
// /dev/zero, a FIFO or a mistaken huge file is refused at once.
inline constexpr size_t kMaxAlsaConfigBytes = 1U << 20U;
// Deepest nesting accepted: braces and brackets open, plus the dots of the
// id being defined. Real files stay under a dozen.
inline constexpr size_t kMaxAlsaConfigDepth = 100;
// Longest word (an id, a value, a quoted string) accepted, in bytes.
inline constexpr size_t kMaxAlsaConfigWord = 4096;

// Whether text stays within the depth and word bounds; false with a short
// phrase naming the first byte that does not.
bool CheckAlsaConfigBounds(std::string_view text, std::string& why);

// Reads the file at path into text: a regular file of at most
// kMaxAlsaConfigBytes within the bounds above. False with a one-line
// message naming the variable and the quoted path.
bool ReadAlsaConfigFile(const std::string& path, std::string& text, std::string& error);
