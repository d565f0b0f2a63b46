/*
 * Builds a DriverConfig from command-line options, the environment and the user's file. Each
 * backend value, from whatever source, goes through ParseBackendChoice against its kind's rows,
 * which gives the row's place as the kind. Input and output each take the first source that names
 * them, in the order option, variable, file. Then TARVO_ALSA_CONFIG is read and bounded when set,
 * and TARVO_DISPLAY and TARVO_SIM are parsed. The first failure stops with its message in error.
 */
#include "drivers/config/DriverConfig.h"

#include "drivers/config/AlsaConfigFile.h"
#include "drivers/config/Backends.h"
#include "drivers/config/ConfigFile.h"
#include "measure/TextCatalog.h"
#include "platform/text/Quote.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <span>

namespace {

// Strips only spaces and tabs; unlike the config file's trimming, it leaves '\r' in place.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) {
        s.remove_prefix(1);
    }
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) {
        s.remove_suffix(1);
    }
    return s;
}

// A number with an optional unit suffix (which must be the expected one).
bool ParseQuantity(std::string_view text, std::string_view unit, double lo, double hi,
                   double& value) {
    // The unit is optional: with unit "ms", both "12ms" and "12" read as 12. Only one suffix is
    // removed, and "ms" alone leaves empty text, which is refused.
    if (text.size() >= unit.size() && text.substr(text.size() - unit.size()) == unit) {
        text.remove_suffix(unit.size());
    }
    if (text.empty()) {
        return false;
    }
    double parsed = 0.0;
    const char* end = text.data() + text.size();
    // from_chars takes no leading spaces or '+' and ignores the locale. ptr != end refuses
    // trailing text, so "12 ms" fails on the space left after "ms" is removed. isfinite refuses
    // "inf" and "nan", and both bounds are inclusive.
    auto [ptr, ec] = std::from_chars(text.data(), end, parsed);
    if (ec != std::errc() || ptr != end || !std::isfinite(parsed) || parsed < lo || parsed > hi) {
        return false;
    }
    value = parsed;
    return true;
}

// A noise: "off", or its level in dB.
bool ParseLevelOrOff(std::string_view val, bool& bOn, double& dDb) {
    // bOn is set before the level is parsed, so after a bad level it reads true while dDb is
    // unchanged; ParseSceneParams then discards its copy.
    bOn = val != "off";
    return !bOn || ParseQuantity(val, "dB", -120.0, 0.0, dDb);
}

// Any key other than these five is refused.
bool ParseSceneItem(std::string_view key, std::string_view val, SceneParams& p) {
    if (key == "ref") {
        return ParseQuantity(val, "ms", 0.0, 1000.0, p.dRefDelayMs);
    }
    if (key == "meas") {
        return ParseQuantity(val, "ms", 0.0, 1000.0, p.dMeasDelayMs);
    }
    if (key == "level") {
        return ParseQuantity(val, "dB", -120.0, 0.0, p.dLevelDb);
    }
    if (key == "noise") {
        return ParseLevelOrOff(val, p.bNoise, p.dNoiseDb);
    }
    if (key == "gauss") {
        return ParseLevelOrOff(val, p.bGauss, p.dGaussDb);
    }
    return false;
}

// One parser for every value that names a backend, from its kind's rows
// (drivers/config/Backends.h): a word alone, or a prefix with a name that
// a device could take (printable, no spaces). The kind is the row's place.
// extra is a further word the caller has handled already, listed in the
// message.
template <class Kind>
bool ParseBackendChoice(const std::string& label, std::string_view value,
                        std::span<const BackendNaming> choices, Kind& kind, std::string& name,
                        std::string_view extra, std::string& error) {
    // An empty or blank value selects Kind{}, the place of the first row, which is the default.
    const std::string_view trimmed = Trim(value);
    if (trimmed.empty()) {
        kind = Kind{};
        name.clear();
        return true;
    }
    for (const BackendNaming& choice : choices) {
        // A row's place is its index in choices cast to the kind, so the enum's order must follow
        // the rows' order.
        const auto place = static_cast<Kind>(&choice - choices.data());
        if (!choice.Named()) {
            if (trimmed == choice.word) {
                kind = place;
                name.clear();
                return true;
            }
            continue;
        }
        // Rows are tried in order and the first matching prefix decides. A value starting with a
        // named row's prefix is never tried against later rows, so "alsa:" with no name fails
        // here.
        if (trimmed.substr(0, choice.word.size()) != choice.word) {
            continue;
        }
        const std::string_view rest = trimmed.substr(choice.word.size());
        // Only bytes 0x21 to 0x7E pass: a space, tab, control byte or non-ASCII byte in the name
        // refuses it.
        const bool bPrintable = std::all_of(rest.begin(), rest.end(), [](char c) {
            return static_cast<unsigned char>(c) > 0x20 && static_cast<unsigned char>(c) < 0x7F;
        });
        if (rest.empty() || !bPrintable) {
            error = FillText(TextId::ConfigNeedsName,
                             {label, Quote(value), choice.word, choice.nameWhat, choice.example});
            return false;
        }
        kind = place;
        name = std::string(rest);
        return true;
    }
    // No row matched. The message quotes the untrimmed value and lists the choices with the
    // default marked and extra last.
    error = FillText(TextId::ConfigAccepts,
                     {label, Quote(value), ListChoices(choices, ChoiceList::Default, extra)});
    return false;
}

// An unset variable and an empty one read the same.
const char* Env(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

} // namespace

bool ParseInputChoiceFrom(const BackendNames& names, const std::string& label,
                          std::string_view value, InputKind& kind, std::string& pcm,
                          std::string& error) {
    return ParseBackendChoice(label, value, names.inputs, kind, pcm, {}, error);
}

bool ParseOutputChoiceFrom(const BackendNames& names, const std::string& label,
                           std::string_view value, OutputKind& kind, std::string& pcm,
                           std::string& error) {
    return ParseBackendChoice(label, value, names.outputs, kind, pcm, {}, error);
}

bool ParseInputChoice(const BackendNames& names, std::string_view value, InputKind& kind,
                      std::string& pcm, std::string& error) {
    return ParseInputChoiceFrom(names, "TARVO_INPUT", value, kind, pcm, error);
}

bool ParseOutputChoice(const BackendNames& names, std::string_view value, OutputKind& kind,
                       std::string& pcm, std::string& error) {
    return ParseOutputChoiceFrom(names, "TARVO_OUTPUT", value, kind, pcm, error);
}

// For callers that need only the kind; the PCM name is parsed and dropped.
bool ParseInputChoice(const BackendNames& names, std::string_view value, InputKind& kind,
                      std::string& error) {
    std::string pcm;
    return ParseInputChoice(names, value, kind, pcm, error);
}

bool ParseOutputChoice(const BackendNames& names, std::string_view value, OutputKind& kind,
                       std::string& error) {
    std::string pcm;
    return ParseOutputChoice(names, value, kind, pcm, error);
}

bool ParseDisplayChoice(const BackendNames& names, std::string_view value, DisplayKind& kind,
                        std::string& error) {
    std::string name; // no display is named
    return ParseBackendChoice("TARVO_DISPLAY", value, names.displays, kind, name, {}, error);
}

// Auto becomes Sdl when either display name is set and non-empty, and Headless otherwise. Any
// other kind is returned as chosen.
DisplayKind ResolveDisplay(DisplayKind kind, const char* pszDisplay,
                           const char* pszWaylandDisplay) {
    if (kind != DisplayKind::Auto) {
        return kind;
    }
    const auto bNamed = [](const char* psz) { return psz != nullptr && *psz != 0; };
    return bNamed(pszDisplay) || bNamed(pszWaylandDisplay) ? DisplayKind::Sdl
                                                           : DisplayKind::Headless;
}

bool ParseSceneParams(std::string_view value, SceneParams& params, std::string& error) {
    // The room's items: a preset's name, the loudspeaker's high-pass as
    // <Hz>[/<order>] (40 to 1000 Hz, order 2 or 4), an input wired upside down.
    const auto roomItem = [](std::string_view key, std::string_view val, SceneParams& p) {
        if (key == "room") {
            p.nRoom = room::FindRoomPreset(val);
            return p.nRoom >= 0;
        }
        if (key == "invert") {
            // Only "1" or "2" are taken. Anything else, "0" included, leaves nInvert at 0 and is
            // refused.
            p.nInvert = val == "1" ? 1 : val == "2" ? 2 : 0;
            return p.nInvert != 0;
        }
        // Reached only for "speaker". The order after '/' defaults to 2: "speaker=80Hz/4" gives 80
        // Hz of order 4, "speaker=120" 120 Hz of order 2, and "/3" is refused.
        const size_t slash = val.find('/');
        const std::string_view order =
            slash == std::string_view::npos ? "2" : val.substr(slash + 1);
        p.speaker.nHighPassOrder = order == "2" ? 2 : order == "4" ? 4 : 0;
        return key == "speaker" && p.speaker.nHighPassOrder != 0 &&
               ParseQuantity(val.substr(0, slash), "Hz", 40.0, 1000.0, p.speaker.dHighPassHz);
    };
    // Works on a copy, so items not given keep the caller's values and a failure changes nothing.
    SceneParams parsed = params;
    std::string_view rest = Trim(value);
    while (!rest.empty()) {
        // Items are split at commas. A trailing comma ends the loop and is accepted,
        // "ref=1,,ref=2" fails on the empty item, and a key given twice keeps its last value.
        const size_t comma = rest.find(',');
        const std::string_view item = Trim(rest.substr(0, comma));
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        const size_t eq = item.find('=');
        const std::string_view key = eq == std::string_view::npos ? item : Trim(item.substr(0, eq));
        const bool bRoom = key == "room" || key == "speaker" || key == "invert";
        if (eq == std::string_view::npos ||
            !(bRoom ? roomItem(key, Trim(item.substr(eq + 1)), parsed)
                    : ParseSceneItem(key, Trim(item.substr(eq + 1)), parsed))) {
            error = FillText(TextId::ConfigSimBadItem, {Quote(item)});
            return false;
        }
    }
    params = parsed;
    return true;
}

namespace {

// Where a device's choice comes from: the first source that names it.
struct Source {
    std::string label;
    std::string_view value;
};

// A blank option counts as absent. The variable is taken when it is non-blank, and also when the
// file has no value, so with nothing anywhere the result is the variable's empty value, which
// parses as the default. Otherwise the file's value is labelled like
// "/h/.config/tarvo/tarvo.conf:2: input".
Source PickSource(const std::string& option, const char* pszOption, const char* pszVariable,
                  const std::string& fileValue, const std::string& filePath, int nFileLine,
                  const char* pszKey) {
    if (!Trim(option).empty()) {
        return {pszOption, option};
    }
    const std::string_view variable = Env(pszVariable);
    if (!Trim(variable).empty() || fileValue.empty()) {
        return {pszVariable, variable};
    }
    return {ShownConfigPath(filePath) + ":" + std::to_string(nFileLine) + ": " + pszKey, fileValue};
}

} // namespace

bool ReadDriverConfig(const BackendNames& names, const DeviceOptions& options,
                      const FileDeviceChoices& file, DriverConfig& config, std::string& error) {
    // Only the trimmed option can say "auto": it leaves Alsa with no PCM name here. From the
    // variable or the file, "auto" is refused like any unknown word.
    config.bInputAuto = Trim(options.input) == "auto";
    if (config.bInputAuto) {
        config.input = InputKind::Alsa;
        config.inputPcm.clear();
        config.inputFrom = "--input";
    } else {
        const Source in = PickSource(options.input, "--input", "TARVO_INPUT", file.input, file.path,
                                     file.nInputLine, "input");
        // --input also takes auto, made definite where the devices are
        // listed (drivers/install/DeviceChoice.h).
        const std::string_view extra = in.label == "--input" ? "auto" : "";
        // Called directly rather than through ParseInputChoiceFrom so that "auto" can be listed in
        // the message.
        if (!ParseBackendChoice(in.label, in.value, names.inputs, config.input, config.inputPcm,
                                extra, error)) {
            return false;
        }
        config.inputFrom = in.label;
    }
    const Source out = PickSource(options.output, "--output", "TARVO_OUTPUT", file.output,
                                  file.path, file.nOutputLine, "output");
    if (!ParseOutputChoiceFrom(names, out.label, out.value, config.output, config.outputPcm,
                               error)) {
        return false;
    }
    config.outputFrom = out.label;
    config.alsaConfigPath = Trim(Env("TARVO_ALSA_CONFIG"));
    // Checked whenever it is set, not only when an ALSA device is chosen:
    // a mistake shows where it was made, not on the day ALSA is used.
    std::string alsaConfig;
    // The text is read only to check the path and the bounds, and is then dropped.
    if (!config.alsaConfigPath.empty() &&
        !ReadAlsaConfigFile(config.alsaConfigPath, alsaConfig, error)) {
        return false;
    }
    // Display and scene are parsed only after the devices and the ALSA file passed. TARVO_SIM is
    // parsed even when no simulated device is chosen.
    return ParseDisplayChoice(names, Env("TARVO_DISPLAY"), config.display, error) &&
           ParseSceneParams(Env("TARVO_SIM"), config.scene, error);
}

// Reads from the environment alone: with empty options and no file values, PickSource always
// settles on the variables.
bool ReadDriverConfig(const BackendNames& names, DriverConfig& config, std::string& error) {
    return ReadDriverConfig(names, DeviceOptions{}, FileDeviceChoices{}, config, error);
}
