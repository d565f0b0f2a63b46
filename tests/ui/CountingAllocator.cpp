// Counts the allocations that the drawing thread makes while counting is
// switched on, with their sizes, so that a test can show what one panel
// draw allocates. Every plain form of new and delete is replaced, so that
// each allocation is released by its own kind (sanitizers check the
// pairing).
#include "CountingAllocator.h"

#include <cstdlib>
#include <new>

namespace {
thread_local bool t_bCounting = false;
thread_local AllocationLog* t_pLog = nullptr;

void* Allocate(std::size_t nSize) noexcept {
    if (t_bCounting && t_pLog != nullptr && t_pLog->nCount < AllocationLog::kMaxSizes) {
        t_bCounting = false; // the log itself never allocates, but be sure
        t_pLog->sizes[t_pLog->nCount] = nSize;
        ++t_pLog->nCount;
        t_bCounting = true;
    } else if (t_bCounting && t_pLog != nullptr) {
        ++t_pLog->nCount;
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

CountAllocations::CountAllocations(AllocationLog& log) {
    log = AllocationLog{};
    t_pLog = &log;
    t_bCounting = true;
}

CountAllocations::~CountAllocations() {
    t_bCounting = false;
    t_pLog = nullptr;
}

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
