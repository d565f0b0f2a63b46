// The program's input device. The analyser is the hardware; its stream
// driver stands under the device name "KTX1:", and CKtxInputDevice talks to
// the analyser through that driver. The driver may come and go while the
// program runs, so Open only starts a watcher thread; the
// watcher opens the driver when it arrives, sets the hardware up (again
// after every arrival, and whenever the 500 ms watchdog read shows that the
// hardware lost its set-up) and closes it when it leaves. Settings made
// while the driver is absent are stored and sent at the next arrival.
//
// Every operation that reaches the driver holds m_csLock, a re-entrant lock,
// for its whole duration; IsOpen only polls the handle. Open and Close are
// meant for one thread at a time (the capture thread, or the owner when it
// destroys the object).
#pragma once

#include "device/InputDevice.h"
#include "device/protocol/Protocol.h"
#include "platform/kernel/Kernel.h"

#include <array>
#include <atomic>

class CKtxInputDevice : public CInputDevice {
public:
    static constexpr LPCWSTR kDeviceName = Ktx::kDeviceName;
    static constexpr LPCWSTR kThresholdEventName = u"evKTXThreshold";
    static constexpr int32_t kSampleRate = Ktx::kSampleRate;
    static constexpr DWORD kWatchdogPeriodMs = 500;
    static constexpr DWORD kMessageBytes = 160;

    CKtxInputDevice();
    ~CKtxInputDevice() override;

    bool Open() override;
    void Close() override;
    bool IsOpen() const override;
    bool WaitUntilOpen(DWORD dwWaitMs) const override;
    void SetGains(int32_t nGain1, int32_t nGain2) override;
    void SetInputMode(int32_t nMode, bool bOption) override;
    void SetCaptureFormat(bool bCaptureFlag, uint8_t nChannel1Setting, uint8_t nChannel2Setting,
                          int32_t nBlockSamples) override;
    int32_t GetSampleRate() override;
    bool ReadBlocks(int16_t* pFirst, int16_t* pSecond, int32_t nBytes) override;
    bool WriteRegister(int32_t nIndex, uint16_t nValue) override;
    bool ReadRegister(int32_t nIndex, uint16_t* pValue) override;
    uint16_t ReadStatusRegister() override;
    bool GetInfoText(CString& strText) override;
    bool GetInfoBlock(BYTE* pBlock) override;

    // Changes whenever the stream of blocks may have broken: the driver
    // arrived or left, or the hardware was set up again. Two successful
    // block reads that saw the same value before and after themselves are
    // consecutive blocks of one stream, so a caller can tell a gap that no
    // failed read reported (a removal and arrival between two reads).
    uint32_t StreamSerial() const;

    // ReadBlocks, and on success where the block lies in the driver's
    // stream (see Ktx::BlockStamp) in stamp, read under the same lock so
    // that no other read comes between; a driver that cannot say leaves
    // run 0 there.
    bool ReadStampedBlocks(int16_t* pFirst, int16_t* pSecond, int32_t nBytes,
                           Ktx::BlockStamp& stamp);

private:
    using MessageBuffer = std::array<BYTE, kMessageBytes>;

    static DWORD DeviceWatchThread(LPVOID pParameter);
    DWORD WatchDevice();
    void RunWatchLoop(HANDLE hQueue, MessageBuffer& buffer);
    void HandleMessage(HANDLE hQueue, MessageBuffer& buffer);
    void CheckWatchdog();

    // With m_csLock held.
    void AttachDriver();
    void DetachDriver();
    void ResetThresholdEvent();
    void ApplyInputPath(bool bFineWords);
    void InitializeDevice();
    Ktx::DeviceSettings StoredSettings() const;
    void SendCaptureFormat();

    HANDLE m_hStartedEvent = nullptr;
    // Manual-reset; set while a driver handle is open, for WaitUntilOpen.
    HANDLE m_hOpenEvent = nullptr;
    // Written by the watcher before it sets m_hStartedEvent, read by Open.
    std::atomic<bool> m_bStarted{false};
    HANDLE m_hStopEvent = nullptr;
    HANDLE m_hWatchThread = nullptr;
    CRITICAL_SECTION m_csLock;
    // Atomic because IsOpen reads it without the lock; it is only written
    // with the lock held.
    std::atomic<HANDLE> m_hDevice;
    // Written with the lock held, read without it.
    std::atomic<uint32_t> m_nStreamSerial{0};
};
