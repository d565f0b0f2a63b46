// The framework's standard command and resource ids that the program's
// resources and command maps name.
#pragma once

#include "platform/kernel/WinTypes.h"

inline constexpr UINT ID_FILE_NEW = 0xE100;   // 57600
inline constexpr UINT ID_FILE_OPEN = 0xE101;  // 57601
inline constexpr UINT ID_EDIT_COPY = 0xE122;  // 57634
inline constexpr UINT ID_EDIT_CUT = 0xE123;   // 57635
inline constexpr UINT ID_EDIT_PASTE = 0xE125; // 57637
inline constexpr UINT ID_EDIT_UNDO = 0xE12B;  // 57643
inline constexpr UINT ID_APP_EXIT = 0xE141;   // 57665

inline constexpr UINT AFX_IDS_APP_TITLE = 0xE000; // 57344
inline constexpr UINT AFX_IDW_TOOLBAR = 0xE800;
