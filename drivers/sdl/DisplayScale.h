// The window's integer scale: how many screen pixels stand for one of the
// program's, so that it is not a postage stamp on a high-density display.
// Only whole scales: the skin's pixels then stay sharp-edged squares.
//
// Chosen from, in order: TARVO_SCALE (the user's override), GDK_SCALE (the
// desktop's integer scale), Xft.dpi (96 dots an inch is 1), else 1; and
// then lowered until the window fits the screen's usable area.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

inline constexpr int kMaxWindowScale = 4;

// TARVO_SCALE: an integer from 1 to kMaxWindowScale. Null or empty: none
// given (true, nScale 0). False with a one-line message when malformed.
bool ParseScaleOverride(const char* pszValue, int& nScale, std::string& error);

// GDK_SCALE's integer, 0 when unset or not a scale this window can take.
int ScaleFromGdk(const char* pszValue);

// The scale for the Xft.dpi line of X resources (as XResourceManagerString
// gives them); 0 without one.
int ScaleFromXResources(std::string_view resources);

// The first of the given scales that is set (non-zero), else 1, lowered
// until nWidth x nHeight times it fits nFitWidth x nFitHeight (0: any).
int ChooseScale(int nOverride, int nGdk, int nXft, int nWidth, int nHeight, int nFitWidth,
                int nFitHeight);

// Each source pixel as a nScale x nScale square (nearest neighbour): the
// skin and the text stay as crisp as they are drawn. dst is resized.
void ScaleNearest(const uint32_t* pSrc, int nWidth, int nHeight, int nScale,
                  std::vector<uint32_t>& dst);
