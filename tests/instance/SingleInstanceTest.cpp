#include "platform/instance/SingleInstance.h"

#include "tests/support/Eventually.h"
#include "tests/support/TempFolder.h"

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <string>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

sockaddr_un AddressOf(const std::string& path) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof(addr.sun_path), "%s", path.c_str());
    return addr;
}

TEST(SingleInstance, RequestMustMatchExactly) {
    EXPECT_TRUE(IsValidInstanceRequest("tarvo raise 1\n"));
    for (std::string_view bad : {"", "tarvo raise 1", "tarvo raise 1\n\n", "TARVO RAISE 1\n",
                                 "tarvo raise 2\n", "tarvo raise 1\0\n"}) {
        EXPECT_FALSE(IsValidInstanceRequest(bad)) << bad;
    }
}

TEST(SingleInstance, FolderIsPrivateOrSingleInstanceIsOff) {
    TempFolder tmp;
    const uid_t uid = getuid();
    const std::string xdg = tmp.Path() + "/xdg";
    ASSERT_EQ(mkdir(xdg.c_str(), 0700), 0);
    std::string folder, warning;

    // A private XDG folder is used.
    ASSERT_TRUE(ChooseInstanceFolder(xdg.c_str(), uid, tmp.Path(), folder, warning));
    EXPECT_EQ(folder, xdg + "/tarvo");

    // An XDG folder others can enter is passed over for the /tmp one.
    ASSERT_EQ(chmod(xdg.c_str(), 0755), 0);
    ASSERT_TRUE(ChooseInstanceFolder(xdg.c_str(), uid, tmp.Path(), folder, warning));
    const std::string fallback = tmp.Path() + "/tarvo-" + std::to_string(uid);
    EXPECT_EQ(folder, fallback);
    struct stat st {};
    ASSERT_EQ(lstat(fallback.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);

    // The fallback opened up by someone: off, with a warning.
    ASSERT_EQ(chmod(fallback.c_str(), 0777), 0);
    EXPECT_FALSE(ChooseInstanceFolder(nullptr, uid, tmp.Path(), folder, warning));
    EXPECT_NE(warning.find("not a private folder"), std::string::npos);

    // The fallback replaced by a link to a private folder: off as well.
    ASSERT_EQ(rmdir(fallback.c_str()), 0);
    ASSERT_EQ(symlink((xdg + "/tarvo").c_str(), fallback.c_str()), 0);
    EXPECT_FALSE(ChooseInstanceFolder(nullptr, uid, tmp.Path(), folder, warning));

    // Owned by someone else (as seen for another uid): off.
    ASSERT_EQ(unlink(fallback.c_str()), 0);
    EXPECT_FALSE(ChooseInstanceFolder(nullptr, uid + 1, tmp.Path(), folder, warning));
}

// A first instance that listens, and counts the requests to come forward.
class ListeningFirst : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(first.Start(tmp.Path(), warning), CSingleInstance::Role::First) << warning;
        ASSERT_TRUE(first.Listen([this] { ++nRaised; }));
    }

    TempFolder tmp;
    std::atomic<int> nRaised{0};
    std::string warning;
    CSingleInstance first;
};

TEST_F(ListeningFirst, SecondStartAsksTheFirstToComeForward) {
    {
        CSingleInstance second;
        EXPECT_EQ(second.Start(tmp.Path(), warning), CSingleInstance::Role::Second) << warning;
    }
    EXPECT_TRUE(Eventually([&] { return nRaised == 1; }));
}

// A second start learns what holds the devices, a window or a measurement
// without one, and its pid, so that it can say so rather than guess.
TEST(SingleInstance, SecondStartNamesWhatHoldsTheDevices) {
    struct Case {
        CSingleInstance::Holder eHolder;
        std::string message;
    };
    const std::string pid = "(pid " + std::to_string(getpid()) + ")";
    for (const Case& c :
         {Case{CSingleInstance::Holder::Window,
               "a Tarvo window " + pid +
                   " holds the devices: measure in its window, or close it "
                   "first"},
          Case{CSingleInstance::Holder::Measure,
               "tarvo --measure " + pid + " holds the devices: wait for it to end, or end it"}}) {
        TempFolder tmp;
        std::string warning;
        CSingleInstance first;
        ASSERT_EQ(first.Start(tmp.Path(), warning), CSingleInstance::Role::First) << warning;
        std::atomic<int> nAsked{0};
        ASSERT_TRUE(first.Listen([&] { ++nAsked; }, c.eHolder));
        CSingleInstance second;
        ASSERT_EQ(second.Start(tmp.Path(), warning), CSingleInstance::Role::Second) << warning;
        EXPECT_EQ(second.RunningHolder(), c.eHolder);
        EXPECT_EQ(second.RunningPid(), getpid());
        EXPECT_EQ(second.HeldMessage(), c.message);
        EXPECT_EQ(nAsked, 1);
    }
}

// A folder named from outside (TARVO_INSTANCE_DIR) is shown quoted and
// cut: escape sequences, line ends and a huge value stay one short line.
TEST(SingleInstance, AnOutsideFolderIsQuotedInItsWarning) {
    TempFolder tmp;
    for (const std::string& root :
         {tmp.Path() + "/\x1b[2J\r\nforged line", tmp.Path() + "/" + std::string(120000, 'x'),
          std::string("/nonexistent/\x1b]0;title\x07")}) {
        std::string folder, warning;
        EXPECT_FALSE(ChooseInstanceFolder(nullptr, getuid(), root, folder, warning));
        EXPECT_LT(warning.size(), 400U) << warning.substr(0, 400);
        for (const char c : warning) {
            EXPECT_TRUE(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) << warning;
        }
        EXPECT_EQ(warning.rfind("single instance off: cannot create '", 0), 0U) << warning;
    }
}

TEST(SingleInstance, StaleSocketAndUnheldLockNeverBlock) {
    TempFolder tmp;
    // What a crashed first instance leaves: the lock file, nobody holding
    // it, and a socket nobody listens on.
    const int fd = open((tmp.Path() + "/tarvo.lock").c_str(), O_CREAT | O_RDWR, 0600);
    ASSERT_GE(fd, 0);
    close(fd);
    const int s = socket(AF_UNIX, SOCK_STREAM, 0);
    const sockaddr_un addr = AddressOf(tmp.Path() + "/tarvo.sock");
    ASSERT_EQ(bind(s, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)), 0);
    close(s);

    std::string warning;
    CSingleInstance next;
    EXPECT_EQ(next.Start(tmp.Path(), warning), CSingleInstance::Role::First) << warning;
}

// Sends raw bytes to the first instance as a peer would.
void SendRaw(const std::string& path, std::string_view bytes) {
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    const sockaddr_un addr = AddressOf(path);
    ASSERT_EQ(connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)), 0);
    (void)send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    close(fd);
}

TEST_F(ListeningFirst, MalformedOrOversizedRequestsAreIgnored) {
    SendRaw(first.SocketPath(), "rm -rf /\n");
    SendRaw(first.SocketPath(), std::string(100000, 'x'));
    SendRaw(first.SocketPath(), std::string(kRaiseRequest) + std::string(kRaiseRequest));
    // Requests are served in order: once the valid one counts, the bad ones
    // before it have been refused.
    SendRaw(first.SocketPath(), kRaiseRequest);
    EXPECT_TRUE(Eventually([&] { return nRaised >= 1; }));
    first.Stop();
    EXPECT_EQ(nRaised, 1);
}

// Seconds a call took; the bounds below only prove "bounded", not speed.
template <class F> double SecondsOf(F&& f) {
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

int ListenAt(const std::string& path, int nBacklog) {
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    const sockaddr_un addr = AddressOf(path);
    EXPECT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)), 0);
    EXPECT_EQ(listen(fd, nBacklog), 0);
    return fd;
}

int ConnectTo(const std::string& path) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
    const sockaddr_un addr = AddressOf(path);
    (void)connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr));
    return fd;
}

// What a frozen first instance holds in its folder: the lock, taken, and
// a socket that listens but is never served.
struct FrozenFirst {
    FrozenFirst(const TempFolder& tmp, int nBacklog)
        : nLock(open((tmp.Path() + "/tarvo.lock").c_str(), O_CREAT | O_RDWR, 0600)),
          nListen(ListenAt(tmp.Path() + "/tarvo.sock", nBacklog)) {
        EXPECT_EQ(flock(nLock, LOCK_EX), 0);
    }
    ~FrozenFirst() {
        close(nListen);
        close(nLock);
    }
    FrozenFirst(const FrozenFirst&) = delete;
    FrozenFirst& operator=(const FrozenFirst&) = delete;

    const int nLock;
    const int nListen;
};

// A first instance that holds the lock but is frozen: its listener either
// accepts and never answers, or never accepts at all (its backlog full).
TEST(SingleInstance, FrozenFirstInstanceIsReportedByPidWithinTheDeadline) {
    for (const bool bAccepts : {true, false}) {
        TempFolder tmp;
        const FrozenFirst frozen(tmp, 0);
        const int nListen = frozen.nListen;
        std::vector<int> held; // connections it took and never answers
        if (!bAccepts) {
            for (int i = 0; i < 8; ++i) { // whatever the backlog takes, then EAGAIN
                held.push_back(ConnectTo(tmp.Path() + "/tarvo.sock"));
            }
        }
        std::atomic<bool> bStop{false};
        std::thread acceptor([&] {
            while (bAccepts && !bStop) {
                pollfd pfd{nListen, POLLIN, 0};
                if (poll(&pfd, 1, 50) > 0) {
                    held.push_back(accept(nListen, nullptr, nullptr)); // and never answer
                }
            }
        });
        std::string warning;
        CSingleInstance::Role role = CSingleInstance::Role::First;
        const double dSeconds = SecondsOf([&] {
            CSingleInstance second;
            role = second.Start(tmp.Path(), warning);
        });
        bStop = true;
        acceptor.join();
        EXPECT_EQ(role, CSingleInstance::Role::Unanswered) << bAccepts;
        EXPECT_LT(dSeconds, 3.0) << bAccepts;
        if (bAccepts) { // SO_PEERCRED names the listener's process: this one
            EXPECT_NE(warning.find("(pid " + std::to_string(getpid()) + ")"), std::string::npos)
                << warning;
        }
        EXPECT_NE(warning.find("not answering"), std::string::npos) << warning;
        for (int fd : held) {
            close(fd);
        }
    }
}

TEST(SingleInstance, SignalWhileWaitingEndsTheStartAtOnce) {
    TempFolder tmp;
    const FrozenFirst frozen(tmp, 4);
    int cancel[2];
    ASSERT_EQ(pipe(cancel), 0);
    ASSERT_EQ(write(cancel[1], "x", 1), 1);
    std::string warning;
    CSingleInstance second;
    EXPECT_EQ(second.Start(tmp.Path(), warning, cancel[0]), CSingleInstance::Role::Cancelled);
    close(cancel[0]);
    close(cancel[1]);
}

// Peers that are slow, silent or many never keep a genuine second start
// waiting, and each is let go once its one deadline has passed.
TEST_F(ListeningFirst, SlowSilentAndManyPeersDoNotHoldTheListener) {
    // A peer that dribbles the request a byte at a time, slower than the
    // deadline allows, and many that send nothing.
    const int nSlow = ConnectTo(first.SocketPath());
    std::atomic<bool> bStop{false};
    std::atomic<bool> bSlowDropped{false};
    std::thread dribbler([&] {
        for (size_t i = 0; i < kRaiseRequest.size() && !bStop; ++i) {
            if (send(nSlow, &kRaiseRequest[i], 1, MSG_NOSIGNAL) != 1) {
                bSlowDropped = true;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
    });
    std::vector<int> silent;
    for (int i = 0; i < 100; ++i) {
        silent.push_back(ConnectTo(first.SocketPath()));
    }
    for (int i = 0; i < 3; ++i) {
        CSingleInstance::Role role = CSingleInstance::Role::Off;
        const double dSeconds = SecondsOf([&] {
            CSingleInstance second;
            role = second.Start(tmp.Path(), warning);
        });
        EXPECT_EQ(role, CSingleInstance::Role::Second) << warning;
        EXPECT_LT(dSeconds, 3.0);
    }
    EXPECT_EQ(nRaised, 3);
    // The slow peer's connection is closed by the listener, not served.
    EXPECT_TRUE(Eventually([&] {
        char c;
        return bSlowDropped || recv(nSlow, &c, 1, MSG_DONTWAIT) == 0;
    }));
    bStop = true;
    dribbler.join();
    for (int fd : silent) {
        close(fd);
    }
    close(nSlow);
    EXPECT_EQ(nRaised, 3);
}

} // namespace
