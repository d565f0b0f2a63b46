// Fuzzes the driver configuration: the input is split at the first two
// zero bytes into the values of TARVO_INPUT, TARVO_OUTPUT and TARVO_SIM.
// Whatever they hold, a refusal is one short line of printable text, and an
// accepted scene stays within the ranges the usage names.
#include "drivers/config/DriverConfig.h"
#include "drivers/install/Backends.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

// Room for the longest usage text (the simulated scene's, with its rooms)
// and a short quote of the bad value, cut where it is long.
constexpr size_t kMaxMessage = 512;

void CheckMessage(const std::string& error) {
    if (error.empty() || error.size() > kMaxMessage) {
        std::abort();
    }
    for (const char c : error) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) {
            std::abort();
        }
    }
}

std::string_view NextPart(std::string_view& rest) {
    const size_t nEnd = rest.find('\0');
    const std::string_view part = rest.substr(0, nEnd);
    rest = nEnd == std::string_view::npos ? std::string_view() : rest.substr(nEnd + 1);
    return part;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
    std::string_view rest(reinterpret_cast<const char*>(pData), nSize);
    const std::string_view input = NextPart(rest);
    const std::string_view output = NextPart(rest);
    const std::string_view sim = rest;

    std::string error;
    InputKind inputKind{};
    if (!ParseInputChoice(NamedBackends(), input, inputKind, error)) {
        CheckMessage(error);
    }
    error.clear();
    OutputKind outputKind{};
    if (!ParseOutputChoice(NamedBackends(), output, outputKind, error)) {
        CheckMessage(error);
    }
    error.clear();
    SceneParams params;
    if (!ParseSceneParams(sim, params, error)) {
        CheckMessage(error);
    } else if (!(params.dRefDelayMs >= 0.0 && params.dRefDelayMs <= 1000.0 &&
                 params.dMeasDelayMs >= 0.0 && params.dMeasDelayMs <= 1000.0 &&
                 params.dLevelDb >= -120.0 && params.dLevelDb <= 0.0 && params.dNoiseDb >= -120.0 &&
                 params.dNoiseDb <= 0.0 && params.dGaussDb >= -120.0 && params.dGaussDb <= 0.0)) {
        std::abort();
    }
    return 0;
}
