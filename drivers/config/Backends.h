// The backends a user can name, one table per kind: the analyser input, the
// audio output and the window host. Each row is how the backend is named
// (a word alone, or a prefix before a device name), what it is, for --help,
// its kind, and what it is called on the screen; the last two are texts of
// the catalog, looked up when they are shown. Parsing, its error texts and
// --help read these tables; what makes each backend and lists its devices
// is the matching table in drivers/install/Backends.h, held to these rows
// by the compiler.
#pragma once

#include "drivers/config/DeviceNames.h"
#include "drivers/config/DriverConfig.h"
#include "measure/TextCatalog.h"

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

template <class Kind> struct BackendChoice {
    // "sim", or for a named choice its prefix ("alsa:").
    std::string_view word;
    // What stands for the name after the prefix in texts ("<pcm>"); empty
    // for a word alone.
    std::string_view placeholder;
    // What the choice is, for --help; none when the word says it.
    TextId description;
    Kind kind;
    // What the window's title and the output call a word alone
    // ("simulated analyser"; see DeviceNames.h).
    TextId shownAs = kNoText;
    // A named choice: an example of the whole value and what the name is,
    // for the message when the name is missing or malformed, and the name
    // for people.
    std::string_view example = {};
    std::string_view nameWhat = {};
    std::string (*describe)(const std::string& name) = nullptr;

    bool Named() const { return !placeholder.empty(); }
};

// In the order texts list them; the first row is the default, which an
// empty value also selects. Each kind's rows follow its enumeration, so
// that a kind indexes its row.
inline constexpr BackendChoice<InputKind> kInputChoices[] = {
    {"sim", "", TextId::BackendSimInput, InputKind::Sim, TextId::DeviceSimulatedAnalyser},
    {"none", "", kNoText, InputKind::None, TextId::DeviceNoAnalyser},
    {"alsa:", "<pcm>", TextId::BackendAlsaInput, InputKind::Alsa, kNoText, "alsa:hw:CARD=USB,DEV=0",
     "a PCM name", &DescribeAlsaPcm},
};

inline constexpr BackendChoice<OutputKind> kOutputChoices[] = {
    {"sim", "", TextId::BackendSimOutput, OutputKind::Sim, TextId::DeviceSimulatedOutput},
    {"null", "", kNoText, OutputKind::Null, TextId::DeviceNullOutput},
    {"alsa:", "<pcm>", TextId::BackendAlsaOutput, OutputKind::Alsa, kNoText,
     "alsa:hw:CARD=USB,DEV=0", "a PCM name", &DescribeAlsaPcm},
};

inline constexpr BackendChoice<DisplayKind> kDisplayChoices[] = {
    {"auto", "", TextId::BackendAutoDisplay, DisplayKind::Auto},
    {"sdl", "", kNoText, DisplayKind::Sdl},
    {"headless", "", kNoText, DisplayKind::Headless},
};

template <class Kind, size_t N> constexpr bool InKindOrder(const BackendChoice<Kind> (&rows)[N]) {
    for (size_t i = 0; i < N; ++i) {
        if (static_cast<size_t>(rows[i].kind) != i) {
            return false;
        }
    }
    return true;
}
static_assert(InKindOrder(kInputChoices) && InKindOrder(kOutputChoices) &&
              InKindOrder(kDisplayChoices));

inline std::span<const BackendChoice<InputKind>> InputChoices() {
    return kInputChoices;
}
inline std::span<const BackendChoice<OutputKind>> OutputChoices() {
    return kOutputChoices;
}
inline std::span<const BackendChoice<DisplayKind>> DisplayChoices() {
    return kDisplayChoices;
}

// How a list of choices reads: "sim, none or alsa:<pcm>" (Plain), the
// first marked "(the default)" (Default, for errors), or each followed by
// its description in brackets, the first's as "(default: ...)" (Described,
// for --help).
enum class ChoiceList { Plain, Default, Described };

// What the screen and the output call the choice of kind, with the name
// of a named one.
template <class Kind>
std::string ShownName(std::span<const BackendChoice<Kind>> choices, Kind kind,
                      const std::string& name) {
    const BackendChoice<Kind>& choice = choices[static_cast<size_t>(kind)];
    return choice.describe != nullptr ? choice.describe(name)
                                      : std::string(UserText(choice.shownAs));
}

// The choices as texts list them; extra ("auto") goes last, after "or".
template <class Kind>
std::string ListChoices(std::span<const BackendChoice<Kind>> choices, ChoiceList style,
                        std::string_view extra = {});
