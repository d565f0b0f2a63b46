// Fuzzes what TARVO_ALSA_CONFIG and an alsa:<pcm> name bring in: the input
// is split at its first zero byte into the configuration file's bytes and
// a PCM name. The file goes through the program's own reader (its size,
// nesting and word bounds) and then alsa-lib's parser (no PCM is opened:
// that would load whatever plugin the text names), with inputs as large as
// the reader accepts, so that what the bounds let through is what alsa-lib
// survives. Whatever they hold, a refusal is one short line, an include is
// never accepted, and the name is quoted short and printable.
#include "drivers/alsa/AlsaPcm.h"
#include "drivers/config/AlsaConfigFile.h"
#include "platform/text/Quote.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <unistd.h>

namespace {

constexpr size_t kMaxBytes = kMaxAlsaConfigBytes;
constexpr size_t kMaxMessage = 400;

void CheckLine(const std::string& line) {
    if (line.size() > kMaxMessage) {
        std::abort();
    }
    for (const char c : line) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) {
            std::abort();
        }
    }
}

// One file for the whole run, rewritten for each input.
const std::string& ScratchPath() {
    static const std::string path = [] {
        char templ[] = "/tmp/tarvo-fuzz-alsa-XXXXXX";
        const int fd = mkstemp(templ);
        if (fd < 0) {
            std::abort();
        }
        (void)close(fd);
        return std::string(templ);
    }();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    QuietAlsaErrors();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
    const std::string_view input(reinterpret_cast<const char*>(pData), nSize);
    const size_t nCut = input.find('\0');
    const std::string_view file = input.substr(0, nCut);
    const std::string_view name = nCut == std::string_view::npos ? "" : input.substr(nCut + 1);

    FILE* pFile = std::fopen(ScratchPath().c_str(), "wb");
    if (pFile == nullptr || std::fwrite(file.data(), 1, file.size(), pFile) != file.size() ||
        std::fclose(pFile) != 0) {
        std::abort();
    }
    std::string text;
    std::string error;
    const bool bRead = ReadAlsaConfigFile(ScratchPath(), text, error);
    std::string why;
    const bool bBounded = file.size() <= kMaxBytes && CheckAlsaConfigBounds(file, why);
    if (bRead != bBounded || (bRead && text != file)) {
        std::abort();
    }
    if (!bRead) {
        CheckLine(error);
    } else {
        const AlsaConfigPtr pConfig = ParseAlsaConfig(text, error);
        if (pConfig == nullptr) {
            CheckLine(error);
        } else if (FindAlsaInclude(text) != std::string_view::npos) {
            std::abort();
        }
    }
    const std::string quoted = Quote(name);
    CheckLine(quoted);
    if (quoted.size() > 4 * kMaxQuotedChars + 5) {
        std::abort();
    }
    return 0;
}
