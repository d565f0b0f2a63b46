/*
 * Holds a queue of whole messages guarded by the kernel lock. Write checks the queue's size and
 * count limits, appends a copy, and signals after releasing the lock. ReadMsgQueue waits on the
 * kernel condition until a message arrives or the deadline passes, then copies and removes the
 * front message only if the caller's buffer can hold it.
 */
#include "platform/clock/Clock.h"
#include "platform/devio/MsgQueueObject.h"

#include <cstring>

bool CMsgQueueObject::Write(const BYTE* pData, size_t nSize) {
    {
        std::lock_guard guard(Kernel::Lock());
        // With cbMaxMessage 40, a message of 41 bytes is refused and a message of 40 is accepted.
        if (nSize > m_options.cbMaxMessage) {
            return false;
        }
        // dwMaxMessages 0 places no limit on the number of messages.
        if (m_options.dwMaxMessages != 0 && m_messages.size() >= m_options.dwMaxMessages) {
            return false;
        }
        m_messages.emplace_back(pData, pData + nSize);
    }
    // Signalled after the lock is released; it wakes readers waiting on the kernel condition.
    Kernel::SignalChanged();
    return true;
}

HANDLE CreateMsgQueue(LPCWSTR pName, MSGQUEUEOPTIONS* pOptions) {
    if (pOptions == nullptr || pOptions->dwSize != sizeof(MSGQUEUEOPTIONS) ||
        pOptions->cbMaxMessage == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // A named queue or a write-only queue fails with ERROR_NOT_SUPPORTED.
    if (pName != nullptr || pOptions->bReadAccess == FALSE) {
        // Only the unnamed read queue that notifications need is provided.
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    return Kernel::CreateHandle(std::make_shared<CMsgQueueObject>(*pOptions));
}

BOOL ReadMsgQueue(HANDLE hQueue, LPVOID pBuffer, DWORD cbBufferSize, DWORD* pBytesRead,
                  DWORD dwTimeout, DWORD* pFlags) {
    auto pQueue = Kernel::LookupAs<CMsgQueueObject>(hQueue);
    if (!pQueue || pBuffer == nullptr || pBytesRead == nullptr) {
        SetLastError(pQueue ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // The deadline is fixed once, so wakeups that find the queue still empty do not lengthen the
    // wait.
    const int64_t nDeadline = Kernel::DeadlineAfterMs(dwTimeout);
    std::unique_lock lock(Kernel::Lock());
    auto& messages = pQueue->Messages();
    if (!PlatformClock::WaitUntil(Kernel::Condition(), lock, nDeadline,
                                  [&] { return !messages.empty(); })) {
        SetLastError(ERROR_TIMEOUT);
        return FALSE;
    }
    const std::vector<BYTE>& front = messages.front();
    // pBytesRead is left unset on this failure.
    if (front.size() > cbBufferSize) {
        // The message stays for a read with a buffer large enough.
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::memcpy(pBuffer, front.data(), front.size());
    *pBytesRead = static_cast<DWORD>(front.size());
    // Flags are always reported as 0.
    if (pFlags != nullptr) {
        *pFlags = 0;
    }
    // The message is removed only after it has been copied.
    messages.pop_front();
    return TRUE;
}

BOOL CloseMsgQueue(HANDLE hQueue) {
    if (!Kernel::LookupAs<CMsgQueueObject>(hQueue)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return CloseHandle(hQueue);
}
