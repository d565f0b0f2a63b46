/*
 * Gives the interface's register access a default that always reports failure.
 */
#include "device/InputDevice.h"

CInputDevice::~CInputDevice() = default;

bool CInputDevice::WriteRegister(int32_t, uint16_t) {
    return false;
}

bool CInputDevice::ReadRegister(int32_t, uint16_t*) {
    return false;
}
