// The framework's document template: the resource id and the run-time
// classes of the document, the frame and the view. A single-document
// template keeps one document: a new document re-initialises it and runs
// the view's initial update again.
//
// Lacks: file opening, saving prompts (the document is never modified),
// more than one document.
#pragma once

#include "platform/afx/CCmdTarget.h"

#include <functional>

class CDocument;
class CFrameWnd;
class CView;

class CDocTemplate : public CCmdTarget {
public:
    CDocTemplate(UINT nIDResource, const CRuntimeClass* pDocClass, const CRuntimeClass* pFrameClass,
                 const CRuntimeClass* pViewClass);

    // A new document when pszPathName is null; null when it failed (with
    // the framework's message box).
    virtual CDocument* OpenDocumentFile(LPCWSTR pszPathName) = 0;

    // How the frame makes its view: by the view class's default
    // constructor, unless the application gave the template a factory so
    // that the view is made knowing what it shows. Null when it failed.
    CView* CreateView() const;
    // False for a template whose frame has no view.
    bool MakesView() const { return m_createView || m_pViewClass != nullptr; }
    void SetViewFactory(std::function<CView*()> createView) {
        m_createView = std::move(createView);
    }

    UINT m_nIDResource;
    const CRuntimeClass* m_pDocClass;
    const CRuntimeClass* m_pFrameClass;
    const CRuntimeClass* m_pViewClass;

private:
    std::function<CView*()> m_createView;
};

class CSingleDocTemplate : public CDocTemplate {
public:
    using CDocTemplate::CDocTemplate;
    ~CSingleDocTemplate() override;

    CDocument* OpenDocumentFile(LPCWSTR pszPathName) override;

    CDocument* m_pOnlyDoc = nullptr; // owned
    CFrameWnd* m_pFrame = nullptr;   // deletes itself with its window
};
