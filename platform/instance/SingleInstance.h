// One running instance per user. The first instance holds a lock file and
// listens on a Unix socket, both in a private folder; a later start finds
// the lock taken, asks the first instance over the socket to bring its
// window forward, and ends.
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
// The first instance answers only peers of its own user (SO_PEERCRED) and
// reads one bounded request that must match exactly.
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
// Longest request read; anything longer is refused unread.
inline constexpr size_t kMaxRequestBytes = 64;

// Whether bytes are exactly a valid request.
bool IsValidInstanceRequest(std::string_view bytes);

// The private folder for uid, or false with a one-line warning. pszXdg may
// be null; tmpRoot is "/tmp" except in tests.
bool ChooseInstanceFolder(const char* pszXdg, uid_t uid, const std::string& tmpRoot,
                          std::string& folder, std::string& warning);

class CSingleInstance {
public:
    enum class Role {
        First,  // this process holds the lock and listens
        Second, // another instance runs and was asked to come forward
        Off,    // single instance could not be set up (a warning was given)
    };

    CSingleInstance() = default;
    // Stops listening, removes the socket, releases the lock.
    ~CSingleInstance();
    CSingleInstance(const CSingleInstance&) = delete;
    CSingleInstance& operator=(const CSingleInstance&) = delete;

    // warning is set for Role::Off.
    Role Start(const std::string& folder, std::string& warning);
    // First instance only: onRaise runs on a listener thread for each
    // valid request from this user.
    bool Listen(std::function<void()> onRaise);
    void Stop();

    const std::string& SocketPath() const { return m_socketPath; }

private:
    void ListenLoop();
    void Serve(int fd);

    int m_nLockFd = -1;
    int m_nListenFd = -1;
    int m_wakePipe[2] = {-1, -1};
    std::string m_socketPath;
    std::function<void()> m_onRaise;
    std::thread m_listener;
};
