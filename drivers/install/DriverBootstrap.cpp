#include "drivers/install/DriverBootstrap.h"

#include "drivers/alsa/AlsaAnalyser.h"
#include "drivers/alsa/AlsaDevices.h"
#include "drivers/alsa/AlsaWaveOut.h"
#include "drivers/config/AlsaConfigFile.h"
#include "drivers/headless/HeadlessHost.h"
#include "drivers/install/DeviceChoice.h"
#include "drivers/null/NullWaveOut.h"
#include "drivers/sdl/SdlHost.h"
#include "drivers/sim/SimAnalyser.h"
#include "drivers/sim/SimWaveOut.h"
#include "platform/text/Quote.h"

#include <cstdio>
#include <string_view>

namespace {

bool LoadAlsaConfig(const std::string& path, AlsaConfigPtr& pConfig, std::string& error) {
    if (path.empty()) {
        return true; // the system's
    }
    std::string text;
    if (!ReadAlsaConfigFile(path, text, error)) {
        return false;
    }
    std::string why;
    pConfig = ParseAlsaConfig(text, why);
    if (!pConfig) {
        error = "TARVO_ALSA_CONFIG=" + Quote(path, kMaxQuotedPathChars) + ": " + why;
        return false;
    }
    return true;
}

bool InstallOutput(const DriverConfig& config, const std::shared_ptr<CAcousticScene>& pScene,
                   const AlsaConfigPtr& pAlsaConfig, std::string& error) {
    const char* pszOutput = kSimWaveOutName;
    if (config.output == OutputKind::Null) {
        RegisterNullWaveOut();
        pszOutput = kNullWaveOutName;
    } else if (config.output == OutputKind::Alsa) {
        // An unknown name is a mistake to say now; an absent device only
        // fails the open of a measurement, in the program's error box.
        // A definition that ALSA refuses is a mistake as well.
        const AlsaOpenResult probe =
            OpenAlsaPcm(config.outputPcm, SND_PCM_STREAM_PLAYBACK, pAlsaConfig);
        // A sound server that cannot answer is said as such first.
        if (!probe.pPcm) {
            error = SoundServerProblem("output", config.outputPcm, false, pAlsaConfig);
        }
        if (error.empty()) {
            error = ConfigMistake(config.outputFrom.c_str(), config.outputPcm, probe);
        }
        if (!error.empty()) {
            return false;
        }
        RegisterAlsaWaveOut(config.outputPcm, pAlsaConfig);
        pszOutput = kAlsaWaveOutName;
    } else if (!RegisterSimWaveOut(pScene)) {
        error = "the simulated audio output could not be registered";
        return false;
    }
    if (!SelectWaveOutBackend(pszOutput)) {
        error = std::string("the audio output '") + pszOutput + "' could not be selected";
        return false;
    }
    return true;
}

} // namespace

CDriverBootstrap::CDriverBootstrap() = default;

CDriverBootstrap::~CDriverBootstrap() {
    RemoveAudio();
    ReleaseHost();
}

bool CDriverBootstrap::ConnectHost(const DriverConfig& config, const char* pszDisplay,
                                   const char* pszWaylandDisplay, std::string& error) {
    ReleaseHost();
    const DisplayKind display = ResolveDisplay(config.display, pszDisplay, pszWaylandDisplay);
    std::unique_ptr<CWindowHost> pHost;
    if (display == DisplayKind::Headless) {
        pHost = std::make_unique<CHeadlessHost>();
    } else {
        pHost = MakeSdlHost();
    }
    if (!pHost->Connect(error)) {
        return false;
    }
    m_pHost = std::move(pHost);
    m_display = display;
    return true;
}

CHeadlessHost* CDriverBootstrap::HeadlessHost() const {
    return m_display == DisplayKind::Headless ? static_cast<CHeadlessHost*>(m_pHost.get())
                                              : nullptr;
}

void CDriverBootstrap::ReleaseHost() {
    m_display = DisplayKind::Auto;
    m_pHost.reset();
}

bool CDriverBootstrap::InstallAudio(const DriverConfig& config, std::string& error) {
    RemoveAudio();
    AlsaConfigPtr pAlsaConfig;
    if (config.input == InputKind::Alsa || config.output == OutputKind::Alsa) {
        QuietAlsaErrors(); // our own lines say what went wrong
        if (!LoadAlsaConfig(config.alsaConfigPath, pAlsaConfig, error)) {
            return false;
        }
    }
    auto pScene = std::make_shared<CAcousticScene>(config.scene);
    if (!InstallOutput(config, pScene, pAlsaConfig, error)) {
        return false;
    }
    if (config.input == InputKind::Sim) {
        auto pDriver = MakeSimAnalyser(pScene);
        if (!InstallAnalyser(pDriver)) {
            error = "the simulated analyser could not be installed as KTX1:";
            return false;
        }
        m_pSimInput = std::move(pDriver);
    } else if (config.input == InputKind::Alsa) {
        // A card may come later; a sound server that is not running will
        // not, and its name would only read as a missing analyser.
        error = SoundServerProblem("input", config.inputPcm, true, pAlsaConfig);
        if (!error.empty()) {
            return false;
        }
        auto pAnalyser = std::make_unique<CAlsaAnalyser>(config.inputPcm, pAlsaConfig);
        if (!pAnalyser->Start(error)) {
            // The analyser names the variable; the choice may have come
            // from the command line or the user's file.
            constexpr std::string_view kVariable = "TARVO_INPUT: ";
            if (error.rfind(kVariable, 0) == 0) {
                error = config.inputFrom + ": " + error.substr(kVariable.size());
            }
            return false;
        }
        m_pAlsaInput = std::move(pAnalyser);
    }
    return true;
}

void CDriverBootstrap::RemoveAudio() {
    m_pAlsaInput.reset(); // stops its watcher and takes it out of KTX1:
    if (m_pSimInput != nullptr) {
        (void)RemoveAnalyser(m_pSimInput); // false when something took it out, which is fine
        m_pSimInput.reset();
    }
}

int RunListDevices() {
    QuietAlsaErrors();
    DriverConfig config;
    std::string error;
    AlsaConfigPtr pAlsaConfig;
    (void)ReadDriverConfig(config, error); // only its configuration file matters here
    if (!LoadAlsaConfig(config.alsaConfigPath, pAlsaConfig, error)) {
        std::fprintf(stderr, "tarvo: %s\n", error.c_str());
        return 2;
    }
    return PrintAlsaDevices(stdout, pAlsaConfig);
}

bool LoadAlsaConfigFile(const std::string& path, AlsaConfigPtr& pConfig, std::string& error) {
    return LoadAlsaConfig(path, pConfig, error);
}
