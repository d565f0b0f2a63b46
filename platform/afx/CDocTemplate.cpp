/*
 * Makes the program's one document together with its frame and view. The first OpenDocumentFile
 * creates the document and frame from run-time classes and passes a creation context to LoadFrame,
 * whose WM_CREATE handler builds the view through CreateView. Later calls reuse the same document
 * and frame for as long as the frame has a window.
 */
#include "platform/afx/CDocTemplate.h"

#include "platform/afx/AfxMessageBox.h"
#include "platform/afx/CDocument.h"
#include "platform/afx/CFrameWnd.h"
#include "platform/afx/CView.h"
#include "platform/afx/CWinApp.h"

CDocTemplate::CDocTemplate(UINT nIDResource, const CRuntimeClass* pDocClass,
                           const CRuntimeClass* pFrameClass, const CRuntimeClass* pViewClass)
    : m_nIDResource(nIDResource), m_pDocClass(pDocClass), m_pFrameClass(pFrameClass),
      m_pViewClass(pViewClass) {}

CView* CDocTemplate::CreateView() const {
    // A factory set by SetViewFactory is used instead of the run-time class.
    if (m_createView) {
        return m_createView();
    }
    return m_pViewClass != nullptr ? dynamic_cast<CView*>(m_pViewClass->CreateObject()) : nullptr;
}

CSingleDocTemplate::~CSingleDocTemplate() {
    delete m_pOnlyDoc;
}

CDocument* CSingleDocTemplate::OpenDocumentFile(LPCWSTR pszPathName) {
    if (pszPathName != nullptr) {
        return nullptr; // the program opens no files
    }
    // The document is reused only while the frame still has its window; after that, a new document
    // and frame are made.
    if (m_pOnlyDoc != nullptr && m_pFrame != nullptr && m_pFrame->m_hWnd != nullptr) {
        // The one document again: never modified, so nothing to save.
        if (!m_pOnlyDoc->OnNewDocument()) {
            return nullptr;
        }
        // FALSE because the frame is already shown; only the view's initial update runs again.
        m_pFrame->InitialUpdateFrame(m_pOnlyDoc, FALSE);
        return m_pOnlyDoc;
    }
    auto* pDoc = dynamic_cast<CDocument*>(m_pDocClass->CreateObject());
    auto* pFrame = dynamic_cast<CFrameWnd*>(m_pFrameClass->CreateObject());
    if (pDoc == nullptr || pFrame == nullptr) {
        delete pDoc;
        delete pFrame;
        return nullptr;
    }
    // The context tells OnCreate which document the new view shows and which template makes the
    // view.
    pDoc->m_pDocTemplate = this;
    CCreateContext context;
    context.m_pCurrentDoc = pDoc;
    context.m_pNewDocTemplate = this;
    if (!pFrame->LoadFrame(m_nIDResource, WS_OVERLAPPED, nullptr, &context)) {
        (void)AfxMessageBox(u"Failed to create empty document.");
        delete pDoc;
        if (pFrame->m_hWnd == nullptr) {
            delete pFrame; // never had a window to delete it
        }
        return nullptr;
    }
    CWinApp* pApp = AfxGetApp();
    // The first frame made becomes the main window, and destroying it ends the program.
    if (pApp != nullptr && pApp->m_pMainWnd == nullptr) {
        pApp->m_pMainWnd = pFrame;
    }
    // DestroyWindow leads to PostNcDestroy, which deletes the frame, so pFrame is not deleted
    // here.
    if (!pDoc->OnNewDocument()) {
        (void)pFrame->DestroyWindow(); // deletes the frame and view
        delete pDoc;
        return nullptr;
    }
    m_pOnlyDoc = pDoc;
    m_pFrame = pFrame;
    pFrame->InitialUpdateFrame(pDoc, TRUE);
    return pDoc;
}
