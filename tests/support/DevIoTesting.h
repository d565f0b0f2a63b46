// Fault injection for tests of code that reads device notifications: a
// record can be delivered exactly as given, malformed or not, and for a
// device the manager does not know. Real arrivals and removals only ever
// produce well-formed records, so this is the only way to show that a
// reader survives a bad one.
#pragma once

#include "platform/kernel/WinTypes.h"

#include <cstddef>

namespace DevIoTesting {

// Writes nSize bytes from pRecord, unchanged, to the queue of every
// subscriber to deviceClass, as one message each.
void SendRawNotification(const GUID& deviceClass, const BYTE* pRecord, size_t nSize);

} // namespace DevIoTesting
