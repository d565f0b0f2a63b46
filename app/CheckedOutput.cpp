#include "app/CheckedOutput.h"

#include "measure/TextCatalog.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <stdio_ext.h>
#include <unistd.h>

namespace {

bool g_bStdoutClosedAtStart = false;

} // namespace

bool CCheckedOutput::Write(std::string_view text) {
    if (Failed()) {
        return false;
    }
    if (m_bClosedAtStart && !text.empty()) {
        Fail(EBADF);
        return false;
    }
    errno = 0;
    if (!text.empty() && std::fwrite(text.data(), 1, text.size(), m_pOut) != text.size()) {
        Fail(errno != 0 ? errno : EIO);
        return false;
    }
    return Flush();
}

bool CCheckedOutput::Flush() {
    if (Failed()) {
        return false;
    }
    // What stdio holds for a descriptor that was closed would not have
    // reached anyone.
    if (m_bClosedAtStart && __fpending(m_pOut) > 0) {
        Fail(EBADF);
        return false;
    }
    errno = 0;
    if (std::fflush(m_pOut) != 0 || std::ferror(m_pOut) != 0) {
        Fail(errno != 0 ? errno : EIO);
        return false;
    }
    return true;
}

bool CCheckedOutput::ReaderGone() const {
    return m_nErrno == EPIPE;
}

int CCheckedOutput::ExitCode(int nExitCode) {
    (void)Flush();
    if (!Failed() || (nExitCode != 0 && nExitCode != 1)) {
        return nExitCode;
    }
    return ReaderGone() ? 128 + SIGPIPE : kExitOutputFailed;
}

void CCheckedOutput::Fail(int nErrno) {
    m_nErrno = nErrno;
    // stdio keeps what it could not write and would try again at exit.
    __fpurge(m_pOut);
    std::clearerr(m_pOut);
    if (nErrno != EPIPE) { // a reader that left wanted no more: nothing to say
        std::fprintf(m_pErr, "tarvo: %s\n",
                     FillText(TextId::NoticeOutputFailed, {std::strerror(nErrno)}).c_str());
    }
}

CCheckedOutput& StandardOutput() {
    static CCheckedOutput output(stdout, stderr);
    static const bool bMarked = [] {
        if (g_bStdoutClosedAtStart) {
            output.MarkClosedAtStart();
        }
        return true;
    }();
    (void)bMarked;
    return output;
}

bool GuardStandardDescriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) {
            continue;
        }
        g_bStdoutClosedAtStart = g_bStdoutClosedAtStart || fd == STDOUT_FILENO;
        // The lowest free descriptor is this one: those below are open.
        const int nOpened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (nOpened != fd) {
            if (nOpened >= 0) {
                (void)close(nOpened);
            }
            return false;
        }
    }
    return true;
}

void ReportBrokenPipes() {
    (void)std::signal(SIGPIPE, SIG_IGN);
}
