#include "app/ProgramArgs.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

TEST(ProgramArgs, OnlyHelpAndVersionAreAccepted) {
    struct Case {
        std::vector<const char*> args;
        ProgramAction action;
        const char* message;
    };
    const Case cases[] = {
        {{"tarvo"}, ProgramAction::Run, ""},
        {{"tarvo", "--help"}, ProgramAction::Help, ""},
        {{"tarvo", "-h"}, ProgramAction::Help, ""},
        {{"tarvo", "--version"}, ProgramAction::Version, ""},
        {{"tarvo", "--verbose"},
         ProgramAction::Error,
         "tarvo: unexpected argument '--verbose' (try --help)"},
        {{"tarvo", "--help", "x"},
         ProgramAction::Error,
         "tarvo: unexpected argument 'x' (try --help)"},
        {{"tarvo", "--help", "--version"},
         ProgramAction::Error,
         "tarvo: unexpected argument '--version' (try --help)"},
        {{"tarvo", "a\nb"}, ProgramAction::Error, "tarvo: unexpected argument 'a?b' (try --help)"},
    };
    for (const Case& c : cases) {
        std::string message;
        EXPECT_EQ(ParseProgramArgs(static_cast<int>(c.args.size()), c.args.data(), message),
                  c.action)
            << c.args.back();
        EXPECT_EQ(message, c.message);
    }
}

TEST(ProgramArgs, VersionIsTheVersionRecords) {
    EXPECT_EQ(VersionText(), "tarvo 1.0.0.1\n");
    EXPECT_NE(HelpText().find("TARVO_DISPLAY"), std::string::npos);
}

} // namespace
