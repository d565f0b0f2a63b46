/*
 * Decides whether a device-notification record names a given device and, if it does, whether the
 * device arrived or left. ReadDeviceEvent first checks that the record reaches the start of the
 * name. NameMatches then walks the UTF-16 name one character at a time, with NameCapacity bounding
 * how far it may go and ReadChar fetching each character. The attached flag is read only after the
 * name has matched.
 */
#include "device/DeviceDetail.h"

#include "platform/devio/DevIo.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace {

constexpr size_t kAttachedOffset = offsetof(DEVDETAIL, fAttached);
constexpr size_t kNameLengthOffset = offsetof(DEVDETAIL, cbName);
constexpr size_t kNameOffset = DEVDETAIL_NAME_OFFSET;

int32_t ReadInt32(std::span<const BYTE> record, size_t nOffset) {
    int32_t nValue = 0;
    std::memcpy(&nValue, record.data() + nOffset, sizeof nValue);
    return nValue;
}

char16_t ReadChar(std::span<const BYTE> record, size_t nIndex) {
    const size_t nOffset = kNameOffset + 2 * nIndex;
    // Characters are assembled little-endian: the bytes 0x41 0x00 give u'A', whatever the host's
    // byte order.
    return static_cast<char16_t>(record[nOffset] | (record[nOffset + 1] << 8));
}

// How many name characters may be read: those that lie wholly inside the
// record, no more than the length field allows when it is sane.
size_t NameCapacity(std::span<const BYTE> record) {
    // The caller must have checked that record.size() >= kNameOffset, as ReadDeviceEvent does;
    // otherwise this unsigned subtraction would wrap to a huge count.
    size_t nChars = (record.size() - kNameOffset) / 2;
    const int32_t nNameBytes = ReadInt32(record, kNameLengthOffset);
    // A negative length field is ignored, leaving the record's end and the terminator as the only
    // bounds; with 10 bytes after the name offset and a length of 4, the capacity is min(5, 2) = 2
    // characters.
    if (nNameBytes >= 0) {
        nChars = std::min(nChars, static_cast<size_t>(nNameBytes) / 2);
    }
    return nChars;
}

bool NameMatches(std::span<const BYTE> record, std::u16string_view deviceName) {
    const size_t nCapacity = NameCapacity(record);
    size_t i = 0;
    for (; i < nCapacity; ++i) {
        const char16_t c = ReadChar(record, i);
        if (c == u'\0') {
            break;
        }
        if (i >= deviceName.size() || FoldDeviceNameCase(c) != FoldDeviceNameCase(deviceName[i])) {
            return false;
        }
    }
    // A stored name that stops early fails here: stored "ab" then a terminator, against "abc",
    // ends the loop at i = 2, and 2 != 3 gives false.
    return i == deviceName.size();
}

} // namespace

DeviceEvent ReadDeviceEvent(std::span<const BYTE> record, std::u16string_view deviceName) {
    if (record.size() < kNameOffset || !NameMatches(record, deviceName)) {
        return DeviceEvent::None;
    }
    // Any nonzero flag counts as an arrival.
    return ReadInt32(record, kAttachedOffset) != 0 ? DeviceEvent::Arrived : DeviceEvent::Removed;
}
