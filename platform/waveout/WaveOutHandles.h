// Private to the wave-out core: the open devices by handle.
#pragma once

#include "platform/waveout/WaveOut.h"
#include "platform/waveout/WaveOutBackend.h"
#include "platform/waveout/WaveOutDevice.h"

#include <memory>

namespace WaveOutHandles {

// The open device behind hwo, or null.
std::shared_ptr<CWaveOutDevice> FindDevice(HWAVEOUT hwo);
// Keeps an opened device under a new handle.
HWAVEOUT AddDevice(std::shared_ptr<CWaveOutDevice> pDevice);
void RemoveDevice(HWAVEOUT hwo);

} // namespace WaveOutHandles
