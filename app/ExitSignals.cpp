#include "app/ExitSignals.h"

#include "platform/thread/StartThread.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

constexpr int kSignals[3] = {SIGTERM, SIGINT, SIGHUP};
// One program-wide set of handlers: what they need is kept where a handler
// can read it without locks or allocation.
std::atomic<int> g_nWriteFd{-1};
std::atomic<int> g_nCaught{0};
std::atomic<bool> g_bDeferred{false};
// A socket path always fits sun_path; anything longer is never stored.
char g_szRemoveOnExit[sizeof(sockaddr_un::sun_path)] = {};
// Written by the destructor to end the watcher; no signal has number 0.
constexpr char kStopByte = 0;

void OnExitSignal(int nSignal) {
    if (!g_bDeferred.load()) {
        if (g_szRemoveOnExit[0] != 0) {
            (void)unlink(g_szRemoveOnExit); // ours; the lock goes with the process
        }
        _exit(ExitCodeForSignal(nSignal));
    }
    const int nSavedErrno = errno;
    int nExpected = 0;
    if (!g_nCaught.compare_exchange_strong(nExpected, nSignal)) {
        // Asked again while the first request is under way: end now.
        if (g_szRemoveOnExit[0] != 0) {
            (void)unlink(g_szRemoveOnExit);
        }
        _exit(ExitCodeForSignal(nExpected));
    }
    const char byte = static_cast<char>(nSignal);
    (void)write(g_nWriteFd.load(), &byte, 1); // a full pipe is already readable
    errno = nSavedErrno;
}

} // namespace

CExitSignals::~CExitSignals() {
    Restore();
    StopWatching();
    for (int& fd : m_pipe) {
        if (fd >= 0) {
            (void)close(fd);
            fd = -1;
        }
    }
}

bool CExitSignals::Install() {
    if (m_pipe[0] < 0 && pipe2(m_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        return false;
    }
    g_nWriteFd = m_pipe[1];
    struct sigaction action {};
    action.sa_handler = &OnExitSignal;
    (void)sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < 3; ++i) {
        if (!m_bInstalled && sigaction(kSignals[i], nullptr, &m_previous[i]) != 0) {
            return false;
        }
        // A signal ignored at start stays ignored: nohup ignores SIGHUP so
        // that the run outlives its terminal, and a shell starts background
        // jobs with SIGINT ignored so that Ctrl+C reaches only the
        // foreground.
        if (m_previous[i].sa_handler == SIG_IGN) {
            continue;
        }
        if (sigaction(kSignals[i], &action, nullptr) != 0) {
            return false;
        }
    }
    m_bInstalled = true;
    return true;
}

void CExitSignals::Restore() {
    if (!m_bInstalled) {
        return;
    }
    for (size_t i = 0; i < 3; ++i) {
        (void)sigaction(kSignals[i], &m_previous[i], nullptr); // it was in place before
    }
    m_bInstalled = false;
    g_szRemoveOnExit[0] = 0;
}

void CExitSignals::RemoveOnEarlyExit(const std::string& path) {
    g_szRemoveOnExit[0] = 0;
    if (!path.empty() && path.size() < sizeof(g_szRemoveOnExit)) {
        // A handler meanwhile sees an empty path: the first byte comes last.
        std::memcpy(g_szRemoveOnExit + 1, path.c_str() + 1, path.size());
        std::atomic_signal_fence(std::memory_order_seq_cst);
        g_szRemoveOnExit[0] = path[0];
    }
}

int CExitSignals::Caught() const {
    return g_nCaught.load();
}

bool CExitSignals::Watch(std::function<void()> onSignal) {
    if (m_pipe[0] < 0 || m_watcher.joinable()) {
        return false;
    }
    if (!StartThread(m_watcher, [this, onSignal = std::move(onSignal)] { WatchLoop(onSignal); })) {
        return false; // the handler keeps ending the process itself
    }
    g_bDeferred = true;
    return true;
}

void CExitSignals::WatchLoop(const std::function<void()>& onSignal) {
    for (;;) {
        pollfd pfd{m_pipe[0], POLLIN, 0};
        if (poll(&pfd, 1, -1) < 0 && errno != EINTR) {
            return;
        }
        char byte = kStopByte;
        if (read(m_pipe[0], &byte, 1) == 1 && byte == kStopByte) {
            return;
        }
        if (Caught() != 0) {
            onSignal();
            return;
        }
    }
}

void CExitSignals::StopWatching() {
    g_bDeferred = false;
    if (m_watcher.joinable()) {
        (void)write(m_pipe[1], &kStopByte, 1); // the watcher may have ended already
        m_watcher.join();
    }
}
