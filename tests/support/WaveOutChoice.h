// Outputs chosen by name, for tests that switch between several in one
// process (the program puts its one output behind the wave mapper from the
// backend table, with SetWaveOutBackend). Each name holds a backend; the
// selected one stands behind WAVE_MAPPER.
#pragma once

#include "platform/waveout/WaveOutBackend.h"

#include <memory>
#include <string>
#include <string_view>

class CAcousticScene;

inline constexpr const char* kSimWaveOutName = "sim";
inline constexpr const char* kNullWaveOutName = "null";

// Registers pBackend under name, replacing any backend of that name (and
// behind the mapper, when that name is the selected one).
void RegisterWaveOutBackend(std::string_view name, std::shared_ptr<CWaveOutBackend> pBackend);
// Removes it (the mapper then has none, when it was the selected one);
// devices open on it keep it. False when no such name exists.
bool UnregisterWaveOutBackend(std::string_view name);
// Puts a registered backend behind WAVE_MAPPER. False (and the selection
// unchanged) when no backend has that name.
bool SelectWaveOutBackend(std::string_view name);
std::string SelectedWaveOutBackend();

// The simulated output on pScene under "sim"; false when pScene is null.
bool RegisterSimWaveOut(std::shared_ptr<CAcousticScene> pScene);
// The silent output under "null".
void RegisterNullWaveOut();
