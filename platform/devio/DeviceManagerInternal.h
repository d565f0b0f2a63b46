// Private to device I/O and the tests' support code: the one path every
// device notification takes to the subscribers' queues.
#pragma once

#include "platform/kernel/WinTypes.h"

#include <cstddef>

namespace DevIo {

// Writes nSize bytes from pRecord, unchanged, to the queue of every
// subscriber to deviceClass, as one message each (a queue that refuses it
// drops it). Arrivals and removals go out through here; tests send
// malformed records the same way.
void BroadcastNotification(const GUID& deviceClass, const BYTE* pRecord, size_t nSize);

} // namespace DevIo
