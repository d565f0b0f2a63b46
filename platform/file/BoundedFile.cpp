#include "platform/file/BoundedFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class FdGuard {
public:
    explicit FdGuard(int fd) : m_fd(fd) {}
    ~FdGuard() {
        if (m_fd >= 0) {
            (void)close(m_fd); // read-only: nothing is lost if close fails
        }
    }
    FdGuard(const FdGuard&) = delete;
    FdGuard& operator=(const FdGuard&) = delete;
    int Get() const { return m_fd; }

private:
    int m_fd;
};

ReadFileResult Fail(ReadFileError eError, std::string why) {
    return ReadFileResult{eError, std::move(why)};
}

} // namespace

ReadFileResult ReadRegularFile(const std::string& path, size_t nMaxBytes, std::string& text) {
    text.clear();
    // O_NONBLOCK: opening a FIFO must not wait for a writer; the fstat
    // below refuses it anyway.
    const FdGuard fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (fd.Get() < 0) {
        return Fail(ReadFileError::CannotOpen, std::string("cannot open: ") + std::strerror(errno));
    }
    struct stat st {};
    if (fstat(fd.Get(), &st) != 0) {
        return Fail(ReadFileError::CannotRead, std::string("cannot stat: ") + std::strerror(errno));
    }
    if (!S_ISREG(st.st_mode)) {
        return Fail(ReadFileError::NotRegular, "not a regular file");
    }
    if (st.st_size < 0 || static_cast<unsigned long long>(st.st_size) > nMaxBytes) {
        return Fail(ReadFileError::TooLarge, "larger than " + std::to_string(nMaxBytes) + " bytes");
    }
    // The size can change while we read (a file being written): read one
    // byte past the limit to notice growth, never more.
    text.resize(nMaxBytes + 1);
    size_t nHave = 0;
    while (nHave < text.size()) {
        const ssize_t n = read(fd.Get(), text.data() + nHave, text.size() - nHave);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            text.clear();
            return Fail(ReadFileError::CannotRead,
                        std::string("cannot read: ") + std::strerror(errno));
        }
        if (n == 0) {
            break;
        }
        nHave += static_cast<size_t>(n);
    }
    if (nHave > nMaxBytes) {
        text.clear();
        return Fail(ReadFileError::TooLarge, "larger than " + std::to_string(nMaxBytes) + " bytes");
    }
    text.resize(nHave);
    return {};
}
