// A text item that breaks its text between words so that each line fits
// its rectangle's width, and draws the lines centred, one under the other
// from the rectangle's top. A single word wider than the rectangle gets a
// line of its own and overflows it; a line break in the text is kept, and
// a word that ends with a colon ends its line, so that a text made of what
// happened and what to do ("...: ...") shows each on a line of its own. The
// lines are found while drawing, so the text itself stays one line for
// anyone who reads it.
#pragma once

#include "ui/SkinText.h"

class CSkinWrapText : public CSkinText {
public:
    // nFontHeight: the character height of every line, in pixels.
    CSkinWrapText(void* pUser, SkinItemCallback pfnCallback, int32_t nID, const RECT& rect,
                  const CString& strText, int32_t nFontHeight);

    void Draw(CDC* pDC) override;
};
