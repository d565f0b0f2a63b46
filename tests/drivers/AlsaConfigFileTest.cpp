/*
 * Tests the bounds check on ALSA configuration text and the places that use it. A table of texts
 * runs through CheckAlsaConfigBounds, and each is either accepted or refused with a message
 * fragment. The system's shipped .conf files run through ReadAlsaConfigFile. ReadDriverConfig is
 * then run with TARVO_ALSA_CONFIG set to a series of paths, and each error must begin with the
 * variable name and the quoted path. The last test changes the process environment and unsets the
 * variable after its cases.
 */
#include "drivers/config/AlsaConfigFile.h"

#include "drivers/config/DriverConfig.h"
#include "drivers/install/Backends.h"
#include "tests/support/TempFolder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>

namespace {

// Concatenates part nTimes, e.g. Repeat("a{", 3) gives "a{a{a{"; with nTimes of zero the result is
// empty.
std::string Repeat(const std::string& part, size_t nTimes) {
    std::string text;
    for (size_t i = 0; i < nTimes; ++i) {
        text += part;
    }
    return text;
}

TEST(AlsaConfigBounds, NestingAndWordsAreBoundedBeforeAlsaSeesThem) {
    // A word exactly at the bound; the cases append one more character to cross it, and the
    // messages they expect give the bound as 4096.
    const std::string word(kMaxAlsaConfigWord, 'w');
    struct Case {
        const char* pszWhat;
        std::string text;
        const char* pszRefusal; // nullptr: accepted
    };
    // Nesting counts braces, brackets and dots of a dotted id together: "dots and braces add up"
    // has 50 dots, one brace and 50 braces, so 101 levels. In the 60000-brace text each "a{" is
    // two bytes, so the 101st brace sits at byte 201; the refusal names that byte, so the scan
    // stops at the first excess.
    const Case cases[] = {
        {"a definition", "pcm.card { type hw card 0 } # a comment { { {\n", nullptr},
        {"braces at the bound", Repeat("a{", 100) + Repeat("}", 100), nullptr},
        {"braces past it", Repeat("a{", 101) + Repeat("}", 101), "nests deeper than 100"},
        {"what crashed alsa-lib", Repeat("a{", 60000), "nests deeper than 100 at byte 201"},
        {"brackets", Repeat("a[", 101), "nests deeper than"},
        {"a dotted id at the bound", "a" + Repeat(".a", 100) + " 1\n", nullptr},
        {"a dotted id past it", "a" + Repeat(".a", 101) + " 1\n", "nests deeper than"},
        {"a dotted id 400000 long", "a" + Repeat(".a", 200000), "nests deeper than"},
        {"dots and braces add up", Repeat("a.", 50) + "a {" + Repeat("b{", 50), "nests deeper"},
        {"dots spread over lines", Repeat("a .\n", 101) + "a 1", "nests deeper than"},
        {"dots between comments", Repeat("a #c\n.", 101) + "a 1", "nests deeper than"},
        {"many short definitions", Repeat("defaults.pcm.card 0\n", 5000), nullptr},
        {"dots inside strings", "\"" + Repeat("a.", 500) + "\" 1\n", nullptr},
        {"braces inside strings", "a \"" + Repeat("{", 500) + "\"\n", nullptr},
        {"an escaped quote keeps the string open", "a \"\\\"" + Repeat("{", 500) + "\"", nullptr},
        {"a quote inside a word opens no string", "a\"" + Repeat("{", 101), "nests deeper"},
        {"a # inside a word starts no comment", "a#" + Repeat("{", 101), "nests deeper"},
        {"a word at the bound", word + " 1\n", nullptr},
        {"a word past it", word + "w 1\n", "has a word longer than 4096 at byte 4096"},
        {"a string past it", "a '" + word + "w'", "has a word longer than 4096"},
    };
    // Each case gets a fresh why, so no message from an earlier case can satisfy the find; an
    // accepted case prints why if it was refused after all.
    for (const Case& c : cases) {
        std::string why;
        const bool bAccepted = CheckAlsaConfigBounds(c.text, why);
        if (c.pszRefusal == nullptr) {
            EXPECT_TRUE(bAccepted) << c.pszWhat << ": " << why;
        } else {
            EXPECT_FALSE(bAccepted) << c.pszWhat;
            // Only a fragment of the refusal is checked, so the rest of the wording may change
            // without breaking these cases.
            EXPECT_NE(why.find(c.pszRefusal), std::string::npos) << c.pszWhat << ": " << why;
        }
    }
}

// The bounds stand far above real use: every configuration file the
// system's ALSA ships passes.
TEST(AlsaConfigBounds, TheSystemsOwnConfigurationPasses) {
    // With an error_code, a missing or unreadable /usr/share/alsa ends construction with an empty
    // range instead of throwing; nFiles then stays 0 and the test skips.
    std::error_code error;
    int nFiles = 0;
    for (const auto& entry :
         std::filesystem::recursive_directory_iterator("/usr/share/alsa", error)) {
        // Only regular files ending in .conf are read and counted; directories and other names in
        // the tree are passed over.
        if (!entry.is_regular_file() || entry.path().extension() != ".conf") {
            continue;
        }
        std::string text, message;
        EXPECT_TRUE(ReadAlsaConfigFile(entry.path().string(), text, message)) << message;
        ++nFiles;
    }
    // The skip comes after the loop, so any file that failed has already been reported.
    if (nFiles == 0) {
        GTEST_SKIP() << "no ALSA configuration under /usr/share/alsa";
    }
}

// TARVO_ALSA_CONFIG is read and checked whenever it is set, whatever the
// devices, and a refusal names the variable and the quoted path.
TEST(AlsaConfigBounds, TheVariableIsCheckedWheneverItIsSet) {
    // deep holds the 60000-brace text refused above and fine holds a one-line definition; the
    // other cases use a device, the folder itself and a path that does not exist.
    TempFolder tmp;
    const std::string deep = tmp / "deep.conf";
    std::ofstream(deep) << Repeat("a{", 60000);
    const std::string fine = tmp / "fine.conf";
    std::ofstream(fine) << "pcm.x { type null }\n";
    struct Case {
        std::string value;
        std::string refusal; // empty: accepted
    };
    const Case cases[] = {
        {"/dev/zero", "TARVO_ALSA_CONFIG='/dev/zero': not a regular file"},
        {tmp.Path(), "TARVO_ALSA_CONFIG='" + tmp.Path() + "': not a regular file"},
        {deep, "TARVO_ALSA_CONFIG='" + deep + "': ALSA configuration nests deeper than 100"},
        {tmp / "absent", "TARVO_ALSA_CONFIG='" + tmp / "absent" + "': cannot open"},
        {fine, ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        // The last value is set empty rather than unset, and the table expects it to be accepted.
        ASSERT_EQ(setenv("TARVO_ALSA_CONFIG", c.value.c_str(), 1), 0);
        DriverConfig config;
        std::string error;
        // A fresh DriverConfig per case, so nothing read for one case carries into the next.
        const bool bRead = ReadDriverConfig(NamedBackends(), config, error);
        EXPECT_EQ(bRead, c.refusal.empty()) << c.value << ": " << error;
        if (!c.refusal.empty()) {
            // rfind at position 0 checks that the error begins with the expected text, e.g.
            // "TARVO_ALSA_CONFIG='/dev/zero': not a regular file"; whatever follows may vary.
            EXPECT_EQ(error.rfind(c.refusal, 0), 0U) << error;
        }
    }
    // Leaves the variable unset, so later tests in the same process do not read it.
    ASSERT_EQ(unsetenv("TARVO_ALSA_CONFIG"), 0);
}

} // namespace
