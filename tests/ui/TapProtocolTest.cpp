// The tap protocol over a panel: which items are pressed, released and
// clicked, and what a button reports.
#include "PanelFixture.h"

#include <gtest/gtest.h>
#include <utility>

namespace {

struct Call {
    void* pUser;
    int32_t nID;
    int32_t nState;
    friend bool operator==(const Call&, const Call&) = default;
};
std::vector<Call> g_calls;

int32_t Record(void* pUser, int32_t nID, int32_t nState) {
    g_calls.push_back(Call{pUser, nID, nState});
    return 0;
}

class TapProtocol : public testing::Test {
protected:
    TapProtocol() : window(480, 536), panel(IDB_SKIN, &window.window) {
        g_calls.clear();
        pButton = panel.AddButton(&userA, Record, 2, RECT{10, 10, 60, 60}, 0);
        pText = panel.AddText(&userB, Record, 1, RECT{20, 20, 50, 50}, u"Go");
        pOverlap = panel.AddButton(&userB, Record, 3, RECT{50, 50, 100, 100}, 0);
    }

    int userA = 0;
    int userB = 0;
    PanelWindow window;
    CSkinPanel panel;
    CSkinButton* pButton = nullptr;
    CSkinText* pText = nullptr;
    CSkinButton* pOverlap = nullptr;
};

struct TapCase {
    const char* pName;
    POINT down;
    POINT up;
    std::vector<int32_t> clicked; // ids whose callback ran, in order
};

TEST_F(TapProtocol, ClicksEveryItemUnderTheReleaseOnlyAfterAPress) {
    const TapCase cases[] = {
        {"down on nothing, up on the button", {200, 200}, {30, 15}, {}},
        {"down on the button, up outside", {15, 15}, {200, 200}, {}},
        {"down on the text over the button, up inside both", {30, 30}, {35, 35}, {2}},
        {"down on the button's left-top corner, up there", {10, 10}, {10, 10}, {2}},
        {"right edge is outside", {60, 30}, {60, 30}, {}},
        {"bottom edge is outside", {30, 60}, {30, 60}, {}},
        {"down on the button, up on the right edge", {30, 30}, {60, 30}, {}},
        {"overlap: up reaches both, in insertion order", {55, 55}, {55, 55}, {2, 3}},
        {"down on one button, up on another", {15, 15}, {90, 90}, {3}},
    };
    for (const TapCase& c : cases) {
        g_calls.clear();
        TapDriver taps(panel);
        taps.Tap(c.down, c.up);
        std::vector<int32_t> clicked;
        for (const Call& call : g_calls) {
            clicked.push_back(call.nID);
            EXPECT_EQ(call.nState, 0) << c.pName;
            EXPECT_EQ(call.pUser, call.nID == 2 ? static_cast<void*>(&userA) : &userB) << c.pName;
        }
        EXPECT_EQ(clicked, c.clicked) << c.pName;
        EXPECT_FALSE(pButton->m_bDown) << c.pName << ": a plain button is up after the tap";
    }
}

TEST_F(TapProtocol, HitTestFindsTheFirstItemAddedAndHonoursEdges) {
    const std::pair<POINT, CSkinItem*> cases[] = {
        {{30, 30}, pButton},  // the button was added before the text over it
        {{55, 55}, pButton},  // overlapping buttons: the first added
        {{10, 10}, pButton},  // left and top edges are inside
        {{59, 59}, pButton},  // the last pixel inside
        {{60, 20}, nullptr},  // right edge outside
        {{20, 60}, nullptr},  // bottom edge outside
        {{99, 99}, pOverlap}, //
        {{100, 99}, nullptr}, //
    };
    for (const auto& [pt, pExpected] : cases) {
        EXPECT_EQ(panel.HitTest(pt), pExpected) << pt.x << "," << pt.y;
    }
}

TEST_F(TapProtocol, ButtonIsShownDownWhileHeld) {
    TapDriver taps(panel);
    taps.Down(POINT{15, 15});
    EXPECT_TRUE(pButton->m_bDown);
    taps.Up(POINT{300, 300});
    EXPECT_FALSE(pButton->m_bDown);
    EXPECT_TRUE(g_calls.empty());
}

TEST_F(TapProtocol, ToggleTappedThreeTimesReportsOneZeroOne) {
    CSkinButton* pToggle = panel.AddButton(&userA, Record, 9, RECT{200, 200, 260, 260}, -1);
    ASSERT_NE(pToggle, nullptr);
    EXPECT_TRUE(pToggle->m_bToggle);
    TapDriver taps(panel);
    const bool downAfter[] = {true, false, true};
    for (bool bDown : downAfter) {
        taps.Tap(POINT{210, 210}, POINT{210, 210});
        EXPECT_EQ(static_cast<bool>(pToggle->m_bDown), bDown);
        EXPECT_EQ(pToggle->m_bLatched, bDown);
    }
    ASSERT_EQ(g_calls.size(), 3u);
    EXPECT_EQ(g_calls[0], (Call{&userA, 9, 1}));
    EXPECT_EQ(g_calls[1], (Call{&userA, 9, 0}));
    EXPECT_EQ(g_calls[2], (Call{&userA, 9, 1}));
    // A latched toggle stays down through a press and a release elsewhere.
    taps.Down(POINT{210, 210});
    taps.Up(POINT{400, 400});
    EXPECT_TRUE(pToggle->m_bDown);
}

TEST_F(TapProtocol, ATakenIdIsRefused) {
    const intptr_t nBefore = panel.m_items.GetSize();
    EXPECT_EQ(panel.AddText(nullptr, nullptr, 1, RECT{0, 0, 5, 5}, u"again"), nullptr);
    EXPECT_EQ(panel.AddButton(nullptr, nullptr, 3, RECT{0, 0, 5, 5}, 0), nullptr);
    EXPECT_EQ(panel.m_items.GetSize(), nBefore);
    EXPECT_EQ(panel.FindItem(1), pText);
    EXPECT_EQ(pText->m_strText, u"Go");
    EXPECT_EQ(panel.FindItem(42), nullptr);
}

TEST_F(TapProtocol, ButtonWithoutCallbackIsSafeToClick) {
    CSkinButton* pSilent = panel.AddButton(nullptr, nullptr, 8, RECT{300, 300, 310, 310}, 0);
    TapDriver taps(panel);
    taps.Tap(POINT{305, 305}, POINT{305, 305});
    EXPECT_FALSE(pSilent->m_bDown);
    EXPECT_TRUE(g_calls.empty());
}

// Activation and update reach every item in order; no kind reacts, so
// they change nothing that a draw would show.
TEST_F(TapProtocol, ActivateAndUpdateChangeNothing) {
    panel.ActivateItems(TRUE);
    panel.Update();
    EXPECT_FALSE(pButton->m_bDown);
    EXPECT_EQ(pText->m_strText, u"Go");
    EXPECT_TRUE(g_calls.empty());
}

// The most negative bitmap id has no positive counterpart: the button is a
// toggle with no pressed look, and nothing overflows.
TEST_F(TapProtocol, MostNegativeBitmapIdMakesAToggleWithoutBitmap) {
    CSkinButton* pButtonMin = panel.AddButton(nullptr, nullptr, 11, RECT{0, 0, 1, 1}, INT32_MIN);
    ASSERT_NE(pButtonMin, nullptr);
    EXPECT_TRUE(pButtonMin->m_bToggle);
    EXPECT_TRUE(pButtonMin->m_bHasBitmap);
    EXPECT_EQ(pButtonMin->m_bmpDown.GetSafeHandle(), nullptr);
}

} // namespace
