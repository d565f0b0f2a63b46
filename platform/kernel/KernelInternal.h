// Shared between the kernel's own sources, and with the test support for
// its thread-refusal and handle-count hooks.
#pragma once

#include "platform/kernel/WinTypes.h"

#include <cstddef>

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

// While set, CreateThread fails as a system without resources for another
// thread does; the failure path is otherwise all but unreachable.
void RefuseThreadCreation(bool bRefuse);

// How many handles are open now, of every kind.
size_t OpenHandleCount();

} // namespace Kernel
