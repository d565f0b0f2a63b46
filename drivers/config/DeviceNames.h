// What the program calls the devices it measures with, for the window's
// title, the reason line, the headless run and --measure's output: the
// simulator is named as such, an ALSA interface by its card's name and
// the PCM name that reaches it.
#pragma once

#include "drivers/config/DriverConfig.h"

#include <string>

// What the window's title, the reason line, the headless run and --measure's
// output call the devices, as DescribeDevices (drivers/install/
// DeviceChoice.h) makes it from the rows chosen.
struct DeviceNames {
    std::string input;  // "simulated analyser", "USB Audio (hw:CARD=USB,DEV=0)", "none"
    std::string output; // "simulated output", "null output", "USB Audio (hw:CARD=USB,DEV=0)"
    bool inputSimulated = false;
};

// An ALSA PCM's name for people: "<card's name> (<pcm>)" for a name that
// reaches one card (hw:, plughw:, sysdefault: and the like with CARD=<id>
// or a card number) whose name can be read, else the PCM name as given,
// escaped when it holds bytes that are not printable.
std::string DescribeAlsaPcm(const std::string& pcm);

// The card a PCM name reaches, by its CARD= argument or its first
// argument ("hw:1,0", "hw:USB"): the card's id or number as written, empty
// for a name without one ("default", "pipewire").
std::string CardOfPcmName(const std::string& pcm);
