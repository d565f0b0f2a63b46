/*
 * Hands a raw notification record straight to the device manager's broadcast, for tests.
 */
#include "tests/support/DevIoTesting.h"

#include "platform/devio/DeviceManagerInternal.h"

namespace DevIoTesting {

void SendRawNotification(const GUID& deviceClass, const BYTE* pRecord, size_t nSize) {
    DevIo::BroadcastNotification(deviceClass, pRecord, nSize);
}

} // namespace DevIoTesting
