// The framework's resource module: where LoadBitmap, LoadString and the
// rest find the program's resources. It starts as the program's own module
// (GetModuleHandleW(nullptr)); a test may point it elsewhere.
#pragma once

#include "platform/resource/Resource.h"

HINSTANCE AfxGetResourceHandle();
void AfxSetResourceHandle(HINSTANCE hInstance);
