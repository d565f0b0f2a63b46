#pragma once
#include "drivers/config/DriverConfig.h"

#include <string>
struct DeviceNames {
    std::string input;  // "simulated analyser", "USB Audio (hw:CARD=USB,DEV=0)", "none"
    std::string output; // "simulated output", "null output", "USB Audio (hw:CARD=USB,DEV=0)"
    bool inputSimulated = false;
};
// What the window's title, the reason line, the headless run and --measure's output call the
// devices.
DeviceNames DescribeDevices(const DriverConfig& config);
