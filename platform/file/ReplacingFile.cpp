#include "platform/file/ReplacingFile.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Tries for a name no one holds; a clash means another writer works on the
// same target at this moment.
constexpr int kNameTries = 16;

std::string Reason(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

// The new file's name in the target's folder. It does not grow with the
// target's own name, so a target whose name is as long as a name may be
// still has room for it.
std::string TempPathBeside(const std::string& target, unsigned nSerial) {
    const size_t nSlash = target.rfind('/');
    const std::string folder = nSlash == std::string::npos ? "" : target.substr(0, nSlash + 1);
    return folder + "tarvo-" + std::to_string(getpid()) + "-" + std::to_string(nSerial) + ".tmp";
}

} // namespace

CReplacingFile::~CReplacingFile() {
    Discard();
}

bool CReplacingFile::Open(const std::string& target, std::string& why) {
    Discard();
    struct stat st {};
    const bool bExists = lstat(target.c_str(), &st) == 0;
    if (bExists && !S_ISREG(st.st_mode)) {
        why = "exists and is not a regular file";
        return false;
    }
    if (target.empty() || target.back() == '/') {
        why = "names a folder";
        return false;
    }
    // Created like any new file (mode 0666 less the umask), exclusively, so
    // that only a file this call made is ever removed or renamed. mkstemp
    // would give 0600 whatever the umask allows.
    static std::atomic<unsigned> s_nSerial{0};
    for (int i = 0; i < kNameTries; ++i) {
        const std::string temp = TempPathBeside(target, s_nSerial.fetch_add(1U));
        const int fd =
            open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno == EEXIST) {
            continue;
        }
        if (fd < 0) {
            why = Reason("cannot create a file beside it");
            return false;
        }
        // A file replaced keeps its permissions: a private one stays private.
        if (bExists && fchmod(fd, st.st_mode & 07777) != 0) {
            why = Reason("cannot give the new file the old one's mode");
            (void)close(fd);
            (void)unlink(temp.c_str()); // ours: created just above
            return false;
        }
        m_pStream = fdopen(fd, "wb");
        if (m_pStream == nullptr) {
            why = Reason("cannot write");
            (void)close(fd);
            (void)unlink(temp.c_str()); // ours: created just above
            return false;
        }
        m_target = target;
        m_tempPath = temp;
        return true;
    }
    why = "cannot create a file beside it: every name tried is taken";
    return false;
}

bool CReplacingFile::Commit(std::string& why) {
    if (m_pStream == nullptr) {
        why = "not open";
        return false;
    }
    const bool bFlushed = std::fflush(m_pStream) == 0 && std::ferror(m_pStream) == 0;
    const int nFlushErrno = errno;
    const bool bClosed = std::fclose(m_pStream) == 0;
    m_pStream = nullptr;
    if (!bFlushed || !bClosed) {
        errno = bFlushed ? errno : nFlushErrno;
        why = Reason("cannot write");
        Discard();
        return false;
    }
    if (rename(m_tempPath.c_str(), m_target.c_str()) != 0) {
        why = Reason("cannot replace it");
        Discard();
        return false;
    }
    m_tempPath.clear();
    return true;
}

void CReplacingFile::Discard() {
    if (m_pStream != nullptr) {
        (void)std::fclose(m_pStream); // the file is dropped below
        m_pStream = nullptr;
    }
    if (!m_tempPath.empty()) {
        (void)unlink(m_tempPath.c_str()); // only ever the file Open created
        m_tempPath.clear();
    }
}
