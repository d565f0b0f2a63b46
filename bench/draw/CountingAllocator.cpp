// Counts every allocation of the benchmark program, so that the draw
// benchmark can report what one draw allocates. Every plain form of new
// and delete is replaced, so that each allocation is released by its own
// kind.
#include <atomic>
#include <cstdlib>
#include <new>

std::atomic<long> g_nAllocations{0};

namespace {

void* Allocate(std::size_t nSize) noexcept {
    ++g_nAllocations;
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
