/*
 * Runs the application object's life. The constructor claims the one global slot that AfxGetApp
 * reads. AfxWinMain calls InitInstance and then Run, which pumps messages until GetMessageW stops
 * returning a positive value and then returns ExitInstance's result. ProcessShellCommand sends
 * ID_FILE_NEW through the command map and falls back to OnFileNew, which opens a new document from
 * the first template. Templates added with AddDocTemplate are deleted along with the application.
 */
#include "platform/afx/CWinApp.h"

#include "platform/afx/AfxMessageBox.h"
#include "platform/afx/AfxRes.h"
#include "platform/afx/CDocTemplate.h"
#include "platform/afx/CWnd.h"
#include "platform/kernel/Kernel.h"

#include <atomic>

namespace {
std::atomic<CWinApp*> g_pApp{nullptr};
}

constinit const AFX_MSGMAP_ENTRY CWinApp::messageEntries[] = {
    Command<ID_APP_EXIT, &CWinApp::OnAppExit>(),
};
constinit const AFX_MSGMAP CWinApp::messageMap{&CCmdTarget::messageMap, messageEntries};

CWinApp::CWinApp(LPCWSTR pszAppName) : m_pszAppName(pszAppName != nullptr ? pszAppName : u"Tarvo") {
    // One application at a time: a second one is a programming error that
    // would make AfxGetApp ambiguous, so the first keeps the slot.
    CWinApp* pExpected = nullptr;
    g_pApp.compare_exchange_strong(pExpected, this);
}

CWinApp::~CWinApp() {
    for (CDocTemplate* pTemplate : m_templates) {
        delete pTemplate;
    }
    CWinApp* pExpected = this;
    // The slot is cleared only if this object holds it, so destroying a second application leaves
    // the first one reachable.
    g_pApp.compare_exchange_strong(pExpected, nullptr);
}

int CWinApp::Run() {
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        // AfxShowHandedOverBox gets the first look at each message; a TRUE result from it or from
        // the main window's PreTranslateMessage skips dispatch.
        if (!AfxShowHandedOverBox(msg) && !PreTranslateMessage(&msg)) {
            (void)DispatchMessageW(&msg); // thread messages have no window: dropped
        }
    }
    return ExitInstance();
}

BOOL CWinApp::PreTranslateMessage(MSG* pMsg) {
    return m_pMainWnd != nullptr && m_pMainWnd->m_hWnd != nullptr &&
                   m_pMainWnd->PreTranslateMessage(pMsg)
               ? TRUE
               : FALSE;
}

void CWinApp::AddDocTemplate(CDocTemplate* pTemplate) {
    if (pTemplate != nullptr) {
        m_templates.push_back(pTemplate);
    }
}

void CWinApp::ParseCommandLine(CCommandLineInfo& info) {
    info.m_nShellCommand = CCommandLineInfo::FileNew;
}

BOOL CWinApp::ProcessShellCommand(CCommandLineInfo& info) {
    if (info.m_nShellCommand == CCommandLineInfo::FileNew) {
        // Through the command map, as the new-document command itself goes.
        if (!OnCmdMsg(ID_FILE_NEW)) {
            OnFileNew();
        }
        // Success is judged only by whether a main window exists afterwards.
        return m_pMainWnd != nullptr ? TRUE : FALSE;
    }
    return info.m_nShellCommand == CCommandLineInfo::FileNothing ? TRUE : FALSE;
}

void CWinApp::OnFileNew() {
    if (!m_templates.empty()) {
        (void)m_templates.front()->OpenDocumentFile(nullptr); // it reports its own failure
    }
}

void CWinApp::OnAppExit() {
    if (m_pMainWnd != nullptr && m_pMainWnd->m_hWnd != nullptr) {
        m_pMainWnd->SendMessage(WM_CLOSE);
    }
}

CWinApp* AfxGetApp() {
    return g_pApp.load();
}

int AfxWinMain() {
    CWinApp* pApp = AfxGetApp();
    if (pApp == nullptr) {
        // No application object was constructed, so there is nothing to initialise or run.
        return -1;
    }
    if (!pApp->InitInstance()) {
        return pApp->ExitInstance();
    }
    return pApp->Run();
}
