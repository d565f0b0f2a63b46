// The input-device interface that the engine's capture thread talks to.
// It holds the last requested settings, which outlive the driver's comings
// and goings, and the threshold event that the driver may signal.
#pragma once

#include "device/protocol/Protocol.h"
#include "platform/afx/CString.h"
#include "platform/kernel/WinTypes.h"

#include <cstdint>

// The stored settings are the protocol's own record, so that the words sent
// to the driver are built from exactly what was requested.
class CInputDevice : protected Ktx::DeviceSettings {
public:
    virtual ~CInputDevice();

    virtual bool Open() = 0;
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
    // Waits at most dwWaitMs for the device to be open, and says whether it
    // is: a caller waiting for the analyser wakes as it arrives, not at its
    // next look.
    virtual bool WaitUntilOpen(DWORD dwWaitMs) const = 0;
    // A negative second gain means "the same as the first".
    virtual void SetGains(int32_t nGain1, int32_t nGain2) = 0;
    virtual void SetInputMode(int32_t nMode, bool bOption) = 0;
    virtual void SetCaptureFormat(bool bCaptureFlag, uint8_t nChannel1Setting,
                                  uint8_t nChannel2Setting, int32_t nBlockSamples) = 0;
    virtual int32_t GetSampleRate() = 0;
    // Fills both buffers with the next block of each channel; nBytes is the
    // size of each buffer. True when a block was delivered; false leaves the
    // buffers holding what they held, which is no new block, so that a caller
    // never takes the previous block for the next one.
    virtual bool ReadBlocks(int16_t* pFirst, int16_t* pSecond, int32_t nBytes) = 0;
    // An implementation without registers has none to write or read.
    virtual bool WriteRegister(int32_t nIndex, uint16_t nValue);
    virtual bool ReadRegister(int32_t nIndex, uint16_t* pValue);
    virtual uint16_t ReadStatusRegister() = 0;
    virtual bool GetInfoText(CString& strText) = 0;
    virtual bool GetInfoBlock(BYTE* pBlock) = 0;

protected:
    CInputDevice() = default;
    CInputDevice(const CInputDevice&) = delete;
    CInputDevice& operator=(const CInputDevice&) = delete;

    HANDLE m_hThresholdEvent = nullptr;
};
