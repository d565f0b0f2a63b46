#include "drivers/config/DeviceNames.h"

#include "platform/text/Quote.h"

#include <alsa/asoundlib.h>
#include <cstdlib>

namespace {

// The card's own name as the kernel gives it ("USB Audio CODEC"); empty
// when there is no such card now. The card's long name adds the bus and
// its address, which is more than a title can show.
std::string CardName(const std::string& card) {
    const int nIndex = snd_card_get_index(card.c_str());
    if (nIndex < 0) {
        return "";
    }
    char* pszName = nullptr;
    if (snd_card_get_name(nIndex, &pszName) < 0 || pszName == nullptr) {
        return "";
    }
    std::string name = pszName;
    std::free(pszName);
    return name;
}

} // namespace

std::string CardOfPcmName(const std::string& pcm) {
    const size_t colon = pcm.find(':');
    if (colon == std::string::npos) {
        return "";
    }
    const std::string args = pcm.substr(colon + 1);
    const size_t keyed = args.find("CARD=");
    if (keyed != std::string::npos && (keyed == 0 || args[keyed - 1] == ',')) {
        const std::string rest = args.substr(keyed + 5);
        return rest.substr(0, rest.find(','));
    }
    const std::string first = args.substr(0, args.find(','));
    return first.find('=') == std::string::npos ? first : "";
}

std::string DescribeAlsaPcm(const std::string& pcm) {
    const std::string shown = HasControlChars(pcm) || pcm.find('\'') != std::string::npos
                                  ? Quote(pcm, kMaxQuotedPathChars)
                                  : pcm;
    const std::string card = CardOfPcmName(pcm);
    const std::string name = card.empty() ? "" : CardName(card);
    if (name.empty() || HasControlChars(name)) {
        return shown;
    }
    return name + " (" + shown + ")";
}
