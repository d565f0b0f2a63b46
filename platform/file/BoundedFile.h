// Reading a small file named from outside (an environment variable): only
// a regular file, and only up to a size limit, so that a folder, a FIFO
// that never ends, /dev/zero or a huge file gives one clear refusal
// instead of a hang or an exhausted memory.
#pragma once

#include <cstddef>
#include <string>

enum class ReadFileError {
    None,
    CannotOpen, // missing, no permission, ... (errno in the message)
    NotRegular, // a folder, device, FIFO or socket
    TooLarge,   // more than the limit
    CannotRead, // a read failed part way
};

struct ReadFileResult {
    ReadFileError eError = ReadFileError::None;
    std::string why; // one short phrase for a message, empty on success
};

// Reads the whole of path into text when it is a regular file of at most
// nMaxBytes. Opened without blocking (a FIFO is refused, not waited on),
// close-on-exec, read with plain system calls.
ReadFileResult ReadRegularFile(const std::string& path, size_t nMaxBytes, std::string& text);
