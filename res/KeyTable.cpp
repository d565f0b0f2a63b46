/*
 * Holds the one table of key bindings and renders it for the window and for the documents. Each
 * row pairs up to two key chords with an action, two catalog texts (the key names and what they
 * do) and a command id. FindKeyBinding scans the rows for the frame's key handling. KeyHelpText,
 * KeyManualText and KeyReadmeText walk the same rows in the same order to produce --help output,
 * roff for the manual page and a Markdown table.
 */
#include "res/KeyTable.h"

#include "platform/afx/AfxRes.h"
#include "platform/window/WinUser.h"

#include <cctype>

namespace {

// Row order is the order of all three documents. FindKeyBinding returns the first matching row, so
// a chord listed twice only ever acts through its first row. An unused second chord stays
// KeyChord{}, and its key 0 never matches.
constexpr KeyBinding kBindings[] = {
    {KeyAction::Tap,
     {KeyChord{VK_SPACE, false},
      KeyChord{VK_RETURN, false}}, // the host gives keypad Enter as Enter
     TextId::KeysTap,
     TextId::KeysTapWhat,
     0},
    {KeyAction::Copy,
     {KeyChord{'C', true}, KeyChord{}},
     TextId::KeysCopy,
     TextId::KeysCopyWhat,
     ID_EDIT_COPY},
    {KeyAction::FreshScreen,
     {KeyChord{'N', true}, KeyChord{}},
     TextId::KeysFreshScreen,
     TextId::KeysFreshScreenWhat,
     ID_FILE_NEW},
    {KeyAction::CloseMenu,
     {KeyChord{VK_ESCAPE, false}, KeyChord{}},
     TextId::KeysCloseMenu,
     TextId::KeysCloseMenuWhat,
     0},
    {KeyAction::Exit,
     {KeyChord{'Q', true}, KeyChord{}},
     TextId::KeysExit,
     TextId::KeysExitWhat,
     ID_APP_EXIT},
};

constexpr size_t kHelpWidth = 80;
// Two spaces of indent, up to 19 characters of key names and at least one space fit before this
// column; longer names push the description onto its own line.
constexpr size_t kHelpColumn = 22; // where --help's descriptions start

// Words of text from column nColumn on, wrapped at kHelpWidth.
void AppendWrapped(std::string& out, std::string_view text, size_t nColumn) {
    // nAt is the output column and starts at nColumn, because the caller has already padded to
    // there. The first word always goes on the current line, however long it is. Each later word
    // either takes one space or wraps to kHelpColumn. Example: at column 75, a 5-letter word needs
    // 75 + 1 + 5 = 81 > 80, so it starts a new line and nAt becomes 22 + 5 = 27.
    size_t nAt = nColumn;
    bool bFirst = true;
    while (!text.empty()) {
        const size_t nSpace = text.find(' ');
        const std::string_view word = text.substr(0, nSpace);
        // With no space left, the remainder is the last word and the loop ends. Two spaces in a
        // row yield an empty word.
        text = nSpace == std::string_view::npos ? std::string_view() : text.substr(nSpace + 1);
        if (!bFirst && nAt + 1 + word.size() > kHelpWidth) {
            out += '\n';
            out.append(kHelpColumn, ' ');
            nAt = kHelpColumn;
        } else if (!bFirst) {
            out += ' ';
            ++nAt;
        }
        out += word;
        nAt += word.size();
        bFirst = false;
    }
}

} // namespace

std::span<const KeyBinding> KeyBindings() {
    return kBindings;
}

const KeyBinding* FindKeyBinding(UINT nVirtKey, bool bControl) {
    for (const KeyBinding& binding : kBindings) {
        for (const KeyChord& chord : binding.chords) {
            if (chord.nVirtKey != 0 && chord.nVirtKey == nVirtKey && chord.bControl == bControl) {
                return &binding;
            }
        }
    }
    return nullptr;
}

std::string KeyHelpText() {
    std::string out = std::string(UserText(TextId::KeysHeading)) + '\n';
    for (const KeyBinding& binding : kBindings) {
        const std::string_view keys = UserText(binding.keys);
        out += "  ";
        out += keys;
        // Keys of 19 characters give 2 + 19 + 1 = 22, which still fits with one space of padding.
        // At 20 characters the description moves to the next line at column 22.
        if (2 + keys.size() + 1 > kHelpColumn) {
            out += '\n';
            out.append(kHelpColumn, ' ');
        } else {
            out.append(kHelpColumn - 2 - keys.size(), ' ');
        }
        AppendWrapped(out, UserText(binding.what), kHelpColumn);
        out += '\n';
    }
    return out;
}

std::string KeyManualText() {
    std::string out;
    for (const KeyBinding& binding : kBindings) {
        const std::string_view what = UserText(binding.what);
        // .TP starts a tagged paragraph and .B sets its tag in bold. The quotes keep key names
        // with spaces and commas as one argument.
        out += ".TP\n.B \"";
        out += UserText(binding.keys);
        out += "\"\n";
        // The catalog's descriptions are lower case with no full stop, so the manual capitalises
        // the first byte and adds the stop itself. The unsigned char cast keeps toupper defined
        // for bytes above 127.
        out += static_cast<char>(std::toupper(static_cast<unsigned char>(what[0])));
        out += what.substr(1);
        out += ".\n";
    }
    return out;
}

std::string KeyReadmeText() {
    // The heading row is followed by the Markdown separator row; each binding then adds one row.
    std::string out = std::string(UserText(TextId::KeysTableHeading)) + "\n|---|---|\n";
    for (const KeyBinding& binding : kBindings) {
        out += "| ";
        out += UserText(binding.keys);
        out += " | ";
        out += UserText(binding.what);
        out += " |\n";
    }
    return out;
}
