/*
 * Keeps one process-wide timebase under a mutex: NowNs maps the steady clock through it, SetSpeed
 * rebases it, and ToRealTime inverts the mapping so that sleeps and waits land on real deadlines.
 */
#include "platform/clock/Clock.h"

#include <thread>

namespace PlatformClock {
namespace {

// Platform time is v0 + (real - r0) * speed. Changing the speed rebases
// (r0, v0) so that platform time never jumps.
struct Timebase {
    std::mutex mutex;
    RealTime r0 = std::chrono::steady_clock::now();
    int64_t v0 = 0;
    double speed = 1.0;
};

Timebase& Base() {
    static Timebase* const pBase = new Timebase; // see Kernel::Lock
    return *pBase;
}

int64_t NowLocked(const Timebase& b, RealTime real) {
    auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(real - b.r0).count();
    // With v0 = 5 s, speed 2.0 and 3 s of real time since r0, platform time reads 5 + 3 × 2 = 11
    // s.
    return b.v0 + static_cast<int64_t>(static_cast<double>(elapsed) * b.speed);
}

} // namespace

int64_t NowNs() {
    Timebase& b = Base();
    std::lock_guard guard(b.mutex);
    return NowLocked(b, std::chrono::steady_clock::now());
}

void SetSpeed(double dSpeed) {
    // Zero, negative and NaN speeds are all ignored, since the comparison is false for each of
    // them.
    if (!(dSpeed > 0.0)) {
        return;
    }
    Timebase& b = Base();
    std::lock_guard guard(b.mutex);
    RealTime real = std::chrono::steady_clock::now();
    b.v0 = NowLocked(b, real);
    b.r0 = real;
    b.speed = dSpeed;
}

double Speed() {
    Timebase& b = Base();
    std::lock_guard guard(b.mutex);
    return b.speed;
}

RealTime ToRealTime(int64_t nPlatformNs) {
    Timebase& b = Base();
    std::lock_guard guard(b.mutex);
    // The inverse of NowLocked: at speed 2.0, a deadline 4 s past v0 falls 2 s past r0.
    double realNs = static_cast<double>(nPlatformNs - b.v0) / b.speed;
    // Clamp so that "never" (a huge deadline) cannot overflow time_point.
    constexpr double kMaxNs = 1e17;
    if (realNs > kMaxNs) {
        realNs = kMaxNs;
    }
    return b.r0 + std::chrono::nanoseconds(static_cast<int64_t>(realNs));
}

void SleepUntilNs(int64_t nPlatformNs) {
    std::this_thread::sleep_until(ToRealTime(nPlatformNs));
}

void SleepForNs(int64_t nDurationNs) {
    // There is nothing to wait for, but the thread still gives up its time slice.
    if (nDurationNs <= 0) {
        std::this_thread::yield();
        return;
    }
    SleepUntilNs(NowNs() + nDurationNs);
}

} // namespace PlatformClock
