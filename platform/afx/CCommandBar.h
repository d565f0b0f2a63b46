// The framework's command bar, shown as the program's menu bar along the
// bottom of the frame: one button per popup of a menu resource; tapping a
// button opens its popup above the bar, tapping an item there sends its
// command to the frame, and a tap anywhere else closes the popup unused.
//
// Implements: Create as a child of the frame, InsertMenuBar from a menu
// resource, AddAdornments (none are drawn), the bar style, and the bar's
// and popup's drawing in the toolkit's "Tahoma".
// Lacks: buttons with bitmaps, nested popups, keyboard navigation, the
// handheld's soft-input panel.
#pragma once

#include "platform/afx/CString.h"
#include "platform/afx/CWnd.h"

#include <memory>
#include <vector>

inline constexpr DWORD CBRS_TOP = 0x00002000u;
inline constexpr DWORD CBRS_SIZE_FIXED = 0x00000080u;

class CCommandBar : public CWnd {
public:
    static constexpr int kHeight = 40;
    static constexpr int kButtonWidth = 110;
    static constexpr int kItemHeight = 44;
    static constexpr int kPopupWidth = 180;

    struct MenuItem {
        CString strText;
        UINT nID;
    };
    struct Popup {
        CString strText;
        std::vector<MenuItem> items;
    };

    ~CCommandBar() override;

    BOOL Create(CWnd* pParentWnd, DWORD dwStyle, UINT nID);
    BOOL InsertMenuBar(UINT nMenuID);
    BOOL AddAdornments(DWORD dwFlags);
    DWORD GetBarStyle() const { return m_dwBarStyle; }
    void SetBarStyle(DWORD dwStyle) { m_dwBarStyle = dwStyle; }

    // The button rectangle of popup nIndex, in the bar's coordinates.
    RECT ButtonRect(size_t nIndex) const;
    bool IsPopupOpen() const { return m_pOpen != nullptr; }
    void OpenPopup(size_t nIndex);
    void ClosePopup();

    void OnPaint();
    void OnLButtonDown(UINT nFlags, POINT point);
    void OnLButtonUp(UINT nFlags, POINT point);

    std::vector<Popup> m_popups;

    DECLARE_MESSAGE_MAP()

private:
    class CPopupWnd;
    CPopupWnd* m_pOpen = nullptr; // deletes itself with its window
    int m_nPressed = -1;
    DWORD m_dwBarStyle = 0;
};
