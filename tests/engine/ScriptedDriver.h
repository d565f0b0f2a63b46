// A fake "KTX1:" for the capture loop's tests: each block read takes the
// next scripted pair of blocks, or waits until the test supplies one. Reads
// can be made to deliver nothing, or to never return until cancelled.
// Each delivered block is stamped: one run, frames following each other
// from kFirstFrame on, each frame captured at the platform time of its index
// (frame n at n / 44100 s); a test can make a hole (frames skipped, a new
// run) or leave blocks unstamped.
// Register writes succeed and the watchdog reads its marker back, so the
// device object never re-initialises on its own.
//
// It allocates nothing while answering, so that a test can count the
// capture thread's allocations.
#pragma once

#include "device/protocol/Protocol.h"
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

    static constexpr uint64_t kFirstFrame = 100 * kBlockSamples; // a stream running for a while

    // Queues one pair for the next read (channel 1, channel 2).
    void Push(const Block& channel1, const Block& channel2);
    void SetMode(Mode mode);
    // Until nReads reads have returned and the next one is waiting: by then
    // the capture loop has finished with every block before it.
    bool WaitForReads(int nReads);
    int ReadsReturned();
    // The next block's stamp: nFrames further on than it would be, in a new
    // run starting at nFirstFrame, or none at all.
    void SkipFrames(uint64_t nFrames);
    void NewRun(uint64_t nFirstFrame);
    void SetStamped(bool bStamped);
    // The stamp of the block the next read delivers.
    uint64_t NextFrame();
    // What the stamp request answers: the last delivered block's.
    BOOL Stamp(BYTE* pOut, DWORD nOut);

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
    uint32_t m_nRun = 1;
    uint64_t m_nNextFrame = kFirstFrame;
    bool m_bStamped = true;
    std::array<uint8_t, Ktx::kBlockStampBytes> m_lastStamp{}; // run 0 until a delivery
};
