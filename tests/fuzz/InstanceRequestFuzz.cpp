// Fuzzes what the first instance accepts over its socket: any bytes, sent by
// this user's own process, must bring the window forward exactly when they
// are the one valid request, and never read past the bounded buffer. Each
// input goes through a real connection to a real listener, so the bounded
// read loop is what is exercised, not just the final comparison.
#include "platform/instance/SingleInstance.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

std::atomic<int> g_nRaises{0};

struct Listener {
    CSingleInstance instance;
    std::string folder;
    std::string socketPath;

    Listener() {
        char name[] = "/tmp/tarvo-fuzz-XXXXXX";
        if (mkdtemp(name) == nullptr) {
            std::abort();
        }
        folder = name;
        std::string warning;
        if (instance.Start(folder, warning) != CSingleInstance::Role::First ||
            !instance.Listen([] { g_nRaises.fetch_add(1); })) {
            std::abort();
        }
        socketPath = folder + "/tarvo.sock";
    }
    ~Listener() {
        instance.Stop();
        (void)unlink((folder + "/tarvo.lock").c_str());
        (void)rmdir(folder.c_str());
    }
};

Listener& TheListener() {
    static Listener listener;
    return listener;
}

// Sends the bytes and returns once the listener has closed the connection,
// that is, once it has served (or refused) the request.
void SendAndWait(const std::string& socketPath, const uint8_t* pData, size_t nSize) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    socketPath.copy(addr.sun_path, sizeof(addr.sun_path) - 1);
    if (fd < 0 || connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) != 0) {
        std::abort();
    }
    size_t nSent = 0;
    while (nSent < nSize) {
        const ssize_t n = send(fd, pData + nSent, nSize - nSent, MSG_NOSIGNAL);
        if (n <= 0) {
            break; // the listener stopped reading a request too long for it
        }
        nSent += static_cast<size_t>(n);
    }
    (void)shutdown(fd, SHUT_WR);
    char c = 0;
    while (recv(fd, &c, 1, 0) > 0) {
    }
    (void)close(fd);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
    Listener& listener = TheListener();
    const int nBefore = g_nRaises.load();
    SendAndWait(listener.socketPath, pData, nSize);
    const bool bValid =
        std::string_view(reinterpret_cast<const char*>(pData), nSize) == kRaiseRequest;
    if ((g_nRaises.load() - nBefore == 1) != bValid) {
        std::abort();
    }
    return 0;
}
