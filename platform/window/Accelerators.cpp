// Accelerator tables: made from entries or from an accelerator resource,
// and matched against WM_KEYDOWN to send the entry's command.
#include "platform/kernel/Kernel.h"
#include "platform/resource/Resource.h"
#include "platform/window/WinUser.h"

#include <algorithm>
#include <mutex>
#include <set>
#include <vector>

namespace {

// A handle is a pointer to one of these. g_accelTables holds every live table, so a handle can be
// checked before it is read or freed.
struct AccelTable {
    std::vector<ACCEL> entries;
};

// Guards g_accelTables and the entries that are read while matching.
std::mutex g_accelMutex;
std::set<AccelTable*> g_accelTables;

} // namespace

HACCEL CreateAcceleratorTableW(const ACCEL* pAccel, int nCount) {
    if (pAccel == nullptr || nCount <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // The entries are copied, so the caller's array may be freed once this returns.
    auto* pTable = new AccelTable{std::vector<ACCEL>(pAccel, pAccel + nCount)};
    std::lock_guard guard(g_accelMutex);
    g_accelTables.insert(pTable);
    return reinterpret_cast<HACCEL>(pTable);
}

HACCEL LoadAcceleratorsW(HINSTANCE hInstance, LPCWSTR pTableName) {
    const auto bytes = ResourceBytes(hInstance, pTableName, RT_ACCELERATOR);
    if (!bytes || bytes->empty()) {
        return nullptr;
    }
    const auto* pEntries = reinterpret_cast<const ACCELTABLEENTRY*>(bytes->data());
    const size_t nBytes = bytes->size();
    std::vector<ACCEL> accels;
    // Reading stops at the entry flagged FLAST. That flag is masked out so that matching sees only
    // the key flags. A resource shorter than one entry yields no entries, and
    // CreateAcceleratorTableW then fails with ERROR_INVALID_PARAMETER.
    for (size_t i = 0; i < nBytes / sizeof(ACCELTABLEENTRY); ++i) {
        accels.push_back(ACCEL{static_cast<BYTE>(pEntries[i].fFlags & ~FLAST), pEntries[i].wAscii,
                               pEntries[i].wId});
        if ((pEntries[i].fFlags & FLAST) != 0) {
            break;
        }
    }
    return CreateAcceleratorTableW(accels.data(), static_cast<int>(accels.size()));
}

BOOL DestroyAcceleratorTable(HACCEL hAccel) {
    auto* pTable = reinterpret_cast<AccelTable*>(hAccel);
    std::lock_guard guard(g_accelMutex);
    // An unknown or already destroyed handle is not in the set, so it returns FALSE and nothing is
    // deleted twice.
    if (g_accelTables.erase(pTable) == 0) {
        return FALSE;
    }
    delete pTable;
    return TRUE;
}

// Returns 1 only when a key-down matches an entry, and the first match in table order wins. An
// entry matches only if its Control flag equals the current Control state, so a Ctrl+S entry
// ignores a plain S press.
int TranslateAcceleratorW(HWND hWnd, HACCEL hAccel, MSG* pMsg) {
    if (pMsg == nullptr || pMsg->message != WM_KEYDOWN) {
        return 0;
    }
    WORD nCommand = 0;
    {
        auto* pTable = reinterpret_cast<AccelTable*>(hAccel);
        std::lock_guard guard(g_accelMutex);
        if (g_accelTables.count(pTable) == 0) {
            return 0;
        }
        const bool bControl = GetKeyState(VK_CONTROL) < 0;
        const auto it =
            std::find_if(pTable->entries.begin(), pTable->entries.end(), [&](const ACCEL& accel) {
                // Shift and Alt are not tracked: an entry that needs them
                // never matches.
                return (accel.fVirt & FVIRTKEY) != 0 && (accel.fVirt & (FSHIFT | FALT)) == 0 &&
                       accel.key == pMsg->wParam && ((accel.fVirt & FCONTROL) != 0) == bControl;
            });
        if (it == pTable->entries.end()) {
            return 0;
        }
        nCommand = it->cmd;
    }
    // The message is sent after the lock is released, so a handler can call these functions
    // without blocking on g_accelMutex. A high word of 1 in wParam marks the command as coming
    // from an accelerator.
    SendMessageW(hWnd, WM_COMMAND, MAKEWPARAM(nCommand, 1), 0);
    return 1;
}
