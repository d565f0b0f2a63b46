/*
 * Checks ReadDeviceEvent on device-notification records built byte by byte: the attached flag at
 * offset 20, the name length at 24 and the UTF-16 name from 28. The name is matched against
 * "KTX1:" regardless of letter case. Reading stops at the terminator or the record's end, whatever
 * the length field says. Each record is a heap block of its exact size, with no slack, so a read
 * past it is caught.
 */
#include "device/DeviceDetail.h"

#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace {

// One record to build and the event it must give; a zeroed block supplies the name's terminator
// only when nSize leaves room after the name's bytes.
struct Case {
    const char* what;
    int32_t fAttached;
    int32_t cbName;
    std::u16string name; // written from offset 28, clipped to the record
    size_t nSize;        // the record's size
    DeviceEvent expected;
};

TEST(DeviceDetail, NameIsReadWithinTheRecordWhateverItsLengthFieldSays) {
    // 66 characters are 132 bytes, which with the 28 fixed bytes fill all 160, so no zero follows
    // the name.
    const std::u16string flood(66, u'K'); // fills a 160-byte message to its end
    const Case cases[] = {
        {"arrival", 1, 10, u"KTX1:", 40, DeviceEvent::Arrived},
        {"removal", 0, 10, u"KTX1:", 40, DeviceEvent::Removed},
        {"other letter case", 1, 10, u"kTx1:", 40, DeviceEvent::Arrived},
        {"another unit", 1, 10, u"KTX2:", 40, DeviceEvent::None},
        {"longer name", 1, 12, u"KTX1:X", 42, DeviceEvent::None},
        {"shorter name", 1, 8, u"KTX1", 38, DeviceEvent::None},
        {"length far past the message", 1, 0x7FFFFFFF, u"KTX1:", 160, DeviceEvent::Arrived},
        {"negative length", 1, -4, u"KTX1:", 40, DeviceEvent::Arrived},
        {"length cuts the name short", 1, 8, u"KTX1:", 40, DeviceEvent::None},
        {"no terminator, ends with the record", 1, 10, u"KTX1:", 38, DeviceEvent::Arrived},
        {"no terminator anywhere", 1, 0x7FFFFFFF, flood, 160, DeviceEvent::None},
        {"name cut by the record's end", 1, 10, u"KTX1:", 36, DeviceEvent::None},
        {"odd byte at the end", 1, 11, u"KTX1:", 39, DeviceEvent::Arrived},
        {"too short for the fixed fields", 1, 10, u"", 27, DeviceEvent::None},
    };
    for (const Case& c : cases) {
        // A heap block of exactly the record's size, so that a read past
        // its end is caught by the address sanitizer.
        auto record = std::make_unique<BYTE[]>(c.nSize);
        // Zeroing first gives the terminator: for 40 bytes, 28 + 10 name bytes leave 2 zero bytes.
        // At 38 and 36 the name's end or part of it falls outside the record.
        std::memset(record.get(), 0, c.nSize);
        // A record under 28 bytes (the 27-byte case) gets no fields at all and must read as no
        // event.
        if (c.nSize >= 28) {
            std::memcpy(record.get() + 20, &c.fAttached, 4);
            std::memcpy(record.get() + 24, &c.cbName, 4);
            std::memcpy(record.get() + 28, c.name.data(),
                        std::min(c.name.size() * 2, c.nSize - 28));
        }
        EXPECT_EQ(ReadDeviceEvent({record.get(), c.nSize}, u"KTX1:"), c.expected) << c.what;
    }
}

} // namespace
