// The analyser the window names: told once at start, before the window is
// made, by whoever chose the devices; read by the frame for its title and
// by the measurement screen for its first reason line. UI thread only.
#pragma once

#include <string>

struct ShownAnalyser {
    std::string name; // UTF-8; empty while nobody said
    bool bSimulated = false;
};

void SetShownAnalyser(const ShownAnalyser& analyser);
const ShownAnalyser& GetShownAnalyser();

// "Tarvo — simulated analyser"; "Tarvo" while the analyser has no name.
std::u16string WindowTitle(const ShownAnalyser& analyser);
