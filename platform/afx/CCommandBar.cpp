/*
 * Draws the menu bar as a row of buttons, one per popup read from a menu resource, and keeps at
 * most one popup window open above it. A press and release on the same button goes through
 * OpenPopup, which makes a CPopupWnd as a child of the frame and gives it the mouse capture. From
 * there a tap on an item posts that item's command to the frame, and any other tap closes the
 * popup. ClosePopup is the only way the popup goes: it clears m_pOpen, releases the capture and
 * destroys the window, and the window's PostNcDestroy frees the object. The popup reads its items
 * from the bar's m_popups by index, so m_popups must not change while a popup is open.
 */
#include "platform/afx/CCommandBar.h"

#include "platform/afx/AfxResource.h"
#include "platform/afx/CFrameWnd.h"

namespace {

constexpr COLORREF kBarColour = RGB(44, 40, 38);
constexpr COLORREF kButtonColour = RGB(70, 64, 60);
constexpr COLORREF kBarText = RGB(235, 235, 235);
constexpr COLORREF kPopupColour = RGB(236, 234, 230);
constexpr COLORREF kPopupEdge = RGB(120, 116, 110);
constexpr COLORREF kPopupText = RGB(0, 0, 0);
constexpr LONG kFontHeight = 22;

// Half-open test: the right and bottom edges count as outside, so two adjacent rectangles never
// both contain a point.
bool Inside(const RECT& rect, POINT pt) {
    return pt.x >= rect.left && pt.x < rect.right && pt.y >= rect.top && pt.y < rect.bottom;
}

// Text centred in rect in the toolkit's face.
void DrawLabel(CDC& dc, const CString& strText, RECT rect, COLORREF crText) {
    // Zero-initialised, so the face name copied in below is followed by zeros and needs no
    // terminator of its own.
    LOGFONTW lf{};
    // Negative, so the font is matched by character height rather than by cell height.
    lf.lfHeight = -kFontHeight;
    const std::u16string_view face = u"Tahoma";
    std::copy(face.begin(), face.end(), lf.lfFaceName);
    CFont font;
    // On failure nothing is drawn and the context's font is left as it was.
    if (!font.CreateFontIndirect(&lf)) {
        return;
    }
    CFont* pOld = dc.SelectObject(&font);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(crText);
    dc.DrawText(strText, &rect, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    // The previous font goes back before font is destroyed at the end of the function.
    dc.SelectObject(pOld);
}

} // namespace

// The open popup: a child of the frame above the bar that holds the mouse
// while open, so that a tap elsewhere only closes it.
class CCommandBar::CPopupWnd : public CWnd {
public:
    // Holds the bar by reference and its popup by index. The bar's destructor closes the popup, so
    // this window never outlives the bar.
    CPopupWnd(CCommandBar& bar, size_t nIndex) : m_bar(bar), m_nIndex(nIndex) {}

    // Items stack from the top, kItemHeight apart. For example, item 2 spans y 88 to 132 and x 0
    // to 180.
    RECT ItemRect(size_t i) const {
        const LONG nTop = static_cast<LONG>(i) * kItemHeight;
        return RECT{0, nTop, kPopupWidth, nTop + kItemHeight};
    }
    // Gives the index of the item under pt, or -1 when pt is outside every item. With the mouse
    // captured, that includes any point outside the popup.
    int ItemAt(POINT pt) const {
        const auto& items = m_bar.m_popups[m_nIndex].items;
        for (size_t i = 0; i < items.size(); ++i) {
            if (Inside(ItemRect(i), pt)) {
                return static_cast<int>(i);
            }
        }
        return -1;
    }

    void OnPaint() {
        CPaintDC dc(this);
        RECT client{};
        GetClientRect(&client);
        // The whole client takes the edge colour first. Each item is then filled 1 pixel in on
        // every side, so a 1-pixel edge shows around and between the items.
        dc.FillSolidRect(&client, kPopupEdge);
        const auto& items = m_bar.m_popups[m_nIndex].items;
        for (size_t i = 0; i < items.size(); ++i) {
            RECT item = ItemRect(i);
            RECT inner{item.left + 1, item.top + 1, item.right - 1, item.bottom - 1};
            dc.FillSolidRect(&inner, kPopupColour);
            DrawLabel(dc, items[i].strText, item, kPopupText);
        }
    }
    void OnLButtonDown(UINT, POINT pt) {
        // Remembered so that the release must fall on the same item.
        m_nPressed = ItemAt(pt);
        // ClosePopup destroys this window and deletes this object, so nothing after it may touch
        // members.
        if (m_nPressed < 0) {
            m_bar.ClosePopup(); // a tap elsewhere closes the popup, and does nothing more
        }
    }
    void OnLButtonUp(UINT, POINT pt) {
        const int nItem = ItemAt(pt);
        // A release off every item, or on a different item from the one pressed, only forgets the
        // press; the popup stays open.
        if (nItem < 0 || nItem != m_nPressed) {
            m_nPressed = -1;
            return;
        }
        // The id and the frame are read first, because ClosePopup deletes this object.
        const UINT nID = m_bar.m_popups[m_nIndex].items[static_cast<size_t>(nItem)].nID;
        CWnd* pFrame = m_bar.GetParent();
        m_bar.ClosePopup(); // this object is gone from here on
        // Posted rather than sent, so the command runs from the message loop after the popup is
        // gone. A high word of 0 in wParam marks it as a menu command.
        if (pFrame != nullptr) {
            (void)pFrame->PostMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(nID), 0), 0);
        }
    }
    // Frees the object once its window is destroyed, which is why ClosePopup never deletes it
    // itself.
    void PostNcDestroy() override { delete this; }

    DECLARE_MESSAGE_MAP()

private:
    CCommandBar& m_bar;
    size_t m_nIndex;
    int m_nPressed = -1;
};

// Messages not listed here are looked up in CWnd's map, the base named in messageMap.
constinit const AFX_MSGMAP_ENTRY CCommandBar::CPopupWnd::messageEntries[] = {
    WindowMessage<WM_PAINT, &CCommandBar::CPopupWnd::OnPaint>(),
    WindowMessage<WM_LBUTTONDOWN, &CCommandBar::CPopupWnd::OnLButtonDown>(),
    WindowMessage<WM_LBUTTONUP, &CCommandBar::CPopupWnd::OnLButtonUp>(),
};
constinit const AFX_MSGMAP CCommandBar::CPopupWnd::messageMap{&CWnd::messageMap, messageEntries};

constinit const AFX_MSGMAP_ENTRY CCommandBar::messageEntries[] = {
    WindowMessage<WM_PAINT, &CCommandBar::OnPaint>(),
    WindowMessage<WM_LBUTTONDOWN, &CCommandBar::OnLButtonDown>(),
    WindowMessage<WM_LBUTTONUP, &CCommandBar::OnLButtonUp>(),
};
constinit const AFX_MSGMAP CCommandBar::messageMap{&CWnd::messageMap, messageEntries};

// Destroys any open popup, which holds a reference to this bar.
CCommandBar::~CCommandBar() {
    ClosePopup();
}

BOOL CCommandBar::Create(CWnd* pParentWnd, DWORD dwStyle, UINT nID) {
    if (pParentWnd == nullptr) {
        return FALSE;
    }
    RECT parent{};
    pParentWnd->GetClientRect(&parent);
    // The bar starts just under the parent's client area, as wide as it, and the frame's
    // RecalcLayout then moves it. CBRS_TOP is taken out of the window style and kept only as the
    // bar style.
    if (!CreateEx(0, nullptr, (dwStyle & ~CBRS_TOP) | WS_CHILD,
                  RECT{0, parent.bottom, parent.right, parent.bottom + kHeight}, pParentWnd, nID)) {
        return FALSE;
    }
    m_dwBarStyle = dwStyle & CBRS_TOP;
    // A frame learns of its bar here and lays itself out again. For example, a 536-high view with
    // this 40-high bar gives a 576-high client.
    if (auto* pFrame = dynamic_cast<CFrameWnd*>(pParentWnd); pFrame != nullptr) {
        pFrame->m_pMenuBar = this;
        pFrame->RecalcLayout();
    }
    return TRUE;
}

BOOL CCommandBar::InsertMenuBar(UINT nMenuID) {
    const HINSTANCE hInstance = AfxGetResourceHandle();
    const auto bytes =
        ResourceBytes(hInstance, MAKEINTRESOURCEW(static_cast<WORD>(nMenuID)), RT_MENU);
    if (!bytes || bytes->empty()) {
        return FALSE;
    }
    // The resource is read as a packed array of records; any bytes past the last whole record are
    // ignored.
    const auto* pItems = reinterpret_cast<const MENU_ITEM_RECORD*>(bytes->data());
    const size_t nCount = bytes->size() / sizeof(MENU_ITEM_RECORD);
    m_popups.clear();
    // Top level: popups; inside each, its items until the one marked last.
    for (size_t i = 0; i < nCount; ++i) {
        const MENU_ITEM_RECORD& record = pItems[i];
        if ((record.wFlags & MF_POPUP) == 0) {
            return FALSE; // a command at the top level: not a menu bar
        }
        Popup popup{CString(record.pText), {}};
        // The inner loop moves i across the items, and the outer ++i then steps past the last item
        // to the next popup.
        while (++i < nCount) {
            popup.items.push_back(MenuItem{CString(pItems[i].pText), pItems[i].wId});
            if ((pItems[i].wFlags & MF_END) != 0) {
                break;
            }
        }
        m_popups.push_back(popup);
        if ((record.wFlags & MF_END) != 0) {
            break;
        }
    }
    // Repaints with the background erased, since the number of buttons may have changed.
    Invalidate(TRUE);
    return m_popups.empty() ? FALSE : TRUE;
}

BOOL CCommandBar::AddAdornments(DWORD dwFlags) {
    return dwFlags == 0 ? TRUE : FALSE; // no adornments are offered
}

RECT CCommandBar::ButtonRect(size_t nIndex) const {
    // Each slot is kButtonWidth wide with a 2-pixel margin on both sides. For example, button 1
    // spans x 112 to 218 and y 3 to 37.
    const LONG nLeft = static_cast<LONG>(nIndex) * kButtonWidth;
    return RECT{nLeft + 2, 3, nLeft + kButtonWidth - 2, kHeight - 3};
}

void CCommandBar::OpenPopup(size_t nIndex) {
    // Any open popup closes first, even when nIndex then turns out to be out of range.
    ClosePopup();
    CWnd* pFrame = GetParent();
    if (pFrame == nullptr || nIndex >= m_popups.size()) {
        return;
    }
    RECT bar{};
    (void)GetWindowRectInParent(m_hWnd, &bar);
    // The popup is just tall enough for its items and ends at the bar's top edge. For example, 3
    // items give 132 pixels, from y 404 to 536 with the bar at 536. It is a child of the frame,
    // because a child window is clipped to its parent and the bar is only 40 high.
    const LONG nHeight = static_cast<LONG>(m_popups[nIndex].items.size()) * kItemHeight;
    const LONG nLeft = ButtonRect(nIndex).left;
    auto* pPopup = new CPopupWnd(*this, nIndex);
    if (!pPopup->CreateEx(0, nullptr, WS_CHILD | WS_VISIBLE,
                          RECT{nLeft, bar.top - nHeight, nLeft + kPopupWidth, bar.top}, pFrame,
                          0)) {
        // Without a window, PostNcDestroy never runs, so the object is deleted here.
        delete pPopup;
        return;
    }
    // Once the popup holds the capture, every tap goes to it, even outside it, and OnLButtonDown
    // there closes it.
    m_pOpen = pPopup;
    (void)SetCapture(pPopup->m_hWnd);
}

void CCommandBar::ClosePopup() {
    if (m_pOpen == nullptr) {
        return;
    }
    CPopupWnd* pPopup = m_pOpen;
    // Cleared before the window is destroyed, so a call made while it goes finds nothing to close
    // and m_pOpen never points at a freed object.
    m_pOpen = nullptr;
    (void)ReleaseCapture();
    (void)pPopup->DestroyWindow(); // what lay under it shows again at once
}

void CCommandBar::OnPaint() {
    CPaintDC dc(this);
    RECT client{};
    GetClientRect(&client);
    dc.FillSolidRect(&client, kBarColour);
    for (size_t i = 0; i < m_popups.size(); ++i) {
        const RECT button = ButtonRect(i);
        dc.FillSolidRect(&button, kButtonColour);
        DrawLabel(dc, m_popups[i].strText, button, kBarText);
    }
}

void CCommandBar::OnLButtonDown(UINT, POINT pt) {
    // Buttons do not overlap, so at most one matches. A press off every button leaves -1.
    m_nPressed = -1;
    for (size_t i = 0; i < m_popups.size(); ++i) {
        if (Inside(ButtonRect(i), pt)) {
            m_nPressed = static_cast<int>(i);
        }
    }
}

void CCommandBar::OnLButtonUp(UINT, POINT pt) {
    // A popup opens only when the press and the release fall on the same button; the press is
    // forgotten either way.
    if (m_nPressed >= 0 && Inside(ButtonRect(static_cast<size_t>(m_nPressed)), pt)) {
        OpenPopup(static_cast<size_t>(m_nPressed));
    }
    m_nPressed = -1;
}
