// The simulated analyser's sample source: blocks of what the two
// microphones of the acoustic scene hear, paced by the platform clock.
//
// Implements: waiting until the next block is complete on the scene's
// timeline (a clock speed change during the wait is honoured); a backlog of
// at most Ktx::kBacklogBlocks complete blocks for a slow reader, the oldest
// dropped first (the blocks' stamps show the frames skipped); a new run of
// stamps whenever the block length changes; cancellation; the scene's two delays as information
// words; capture faults on demand (a lost block, a restart).
// Lacks: other failures (the scene never leaves on its own).
#pragma once

#include "drivers/analyser/SampleSource.h"
#include "drivers/scene/AcousticScene.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

// Capture faults on demand, shared by a simulated analyser's sources: each
// count is taken by the next block wait of any of them.
struct SimCaptureFaults {
    // A block lost as an overrun loses it: the stream goes on past it.
    std::atomic<int> nLostBlocks{0};
    // The stream started again, as after a recovery: a new run of stamps.
    std::atomic<int> nRestarts{0};
};

class CSceneSource final : public CSampleSource {
public:
    explicit CSceneSource(std::shared_ptr<CAcousticScene> pScene,
                          std::shared_ptr<SimCaptureFaults> pFaults = nullptr);

    DWORD WaitForBlock(int32_t nSamples) override;
    void DeliverBlock(BYTE* pChannel1, BYTE* pChannel2, int32_t nSamples) override;
    void Cancel() override;
    std::u16string_view Description() const override;
    std::array<uint32_t, 2> InfoWords() const override;
    Ktx::BlockStamp LastStamp() const override;

private:
    int64_t ClaimBlockLocked(int32_t nSamples);

    void TakeFaultsLocked(int64_t& nBlock);

    const std::shared_ptr<CAcousticScene> m_pScene;
    const std::shared_ptr<SimCaptureFaults> m_pFaults; // may be null

    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_bCancelled = false;  // guarded by m_mutex
    int32_t m_nStreamBlock = 0; // the block length m_nNextBlock counts in
    int64_t m_nNextBlock = -1;  // next block to deliver; -1 before the first wait
    int64_t m_nReadyStart = 0;  // first timeline sample of the block waited for
    uint32_t m_nRun = 0;        // counts the block length's changes: each starts a run
    int64_t m_nRunStart = 0;    // the timeline sample the run began at
};
