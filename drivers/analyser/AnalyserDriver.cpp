#include "drivers/analyser/AnalyserDriver.h"

#include "drivers/analyser/AnalyserFile.h"
#include "platform/devio/DevIo.h"

#include <mutex>

namespace {

// The driver under the device name: the name is process-wide.
struct Installation {
    std::mutex mutex;
    std::shared_ptr<CAnalyserDriver> pDriver;
};

Installation& TheInstallation() {
    static Installation* pInstallation = new Installation; // outlives threads ending at exit
    return *pInstallation;
}

} // namespace

CAnalyserDriver::CAnalyserDriver(SampleSourceFactory makeSource)
    : m_makeSource(std::move(makeSource)), m_pHardware(std::make_shared<CAnalyserHardware>()) {}

std::unique_ptr<CStreamFile> CAnalyserDriver::OpenFile(DWORD, DWORD) {
    DWORD dwError = ERROR_GEN_FAILURE;
    auto pSource = m_makeSource(&dwError);
    if (!pSource) {
        SetLastError(dwError);
        return nullptr;
    }
    return std::make_unique<CAnalyserFile>(m_pHardware, std::move(pSource));
}

void CAnalyserDriver::SimulateHardwareReset() {
    m_pHardware->Reset();
}

bool InstallAnalyser(std::shared_ptr<CAnalyserDriver> pDriver) {
    if (!pDriver) {
        return false;
    }
    Installation& installation = TheInstallation();
    std::lock_guard guard(installation.mutex);
    if (installation.pDriver ||
        !ActivateStreamDevice(Ktx::kDeviceName, pDriver, DEVCLASS_STREAM_DRIVER)) {
        return false;
    }
    installation.pDriver = std::move(pDriver);
    return true;
}

bool RemoveAnalyser(const std::shared_ptr<CAnalyserDriver>& pDriver) {
    Installation& installation = TheInstallation();
    std::lock_guard guard(installation.mutex);
    if (!pDriver || installation.pDriver != pDriver) {
        return false;
    }
    installation.pDriver.reset();
    // Nothing else can hold the name while ours does, so this removes ours.
    return DeactivateStreamDevice(Ktx::kDeviceName);
}
