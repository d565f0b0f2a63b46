// Reading the device-detail record that a device notification carries:
// class GUID (16 bytes), reserved (4), attached flag (4), name length in
// bytes (4), then the UTF-16 name.
//
// The record comes from outside the program, so nothing in it is trusted to
// stay within the bytes that were read: the name ends at its terminator, at
// the length its own field gives, or at the end of the record, whichever
// comes first.
#pragma once

#include "platform/kernel/WinTypes.h"

#include <span>
#include <string_view>

enum class DeviceEvent { None, Arrived, Removed };

// Arrived or Removed when the record names deviceName (ASCII letters
// compared without regard to case); None for another name or a record too
// short to hold its fixed fields.
DeviceEvent ReadDeviceEvent(std::span<const BYTE> record, std::u16string_view deviceName);
