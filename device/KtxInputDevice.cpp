#include "device/KtxInputDevice.h"

#include "device/DeviceDetail.h"
#include "platform/devio/DevIo.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <span>

namespace {

// Register values travel as two little-endian bytes straight from and into
// the caller's 16-bit variables.
static_assert(std::endian::native == std::endian::little);

constexpr DWORD kValueBytes = Ktx::kRegisterValueBytes;

std::span<std::byte> BufferOf(int16_t* pSamples, size_t nBytes) {
    if (pSamples == nullptr) {
        return {};
    }
    return {reinterpret_cast<std::byte*>(pSamples), nBytes};
}

} // namespace

CKtxInputDevice::CKtxInputDevice() : m_hDevice(INVALID_HANDLE_VALUE) {
    InitializeCriticalSection(&m_csLock);
    // A null event is checked by Open, which then refuses to start.
    m_hStartedEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    m_hStopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    m_hOpenEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
}

CKtxInputDevice::~CKtxInputDevice() {
    Close();
    // Closing a handle we own can only fail for a handle that is not valid,
    // and there is nothing left to undo then.
    if (m_hStartedEvent != nullptr) {
        CloseHandle(m_hStartedEvent);
    }
    if (m_hStopEvent != nullptr) {
        CloseHandle(m_hStopEvent);
    }
    if (m_hOpenEvent != nullptr) {
        CloseHandle(m_hOpenEvent);
    }
    DeleteCriticalSection(&m_csLock);
}

bool CKtxInputDevice::Open() {
    Close();
    if (m_hStartedEvent == nullptr || m_hStopEvent == nullptr) {
        // Without these the watcher could be neither waited for nor stopped.
        return false;
    }
    {
        // ReadBlocks resets the event under the lock, possibly on another thread.
        CCriticalSectionGuard guard(m_csLock);
        m_hThresholdEvent = CreateEventW(nullptr, TRUE, FALSE, kThresholdEventName);
    }
    if (m_hThresholdEvent == nullptr) {
        Close();
        return false;
    }
    m_bStarted = false;
    if (!ResetEvent(m_hStartedEvent) || !ResetEvent(m_hStopEvent)) {
        Close();
        return false;
    }
    m_hWatchThread = CreateThread(nullptr, 0, DeviceWatchThread, this, 0, nullptr);
    if (m_hWatchThread == nullptr) {
        // No watcher will ever set the started event: report at once.
        Close();
        return false;
    }
    if (WaitForSingleObject(m_hStartedEvent, INFINITE) != WAIT_OBJECT_0 || !m_bStarted) {
        Close();
        return false;
    }
    return true;
}

void CKtxInputDevice::Close() {
    if (m_hWatchThread != nullptr) {
        // Open made sure the stop event exists, so the watcher will see it;
        // the waits and the close cannot fail on the handles we hold.
        SetEvent(m_hStopEvent);
        WaitForSingleObject(m_hWatchThread, INFINITE);
        CloseHandle(m_hWatchThread);
        m_hWatchThread = nullptr;
    }
    CCriticalSectionGuard guard(m_csLock);
    if (m_hThresholdEvent != nullptr) {
        CloseHandle(m_hThresholdEvent);
        m_hThresholdEvent = nullptr;
    }
}

bool CKtxInputDevice::IsOpen() const {
    return m_hDevice.load() != INVALID_HANDLE_VALUE;
}

bool CKtxInputDevice::WaitUntilOpen(DWORD dwWaitMs) const {
    if (m_hOpenEvent == nullptr) {
        Sleep(dwWaitMs); // no event to wait on: the caller looks again after the wait
    } else {
        (void)WaitForSingleObject(m_hOpenEvent, dwWaitMs);
    }
    return IsOpen();
}

void CKtxInputDevice::SetGains(int32_t nGain1, int32_t nGain2) {
    CCriticalSectionGuard guard(m_csLock);
    m_nGain1 = nGain1;
    m_nGain2 = nGain2 < 0 ? nGain1 : nGain2;
    if (IsOpen()) {
        ApplyInputPath(true);
    }
}

void CKtxInputDevice::SetInputMode(int32_t nMode, bool bOption) {
    CCriticalSectionGuard guard(m_csLock);
    const int32_t nPreviousMode = m_nInputMode;
    m_nInputMode = nMode;
    m_bInputOption = bOption;
    if (IsOpen()) {
        ApplyInputPath(false);
    }
    if (nPreviousMode == Ktx::kInputModeSwapped || nMode == Ktx::kInputModeSwapped) {
        // The format carries the channel bytes in the driver's order, which
        // has just changed.
        SetCaptureFormat(m_bCaptureFlag, m_nChannel1Setting, m_nChannel2Setting, m_nBlockSamples);
    }
}

void CKtxInputDevice::SetCaptureFormat(bool bCaptureFlag, uint8_t nChannel1Setting,
                                       uint8_t nChannel2Setting, int32_t nBlockSamples) {
    CCriticalSectionGuard guard(m_csLock);
    m_bCaptureFlag = bCaptureFlag;
    m_nChannel1Setting = nChannel1Setting;
    m_nChannel2Setting = nChannel2Setting;
    m_nBlockSamples = nBlockSamples;
    if (IsOpen()) {
        SendCaptureFormat();
    }
}

int32_t CKtxInputDevice::GetSampleRate() {
    return kSampleRate;
}

bool CKtxInputDevice::ReadBlocks(int16_t* pFirst, int16_t* pSecond, int32_t nBytes) {
    CCriticalSectionGuard guard(m_csLock);
    if (!IsOpen()) {
        ResetThresholdEvent();
        return false;
    }
    if (nBytes < 0) {
        // It would reach the driver as a size of nearly 4 GB.
        return false;
    }
    const size_t nSize = static_cast<size_t>(nBytes);
    const Ktx::BlockReadSlots slots =
        Ktx::ArrangeBlockRead(m_nInputMode, BufferOf(pFirst, nSize), BufferOf(pSecond, nSize));
    DWORD nReturned = 0;
    // The returned byte count is not examined: a driver that succeeds has
    // delivered a whole block. A failure (the driver went away under the
    // read) tells the caller that the buffers hold no new block.
    return DeviceIoControl(m_hDevice.load(), Ktx::kCodeReadBlock, slots.m_input.data(),
                           static_cast<DWORD>(slots.m_input.size()), slots.m_output.data(),
                           static_cast<DWORD>(slots.m_output.size()), &nReturned, nullptr) != FALSE;
}

bool CKtxInputDevice::ReadStampedBlocks(int16_t* pFirst, int16_t* pSecond, int32_t nBytes,
                                        Ktx::BlockStamp& stamp) {
    CCriticalSectionGuard guard(m_csLock);
    stamp = {};
    if (!ReadBlocks(pFirst, pSecond, nBytes)) {
        return false;
    }
    std::array<uint8_t, Ktx::kBlockStampBytes> bytes{};
    DWORD nReturned = 0;
    if (DeviceIoControl(m_hDevice.load(), Ktx::kCodeBlockStamp, nullptr, 0, bytes.data(),
                        Ktx::kBlockStampBytes, &nReturned, nullptr) != FALSE) {
        stamp = Ktx::DecodeBlockStamp(bytes).value_or(Ktx::BlockStamp{});
    }
    return true;
}

uint32_t CKtxInputDevice::StreamSerial() const {
    return m_nStreamSerial.load();
}

bool CKtxInputDevice::WriteRegister(int32_t nIndex, uint16_t nValue) {
    CCriticalSectionGuard guard(m_csLock);
    const auto nCode = Ktx::RegisterWriteCode(nIndex);
    if (!IsOpen() || !nCode) {
        return false;
    }
    BYTE value[kValueBytes] = {static_cast<BYTE>(nValue & 0xFF), static_cast<BYTE>(nValue >> 8)};
    return DeviceIoControl(m_hDevice.load(), *nCode, value, kValueBytes, nullptr, 0, nullptr,
                           nullptr) != FALSE;
}

bool CKtxInputDevice::ReadRegister(int32_t nIndex, uint16_t* pValue) {
    CCriticalSectionGuard guard(m_csLock);
    const auto nCode = Ktx::RegisterReadCode(nIndex);
    if (!IsOpen() || !nCode || pValue == nullptr) {
        return false;
    }
    return DeviceIoControl(m_hDevice.load(), *nCode, nullptr, 0, pValue, kValueBytes, nullptr,
                           nullptr) != FALSE;
}

uint16_t CKtxInputDevice::ReadStatusRegister() {
    CCriticalSectionGuard guard(m_csLock);
    const auto nCode = Ktx::RegisterReadCode(Ktx::kRegisterStatus);
    uint16_t nValue = 0;
    if (!IsOpen() || !nCode) {
        return nValue;
    }
    DWORD nReturned = 0;
    // The status is whatever the driver left in the value: a failed read
    // leaves the preset 0, which is what callers get when not open either.
    DeviceIoControl(m_hDevice.load(), *nCode, nullptr, 0, &nValue, kValueBytes, &nReturned,
                    nullptr);
    return nValue;
}

bool CKtxInputDevice::GetInfoText(CString& strText) {
    CCriticalSectionGuard guard(m_csLock);
    if (!IsOpen()) {
        strText.Empty();
        return false;
    }
    constexpr int kUnits = Ktx::kInformationTextUnits;
    LPWSTR pBuffer = strText.GetBuffer(kUnits);
    // Cleared first: the buffer keeps the string's old text, which a driver
    // that writes less must not leave behind.
    std::fill_n(pBuffer, kUnits, u'\0');
    const BOOL bResult = DeviceIoControl(m_hDevice.load(), Ktx::kCodeInformationText, nullptr, 0,
                                         pBuffer, Ktx::kInformationTextBytes, nullptr, nullptr);
    // The text ends at its first zero, or at the end of what the driver was
    // given when it sent none.
    const auto nLength = std::find(pBuffer, pBuffer + kUnits, u'\0') - pBuffer;
    strText.ReleaseBuffer(static_cast<int>(nLength));
    return bResult != FALSE;
}

bool CKtxInputDevice::GetInfoBlock(BYTE* pBlock) {
    if (pBlock == nullptr) {
        return false;
    }
    CCriticalSectionGuard guard(m_csLock);
    if (!IsOpen()) {
        std::memset(pBlock, 0, Ktx::kInformationBlockBytes);
        return false;
    }
    return DeviceIoControl(m_hDevice.load(), Ktx::kCodeInformationBlock, nullptr, 0, pBlock,
                           Ktx::kInformationBlockBytes, nullptr, nullptr) != FALSE;
}

DWORD CKtxInputDevice::DeviceWatchThread(LPVOID pParameter) {
    return static_cast<CKtxInputDevice*>(pParameter)->WatchDevice();
}

DWORD CKtxInputDevice::WatchDevice() {
    m_bStarted = false;
    // On the watcher's own stack: it cannot fail for want of memory.
    MessageBuffer buffer{};
    MSGQUEUEOPTIONS options = {sizeof(MSGQUEUEOPTIONS), MSGQUEUE_NOPRECOMMIT, 0, kMessageBytes,
                               TRUE};
    const HANDLE hQueue = CreateMsgQueue(nullptr, &options);
    const HANDLE hNotifications =
        hQueue != nullptr ? RequestDeviceNotifications(&DEVCLASS_STREAM_DRIVER, hQueue, TRUE)
                          : nullptr;
    if (hNotifications == nullptr) {
        if (hQueue != nullptr) {
            CloseMsgQueue(hQueue);
        }
        // Open checked that this event exists; setting it cannot fail.
        SetEvent(m_hStartedEvent);
        return 1;
    }
    m_bStarted = true;
    SetEvent(m_hStartedEvent);

    RunWatchLoop(hQueue, buffer);

    {
        CCriticalSectionGuard guard(m_csLock);
        if (IsOpen()) {
            DetachDriver();
        }
    }
    // Both handles are ours and valid; a failure would leave nothing to undo.
    StopDeviceNotifications(hNotifications);
    CloseMsgQueue(hQueue);
    return 0;
}

void CKtxInputDevice::RunWatchLoop(HANDLE hQueue, MessageBuffer& buffer) {
    // The stop event comes first, so that a stream of notifications cannot
    // hold off Close.
    const HANDLE handles[] = {m_hStopEvent, hQueue};
    for (;;) {
        const DWORD dwWait = WaitForMultipleObjects(2, handles, FALSE, kWatchdogPeriodMs);
        if (dwWait == WAIT_TIMEOUT) {
            CheckWatchdog();
        } else if (dwWait == WAIT_OBJECT_0 + 1) {
            HandleMessage(hQueue, buffer);
        } else {
            return; // the stop event, or a wait that failed
        }
    }
}

void CKtxInputDevice::HandleMessage(HANDLE hQueue, MessageBuffer& buffer) {
    buffer.fill(0);
    DWORD nRead = 0;
    DWORD dwFlags = 0;
    if (!ReadMsgQueue(hQueue, buffer.data(), kMessageBytes, &nRead, 0, &dwFlags)) {
        return;
    }
    const auto record = std::span<const BYTE>(buffer.data(), std::min(nRead, kMessageBytes));
    const DeviceEvent event = ReadDeviceEvent(record, kDeviceName);
    if (event == DeviceEvent::None) {
        return;
    }
    CCriticalSectionGuard guard(m_csLock);
    if (event == DeviceEvent::Arrived) {
        AttachDriver();
    } else if (IsOpen()) {
        DetachDriver();
    }
}

void CKtxInputDevice::CheckWatchdog() {
    CCriticalSectionGuard guard(m_csLock);
    const auto nCode = Ktx::RegisterReadCode(Ktx::kRegisterWatchdog);
    if (!IsOpen() || !nCode) {
        return;
    }
    uint16_t nValue = 0;
    DWORD nReturned = 0;
    const BOOL bRead = DeviceIoControl(m_hDevice.load(), *nCode, nullptr, 0, &nValue, kValueBytes,
                                       &nReturned, nullptr);
    // Only a value actually read proves a reset; a failed read may be a
    // passing fault and changes nothing.
    if (bRead && nValue != Ktx::kWatchdogMarker) {
        // Hardware that lost its set-up: the blocks before and after need
        // not follow each other.
        ++m_nStreamSerial;
        InitializeDevice();
    }
}

void CKtxInputDevice::AttachDriver() {
    if (IsOpen()) {
        // An arrival without a removal before it: the old handle may belong
        // to a device that is gone. Keep exactly one, the new one.
        DetachDriver();
    }
    // A new stream; counted before the handle is seen, so that a reader that
    // finds the device open already holds the new count.
    ++m_nStreamSerial;
    m_hDevice = CreateFileW(kDeviceName, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (IsOpen() && m_hOpenEvent != nullptr) {
        SetEvent(m_hOpenEvent);
    }
    ResetThresholdEvent();
    InitializeDevice();
}

void CKtxInputDevice::DetachDriver() {
    const HANDLE hDevice = m_hDevice.exchange(INVALID_HANDLE_VALUE);
    if (m_hOpenEvent != nullptr) {
        ResetEvent(m_hOpenEvent);
    }
    ++m_nStreamSerial;
    // The handle is forgotten either way; a failed close leaves nothing to undo.
    CloseHandle(hDevice);
    ResetThresholdEvent();
}

void CKtxInputDevice::ResetThresholdEvent() {
    if (m_hThresholdEvent != nullptr) {
        // Nothing in the program waits on the event, so a failed reset
        // matters to no one.
        ResetEvent(m_hThresholdEvent);
    }
}

void CKtxInputDevice::ApplyInputPath(bool bFineWords) {
    // An invalid stored gain is reset to 0 here, and stays so.
    const Ktx::InputPathWrites writes = Ktx::BuildInputPathWrites(
        this, bFineWords ? Ktx::FineWords::Include : Ktx::FineWords::Omit);
    for (const Ktx::RegisterWrite& write : writes) {
        // Not checked, by design: none of the operations that apply the path
        // reports a result, and hardware that has lost its whole set-up is
        // caught by the watchdog and set up again.
        WriteRegister(write.m_nIndex, write.m_nValue);
    }
}

void CKtxInputDevice::InitializeDevice() {
    CCriticalSectionGuard guard(m_csLock);
    if (!IsOpen()) {
        return;
    }
    ApplyInputPath(true);
    for (const uint16_t nWord : Ktx::kHardwareControlWords) {
        WriteRegister(Ktx::kRegisterControlPort, nWord); // unchecked, as in ApplyInputPath
    }
    SetCaptureFormat(m_bCaptureFlag, m_nChannel1Setting, m_nChannel2Setting, m_nBlockSamples);
    // Written last: it tells the watchdog that the whole set-up went out.
    WriteRegister(Ktx::kRegisterWatchdog, Ktx::kWatchdogMarker);
}

Ktx::DeviceSettings CKtxInputDevice::StoredSettings() const {
    return *this;
}

void CKtxInputDevice::SendCaptureFormat() {
    Ktx::CaptureFormatPayload payload = Ktx::BuildCaptureFormat(StoredSettings());
    // The operation reports nothing: a format the driver refuses shows up
    // as block reads that fail, which the capture loop already tolerates.
    DeviceIoControl(m_hDevice.load(), Ktx::kCodeSetCaptureFormat, payload.data(),
                    Ktx::kCaptureFormatBytes, nullptr, 0, nullptr, nullptr);
}
