/*
 * Builds the program's resource table from embedded file bytes and constant records, and installs
 * it through SetProgramResources. Table creates every record once, on its first call, as
 * function-local statics. The menu strings converted from the text catalog therefore exist before
 * the menu records that point into them, and they last for the program's life. TarvoResources
 * wraps the table in a span, and RegisterTarvoResources passes that span on.
 */
#include "res/TarvoResources.h"

#include "measure/TextCatalog.h"
#include "platform/afx/AfxRes.h"
#include "platform/afx/CString.h"

#include <string>
#include <string_view>

// Whole embedded files, each paired with its length in bytes.
extern const uint8_t g_skin132[];
extern const size_t g_skin132Size;
extern const uint8_t g_tarvoIco[];
extern const size_t g_tarvoIcoSize;
extern const uint8_t g_tarvoPng48[];
extern const size_t g_tarvoPng48Size;
extern const uint8_t g_tarvoPng64[];
extern const size_t g_tarvoPng64Size;
extern const uint8_t g_tarvoPng128[];
extern const size_t g_tarvoPng128Size;
extern const uint8_t g_tarvoPng256[];
extern const size_t g_tarvoPng256Size;

namespace {

// A bitmap resource is the file without its 14-byte file header.
constexpr size_t kBitmapFileHeader = 14;

// Stored without a terminator; the entry's size is its character count times two bytes.
constexpr std::u16string_view kTemplate = u"Tarvo\n\nTarvo\n\n\nTarvo.Document\nTarvo.Document";
constexpr std::u16string_view kTitle = u"Tarvo";

// Control with a virtual key; 0x80 marks the last entry.
constexpr WORD kCtrlKey = 0x01 | 0x08;
// Only the final accelerator may carry this flag. A new entry must go before the flagged one, or
// the flag must move to it.
constexpr WORD kLast = 0x80;
// Ctrl+N and Ctrl+C are also chords in the key table, where they send the same two commands.
const ACCELTABLEENTRY kAccelerators[] = {
    {kCtrlKey, 'N', static_cast<WORD>(ID_FILE_NEW), 0},
    {kCtrlKey, 'Z', static_cast<WORD>(ID_EDIT_UNDO), 0},
    {kCtrlKey, 'X', static_cast<WORD>(ID_EDIT_CUT), 0},
    {kCtrlKey, 'C', static_cast<WORD>(ID_EDIT_COPY), 0},
    {kCtrlKey | kLast, 'V', static_cast<WORD>(ID_EDIT_PASTE), 0},
};

const VERSION_STRING kVersionStrings[] = {
    {u"FileDescription", u"Tarvo"},  {u"FileVersion", u"1.0.0.1"},
    {u"InternalName", u"Tarvo.exe"}, {u"OriginalFilename", u"Tarvo.exe"},
    {u"ProductName", u"Tarvo"},      {u"ProductVersion", u"1.0.0.1"},
};

const VERSION_RECORD kVersion = {0x00010000u, 0x00000001u, 0x00010000u,    0x00000001u,
                                 0x0409,      1252,        kVersionStrings};

// A WORD, so the marker entry is exactly two bytes.
const WORD kHiResAware = 1;

DWORD Bytes(size_t n) {
    return static_cast<DWORD>(n);
}

const RESOURCE_ENTRY* Table(size_t* pCount) {
    // The menu's words come from the text catalog, in UTF-16 as the
    // platform's menus hold them, kept for the program's life since the
    // records point into them.
    static const std::u16string kMenuTitle = CString::FromUtf8(UserText(TextId::MenuTitle)).Str();
    static const std::u16string kMenuExit = CString::FromUtf8(UserText(TextId::MenuExit)).Str();
    static const MENU_ITEM_RECORD kMenu[] = {
        {MF_POPUP | MF_END, 0, kMenuTitle.c_str()},
        {MF_END, static_cast<WORD>(ID_APP_EXIT), kMenuExit.c_str()},
    };
    // The skin entry starts 14 bytes into the file and is 14 bytes shorter, so it begins at the
    // bitmap's info header. The PNG entries use their pixel size as the id.
    static const RESOURCE_ENTRY kTable[] = {
        {RT_BITMAP, MAKEINTRESOURCEW(IDB_SKIN), g_skin132 + kBitmapFileHeader,
         Bytes(g_skin132Size - kBitmapFileHeader)},
        {RT_GROUP_ICON, MAKEINTRESOURCEW(IDR_MAINFRAME), g_tarvoIco, Bytes(g_tarvoIcoSize)},
        {RT_PNG, MAKEINTRESOURCEW(48), g_tarvoPng48, Bytes(g_tarvoPng48Size)},
        {RT_PNG, MAKEINTRESOURCEW(64), g_tarvoPng64, Bytes(g_tarvoPng64Size)},
        {RT_PNG, MAKEINTRESOURCEW(128), g_tarvoPng128, Bytes(g_tarvoPng128Size)},
        {RT_PNG, MAKEINTRESOURCEW(256), g_tarvoPng256, Bytes(g_tarvoPng256Size)},
        {RT_STRING, MAKEINTRESOURCEW(IDR_MAINFRAME), kTemplate.data(),
         Bytes(kTemplate.size() * sizeof(char16_t))},
        {RT_STRING, MAKEINTRESOURCEW(AFX_IDS_APP_TITLE), kTitle.data(),
         Bytes(kTitle.size() * sizeof(char16_t))},
        {RT_MENU, MAKEINTRESOURCEW(IDR_MAINFRAME), kMenu, Bytes(sizeof kMenu)},
        {RT_ACCELERATOR, MAKEINTRESOURCEW(IDR_MAINFRAME), kAccelerators,
         Bytes(sizeof kAccelerators)},
        {RT_VERSION, MAKEINTRESOURCEW(VS_VERSION_INFO), &kVersion, Bytes(sizeof kVersion)},
        {u"CEUX", u"HI_RES_AWARE", &kHiResAware, Bytes(sizeof kHiResAware)},
    };
    *pCount = std::size(kTable);
    return kTable;
}

} // namespace

// Every call returns the same static table.
std::span<const RESOURCE_ENTRY> TarvoResources() {
    size_t nCount = 0;
    const RESOURCE_ENTRY* pTable = Table(&nCount);
    return {pTable, nCount};
}

void RegisterTarvoResources() {
    SetProgramResources(TarvoResources());
}
