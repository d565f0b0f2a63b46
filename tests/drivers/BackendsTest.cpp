#include "drivers/install/Backends.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

// Every row of a kind's table is a value that the parser takes, to that
// row's place (a named row with its name), and a value no row takes is
// refused by a message that names every row.
template <class Kind, class Parse>
void EveryRowParses(std::span<const BackendNaming> choices, Parse parse, const char* pszLabel) {
    std::string unknownError;
    Kind kind{};
    std::string name;
    EXPECT_FALSE(parse("no-such-backend", kind, name, unknownError));
    for (size_t i = 0; i < choices.size(); ++i) {
        const BackendNaming& choice = choices[i];
        const std::string value =
            std::string(choice.word) + (choice.Named() ? "dev:CARD=X,DEV=0" : "");
        std::string error;
        name = "left over";
        ASSERT_TRUE(parse(value, kind, name, error)) << pszLabel << " " << value << ": " << error;
        EXPECT_EQ(kind, static_cast<Kind>(i)) << value;
        EXPECT_EQ(name, choice.Named() ? "dev:CARD=X,DEV=0" : "") << value;
        EXPECT_NE(unknownError.find(std::string(choice.word) + std::string(choice.placeholder)),
                  std::string::npos)
            << unknownError;
        if (choice.Named()) {
            // The prefix alone, or a name no device could have, says what
            // is missing with an example.
            for (const std::string& bad : {std::string(choice.word), value + " x"}) {
                EXPECT_FALSE(parse(bad, kind, name, error)) << bad;
                EXPECT_NE(error.find(std::string(choice.example)), std::string::npos) << error;
            }
        }
    }
    // The first row is the default, which an empty value also selects.
    std::string error;
    ASSERT_TRUE(parse("  ", kind, name, error));
    EXPECT_EQ(kind, Kind{});
}

TEST(Backends, EveryRowIsAValueTheParserTakes) {
    const BackendNames& names = NamedBackends();
    EveryRowParses<InputKind>(
        names.inputs,
        [&names](const std::string& v, InputKind& k, std::string& n, std::string& e) {
            return ParseInputChoice(names, v, k, n, e);
        },
        "input");
    EveryRowParses<OutputKind>(
        names.outputs,
        [&names](const std::string& v, OutputKind& k, std::string& n, std::string& e) {
            return ParseOutputChoice(names, v, k, n, e);
        },
        "output");
    EveryRowParses<DisplayKind>(
        names.displays,
        [&names](const std::string& v, DisplayKind& k, std::string& n, std::string& e) {
            n.clear();
            return ParseDisplayChoice(names, v, k, e);
        },
        "display");
}

// A backend beyond the ones the code names is known by its row's place: the
// parser takes it, and the messages and lists name it, with no name of its
// own in the enumeration.
TEST(Backends, ARowWithoutANameIsChosenByItsPlace) {
    const BackendNames& real = NamedBackends();
    std::vector<BackendNaming> inputs(real.inputs.begin(), real.inputs.end());
    inputs.push_back(
        {.word = "pw:", .placeholder = "<node>", .example = "pw:42", .nameWhat = "a node"});
    inputs.push_back({.word = "jack"});
    const BackendNames names{inputs, real.outputs, real.displays};
    const auto nPw = static_cast<InputKind>(inputs.size() - 2);
    const auto nJack = static_cast<InputKind>(inputs.size() - 1);
    struct Case {
        const char* value;
        InputKind kind;
        const char* name;
    };
    for (const Case& c : {Case{"pw:desk", nPw, "desk"}, Case{" jack ", nJack, ""},
                          Case{"alsa:hw:0", InputKind::Alsa, "hw:0"}}) {
        InputKind kind = InputKind::None;
        std::string name = "left over";
        std::string error;
        ASSERT_TRUE(ParseInputChoice(names, c.value, kind, name, error)) << c.value << error;
        EXPECT_EQ(kind, c.kind) << c.value;
        EXPECT_EQ(name, c.name) << c.value;
    }
    InputKind kind = InputKind::Sim;
    std::string error;
    EXPECT_FALSE(ParseInputChoice(names, "pw:", kind, error));
    EXPECT_EQ(error, "TARVO_INPUT='pw:': pw: needs a node after it, e.g. pw:42 (see tarvo "
                     "--list-devices)");
    EXPECT_FALSE(ParseInputChoice(names, "mic", kind, error));
    EXPECT_EQ(error, "TARVO_INPUT='mic': accepts sim (the default), none, alsa:<pcm>, pw:<node> "
                     "or jack");
    EXPECT_EQ(kind, InputKind::Sim) << "a refused value chooses nothing";
}

// What a person reads of a row comes from the catalog: a word-alone input
// or output is named on the screen and in the reports by its text (a row
// without one would leave the title and the device lines blank), and the
// default is described in the help.
void RowsHaveTheirTexts(std::span<const BackendNaming> choices, bool bShown) {
    EXPECT_STRNE(UserText(choices.front().description), "") << choices.front().word;
    for (const BackendNaming& choice : choices) {
        if (bShown) {
            EXPECT_NE(ShownName(choice, "dev"), "") << choice.word;
        }
        if (choice.Named()) {
            EXPECT_STRNE(UserText(choice.description), "") << choice.word;
        }
    }
}

TEST(Backends, EveryRowAPersonReadsHasItsText) {
    RowsHaveTheirTexts(NamedBackends().inputs, true);
    RowsHaveTheirTexts(NamedBackends().outputs, true);
    RowsHaveTheirTexts(NamedBackends().displays, false);
}

TEST(Backends, ListsReadAsSentences) {
    // The descriptions are the catalog's; any two distinct texts serve.
    constexpr TextId kFirst = TextId::BackendSimInput;
    constexpr TextId kThird = TextId::BackendSimOutput;
    constexpr BackendNaming kRows[] = {
        {"a", "", kFirst},
        {"b:", "<name>", kNoText},
        {"c", "", kThird},
    };
    struct Case {
        ChoiceList style;
        std::string_view extra;
        std::string expected;
    };
    const Case cases[] = {
        {ChoiceList::Plain, "", "a, b:<name> or c"},
        {ChoiceList::Default, "d", "a (the default), b:<name>, c or d"},
        {ChoiceList::Described, "",
         "a (default: " + std::string(UserText(kFirst)) + "), b:<name> or c (" + UserText(kThird) +
             ")"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ListChoices(std::span<const BackendNaming>(kRows), c.style, c.extra), c.expected);
    }
    EXPECT_EQ(ListChoices(std::span<const BackendNaming>(kRows).first(1), ChoiceList::Default),
              "a (the default)");
}

} // namespace
