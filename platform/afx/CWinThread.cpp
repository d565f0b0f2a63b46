#include "platform/afx/CWinThread.h"

#include <new>

constinit const AFX_THREADMSGMAP CWinThread::messageMap{nullptr, {}};

CWinThread::CWinThread() = default;

CWinThread::CWinThread(AFX_THREADPROC pfnThreadProc, LPVOID pParam)
    : m_pfnThreadProc(pfnThreadProc), m_pThreadParams(pParam) {}

CWinThread::~CWinThread() {
    if (m_hThread != nullptr) {
        // Our own handle: closing it cannot fail in a way we could mend.
        (void)CloseHandle(m_hThread);
    }
}

BOOL CWinThread::CreateThread(DWORD dwCreateFlags, UINT nStackSize,
                              LPSECURITY_ATTRIBUTES pSecurityAttrs) {
    if (m_hThread != nullptr) {
        return FALSE; // one thread per object
    }
    const HANDLE hGate = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (hGate == nullptr) {
        return FALSE;
    }
    m_hStartGate = hGate;
    DWORD nThreadID = 0;
    // The kernel cannot start a thread suspended; the gate does it instead.
    const HANDLE hThread = ::CreateThread(pSecurityAttrs, nStackSize, &CWinThread::ThreadEntry,
                                          this, dwCreateFlags & ~CREATE_SUSPENDED, &nThreadID);
    if (hThread == nullptr) {
        m_hStartGate = nullptr;
        (void)CloseHandle(hGate); // ours, unused: nothing to do if it failed
        return FALSE;
    }
    m_hThread = hThread;
    m_nThreadID = nThreadID;
    m_bSuspended = (dwCreateFlags & CREATE_SUSPENDED) != 0;
    if (!m_bSuspended) {
        // The last touch of this object: an auto-deleting thread may end
        // and free it as soon as the gate opens.
        (void)SetEvent(hGate); // a live event of ours cannot fail
    }
    return TRUE;
}

DWORD CWinThread::ResumeThread() {
    if (m_hThread == nullptr) {
        return 0xFFFFFFFFu;
    }
    if (!m_bSuspended) {
        return 0;
    }
    m_bSuspended = false;
    (void)SetEvent(m_hStartGate); // as in CreateThread: the last touch of this object
    return 1;
}

BOOL CWinThread::SetThreadPriority(int nPriority) {
    return ::SetThreadPriority(m_hThread, nPriority);
}

BOOL CWinThread::InitInstance() {
    return TRUE;
}

int CWinThread::Run() {
    // GetMessageW fails (-1) only for a null message pointer; any result
    // other than 1 ends the loop.
    while (GetMessageW(&m_msgCur, nullptr, 0, 0) == TRUE) {
        (void)DispatchThreadMessage(m_msgCur); // unmapped messages are dropped
    }
    return ExitInstance();
}

int CWinThread::ExitInstance() {
    return m_msgCur.message == WM_QUIT ? static_cast<int>(m_msgCur.wParam) : 0;
}

BOOL CWinThread::PostThreadMessage(UINT nMessage, WPARAM wParam, LPARAM lParam) {
    return PostThreadMessageW(m_nThreadID, nMessage, wParam, lParam);
}

const AFX_THREADMSGMAP* CWinThread::GetMessageMap() const {
    return &messageMap;
}

BOOL CWinThread::DispatchThreadMessage(const MSG& msg) {
    for (const AFX_THREADMSGMAP* pMap = GetMessageMap(); pMap != nullptr; pMap = pMap->pBaseMap) {
        for (const AFX_THREADMSGMAP_ENTRY& entry : pMap->entries) {
            if (entry.nMessage == msg.message) {
                entry.pfnHandler(this, msg.wParam, msg.lParam);
                return TRUE;
            }
        }
    }
    return FALSE;
}

DWORD CWinThread::ThreadEntry(LPVOID pParam) {
    auto* pThread = static_cast<CWinThread*>(pParam);
    // Waiting on a live event of ours fails only if the handle was closed,
    // which only this thread does, below.
    (void)WaitForSingleObject(pThread->m_hStartGate, INFINITE);
    (void)CloseHandle(pThread->m_hStartGate);
    pThread->m_hStartGate = nullptr;
    return pThread->RunThread();
}

DWORD CWinThread::RunThread() {
    int nResult = 0;
    if (m_pfnThreadProc != nullptr) {
        nResult = static_cast<int>(m_pfnThreadProc(m_pThreadParams));
    } else if (!InitInstance()) {
        nResult = ExitInstance();
    } else {
        nResult = Run();
    }
    if (m_bAutoDelete) {
        delete this;
    }
    return static_cast<DWORD>(nResult);
}

CWinThread* AfxBeginThread(AFX_THREADPROC pfnThreadProc, LPVOID pParam, int nPriority,
                           UINT nStackSize, DWORD dwCreateFlags,
                           LPSECURITY_ATTRIBUTES pSecurityAttrs) {
    if (pfnThreadProc == nullptr) {
        return nullptr;
    }
    auto* pThread = new (std::nothrow) CWinThread(pfnThreadProc, pParam);
    if (pThread == nullptr) {
        return nullptr;
    }
    // Held until the priority is set, as the object may be gone once it runs.
    if (!pThread->CreateThread(dwCreateFlags | CREATE_SUSPENDED, nStackSize, pSecurityAttrs)) {
        delete pThread;
        return nullptr;
    }
    // Priorities are advisory here (the kernel stand-in accepts and ignores
    // them); a thread at the default priority still does its work.
    (void)pThread->SetThreadPriority(nPriority);
    if ((dwCreateFlags & CREATE_SUSPENDED) == 0) {
        (void)pThread->ResumeThread();
    }
    return pThread;
}

CWinThread* AfxBeginThreadOwned(AFX_THREADPROC pfnThreadProc, LPVOID pParam, int nPriority,
                                UINT nStackSize, LPSECURITY_ATTRIBUTES pSecurityAttrs) {
    CWinThread* pThread = AfxBeginThread(pfnThreadProc, pParam, nPriority, nStackSize,
                                         CREATE_SUSPENDED, pSecurityAttrs);
    if (pThread != nullptr) {
        pThread->m_bAutoDelete = FALSE; // before it runs, so it cannot free itself
        (void)pThread->ResumeThread();  // created suspended just now: it resumes
    }
    return pThread;
}
