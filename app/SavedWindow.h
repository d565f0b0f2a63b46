// `tarvo --measure --save DIR`: each measurement's window kept where a user
// can look at it, as a two-channel 16-bit 44.1 kHz WAV (channel 1 input 1,
// channel 2 input 2; sample N of the file is sample N of the arrivals the
// report gives), with its report entry as JSON beside it. Files are created,
// never replaced: a name that is taken is refused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Whether folder is an existing folder this process may create files in;
// false with one line saying why not.
bool CheckSaveFolder(const std::string& folder, std::string& error);

// "tarvo-20261217-173000-0001": the files of measurement nNumber of a run
// started at nUnixSeconds (UTC).
std::string SavedWindowStem(int64_t nUnixSeconds, int nNumber);

// Writes nFrames frames of the two channels to path as a new WAV file;
// false with one line when the file exists or cannot be written whole (a
// file left half written is removed: it is ours).
bool SaveWindowWav(const std::string& path, const int16_t* pInput1, const int16_t* pInput2,
                   size_t nFrames, std::string& error);

// Writes text to path as a new file, with the same care.
bool SaveTextFile(const std::string& path, const std::string& text, std::string& error);
