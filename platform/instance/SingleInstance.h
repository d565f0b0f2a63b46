// One running instance per user. The first instance holds a lock file and
// listens on a Unix socket, both in a private folder; a later start finds
// the lock taken, asks the first instance over the socket to bring its
// window forward, and ends. The answer says what the first instance is (a
// window, or a measurement without one that has nothing to bring forward),
// so that a start that cannot go on names what holds the devices.
//
// The folder is $XDG_RUNTIME_DIR/tarvo when $XDG_RUNTIME_DIR is a real
// folder owned by this user with mode 0700; otherwise /tmp/tarvo-<uid>,
// created 0700 and accepted only if lstat shows a folder (not a symlink)
// owned by this user with mode 0700. An unsafe folder turns single
// instance off with one warning line.
//
// The lock is an flock on an open file, released by the kernel when the
// process ends however it ends, so a crash leaves nothing that blocks the
// next start; a socket left behind is removed by the next lock holder.
// The first instance answers only peers of its own user (SO_PEERCRED),
// reads one bounded request that must match exactly and answers it.
//
// Every wait is bounded. A second start gives the whole exchange (connect,
// request, answer) one deadline; a first instance that is stopped or hung
// is reported by its pid instead of being waited for. The listener is one
// poll loop over a fixed number of peers, each with one deadline for its
// whole request, so neither slow nor silent nor many peers keep a genuine
// request waiting.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <thread>

// The request a second instance sends: the whole message, nothing more.
inline constexpr std::string_view kRaiseRequest = "tarvo raise 1\n";
// The first instance's answer once it has come forward.
inline constexpr std::string_view kRaiseAnswer = "tarvo raised 1\n";
// The answer of a first instance that measures without a window: it holds
// the devices and has nothing to bring forward.
inline constexpr std::string_view kMeasuringAnswer = "tarvo measuring 1\n";
// Longest request read; anything longer is refused unread.
inline constexpr size_t kMaxRequestBytes = 64;
// The second start's whole exchange, and each peer's whole request at the
// listener, end by this deadline.
inline constexpr int kInstanceDeadlineMs = 1000;
// Peers the listener serves at once; one more arriving drops the oldest.
inline constexpr size_t kMaxInstancePeers = 16;

// Whether bytes are exactly a valid request.
bool IsValidInstanceRequest(std::string_view bytes);

// The private folder for uid, or false with a one-line warning. pszXdg may
// be null; tmpRoot is "/tmp" except in tests.
bool ChooseInstanceFolder(const char* pszXdg, uid_t uid, const std::string& tmpRoot,
                          std::string& folder, std::string& warning);

class CSingleInstance {
public:
    // What the first instance is, as its answer says.
    enum class Holder {
        Window,  // the program's window (or a run without a display)
        Measure, // tarvo --measure: no window to bring forward
    };
    enum class Role {
        First,      // this process holds the lock and listens
        Second,     // another instance runs and answered (see Running...)
        Off,        // single instance could not be set up (a warning was given)
        Unanswered, // another instance holds the lock but did not answer in
                    // time (warning names its pid)
        Cancelled,  // the cancel descriptor became readable while waiting
    };

    CSingleInstance() = default;
    // Stops listening, removes the socket, releases the lock.
    ~CSingleInstance();
    CSingleInstance(const CSingleInstance&) = delete;
    CSingleInstance& operator=(const CSingleInstance&) = delete;

    // warning is set for Role::Off and Role::Unanswered. A readable
    // nCancelFd (when not -1) ends a wait for the running instance at once.
    Role Start(const std::string& folder, std::string& warning, int nCancelFd = -1);
    // First instance only: onRaise runs on the listener thread for each
    // valid request from this user, before it is answered with what eHolder
    // says this process is.
    bool Listen(std::function<void()> onRaise, Holder eHolder = Holder::Window);
    void Stop();

    const std::string& SocketPath() const { return m_socketPath; }
    // After Role::Second: what the running instance is, and its pid (0
    // when unknown).
    Holder RunningHolder() const { return m_eRunning; }
    pid_t RunningPid() const { return m_nRunningPid; }
    // After Role::Second, for a start that cannot measure beside it: one
    // line naming the running instance ("a Tarvo window (pid 4711)" or
    // "tarvo --measure (pid 4711)") and what to do.
    std::string HeldMessage() const;

private:
    struct Peer;
    void ListenLoop();
    void AcceptPeers(Peer* pPeers);
    bool ReadPeer(Peer& peer);

    int m_nLockFd = -1;
    int m_nListenFd = -1;
    int m_wakePipe[2] = {-1, -1};
    std::string m_socketPath;
    std::function<void()> m_onRaise;
    std::string_view m_answer = kRaiseAnswer;
    Holder m_eRunning = Holder::Window;
    pid_t m_nRunningPid = 0;
    std::thread m_listener;
};
