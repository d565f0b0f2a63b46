// A minimal stand-in: the ALSA devices go by their PCM names alone.
#include "drivers/config/DeviceNames.h"

DeviceNames DescribeDevices(const DriverConfig& config) {
    DeviceNames names;
    switch (config.input) {
    case InputKind::Sim:
        names.input = "simulated analyser";
        names.inputSimulated = true;
        break;
    case InputKind::None:
        names.input = "none";
        break;
    case InputKind::Alsa:
        names.input = config.inputPcm;
        break;
    }
    switch (config.output) {
    case OutputKind::Sim:
        names.output = "simulated output";
        break;
    case OutputKind::Null:
        names.output = "null output";
        break;
    case OutputKind::Alsa:
        names.output = config.outputPcm;
        break;
    }
    return names;
}
