/*
 * Maps each known MMRESULT code to a fixed English sentence and copies it into the caller's UTF-16
 * buffer, cut to fit. The lookup is a linear search of a constant table, and the result is always
 * null-terminated when the buffer is usable.
 */
#include "platform/waveout/WaveOut.h"

#include <algorithm>
#include <iterator>
#include <string_view>

namespace {

// One table row: a result code and its static, null-terminated message.
struct ErrorText {
    MMRESULT nCode;
    const char16_t* pszText;
};

constexpr ErrorText kErrorTexts[] = {
    {MMSYSERR_NOERROR, u"No error."},
    {MMSYSERR_ERROR, u"The audio device reported an unspecified error."},
    {MMSYSERR_BADDEVICEID, u"There is no audio device with that identifier."},
    {MMSYSERR_NOTENABLED, u"The audio driver could not be enabled."},
    {MMSYSERR_ALLOCATED, u"The audio device is already in use."},
    {MMSYSERR_INVALHANDLE, u"The audio device handle is not valid."},
    {MMSYSERR_NODRIVER, u"No audio driver is installed."},
    {MMSYSERR_NOMEM, u"There is not enough memory for the audio device."},
    {MMSYSERR_NOTSUPPORTED, u"The audio device does not support this function."},
    {MMSYSERR_BADERRNUM, u"The error number is not known."},
    {MMSYSERR_INVALFLAG, u"A flag passed to the audio device is not valid."},
    {MMSYSERR_INVALPARAM, u"A parameter passed to the audio device is not valid."},
    {WAVERR_BADFORMAT, u"The audio device cannot play this format."},
    {WAVERR_STILLPLAYING, u"The audio device is still playing buffers."},
    {WAVERR_UNPREPARED, u"The buffer header has not been prepared."},
    {WAVERR_SYNC, u"The audio device can only be opened synchronously."},
};

} // namespace

MMRESULT waveOutGetErrorText(MMRESULT mmrError, LPWSTR pszText, UINT cchText) {
    if (pszText == nullptr || cchText == 0) {
        return MMSYSERR_INVALPARAM;
    }
    // The buffer is emptied first, so an unknown code still leaves the caller a valid empty
    // string.
    pszText[0] = u'\0';
    auto it = std::find_if(std::begin(kErrorTexts), std::end(kErrorTexts),
                           [&](const ErrorText& e) { return e.nCode == mmrError; });
    if (it == std::end(kErrorTexts)) {
        return MMSYSERR_BADERRNUM;
    }
    const std::u16string_view text(it->pszText);
    // One slot is kept for the terminator. With cchText 5, "No error." (9 characters) is copied as
    // "No e" followed by the null.
    const size_t nCopy = std::min<size_t>(text.size(), cchText - 1);
    std::copy_n(text.data(), nCopy, pszText);
    pszText[nCopy] = u'\0';
    return MMSYSERR_NOERROR;
}
