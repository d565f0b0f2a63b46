#include "drivers/sim/SimAnalyser.h"

#include "drivers/sim/SceneSource.h"

std::shared_ptr<CAnalyserDriver> MakeSimAnalyser(std::shared_ptr<CAcousticScene> pScene) {
    if (!pScene) {
        return nullptr;
    }
    return std::make_shared<CAnalyserDriver>(
        [pScene = std::move(pScene)](DWORD*) { return std::make_unique<CSceneSource>(pScene); });
}
