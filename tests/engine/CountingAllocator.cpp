// Counts the allocations that the capture thread makes, so that a test can
// prove the capture loop allocates nothing once running. Every plain form
// of new and delete is replaced, so that each allocation is released by its
// own kind (sanitizers check the pairing).
#include "ScriptedDriver.h"

#include <atomic>
#include <cstdlib>
#include <new>

std::atomic<long> g_nCaptureAllocations{0};

namespace {

void* Allocate(std::size_t nSize) noexcept {
    if (CScriptedDriver::OnCaptureThread()) {
        ++g_nCaptureAllocations;
    }
    return std::malloc(nSize == 0 ? 1 : nSize);
}

void* AllocateOrThrow(std::size_t nSize) {
    if (void* p = Allocate(nSize)) {
        return p;
    }
    throw std::bad_alloc();
}

} // namespace

void* operator new(std::size_t nSize) {
    return AllocateOrThrow(nSize);
}
void* operator new[](std::size_t nSize) {
    return AllocateOrThrow(nSize);
}
void* operator new(std::size_t nSize, const std::nothrow_t&) noexcept {
    return Allocate(nSize);
}
void* operator new[](std::size_t nSize, const std::nothrow_t&) noexcept {
    return Allocate(nSize);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
