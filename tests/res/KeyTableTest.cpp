// The window's keys: the frame's look-up and the three texts that describe
// the keys (--help, the manual page, the README) all follow the one table.
#include "res/KeyTable.h"

#include "app/ProgramArgs.h"
#include "platform/afx/AfxRes.h"
#include "platform/resource/Resource.h"
#include "platform/window/WinUser.h"
#include "res/TarvoResources.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>

namespace {

// Reads a file under TARVO_SOURCE_DIR; if the file cannot be opened, the result is empty, which
// the test's ASSERT_FALSE reports by name.
std::string ReadSource(const char* pszPath) {
    std::ifstream in(std::string(TARVO_SOURCE_DIR) + "/" + pszPath);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(KeyTable, TheTextsDescribeTheTable) {
    struct Case {
        const char* pName;
        std::string text;
        std::string expected;
    };
    // The manual's list must fill the whole section, from the KEYS heading to the next .SH, and
    // the README's list must follow a blank line and end with a newline.
    const Case cases[] = {
        {"--help", HelpText(), KeyHelpText()},
        {"docs/tarvo.1", ReadSource("docs/tarvo.1"), ".SH KEYS\n" + KeyManualText() + ".SH "},
        {"README.md", ReadSource("README.md"), "\n\n" + KeyReadmeText() + "\n"},
    };
    for (const Case& c : cases) {
        ASSERT_FALSE(c.text.empty()) << c.pName;
        EXPECT_NE(c.text.find(c.expected), std::string::npos)
            << c.pName << " does not hold the key list the table gives:\n"
            << c.expected;
    }
    // Every row is in each text (so a text cannot drop a key unnoticed).
    for (const KeyBinding& binding : KeyBindings()) {
        // Checks each row's key text in the generated texts themselves, so a row left out of a
        // text generator fails even if the files still match.
        const std::string_view keys = UserText(binding.keys);
        EXPECT_NE(KeyHelpText().find(keys), std::string::npos) << keys;
        EXPECT_NE(KeyManualText().find(keys), std::string::npos) << keys;
        EXPECT_NE(KeyReadmeText().find(keys), std::string::npos) << keys;
    }
}

TEST(KeyTable, HelpRowsStayWithinEightyColumns) {
    // Checks each line of the help text separately, including the key names and their
    // descriptions.
    std::istringstream lines(KeyHelpText());
    for (std::string line; std::getline(lines, line);) {
        EXPECT_LE(line.size(), 80u) << line;
    }
}

TEST(KeyTable, FindsEachKeyWithItsControlState) {
    struct Case {
        UINT nKey;
        bool bControl;
        bool bFound;
        KeyAction action;
        UINT nCommand;
    };
    // A key found with one Control state is not found with the other; a command of 0 means the row
    // has no command id.
    const Case cases[] = {
        {VK_SPACE, false, true, KeyAction::Tap, 0},
        {VK_RETURN, false, true, KeyAction::Tap, 0}, // keypad Enter arrives as Enter
        {VK_SPACE, true, false, {}, 0},              // Control makes it no tap
        {'C', true, true, KeyAction::Copy, ID_EDIT_COPY},
        {'C', false, false, {}, 0},
        {'N', true, true, KeyAction::FreshScreen, ID_FILE_NEW},
        {VK_ESCAPE, false, true, KeyAction::CloseMenu, 0},
        {'Q', true, true, KeyAction::Exit, ID_APP_EXIT},
        {'Z', true, false, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.nKey << (c.bControl ? " with Control" : ""));
        const KeyBinding* pBinding = FindKeyBinding(c.nKey, c.bControl);
        ASSERT_EQ(pBinding != nullptr, c.bFound);
        if (pBinding != nullptr) {
            EXPECT_EQ(pBinding->action, c.action);
            EXPECT_EQ(pBinding->nCommand, c.nCommand);
        }
    }
}

// The accelerator resource is older than the table; where both name a
// key they must agree on its command.
TEST(KeyTable, TheAcceleratorsAgreeWithTheTable) {
    // The resources must be registered before IDR_MAINFRAME can be found in the current module.
    RegisterTarvoResources();
    HMODULE hModule = GetModuleHandleW(nullptr);
    HRSRC hResource = FindResourceW(hModule, MAKEINTRESOURCEW(IDR_MAINFRAME), RT_ACCELERATOR);
    ASSERT_NE(hResource, nullptr);
    const auto* pEntries =
        static_cast<const ACCELTABLEENTRY*>(LockResource(LoadResource(hModule, hResource)));
    // The entry count comes from the resource's byte size divided by the size of one entry.
    const size_t nEntries = SizeofResource(hModule, hResource) / sizeof(ACCELTABLEENTRY);
    ASSERT_GT(nEntries, 0u);
    for (size_t i = 0; i < nEntries; ++i) {
        // Each accelerator key is looked up with Control held; keys the table lacks are skipped,
        // so only keys named in both must agree.
        const KeyBinding* pBinding = FindKeyBinding(pEntries[i].wAscii, true);
        if (pBinding != nullptr) {
            EXPECT_EQ(pBinding->nCommand, pEntries[i].wId) << static_cast<char>(pEntries[i].wAscii);
        }
    }
}

} // namespace
