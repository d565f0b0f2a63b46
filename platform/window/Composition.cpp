// The composition the host is shown: a window's client pixels with its
// visible children drawn over them, bottom to top.
#include "platform/window/WindowInternal.h"

#include <algorithm>

namespace WindowLayer {

// Copies the window's pixels into out with its top-left corner at (nLeft, nTop), clipped to the
// output, then recurses into visible children in list order, so later children cover earlier ones.
// The caller holds the window lock. Example: a 100-wide window at nLeft -30 in a 50-wide output
// copies source columns 30 to 80.
void ComposeLocked(HWND hWnd, int nLeft, int nTop, std::vector<uint32_t>& out, int nOutWidth,
                   int nOutHeight) {
    const CWindowObject* pWindow = FindLocked(hWnd);
    const int nWidth = pWindow->Width();
    for (int y = 0; y < pWindow->Height(); ++y) {
        const int nY = nTop + y;
        if (nY < 0 || nY >= nOutHeight) {
            continue;
        }
        const int nX0 = std::max(0, nLeft);
        const int nX1 = std::min(nOutWidth, nLeft + nWidth);
        // The horizontal clip is the same for every row, so if it is empty no row can copy
        // anything.
        if (nX0 >= nX1) {
            break;
        }
        const uint32_t* pRow = pWindow->pixels.data() + static_cast<ptrdiff_t>(y) * nWidth;
        std::copy(pRow + (nX0 - nLeft), pRow + (nX1 - nLeft),
                  out.begin() + static_cast<ptrdiff_t>(nY) * nOutWidth + nX0);
    }
    for (HWND hChild : pWindow->children) {
        const CWindowObject* pChild = FindLocked(hChild);
        if (pChild != nullptr && pChild->bVisible) {
            ComposeLocked(hChild, nLeft + pChild->rect.left, nTop + pChild->rect.top, out,
                          nOutWidth, nOutHeight);
        }
    }
}

} // namespace WindowLayer
