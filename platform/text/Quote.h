// Outside strings (paths, PCM names, values of environment variables) put
// into the program's own lines. A value can hold anything: a newline would
// split the line and a huge one would bury it, so what is printed is
// escaped and, in messages, cut short.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Longest part of a value a one-line message shows.
inline constexpr size_t kMaxQuotedChars = 40;
// Paths are shown longer: a cut at 40 bytes often hides the file's name.
inline constexpr size_t kMaxQuotedPathChars = 200;

// value in single quotes, bytes outside printable ASCII as \xNN, at most
// nMaxShown bytes of it followed by "..." when it was longer.
std::string Quote(std::string_view value, size_t nMaxShown = kMaxQuotedChars);

// Whether value holds a byte below 0x20 or DEL: printed as is, it would not
// stay one line, or would move the terminal's cursor.
bool HasControlChars(std::string_view value);

// A path as a line of output: unchanged when it has no control characters
// (so scripts can use it as is), otherwise quoted and escaped in full.
std::string PrintablePath(std::string_view path);
