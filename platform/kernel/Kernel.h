// Kernel services of the platform stand-in: handles, events, waits, threads,
// thread message queues, critical sections, Sleep and the tick count.
//
// Implements: manual- and auto-reset events (named and unnamed, OpenEventW by
// name), WaitForSingleObject / WaitForMultipleObjects on any waitable handle
// (events, threads, message queues) with any-or-all semantics and time
// limits, threads with ids and exit codes, per-thread message queues for
// PostThreadMessageW / GetMessageW / PeekMessageW, re-entrant critical
// sections, and GetLastError per thread. Every time limit reads the platform
// clock (platform/clock).
// Lacks: suspended threads, thread priorities (accepted and ignored),
// mutexes and semaphores, PulseEvent, message filters in GetMessageW.
// Window messages are not the kernel's: a thread that owns windows installs
// a message source (below) that generates them and owns the thread's wait.
#pragma once

#include "platform/kernel/WinTypes.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

using LPTHREAD_START_ROUTINE = DWORD (*)(LPVOID);

DWORD GetLastError();
void SetLastError(DWORD dwError);

BOOL CloseHandle(HANDLE hObject);

HANDLE CreateEventW(LPSECURITY_ATTRIBUTES pAttributes, BOOL bManualReset, BOOL bInitialState,
                    LPCWSTR pName);
HANDLE OpenEventW(DWORD dwAccess, BOOL bInherit, LPCWSTR pName);
BOOL SetEvent(HANDLE hEvent);
BOOL ResetEvent(HANDLE hEvent);

DWORD WaitForSingleObject(HANDLE hObject, DWORD dwMilliseconds);
DWORD WaitForMultipleObjects(DWORD nCount, const HANDLE* pHandles, BOOL bWaitAll,
                             DWORD dwMilliseconds);

HANDLE CreateThread(LPSECURITY_ATTRIBUTES pAttributes, size_t nStackSize,
                    LPTHREAD_START_ROUTINE pfnStart, LPVOID pParameter, DWORD dwFlags,
                    DWORD* pThreadId);
BOOL GetExitCodeThread(HANDLE hThread, DWORD* pExitCode);
BOOL SetThreadPriority(HANDLE hThread, int nPriority);
DWORD GetCurrentThreadId();

BOOL PostThreadMessageW(DWORD idThread, UINT nMsg, WPARAM wParam, LPARAM lParam);
// Returns 0 for WM_QUIT, 1 for any other message, -1 on failure.
BOOL GetMessageW(MSG* pMsg, HWND hWnd, UINT nFilterMin, UINT nFilterMax);
BOOL PeekMessageW(MSG* pMsg, HWND hWnd, UINT nFilterMin, UINT nFilterMax, UINT nRemove);
void PostQuitMessage(int nExitCode);

// The loop of a thread with windows: GetMessageW and PeekMessageW hand
// over to it. It takes the thread's posted messages first (through
// TakePostedMessage), makes the rest itself (input, paint, timers) and
// waits on its own host rather than the kernel's condition. The kernel
// wakes it after every post to the thread, so a post between its look at
// the queue and its wait is never slept through.
class CThreadMessageSource {
public:
    virtual ~CThreadMessageSource() = default;
    // On the owning thread: true with the next message in msg, removed
    // when bRemove. With bWait it waits until there is one; without, it
    // returns false when there is none now. A made message cannot be left
    // in place, so one that does not remove sees only posted messages.
    virtual bool NextMessage(MSG& msg, bool bWait, bool bRemove) = 0;
    // From any thread, called with the kernel lock held: must not block or
    // call the kernel.
    virtual void Wake() = 0;
    // On the owning thread, before Sleep blocks it: what the thread drew
    // into its windows reaches the screen before it goes quiet.
    virtual void BeforeSleep() {}
};

// Installs pSource for the calling thread's queue (null removes it). The
// source must outlive its installation.
void SetThreadMessageSource(CThreadMessageSource* pSource);

// The calling thread's oldest posted message: true with it in msg (taken
// off the queue when bRemove), false at once when none is waiting.
bool TakePostedMessage(MSG& msg, bool bRemove);

void Sleep(DWORD dwMilliseconds);
DWORD GetTickCount();

// Re-entrant: the owning thread may enter again; it must leave as often.
// Fair: threads enter in the order they asked, so a thread that leaves and
// at once enters again (a loop of blocking reads under the section) cannot
// keep a waiting thread out for as long as it loops.
struct CRITICAL_SECTION {
    std::mutex mutex;
    std::condition_variable entered;
    std::thread::id owner;    // none while free
    unsigned nRecursion = 0;  // how often the owner has entered
    uint64_t nNextTicket = 0; // the next thread to ask gets this turn
    uint64_t nServing = 0;    // the turn that may enter now
};
void InitializeCriticalSection(CRITICAL_SECTION* pSection);
void DeleteCriticalSection(CRITICAL_SECTION* pSection);
void EnterCriticalSection(CRITICAL_SECTION* pSection);
void LeaveCriticalSection(CRITICAL_SECTION* pSection);
BOOL TryEnterCriticalSection(CRITICAL_SECTION* pSection);

// Holds a critical section for one scope.
class CCriticalSectionGuard {
public:
    explicit CCriticalSectionGuard(CRITICAL_SECTION& section) : m_section(section) {
        EnterCriticalSection(&m_section);
    }
    ~CCriticalSectionGuard() { LeaveCriticalSection(&m_section); }
    CCriticalSectionGuard(const CCriticalSectionGuard&) = delete;
    CCriticalSectionGuard& operator=(const CCriticalSectionGuard&) = delete;

private:
    CRITICAL_SECTION& m_section;
};
