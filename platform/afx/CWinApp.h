// The framework's application object: the one instance reached through
// AfxGetApp, InitInstance / ExitInstance, the document templates, the
// standard commands (new document, exit), command-line processing and the
// UI thread's message loop.
//
// Implements: AddDocTemplate with one single-document template,
// OnFileNew (the template's new document), OnFileOpen (nothing: the
// program opens no files), OnAppExit (WM_CLOSE to the main window),
// SetRegistryKey (remembers the name; nothing is stored), ParseCommandLine
// (the framework's own line is empty here: the program's arguments are
// handled before it starts) and ProcessShellCommand, Run dispatching every
// message after the main window's PreTranslateMessage.
// Lacks: more than one template, recent files, the registry itself, idle
// processing, DDE and shell verbs.
#pragma once

#include "platform/afx/CCmdTarget.h"

#include <vector>

class CWnd;
class CDocTemplate;

class CCommandLineInfo {
public:
    enum ShellCommand { FileNew, FileOpen, FileNothing };
    ShellCommand m_nShellCommand = FileNew;
};

class CWinApp : public CCmdTarget {
public:
    // A null name means the framework's default, the program's own name.
    explicit CWinApp(LPCWSTR pszAppName = nullptr);
    ~CWinApp() override;

    virtual BOOL InitInstance() { return TRUE; }
    // Its result is the program's exit code.
    virtual int ExitInstance() { return 0; }
    // The UI thread's message loop: returns ExitInstance's result once
    // WM_QUIT arrives.
    virtual int Run();
    virtual BOOL PreTranslateMessage(MSG* pMsg);

    void AddDocTemplate(CDocTemplate* pTemplate);
    void SetRegistryKey(LPCWSTR pszRegistryKey) { m_pszRegistryKey = pszRegistryKey; }
    void ParseCommandLine(CCommandLineInfo& info);
    BOOL ProcessShellCommand(CCommandLineInfo& info);

    void OnFileNew();
    void OnFileOpen() {}
    void OnAppExit();

    LPCWSTR m_pszAppName;
    LPCWSTR m_pszRegistryKey = nullptr;
    CWnd* m_pMainWnd = nullptr;

    DECLARE_MESSAGE_MAP()

private:
    std::vector<CDocTemplate*> m_templates; // owned
};

// The one application object, or null when none exists.
CWinApp* AfxGetApp();

// The framework's start-up and shutdown around the application object:
// InitInstance, then the message loop; a failed InitInstance goes straight
// to ExitInstance. Returns the exit code.
int AfxWinMain();
