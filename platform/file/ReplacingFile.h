// Writing a file at a path named from outside without ever harming what
// stands there: the content goes to a new file of our own beside the
// target, which replaces the target (rename) only once it is complete. A
// failed write removes only that new file; a target that is not a regular
// file (a device, a folder, a FIFO, a link) is refused before anything is
// written, so a device node or a link's destination is never touched. A
// regular file replaced keeps its permission bits.
#pragma once

#include <cstdio>
#include <string>

class CReplacingFile {
public:
    CReplacingFile() = default;
    // Removes the new file unless Commit succeeded.
    ~CReplacingFile();
    CReplacingFile(const CReplacingFile&) = delete;
    CReplacingFile& operator=(const CReplacingFile&) = delete;

    // Creates the new file beside target. False, with a short reason, when
    // target exists and is not a regular file or nothing can be created in
    // its folder.
    bool Open(const std::string& target, std::string& why);
    // The open new file, for writing.
    FILE* Stream() const { return m_pStream; }
    // Flushes and closes the new file and renames it over the target. A
    // failed write's reason names its cause ("No space left on device").
    bool Commit(std::string& why);

private:
    void Discard();

    std::string m_target;
    std::string m_tempPath;
    FILE* m_pStream = nullptr;
};
