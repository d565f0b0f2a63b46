// The framework's application object, as far as the engine needs it now:
// the one instance reached through AfxGetApp, InitInstance / ExitInstance,
// and a thread-message loop on the main thread.
// Lacks (until the screen and shell arrive): document templates, windows,
// the command map, the registry key, command-line processing.
#pragma once

#include "platform/kernel/WinTypes.h"

class CWinApp {
public:
    // A null name means the framework's default, the program's own name.
    explicit CWinApp(LPCWSTR pszAppName = nullptr);
    virtual ~CWinApp();
    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;

    virtual BOOL InitInstance() { return TRUE; }
    // Its result is the program's exit code.
    virtual int ExitInstance() { return 0; }
    // The main thread's message loop: returns ExitInstance's result once
    // WM_QUIT arrives.
    virtual int Run();

    LPCWSTR m_pszAppName;
};

// The one application object, or null when none exists.
CWinApp* AfxGetApp();

// The framework's start-up and shutdown around the application object:
// InitInstance, then the message loop; a failed InitInstance goes straight
// to ExitInstance. Returns the exit code.
int AfxWinMain();
