// What a window host needs from the drawing services: a context that draws
// into a bitmap the host owns (the window's backing store), limited to one
// area of it, and read access to the finished pixels to present them.
#pragma once

#include "platform/gdi/Gdi.h"

// A context whose drawing lands in hBitmap, with (0, 0) at pArea's top-left
// and everything clipped to pArea (the whole bitmap when null). The bitmap
// stays selected for the context's life and cannot be swapped out; the
// context is deleted with DeleteDC, and the bitmap cannot be deleted while
// it lives. Null on a bad handle or an 8-bit bitmap.
HDC CreateSurfaceDC(HBITMAP hBitmap, const RECT* pArea);

// A context that draws straight into pixels the host owns (nStride pixels
// a row, 0x00RRGGBB), as a window's device context does. The memory must
// outlive the context; DeleteDC ends it. Null on bad dimensions.
HDC CreatePixelsDC(uint32_t* pPixels, int nWidth, int nHeight, int nStride);

// The pixels of a 32-bit bitmap: top-down rows of nStride pixels, each
// 0x00RRGGBB (B, G, R, unused in memory order). Valid until the bitmap is
// deleted; read them on the thread that draws.
struct GDI_PIXELS {
    const uint32_t* pPixels;
    int nWidth;
    int nHeight;
    int nStride;
};
BOOL GetBitmapPixels(HBITMAP hBitmap, GDI_PIXELS* pPixels);
