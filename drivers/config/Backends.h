// How a user names the backends of each kind (the analyser input, the
// audio output and the window host), and how texts list them. The rows
// themselves live with what makes each backend (drivers/install/Backends.h),
// which hands this layer their naming fields as a BackendNames: parsing,
// its error texts and --help read those. Each row is how the backend is
// named (a word alone, or a prefix before a device name), what it is, for
// --help, and what it is called on the screen; the last two are texts of
// the catalog, looked up when they are shown.
#pragma once

#include "measure/TextCatalog.h"

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

struct BackendNaming {
    // "sim", or for a named choice its prefix ("alsa:").
    std::string_view word;
    // What stands for the name after the prefix in texts ("<pcm>"); empty
    // for a word alone.
    std::string_view placeholder = {};
    // What the choice is, for --help; none when the word says it.
    TextId description = kNoText;
    // What the window's title and the output call a word alone
    // ("simulated analyser"; see DeviceNames.h).
    TextId shownAs = kNoText;
    // A named choice: an example of the whole value and what the name is,
    // for the message when the name is missing or malformed, and the name
    // for people.
    std::string_view example = {};
    std::string_view nameWhat = {};
    std::string (*describe)(const std::string& name) = nullptr;

    constexpr bool Named() const { return !placeholder.empty(); }
};

// Every kind's rows, in the order texts list them; the first row of each is
// the default, which an empty value also selects. A choice is known by its
// row's place (InputKind and the like in DriverConfig.h).
struct BackendNames {
    std::span<const BackendNaming> inputs;
    std::span<const BackendNaming> outputs;
    std::span<const BackendNaming> displays;
};

// How a list of choices reads: "sim, none or alsa:<pcm>" (Plain), the
// first marked "(the default)" (Default, for errors), or each followed by
// its description in brackets, the first's as "(default: ...)" (Described,
// for --help).
enum class ChoiceList { Plain, Default, Described };

// What the screen and the output call the choice of a row, with the name
// of a named one.
std::string ShownName(const BackendNaming& row, const std::string& name);

// The choices as texts list them; extra ("auto") goes last, after "or".
std::string ListChoices(std::span<const BackendNaming> choices, ChoiceList style,
                        std::string_view extra = {});
