// Private to device I/O: the read queue that notifications are written to.
#pragma once

#include "platform/devio/DevIo.h"
#include "platform/kernel/KernelObject.h"

#include <deque>
#include <vector>

class CMsgQueueObject final : public CKernelObject {
public:
    explicit CMsgQueueObject(const MSGQUEUEOPTIONS& options) : m_options(options) {}

    bool IsSignaled() const override { return !m_messages.empty(); }

    // Appends one message; false when it is larger than the queue allows or
    // the queue is full. Takes the kernel lock.
    bool Write(const BYTE* pData, size_t nSize);

    // With the kernel lock held.
    std::deque<std::vector<BYTE>>& Messages() { return m_messages; }

private:
    const MSGQUEUEOPTIONS m_options;
    std::deque<std::vector<BYTE>> m_messages; // guarded by the kernel lock
};
