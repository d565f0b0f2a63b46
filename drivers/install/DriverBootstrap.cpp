/*
 * Installs the window host and the audio drivers as two separate steps, both held by one object.
 * ConnectHost resolves the display, then makes and connects a host for it. InstallAudio builds one
 * acoustic scene shared by the input and output backends. It loads an ALSA configuration only when
 * either side is ALSA, then installs the output before the input. The destructor removes the audio
 * before releasing the host.
 */
#include "drivers/install/DriverBootstrap.h"

#include "drivers/config/AlsaConfigFile.h"
#include "drivers/headless/HeadlessHost.h"
#include "drivers/install/Backends.h"
#include "drivers/scene/AcousticScene.h"
#include "platform/text/Quote.h"
#include "platform/waveout/WaveOutBackend.h"
#include "platform/window/WindowHost.h"

#include <cstdio>

namespace {

bool LoadAlsaConfig(const std::string& path, AlsaConfigPtr& pConfig, std::string& error) {
    if (path.empty()) {
        // An empty path leaves pConfig null, which stands for the system's ALSA configuration.
        return true; // the system's
    }
    std::string text;
    if (!ReadAlsaConfigFile(path, text, error)) {
        return false;
    }
    std::string why;
    pConfig = ParseAlsaConfig(text, why);
    if (!pConfig) {
        // A parse failure is reported against the variable that named the file, with the path
        // quoted and bounded in length.
        error = "TARVO_ALSA_CONFIG=" + Quote(path, kMaxQuotedPathChars) + ": " + why;
        return false;
    }
    return true;
}

// The output the configuration names, put behind the wave mapper.
bool InstallOutput(const BackendContext& context, std::string& error) {
    std::shared_ptr<CWaveOutBackend> pOutput =
        OutputBackendOf(context.config.output).make(context, error);
    if (!pOutput) {
        return false;
    }
    // The backend is moved into the wave mapper's selection; this code keeps no reference to it.
    SetWaveOutBackend(std::move(pOutput));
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
    // Any earlier host goes first, so a failed connect leaves no host and Display() reads Auto.
    ReleaseHost();
    const DisplayKind display = ResolveDisplay(config.display, pszDisplay, pszWaylandDisplay);
    std::unique_ptr<CWindowHost> pHost = HostBackendOf(display).make();
    // On failure the new host is destroyed here and m_pHost stays empty.
    if (!pHost->Connect(error)) {
        return false;
    }
    m_pHost = std::move(pHost);
    m_display = display;
    return true;
}

CHeadlessHost* CDriverBootstrap::HeadlessHost() const {
    // Returns the host cast to the in-memory type only when the display is Headless; any other
    // display gives null.
    return m_display == DisplayKind::Headless ? static_cast<CHeadlessHost*>(m_pHost.get())
                                              : nullptr;
}

void CDriverBootstrap::ReleaseHost() {
    m_display = DisplayKind::Auto;
    m_pHost.reset();
}

bool CDriverBootstrap::InstallAudio(const DriverConfig& config, std::string& error) {
    // Removing first lets InstallAudio run again without two inputs in place.
    RemoveAudio();
    const InputBackend& input = InputBackendOf(config.input);
    BackendContext context{config, std::make_shared<CAcousticScene>(config.scene), nullptr};
    // The ALSA configuration is loaded only when one side is ALSA; otherwise context.pAlsaConfig
    // stays null.
    if (input.bAlsa || OutputBackendOf(config.output).bAlsa) {
        QuietAlsaErrors(); // our own lines say what went wrong
        if (!LoadAlsaConfig(config.alsaConfigPath, context.pAlsaConfig, error)) {
            return false;
        }
    }
    // The output goes in before the input, so if the input fails the output stays selected.
    return InstallOutput(context, error) && input.install(context, m_pInput, error);
}

void CDriverBootstrap::RemoveAudio() {
    m_pInput.reset(); // takes it out of KTX1: (an ALSA input's watcher stops first)
}

int RunListDevices() {
    QuietAlsaErrors();
    DriverConfig config;
    std::string error;
    AlsaConfigPtr pAlsaConfig;
    (void)ReadDriverConfig(NamedBackends(), config,
                           error); // only its configuration file matters here
    // An ALSA file that cannot be read or parsed gives exit code 2; otherwise the listing's own
    // result is the exit code.
    if (!LoadAlsaConfig(config.alsaConfigPath, pAlsaConfig, error)) {
        std::fprintf(stderr, "tarvo: %s\n", error.c_str());
        return 2;
    }
    return ListBackendDevices(stdout, BackendContext{config, nullptr, pAlsaConfig});
}

bool LoadAlsaConfigFile(const std::string& path, AlsaConfigPtr& pConfig, std::string& error) {
    return LoadAlsaConfig(path, pConfig, error);
}
