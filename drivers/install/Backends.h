// The backends, one table per kind: the analyser input, the audio output
// and the window host. A row is everything about its backend: how a user
// names it and what texts call it (its BackendNaming, which parsing, its
// errors and --help read through NamedBackends()), what makes it, and what
// lists its devices. Adding a backend is its own folder and a row here; a
// backend is known by its row's place, so it needs no name in the code.
#pragma once

#include "drivers/alsa/AlsaPcm.h"
#include "drivers/config/Backends.h"
#include "drivers/config/DriverConfig.h"

#include <cstdio>
#include <memory>
#include <span>
#include <string>

class CAcousticScene;
class CWaveOutBackend;
class CWindowHost;

// What a backend put in place; destroying it takes it out again.
class CInstalledBackend {
public:
    virtual ~CInstalledBackend() = default;
};

// What every backend is made from: the configuration, the scene the
// simulated devices share, and the ALSA configuration (null: the system's).
struct BackendContext {
    const DriverConfig& config;
    std::shared_ptr<CAcousticScene> pScene;
    AlsaConfigPtr pAlsaConfig;
};

// Prints a backend's devices; returns the exit code.
using DeviceLister = int (*)(std::FILE* pOut, const BackendContext& context);

struct InputBackend {
    BackendNaming naming;
    // Puts the input in place behind "KTX1:". True with pInstalled null
    // when there is nothing to put; false with a one-line reason.
    bool (*install)(const BackendContext& context, std::unique_ptr<CInstalledBackend>& pInstalled,
                    std::string& error);
    DeviceLister list = nullptr; // null: no devices to list
    bool bAlsa = false;          // reads the ALSA configuration
};

struct OutputBackend {
    BackendNaming naming;
    // Makes the output to put behind the wave mapper; null with a one-line
    // reason.
    std::shared_ptr<CWaveOutBackend> (*make)(const BackendContext& context, std::string& error);
    DeviceLister list = nullptr;
    bool bAlsa = false;
};

struct HostBackend {
    BackendNaming naming;
    // Null for a choice made definite first (auto).
    std::unique_ptr<CWindowHost> (*make)() = nullptr;
};

// Every kind's naming, for the parser and the texts that list the choices.
const BackendNames& NamedBackends();
inline std::span<const BackendNaming> InputChoices() {
    return NamedBackends().inputs;
}
inline std::span<const BackendNaming> OutputChoices() {
    return NamedBackends().outputs;
}
inline std::span<const BackendNaming> DisplayChoices() {
    return NamedBackends().displays;
}

const InputBackend& InputBackendOf(InputKind kind);
const OutputBackend& OutputBackendOf(OutputKind kind);
const HostBackend& HostBackendOf(DisplayKind kind);

// Every listing the inputs and the outputs have, each once, in the tables'
// order; returns the first non-zero exit code, or 0.
int ListBackendDevices(std::FILE* pOut, const BackendContext& context);
