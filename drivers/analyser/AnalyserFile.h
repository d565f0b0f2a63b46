// One open handle on an analyser: it answers every control code of the
// analyser's protocol on top of the shared hardware state, and takes its
// blocks from a sample source (the simulated room, an ALSA device).
//
// Implements: exact size checks for every request (a wrong size fails with
// ERROR_INVALID_PARAMETER and touches no buffer); the information text and
// block; register writes and reads; the capture format; block reads that
// wait for the source's next block of both channels and deliver it into the
// two buffers (channel 1 into the input slot and channel 2 into the output
// slot, the other way round when the mode words select mode 3);
// the stamp of the last block delivered (where it lies in the source's
// stream); cancellation, which makes a blocked read return FALSE at once with
// ERROR_OPERATION_ABORTED. A source's failure fails the read with the
// source's code and touches no buffer.
// Lacks: the threshold event (never signalled), overrun reporting, and any
// use of the returned byte count beyond setting it on success.
#pragma once

#include "drivers/analyser/AnalyserHardware.h"
#include "drivers/analyser/SampleSource.h"
#include "platform/devio/StreamDriver.h"

#include <memory>

class CAnalyserFile final : public CStreamFile {
public:
    CAnalyserFile(std::shared_ptr<CAnalyserHardware> pHardware,
                  std::unique_ptr<CSampleSource> pSource);

    BOOL IoControl(DWORD dwCode, BYTE* pIn, DWORD nInSize, BYTE* pOut, DWORD nOutSize,
                   DWORD* pBytesReturned) override;
    void Cancel() override;

private:
    BOOL GetInfoText(BYTE* pOut, DWORD* pBytesReturned) const;
    BOOL GetInfoBlock(BYTE* pOut, DWORD* pBytesReturned) const;
    BOOL WriteRegister(int nIndex, const BYTE* pIn);
    BOOL ReadRegister(int nIndex, BYTE* pOut, DWORD* pBytesReturned) const;
    BOOL SetCaptureFormat(const BYTE* pIn);
    BOOL GetBlockStamp(BYTE* pOut, DWORD* pBytesReturned) const;
    BOOL ReadBlock(BYTE* pIn, DWORD nInSize, BYTE* pOut, DWORD nOutSize, DWORD* pBytesReturned);

    const std::shared_ptr<CAnalyserHardware> m_pHardware;
    const std::unique_ptr<CSampleSource> m_pSource;
};
