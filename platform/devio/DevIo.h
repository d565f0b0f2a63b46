// Device I/O of the platform stand-in: stream devices opened by name,
// device-control requests, message queues and device notifications.
//
// Implements: CreateFileW on a registered stream device (name compared
// without regard to case, as the platform does), DeviceIoControl routed to
// the driver behind the handle, CloseHandle on such a handle (a call blocked
// in the driver is woken), point-to-point read queues (CreateMsgQueue with a
// null name, ReadMsgQueue, CloseMsgQueue; a queue handle can be waited on
// with any other handle), and RequestDeviceNotifications /
// StopDeviceNotifications delivering one device-detail record per arrival
// or removal, devices already present included on request.
// Lacks: named queues and WriteMsgQueue, overlapped I/O, ReadFile/WriteFile,
// and any device that is not a stream device.
#pragma once

#include "platform/kernel/Kernel.h"

#include <cstddef>

HANDLE CreateFileW(LPCWSTR pName, DWORD dwAccess, DWORD dwShareMode,
                   LPSECURITY_ATTRIBUTES pAttributes, DWORD dwCreation, DWORD dwFlags,
                   HANDLE hTemplate);

BOOL DeviceIoControl(HANDLE hDevice, DWORD dwCode, LPVOID pIn, DWORD nInSize, LPVOID pOut,
                     DWORD nOutSize, DWORD* pBytesReturned, void* pOverlapped);

inline constexpr DWORD MSGQUEUE_NOPRECOMMIT = 0x00000001u;
inline constexpr DWORD MSGQUEUE_ALLOW_BROKEN = 0x00000002u;

struct MSGQUEUEOPTIONS {
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwMaxMessages; // 0: no limit
    DWORD cbMaxMessage;
    BOOL bReadAccess;
};
static_assert(sizeof(MSGQUEUEOPTIONS) == 20);

HANDLE CreateMsgQueue(LPCWSTR pName, MSGQUEUEOPTIONS* pOptions);
BOOL ReadMsgQueue(HANDLE hQueue, LPVOID pBuffer, DWORD cbBufferSize, DWORD* pBytesRead,
                  DWORD dwTimeout, DWORD* pFlags);
BOOL CloseMsgQueue(HANDLE hQueue);

// The class of stream-interface drivers: {F8A6BA98-087A-43AC-A9D8-B7F13C5BAE31}.
inline constexpr GUID DEVCLASS_STREAM_DRIVER = {
    0xF8A6BA98, 0x087A, 0x43AC, {0xA9, 0xD8, 0xB7, 0xF1, 0x3C, 0x5B, 0xAE, 0x31}};

// One notification message. szName runs to the end of the message.
struct DEVDETAIL {
    GUID guidDevClass;
    DWORD dwReserved;
    BOOL fAttached;
    int cbName; // bytes of the name, without the terminator
    WCHAR szName[1];
};
inline constexpr size_t DEVDETAIL_NAME_OFFSET = offsetof(DEVDETAIL, szName);
static_assert(DEVDETAIL_NAME_OFFSET == 28, "the name follows a 28-byte header");

// Device names compare without regard to the case of ASCII letters.
constexpr char16_t FoldDeviceNameCase(char16_t c) {
    return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - u'a' + u'A') : c;
}

HANDLE RequestDeviceNotifications(const GUID* pClass, HANDLE hQueue, BOOL bAll);
BOOL StopDeviceNotifications(HANDLE hNotifications);
