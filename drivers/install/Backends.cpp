#include "drivers/install/Backends.h"

#include "drivers/alsa/AlsaAnalyser.h"
#include "drivers/alsa/AlsaDevices.h"
#include "drivers/alsa/AlsaWaveOut.h"
#include "drivers/analyser/AnalyserDriver.h"
#include "drivers/config/DeviceNames.h"
#include "drivers/headless/HeadlessHost.h"
#include "drivers/install/DeviceChoice.h"
#include "drivers/null/NullWaveOut.h"
#include "drivers/sdl/SdlHost.h"
#include "drivers/sim/SimAnalyser.h"
#include "drivers/sim/SimWaveOut.h"
#include "measure/TextCatalog.h"

#include <algorithm>
#include <array>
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

// An ALSA PCM, named after the prefix, the same for the input and the output.
constexpr BackendNaming kAlsaNaming(TextId description) {
    return {.word = "alsa:",
            .placeholder = "<pcm>",
            .description = description,
            .example = "alsa:hw:CARD=USB,DEV=0",
            .nameWhat = "a PCM name",
            .describe = &DescribeAlsaPcm};
}

// In the order texts list them; the first row of each is the default,
// which an empty value also selects.
constexpr InputBackend kInputBackends[] = {
    {.naming = {.word = "sim",
                .description = TextId::BackendSimInput,
                .shownAs = TextId::DeviceSimulatedAnalyser},
     .install = &InstallSimInput},
    {.naming = {.word = "none", .shownAs = TextId::DeviceNoAnalyser}, .install = &InstallNoInput},
    {.naming = kAlsaNaming(TextId::BackendAlsaInput),
     .install = &InstallAlsaInput,
     .list = &PrintAlsaList,
     .bAlsa = true},
};

constexpr OutputBackend kOutputBackends[] = {
    {.naming = {.word = "sim",
                .description = TextId::BackendSimOutput,
                .shownAs = TextId::DeviceSimulatedOutput},
     .make = &MakeSimOutput},
    {.naming = {.word = "null", .shownAs = TextId::DeviceNullOutput}, .make = &MakeNullOutput},
    {.naming = kAlsaNaming(TextId::BackendAlsaOutput),
     .make = &MakeAlsaOutput,
     .list = &PrintAlsaList,
     .bAlsa = true},
};

constexpr HostBackend kHostBackends[] = {
    {.naming = {.word = "auto", .description = TextId::BackendAutoDisplay}},
    {.naming = {.word = "sdl"}, .make = &MakeSdlHost},
    {.naming = {.word = "headless"}, .make = &MakeHeadlessHost},
};

// The kinds the code names are held to their rows: a row moved or taken
// out fails to build rather than make the wrong backend.
template <class Row, size_t N, class Kind>
constexpr bool Names(const Row (&rows)[N], Kind kind, std::string_view word) {
    return static_cast<size_t>(kind) < N && rows[static_cast<size_t>(kind)].naming.word == word;
}
static_assert(Names(kInputBackends, InputKind::Sim, "sim") &&
              Names(kInputBackends, InputKind::None, "none") &&
              Names(kInputBackends, InputKind::Alsa, "alsa:"));
static_assert(Names(kOutputBackends, OutputKind::Sim, "sim") &&
              Names(kOutputBackends, OutputKind::Null, "null") &&
              Names(kOutputBackends, OutputKind::Alsa, "alsa:"));
static_assert(Names(kHostBackends, DisplayKind::Auto, "auto") &&
              Names(kHostBackends, DisplayKind::Sdl, "sdl") &&
              Names(kHostBackends, DisplayKind::Headless, "headless"));

// The naming column of a table, as the parser reads it.
template <class Row, size_t N>
constexpr std::array<BackendNaming, N> NamingOf(const Row (&rows)[N]) {
    std::array<BackendNaming, N> naming{};
    for (size_t i = 0; i < N; ++i) {
        naming[i] = rows[i].naming;
    }
    return naming;
}
constexpr std::array kInputNaming = NamingOf(kInputBackends);
constexpr std::array kOutputNaming = NamingOf(kOutputBackends);
constexpr std::array kHostNaming = NamingOf(kHostBackends);
constexpr BackendNames kNames{kInputNaming, kOutputNaming, kHostNaming};

} // namespace

const BackendNames& NamedBackends() {
    return kNames;
}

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
