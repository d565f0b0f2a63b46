// Private to the wave-out core: the open devices by handle and the backend
// behind the wave mapper.
#pragma once

#include "platform/waveout/WaveOut.h"
#include "platform/waveout/WaveOutBackend.h"
#include "platform/waveout/WaveOutDevice.h"

#include <memory>

namespace WaveOutRegistry {

// The open device behind hwo, or null.
std::shared_ptr<CWaveOutDevice> FindDevice(HWAVEOUT hwo);
// The selected backend, or null when none is selected.
std::shared_ptr<CWaveOutBackend> MapperBackend();
// Registers an opened device under a new handle.
HWAVEOUT AddDevice(std::shared_ptr<CWaveOutDevice> pDevice);
void RemoveDevice(HWAVEOUT hwo);

} // namespace WaveOutRegistry
