// One open handle on the simulated analyser: it answers every control code
// of the analyser's protocol on top of the shared hardware state, and paces
// block reads by the platform clock.
//
// Implements: exact size checks for every request (a wrong size fails with
// ERROR_INVALID_PARAMETER and touches no buffer); the information text and
// block; register writes and reads; the capture format; block reads that
// wait until the next block of both channels is complete on the scene's
// timeline and render it into the two buffers (channel 1 into the input
// slot and channel 2 into the output slot, the other way round when the
// mode words select mode 3); a backlog of at most kBacklogBlocks complete
// blocks for a slow reader, the oldest dropped first; cancellation, which
// makes a blocked read return FALSE at once with ERROR_OPERATION_ABORTED.
// Lacks: the threshold event (never signalled), overrun reporting, and any
// use of the returned byte count beyond setting it on success.
#pragma once

#include "drivers/sim/SimAnalyserHardware.h"
#include "platform/devio/StreamDriver.h"

#include <condition_variable>
#include <memory>
#include <mutex>

class CSimAnalyserFile final : public CStreamFile {
public:
    // How many complete blocks a reader may fall behind before the oldest
    // are dropped.
    static constexpr int64_t kBacklogBlocks = 4;

    explicit CSimAnalyserFile(std::shared_ptr<CSimAnalyserHardware> pHardware);

    BOOL IoControl(DWORD dwCode, BYTE* pIn, DWORD nInSize, BYTE* pOut, DWORD nOutSize,
                   DWORD* pBytesReturned) override;
    void Cancel() override;

private:
    BOOL GetInfoText(BYTE* pOut, DWORD* pBytesReturned) const;
    BOOL GetInfoBlock(BYTE* pOut, DWORD* pBytesReturned) const;
    BOOL WriteRegister(int nIndex, const BYTE* pIn);
    BOOL ReadRegister(int nIndex, BYTE* pOut, DWORD* pBytesReturned) const;
    BOOL SetCaptureFormat(const BYTE* pIn);
    BOOL ReadBlock(BYTE* pIn, DWORD nInSize, BYTE* pOut, DWORD nOutSize, DWORD* pBytesReturned);

    // Picks the block to deliver and waits until it is complete; false when
    // cancelled. *pStart is the block's first timeline sample.
    bool WaitForBlock(int32_t nBlockSamples, int64_t* pStart);
    int64_t ClaimBlockLocked(int32_t nBlockSamples);
    void RenderBlock(int64_t nStart, int32_t nCount, BYTE* pChannel1, BYTE* pChannel2) const;

    const std::shared_ptr<CSimAnalyserHardware> m_pHardware;

    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_bCancelled = false;  // guarded by m_mutex
    int32_t m_nStreamBlock = 0; // the block length m_nNextBlock counts in
    int64_t m_nNextBlock = -1;  // next block to deliver; -1 before the first read
};
