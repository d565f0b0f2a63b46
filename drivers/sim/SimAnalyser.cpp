/*
 * Builds the analyser driver model whose source factory hands out scene sources over one shared
 * scene.
 */
#include "drivers/sim/SimAnalyser.h"

#include "drivers/sim/SceneSource.h"

std::shared_ptr<CAnalyserDriver> MakeSimAnalyser(std::shared_ptr<CAcousticScene> pScene,
                                                 std::shared_ptr<SimCaptureFaults> pFaults) {
    if (!pScene) {
        return nullptr;
    }
    return std::make_shared<CAnalyserDriver>(
        [pScene = std::move(pScene), pFaults = std::move(pFaults)](DWORD*) {
            // Each call makes a new source, and every source shares the captured pScene and
            // pFaults.
            return std::make_unique<CSceneSource>(pScene, pFaults);
        });
}
