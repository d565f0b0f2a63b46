// Fuzzes the reading of a device-notification record: any bytes, any
// length, must give an answer without reading outside the record. The
// record is copied to a buffer of exactly its size so that the address
// sanitizer sees a read one byte too far.
#include "device/DeviceDetail.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
    const std::vector<BYTE> record(pData, pData + nSize);
    const DeviceEvent event = ReadDeviceEvent(record, u"KTX1:");
    // Fewer bytes than the fixed fields can never name a device.
    if (nSize < 28 && event != DeviceEvent::None) {
        std::abort();
    }
    return 0;
}
