/*
 * Routes each message box through one process-wide presenter, or writes it as a line on standard
 * error when no presenter is installed. A host presenter shows boxes itself on its UI thread. For
 * any other thread it posts a heap copy of the text, and the UI loop passes that message to
 * AfxShowHandedOverBox, which frees the copy and shows it again through AfxMessageBox.
 */
#include "platform/afx/AfxMessageBox.h"

#include "platform/kernel/Kernel.h"
#include "platform/window/WindowHost.h"

#include <atomic>
#include <cstdio>
#include <memory>
#include <string>

namespace {

// Atomic because boxes raised on any thread read it while another thread may install a presenter;
// null means standard error.
std::atomic<CMessageBoxPresenter*> g_pPresenter{nullptr};

} // namespace

CMessageBoxPresenter* AfxSetMessageBoxPresenter(CMessageBoxPresenter* pPresenter) {
    return g_pPresenter.exchange(pPresenter);
}

int AfxMessageBox(LPCWSTR pszText, UINT nType, UINT nIDHelp) {
    const CString strText(pszText);
    CMessageBoxPresenter* pPresenter = g_pPresenter.load();
    if (pPresenter != nullptr) {
        return pPresenter->Show(strText, nType, nIDHelp);
    }
    return AfxShowOnStandardError(strText, nType);
}

int CHostBoxPresenter::Show(const CString& strText, UINT nType, UINT) {
    if (GetCurrentThreadId() == m_dwUiThread) {
        return m_host.ShowMessageBox(strText.ToUtf8(), nType);
    }
    auto pText = std::make_unique<CString>(strText);
    // Ownership goes with the message only when the post succeeds; otherwise the unique_ptr frees
    // the copy here.
    if (PostThreadMessageW(m_dwUiThread, WM_AFX_SHOWBOX, reinterpret_cast<WPARAM>(pText.get()),
                           static_cast<LPARAM>(nType))) {
        (void)pText.release(); // the UI thread owns it now
    } else {
        (void)AfxShowOnStandardError(strText, nType); // the UI thread is gone: not lost
    }
    return AfxFirstButton(nType);
}

BOOL AfxShowHandedOverBox(const MSG& msg) {
    // Only a thread message, one with no window, carries a handed-over box; anything else returns
    // FALSE for the caller to handle.
    if (msg.hwnd != nullptr || msg.message != WM_AFX_SHOWBOX) {
        return FALSE;
    }
    // Adopts the pointer that Show posted, so the copy is freed once the box returns.
    const std::unique_ptr<CString> pText(reinterpret_cast<CString*>(msg.wParam));
    (void)AfxMessageBox(*pText, static_cast<UINT>(msg.lParam), 0);
    return TRUE;
}

int AfxFirstButton(UINT nType) {
    // For example, MB_YESNO | MB_ICONQUESTION is 0x24; the mask leaves 4, so the answer is IDYES.
    switch (nType & MB_TYPEMASK) {
    case MB_ABORTRETRYIGNORE:
        return IDABORT;
    case MB_YESNOCANCEL:
    case MB_YESNO:
        return IDYES;
    case MB_RETRYCANCEL:
        return IDRETRY;
    default:
        return IDOK;
    }
}

int AfxShowOnStandardError(const CString& strText, UINT nType) {
    std::string line = strText.ToUtf8();
    for (char& c : line) {
        if (c == '\n' || c == '\r') {
            c = ' '; // one box, one line
        }
    }
    line += '\n';
    // One write, so that boxes from two threads do not interleave. Nothing
    // can be done if standard error is gone.
    (void)std::fwrite(line.data(), 1, line.size(), stderr);
    return AfxFirstButton(nType);
}
