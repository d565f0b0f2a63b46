/*
 * Tests AfxMessageBox in two modes. With no presenter, it writes the text to stderr as one UTF-8
 * line and answers with the box type's first button. Once AfxSetMessageBoxPresenter installs a
 * presenter, the text, type and help id go to it instead.
 */
#include "platform/afx/AfxMessageBox.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// Answers IDCANCEL, which the stderr path never gives for MB_ICONEXCLAMATION, so that answer shows
// the presenter was asked.
class CRecorder final : public CMessageBoxPresenter {
public:
    int Show(const CString& strText, UINT nType, UINT nIDHelp) override {
        m_strText = strText.ToUtf8();
        m_nType = nType;
        m_nIDHelp = nIDHelp;
        return IDCANCEL;
    }
    std::string m_strText;
    UINT m_nType = 0;
    UINT m_nIDHelp = 0;
};

TEST(AfxMessageBox, WithoutAPresenterWritesOneUtf8LineAndTakesTheFirstButton) {
    struct Case {
        UINT nType;
        int nAnswer;
    };
    const Case cases[] = {
        {MB_OK | MB_ICONEXCLAMATION, IDOK},  {MB_OKCANCEL, IDOK},
        {MB_YESNO | MB_ICONQUESTION, IDYES}, {MB_RETRYCANCEL, IDRETRY},
        {MB_ABORTRETRYIGNORE, IDABORT},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStderr();
        const int nAnswer = AfxMessageBox(u"Lautst\u00e4rke\r\nzu niedrig", c.nType);
        // The CR LF becomes two spaces, keeping the message on one line, and ä comes out as its
        // two UTF-8 bytes.
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "Lautst\xc3\xa4rke  zu niedrig\n");
        EXPECT_EQ(nAnswer, c.nAnswer) << c.nType;
    }
}

TEST(AfxMessageBox, APresenterShowsTheBoxUntilRemoved) {
    CRecorder recorder;
    // The setter returns the previous presenter, which is null at the start.
    EXPECT_EQ(AfxSetMessageBoxPresenter(&recorder), nullptr);
    testing::internal::CaptureStderr();
    EXPECT_EQ(AfxMessageBox(u"WAVEOUT:1:x y", MB_ICONEXCLAMATION, 17), IDCANCEL);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(recorder.m_strText, "WAVEOUT:1:x y");
    EXPECT_EQ(recorder.m_nType, MB_ICONEXCLAMATION);
    EXPECT_EQ(recorder.m_nIDHelp, 17u);

    // Removing it returns the recorder, and messages go back to stderr.
    EXPECT_EQ(AfxSetMessageBoxPresenter(nullptr), &recorder);
    testing::internal::CaptureStderr();
    EXPECT_EQ(AfxMessageBox(u"back"), IDOK);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "back\n");
}

} // namespace
