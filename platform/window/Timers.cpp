// Window timers: each due on the platform clock, turned into WM_TIMER by
// the loop of the window's thread.
#include "platform/clock/Clock.h"
#include "platform/kernel/Kernel.h"
#include "platform/window/WindowInternal.h"

#include <algorithm>

namespace WindowLayer {

namespace {

struct Timer {
    HWND hWnd;
    UINT_PTR nID;
    DWORD dwThreadId;
    int64_t nPeriodNs;
    int64_t nDueNs;
};

// Guarded by Mutex; lives for the whole process like the window table.
std::vector<Timer>& TimersLocked() {
    static std::vector<Timer>* const pTimers = new std::vector<Timer>;
    return *pTimers;
}

} // namespace

bool TakeDueTimerLocked(DWORD dwThreadId, int64_t nNowNs, DueTimer& due, int64_t& nDeadlineNs) {
    Timer* pDue = nullptr;
    for (Timer& timer : TimersLocked()) {
        if (timer.dwThreadId == dwThreadId && (pDue == nullptr || timer.nDueNs < pDue->nDueNs)) {
            pDue = &timer;
        }
    }
    if (pDue == nullptr) {
        return false;
    }
    if (pDue->nDueNs > nNowNs) {
        nDeadlineNs = pDue->nDueNs;
        return false;
    }
    // A late timer fires once, not once per missed period.
    pDue->nDueNs += pDue->nPeriodNs;
    if (pDue->nDueNs <= nNowNs) {
        pDue->nDueNs = nNowNs + pDue->nPeriodNs;
    }
    due = DueTimer{pDue->hWnd, pDue->nID};
    return true;
}

void KillWindowTimersLocked(HWND hWnd) {
    std::erase_if(TimersLocked(), [&](const Timer& timer) { return timer.hWnd == hWnd; });
}

} // namespace WindowLayer

using namespace WindowLayer;

UINT_PTR SetTimer(HWND hWnd, UINT_PTR nIDEvent, UINT nElapse, void* pfnTimerProc) {
    if (pfnTimerProc != nullptr || hWnd == nullptr) {
        SetLastError(ERROR_NOT_SUPPORTED); // the program's timers are all window timers
        return 0;
    }
    CLockedWindow window(hWnd); // also guards the timers
    if (!window) {
        return 0;
    }
    const int64_t nPeriodNs = PlatformClock::MsToNs(std::max<UINT>(nElapse, 10));
    const int64_t nDueNs = PlatformClock::NowNs() + nPeriodNs;
    auto& timers = TimersLocked();
    auto it = std::find_if(timers.begin(), timers.end(), [&](const Timer& timer) {
        return timer.hWnd == hWnd && timer.nID == nIDEvent;
    });
    if (it != timers.end()) {
        // Setting a timer again restarts it: still one timer.
        it->nPeriodNs = nPeriodNs;
        it->nDueNs = nDueNs;
    } else {
        timers.push_back(Timer{hWnd, nIDEvent, window->dwThreadId, nPeriodNs, nDueNs});
    }
    return nIDEvent;
}

BOOL KillTimer(HWND hWnd, UINT_PTR nIDEvent) {
    std::lock_guard guard(Mutex());
    const auto nErased = std::erase_if(TimersLocked(), [&](const Timer& timer) {
        return timer.hWnd == hWnd && timer.nID == nIDEvent;
    });
    return nErased != 0 ? TRUE : FALSE;
}
