#include "drivers/install/Backends.h"

#include "drivers/alsa/AlsaAnalyser.h"
#include "drivers/alsa/AlsaDevices.h"
#include "drivers/alsa/AlsaWaveOut.h"
#include "drivers/analyser/AnalyserDriver.h"
#include "drivers/config/Backends.h"
#include "drivers/headless/HeadlessHost.h"
#include "drivers/install/DeviceChoice.h"
#include "drivers/null/NullWaveOut.h"
#include "drivers/sdl/SdlHost.h"
#include "drivers/sim/SimAnalyser.h"
#include "drivers/sim/SimWaveOut.h"
#include "measure/TextCatalog.h"

#include <algorithm>
#include <iterator>
#include <string_view>

namespace {

// A driver installed as "KTX1:", taken out when this goes.
class CInstalledAnalyser : public CInstalledBackend {
public:
    explicit CInstalledAnalyser(std::shared_ptr<CAnalyserDriver> pDriver)
        : m_pDriver(std::move(pDriver)) {}
    ~CInstalledAnalyser() override {
        (void)RemoveAnalyser(m_pDriver); // false when something took it out, which is fine
    }

private:
    std::shared_ptr<CAnalyserDriver> m_pDriver;
};

// The ALSA input, whose destruction stops its watcher and takes it out.
class CInstalledAlsaInput : public CInstalledBackend {
public:
    explicit CInstalledAlsaInput(std::unique_ptr<CAlsaAnalyser> pAnalyser)
        : m_pAnalyser(std::move(pAnalyser)) {}

private:
    std::unique_ptr<CAlsaAnalyser> m_pAnalyser;
};

bool InstallSimInput(const BackendContext& context, std::unique_ptr<CInstalledBackend>& pInstalled,
                     std::string& error) {
    auto pDriver = MakeSimAnalyser(context.pScene);
    if (!InstallAnalyser(pDriver)) {
        error = UserText(TextId::SimAnalyserNotInstalled);
        return false;
    }
    pInstalled = std::make_unique<CInstalledAnalyser>(std::move(pDriver));
    return true;
}

bool InstallNoInput(const BackendContext&, std::unique_ptr<CInstalledBackend>&, std::string&) {
    return true;
}

bool InstallAlsaInput(const BackendContext& context, std::unique_ptr<CInstalledBackend>& pInstalled,
                      std::string& error) {
    const DriverConfig& config = context.config;
    // A card may come later; a sound server that is not running will not,
    // and its name would only read as a missing analyser.
    error = SoundServerProblem(config.inputPcm, true, context.pAlsaConfig);
    if (!error.empty()) {
        return false;
    }
    auto pAnalyser = std::make_unique<CAlsaAnalyser>(config.inputPcm, context.pAlsaConfig);
    if (!pAnalyser->Start(error)) {
        // The analyser names the variable; the choice may have come from
        // the command line or the user's file.
        constexpr std::string_view kVariable = "TARVO_INPUT: ";
        if (error.rfind(kVariable, 0) == 0) {
            error = config.inputFrom + ": " + error.substr(kVariable.size());
        }
        return false;
    }
    pInstalled = std::make_unique<CInstalledAlsaInput>(std::move(pAnalyser));
    return true;
}

std::shared_ptr<CWaveOutBackend> MakeSimOutput(const BackendContext& context, std::string& error) {
    if (!context.pScene) {
        error = UserText(TextId::SimOutputNoRoom);
        return nullptr;
    }
    return std::make_shared<CSimWaveOutBackend>(context.pScene);
}

std::shared_ptr<CWaveOutBackend> MakeNullOutput(const BackendContext&, std::string&) {
    return std::make_shared<CNullWaveOutBackend>();
}

std::shared_ptr<CWaveOutBackend> MakeAlsaOutput(const BackendContext& context, std::string& error) {
    const DriverConfig& config = context.config;
    // An unknown name is a mistake to say now; an absent device only fails
    // the open of a measurement, in the program's error box. A definition
    // that ALSA refuses is a mistake as well.
    const AlsaOpenResult probe =
        OpenAlsaPcm(config.outputPcm, SND_PCM_STREAM_PLAYBACK, context.pAlsaConfig);
    // A sound server that cannot answer is said as such first.
    if (!probe.pPcm) {
        error = SoundServerProblem(config.outputPcm, false, context.pAlsaConfig);
    }
    if (error.empty()) {
        error = ConfigMistake(config.outputFrom.c_str(), config.outputPcm, probe);
    }
    if (!error.empty()) {
        return nullptr;
    }
    return std::make_shared<CAlsaWaveOutBackend>(config.outputPcm, context.pAlsaConfig);
}

int PrintAlsaList(std::FILE* pOut, const BackendContext& context) {
    return PrintAlsaDevices(pOut, context.pAlsaConfig);
}

std::unique_ptr<CWindowHost> MakeHeadlessHost() {
    return std::make_unique<CHeadlessHost>();
}

// Row for row as drivers/config/Backends.cpp names them.
constexpr InputBackend kInputBackends[] = {
    {InputKind::Sim, &InstallSimInput, nullptr, false},
    {InputKind::None, &InstallNoInput, nullptr, false},
    {InputKind::Alsa, &InstallAlsaInput, &PrintAlsaList, true},
};

constexpr OutputBackend kOutputBackends[] = {
    {OutputKind::Sim, &MakeSimOutput, nullptr, false},
    {OutputKind::Null, &MakeNullOutput, nullptr, false},
    {OutputKind::Alsa, &MakeAlsaOutput, &PrintAlsaList, true},
};

constexpr HostBackend kHostBackends[] = {
    {DisplayKind::Auto, nullptr},
    {DisplayKind::Sdl, &MakeSdlHost},
    {DisplayKind::Headless, &MakeHeadlessHost},
};

// Each table follows its kind's enumeration row for row, as the named
// choices do, so that a kind indexes its row and a row missing on either
// side fails to build.
template <class Row, size_t N, class Choice, size_t M>
constexpr bool InStep(const Row (&rows)[N], const Choice (&choices)[M]) {
    for (size_t i = 0; i < N; ++i) {
        if (static_cast<size_t>(rows[i].kind) != i || i >= M || choices[i].kind != rows[i].kind) {
            return false;
        }
    }
    return N == M;
}
static_assert(InStep(kInputBackends, kInputChoices));
static_assert(InStep(kOutputBackends, kOutputChoices));
static_assert(InStep(kHostBackends, kDisplayChoices));

} // namespace

const InputBackend& InputBackendOf(InputKind kind) {
    return kInputBackends[static_cast<size_t>(kind)];
}

const OutputBackend& OutputBackendOf(OutputKind kind) {
    return kOutputBackends[static_cast<size_t>(kind)];
}

const HostBackend& HostBackendOf(DisplayKind kind) {
    return kHostBackends[static_cast<size_t>(kind)];
}

int ListBackendDevices(std::FILE* pOut, const BackendContext& context) {
    DeviceLister listed[std::size(kInputBackends) + std::size(kOutputBackends)] = {};
    size_t nListed = 0;
    int nExit = 0;
    const auto list = [&](DeviceLister lister) {
        if (lister == nullptr || std::find(listed, listed + nListed, lister) != listed + nListed) {
            return;
        }
        listed[nListed++] = lister;
        const int nCode = lister(pOut, context);
        nExit = nExit != 0 ? nExit : nCode;
    };
    for (const InputBackend& row : kInputBackends) {
        list(row.list);
    }
    for (const OutputBackend& row : kOutputBackends) {
        list(row.list);
    }
    return nExit;
}
