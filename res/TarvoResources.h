// The program's resources: their ids, and the call that makes them the
// program's own module's resources (GetModuleHandleW(nullptr), and so the
// framework's AfxGetResourceHandle). Call RegisterTarvoResources once at
// start-up, before anything loads a resource.
//
// What the program carries: the skin bitmap IDB_SKIN (480 x 536, 8 bits
// per pixel), icon group IDR_MAINFRAME (also the desktop sizes as PNG data
// of type "PNG", named by their size), strings IDR_MAINFRAME (the document
// template string) and AFX_IDS_APP_TITLE ("Tarvo"), menu and accelerators
// IDR_MAINFRAME, the version record VS_VERSION_INFO and the marker
// "CEUX" / "HI_RES_AWARE" (a 16-bit 1).
#pragma once

#include "platform/resource/Resource.h"

#include <span>

inline constexpr UINT IDR_MAINFRAME = 128;
inline constexpr UINT IDB_SKIN = 132;
inline constexpr UINT VS_VERSION_INFO = 1;
inline constexpr LPCWSTR RT_PNG = u"PNG";

std::span<const RESOURCE_ENTRY> TarvoResources();
void RegisterTarvoResources();
