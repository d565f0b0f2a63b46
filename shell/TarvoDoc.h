// The document: holds nothing, is never modified, loaded or saved.
#pragma once

#include "platform/afx/CDocument.h"

class CTarvoDoc : public CDocument {
public:
    BOOL OnNewDocument() override { return CDocument::OnNewDocument(); }

    DECLARE_DYNCREATE(CTarvoDoc)
};
