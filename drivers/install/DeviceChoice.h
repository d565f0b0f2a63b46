// The devices the program runs with, from every place that can name them
// (see drivers/config/DriverConfig.h for the order), with --input auto
// made definite, and the user's file written for the interface chosen.
#pragma once

#include "drivers/alsa/AlsaPcm.h"
#include "drivers/config/DeviceNames.h"
#include "drivers/config/DriverConfig.h"

#include <string>

// The configuration from options, the variables and the user's file. For
// --input auto the one interface that can serve is taken, and said in one
// line on standard error; with none or several, error says so and lists
// them. When auto finds its interface and nothing names an output, the
// click plays through the same interface.
bool ChooseDriverConfig(const DeviceOptions& options, DriverConfig& config, std::string& error);

// What the window's title, the reason line, the headless run and --measure's
// output call the configured devices, by their rows.
DeviceNames DescribeDevices(const DriverConfig& config);

// `--save-config`: writes the devices into the user's file and says where
// in one line; with bList (--list-devices) the devices are listed first
// and the interface is the one --input auto would take. Returns the exit
// code.
int RunSaveConfig(const DeviceOptions& options, bool bList);

// The one line to say when a PCM that goes through a sound server cannot
// be opened because the server is not running; empty otherwise (the
// server runs, or the name reaches a card). bCapture: the PCM is the input.
std::string SoundServerProblem(const std::string& pcm, bool bCapture, const AlsaConfigPtr& pConfig);
