#include "platform/instance/SingleInstance.h"

#include "support/Eventually.h"

#include <atomic>
#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Each test gets a folder of its own under the build's temporary area.
class TempFolder {
public:
    TempFolder() {
        char templ[] = "/tmp/tarvo-test-XXXXXX";
        m_path = mkdtemp(templ);
    }
    ~TempFolder() { (void)std::system(("rm -rf '" + m_path + "'").c_str()); }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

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

TEST(SingleInstance, SecondStartAsksTheFirstToComeForward) {
    TempFolder tmp;
    std::atomic<int> nRaised{0};
    std::string warning;
    CSingleInstance first;
    ASSERT_EQ(first.Start(tmp.Path(), warning), CSingleInstance::Role::First) << warning;
    ASSERT_TRUE(first.Listen([&] { ++nRaised; }));
    {
        CSingleInstance second;
        EXPECT_EQ(second.Start(tmp.Path(), warning), CSingleInstance::Role::Second) << warning;
    }
    EXPECT_TRUE(Eventually([&] { return nRaised == 1; }));
}

TEST(SingleInstance, StaleSocketAndUnheldLockNeverBlock) {
    TempFolder tmp;
    // What a crashed first instance leaves: the lock file, nobody holding
    // it, and a socket nobody listens on.
    const int fd = open((tmp.Path() + "/tarvo.lock").c_str(), O_CREAT | O_RDWR, 0600);
    ASSERT_GE(fd, 0);
    close(fd);
    const int s = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string sock = tmp.Path() + "/tarvo.sock";
    std::snprintf(addr.sun_path, sizeof(addr.sun_path), "%s", sock.c_str());
    ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
    close(s);

    std::string warning;
    CSingleInstance next;
    EXPECT_EQ(next.Start(tmp.Path(), warning), CSingleInstance::Role::First) << warning;
}

// Sends raw bytes to the first instance as a peer would.
void SendRaw(const std::string& path, std::string_view bytes) {
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof(addr.sun_path), "%s", path.c_str());
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
    (void)send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    close(fd);
}

TEST(SingleInstance, MalformedOrOversizedRequestsAreIgnored) {
    TempFolder tmp;
    std::atomic<int> nRaised{0};
    std::string warning;
    CSingleInstance first;
    ASSERT_EQ(first.Start(tmp.Path(), warning), CSingleInstance::Role::First);
    ASSERT_TRUE(first.Listen([&] { ++nRaised; }));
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

} // namespace
