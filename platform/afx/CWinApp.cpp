#include "platform/afx/CWinApp.h"

#include "platform/kernel/Kernel.h"

#include <atomic>

namespace {
std::atomic<CWinApp*> g_pApp{nullptr};
}

CWinApp::CWinApp(LPCWSTR pszAppName) : m_pszAppName(pszAppName != nullptr ? pszAppName : u"Tarvo") {
    // One application at a time: a second one is a programming error that
    // would make AfxGetApp ambiguous, so the first keeps the slot.
    CWinApp* pExpected = nullptr;
    g_pApp.compare_exchange_strong(pExpected, this);
}

CWinApp::~CWinApp() {
    CWinApp* pExpected = this;
    g_pApp.compare_exchange_strong(pExpected, nullptr);
}

int CWinApp::Run() {
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        // No windows yet: thread messages other than WM_QUIT have no target.
    }
    return ExitInstance();
}

CWinApp* AfxGetApp() {
    return g_pApp.load();
}

int AfxWinMain() {
    CWinApp* pApp = AfxGetApp();
    if (pApp == nullptr) {
        return -1;
    }
    if (!pApp->InitInstance()) {
        return pApp->ExitInstance();
    }
    return pApp->Run();
}
