#include "platform/instance/SingleInstance.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

constexpr int kConnectTries = 40; // a first instance still binding: up to 2 s
constexpr auto kConnectPause = std::chrono::milliseconds(50);
constexpr int kPeerTimeoutMs = 1000;

// A folder that only uid can enter: a real folder (not a symlink), owned by
// uid, mode exactly 0700.
bool IsPrivateFolder(const std::string& path, uid_t uid) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == uid &&
           (st.st_mode & 07777) == 0700;
}

void CloseFd(int& fd) {
    if (fd >= 0) {
        (void)close(fd); // nothing to mend if closing fails
        fd = -1;
    }
}

bool FillAddress(const std::string& path, sockaddr_un& addr) {
    addr = sockaddr_un{};
    addr.sun_family = AF_UNIX;
    if (path.size() >= sizeof(addr.sun_path)) {
        return false;
    }
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    return true;
}

bool SendRaise(const std::string& socketPath) {
    sockaddr_un addr;
    if (!FillAddress(socketPath, addr)) {
        return false;
    }
    for (int i = 0; i < kConnectTries; ++i) {
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            return false;
        }
        if (connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) == 0) {
            const ssize_t nSent =
                send(fd, kRaiseRequest.data(), kRaiseRequest.size(), MSG_NOSIGNAL);
            (void)close(fd);
            return nSent == static_cast<ssize_t>(kRaiseRequest.size());
        }
        (void)close(fd);
        // The lock holder has not bound its socket yet (it is starting).
        std::this_thread::sleep_for(kConnectPause);
    }
    return false;
}

} // namespace

bool IsValidInstanceRequest(std::string_view bytes) {
    return bytes == kRaiseRequest;
}

bool ChooseInstanceFolder(const char* pszXdg, uid_t uid, const std::string& tmpRoot,
                          std::string& folder, std::string& warning) {
    if (pszXdg != nullptr && pszXdg[0] == '/' && IsPrivateFolder(pszXdg, uid)) {
        const std::string path = std::string(pszXdg) + "/tarvo";
        if ((mkdir(path.c_str(), 0700) == 0 || errno == EEXIST) && IsPrivateFolder(path, uid)) {
            folder = path;
            return true;
        }
    }
    const std::string path = tmpRoot + "/tarvo-" + std::to_string(uid);
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        warning = "single instance off: cannot create " + path + ": " + std::strerror(errno);
        return false;
    }
    if (!IsPrivateFolder(path, uid)) {
        warning = "single instance off: " + path +
                  " is not a private folder of this user (mode 0700, not a link)";
        return false;
    }
    folder = path;
    return true;
}

CSingleInstance::~CSingleInstance() {
    Stop();
    CloseFd(m_nLockFd);
}

CSingleInstance::Role CSingleInstance::Start(const std::string& folder, std::string& warning) {
    const std::string lockPath = folder + "/tarvo.lock";
    m_socketPath = folder + "/tarvo.sock";
    sockaddr_un addr;
    if (!FillAddress(m_socketPath, addr)) {
        warning = "single instance off: folder path too long: " + folder;
        return Role::Off;
    }
    m_nLockFd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (m_nLockFd < 0) {
        warning = "single instance off: cannot open " + lockPath + ": " + std::strerror(errno);
        return Role::Off;
    }
    if (flock(m_nLockFd, LOCK_EX | LOCK_NB) != 0) {
        CloseFd(m_nLockFd);
        if (errno != EWOULDBLOCK) {
            warning = "single instance off: cannot lock " + lockPath;
            return Role::Off;
        }
        if (SendRaise(m_socketPath)) {
            return Role::Second;
        }
        warning = "single instance off: the running instance does not answer";
        return Role::Off;
    }
    // The lock is ours: a socket left by a crashed holder is stale.
    (void)unlink(m_socketPath.c_str()); // absent is the usual case
    m_nListenFd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (m_nListenFd < 0 ||
        bind(m_nListenFd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) != 0 ||
        listen(m_nListenFd, 4) != 0) {
        warning =
            "single instance off: cannot listen on " + m_socketPath + ": " + std::strerror(errno);
        CloseFd(m_nListenFd);
        return Role::Off;
    }
    return Role::First;
}

bool CSingleInstance::Listen(std::function<void()> onRaise) {
    if (m_nListenFd < 0 || m_listener.joinable() || pipe2(m_wakePipe, O_CLOEXEC) != 0) {
        return false;
    }
    m_onRaise = std::move(onRaise);
    m_listener = std::thread([this] { ListenLoop(); });
    return true;
}

void CSingleInstance::Stop() {
    if (m_listener.joinable()) {
        const char c = 0;
        (void)write(m_wakePipe[1], &c, 1); // a full pipe already wakes the loop
        m_listener.join();
    }
    CloseFd(m_wakePipe[0]);
    CloseFd(m_wakePipe[1]);
    if (m_nListenFd >= 0) {
        CloseFd(m_nListenFd);
        (void)unlink(m_socketPath.c_str()); // ours; gone already is fine
    }
}

void CSingleInstance::ListenLoop() {
    for (;;) {
        pollfd fds[2] = {{m_nListenFd, POLLIN, 0}, {m_wakePipe[0], POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        if (fds[1].revents != 0) {
            return;
        }
        const int fd = accept4(m_nListenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) {
            Serve(fd);
            (void)close(fd);
        }
    }
}

void CSingleInstance::Serve(int fd) {
    ucred cred{};
    socklen_t nLen = sizeof(cred);
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &nLen) != 0 || cred.uid != getuid()) {
        return; // only this user's own programs may ask
    }
    // One bounded read of the whole request; a slow or silent peer is
    // dropped after the time limit rather than holding the listener.
    char buffer[kMaxRequestBytes + 1];
    size_t nHave = 0;
    while (nHave <= kMaxRequestBytes) {
        pollfd pfd{fd, POLLIN, 0};
        if (poll(&pfd, 1, kPeerTimeoutMs) <= 0) {
            return;
        }
        const ssize_t n = recv(fd, buffer + nHave, sizeof(buffer) - nHave, 0);
        if (n < 0) {
            return;
        }
        if (n == 0) {
            break; // the peer finished sending
        }
        nHave += static_cast<size_t>(n);
    }
    if (nHave <= kMaxRequestBytes && IsValidInstanceRequest(std::string_view(buffer, nHave)) &&
        m_onRaise) {
        m_onRaise();
    }
}
