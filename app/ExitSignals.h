// SIGTERM, SIGINT and SIGHUP as a request to end the program the way
// "Exit" does: the handler only writes the signal's number into a pipe
// (the one thing a handler may safely do); a watcher thread turns it into
// the frame's exit command, so the socket and the lock are released and
// the program ends with 128 + the signal's number.
//
// Waits that happen before the window exists (the second start's exchange
// with a running instance) watch the pipe's read end directly.
#pragma once

#include <atomic>
#include <csignal>
#include <functional>
#include <thread>

class CExitSignals {
public:
    CExitSignals() = default;
    // Puts the previous handlers back and joins the watcher.
    ~CExitSignals();
    CExitSignals(const CExitSignals&) = delete;
    CExitSignals& operator=(const CExitSignals&) = delete;

    // Installs the handlers; false when the pipe or a handler cannot be set.
    bool Install();
    // Puts the previous handlers back (another part, such as a window
    // toolkit, handles the signals from then on). Idempotent.
    void Restore();
    // Readable once a signal came.
    int Fd() const { return m_pipe[0]; }
    // The first signal caught, 0 before any.
    int Caught() const;
    // Starts a thread that runs onSignal once, on the first signal.
    bool Watch(std::function<void()> onSignal);

private:
    void StopWatching();
    void WatchLoop(const std::function<void()>& onSignal);

    int m_pipe[2] = {-1, -1};
    bool m_bInstalled = false;
    struct sigaction m_previous[3]{};
    std::thread m_watcher;
};

// The process exit code for a run ended by nSignal.
inline int ExitCodeForSignal(int nSignal) {
    return 128 + nSignal;
}
