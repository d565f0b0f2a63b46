// udev's own monitor, fed as udevd feeds it: the test plays the daemon and
// sends its messages to the udev netlink group. So that nothing of it
// reaches the machine (or the machine's events reach the test), it runs in
// a thread of its own with a private network namespace, and a private mount
// namespace whose tmpfs on /run holds /run/udev/control: for that thread
// alone, udev seems to run. It needs root; elsewhere it skips and says why.
#include "AlsaSupport.h"
#include "TestCard.h"
#include "drivers/alsa/AlsaAnalyser.h"
#include "drivers/presence/Hotplug.h"
#include "tests/support/Eventually.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <linux/netlink.h>
#include <poll.h>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

std::string Failed(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

// Gives this thread (and the threads it starts) namespaces of its own in
// which udev seems to run. Namespaces belong to the thread that unshares
// them, so the rest of the test program keeps the machine's; they go when
// the thread ends. "" when done, or what stood in the way.
std::string MakeUdevSeemToRunHere() {
    if (unshare(CLONE_NEWNET | CLONE_NEWNS) != 0) {
        return Failed("no private network and mount namespace (that needs root)");
    }
    // Private first: the tmpfs must not show through to the machine.
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        return Failed("mounts cannot be made private");
    }
    if (mount("tmpfs", "/run", "tmpfs", MS_NOSUID | MS_NODEV | MS_NOEXEC, "size=64k") != 0) {
        return Failed("no tmpfs on /run");
    }
    if (mkdir("/run/udev", 0755) != 0) {
        return Failed("no /run/udev");
    }
    const int nFd = open("/run/udev/control", O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
    if (nFd < 0) {
        return Failed("no /run/udev/control");
    }
    (void)close(nFd);
    return "";
}

// MurmurHash2, 32 bits, seed 0: the hash udevd puts in its messages'
// header for the subsystem, which the monitor's socket filter compares.
uint32_t Murmur2(const std::string& text) {
    constexpr uint32_t m = 0x5bd1e995;
    auto nLeft = static_cast<uint32_t>(text.size());
    uint32_t h = nLeft;
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    for (; nLeft >= 4; nLeft -= 4, p += 4) {
        uint32_t k = p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
        k *= m;
        k ^= k >> 24;
        k *= m;
        h = h * m ^ k;
    }
    switch (nLeft) {
    case 3:
        h ^= static_cast<uint32_t>(p[2]) << 16;
        [[fallthrough]];
    case 2:
        h ^= static_cast<uint32_t>(p[1]) << 8;
        [[fallthrough]];
    case 1:
        h ^= p[0];
        h *= m;
    }
    h ^= h >> 13;
    h *= m;
    return h ^ h >> 15;
}

struct UdevEvent {
    std::string action;
    std::string subsystem;
    std::vector<std::string> extra; // KEY=VALUE
    bool bForeign = false;          // another message format (its magic differs)
};

// udevd's half: a udev message is a header (a "libudev" prefix, the format's
// magic, where the properties are, hashes for socket filters; numbers in
// network order) followed by the device's properties as KEY=VALUE strings,
// each ended by a NUL.
class CFakeUdevd {
public:
    CFakeUdevd() : m_nFd(socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_KOBJECT_UEVENT)) {}
    ~CFakeUdevd() {
        if (m_nFd >= 0) {
            (void)close(m_nFd); // nothing to do about it at the end
        }
    }
    CFakeUdevd(const CFakeUdevd&) = delete;
    CFakeUdevd& operator=(const CFakeUdevd&) = delete;

    bool IsOpen() const { return m_nFd >= 0; }

    // To udev's multicast group: every monitor in this network namespace
    // whose filter lets it through has it queued when this returns.
    bool Send(const UdevEvent& event) {
        std::string properties;
        auto add = [&](const std::string& pair) { properties.append(pair).push_back('\0'); };
        add("ACTION=" + event.action);
        add("DEVPATH=/devices/pci0000:00/usb1/1-1/1-1:1.0/sound/card1");
        add("SUBSYSTEM=" + event.subsystem);
        add("SEQNUM=" + std::to_string(++m_nSeqnum));
        for (const std::string& pair : event.extra) {
            add(pair);
        }
        struct Header {
            char prefix[8];
            uint32_t magic, headerSize, propertiesOffset, propertiesLength;
            uint32_t subsystemHash, devtypeHash, tagBloomHigh, tagBloomLow;
        } header = {};
        std::memcpy(header.prefix, "libudev", sizeof header.prefix);
        header.magic = htonl(event.bForeign ? 0xfeedcafdu : 0xfeedcafeu);
        header.headerSize = sizeof header;
        header.propertiesOffset = sizeof header;
        header.propertiesLength = static_cast<uint32_t>(properties.size());
        header.subsystemHash = htonl(Murmur2(event.subsystem));
        std::string message(reinterpret_cast<const char*>(&header), sizeof header);
        message += properties;

        sockaddr_nl to = {};
        to.nl_family = AF_NETLINK;
        to.nl_groups = 2; // udev's group; the kernel's own events go to 1
        return sendto(m_nFd, message.data(), message.size(), 0, reinterpret_cast<sockaddr*>(&to),
                      sizeof to) == static_cast<ssize_t>(message.size());
    }

private:
    const int m_nFd;
    unsigned m_nSeqnum = 0;
};

// Runs body where udev seems to run, with udevd's part to play; what stood
// in the way, or "".
std::string WithPrivateUdev(const std::function<void(CFakeUdevd&)>& body) {
    std::string why;
    std::thread([&] {
        why = MakeUdevSeemToRunHere();
        if (!why.empty()) {
            return;
        }
        CFakeUdevd udevd;
        if (!udevd.IsOpen()) {
            why = Failed("no netlink socket to send udev events on");
            return;
        }
        body(udevd);
    }).join();
    return why;
}

bool Waiting(const CHotplugMonitor& monitor) {
    pollfd fd = {monitor.Fd(), POLLIN, 0};
    return poll(&fd, 1, 0) == 1;
}

const UdevEvent kArrival = {"change", "sound", {"SOUND_INITIALIZED=1"}};
const UdevEvent kRemoval = {"remove", "sound", {}};

TEST(UdevMonitor, AnArrivalOrARemovalOfASoundDeviceSaysLookAgain) {
    struct Case {
        const char* what;
        std::vector<UdevEvent> events;
        bool bWakes;
        bool bLookAgain;
    };
    const Case cases[] = {
        {"an arrival", {kArrival}, true, true},
        {"a removal", {kRemoval}, true, true},
        // The card's nodes exist, but it is not set up yet.
        {"an add", {{"add", "sound", {}}}, true, false},
        {"a change before the card is set up", {{"change", "sound", {}}}, true, false},
        {"an add, then the arrival", {{"add", "sound", {}}, kArrival}, true, true},
        // The socket filter drops them: the driver is not even woken.
        {"another subsystem's change",
         {{"change", "input", {"SOUND_INITIALIZED=1"}}},
         false,
         false},
        {"another subsystem's removal", {{"remove", "input", {}}}, false, false},
        // What the library refuses does not hide what follows it.
        {"a message of another format, then the removal",
         {{"remove", "sound", {}, true}, kRemoval},
         true,
         true},
    };
    const std::string why = WithPrivateUdev([&](CFakeUdevd& udevd) {
        std::string whyNot;
        const auto pMonitor = MakeUdevMonitor(whyNot);
        ASSERT_TRUE(pMonitor) << whyNot;
        EXPECT_EQ(pMonitor->RetryMs(), -1) << "events alone make it look";
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            for (const UdevEvent& event : c.events) {
                ASSERT_TRUE(udevd.Send(event)) << Failed("sendto");
            }
            EXPECT_EQ(Waiting(*pMonitor), c.bWakes);
            EXPECT_EQ(pMonitor->Drain(), c.bLookAgain);
            EXPECT_FALSE(Waiting(*pMonitor)) << "one drain takes all";
        }
    });
    if (!why.empty()) {
        GTEST_SKIP() << "cannot play udev here: " << why;
    }
}

// A burst bigger than the socket's buffer loses events. These are all adds,
// but the monitor cannot know what it lost: it may have been an arrival.
TEST(UdevMonitor, EventsLostToAFullQueueSayLookAgain) {
    const std::string why = WithPrivateUdev([&](CFakeUdevd& udevd) {
        std::string whyNot;
        const auto pMonitor = MakeUdevMonitor(whyNot);
        ASSERT_TRUE(pMonitor) << whyNot;
        const int nSmallest = 1; // the kernel raises it to its minimum, a few messages
        ASSERT_EQ(setsockopt(pMonitor->Fd(), SOL_SOCKET, SO_RCVBUF, &nSmallest, sizeof nSmallest),
                  0);
        for (int i = 0; i < 100; ++i) {
            ASSERT_TRUE(udevd.Send({"add", "sound", {}})) << Failed("sendto");
        }
        EXPECT_TRUE(pMonitor->Drain());
        EXPECT_FALSE(Waiting(*pMonitor)) << "one drain takes all";
    });
    if (!why.empty()) {
        GTEST_SKIP() << "cannot play udev here: " << why;
    }
}

// The ALSA analyser with udev's monitor: it has no retry of its own, so
// only the events make "KTX1:" arrive when the card is plugged in and
// leave when it is unplugged.
TEST(UdevMonitor, TheAnalyserTakesTheCardInOnItsArrivalAndOutOnItsRemoval) {
    QuietAlsaErrors();
    const auto pCard = CTestCard::Create("udevcard", TestCardSpec{});
    pCard->SetBusy(true);
    const std::string why = WithPrivateUdev([&](CFakeUdevd& udevd) {
        std::string whyNot;
        auto pMonitor = MakeUdevMonitor(whyNot);
        ASSERT_TRUE(pMonitor) << whyNot;
        CAlsaAnalyser analyser("udevcard", TestCardConfig({"udevcard"}), std::move(pMonitor));
        std::string error;
        ASSERT_TRUE(analyser.Start(error)) << error;
        // Seen busy, it is tried again until it is found absent; from then
        // on nothing but an event makes the analyser look.
        ASSERT_TRUE(Eventually([&] { return !analyser.LastProblem().empty(); }));
        pCard->SetPlugged(false);
        pCard->SetBusy(false);
        ASSERT_TRUE(Eventually([&] { return analyser.LastProblem().empty(); }));
        EXPECT_FALSE(analyser.IsPresent());

        pCard->SetPlugged(true);
        ASSERT_TRUE(udevd.Send(kArrival)) << Failed("sendto");
        ASSERT_TRUE(Eventually([&] { return analyser.IsPresent(); }));

        // Unplugged while nothing reads it: only the removal event tells.
        pCard->SetPlugged(false);
        ASSERT_TRUE(udevd.Send(kRemoval)) << Failed("sendto");
        EXPECT_TRUE(Eventually([&] { return !analyser.IsPresent(); }));
        analyser.Stop();
    });
    if (!why.empty()) {
        GTEST_SKIP() << "cannot play udev here: " << why;
    }
}

} // namespace
