// The framework's thread class: a thread with its own message loop whose
// thread messages are dispatched through a per-class message map, or a
// worker thread that runs one function (AfxBeginThread).
//
// Implements: CreateThread (optionally suspended until ResumeThread),
// InitInstance / Run / ExitInstance on the new thread, WM_QUIT ending the
// loop with its wParam as the exit code, thread-message maps chained to the
// base class's map, PostThreadMessage, m_bAutoDelete, m_hThread and
// m_nThreadID, and AfxBeginThread for worker threads.
// Lacks: windows (m_pMainWnd, PreTranslateMessage, window messages), idle
// processing (OnIdle), user-interface threads from a runtime class, and
// suspending a thread that has started running.
//
// Lifetime: with m_bAutoDelete TRUE (the default) the object deletes itself,
// and closes m_hThread, when its thread ends, so nobody may rely on either
// once the thread runs. A caller that must wait for the thread starts it
// with AfxBeginThreadOwned (or creates it with CREATE_SUSPENDED, sets
// m_bAutoDelete to FALSE and calls ResumeThread), then waits on m_hThread
// and deletes the object itself. A thread object that does not delete
// itself must outlive its thread.
#pragma once

#include "platform/kernel/Kernel.h"

#include <span>
#include <type_traits>

class CWinThread;

// A thread-message handler, called with the thread object it belongs to.
using AFX_PTHREADMSG = void (*)(CWinThread* pThread, WPARAM wParam, LPARAM lParam);

struct AFX_THREADMSGMAP_ENTRY {
    UINT nMessage;
    AFX_PTHREADMSG pfnHandler;
};

// A class's own entries and the map of its base class, searched after them.
// Every part is a constant, so a map is complete before any static object
// (and the thread it may start) exists.
struct AFX_THREADMSGMAP {
    const AFX_THREADMSGMAP* pBaseMap;
    std::span<const AFX_THREADMSGMAP_ENTRY> entries;
};

namespace AfxThreadMessage {

// Only a member of a thread class with the (WPARAM, LPARAM) signature fits.
template <class F> struct Handler;
template <class T> struct Handler<void (T::*)(WPARAM, LPARAM)> {
    static_assert(std::is_base_of_v<CWinThread, T>, "a thread message map belongs to a CWinThread");
    using Class = T;
};

template <auto pfnMember> void Call(CWinThread* pThread, WPARAM wParam, LPARAM lParam) {
    using T = typename Handler<decltype(pfnMember)>::Class;
    (static_cast<T*>(pThread)->*pfnMember)(wParam, lParam);
}

} // namespace AfxThreadMessage

// One entry of a class's map: nMessage goes to its handler pfnMember.
//
//   // in the class:  static const AFX_THREADMSGMAP_ENTRY messageEntries[];
//   //                static const AFX_THREADMSGMAP messageMap;
//   //                const AFX_THREADMSGMAP* GetMessageMap() const override;
//   constinit const AFX_THREADMSGMAP_ENTRY CMyThread::messageEntries[] = {
//       ThreadMessage<&CMyThread::OnSomething>(WM_USER + 1),
//   };
//   constinit const AFX_THREADMSGMAP CMyThread::messageMap{&CWinThread::messageMap,
//                                                          messageEntries};
template <auto pfnMember> constexpr AFX_THREADMSGMAP_ENTRY ThreadMessage(UINT nMessage) {
    return {nMessage, &AfxThreadMessage::Call<pfnMember>};
}

using AFX_THREADPROC = UINT (*)(LPVOID);

class CWinThread {
public:
    // A thread whose work is its message loop (a derived class).
    CWinThread();
    // A worker thread that runs pfn(pParam) (see AfxBeginThread).
    CWinThread(AFX_THREADPROC pfnThreadProc, LPVOID pParam);
    // Closes m_hThread. Does not end the thread or wait for it.
    virtual ~CWinThread();
    CWinThread(const CWinThread&) = delete;
    CWinThread& operator=(const CWinThread&) = delete;

    // Starts the thread; it runs at once unless dwCreateFlags has
    // CREATE_SUSPENDED. FALSE when the system could not create it.
    BOOL CreateThread(DWORD dwCreateFlags = 0, UINT nStackSize = 0,
                      LPSECURITY_ATTRIBUTES pSecurityAttrs = nullptr);
    // Lets a thread created suspended run. Returns the suspend count before
    // the call (1, then 0), or 0xFFFFFFFF when there is no thread.
    DWORD ResumeThread();
    BOOL SetThreadPriority(int nPriority);

    // On the new thread: FALSE ends the thread (after ExitInstance).
    virtual BOOL InitInstance();
    // The message loop: dispatches every thread message through the map
    // until WM_QUIT, then returns ExitInstance().
    virtual int Run();
    virtual int ExitInstance();

    BOOL PostThreadMessage(UINT nMessage, WPARAM wParam, LPARAM lParam);

    BOOL m_bAutoDelete = TRUE;
    HANDLE m_hThread = nullptr;
    DWORD m_nThreadID = 0;

protected:
    // Each class with handlers declares its own map and returns it here.
    virtual const AFX_THREADMSGMAP* GetMessageMap() const;
    static const AFX_THREADMSGMAP messageMap;

    // The handler for msg in this object's maps, most derived first; FALSE
    // (and nothing done) when no map has one.
    BOOL DispatchThreadMessage(const MSG& msg);

    MSG m_msgCur{}; // the message being handled; WM_QUIT once Run ends

private:
    static DWORD ThreadEntry(LPVOID pParam);
    DWORD RunThread();

    const AFX_THREADPROC m_pfnThreadProc = nullptr;
    const LPVOID m_pThreadParams = nullptr;
    // Held closed until the creator has stored m_hThread and m_nThreadID,
    // since an auto-deleting thread may end, and free the object, at once.
    HANDLE m_hStartGate = nullptr;
    bool m_bSuspended = false; // touched by the creating side only
};

// Starts a worker thread running pfnThreadProc(pParam) and returns its
// object, or null when the thread could not be created. See the lifetime
// note above for waiting on it.
CWinThread* AfxBeginThread(AFX_THREADPROC pfnThreadProc, LPVOID pParam,
                           int nPriority = THREAD_PRIORITY_NORMAL, UINT nStackSize = 0,
                           DWORD dwCreateFlags = 0, LPSECURITY_ATTRIBUTES pSecurityAttrs = nullptr);

// As AfxBeginThread, but the object does not delete itself: the caller
// owns it, may wait on its m_hThread, and deletes it once the thread ended.
CWinThread* AfxBeginThreadOwned(AFX_THREADPROC pfnThreadProc, LPVOID pParam,
                                int nPriority = THREAD_PRIORITY_NORMAL, UINT nStackSize = 0,
                                LPSECURITY_ATTRIBUTES pSecurityAttrs = nullptr);
