// An eventfd as a wake-up that poll can wait on beside other descriptors:
// signalled from any thread, cleared by the one that waits.
#pragma once

#include <cstdint>
#include <sys/eventfd.h>
#include <unistd.h>

class CEventFd {
public:
    CEventFd() : m_nFd(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}
    ~CEventFd() {
        if (m_nFd >= 0) {
            (void)close(m_nFd); // nothing to do about it at the end
        }
    }
    CEventFd(const CEventFd&) = delete;
    CEventFd& operator=(const CEventFd&) = delete;

    // -1 when the system had none to give.
    int Fd() const { return m_nFd; }
    void Signal() const {
        const uint64_t nOne = 1;
        // An eventfd only refuses a write when its count would overflow.
        (void)!write(m_nFd, &nOne, sizeof nOne);
    }
    void Clear() const {
        uint64_t nCount = 0;
        (void)!read(m_nFd, &nCount, sizeof nCount); // empty is fine
    }

private:
    const int m_nFd;
};
