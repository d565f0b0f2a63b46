// The screen's big button: one complete measurement per tap, on the UI
// thread. It shows "Measuring" at once, runs the measurement of the panel's source, and
// leaves the result and the status for the screen's next tick.
#pragma once

#include <cstdint>

// The button's SkinItemCallback; pUser is the CMeasurePanel.
int32_t OnStartStop(void* pUser, int32_t nID, int32_t nState);
