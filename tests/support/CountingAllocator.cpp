/*
 * Replaces every plain form of global new and delete with malloc and free, and counts each
 * allocation three ways: in a process-wide total, in a second total when the installed predicate
 * holds on the allocating thread, and in the thread-local log a CountAllocations scope points at.
 */
#include "tests/support/CountingAllocator.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<long> g_nProcess{0};
std::atomic<bool (*)()> g_pfnHere{nullptr};
std::atomic<long> g_nWhere{0};
thread_local AllocationLog* t_pLog = nullptr;

void Log(std::size_t nSize) noexcept {
    AllocationLog* pLog = t_pLog;
    if (pLog == nullptr) {
        return;
    }
    // Sizes past kMaxSizes are dropped but nCount still rises, so 70 allocations leave nCount at
    // 70 with 64 sizes kept.
    if (pLog->nCount < AllocationLog::kMaxSizes) {
        pLog->sizes[pLog->nCount] = nSize;
    }
    ++pLog->nCount;
}

void* Allocate(std::size_t nSize) noexcept {
    ++g_nProcess;
    // The predicate is loaded once, so a concurrent change to null cannot slip between the check
    // and the call.
    if (bool (*pfnHere)() = g_pfnHere.load(); pfnHere != nullptr && pfnHere()) {
        ++g_nWhere;
    }
    Log(nSize);
    // A zero-size request takes one byte, since malloc(0) may return null and AllocateOrThrow
    // would then throw.
    return std::malloc(nSize == 0 ? 1 : nSize);
}

void* AllocateOrThrow(std::size_t nSize) {
    if (void* p = Allocate(nSize)) {
        return p;
    }
    throw std::bad_alloc();
}

} // namespace

long ProcessAllocations() {
    return g_nProcess.load();
}

void CountAllocationsWhere(bool (*pfnHere)()) {
    g_pfnHere.store(pfnHere);
}

long AllocationsWhere() {
    return g_nWhere.load();
}

// The log is reset here, so each scope counts from zero.
CountAllocations::CountAllocations(AllocationLog& log) {
    log = AllocationLog{};
    t_pLog = &log;
}

CountAllocations::~CountAllocations() {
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
