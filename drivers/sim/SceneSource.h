// The simulated analyser's sample source: blocks of what the two
// microphones of the acoustic scene hear, paced by the platform clock.
//
// Implements: waiting until the next block is complete on the scene's
// timeline (a clock speed change during the wait is honoured); a backlog of
// at most Ktx::kBacklogBlocks complete blocks for a slow reader, the oldest
// dropped first; cancellation; the scene's two delays as information words.
// Lacks: failures (the scene never leaves on its own).
#pragma once

#include "drivers/analyser/SampleSource.h"
#include "drivers/scene/AcousticScene.h"

#include <condition_variable>
#include <memory>
#include <mutex>

class CSceneSource final : public CSampleSource {
public:
    explicit CSceneSource(std::shared_ptr<CAcousticScene> pScene);

    DWORD WaitForBlock(int32_t nSamples) override;
    void DeliverBlock(BYTE* pChannel1, BYTE* pChannel2, int32_t nSamples) override;
    void Cancel() override;
    std::u16string_view Description() const override;
    std::array<uint32_t, 2> InfoWords() const override;

private:
    int64_t ClaimBlockLocked(int32_t nSamples);

    const std::shared_ptr<CAcousticScene> m_pScene;

    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_bCancelled = false;  // guarded by m_mutex
    int32_t m_nStreamBlock = 0; // the block length m_nNextBlock counts in
    int64_t m_nNextBlock = -1;  // next block to deliver; -1 before the first wait
    int64_t m_nReadyStart = 0;  // first timeline sample of the block waited for
};
