#include "platform/instance/SingleInstance.h"

#include "platform/text/Quote.h"
#include "platform/thread/StartThread.h"

#include <algorithm>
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

// A start that finds the socket not yet bound or its backlog full tries
// again after this pause, until the deadline.
constexpr int kConnectPauseMs = 20;

using SteadyClock = std::chrono::steady_clock;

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

int MsLeft(SteadyClock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now());
    return left.count() <= 0 ? 0 : static_cast<int>(left.count());
}

enum class WaitResult { Ready, Timeout, Cancelled, Failed };

// Waits for events on fd, or for nCancelFd to become readable, until the
// deadline. A signal only shortens the wait; its handler speaks through
// nCancelFd.
WaitResult WaitFor(int fd, short nEvents, int nCancelFd, SteadyClock::time_point deadline) {
    for (;;) {
        pollfd fds[2] = {{fd, nEvents, 0}, {nCancelFd, POLLIN, 0}};
        const int nReady = poll(fds, nCancelFd >= 0 ? 2 : 1, MsLeft(deadline));
        if (nReady < 0 && errno == EINTR) {
            if (MsLeft(deadline) == 0) {
                return WaitResult::Timeout;
            }
            continue;
        }
        if (nReady < 0) {
            return WaitResult::Failed;
        }
        if (nCancelFd >= 0 && fds[1].revents != 0) {
            return WaitResult::Cancelled;
        }
        if (nReady == 0) {
            return WaitResult::Timeout;
        }
        return WaitResult::Ready;
    }
}

struct Exchange {
    WaitResult eResult = WaitResult::Timeout;
    pid_t nPeerPid = 0; // from SO_PEERCRED once connected
    CSingleInstance::Holder eHolder = CSingleInstance::Holder::Window;
};

// Connects without blocking, retrying while the socket is not there yet or
// its backlog is full; -1 when the deadline or a cancel came first.
int ConnectBy(const sockaddr_un& addr, int nCancelFd, SteadyClock::time_point deadline,
              WaitResult& eResult) {
    for (;;) {
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0) {
            eResult = WaitResult::Failed;
            return -1;
        }
        if (connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) == 0) {
            return fd;
        }
        // A Unix socket answers a full backlog with EAGAIN rather than
        // EINPROGRESS; a holder that has not bound yet gives ENOENT or
        // ECONNREFUSED. All three may clear before the deadline.
        (void)close(fd);
        if (errno != EAGAIN && errno != ENOENT && errno != ECONNREFUSED && errno != EINTR) {
            eResult = WaitResult::Failed;
            return -1;
        }
        const auto pause = SteadyClock::now() + std::chrono::milliseconds(kConnectPauseMs);
        eResult = WaitFor(-1, 0, nCancelFd, std::min(pause, deadline));
        if (eResult == WaitResult::Cancelled || eResult == WaitResult::Failed) {
            return -1;
        }
        if (MsLeft(deadline) == 0) {
            eResult = WaitResult::Timeout;
            return -1;
        }
    }
}

// Sends the request and waits for the answer, all by one deadline.
Exchange SendRaise(const sockaddr_un& addr, int nCancelFd) {
    const auto deadline = SteadyClock::now() + std::chrono::milliseconds(kInstanceDeadlineMs);
    Exchange exchange;
    int fd = ConnectBy(addr, nCancelFd, deadline, exchange.eResult);
    if (fd < 0) {
        return exchange;
    }
    ucred cred{};
    socklen_t nLen = sizeof(cred);
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &nLen) == 0) {
        exchange.nPeerPid = cred.pid;
    }
    // The request fits any socket buffer: one send takes it whole.
    const ssize_t nSent = send(fd, kRaiseRequest.data(), kRaiseRequest.size(), MSG_NOSIGNAL);
    if (nSent != static_cast<ssize_t>(kRaiseRequest.size()) || shutdown(fd, SHUT_WR) != 0) {
        exchange.eResult = WaitResult::Failed;
        CloseFd(fd);
        return exchange;
    }
    char answer[kMaxRequestBytes];
    size_t nHave = 0;
    for (;;) {
        exchange.eResult = WaitFor(fd, POLLIN, nCancelFd, deadline);
        if (exchange.eResult != WaitResult::Ready) {
            break;
        }
        const ssize_t n = recv(fd, answer + nHave, sizeof(answer) - nHave, 0);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            continue;
        }
        if (n <= 0 || (nHave += static_cast<size_t>(n)) == sizeof(answer)) {
            const std::string_view got(answer, nHave);
            exchange.eHolder = got == kMeasuringAnswer ? CSingleInstance::Holder::Measure
                                                       : CSingleInstance::Holder::Window;
            const bool bAnswered = got == kRaiseAnswer || got == kMeasuringAnswer;
            exchange.eResult = bAnswered ? WaitResult::Ready : WaitResult::Failed;
            break;
        }
    }
    CloseFd(fd);
    return exchange;
}

// The lock holder's pid, as it wrote it into the lock file; 0 if unknown.
pid_t ReadHolderPid(const std::string& lockPath) {
    const int fd = open(lockPath.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return 0;
    }
    char text[24] = {};
    const ssize_t n = read(fd, text, sizeof(text) - 1);
    (void)close(fd);
    long nPid = 0;
    for (ssize_t i = 0; i < n && text[i] >= '0' && text[i] <= '9' && nPid < 1L << 30; ++i) {
        nPid = nPid * 10 + (text[i] - '0');
    }
    return static_cast<pid_t>(nPid);
}

void WriteHolderPid(int fd) {
    const std::string text = std::to_string(getpid()) + "\n";
    // Only a help for the message of a later start: failing is harmless.
    if (ftruncate(fd, 0) == 0) {
        (void)pwrite(fd, text.data(), text.size(), 0);
    }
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
    // The folder may come from the environment: shown quoted and cut.
    const std::string path = tmpRoot + "/tarvo-" + std::to_string(uid);
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        warning = "single instance off: cannot create " + Quote(path, kMaxQuotedPathChars) + ": " +
                  std::strerror(errno);
        return false;
    }
    if (!IsPrivateFolder(path, uid)) {
        warning = "single instance off: " + Quote(path, kMaxQuotedPathChars) +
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

CSingleInstance::Role CSingleInstance::Start(const std::string& folder, std::string& warning,
                                             int nCancelFd) {
    const std::string lockPath = folder + "/tarvo.lock";
    m_socketPath = folder + "/tarvo.sock";
    sockaddr_un addr;
    if (!FillAddress(m_socketPath, addr)) {
        warning =
            "single instance off: folder path too long: " + Quote(folder, kMaxQuotedPathChars);
        return Role::Off;
    }
    m_nLockFd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (m_nLockFd < 0) {
        warning = "single instance off: cannot open " + Quote(lockPath, kMaxQuotedPathChars) +
                  ": " + std::strerror(errno);
        return Role::Off;
    }
    if (flock(m_nLockFd, LOCK_EX | LOCK_NB) != 0) {
        CloseFd(m_nLockFd);
        if (errno != EWOULDBLOCK) {
            warning = "single instance off: cannot lock " + Quote(lockPath, kMaxQuotedPathChars);
            return Role::Off;
        }
        const Exchange exchange = SendRaise(addr, nCancelFd);
        if (exchange.eResult == WaitResult::Ready) {
            m_eRunning = exchange.eHolder;
            m_nRunningPid = exchange.nPeerPid;
            return Role::Second;
        }
        if (exchange.eResult == WaitResult::Cancelled) {
            return Role::Cancelled;
        }
        const pid_t nPid = exchange.nPeerPid != 0 ? exchange.nPeerPid : ReadHolderPid(lockPath);
        warning = "another Tarvo" +
                  (nPid > 0 ? " (pid " + std::to_string(nPid) + ")" : std::string()) +
                  " is running but not answering; end it or wait for it";
        return Role::Unanswered;
    }
    WriteHolderPid(m_nLockFd);
    // The lock is ours: a socket left by a crashed holder is stale.
    (void)unlink(m_socketPath.c_str()); // absent is the usual case
    m_nListenFd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (m_nListenFd < 0 ||
        bind(m_nListenFd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) != 0 ||
        listen(m_nListenFd, SOMAXCONN) != 0) {
        warning = "single instance off: cannot listen on " +
                  Quote(m_socketPath, kMaxQuotedPathChars) + ": " + std::strerror(errno);
        CloseFd(m_nListenFd);
        return Role::Off;
    }
    return Role::First;
}

std::string CSingleInstance::HeldMessage() const {
    const bool bMeasure = m_eRunning == Holder::Measure;
    std::string text = bMeasure ? "tarvo --measure" : "a Tarvo window";
    if (m_nRunningPid > 0) {
        text += " (pid " + std::to_string(m_nRunningPid) + ")";
    }
    return text + " holds the devices: " +
           (bMeasure ? "wait for it to end, or end it"
                     : "measure in its window, or close it first");
}

bool CSingleInstance::Listen(std::function<void()> onRaise, Holder eHolder) {
    if (m_nListenFd < 0 || m_listener.joinable() || pipe2(m_wakePipe, O_CLOEXEC) != 0) {
        return false;
    }
    m_onRaise = std::move(onRaise);
    m_answer = eHolder == Holder::Measure ? kMeasuringAnswer : kRaiseAnswer;
    return StartThread(m_listener, [this] { ListenLoop(); });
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

struct CSingleInstance::Peer {
    int fd = -1;
    SteadyClock::time_point deadline;
    size_t nHave = 0;
    char buffer[kMaxRequestBytes + 1];
};

void CSingleInstance::ListenLoop() {
    // Fixed slots: nothing is allocated per peer, and no peer has a thread.
    Peer peers[kMaxInstancePeers];
    for (;;) {
        pollfd fds[2 + kMaxInstancePeers];
        fds[0] = {m_nListenFd, POLLIN, 0};
        fds[1] = {m_wakePipe[0], POLLIN, 0};
        auto nextDeadline = SteadyClock::now() + std::chrono::hours(1);
        for (size_t i = 0; i < kMaxInstancePeers; ++i) {
            fds[2 + i] = {peers[i].fd, POLLIN, 0}; // a negative fd is skipped
            if (peers[i].fd >= 0) {
                nextDeadline = std::min(nextDeadline, peers[i].deadline);
            }
        }
        if (poll(fds, 2 + kMaxInstancePeers, MsLeft(nextDeadline)) < 0 && errno != EINTR) {
            break;
        }
        if (fds[1].revents != 0) {
            break;
        }
        const auto now = SteadyClock::now();
        for (size_t i = 0; i < kMaxInstancePeers; ++i) {
            Peer& peer = peers[i];
            if (peer.fd < 0) {
                continue;
            }
            // Past its deadline, or done (answered or refused): let it go.
            if ((fds[2 + i].revents != 0 && !ReadPeer(peer)) || now >= peer.deadline) {
                CloseFd(peer.fd);
            }
        }
        if (fds[0].revents != 0) {
            AcceptPeers(peers);
        }
    }
    for (Peer& peer : peers) {
        CloseFd(peer.fd);
    }
}

void CSingleInstance::AcceptPeers(Peer* pPeers) {
    for (;;) {
        int fd = accept4(m_nListenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            return; // the backlog is empty (or the listener failed; poll says so next)
        }
        ucred cred{};
        socklen_t nLen = sizeof(cred);
        if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &nLen) != 0 || cred.uid != getuid()) {
            CloseFd(fd); // only this user's own programs may ask
            continue;
        }
        // A free slot, or else the oldest peer's: a genuine request comes
        // whole at once, so a peer that has not finished by now is the
        // one to drop.
        Peer* pSlot = pPeers;
        for (size_t i = 0; i < kMaxInstancePeers; ++i) {
            if (pPeers[i].fd < 0) {
                pSlot = &pPeers[i];
                break;
            }
            if (pPeers[i].deadline < pSlot->deadline) {
                pSlot = &pPeers[i];
            }
        }
        CloseFd(pSlot->fd);
        pSlot->fd = fd;
        pSlot->nHave = 0;
        pSlot->deadline = SteadyClock::now() + std::chrono::milliseconds(kInstanceDeadlineMs);
        if (!ReadPeer(*pSlot)) { // its request is usually there already
            CloseFd(pSlot->fd);
        }
    }
}

// Reads what the peer has sent; false once it is done with (answered,
// refused or gone), true while its request may still be coming.
bool CSingleInstance::ReadPeer(Peer& peer) {
    for (;;) {
        const ssize_t n =
            recv(peer.fd, peer.buffer + peer.nHave, sizeof(peer.buffer) - peer.nHave, 0);
        if (n < 0) {
            return errno == EAGAIN || errno == EINTR;
        }
        if (n > 0) {
            peer.nHave += static_cast<size_t>(n);
            if (peer.nHave > kMaxRequestBytes) {
                return false; // longer than any request: refused unread
            }
            continue;
        }
        // The peer finished sending: exactly one request, or nothing.
        if (IsValidInstanceRequest(std::string_view(peer.buffer, peer.nHave))) {
            if (m_onRaise) {
                m_onRaise();
            }
            // Fits any socket buffer; a peer that has gone is no matter.
            (void)send(peer.fd, m_answer.data(), m_answer.size(), MSG_NOSIGNAL);
        }
        return false;
    }
}
