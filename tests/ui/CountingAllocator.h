// Allocation counting on the calling thread for a scope (see
// CountingAllocator.cpp, which replaces the global allocation functions
// of the program that links it).
#pragma once

#include <cstddef>

struct AllocationLog {
    static constexpr std::size_t kMaxSizes = 64;
    std::size_t nCount = 0;
    std::size_t sizes[kMaxSizes] = {}; // of the first kMaxSizes allocations
};

class CountAllocations {
public:
    explicit CountAllocations(AllocationLog& log);
    ~CountAllocations();
    CountAllocations(const CountAllocations&) = delete;
    CountAllocations& operator=(const CountAllocations&) = delete;
};
