// The application object: the framework's one CWinApp. It owns the
// measurement engine and wires it to the framework: the document template
// whose view shows the engine, the capture thread started once the window
// is up, and the engine's shutdown in ExitInstance.
#pragma once

#include "engine/MeasureEngine.h"
#include "platform/afx/CWinApp.h"

class CTarvoApp : public CWinApp {
public:
    CTarvoApp();
    ~CTarvoApp() override;

    // Builds the window set from the document template and starts the
    // capture thread.
    BOOL InitInstance() override;
    // Shuts the engine down (see CMeasureEngine::Shutdown); the capture
    // thread may still be returning, which the engine's FinishProcess
    // waits for.
    int ExitInstance() override;

    CMeasureEngine& Engine() { return m_engine; }
    const CMeasureEngine& Engine() const { return m_engine; }

    DECLARE_MESSAGE_MAP()

private:
    CMeasureEngine m_engine;
};
