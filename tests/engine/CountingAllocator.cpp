// Counts the allocations that the capture thread makes, so that a test can
// prove the capture loop allocates nothing once running.
#include "ScriptedDriver.h"

#include <atomic>
#include <cstdlib>
#include <new>

std::atomic<long> g_nCaptureAllocations{0};

void* operator new(std::size_t nSize) {
    if (CScriptedDriver::OnCaptureThread()) {
        ++g_nCaptureAllocations;
    }
    if (void* p = std::malloc(nSize == 0 ? 1 : nSize)) {
        return p;
    }
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept {
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
