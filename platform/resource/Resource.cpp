/*
 * Serves resources from tables linked into the program, one table per module, with modules kept in
 * a mutex-guarded list that only grows. A module handle is a number derived from the module's
 * slot, and a resource handle is the address of its table entry. LoadResource and SizeofResource
 * accept a resource handle only if it lies in the given module's table. Names and types are
 * integer ids or strings, the latter compared without regard to ASCII case. LoadStringW builds on
 * ResourceBytes.
 */
#include "platform/resource/Resource.h"

#include "platform/kernel/Kernel.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace {

// Module 0 is the program's own; its table is set at start-up.
struct ModuleTable {
    std::mutex mutex;
    // Starts with one empty slot, so the program's module exists and finds nothing until
    // SetProgramResources fills slot 0.
    std::vector<std::span<const RESOURCE_ENTRY>> modules{1};
};

ModuleTable& Modules() {
    static ModuleTable* const pTable = new ModuleTable; // lives for the process
    return *pTable;
}

constexpr uintptr_t kModuleStep = 0x10000;

HMODULE ModuleHandle(size_t nIndex) {
    // Slot 0 gives 0x10000 and slot 2 gives 0x30000, so no module handle is null.
    return reinterpret_cast<HMODULE>((nIndex + 1) * kModuleStep);
}

// The module's table, or false for a handle that names no module.
bool ModuleEntries(HMODULE hModule, std::span<const RESOURCE_ENTRY>* pEntries) {
    const uintptr_t value = reinterpret_cast<uintptr_t>(hModule);
    ModuleTable& t = Modules();
    std::lock_guard guard(t.mutex);
    // With three modules, 0x30000 maps to slot 2, while 0x30001 (not a multiple) and 0x40000 (past
    // the end) are rejected.
    if (value == 0 || value % kModuleStep != 0 || value / kModuleStep > t.modules.size()) {
        return false;
    }
    *pEntries = t.modules[value / kModuleStep - 1];
    return true;
}

char16_t Fold(char16_t c) {
    // Folds only ASCII letters; other characters must match exactly.
    return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c;
}

bool SameName(LPCWSTR a, LPCWSTR b) {
    // Integer ids compare by value. An id never equals a string name, since IS_INTRESOURCE is
    // false for any pointer at 0x10000 or above.
    if (IS_INTRESOURCE(a) || IS_INTRESOURCE(b)) {
        return a == b;
    }
    while (*a != 0 && Fold(*a) == Fold(*b)) {
        ++a;
        ++b;
    }
    // Also checks that b ends where a does: "abc" against "ABCD" stops at a's terminator and
    // compares 0 with 'D', which fails.
    return Fold(*a) == Fold(*b);
}

const RESOURCE_ENTRY* EntryOf(HMODULE hModule, HRSRC hResource) {
    std::span<const RESOURCE_ENTRY> entries;
    if (!ModuleEntries(hModule, &entries)) {
        return nullptr;
    }
    const auto* pEntry = reinterpret_cast<const RESOURCE_ENTRY*>(hResource);
    // A linear scan, so a pointer into another module's table, or one made up, is rejected rather
    // than dereferenced.
    const bool bInside = std::any_of(entries.begin(), entries.end(),
                                     [pEntry](const RESOURCE_ENTRY& e) { return &e == pEntry; });
    return bInside ? pEntry : nullptr;
}

} // namespace

HMODULE CreateResourceModule(std::span<const RESOURCE_ENTRY> entries) {
    ModuleTable& t = Modules();
    std::lock_guard guard(t.mutex);
    t.modules.push_back(entries);
    // The new slot's index; slots are never removed, so the handle stays valid.
    return ModuleHandle(t.modules.size() - 1);
}

void SetProgramResources(std::span<const RESOURCE_ENTRY> entries) {
    ModuleTable& t = Modules();
    std::lock_guard guard(t.mutex);
    t.modules[0] = entries;
}

HMODULE GetModuleHandleW(LPCWSTR pModuleName) {
    // Any non-null name fails, even the program's own.
    if (pModuleName != nullptr) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    return ModuleHandle(0);
}

HRSRC FindResourceW(HMODULE hModule, LPCWSTR pName, LPCWSTR pType) {
    std::span<const RESOURCE_ENTRY> entries;
    if (!ModuleEntries(hModule, &entries)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    for (const RESOURCE_ENTRY& e : entries) {
        if (SameName(e.pType, pType) && SameName(e.pName, pName)) {
            // The first matching entry wins when a table repeats a type and name.
            return reinterpret_cast<HRSRC>(const_cast<RESOURCE_ENTRY*>(&e));
        }
    }
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
}

HGLOBAL LoadResource(HMODULE hModule, HRSRC hResource) {
    const RESOURCE_ENTRY* pEntry = EntryOf(hModule, hResource);
    if (pEntry == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // The data is read-only, as a loaded module's resources are.
    return const_cast<void*>(pEntry->pData);
}

LPVOID LockResource(HGLOBAL hData) {
    // LoadResource already returns the data pointer, so locking only passes it through.
    return hData;
}

DWORD SizeofResource(HMODULE hModule, HRSRC hResource) {
    const RESOURCE_ENTRY* pEntry = EntryOf(hModule, hResource);
    if (pEntry == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    return pEntry->nSize;
}

std::optional<std::span<const BYTE>> ResourceBytes(HMODULE hModule, LPCWSTR pName, LPCWSTR pType) {
    HRSRC hResource = FindResourceW(hModule, pName, pType);
    if (hResource == nullptr) {
        return std::nullopt;
    }
    // The handle is the entry itself: no second look-up for its data and size.
    const auto* pEntry = reinterpret_cast<const RESOURCE_ENTRY*>(hResource);
    // An entry with no data yields an empty span rather than a null pointer with a size.
    if (pEntry->pData == nullptr) {
        return std::span<const BYTE>{};
    }
    return std::span<const BYTE>{static_cast<const BYTE*>(pEntry->pData), pEntry->nSize};
}

int LoadStringW(HINSTANCE hInstance, UINT nId, LPWSTR pBuffer, int nBufferMax) {
    // Ids above 0xFFFF cannot be carried by MAKEINTRESOURCEW.
    if (nId > 0xFFFF || pBuffer == nullptr || nBufferMax < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const auto bytes =
        ResourceBytes(hInstance, MAKEINTRESOURCEW(static_cast<WORD>(nId)), RT_STRING);
    if (!bytes) {
        return 0;
    }
    const auto* pText = reinterpret_cast<LPCWSTR>(bytes->data());
    // Length in UTF-16 units; an odd trailing byte is dropped.
    const int nLength = static_cast<int>(bytes->size() / sizeof(WCHAR));
    if (nBufferMax == 0) {
        *reinterpret_cast<LPCWSTR*>(pBuffer) = pText;
        return nLength;
    }
    // A string of 10 characters with nBufferMax 5 copies 4 and returns 4, and nBufferMax 1 gives
    // an empty string.
    const int nCopied = std::min(nLength, nBufferMax - 1);
    std::copy_n(pText, nCopied, pBuffer);
    pBuffer[nCopied] = 0;
    return nCopied;
}
