// The framework's document: here a document that holds nothing, is never
// modified and is never loaded or saved; it knows its template and view.
#pragma once

#include "platform/afx/CCmdTarget.h"

class CDocTemplate;
class CView;

class CDocument : public CCmdTarget {
public:
    // Re-initialises the document for a new one; FALSE stops its creation.
    virtual BOOL OnNewDocument() {
        m_bModified = FALSE;
        return TRUE;
    }
    BOOL IsModified() const { return m_bModified; }

    CDocTemplate* m_pDocTemplate = nullptr;
    CView* m_pView = nullptr; // the single view, not owned
    BOOL m_bModified = FALSE;
};
