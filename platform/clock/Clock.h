// The one clock behind every wait, sleep and sample clock of the platform
// stand-in. It runs at real time by default; a soak test can make it run
// faster so that the whole program is exercised in less wall time with
// nothing else changed.
//
// Times are "platform nanoseconds" since the process started. Converting a
// platform deadline to a real one lets condition-variable waits honour the
// speed factor.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace PlatformClock {

using RealTime = std::chrono::steady_clock::time_point;

// Platform time now, in nanoseconds since the clock's epoch.
int64_t NowNs();

// Speed factor: 1.0 is real time, 10.0 runs ten times faster. Platform time
// stays continuous across a change; sleeps already in progress keep the
// real deadline they computed.
void SetSpeed(double dSpeed);
double Speed();

// The real moment at which the platform clock will read nPlatformNs.
RealTime ToRealTime(int64_t nPlatformNs);

void SleepUntilNs(int64_t nPlatformNs);
void SleepForNs(int64_t nDurationNs);

inline int64_t MsToNs(int64_t nMs) {
    return nMs * 1000000;
}

inline constexpr int64_t kNsPerSecond = 1000000000;

// The frame that a stream of nRate frames per second, started at platform
// time 0, has reached at platform time nNs. Whole seconds and the remainder
// apart, so that the product with the rate cannot overflow however long the
// program runs.
constexpr int64_t NsToFrames(int64_t nNs, int64_t nRate) {
    return nNs / kNsPerSecond * nRate + nNs % kNsPerSecond * nRate / kNsPerSecond;
}

// The first platform nanosecond at which NsToFrames reaches nFrame.
constexpr int64_t FramesToNs(int64_t nFrame, int64_t nRate) {
    const int64_t nRem = nFrame % nRate;
    return nFrame / nRate * kNsPerSecond + (nRem * kNsPerSecond + nRate - 1) / nRate;
}

// Waits on cv until pred() holds or the platform deadline passes; returns
// pred()'s final value, as std::condition_variable::wait_until does.
template <class Pred>
bool WaitUntil(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, int64_t nDeadlineNs,
               Pred pred) {
    return cv.wait_until(lock, ToRealTime(nDeadlineNs), pred);
}

} // namespace PlatformClock
