#include "drivers/sim/SimAnalyser.h"

#include "drivers/sim/SceneSource.h"

#include <mutex>

namespace {

// The simulated analyser that InstallSimAnalyser put in place.
struct Installation {
    std::mutex mutex;
    std::shared_ptr<CAnalyserDriver> pDriver;
};

Installation& TheInstallation() {
    static Installation* pInstallation = new Installation; // outlives threads ending at exit
    return *pInstallation;
}

} // namespace

std::shared_ptr<CAnalyserDriver> MakeSimAnalyser(std::shared_ptr<CAcousticScene> pScene) {
    return std::make_shared<CAnalyserDriver>(
        [pScene = std::move(pScene)](DWORD*) { return std::make_unique<CSceneSource>(pScene); });
}

bool InstallSimAnalyser(std::shared_ptr<CAcousticScene> pScene) {
    if (!pScene) {
        return false;
    }
    Installation& installation = TheInstallation();
    std::lock_guard guard(installation.mutex);
    if (installation.pDriver) {
        return false;
    }
    auto pDriver = MakeSimAnalyser(std::move(pScene));
    if (!InstallAnalyser(pDriver)) {
        return false;
    }
    installation.pDriver = std::move(pDriver);
    return true;
}

bool RemoveSimAnalyser() {
    Installation& installation = TheInstallation();
    std::lock_guard guard(installation.mutex);
    if (!installation.pDriver) {
        return false;
    }
    const bool bRemoved = RemoveAnalyser(installation.pDriver);
    installation.pDriver.reset();
    return bRemoved;
}

bool ResetSimAnalyser() {
    Installation& installation = TheInstallation();
    std::lock_guard guard(installation.mutex);
    if (!installation.pDriver) {
        return false;
    }
    installation.pDriver->SimulateHardwareReset();
    return true;
}
