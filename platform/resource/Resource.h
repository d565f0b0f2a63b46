// Resources of the platform stand-in: the read-only data a program carries
// inside itself (bitmaps, strings, menus, accelerators, icons, the version
// record) and their lookup by type and name.
//
// Implements: resource modules made from a table compiled into the program
// (no file is read at run time), the program's own module returned by
// GetModuleHandleW(nullptr), FindResourceW / LoadResource / LockResource /
// SizeofResource, integer and string names and types (MAKEINTRESOURCEW;
// string names compared without regard to case, as the platform does), and
// LoadStringW.
// Lacks: language selection (one language per module), enumeration,
// updating resources. Each string of a string table is its own entry,
// named by its id, rather than bundled sixteen to a block; menus,
// accelerators and version records are the plain records below rather than
// packed byte layouts.
#pragma once

#include "platform/kernel/WinTypes.h"

#include <optional>
#include <span>

using HINSTANCE = struct HINSTANCE__*;
using HMODULE = HINSTANCE;
using HRSRC = struct HRSRC__*;
using HGLOBAL = void*;

// An integer resource id carried in a name pointer, as the platform does.
inline LPCWSTR MAKEINTRESOURCEW(WORD nId) {
    return reinterpret_cast<LPCWSTR>(static_cast<uintptr_t>(nId));
}
inline bool IS_INTRESOURCE(LPCWSTR pName) {
    return (reinterpret_cast<uintptr_t>(pName) >> 16) == 0;
}

inline LPCWSTR const RT_BITMAP = MAKEINTRESOURCEW(2);
inline LPCWSTR const RT_ICON = MAKEINTRESOURCEW(3);
inline LPCWSTR const RT_MENU = MAKEINTRESOURCEW(4);
inline LPCWSTR const RT_STRING = MAKEINTRESOURCEW(6);
inline LPCWSTR const RT_ACCELERATOR = MAKEINTRESOURCEW(9);
inline LPCWSTR const RT_RCDATA = MAKEINTRESOURCEW(10);
inline LPCWSTR const RT_GROUP_ICON = MAKEINTRESOURCEW(14);
inline LPCWSTR const RT_VERSION = MAKEINTRESOURCEW(16);

// One resource of a module. RT_BITMAP data is a device-independent bitmap
// (header, palette, bottom-up rows) without the file header; RT_STRING data
// is the UTF-16 text without a terminator; RT_GROUP_ICON data is a whole
// icon file (directory and images); RT_MENU, RT_ACCELERATOR and RT_VERSION
// data are the records below.
struct RESOURCE_ENTRY {
    LPCWSTR pType;
    LPCWSTR pName;
    const void* pData;
    DWORD nSize;
};

// A menu: a flat list in which MF_POPUP opens a sub-list and MF_END closes
// the current list after its item.
inline constexpr WORD MF_POPUP = 0x0010;
inline constexpr WORD MF_END = 0x0080;
struct MENU_ITEM_RECORD {
    WORD wFlags;
    WORD wId; // 0 for a popup
    LPCWSTR pText;
};

// Accelerators as the resource holds them: the window layer's ACCEL flags
// (virtual key 0x01, Shift 0x04, Control 0x08, Alt 0x10) with 0x80 on the
// table's last entry, the key (a virtual-key code with the virtual-key
// flag) and the command.
struct ACCELTABLEENTRY {
    WORD fFlags;
    WORD wAscii;
    WORD wId;
    WORD wPadding;
};

// The version record: the fixed numbers and the string fields of its one
// language.
struct VERSION_STRING {
    LPCWSTR pKey;
    LPCWSTR pValue;
};
struct VERSION_RECORD {
    DWORD dwFileVersionMS;
    DWORD dwFileVersionLS;
    DWORD dwProductVersionMS;
    DWORD dwProductVersionLS;
    WORD wLanguage;
    WORD wCodePage;
    std::span<const VERSION_STRING> strings;
};

// Makes a module over a table that outlives it (the program's own tables
// are static). Modules are never unloaded.
HMODULE CreateResourceModule(std::span<const RESOURCE_ENTRY> entries);
// Gives the program's module, which GetModuleHandleW(nullptr) returns, its
// table. Called once at start-up by whoever links the resources in.
void SetProgramResources(std::span<const RESOURCE_ENTRY> entries);

// Only the program's own module (a null name) is known.
HMODULE GetModuleHandleW(LPCWSTR pModuleName);

HRSRC FindResourceW(HMODULE hModule, LPCWSTR pName, LPCWSTR pType);
HGLOBAL LoadResource(HMODULE hModule, HRSRC hResource);
LPVOID LockResource(HGLOBAL hData);
DWORD SizeofResource(HMODULE hModule, HRSRC hResource);

// A resource's bytes, found, loaded and locked in one step; nothing when
// the module has no such resource (the last error says why). A resource
// that is found may still hold no bytes.
std::optional<std::span<const BYTE>> ResourceBytes(HMODULE hModule, LPCWSTR pName, LPCWSTR pType);

// Copies string nId, truncated to nBufferMax - 1 characters and terminated,
// and returns its length; 0 when there is no such string. With nBufferMax
// 0 it stores a read-only pointer to the string in *pBuffer instead.
int LoadStringW(HINSTANCE hInstance, UINT nId, LPWSTR pBuffer, int nBufferMax);
