// A fake "KTX1:" for the capture loop's tests: each block read takes the
// next scripted pair of blocks, or waits until the test supplies one. Reads
// can be made to deliver nothing, or to never return until cancelled.
// Register writes succeed and the watchdog reads its marker back, so the
// device object never re-initialises on its own.
//
// It allocates nothing while answering, so that a test can count the
// capture thread's allocations.
#pragma once

#include "engine/analysis/CaptureFormat.h"
#include "platform/devio/StreamDriver.h"

#include <array>
#include <condition_variable>
#include <mutex>

using Block = std::array<int16_t, kBlockSamples>;

class CScriptedDriver final : public CStreamDriver {
public:
    enum class Mode { Deliver, Fail, Hang };

    std::unique_ptr<CStreamFile> OpenFile(DWORD dwAccess, DWORD dwShareMode) override;

    // Queues one pair for the next read (channel 1, channel 2).
    void Push(const Block& channel1, const Block& channel2);
    void SetMode(Mode mode);
    // Until nReads reads have returned and the next one is waiting: by then
    // the capture loop has finished with every block before it.
    bool WaitForReads(int nReads);
    int ReadsReturned();

    // Whether the calling thread has made a block read: the capture thread.
    static bool OnCaptureThread();

    BOOL Read(BYTE* pFirst, DWORD nFirst, BYTE* pSecond, DWORD nSecond, const bool& bCancelled);
    std::mutex m_mutex;
    std::condition_variable m_cv;

private:
    static constexpr int kCapacity = 32;
    std::array<Block, kCapacity> m_queue1{};
    std::array<Block, kCapacity> m_queue2{};
    int m_nHead = 0;
    int m_nCount = 0;
    int m_nReturned = 0;
    bool m_bWaiting = false;
    Mode m_mode = Mode::Deliver;
};
