// The test programs' side of the card: they make and control their cards,
// so the module hands its opens to them.
#include "TestCard.h"

extern "C" __attribute__((visibility("default"))) int
TarvoTestCardOpen(snd_pcm_t** ppPcm, const char* pszName, const char* pszCard,
                  snd_pcm_stream_t stream, int nMode) {
    return CTestCard::OpenPcm(CTestCard::Find(pszCard), ppPcm, pszName, stream, nMode);
}

std::string CTestCard::Config(const std::vector<std::string>& names, const std::string& extra) {
    std::string text = "pcm_type.tarvotest { lib \"" + TestCardModulePath() + "\" }\n";
    text += "pcm.null { type null }\n";
    for (const std::string& name : names) {
        text += "pcm." + name + " { type tarvotest card \"" + name + "\" }\n";
    }
    return text + extra;
}

std::string TestCardModulePath() {
    return TARVO_TESTCARD_MODULE;
}
