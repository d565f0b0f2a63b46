/*
 * Settles which input and output devices the program uses, and writes the user's file for them.
 * ChooseDriverConfig reads the user's file, then hands it with the options to ReadDriverConfig.
 * Only when the input is auto does it load the ALSA configuration, list the devices and require
 * exactly one candidate. That candidate also becomes the output unless an option, TARVO_OUTPUT or
 * the file names one. RunSaveConfig takes the same path but reads no user file, and ends by saving
 * the chosen input and output. SoundServerProblem turns a failed open of a sound-server PCM into
 * one line for the user.
 */
#include "drivers/install/DeviceChoice.h"

#include "drivers/alsa/AlsaDevices.h"
#include "drivers/config/ConfigFile.h"
#include "drivers/config/DeviceNames.h"
#include "drivers/install/Backends.h"
#include "drivers/install/DriverBootstrap.h"
#include "measure/TextCatalog.h"
#include "platform/text/Quote.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// Turns an unset variable into an empty string, so callers can test its first character without a
// null check.
const char* Env(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// The location of the user's file, built from XDG_CONFIG_HOME and HOME as they stand; either may
// be null here.
std::string UserConfig() {
    return UserConfigPath(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
}

// Why no capture device was taken: those there are, by name, one a line.
std::string CaptureList(const std::vector<AlsaDeviceInfo>& devices) {
    std::string list;
    for (const AlsaDeviceInfo& d : devices) {
        if (!d.bCapture) {
            continue;
        }
        // Starts as the can-serve text and is replaced by the first check that applies, in this
        // order: not opened, null device, cannot serve as input, routed through a sound server,
        // name not starting with hw:.
        std::string why = UserText(TextId::AutoCanServe);
        if (!d.bOpened) {
            why = FillText(TextId::AlsaUnavailable, {d.problem});
        } else if (d.bNull) {
            why = UserText(TextId::AutoNullDevice);
        } else if (!CanServeAsInput(d)) {
            why = UserText(TextId::AutoCannotServe);
        } else if (!d.soundServer.empty()) {
            why = FillText(TextId::AutoThrough, {d.soundServer});
        } else if (d.name.rfind("hw:", 0) != 0) {
            why = UserText(TextId::AutoNotHw);
        }
        list += "\n  alsa:" + d.name + "  " + why;
    }
    // An empty list means there was no capture device at all, which gets its own one-line text.
    return list.empty() ? "\n  " + std::string(UserText(TextId::AutoNoCaptureDevices)) : list;
}

// The one interface --input auto takes, by its PCM name (without alsa:).
bool FindAutoInput(const AlsaConfigPtr& pAlsaConfig, std::string& pcm, std::string& error) {
    // ALSA's own messages are silenced before probing, since failures are reported in the lines
    // built here.
    QuietAlsaErrors();
    const std::vector<AlsaDeviceInfo> devices = ListAlsaDevices(pAlsaConfig);
    const std::vector<const AlsaDeviceInfo*> candidates = AutoInputCandidates(devices);
    // Exactly one candidate is taken; zero and two or more both fail. For example, with two hw:
    // cards the error starts with the count 2 and lists both as ready-made --input options.
    if (candidates.size() == 1) {
        pcm = candidates.front()->name;
        return true;
    }
    if (candidates.empty()) {
        error = FillText(TextId::AutoNoInterface, {CaptureList(devices)});
    } else {
        error = FillText(TextId::AutoManyInterfaces, {std::to_string(candidates.size())});
        for (const AlsaDeviceInfo* d : candidates) {
            error += "\n  --input alsa:" + d->name + "  " + DescribeAlsaPcm(d->name);
        }
    }
    return false;
}

bool OutputNamed(const DeviceOptions& options, const FileDeviceChoices& file) {
    // An output counts as named when it comes from the option, from a non-empty TARVO_OUTPUT or
    // from the user's file.
    return !options.output.empty() || *Env("TARVO_OUTPUT") != 0 || !file.output.empty();
}

} // namespace

bool ChooseDriverConfig(const DeviceOptions& options, DriverConfig& config, std::string& error) {
    FileDeviceChoices file;
    // The user's file is read first and passed to ReadDriverConfig, which combines it with the
    // options; if either step fails, its reason is left in error.
    if (!ReadUserConfig(NamedBackends(), UserConfig(), file, error) ||
        !ReadDriverConfig(NamedBackends(), options, file, config, error)) {
        return false;
    }
    // A named input needs no device probing and no ALSA configuration here.
    if (!config.bInputAuto) {
        return true;
    }
    AlsaConfigPtr pAlsaConfig;
    if (!LoadAlsaConfigFile(config.alsaConfigPath, pAlsaConfig, error) ||
        !FindAutoInput(pAlsaConfig, config.inputPcm, error)) {
        return false;
    }
    // Cleared so that later code treats the input as definite.
    config.bInputAuto = false;
    // With no output named anywhere, the click plays through the same PCM as the input.
    if (!OutputNamed(options, file)) {
        config.output = OutputKind::Alsa;
        config.outputPcm = config.inputPcm;
    }
    std::fprintf(
        stderr, "tarvo: %s\n",
        FillText(TextId::AutoMeasuringThrough, {DescribeAlsaPcm(config.inputPcm)}).c_str());
    return true;
}

DeviceNames DescribeDevices(const DriverConfig& config) {
    DeviceNames names;
    names.input = ShownName(InputBackendOf(config.input).naming, config.inputPcm);
    names.inputSimulated = config.input == InputKind::Sim;
    names.output = ShownName(OutputBackendOf(config.output).naming, config.outputPcm);
    return names;
}

int RunSaveConfig(const DeviceOptions& options, bool bList) {
    DriverConfig config;
    std::string error;
    DeviceOptions chosen = options;
    // Listing implies auto when no input was given, so the saved input is the one auto would take.
    if (bList) {
        chosen.input = options.input.empty() ? "auto" : options.input;
    }
    // The user's file is not read: it is being replaced, and may be the
    // very thing being mended.
    if (!ReadDriverConfig(NamedBackends(), chosen, FileDeviceChoices{}, config, error)) {
        std::fprintf(stderr, "tarvo: %s\n", error.c_str());
        return 2;
    }
    AlsaConfigPtr pAlsaConfig;
    if (!LoadAlsaConfigFile(config.alsaConfigPath, pAlsaConfig, error)) {
        std::fprintf(stderr, "tarvo: %s\n", error.c_str());
        return 2;
    }
    // A listing failure gives exit code 1 and saves nothing; configuration errors give 2.
    if (bList && PrintAlsaDevices(stdout, pAlsaConfig) != 0) {
        return 1;
    }
    std::string input = chosen.input;
    if (config.bInputAuto) {
        std::string pcm;
        if (!FindAutoInput(pAlsaConfig, pcm, error)) {
            std::fprintf(stderr, "tarvo: %s\n",
                         FillText(TextId::SaveConfigNothingSaved, {error}).c_str());
            return 2;
        }
        // Saved with its alsa: prefix, the form an --input option takes.
        input = "alsa:" + pcm;
    }
    // The click comes out of the interface the microphones are on.
    std::string output = options.output;
    // Only an input beginning with alsa:hw: is copied to the output. Any other input leaves the
    // output empty, and the saved message then names the input alone.
    if (output.empty() && input.rfind("alsa:hw:", 0) == 0) {
        output = input;
    }
    const std::string path = UserConfig();
    if (!SaveUserConfig(path, input, output, error)) {
        std::fprintf(stderr, "tarvo: %s\n",
                     FillText(TextId::SaveConfigNothingSaved, {error}).c_str());
        return 2;
    }
    const std::string saved =
        output.empty()
            ? FillText(TextId::SaveConfigInput, {input, ShownConfigPath(path)})
            : FillText(TextId::SaveConfigInputOutput, {input, output, ShownConfigPath(path)});
    std::fprintf(stderr, "tarvo: %s\n", saved.c_str());
    return 0;
}

std::string SoundServerProblem(const std::string& pcm, bool bCapture,
                               const AlsaConfigPtr& pConfig) {
    // An empty server means the PCM reaches a card directly, so there is nothing to say.
    const std::string server = SoundServerOf(pcm, pConfig);
    if (server.empty()) {
        return "";
    }
    const AlsaOpenResult opened =
        OpenAlsaPcm(pcm, bCapture ? SND_PCM_STREAM_CAPTURE : SND_PCM_STREAM_PLAYBACK, pConfig);
    // An open that succeeds, or fails only because the device is busy, shows that the server is
    // running.
    if (opened.pPcm || opened.eError == AlsaOpenError::Busy) {
        return "";
    }
    const std::string what =
        FillText(bCapture ? TextId::ServerInputThrough : TextId::ServerOutputThrough,
                 {PrintablePath(pcm), server});
    // ENXIO from the open gives the plugin-missing text; any other failure gives the not-running
    // text.
    return FillText(opened.nErrno == -ENXIO ? TextId::ServerPluginMissing
                                            : TextId::ServerNotRunning,
                    {what, UserText(TextId::ServerInstead)});
}
