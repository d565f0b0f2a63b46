/*
 * Keeps one shared ShownAnalyser, overwritten by the setter and returned by reference by the
 * getter, and builds the window title, which names the analyser only when the name is not empty.
 */
#include "ui/ShownAnalyser.h"

#include "measure/TextCatalog.h"
#include "platform/afx/CString.h"

namespace {
ShownAnalyser g_shown;
}

void SetShownAnalyser(const ShownAnalyser& analyser) {
    g_shown = analyser;
}

const ShownAnalyser& GetShownAnalyser() {
    return g_shown;
}

std::u16string WindowTitle(const ShownAnalyser& analyser) {
    const std::string title = analyser.name.empty()
                                  ? std::string(UserText(TextId::WindowTitle))
                                  : FillText(TextId::WindowTitleNamed, {analyser.name});
    return CString::FromUtf8(title).Str();
}
