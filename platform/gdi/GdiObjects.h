// Shared between the drawing services' own sources only: the object table
// behind every handle, the objects it holds, and the one lock that every
// call takes (drawing is meant for one thread, but a stray call from
// another must not corrupt the table).
#pragma once

#include "platform/gdi/Fonts.h"
#include "platform/gdi/Gdi.h"

#include <array>
#include <mutex>
#include <vector>

namespace Gdi {

enum class Kind : uint8_t { Free, Dc, Bitmap, Font };

struct BitmapObject {
    int nWidth = 0;
    int nHeight = 0;
    int nBitsPixel = 32; // 32 or 8
    // 32-bit: top-down rows of nStride pixels, 0x00RRGGBB, in pixels or in
    // memory a window host owns.
    uint32_t* pBits = nullptr;
    int nStride = 0;
    std::vector<uint32_t> pixels;
    // 8-bit: rows of palette indices, nIndexStride bytes apart (negative for
    // bottom-up data read in place from a resource).
    const uint8_t* pIndices = nullptr;
    ptrdiff_t nIndexStride = 0;
    std::vector<uint8_t> ownIndices; // when the resource was not 8-bit
    std::array<uint32_t, 256> palette{};
    HDC hSelectedIn = nullptr;
};

struct FontObject {
    LOGFONTW logFont{};
    FontInstance instance;
    // The stock font is resolved when text first uses it, not when the
    // first context is made: text always selects a font of its own, and
    // the stock font's face is the one fontconfig must be started for.
    bool bResolved = true;
    int nSelections = 0; // contexts it is selected into
};

struct DcObject {
    bool bSurface = false; // over a host's bitmap, which cannot be swapped
    HBITMAP hBitmap = nullptr;
    HFONT hFont = nullptr;
    COLORREF crText = RGB(0, 0, 0);
    COLORREF crBk = RGB(255, 255, 255);
    int nBkMode = OPAQUE;
    POINT origin{0, 0};       // where the context's (0, 0) lies in the bitmap
    RECT area{0, 0, 0, 0};    // drawing is clipped to this, in bitmap pixels
    bool bOwnsBitmap = false; // a pixels context's hidden bitmap goes with it
};

struct Object {
    uintptr_t value = 0; // the handle's value; 0 while the slot is free
    Kind kind = Kind::Free;
    bool bStock = false;
    DcObject dc;
    BitmapObject bitmap;
    FontObject font;
};

std::mutex& Lock();

// Table operations, all with the lock held. A found object is valid until
// the next object is created or deleted.
uintptr_t Create(Kind kind, Object** ppObject);
Object* Find(const void* hObject, Kind kind); // null, with ERROR_INVALID_HANDLE
Object* FindAny(const void* hObject);
void Free(Object* pObject);

inline HDC ToDc(uintptr_t v) {
    return reinterpret_cast<HDC>(v);
}
inline HBITMAP ToBitmap(uintptr_t v) {
    return reinterpret_cast<HBITMAP>(v);
}
inline HFONT ToFont(uintptr_t v) {
    return reinterpret_cast<HFONT>(v);
}

// The stock objects every new memory context starts with.
HBITMAP StockBitmap();
HFONT StockFont();

// The bitmap selected into a context, and the area of it the context may
// draw into.
BitmapObject* TargetBitmap(const DcObject& dc);

// What a drawing call draws into: the context, its bitmap, and the part of
// that bitmap the context may touch, in bitmap pixels.
struct DrawTarget {
    DcObject* pDc = nullptr;
    BitmapObject* pBitmap = nullptr;
    RECT area{};
};
// False, with ERROR_INVALID_HANDLE, for a handle that is not a context or
// a context whose bitmap is gone.
bool ResolveDrawTarget(HDC hdc, DrawTarget* pTarget);

} // namespace Gdi
