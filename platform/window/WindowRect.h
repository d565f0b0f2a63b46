// The platform's rectangle, shared by windows and drawing: left, top,
// right, bottom in pixels; a point is inside when left <= x < right and
// top <= y < bottom.
#pragma once

#include "platform/kernel/WinTypes.h"

struct RECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};
