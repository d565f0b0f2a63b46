/*
 * Checks that audio-output error boxes of the form "WAVEOUT:code:text in call()" are shown as a
 * plain sentence, and that any other text is left alone. PlainBoxText is first tried on a table of
 * strings. CPlainBoxPresenter is then installed as the global presenter in front of a recording
 * one, and finally run with no inner presenter, so its output goes to standard error.
 */
#include "app/PlainBoxes.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

TEST(PlainBoxes, AudioOutputErrorsReadAsASentence) {
    struct Case {
        const char* pszBox;
        const char* pszShown;
    };
    for (const Case& c : {
             // A code with text keeps the text and drops the trailing " in ...()". With empty text
             // the code itself is shown, so both "beef" and "63" count as codes while "x" does
             // not.
             Case{"WAVEOUT:6:No audio driver is installed. in AddOutputBufferToQueue()",
                  "The audio output failed: No audio driver is installed."},
             Case{"WAVEOUT:1:The audio device reported an unspecified error. in start()",
                  "The audio output failed: The audio device reported an unspecified error."},
             Case{"WAVEOUT:beef: in stop()", "The audio output failed (error beef)."},
             Case{"WAVEOUT:63:", "The audio output failed (error 63)."},
             // Not the audio output's box: shown as it is.
             Case{"Input 2 heard no click", "Input 2 heard no click"},
             Case{"WAVEOUT:x:text in start()", "WAVEOUT:x:text in start()"},
             Case{"WAVEOUT:", "WAVEOUT:"},
         }) {
        EXPECT_EQ(PlainBoxText(c.pszBox), c.pszShown) << c.pszBox;
    }
}

// Records each text in UTF-8 and answers IDCANCEL, so the test can see that the inner presenter's
// answer comes back through the wrapper.
class CRecorder : public CMessageBoxPresenter {
public:
    int Show(const CString& strText, UINT, UINT) override {
        texts.push_back(strText.ToUtf8());
        return IDCANCEL;
    }
    std::vector<std::string> texts;
};

TEST(PlainBoxes, EveryBoxReachesItsPresenterInPlainWords) {
    CPlainBoxPresenter plain;
    CRecorder recorder;
    plain.SetInner(&recorder);
    // The previous presenter is kept and put back right after the one call, so the global
    // presenter is not left pointing at these locals.
    CMessageBoxPresenter* const pBefore = AfxSetMessageBoxPresenter(&plain);
    EXPECT_EQ(AfxMessageBox(u"WAVEOUT:6:No audio driver is installed. in stop()"), IDCANCEL);
    (void)AfxSetMessageBoxPresenter(pBefore);
    EXPECT_EQ(recorder.texts,
              std::vector<std::string>{"The audio output failed: No audio driver is installed."});
    // Without a presenter of its own, one line on standard error.
    plain.SetInner(nullptr);
    testing::internal::CaptureStderr();
    // With no inner presenter the box is answered IDOK and only its first line, translated and
    // prefixed "tarvo: ", is printed; the "next" after the newline does not appear.
    EXPECT_EQ(plain.Show(u"WAVEOUT:2:Busy. in start()\nnext", MB_OK, 0), IDOK);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "tarvo: The audio output failed: Busy.\n");
}

} // namespace
