// The window's keys: one table of what each key does and the words that
// describe it. The frame acts on it, and --help, the manual page and the
// README describe the keys from it (a test holds the two documents to it).
#pragma once

#include "measure/TextCatalog.h"
#include "platform/kernel/WinTypes.h"

#include <array>
#include <span>
#include <string>
#include <string_view>

enum class KeyAction { Tap, Copy, FreshScreen, CloseMenu, Exit };

struct KeyChord {
    UINT nVirtKey = 0; // 0: no chord
    bool bControl = false;
};

struct KeyBinding {
    KeyAction action;
    std::array<KeyChord, 2> chords;
    TextId keys;   // as the texts name them: "Space, Enter, keypad Enter"
    TextId what;   // what they do, lower case, no full stop
    UINT nCommand; // the command sent for it; 0: the frame acts itself
};

std::span<const KeyBinding> KeyBindings();
// The binding of a key with or without Control; null for any other key.
const KeyBinding* FindKeyBinding(UINT nVirtKey, bool bControl);

// The key list as --help shows it ("Keys in the window:" and one row a
// binding, wrapped to 80 columns), as the manual page's KEYS section lists
// it (roff, without the section heading) and as the README's table.
std::string KeyHelpText();
std::string KeyManualText();
std::string KeyReadmeText();
