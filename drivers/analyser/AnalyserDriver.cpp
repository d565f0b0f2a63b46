/*
 * Each open asks the factory for a new source and pairs it with the one hardware state made at
 * construction, so every handle shares the same registers. Install and remove go through the
 * device table under the analyser's name.
 */
#include "drivers/analyser/AnalyserDriver.h"

#include "drivers/analyser/AnalyserFile.h"
#include "platform/devio/DevIo.h"

CAnalyserDriver::CAnalyserDriver(SampleSourceFactory makeSource)
    : m_makeSource(std::move(makeSource)), m_pHardware(std::make_shared<CAnalyserHardware>()) {}

std::unique_ptr<CStreamFile> CAnalyserDriver::OpenFile(DWORD, DWORD) {
    // This code is reported when the factory refuses without writing a reason.
    DWORD dwError = ERROR_GEN_FAILURE;
    auto pSource = m_makeSource(&dwError);
    if (!pSource) {
        SetLastError(dwError);
        return nullptr;
    }
    return std::make_unique<CAnalyserFile>(m_pHardware, std::move(pSource));
}

void CAnalyserDriver::ResetHardware() {
    m_pHardware->Reset();
}

bool InstallAnalyser(std::shared_ptr<CAnalyserDriver> pDriver) {
    return pDriver != nullptr &&
           ActivateStreamDevice(Ktx::kDeviceName, std::move(pDriver), DEVCLASS_STREAM_DRIVER);
}

bool RemoveAnalyser(const std::shared_ptr<CAnalyserDriver>& pDriver) {
    return pDriver != nullptr && DeactivateStreamDevice(Ktx::kDeviceName, pDriver);
}
