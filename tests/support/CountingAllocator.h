// A counting allocator for the tests and benchmarks that show a path
// allocates nothing (or only what it must). The program that compiles
// tests/support/CountingAllocator.cpp into itself has every plain form of
// global new and delete replaced, each allocation released by its own kind
// (sanitizers check the pairing). It counts three ways:
//   - every allocation of the process;
//   - those made where a chosen predicate holds (for example on the capture
//     thread), so that other threads cannot disturb the count;
//   - those of the calling thread inside a CountAllocations scope, with
//     their sizes.
#pragma once

#include <cstddef>

// Every allocation of the process so far.
long ProcessAllocations();

// Counts from now on the allocations for which pfnHere() is true on the
// allocating thread; pfnHere must not allocate. Null counts none.
void CountAllocationsWhere(bool (*pfnHere)());
long AllocationsWhere();

struct AllocationLog {
    static constexpr std::size_t kMaxSizes = 64;
    std::size_t nCount = 0;
    std::size_t sizes[kMaxSizes] = {}; // of the first kMaxSizes allocations
};

// Logs the calling thread's allocations for one scope.
class CountAllocations {
public:
    explicit CountAllocations(AllocationLog& log);
    ~CountAllocations();
    CountAllocations(const CountAllocations&) = delete;
    CountAllocations& operator=(const CountAllocations&) = delete;
};
