// Shared between the kernel's own sources only.
#pragma once

#include "platform/kernel/WinTypes.h"

class CThreadMessageSource;

namespace Kernel {

// Thread message queues: a created thread gets one at creation; any other
// thread on its first GetMessageW / PeekMessageW.
void CreateThreadQueue(DWORD dwThreadId);
void DestroyThreadQueue(DWORD dwThreadId);

DWORD AllocateThreadId();
void SetCurrentThreadId(DWORD dwThreadId);

// The calling thread's message source, or null.
CThreadMessageSource* CurrentThreadSource();

} // namespace Kernel
