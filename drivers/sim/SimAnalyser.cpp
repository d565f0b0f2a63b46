#include "drivers/sim/SimAnalyser.h"

#include "drivers/sim/SimAnalyserFile.h"
#include "platform/devio/DevIo.h"

#include <mutex>

namespace {

// The one installed instance: the device name is process-wide.
struct Installation {
    std::mutex mutex;
    std::shared_ptr<CSimAnalyser> pDriver;
};

Installation& TheInstallation() {
    static Installation installation;
    return installation;
}

} // namespace

CSimAnalyser::CSimAnalyser(std::shared_ptr<CAcousticScene> pScene)
    : m_pHardware(std::make_shared<CSimAnalyserHardware>(std::move(pScene))) {}

std::unique_ptr<CStreamFile> CSimAnalyser::OpenFile(DWORD, DWORD) {
    return std::make_unique<CSimAnalyserFile>(m_pHardware);
}

void CSimAnalyser::SimulateHardwareReset() {
    m_pHardware->Reset();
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
    auto pDriver = std::make_shared<CSimAnalyser>(std::move(pScene));
    if (!ActivateStreamDevice(kSimAnalyserName, pDriver, DEVCLASS_STREAM_DRIVER)) {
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
    installation.pDriver.reset();
    // Nothing else can hold the name while ours does, so this removes ours.
    return DeactivateStreamDevice(kSimAnalyserName);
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
