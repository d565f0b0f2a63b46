// SIGTERM, SIGINT and SIGHUP end the program the way "Exit" does: the
// socket and the lock released, exit code 128 + the signal's number, within
// a second whatever the program is doing. A signal that was ignored when
// the program started (nohup, a shell's background job) stays ignored.
//
// Until the message loop can take the request (start-up: the exchange with
// a running instance, reading the configuration, opening devices), the
// handler ends the process itself: it removes the one file this process
// made that the kernel does not release (the instance socket) and calls
// _exit, both safe in a handler. From Watch on, the handler only writes
// into a pipe and a watcher thread turns that into the caller's request
// (the frame's exit command, so the run ends through ExitInstance like
// "Exit"; --measure's stop after the measurement under way); a second
// signal while that is under way ends the process at once.
#pragma once

#include <csignal>
#include <functional>
#include <string>
#include <thread>

class CExitSignals {
public:
    CExitSignals() = default;
    // Puts the previous handlers back and joins the watcher.
    ~CExitSignals();
    CExitSignals(const CExitSignals&) = delete;
    CExitSignals& operator=(const CExitSignals&) = delete;

    // Installs the handlers, ending the process at once on a signal; false
    // when the pipe or a handler cannot be set.
    bool Install();
    // Puts the previous handlers back (a window toolkit handles the
    // signals from then on). Idempotent.
    void Restore();
    // A file that a signal ending the process itself removes (the instance
    // socket); "" for none.
    void RemoveOnEarlyExit(const std::string& path);
    // From now on a signal runs onSignal once, on a thread of its own,
    // instead of ending the process.
    bool Watch(std::function<void()> onSignal);
    // The first signal caught since Watch, 0 before any.
    int Caught() const;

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
