// The framework's message box. Until the program has a display, a box is
// one line of UTF-8 on standard error and is answered at once with its
// first button; a presenter installed in its place (a test's recorder, the
// graphical program's modal box) shows it instead.
//
// Implements: the text, style and help-identifier arguments, the button
// and icon styles and the answers the program may see.
// Lacks: a modal window (a presenter's job), resource-string prompts.
#pragma once

#include "platform/afx/CString.h"
#include "platform/kernel/WinTypes.h"

// Buttons.
inline constexpr UINT MB_OK = 0x00000000u;
inline constexpr UINT MB_OKCANCEL = 0x00000001u;
inline constexpr UINT MB_ABORTRETRYIGNORE = 0x00000002u;
inline constexpr UINT MB_YESNOCANCEL = 0x00000003u;
inline constexpr UINT MB_YESNO = 0x00000004u;
inline constexpr UINT MB_RETRYCANCEL = 0x00000005u;
inline constexpr UINT MB_TYPEMASK = 0x0000000Fu;
// Icons.
inline constexpr UINT MB_ICONHAND = 0x00000010u;
inline constexpr UINT MB_ICONERROR = MB_ICONHAND;
inline constexpr UINT MB_ICONQUESTION = 0x00000020u;
inline constexpr UINT MB_ICONEXCLAMATION = 0x00000030u;
inline constexpr UINT MB_ICONWARNING = MB_ICONEXCLAMATION;
inline constexpr UINT MB_ICONASTERISK = 0x00000040u;
inline constexpr UINT MB_ICONINFORMATION = MB_ICONASTERISK;
inline constexpr UINT MB_ICONMASK = 0x000000F0u;

// Answers.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDABORT = 3;
inline constexpr int IDRETRY = 4;
inline constexpr int IDIGNORE = 5;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

// Shows a box and returns the answer. Called on the thread that shows the
// box, which waits for the answer; boxes may come from several threads.
class CMessageBoxPresenter {
public:
    virtual ~CMessageBoxPresenter() = default;
    virtual int Show(const CString& strText, UINT nType, UINT nIDHelp) = 0;
};

// Installs pPresenter for every later box and returns the one it replaces
// (null for the standard-error default). Null restores the default. The
// presenter must outlive every box it may show.
CMessageBoxPresenter* AfxSetMessageBoxPresenter(CMessageBoxPresenter* pPresenter);

int AfxMessageBox(LPCWSTR pszText, UINT nType = MB_OK, UINT nIDHelp = 0);

// The answer of a box that nobody can press (no display): its first button.
int AfxFirstButton(UINT nType);
// A box without a display: its text as one line on standard error, written
// at once so that boxes from two threads do not interleave; its first button.
int AfxShowOnStandardError(const CString& strText, UINT nType);

// Boxes where the program has a window host: a real modal box shown by the
// host on the UI thread. A box raised on any other thread is handed to the
// UI thread (posted; the raising thread gets the first button at once)
// rather than awaited there, so that no worker blocks on a person.
class CWindowHost;
class CHostBoxPresenter : public CMessageBoxPresenter {
public:
    CHostBoxPresenter(CWindowHost& host, DWORD dwUiThread)
        : m_host(host), m_dwUiThread(dwUiThread) {}
    int Show(const CString& strText, UINT nType, UINT nIDHelp) override;

private:
    CWindowHost& m_host;
    DWORD m_dwUiThread;
};

// The thread message that carries a handed-over box; the UI thread's loop
// shows it with AfxShowHandedOverBox.
inline constexpr UINT WM_AFX_SHOWBOX = 0xBFF0;
// TRUE when msg was a handed-over box (now shown).
BOOL AfxShowHandedOverBox(const MSG& msg);
