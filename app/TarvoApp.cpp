#include "app/TarvoApp.h"

#include "platform/afx/AfxRes.h"
#include "platform/afx/CDocTemplate.h"
#include "shell/MainFrame.h"
#include "shell/TarvoDoc.h"
#include "ui/TarvoView.h"

#include <new>

namespace {

constexpr UINT kMainFrameResource = 128;

} // namespace

CTarvoApp::CTarvoApp() : CWinApp(nullptr) {}

// The engine stops and waits for its capture thread as it is destroyed.
CTarvoApp::~CTarvoApp() = default;

constinit const AFX_MSGMAP_ENTRY CTarvoApp::messageEntries[] = {
    Command<ID_FILE_NEW, &CWinApp::OnFileNew>(),
    Command<ID_FILE_OPEN, &CWinApp::OnFileOpen>(),
};
constinit const AFX_MSGMAP CTarvoApp::messageMap{&CWinApp::messageMap, messageEntries};

BOOL CTarvoApp::InitInstance() {
    // The handheld shell's initialisation call has no counterpart here.
    SetRegistryKey(u"Movrane Technologies"); // nothing is stored under it
    auto* pTemplate =
        new (std::nothrow) CSingleDocTemplate(kMainFrameResource, RUNTIME_CLASS(CTarvoDoc),
                                              RUNTIME_CLASS(CMainFrame), RUNTIME_CLASS(CTarvoView));
    if (pTemplate == nullptr) {
        return FALSE;
    }
    // Every view the template makes shows the one engine.
    pTemplate->SetViewFactory(
        [this]() -> CView* { return new (std::nothrow) CTarvoView(&m_engine); });
    AddDocTemplate(pTemplate);
    CCommandLineInfo cmdInfo;
    ParseCommandLine(cmdInfo);
    if (!ProcessShellCommand(cmdInfo)) {
        return FALSE;
    }
    m_pMainWnd->ShowWindow(SW_SHOW);
    m_pMainWnd->UpdateWindow();
    // Nothing is reported if it cannot start: every measurement then ends
    // with the error status.
    (void)m_engine.StartCaptureThread();
    return TRUE;
}

int CTarvoApp::ExitInstance() {
    m_engine.Shutdown();
    return CWinApp::ExitInstance();
}
