// The Link annotation handler over the recording host and its page view,
// on links.pdf made by Ghostscript: what it draws, the press feedback of
// each highlight mode and the action it performs, the address shown on
// hover, the properties sheet and the focus, and make-default.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/hft/VqHFTCall.h"
#include "plugins/V5Links/LinkAnnotHandler.h"
#include "plugins/V5Links/LinkAppearance.h"
#include "tests/plugins/LinksFixture.h"

namespace plugintest {
// Named, so that its using-directives stay out of the other tests of a
// unity build.
namespace linkhandlertest {

using namespace vq::hft;
using namespace v5links;

// The device rectangle of fixture link i, as the log writes it.
std::string Rect(int i)
{
    // Fixture links are 130 pixels wide and 25 high, one every 50 pixels down the page, so link 2
    // gives "70 177 200 202". The text must match the log's format exactly, because tests compare
    // whole strings.
    return "70 " + std::to_string(77 + 50 * i) + " 200 " + std::to_string(102 + 50 * i);
}

class LinkHandler : public LinksTest {
protected:
    // The order matters: Init registers the handler that the next line looks up, and the log is
    // emptied last, so that a test comparing the whole log sees only what its own calls wrote. A
    // failed ASSERT here makes gtest skip the test body.
    void SetUp() override
    {
        LinksTest::SetUp();
        ASSERT_EQ(v5links::Init(), 1);
        handler = State().handlers[Atom("Link")];
        ASSERT_NE(handler, nullptr);
        doc.Make();
        ASSERT_TRUE(doc.Made()) << "Ghostscript made no links.pdf";
        State().log.clear();
    }
    // Sets the flag and the link together. Clearing hasFocus alone is enough to drop the focus, as
    // the drawing test does between cases.
    void Focus(int i)
    {
        State().hasFocus = true;
        State().focus = doc.Link(i);
    }

    LinksDoc doc;
    AVAnnotHandler handler = nullptr;
};

TEST_F(LinkHandler, RecordHoldsTheHandlersProceduresAndItsSize)
{
    EXPECT_EQ(handler->size, sizeof(AVAnnotHandlerRec));
    EXPECT_EQ(handler->GetType(handler), Atom("Link"));
    for (AVRecordProc p : {handler->LoseFocus, handler->GetFocus, handler->MouseEnter, handler->MouseLeave,
                           handler->AdjustCursor, handler->Draw, handler->ShowProperties, handler->Click,
                           handler->RightClick, handler->MakeDefault})
        EXPECT_NE(p, nullptr);
    // The handler supplies no procedure for these two slots, and the record must hold null there.
    // Filling one in later means changing this expectation too.
    EXPECT_EQ(handler->HitTest, nullptr);
    EXPECT_EQ(handler->GetViewRect, nullptr);
    // The point 80, 80 lies inside link 0, whose rectangle is 70 77 200 102.
    LinkAnnotAdjustCursor(handler, doc.Link(0), FakeView(), 80, 80);
    EXPECT_EQ(State().log, std::vector<std::string>{"cursor 240"}) << "the hand cursor";
}

TEST_F(LinkHandler, DrawsEachLinkByWidthDashUnderlineAndColour)
{
    // The focus frame sits width + 2 pixels inside the link. Link 1 is 70 127 200 152 with width
    // 2, so each side moves in by 4 and gives 74 131 196 148. The frame is drawn twice, white and
    // solid first, then black dashes over it, which accounts for its two log lines and two
    // colours.
    struct Case {
        const char* name;
        int link;
        bool focus;
        // Goes into mouseDownPolls. Any count above 0 means the button is still held when the
        // handler asks, and that suppresses the focus frame.
        int pressedPolls;
        std::vector<std::string> log;
        // The colours set on the view, in order. One is set even when nothing is drawn: the link
        // of width 0 leaves the log empty but still records #000000.
        std::vector<std::string> colours;
    } cases[] = {
        {"solid width 1", kUriLink, false, 0, {"outline " + Rect(0) + " width 1"}, {"#0000ff"}},
        {"dashes of the Border array", kGoToLink, false, 0, {"outline " + Rect(1) + " width 2 dashes 3 2"},
         {"#ff0000"}},
        {"width 4", kGoToRLink, false, 0, {"outline " + Rect(2) + " width 4"}, {"#008000"}},
        {"width 0: no border", kNamedLink, false, 0, {}, {"#000000"}},
        {"width 0 with the focus: the frame 2 pixels inside", kNamedLink, true, 0,
         {"outline 72 229 198 250 width 1", "outline 72 229 198 250 width 1 dashes 1"},
         {"#000000", "#ffffff", "#000000"}},
        {"width 2 with the focus: the frame width + 2 inside", kGoToLink, true, 0,
         {"outline " + Rect(1) + " width 2 dashes 3 2", "outline 74 131 196 148 width 1",
          "outline 74 131 196 148 width 1 dashes 1"},
         {"#ff0000", "#ffffff", "#000000"}},
        {"no focus frame while the button is held", kGoToLink, true, 5,
         {"outline " + Rect(1) + " width 2 dashes 3 2"}, {"#ff0000"}},
        {"underline: a bar of the width along the bottom", kUnderlinedLink, false, 0,
         {"fill 70 450 200 452"}, {"#0000ff"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both records grow with each call and are compared whole, so each case has to start with
        // them empty.
        State().log.clear();
        State().viewColors.clear();
        // A focus set by an earlier case would otherwise last into the next one, since Focus is
        // called only for cases that want it.
        State().hasFocus = false;
        if (c.focus)
            Focus(c.link);
        State().mouseDownPolls = c.pressedPolls;
        // Zeroed, so that the coordinates checked below can only have come from the call.
        AVDevRect out{};
        EXPECT_EQ(LinkAnnotDraw(handler, doc.Link(c.link), FakeView(), &out), 1);
        EXPECT_EQ(State().log, c.log);
        EXPECT_EQ(State().viewColors, c.colours);
        EXPECT_EQ(std::to_string(out.left) + " " + std::to_string(out.top) + " " + std::to_string(out.right) + " " +
                      std::to_string(out.bottom),
                  Rect(c.link))
            << "the link's rectangle handed back";
    }
}

TEST_F(LinkHandler, ClickGivesTheFeedbackOfItsHighlightModeThenPerformsTheAction)
{
    // Inverting the same area twice restores it, so the invert modes log one identical line for
    // the press and one for the release. The push mode moves the pixels instead, and gets the page
    // back by invalidating the rectangle and flushing.
    struct Case {
        const char* name;
        int link;
        std::vector<std::string> log;
    } cases[] = {
        {"H /I inverts, and back after release", kUriLink, {"invert " + Rect(0), "invert " + Rect(0)}},
        {"H /O inverts a frame", kGoToLink, {"invert outline " + Rect(1), "invert outline " + Rect(1)}},
        {"H /P pushes the image, repainted on release", kGoToRLink,
         {"nudge " + Rect(2) + " down", "invalidate " + Rect(2), "flush"}},
        {"H /N: nothing", kNamedLink, {}},
        {"no H inverts", kEmptyUriLink, {"invert " + Rect(4), "invert " + Rect(4)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        State().log.clear();
        State().performed.clear();
        // The button reads as held for three polls. The handler has to poll until the count
        // reaches 0, which the check after the click confirms.
        State().mouseDownPolls = 3;
        EXPECT_EQ(LinkAnnotClick(handler, doc.Link(c.link), FakeView(), nullptr), 1);
        EXPECT_EQ(State().log, c.log);
        EXPECT_EQ(State().mouseDownPolls, 0) << "waited for the release";
        // Exactly one action for each click, even for the mode without feedback. It is an ASSERT
        // because the next line indexes the first entry.
        ASSERT_EQ(State().performed.size(), 1u);
        EXPECT_EQ(State().performed[0].first, State().activeDoc);
    }
    // The GoTo link's action is its destination.
    State().performed.clear();
    LinkAnnotClick(handler, doc.Link(kGoToLink), FakeView(), nullptr);
    ASSERT_EQ(State().performed.size(), 1u);
    // The host receives the link's own Dest entry as the thing to perform, compared as a Cos
    // object and not by its text.
    EXPECT_TRUE(VqCosObjEqual(State().performed[0].second, VqCosDictGet(doc.Link(kGoToLink), Atom("Dest"))));

    State().performed.clear();
    State().log.clear();
    // An integer object stands in for the annotation. The handler must refuse it before any
    // feedback or action, so the return value is 0 and both records stay empty.
    EXPECT_EQ(LinkAnnotClick(handler, VqCosNewInteger(VqPDDocGetCosDoc(doc.pd), 0, 3), FakeView(), nullptr), 0)
        << "not an annotation";
    EXPECT_TRUE(State().performed.empty());
    EXPECT_TRUE(State().log.empty());
}

TEST_F(LinkHandler, HoverShowsTheAddressOfAUriLinkBelowThePointer)
{
    State().mouseX = 90;
    State().mouseY = 85;
    // The box keeps the pointer's x and sits 20 pixels lower, so 90, 85 becomes 90, 105. An empty
    // address still opens a box, whereas a link with another kind of action opens none.
    struct Case {
        const char* name;
        int link;
        std::vector<std::string> log;
    } cases[] = {
        {"URI", kUriLink, {"text box at 90 105 no title \"https://example.org/velto\""}},
        {"GoTo: none", kGoToLink, {}},
        {"GoToR: none", kGoToRLink, {}},
        {"empty URI: an empty box", kEmptyUriLink, {"text box at 90 105 no title \"\""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        State().log.clear();
        LinkAnnotMouseEnter(handler, doc.Link(c.link), FakeView());
        EXPECT_EQ(State().log, c.log);
    }
    State().log.clear();
    LinkAnnotMouseLeave(handler, doc.Link(kUriLink), FakeView());
    EXPECT_EQ(State().log, std::vector<std::string>{"hide text box"});
}

TEST_F(LinkHandler, PropertiesOpenTheSheetWithTheActionTabAndFollowTheFocus)
{
    const CosObj link = doc.Link(kUriLink);
    const std::string id = std::to_string(VqCosObjGetID(link));
    LinkAnnotProperties(handler, link, FakeView());
    // The three entries are indexed below, so a wrong count has to stop the test here.
    ASSERT_EQ(State().log.size(), 3u);
    EXPECT_EQ(State().log[0], "sheet Link for " + id);
    EXPECT_EQ(State().log[1], "sheet action tab for " + id + " key A");
    EXPECT_EQ(State().log[2], "sheet shown");

    // The focus moves to another link while the sheet shows: the sheet is
    // reset, then shows the second link.
    State().log.clear();
    LinkAnnotFocusLost(handler, link, FakeView());
    EXPECT_EQ(State().log, (std::vector<std::string>{"sheet closed", "invalidate edges " + Rect(0) + " width 3", "flush"}));
    // Losing the focus has just closed the sheet. Setting the flag by hand makes the next focus
    // change find a sheet on show, which is the condition for loading the new link into it.
    State().sheetVisible = true;
    State().log.clear();
    LinkAnnotFocusGained(handler, doc.Link(kGoToLink), FakeView());
    // Guards front() and back(), which are undefined on an empty vector. Only the first and last
    // entries are checked, so what is logged between them is free to change.
    ASSERT_FALSE(State().log.empty());
    EXPECT_EQ(State().log.front(), "sheet Link for " + std::to_string(VqCosObjGetID(doc.Link(kGoToLink))));
    EXPECT_EQ(State().log.back(), "flush");

    State().sheetVisible = false;
    State().log.clear();
    LinkAnnotFocusGained(handler, doc.Link(kGoToRLink), FakeView());
    EXPECT_EQ(State().log, (std::vector<std::string>{"invalidate edges " + Rect(2) + " width 3", "flush"}))
        << "no sheet: the focus frame only";
}

TEST_F(LinkHandler, RightClickShowsTheLinkMenuAtThePointer)
{
    AVMouseEventRec event{};
    event.size = sizeof event;
    event.x = 100;
    event.y = 90;
    // The host has to know a menu of this name before the click can pop it up.
    State().hostMenus.insert("AVAnnotHandlerLinkMenu");
    EXPECT_EQ(LinkAnnotRightClick(handler, doc.Link(kUriLink), FakeView(), &event), 1);
    EXPECT_EQ(State().log, std::vector<std::string>{"popup AVAnnotHandlerLinkMenu at 100 90"});
}

TEST_F(LinkHandler, MakeDefaultCopiesTheLookAndTheNextLinkTakesIt)
{
    const ASCab defaults = LinkDefaults();
    ASSERT_NE(defaults, nullptr);
    // A border style whose width is a real number: nothing is copied.
    LinkAnnotMakeDefault(handler, doc.Link(kUnderlinedLink));
    // The defaults still read width 1 and highlight N, so a link that cannot be copied leaves them
    // whole and not half overwritten.
    EXPECT_EQ(VqASCabGetInt(defaults, "W", 0), 1);
    EXPECT_STREQ(VqASCabGetString(defaults, "H"), "N");
    // No BS: nothing either.
    LinkAnnotMakeDefault(handler, doc.Link(kUriLink));
    EXPECT_STREQ(VqASCabGetString(defaults, "S"), "S");

    LinkAnnotMakeDefault(handler, doc.Link(kStyledLink));
    EXPECT_EQ(VqASCabGetInt(defaults, "W", 0), 3);
    EXPECT_STREQ(VqASCabGetString(defaults, "H"), "O");
    EXPECT_STREQ(VqASCabGetString(defaults, "S"), "D");
    // The fallback of -1 is no valid colour component, so a missing key cannot pass for a stored
    // 0.
    EXPECT_EQ(VqASCabGetDouble(defaults, "RedValue", -1), 1.0);
    EXPECT_EQ(VqASCabGetDouble(defaults, "GreenValue", -1), 0.0);
    EXPECT_EQ(VqASCabGetDouble(defaults, "BlueValue", -1), 0.0);

    // A new link takes that look.
    ASFixedRect rect{10 * ASFixedOne, 60 * ASFixedOne, 60 * ASFixedOne, 40 * ASFixedOne};
    const CosObj fresh = VqPDAnnotGetCosObj(VqPDPageCreateAnnot(doc.page, Atom("Link"), &rect));
    ApplyDefaultAppearance(fresh, defaults);
    // The width of 3 and the dash array are written twice, in Border and in BS, and both must
    // agree with the copied defaults.
    EXPECT_EQ(Look(fresh), "/Border [0 0 3 [3]] /BS << /D [3] /S /D /Type /Border /W 3 >> /H /O /C [1 0 0]");
}

}  // namespace linkhandlertest
}  // namespace plugintest
