// What stands behind a device name: the seam between the device I/O calls
// and a driver (the simulated analyser, a real one, or a test's fake).
#pragma once

#include "platform/kernel/WinTypes.h"

#include <memory>
#include <string_view>

// One open handle on a device.
class CStreamFile {
public:
    virtual ~CStreamFile() = default;

    // A device-control request. Sizes are what the caller passed; the file
    // checks them, writes nothing outside the buffers, and on failure calls
    // SetLastError and returns FALSE. The input buffer is writable because
    // some protocols fill it too (a block read returns one channel in each).
    virtual BOOL IoControl(DWORD dwCode, BYTE* pIn, DWORD nInSize, BYTE* pOut, DWORD nOutSize,
                           DWORD* pBytesReturned) = 0;

    // The handle was closed or the device removed: a request blocked in
    // IoControl returns at once, and later ones fail. May be called from any
    // thread while a request runs.
    virtual void Cancel() = 0;
};

class CStreamDriver {
public:
    virtual ~CStreamDriver() = default;

    // Returns null (with SetLastError) when the device refuses the open.
    virtual std::unique_ptr<CStreamFile> OpenFile(DWORD dwAccess, DWORD dwShareMode) = 0;
};

// Brings a device in under pName (arrival) and tells every subscriber. Fails
// when the name is taken.
bool ActivateStreamDevice(std::u16string_view name, std::shared_ptr<CStreamDriver> pDriver,
                          const GUID& deviceClass);
// Takes it out (removal): its open handles are cancelled and fail from now
// on, and every subscriber is told. Fails when no such device is present,
// or when pDriver is given and is not the driver under the name: an owner
// takes out its own device and never another's that came in meanwhile.
bool DeactivateStreamDevice(std::u16string_view name,
                            const std::shared_ptr<CStreamDriver>& pDriver = nullptr);
