// How long a run without a window (the headless screen's tap, the first
// of --measure's measurements) waits for the analyser's set-up before it
// measures anyway: a missing analyser then shows in the result as the
// reason rather than as a program that hangs.
#pragma once

#include "platform/kernel/WinTypes.h"

inline constexpr DWORD kDeviceWaitMs = 3000;
