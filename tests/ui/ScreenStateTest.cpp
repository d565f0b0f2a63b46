// What the measurement screen shows and hands on between measurements: a
// fresh screen over an older result, the copy command's text, the ticks
// that have something to draw, and a caption kept clear of its button's
// edges whatever the font.
#include "PanelFixture.h"
#include "measure/LagText.h"
#include "measure/ResultText.h"
#include "measure/TextCatalog.h"
#include "ui/MeasurePanel.h"
#include "ui/ShownAnalyser.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// The window must stay declared before the panel: members are built in declaration order, and the
// panel's constructor takes the address of the window. AddItems(nullptr) gives it the screen's
// items as the view adds them.
struct ScreenPanel {
    explicit ScreenPanel(CMeasureSource* pSource) : panel(&w.window, pSource) {
        panel.AddItems(nullptr);
    }
    PanelWindow w{480, 536};
    CMeasurePanel panel;
};

// The source already holds a refusal when the panel is made, so the first Update shows the zero
// readings and the tap prompt, and there is nothing to copy.
TEST(FreshScreen, HidesTheOlderResultUntilItsOwnMeasurement) {
    CFakeMeasureSource source;
    source.m_bHaveResult = true;
    source.m_result = Refused(MeasureReason::NoClick2);
    ScreenPanel fresh(&source);
    fresh.panel.Update();
    EXPECT_EQ(fresh.panel.m_pMilliseconds->m_strText.ToUtf8(), "Milliseconds: 0.0");
    EXPECT_EQ(fresh.panel.m_pReason->m_strText.ToUtf8(), UserText(TextId::TapToMeasure));
    EXPECT_EQ(CopyText(fresh.panel), "");

    // A found lag arriving later is still not this panel's own, so the milliseconds line keeps
    // reading 0.0.
    source.m_result = FoundWith(MeasureWarning::None);
    fresh.panel.Update();
    EXPECT_EQ(fresh.panel.m_pMilliseconds->m_strText.ToUtf8(), "Milliseconds: 0.0");

    // Only after BeginMeasurement does Update take the source's result. 128 samples at 44100 Hz is
    // about 0.0029025 s, which shows as "Milliseconds: 2.9", and the copy text becomes that lag's
    // line.
    fresh.panel.BeginMeasurement();
    fresh.panel.Update();
    EXPECT_EQ(fresh.panel.m_pMilliseconds->m_strText.ToUtf8(), "Milliseconds: 2.9");
    EXPECT_EQ(fresh.panel.m_pReason->m_strText.ToUtf8(), "");
    EXPECT_EQ(CopyText(fresh.panel), LagLine(128.0 / 44100.0));
}

TEST(CopyText, GivesTheLagOrTheRefusalShown) {
    struct Case {
        const char* pName;
        bool bPresent;
        bool bHaveResult;
        ImpulseResult result;
        std::string expected;
    };
    const ImpulseResult refused = Refused(MeasureReason::Swapped);
    // The copy gives only the numbers for a lag, warning or not. A refusal gives the status line,
    // a newline, and then the reason line the screen shows. When the analyser is gone, that reason
    // line is the missing-analyser text.
    const Case cases[] = {
        {"before any measurement", true, false, {}, ""},
        {"a lag", true, true, FoundWith(MeasureWarning::None), "2.9 ms, 3.28 ft, 1.00 m"},
        {"a lag with a warning", true, true, FoundWith(MeasureWarning::Clipping1),
         "2.9 ms, 3.28 ft, 1.00 m"},
        {"a refusal", true, true, refused,
         std::string("Error - Increase Volume\n") + ReasonText(refused)},
        // The screen then names the missing analyser; so does the copy.
        {"a refusal, the analyser gone since", false, true, refused,
         std::string("Error - Increase Volume\n") + NoAnalyserText()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pName);
        CFakeMeasureSource source;
        ScreenPanel screen(&source); // made before the result: it is the panel's own
        source.m_bPresent = c.bPresent;
        source.m_bHaveResult = c.bHaveResult;
        source.m_result = c.result;
        EXPECT_EQ(CopyText(screen.panel), c.expected);
    }
    // A panel made with no source at all has nothing to copy.
    PanelWindow w(480, 536);
    CMeasurePanel sourceless(&w.window, nullptr);
    EXPECT_EQ(CopyText(sourceless), "");
}

TEST(ScreenChanges, OnlyAChangeLeavesSomethingToDraw) {
    CFakeMeasureSource source;
    ScreenPanel screen(&source);
    screen.panel.Update();
    // The first Update after construction always leaves a picture to draw. TakeChanged then clears
    // the flag, so an idle tick reports nothing.
    EXPECT_TRUE(screen.panel.TakeChanged()) << "the first picture";
    screen.panel.Update();
    EXPECT_FALSE(screen.panel.TakeChanged()) << "an idle tick";

    struct Case {
        const char* pName;
        void (*pfnChange)(CFakeMeasureSource&, CMeasurePanel&);
    };
    const Case cases[] = {
        {"a result",
         [](CFakeMeasureSource& s, CMeasurePanel&) {
             s.m_bHaveResult = true;
             s.m_result = FoundWith(MeasureWarning::None);
         }},
        {"a warning beside the same lag",
         [](CFakeMeasureSource& s, CMeasurePanel&) {
             s.m_result = FoundWith(MeasureWarning::Clipping2);
         }},
        {"the analyser gone", [](CFakeMeasureSource& s, CMeasurePanel&) { s.m_bPresent = false; }},
        {"the status set by a measurement",
         [](CFakeMeasureSource&, CMeasurePanel& p) { p.m_pStatus->SetText(u"Measuring"); }},
        {"the button pressed",
         [](CFakeMeasureSource&, CMeasurePanel& p) {
             p.FindItem(CMeasurePanel::kStartStopId)->OnPress();
         }},
        {"the button let go",
         [](CFakeMeasureSource&, CMeasurePanel& p) {
             p.FindItem(CMeasurePanel::kStartStopId)->OnRelease();
         }},
    };
    // The cases change one source and one panel in turn and never reset them. So "a warning beside
    // the same lag" relies on the lag stored by "a result", and "the button let go" relies on the
    // press before it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pName);
        c.pfnChange(source, screen.panel);
        screen.panel.Update();
        EXPECT_TRUE(screen.panel.TakeChanged());
        screen.panel.Update();
        EXPECT_FALSE(screen.panel.TakeChanged()) << "taken once";
    }
    screen.panel.m_pStatus->SetText(u"Measuring"); // the text it has
    // The status already reads "Measuring" from an earlier case, so setting the same text again
    // leaves nothing to draw.
    EXPECT_FALSE(screen.panel.TakeChanged());
}

// A box too narrow for the text in any font: the text is drawn smaller,
// inside the margin, and a text that fits again gets the asked size back.
TEST(SkinTextFit, ShrinksATextTooWideForItsBox) {
    struct Case {
        const char16_t* pText;
        bool bShrunk;
    };
    // With kMargin of 5 on each side, the drawn text may be at most 60 - 2 * 5 = 50 pixels wide.
    const RECT rect{20, 10, 80, 50}; // 60 wide, a 40-pixel font asked
    constexpr int kMargin = 5;
    const Case cases[] = {{u"Start", true}, {u"I", false}, {u"Measure", true}};
    MemoryTarget target(100, 60);
    CDC dc;
    dc.Attach(target.Dc());
    CSkinText text(nullptr, nullptr, 1, rect, u"", 40);
    // Turns on fitting for this item. Without it, a 40-pixel "Start" would overflow the box.
    text.FitToWidth(kMargin);
    // One item serves all three cases in order. This way "I" after "Start" checks that the asked
    // 40-pixel height comes back, and "Measure" checks that the item shrinks again.
    for (const Case& c : cases) {
        SCOPED_TRACE(CString(c.pText).ToUtf8());
        text.SetText(c.pText);
        // The extent is measured with the font the draw left in m_font, so it reflects any
        // shrinking that draw chose.
        text.Draw(&dc);
        (void)dc.SelectObject(&text.m_font);
        SIZE size{};
        ASSERT_TRUE(GetTextExtentPoint32W(dc.GetSafeHdc(), text.m_strText,
                                          text.m_strText.GetLength(), &size));
        EXPECT_LE(size.cx, rect.right - rect.left - 2 * kMargin);
        LOGFONTW font{};
        ASSERT_GT(GetObjectW(text.m_font.GetSafeHandle(), sizeof font, &font), 0);
        // lfHeight holds a negative character height, so its negation is compared with the asked
        // 40.
        EXPECT_EQ(-font.lfHeight < 40, c.bShrunk) << -font.lfHeight;
    }
    dc.Detach();
}

// The screen's own caption, in whatever font this machine has.
TEST(SkinTextFit, TheCaptionKeepsClearOfTheButton) {
    ScreenPanel screen(nullptr);
    const RECT button = screen.panel.FindItem(CMeasurePanel::kStartStopId)->m_rect;
    for (const char16_t* pCaption : {u"Start", u"Stop"}) {
        SCOPED_TRACE(CString(pCaption).ToUtf8());
        screen.panel.m_pLabel->SetText(pCaption);
        screen.panel.Draw(&screen.w.dc);
        (void)screen.w.dc.SelectObject(&screen.panel.m_pLabel->m_font);
        SIZE size{};
        ASSERT_TRUE(GetTextExtentPoint32W(screen.w.dc.GetSafeHdc(), pCaption,
                                          CString(pCaption).GetLength(), &size));
        const RECT& label = screen.panel.m_pLabel->m_rect;
        // This is where centred text starts, found from the label rectangle's midpoint. For
        // example, a 100-pixel-wide label at 0..100 with a 60-pixel text starts at 20.
        const int nLeft = (label.left + label.right - size.cx) / 2;
        // The caption must leave at least 8 pixels of clearance to the button's left and right
        // edges, for both "Start" and "Stop".
        EXPECT_GE(nLeft - button.left, 8);
        EXPECT_GE(button.right - (nLeft + size.cx), 8);
    }
}

TEST(WindowTitle, NamesTheAnalyser) {
    // With no analyser named the title is just the program name. Otherwise the name follows an em
    // dash, and the title does not depend on the flag.
    EXPECT_EQ(WindowTitle(ShownAnalyser{}), u"Tarvo");
    EXPECT_EQ(WindowTitle(ShownAnalyser{"simulated analyser", true}),
              u"Tarvo \u2014 simulated analyser");
    EXPECT_EQ(WindowTitle(ShownAnalyser{"USB Audio (hw:CARD=USB,DEV=0)", false}),
              u"Tarvo \u2014 USB Audio (hw:CARD=USB,DEV=0)");
}

} // namespace
