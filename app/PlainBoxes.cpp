/*
 * Turns a box's text into words a user reads and routes it. PlainBoxText rewrites an audio output
 * error of the form "WAVEOUT:<hex>:<text> in <op>" as one catalog sentence and passes any other
 * text through unchanged. CPlainBoxPresenter::Show applies it to every box, then hands the result
 * to the inner presenter when one is set, or prints it as a "tarvo: " line on standard error.
 */
#include "app/PlainBoxes.h"

#include "measure/TextCatalog.h"

namespace {

constexpr std::string_view kWaveOutPrefix = "WAVEOUT:";

bool IsHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

} // namespace

std::string PlainBoxText(std::string_view text) {
    if (text.substr(0, kWaveOutPrefix.size()) != kWaveOutPrefix) {
        return std::string(text);
    }
    std::string_view rest = text.substr(kWaveOutPrefix.size());
    size_t nDigits = 0;
    while (nDigits < rest.size() && IsHexDigit(rest[nDigits])) {
        ++nDigits;
    }
    // At least one hex digit followed by a colon is needed: "WAVEOUT:1f:no device" gives code "1f"
    // and rest "no device", while "WAVEOUT:xyz" or "WAVEOUT:1f" comes back as it was.
    if (nDigits == 0 || nDigits >= rest.size() || rest[nDigits] != ':') {
        return std::string(text); // not the audio output's box after all
    }
    const std::string_view code = rest.substr(0, nDigits);
    rest = rest.substr(nDigits + 1);
    // The operation's name, last, is the program's own business.
    if (const size_t nIn = rest.rfind(" in "); nIn != std::string_view::npos) {
        rest = rest.substr(0, nIn);
    } else if (rest.substr(0, 3) == "in ") {
        rest = {};
    }
    while (!rest.empty() && rest.back() == ' ') {
        rest.remove_suffix(1);
    }
    // With no system text left, the code alone is shown.
    return rest.empty() ? FillText(TextId::BoxAudioOutputCode, {code})
                        : FillText(TextId::BoxAudioOutput, {rest});
}

int CPlainBoxPresenter::Show(const CString& strText, UINT nType, UINT nIDHelp) {
    const std::string plain = PlainBoxText(strText.ToUtf8());
    if (CMessageBoxPresenter* pInner = m_pInner.load(); pInner != nullptr) {
        return pInner->Show(CString::FromUtf8(plain), nType, nIDHelp);
    }
    return AfxShowOnStandardError(CString::FromUtf8("tarvo: " + plain), nType);
}
