// Message boxes in words a user reads. The audio output's errors come as
// the framework's box text, "WAVEOUT:<hex code>:<system text> in
// <operation>()": a code and a function's name that say nothing to the
// person at the program. Every box passes through here on its way to the
// window, standard error or a run's own presenter.
#pragma once

#include "platform/afx/AfxMessageBox.h"

#include <atomic>
#include <string>
#include <string_view>

// The text a user is shown for a box's text: an audio output error as one
// plain sentence, anything else unchanged.
std::string PlainBoxText(std::string_view text);

class CPlainBoxPresenter : public CMessageBoxPresenter {
public:
    // Boxes go to pInner in their plain words; without one, to standard
    // error as one "tarvo: " line each.
    void SetInner(CMessageBoxPresenter* pInner) { m_pInner.store(pInner); }
    int Show(const CString& strText, UINT nType, UINT nIDHelp) override;

private:
    std::atomic<CMessageBoxPresenter*> m_pInner{nullptr};
};
