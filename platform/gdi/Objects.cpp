// The object table and the calls that make, select, describe and free
// objects and contexts.
#include "platform/gdi/GdiObjects.h"
#include "platform/gdi/GdiSurface.h"
#include "platform/kernel/Kernel.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace Gdi {
namespace {

// A handle's low bits name its slot; the rest is a serial number that
// grows with every object made, so a value is never handed out twice and a
// stale handle never reaches a newer object in a reused slot. Slots and the
// free list keep their storage, so making and freeing contexts allocates
// nothing once the table has grown to its working size.
constexpr int kSlotBits = 16;
// Slot numbers are stored plus one, so a slot field of 0 never names an object and a null handle
// always fails the lookup. For example, the first object made, placed in slot 0, gets the value (1
// << 16) | 1.
constexpr uintptr_t kSlotMask = (uintptr_t{1} << kSlotBits) - 1;

// slots is indexed by slot number minus one. freeSlots is a stack of reusable indices. The two
// stock handles are made on first request and kept for the process.
struct Table {
    std::vector<Object> slots;
    std::vector<uint32_t> freeSlots;
    uintptr_t nSerial = 0;
    HBITMAP hStockBitmap = nullptr;
    HFONT hStockFont = nullptr;
};

// Every exported call below takes Lock() before it reaches the table; the helpers in namespace Gdi
// do not lock.
Table& TheTable() {
    static Table* const pTable = new Table; // lives for the process
    return *pTable;
}

} // namespace

// std::mutex is not recursive, so code holding it must call the namespace helpers directly, never
// an exported call that locks again.
std::mutex& Lock() {
    static std::mutex* const pMutex = new std::mutex;
    return *pMutex;
}

// Returns the new handle value and its slot, or 0 when the table is full. The pointer stays valid
// only until the next Create that grows slots, because emplace_back may move every Object.
uintptr_t Create(Kind kind, Object** ppObject) {
    Table& t = TheTable();
    uint32_t nSlot = 0;
    // The most recently freed slot is reused first.
    if (!t.freeSlots.empty()) {
        nSlot = t.freeSlots.back();
        t.freeSlots.pop_back();
    } else {
        // With 65535 slots, slot numbers 1..65535 already fill the 16-bit field.
        if (t.slots.size() > kSlotMask - 1) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return 0;
        }
        nSlot = static_cast<uint32_t>(t.slots.size());
        t.slots.emplace_back();
        // Keeping freeSlots at least as large as slots means Free's push_back never allocates.
        t.freeSlots.reserve(t.slots.capacity());
    }
    Object& o = t.slots[nSlot];
    // For example, the third object made, placed in slot 4, gets (3 << 16) | 5.
    o.value = (++t.nSerial << kSlotBits) | (nSlot + 1);
    o.kind = kind;
    o.bStock = false;
    // Free has already cleared bitmap and font; dc is cleared here, so a reused slot starts with
    // every part at its default.
    o.dc = DcObject{};
    o.font = FontObject{};
    *ppObject = &o;
    return o.value;
}

// The stored value must match the whole handle. A freed slot holds 0, and a reused slot holds a
// newer serial, so an old handle to either is refused.
Object* FindAny(const void* hObject) {
    const auto value = reinterpret_cast<uintptr_t>(hObject);
    Table& t = TheTable();
    const uintptr_t nSlot = value & kSlotMask;
    if (nSlot == 0 || nSlot > t.slots.size() || t.slots[nSlot - 1].value != value) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return &t.slots[nSlot - 1];
}

// A wrong kind fails with the same error as a dead handle.
Object* Find(const void* hObject, Kind kind) {
    Object* pObject = FindAny(hObject);
    if (pObject != nullptr && pObject->kind != kind) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return pObject;
}

// The object must be live. Setting value to 0 makes every handle to it fail FindAny from now on.
void Free(Object* pObject) {
    Table& t = TheTable();
    const auto nSlot = static_cast<uint32_t>((pObject->value & kSlotMask) - 1);
    pObject->value = 0;
    pObject->kind = Kind::Free;
    // The pixels go now; the slot keeps only its small fixed parts.
    pObject->bitmap = BitmapObject{};
    pObject->font = FontObject{};
    t.freeSlots.push_back(nSlot);
}

// A 1x1 black bitmap that owns its one pixel. bStock makes DeleteObject a no-op for it, and
// MarkSelected never records a holder, so it can sit in any number of contexts at once.
HBITMAP StockBitmap() {
    Table& t = TheTable();
    if (t.hStockBitmap == nullptr) {
        Object* pObject = nullptr;
        t.hStockBitmap = ToBitmap(Create(Kind::Bitmap, &pObject));
        pObject->bStock = true;
        pObject->bitmap.nWidth = 1;
        pObject->bitmap.nHeight = 1;
        pObject->bitmap.pixels.assign(1, 0);
        pObject->bitmap.pBits = pObject->bitmap.pixels.data();
        pObject->bitmap.nStride = 1;
    }
    return t.hStockBitmap;
}

// Left unresolved: its face is looked up only when text is first drawn or measured with it.
HFONT StockFont() {
    Table& t = TheTable();
    if (t.hStockFont == nullptr) {
        Object* pObject = nullptr;
        t.hStockFont = ToFont(Create(Kind::Font, &pObject));
        pObject->bStock = true;
        pObject->font.logFont.lfHeight = 16;
        pObject->font.logFont.lfWeight = FW_NORMAL;
        pObject->font.bResolved = false;
    }
    return t.hStockFont;
}

// Null once the context's bitmap handle no longer names a live bitmap.
BitmapObject* TargetBitmap(const DcObject& dc) {
    Object* pObject = Find(dc.hBitmap, Kind::Bitmap);
    return pObject != nullptr ? &pObject->bitmap : nullptr;
}

// The drawing area is cut to the bitmap's bounds. For example, area {-5, 0, 300, 200} on a 256x128
// bitmap gives {0, 0, 256, 128}. The pointers it returns stay valid only until the next Create.
bool ResolveDrawTarget(HDC hdc, DrawTarget* pTarget) {
    Object* pObject = Find(hdc, Kind::Dc);
    if (pObject == nullptr) {
        return false;
    }
    DcObject& dc = pObject->dc;
    BitmapObject* pBitmap = TargetBitmap(dc);
    if (pBitmap == nullptr) {
        return false;
    }
    pTarget->pDc = &dc;
    pTarget->pBitmap = pBitmap;
    pTarget->area =
        RECT{std::max(dc.area.left, 0), std::max(dc.area.top, 0),
             std::min(dc.area.right, pBitmap->nWidth), std::min(dc.area.bottom, pBitmap->nHeight)};
    return true;
}

} // namespace Gdi

using namespace Gdi;

namespace {

// StockFont runs before Create because it may itself create an object and move the table, which
// would leave pObject dangling. The origin is the area's top-left, so the caller's (0, 0) lands
// there. The caller marks the bitmap as selected.
HDC MakeContext(HBITMAP hBitmap, bool bSurface, const RECT& area) {
    HFONT hFont = StockFont();
    Object* pObject = nullptr;
    const uintptr_t value = Create(Kind::Dc, &pObject);
    if (value == 0) {
        return nullptr;
    }
    pObject->dc.bSurface = bSurface;
    pObject->dc.hBitmap = hBitmap;
    pObject->dc.hFont = hFont;
    pObject->dc.origin = POINT{area.left, area.top};
    pObject->dc.area = area;
    return ToDc(value);
}

// What selecting a context's objects in or out does to them.
void MarkSelected(Object& bitmap, HDC hdc) {
    // Stock bitmaps are never marked as held.
    if (!bitmap.bStock) {
        bitmap.bitmap.hSelectedIn = hdc;
    }
}

// Stock objects never count as selected. A bitmap counts while it has a holder, a font while its
// count of selections is above zero.
bool IsSelected(const Object& o) {
    return !o.bStock && ((o.kind == Kind::Bitmap && o.bitmap.hSelectedIn != nullptr) ||
                         (o.kind == Kind::Font && o.font.nSelections > 0));
}

} // namespace

// hdc may be null; otherwise it must be a live context, and it is used for nothing else. Drawing
// stays clipped to one pixel until a bitmap is selected.
HDC CreateCompatibleDC(HDC hdc) {
    std::lock_guard guard(Gdi::Lock());
    if (hdc != nullptr && Find(hdc, Kind::Dc) == nullptr) {
        return nullptr;
    }
    return MakeContext(StockBitmap(), false, RECT{0, 0, 1, 1});
}

HDC CreateSurfaceDC(HBITMAP hBitmap, const RECT* pArea) {
    std::lock_guard guard(Gdi::Lock());
    Object* pBitmap = Find(hBitmap, Kind::Bitmap);
    if (pBitmap == nullptr) {
        return nullptr;
    }
    const BitmapObject& b = pBitmap->bitmap;
    // An 8-bit, stock or already-held bitmap is refused.
    if (b.nBitsPixel != 32 || pBitmap->bStock || b.hSelectedIn != nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // pArea is not checked here; ResolveDrawTarget cuts it to the bitmap when drawing.
    RECT area{0, 0, b.nWidth, b.nHeight};
    if (pArea != nullptr) {
        area = *pArea;
    }
    HDC hdc = MakeContext(hBitmap, true, area);
    if (hdc != nullptr) {
        // Found again: making the context may have moved the table.
        Find(hBitmap, Kind::Bitmap)->bitmap.hSelectedIn = hdc;
    }
    return hdc;
}

HDC CreatePixelsDC(uint32_t* pPixels, int nWidth, int nHeight, int nStride) {
    // Example: width 100 with stride 128 is accepted; stride 99 is refused.
    if (pPixels == nullptr || nWidth <= 0 || nHeight <= 0 || nStride < nWidth) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::lock_guard guard(Gdi::Lock());
    StockFont(); // made first, so that nothing below moves the table
    Object* pBitmap = nullptr;
    const uintptr_t hBitmap = Create(Kind::Bitmap, &pBitmap);
    if (hBitmap == 0) {
        return nullptr;
    }
    pBitmap->bitmap.nWidth = nWidth;
    pBitmap->bitmap.nHeight = nHeight;
    // The wrapper points into the caller's memory and owns no pixels of its own.
    pBitmap->bitmap.pBits = pPixels;
    pBitmap->bitmap.nStride = nStride;
    HDC hdc = MakeContext(ToBitmap(hBitmap), true, RECT{0, 0, nWidth, nHeight});
    if (hdc == nullptr) {
        // The wrapper is freed again so no orphaned handle is left behind.
        Free(Find(ToBitmap(hBitmap), Kind::Bitmap));
        return nullptr;
    }
    // Both objects are looked up afresh, since MakeContext may have moved the table under pBitmap.
    // bOwnsBitmap makes DeleteDC free the wrapper too.
    Find(ToBitmap(hBitmap), Kind::Bitmap)->bitmap.hSelectedIn = hdc;
    Find(hdc, Kind::Dc)->dc.bOwnsBitmap = true;
    return hdc;
}

// Once the context is found this always succeeds. It releases the bitmap's holder, frees an owned
// wrapper, and undoes the font count that SelectObject added.
BOOL DeleteDC(HDC hdc) {
    std::lock_guard guard(Gdi::Lock());
    Object* pObject = Find(hdc, Kind::Dc);
    if (pObject == nullptr) {
        return FALSE;
    }
    // A copy, so the bitmap and font handles stay readable after the slot is freed.
    const DcObject dc = pObject->dc;
    Free(pObject);
    if (Object* pBitmap = Find(dc.hBitmap, Kind::Bitmap); pBitmap != nullptr) {
        // Cleared only when this context is the recorded holder; a stock bitmap records none.
        if (pBitmap->bitmap.hSelectedIn == hdc) {
            pBitmap->bitmap.hSelectedIn = nullptr;
        }
        if (dc.bOwnsBitmap) {
            Free(pBitmap);
        }
    }
    if (Object* pFont = Find(dc.hFont, Kind::Font); pFont != nullptr && !pFont->bStock) {
        --pFont->font.nSelections;
    }
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

// Returns the previous handle of the same kind, or null on failure. Selecting the already-selected
// object returns it without counting it twice.
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ hObject) {
    std::lock_guard guard(Gdi::Lock());
    Object* pDc = Find(hdc, Kind::Dc);
    // Any kind is accepted here; a context handle falls through to the error at the end.
    Object* pObject = pDc != nullptr ? FindAny(hObject) : nullptr;
    if (pObject == nullptr) {
        return nullptr;
    }
    DcObject& dc = pDc->dc;
    if (pObject->kind == Kind::Font) {
        HFONT hPrevious = dc.hFont;
        if (hPrevious == hObject) {
            return hPrevious;
        }
        if (Object* pPrevious = Find(hPrevious, Kind::Font); pPrevious != nullptr) {
            --pPrevious->font.nSelections;
        }
        ++pObject->font.nSelections;
        dc.hFont = static_cast<HFONT>(hObject);
        return hPrevious;
    }
    if (pObject->kind == Kind::Bitmap) {
        HBITMAP hPrevious = dc.hBitmap;
        if (hPrevious == hObject) {
            return hPrevious;
        }
        // A surface context keeps its bitmap; a bitmap lives in one context.
        if (dc.bSurface || (!pObject->bStock && pObject->bitmap.hSelectedIn != nullptr)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        MarkSelected(*pObject, hdc);
        dc.hBitmap = static_cast<HBITMAP>(hObject);
        // The area resets to the whole new bitmap; for example, a 64x32 bitmap gives {0, 0, 64,
        // 32}.
        dc.area = RECT{0, 0, pObject->bitmap.nWidth, pObject->bitmap.nHeight};
        if (Object* pPrevious = Find(hPrevious, Kind::Bitmap); pPrevious != nullptr) {
            pPrevious->bitmap.hSelectedIn = nullptr;
        }
        return hPrevious;
    }
    SetLastError(ERROR_INVALID_HANDLE); // a context is not selectable
    return nullptr;
}

// Contexts are refused, since DeleteDC ends them. An object still held by a context is refused, so
// no context is left pointing at a freed slot.
BOOL DeleteObject(HGDIOBJ hObject) {
    std::lock_guard guard(Gdi::Lock());
    Object* pObject = FindAny(hObject);
    if (pObject == nullptr || pObject->kind == Kind::Dc) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (pObject->bStock) {
        return TRUE; // stock objects outlive every request to free them
    }
    if (IsSelected(*pObject)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Free(pObject);
    return TRUE;
}

// A null buffer asks only for the size. A bitmap needs a whole BITMAP, while a font copies as much
// of its LOGFONTW as fits.
int GetObjectW(HGDIOBJ hObject, int nSize, LPVOID pBuffer) {
    std::lock_guard guard(Gdi::Lock());
    Object* pObject = FindAny(hObject);
    if (pObject == nullptr) {
        return 0;
    }
    if (pObject->kind == Kind::Bitmap) {
        const BitmapObject& b = pObject->bitmap;
        if (pBuffer == nullptr) {
            return sizeof(BITMAP);
        }
        if (nSize < static_cast<int>(sizeof(BITMAP))) {
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return 0;
        }
        BITMAP bm{};
        bm.bmWidth = b.nWidth;
        bm.bmHeight = b.nHeight;
        // An 8-bit row is rounded up to an even byte count; for example, width 5 gives 6 bytes.
        bm.bmWidthBytes = b.nBitsPixel == 32 ? b.nWidth * 4 : (b.nWidth + 1) & ~1;
        bm.bmPlanes = 1;
        bm.bmBitsPixel = static_cast<WORD>(b.nBitsPixel);
        std::memcpy(pBuffer, &bm, sizeof bm);
        return sizeof(BITMAP);
    }
    if (pObject->kind == Kind::Font) {
        if (pBuffer == nullptr) {
            return sizeof(LOGFONTW);
        }
        // For example, nSize 10 copies the first 10 bytes and returns 10; a zero or negative size
        // fails.
        const int nCopied = std::min(nSize, static_cast<int>(sizeof(LOGFONTW)));
        if (nCopied <= 0) {
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return 0;
        }
        std::memcpy(pBuffer, &pObject->font.logFont, static_cast<size_t>(nCopied));
        return nCopied;
    }
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
}

DWORD GetObjectType(HGDIOBJ hObject) {
    std::lock_guard guard(Gdi::Lock());
    const Object* pObject = FindAny(hObject);
    if (pObject == nullptr) {
        return 0;
    }
    switch (pObject->kind) {
    case Kind::Dc:
        // Surface contexts report OBJ_DC, as a window's context does; the rest report OBJ_MEMDC.
        return pObject->dc.bSurface ? OBJ_DC : OBJ_MEMDC;
    case Kind::Bitmap:
        return OBJ_BITMAP;
    case Kind::Font:
        return OBJ_FONT;
    case Kind::Free:
        break;
    }
    return 0;
}

HFONT CreateFontIndirectW(const LOGFONTW* pFont) {
    if (pFont == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::lock_guard guard(Gdi::Lock());
    // The face is resolved before the slot is taken. The LOGFONTW is kept whole so that GetObjectW
    // can return it.
    const FontInstance instance = ResolveFont(*pFont);
    Object* pObject = nullptr;
    const uintptr_t value = Create(Kind::Font, &pObject);
    if (value == 0) {
        return nullptr;
    }
    pObject->font.logFont = *pFont;
    pObject->font.instance = instance;
    return ToFont(value);
}

int SetBkMode(HDC hdc, int nMode) {
    std::lock_guard guard(Gdi::Lock());
    Object* pDc = Find(hdc, Kind::Dc);
    if (pDc == nullptr) {
        return 0;
    }
    // Any other mode leaves the context unchanged and returns 0.
    if (nMode != TRANSPARENT && nMode != OPAQUE) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return std::exchange(pDc->dc.nBkMode, nMode);
}

int GetBkMode(HDC hdc) {
    std::lock_guard guard(Gdi::Lock());
    const Object* pDc = Find(hdc, Kind::Dc);
    return pDc != nullptr ? pDc->dc.nBkMode : 0;
}

COLORREF SetBkColor(HDC hdc, COLORREF cr) {
    std::lock_guard guard(Gdi::Lock());
    Object* pDc = Find(hdc, Kind::Dc);
    // The top byte is dropped, so stored colours are plain RGB; for example, 0x02FF0000 is stored
    // as 0x00FF0000.
    return pDc != nullptr ? std::exchange(pDc->dc.crBk, cr & 0xFFFFFF) : CLR_INVALID;
}

COLORREF SetTextColor(HDC hdc, COLORREF cr) {
    std::lock_guard guard(Gdi::Lock());
    Object* pDc = Find(hdc, Kind::Dc);
    return pDc != nullptr ? std::exchange(pDc->dc.crText, cr & 0xFFFFFF) : CLR_INVALID;
}

COLORREF GetTextColor(HDC hdc) {
    std::lock_guard guard(Gdi::Lock());
    const Object* pDc = Find(hdc, Kind::Dc);
    return pDc != nullptr ? pDc->dc.crText : CLR_INVALID;
}
