/*
 * Keeps one registry of named stream devices and of notification subscriptions, guarded by a
 * single mutex. Opening a device looks up its driver under the lock, calls the driver outside it,
 * then checks again under the lock that the same driver still holds the name before recording the
 * new file. Removal takes the device out and broadcasts under the lock, then cancels the device's
 * open files after releasing it. The manager holds files and subscriptions only weakly, and each
 * subscription holds its queue weakly, so expired entries are simply skipped and pruned.
 */
#include "platform/devio/DeviceManagerInternal.h"
#include "platform/devio/MsgQueueObject.h"
#include "platform/devio/StreamDriver.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <vector>

namespace {

class CDeviceFileObject;

// files holds weak references so the registry never keeps a handle's object alive; entries that
// have expired are pruned on each open.
struct Device {
    std::u16string name;
    GUID deviceClass;
    std::shared_ptr<CStreamDriver> pDriver;
    std::vector<std::weak_ptr<CDeviceFileObject>> files;
};

class CDeviceFileObject final : public CKernelObject {
public:
    explicit CDeviceFileObject(std::unique_ptr<CStreamFile> pFile) : m_pFile(std::move(pFile)) {}

    // Closing the handle cancels, so a request blocked in the driver on another thread returns.
    void OnHandleClosed() override { Cancel(); }

    // The flag stops later requests here; a request already past the check relies on the driver's
    // own Cancel to return.
    void Cancel() {
        m_bCancelled = true;
        m_pFile->Cancel();
    }

    BOOL IoControl(DWORD dwCode, BYTE* pIn, DWORD nIn, BYTE* pOut, DWORD nOut, DWORD* pReturned) {
        if (m_bCancelled) {
            SetLastError(ERROR_DEVICE_NOT_CONNECTED);
            return FALSE;
        }
        return m_pFile->IoControl(dwCode, pIn, nIn, pOut, nOut, pReturned);
    }

private:
    std::unique_ptr<CStreamFile> m_pFile;
    // Atomic because Cancel may run on another thread while IoControl reads it.
    std::atomic<bool> m_bCancelled{false};
};

// A subscription filters by one device class and holds its queue weakly, so it never keeps the
// queue alive.
class CNotificationObject final : public CKernelObject {
public:
    CNotificationObject(const GUID& deviceClass, std::weak_ptr<CMsgQueueObject> pQueue)
        : m_class(deviceClass), m_pQueue(std::move(pQueue)) {}

    const GUID m_class;
    const std::weak_ptr<CMsgQueueObject> m_pQueue;
};

// Devices and subscriptions. Notifications are written while this lock is
// held, so every subscriber sees arrivals and removals in the same order.
struct Manager {
    std::mutex mutex;
    std::vector<Device> devices;
    std::vector<std::weak_ptr<CNotificationObject>> subscriptions;
};

Manager& TheManager() {
    // Never deleted, so it is not destroyed at exit and calls made late still find it.
    static Manager* const pManager = new Manager; // see Kernel::Lock
    return *pManager;
}

// Lengths are compared first; then "com1:" equals "COM1:", while letters outside ASCII must match
// exactly.
bool SameName(std::u16string_view a, std::u16string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char16_t x, char16_t y) {
               return FoldDeviceNameCase(x) == FoldDeviceNameCase(y);
           });
}

// The pointer is into the vector and becomes invalid on any push_back or erase, so callers use it
// only while holding the lock.
Device* FindLocked(Manager& m, std::u16string_view name) {
    auto it = std::find_if(m.devices.begin(), m.devices.end(),
                           [&](const Device& d) { return SameName(d.name, name); });
    return it == m.devices.end() ? nullptr : &*it;
}

// The record of an arrival or a removal, as the subscribers read it.
std::vector<BYTE> NotificationRecord(const Device& device, bool bAttached) {
    // For the name "COM1:" (5 characters): 10 name bytes, record 28 + 10 + 2 = 40 bytes, cbName
    // 10, and the terminator is left zero by the vector's initial fill.
    const size_t nNameBytes = device.name.size() * sizeof(WCHAR);
    std::vector<BYTE> record(DEVDETAIL_NAME_OFFSET + nNameBytes + sizeof(WCHAR), 0);
    const DWORD dwReserved = 0;
    const BOOL fAttached = bAttached ? TRUE : FALSE;
    const int cbName = static_cast<int>(nNameBytes);
    std::memcpy(&record[0], &device.deviceClass, sizeof(GUID));
    // Offsets 16, 20 and 24 follow DEVDETAIL's field layout, whose name offset is asserted as 28.
    std::memcpy(&record[16], &dwReserved, sizeof dwReserved);
    std::memcpy(&record[20], &fAttached, sizeof fAttached);
    std::memcpy(&record[24], &cbName, sizeof cbName);
    std::memcpy(&record[DEVDETAIL_NAME_OFFSET], device.name.data(), nNameBytes);
    return record;
}

void WriteLocked(const CNotificationObject& subscription, const GUID& deviceClass,
                 const BYTE* pRecord, size_t nSize) {
    // Only subscribers to exactly this device's class receive the record.
    if (!(subscription.m_class == deviceClass)) {
        return;
    }
    // A closed queue is skipped; a refused Write is ignored, so one full queue never blocks the
    // others.
    if (auto pQueue = subscription.m_pQueue.lock()) {
        // A record larger than the subscriber's queue allows is not
        // delivered, as with any other oversized message.
        pQueue->Write(pRecord, nSize);
    }
}

void BroadcastLocked(Manager& m, const GUID& deviceClass, const BYTE* pRecord, size_t nSize) {
    std::erase_if(m.subscriptions, [](const auto& w) { return w.expired(); });
    for (const auto& w : m.subscriptions) {
        if (auto pSubscription = w.lock()) {
            WriteLocked(*pSubscription, deviceClass, pRecord, nSize);
        }
    }
}

void NotifyAllLocked(Manager& m, const Device& device, bool bAttached) {
    const std::vector<BYTE> record = NotificationRecord(device, bAttached);
    BroadcastLocked(m, device.deviceClass, record.data(), record.size());
}

} // namespace

bool ActivateStreamDevice(std::u16string_view name, std::shared_ptr<CStreamDriver> pDriver,
                          const GUID& deviceClass) {
    // An empty name or a null driver is refused without any notification.
    if (name.empty() || !pDriver) {
        return false;
    }
    Manager& m = TheManager();
    std::lock_guard guard(m.mutex);
    // A name already present, in any letter case, is refused and nobody is notified.
    if (FindLocked(m, name) != nullptr) {
        return false;
    }
    m.devices.push_back(Device{std::u16string(name), deviceClass, std::move(pDriver), {}});
    // The arrival is sent before the lock is released, so no removal of this device can reach a
    // subscriber ahead of it.
    NotifyAllLocked(m, m.devices.back(), true);
    return true;
}

bool DeactivateStreamDevice(std::u16string_view name,
                            const std::shared_ptr<CStreamDriver>& pDriver) {
    Manager& m = TheManager();
    // Declared outside the locked scope so its files can be cancelled after the lock is released.
    Device removed;
    {
        std::lock_guard guard(m.mutex);
        Device* pDevice = FindLocked(m, name);
        if (pDevice == nullptr || (pDriver != nullptr && pDevice->pDriver != pDriver)) {
            return false;
        }
        removed = std::move(*pDevice);
        // The index is taken from pDevice before erasing; afterwards only removed is valid for the
        // notification.
        m.devices.erase(m.devices.begin() + (pDevice - m.devices.data()));
        NotifyAllLocked(m, removed, false);
    }
    // Outside the manager lock: a cancelled read may be holding locks of
    // its own caller that another open is waiting for.
    for (const auto& w : removed.files) {
        if (auto pFile = w.lock()) {
            pFile->Cancel();
        }
    }
    return true;
}

HANDLE CreateFileW(LPCWSTR pName, DWORD dwAccess, DWORD dwShareMode, LPSECURITY_ATTRIBUTES,
                   DWORD dwCreation, DWORD, HANDLE) {
    // Only opening an existing device is provided.
    if (pName == nullptr || dwCreation != OPEN_EXISTING) {
        SetLastError(pName == nullptr ? ERROR_INVALID_PARAMETER : ERROR_NOT_SUPPORTED);
        return INVALID_HANDLE_VALUE;
    }
    Manager& m = TheManager();
    std::shared_ptr<CStreamDriver> pDriver;
    {
        std::lock_guard guard(m.mutex);
        if (Device* pDevice = FindLocked(m, pName)) {
            pDriver = pDevice->pDriver;
        }
    }
    if (!pDriver) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    // The driver is called without the manager lock, since an open may block; a refusal has
    // already set the last error.
    std::unique_ptr<CStreamFile> pFile = pDriver->OpenFile(dwAccess, dwShareMode);
    if (!pFile) {
        return INVALID_HANDLE_VALUE;
    }
    auto pObject = std::make_shared<CDeviceFileObject>(std::move(pFile));
    {
        std::lock_guard guard(m.mutex);
        Device* pDevice = FindLocked(m, pName);
        // A device removed, or replaced under the same name by another driver, while the open ran:
        // the new file is cancelled so the driver stops serving it.
        if (pDevice == nullptr || pDevice->pDriver != pDriver) {
            // Removed while it was being opened.
            pObject->Cancel();
            SetLastError(ERROR_DEVICE_NOT_CONNECTED);
            return INVALID_HANDLE_VALUE;
        }
        std::erase_if(pDevice->files, [](const auto& w) { return w.expired(); });
        pDevice->files.push_back(pObject);
    }
    // The handle is created after the lock is released.
    return Kernel::CreateHandle(std::move(pObject));
}

BOOL DeviceIoControl(HANDLE hDevice, DWORD dwCode, LPVOID pIn, DWORD nInSize, LPVOID pOut,
                     DWORD nOutSize, DWORD* pBytesReturned, void* pOverlapped) {
    // A handle of any other kind, such as a queue or a subscription, fails here as invalid.
    auto pFile = Kernel::LookupAs<CDeviceFileObject>(hDevice);
    if (!pFile) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (pOverlapped != nullptr) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    // A null buffer is accepted only with a size of zero.
    if ((pIn == nullptr && nInSize != 0) || (pOut == nullptr && nOutSize != 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return pFile->IoControl(dwCode, static_cast<BYTE*>(pIn), nInSize, static_cast<BYTE*>(pOut),
                            nOutSize, pBytesReturned);
}

HANDLE RequestDeviceNotifications(const GUID* pClass, HANDLE hQueue, BOOL bAll) {
    auto pQueue = Kernel::LookupAs<CMsgQueueObject>(hQueue);
    if (pClass == nullptr || !pQueue) {
        SetLastError(pQueue ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        return nullptr;
    }
    auto pSubscription = std::make_shared<CNotificationObject>(*pClass, pQueue);
    Manager& m = TheManager();
    std::lock_guard guard(m.mutex);
    // The replay and the registration share one locked section, so each device is reported once:
    // either here or by a later broadcast, never both and never neither.
    if (bAll) {
        for (const Device& device : m.devices) {
            const std::vector<BYTE> record = NotificationRecord(device, true);
            WriteLocked(*pSubscription, device.deviceClass, record.data(), record.size());
        }
    }
    m.subscriptions.push_back(pSubscription);
    return Kernel::CreateHandle(std::move(pSubscription));
}

BOOL StopDeviceNotifications(HANDLE hNotifications) {
    // Only subscription handles are closed here; any other handle is refused and left open.
    if (!Kernel::LookupAs<CNotificationObject>(hNotifications)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return CloseHandle(hNotifications);
}

namespace DevIo {

// It takes the same lock as arrivals and removals, so these records are ordered with them.
void BroadcastNotification(const GUID& deviceClass, const BYTE* pRecord, size_t nSize) {
    Manager& m = TheManager();
    std::lock_guard guard(m.mutex);
    BroadcastLocked(m, deviceClass, pRecord, nSize);
}

} // namespace DevIo
