#include "ui/ShownAnalyser.h"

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
    std::u16string title = u"Tarvo";
    if (!analyser.name.empty()) {
        title += u" \u2014 ";
        title += CString::FromUtf8(analyser.name).Str();
    }
    return title;
}
