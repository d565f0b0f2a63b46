#include "app/ProgramArgs.h"

#include "res/TarvoResources.h"

#include <cctype>
#include <cstring>
#include <string_view>

namespace {

constexpr size_t kMaxQuoted = 40;

// A bad argument quoted short and printable, so the message stays one line.
std::string Quote(std::string_view arg) {
    std::string out = "'";
    for (size_t i = 0; i < arg.size() && i < kMaxQuoted; ++i) {
        const unsigned char c = static_cast<unsigned char>(arg[i]);
        out += std::isprint(c) != 0 ? static_cast<char>(c) : '?';
    }
    out += arg.size() > kMaxQuoted ? "'..." : "'";
    return out;
}

} // namespace

ProgramAction ParseProgramArgs(int argc, const char* const* argv, std::string& message) {
    if (argc <= 1) {
        return ProgramAction::Run;
    }
    const std::string_view arg = argv[1];
    if (argc == 2 && (arg == "--help" || arg == "-h")) {
        return ProgramAction::Help;
    }
    if (argc == 2 && arg == "--version") {
        return ProgramAction::Version;
    }
    if (argc == 2 && arg == "--list-devices") {
        return ProgramAction::ListDevices;
    }
    // The first argument that is not an option we know, or else the one
    // too many.
    std::string_view bad = argv[argc - 1];
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        if (a != "--help" && a != "-h" && a != "--version" && a != "--list-devices") {
            bad = a;
            break;
        }
    }
    message = "tarvo: unexpected argument " + Quote(bad) + " (try --help)";
    return ProgramAction::Error;
}

std::string HelpText() {
    return "Usage: tarvo [--help | --version | --list-devices]\n"
           "Measures acoustic lag: tap the button, and the screen shows the difference\n"
           "between the click's arrival on the reference and the measured microphone\n"
           "in milliseconds, feet and meters.\n"
           "\n"
           "Environment:\n"
           "  TARVO_DISPLAY  auto (default) | sdl | headless\n"
           "  TARVO_INPUT    sim (default) | none | alsa:<pcm>\n"
           "  TARVO_OUTPUT   sim (default) | null | alsa:<pcm>\n"
           "  TARVO_ALSA_CONFIG  an ALSA configuration file read instead of the system's\n"
           "  TARVO_SIM      ref=<ms>ms,meas=<ms>ms,level=<dB>dB,noise=<dB>dB|off\n";
}

std::string VersionText() {
    // The file version of the program's version record.
    RegisterTarvoResources();
    const HMODULE hModule = GetModuleHandleW(nullptr);
    HRSRC hResource = FindResourceW(hModule, MAKEINTRESOURCEW(VS_VERSION_INFO), RT_VERSION);
    const auto* pRecord =
        hResource != nullptr
            ? static_cast<const VERSION_RECORD*>(LockResource(LoadResource(hModule, hResource)))
            : nullptr;
    if (pRecord == nullptr) {
        return "tarvo (no version record)\n";
    }
    return "tarvo " + std::to_string(pRecord->dwFileVersionMS >> 16) + "." +
           std::to_string(pRecord->dwFileVersionMS & 0xFFFFu) + "." +
           std::to_string(pRecord->dwFileVersionLS >> 16) + "." +
           std::to_string(pRecord->dwFileVersionLS & 0xFFFFu) + "\n";
}
