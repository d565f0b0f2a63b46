// What makes each backend and lists its devices, one table per kind, row
// for row beside the named choices of drivers/config/Backends.h (the
// compiler holds the two in step). Adding a backend is its own folder, a
// row there and a row here.
#pragma once

#include "drivers/alsa/AlsaPcm.h"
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
    InputKind kind;
    // Puts the input in place behind "KTX1:". True with pInstalled null
    // when there is nothing to put; false with a one-line reason.
    bool (*install)(const BackendContext& context, std::unique_ptr<CInstalledBackend>& pInstalled,
                    std::string& error);
    DeviceLister list; // null: no devices to list
    bool bAlsa;        // reads the ALSA configuration
};

struct OutputBackend {
    OutputKind kind;
    // Makes the output to put behind the wave mapper; null with a one-line
    // reason.
    std::shared_ptr<CWaveOutBackend> (*make)(const BackendContext& context, std::string& error);
    DeviceLister list;
    bool bAlsa;
};

struct HostBackend {
    DisplayKind kind;
    // Null for a choice made definite first (auto).
    std::unique_ptr<CWindowHost> (*make)();
};

const InputBackend& InputBackendOf(InputKind kind);
const OutputBackend& OutputBackendOf(OutputKind kind);
const HostBackend& HostBackendOf(DisplayKind kind);

// Every listing the inputs and the outputs have, each once, in the tables'
// order; returns the first non-zero exit code, or 0.
int ListBackendDevices(std::FILE* pOut, const BackendContext& context);
