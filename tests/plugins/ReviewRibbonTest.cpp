// The Review tab's elements the annotations plug-in makes at start-up, and
// the procedures behind them, against a recording host that models the
// tab: what each element shows, which tool its command makes active and how
// the split buttons follow, and when elements are checked and enabled.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/hft/VqHFTCall.h"
#include "plugins/V5Annots/AnnotsPlugIn.h"
#include "plugins/V5Annots/CommentTools.h"
#include "plugins/V5Annots/CommentsPane.h"
#include "tests/plugins/AnnotFixture.h"

using namespace plugintest;
using namespace v5annots;

namespace {

// The int is not read; its address serves as a non-null window handle for the pane.
int gReviewPaneWindow;
void* MakeReviewPaneWindow(void*, const char*, const AVDevRect&) { return &gReviewPaneWindow; }
void DestroyReviewPaneWindow(void*) {}

// Brings the plug-in up through its real entry points (SetupSDK, FirstPass, Init) against the
// recording host, so the tests look at the elements the plug-in itself made. The host's state is
// shared by the whole process, which is why each test starts from a reset and ends with a release.
class ReviewRibbon : public ::testing::Test {
protected:
    void SetUp() override
    {
        RecordingHost::Get().Reset();
        // Qualified: other plug-ins' tests in the same batch bring their own.
        v5annots::ResetPlugIn();
        // Set before Init, so a pane window asked for during start-up already comes from the
        // test's own maker.
        SetCommentsPaneWindowMaker(&MakeReviewPaneWindow, &DestroyReviewPaneWindow);
        handshake = VqPIHandshakeRec{nullptr, nullptr, RecordingHost::Get().Base(), nullptr, nullptr};
        // The three steps run in this order. If one fails, gtest skips the test body but still
        // runs TearDown.
        ASSERT_TRUE(v5annots::SetupSDK(kVqPISDKVersion, &handshake));
        ASSERT_EQ(v5annots::FirstPass(), 1);
        ASSERT_EQ(v5annots::Init(), 1);
        // Drops what start-up logged, so a test compares the log with its own commands alone.
        State().log.clear();
    }
    // Unload runs while the host and the window functions are still in place; the maker is cleared
    // and the host released after it.
    void TearDown() override
    {
        v5annots::Unload();
        v5annots::ResetPlugIn();
        SetCommentsPaneWindowMaker(nullptr, nullptr);
        RecordingHost::Get().Release();
    }

    // Throws for an unknown name, so a misspelt element fails the test with its name in the
    // message instead of dereferencing null.
    static FakeRibbonElement& E(const std::string& name)
    {
        FakeRibbonElement* e = RibbonElement(name);
        if (!e)
            throw std::runtime_error("no element " + name);
        return *e;
    }
    // The procedures get the data pointer registered with the element, as the next two helpers do.
    static void Run(const std::string& name) { E(name).execute(E(name).data); }
    static bool Enabled(const std::string& name) { return E(name).enabled(E(name).data) != 0; }
    static bool Marked(const std::string& name) { return E(name).marked(E(name).data) != 0; }
    // A negative index means the element has no image. at() throws on an index outside the list,
    // so a wrong index cannot pass as some other image.
    static std::string Small(const FakeRibbonElement& e)
    {
        return e.smallImage < 0 ? "none" : State().smallImages.at(e.smallImage);
    }
    static std::string Large(const FakeRibbonElement& e)
    {
        return e.largeImage < 0 ? "none" : State().largeImages.at(e.largeImage);
    }

    // A member rather than a local of SetUp, because SetupSDK is given its address and the record
    // then lives as long as the test.
    VqPIHandshakeRec handshake{};
};

// Element names carry the tab's prefix, so the tables below can stay short: "Comment:Note" is
// looked up as "AVRibbon:Review:Comment:Note".
const std::string kReviewElementPrefix = "AVRibbon:Review:";

// The element names of a panel's tools, in the order the panels hold them.
const std::vector<std::string> kReviewToolElements = {
    "Comment:Note",
    "Comment:Highlight",
    "Comment:Highlight:Highlight",
    "Comment:Highlight:CrossOut",
    "Comment:Highlight:Underline",
    "Comment:DrawingTools:Default",
    "Comment:DrawingTools:Arrow",
    "Comment:DrawingTools:Square",
    "Comment:DrawingTools:Circle",
    "Comment:DrawingTools:Line",
    "Comment:DrawingTools:Polygon",
    "Comment:DrawingTools:Cloud",
    "Comment:DrawingTools:PolyLine",
    "Comment:PencilTools:Default",
    "Comment:PencilTools:Ink",
    "Comment:PencilTools:Eraser",
    "Comment:AttachFile",
};

}  // namespace

// Checks the state right after Init, before a command has run: the split buttons still show their
// first tools, which are Highlight, Rectangle and Pencil.
TEST_F(ReviewRibbon, ThePanelsHoldTheirElementsInOrderWithTheirTextsAndImages)
{
    // The parent is given without the prefix; an empty one means the element sits on the panel
    // itself and not in a split button's menu.
    struct Row {
        std::string name;
        std::string kind;
        std::string caption;
        bool showDescription;
        std::string parent;
        std::string small;
        std::string large;
        std::string tooltip;
    };
    const std::vector<Row> rows = {
        {"Review:OpenClose", "button", "Open Pane", false, "", "none", "review 0", ""},
        {"Review:MyIdentity", "button", "My Identity", false, "", "review 1", "review 1", "My Identity"},
        {"Review:Migrate", "button", "Migrate", false, "", "review 2", "review 2", "Migrate"},
        {"Comment:Note", "button", "Sticky Note", false, "", "tool 0", "tool 0", "Sticky Note"},
        {"Comment:Highlight", "button", "Highlight", false, "", "tool 1", "tool 1", "Highlight"},
        {"Comment:HighlightTools:Label", "label", "Highlight Tools", false, "Comment:Highlight", "none", "none", ""},
        {"Comment:Highlight:Highlight", "button", "Highlight Text", true, "Comment:Highlight", "tool 1", "tool 1",
         "Highlight Text"},
        {"Comment:Highlight:CrossOut", "button", "Cross-Out Text", true, "Comment:Highlight", "tool 2", "tool 2",
         "Cross-Out Text"},
        {"Comment:Highlight:Underline", "button", "Underline Text", true, "Comment:Highlight", "tool 3", "tool 3",
         "Underline Text"},
        {"Comment:DrawingTools:Default", "button", "Rectangle", false, "", "tool 5", "tool 5", "Rectangle"},
        {"Comment:DrawingTools:Label", "label", "Drawing Tools", false, "Comment:DrawingTools:Default", "none",
         "none", ""},
        {"Comment:DrawingTools:Arrow", "button", "Arrow", true, "Comment:DrawingTools:Default", "tool 11", "tool 11",
         "Arrow"},
        {"Comment:DrawingTools:Square", "button", "Rectangle", true, "Comment:DrawingTools:Default", "tool 5",
         "tool 5", "Rectangle"},
        {"Comment:DrawingTools:Circle", "button", "Oval", true, "Comment:DrawingTools:Default", "tool 4", "tool 4",
         "Oval"},
        {"Comment:DrawingTools:Line", "button", "Line", true, "Comment:DrawingTools:Default", "tool 6", "tool 6",
         "Line"},
        {"Comment:DrawingTools:Polygon", "button", "Polygon", true, "Comment:DrawingTools:Default", "tool 8",
         "tool 8", "Polygon"},
        {"Comment:DrawingTools:Cloud", "button", "Cloud", true, "Comment:DrawingTools:Default", "tool 9", "tool 9",
         "Cloud"},
        {"Comment:DrawingTools:PolyLine", "button", "Polygon Line", true, "Comment:DrawingTools:Default", "tool 7",
         "tool 7", "Polygon Line"},
        {"Comment:PencilTools:Default", "button", "Pencil", false, "", "tool 14", "tool 14", "Pencil"},
        {"Comment:PencilTools:Label", "label", "Pencil Tools", false, "Comment:PencilTools:Default", "none", "none",
         ""},
        {"Comment:PencilTools:Ink", "button", "Pencil", true, "Comment:PencilTools:Default", "tool 14", "tool 14",
         "Pencil"},
        {"Comment:PencilTools:Eraser", "button", "Pencil Eraser", true, "Comment:PencilTools:Default", "tool 15",
         "tool 15", "Pencil Eraser"},
        {"Comment:AttachFile", "button", "Attach File", false, "", "attach 0", "attach 0", "Attach File"},
    };
    std::vector<std::string> made;
    // Destroyed elements stay in the host's list with a flag, so they are skipped before the names
    // are compared.
    for (const FakeRibbonElement& e : State().ribbon)
        if (!e.destroyed)
            made.push_back(e.name);
    std::vector<std::string> names;
    for (const Row& r : rows)
        names.push_back(kReviewElementPrefix + r.name);
    // Comparing the whole list catches a missing, extra or misplaced element, which the lookups by
    // name below would not all notice.
    EXPECT_EQ(made, names) << "every element placed, in order, each under its own name";
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const FakeRibbonElement& e = E(kReviewElementPrefix + r.name);
        EXPECT_EQ(e.kind, r.kind);
        EXPECT_EQ(e.caption, r.caption);
        EXPECT_EQ(e.showDescription, r.showDescription);
        // The prefix is added only to a parent that exists; otherwise a top-level element would be
        // expected to have the bare prefix as its parent.
        EXPECT_EQ(e.parent, r.parent.empty() ? "" : kReviewElementPrefix + r.parent);
        EXPECT_EQ(Small(e), r.small);
        EXPECT_EQ(Large(e), r.large);
        EXPECT_EQ(e.tooltip, r.tooltip);
        // Holds both ways: labels and the pane button must have no description, and the other
        // elements must have one.
        EXPECT_EQ(e.description.empty(), r.kind == "label" || r.name == "Review:OpenClose");
    }
    EXPECT_EQ(E(kReviewElementPrefix + "Review:Migrate").menu, "AVRibbon:Review:Review:Migrate:Menu");
    // Each group's images sit together after its button's own.
    const FakeRibbonElement& drawing = E(kReviewElementPrefix + "Comment:DrawingTools:Default");
    // Takes seven images starting at the button's own index. Their order is that of the image list
    // and not of the menu, where Arrow comes first.
    std::vector<std::string> group(State().smallImages.begin() + drawing.smallImage,
                                   State().smallImages.begin() + drawing.smallImage + 7);
    EXPECT_EQ(group, (std::vector<std::string>{"tool 5", "tool 4", "tool 6", "tool 8", "tool 7", "tool 9", "tool 11"}));
}

// Runs the commands one after another on the same ribbon, so each case starts from the split
// buttons as the earlier ones left them.
TEST_F(ReviewRibbon, AChosenToolIsActiveAndItsSplitButtonShowsIt)
{
    struct Case {
        const char* element;  // whose command runs
        const char* active;   // the log line it leaves
        const char* button;   // the split button that shows the tool, or none
        const char* caption;
        const char* image;
        const char* tooltip;
        const char* description;
    };
    // The order of the rows matters. Running "Comment:Highlight" itself expects Underline because
    // the row before chose it, and "Comment:DrawingTools:Default" expects Arrow for the same
    // reason. Moving those rows changes what the buttons repeat.
    const Case cases[] = {
        {"Comment:Highlight:Underline", "active tool Underline 1", "Comment:Highlight", "Underline", "tool 3",
         "Underline Text", "Underline text and type a comment in its pop-up note."},
        {"Comment:Highlight", "active tool Underline 1", "Comment:Highlight", "Underline", "tool 3", "Underline Text",
         "Underline text and type a comment in its pop-up note."},
        {"Comment:Highlight:CrossOut", "active tool StrikeOut 1", "Comment:Highlight", "Cross-Out", "tool 2",
         "Cross-Out Text", "Strikethrough text and type a comment in its pop-up note."},
        {"Comment:DrawingTools:Circle", "active tool Circle 1", "Comment:DrawingTools:Default", "Oval", "tool 4",
         "Oval", "Draw an oval on the page and type a comment in its pop-up note."},
        {"Comment:DrawingTools:Arrow", "active tool Arrow 1", "Comment:DrawingTools:Default", "Arrow", "tool 11",
         "Arrow", "Draw an arrow on the page and type a comment in its pop-up note."},
        {"Comment:DrawingTools:Default", "active tool Arrow 1", "Comment:DrawingTools:Default", "Arrow", "tool 11",
         "Arrow", "Draw an arrow on the page and type a comment in its pop-up note."},
        {"Comment:DrawingTools:PolyLine", "active tool PolyLine 1", "Comment:DrawingTools:Default", "Polygon Line",
         "tool 7", "Polygon Line",
         "Draw a series of connected lines by clicking once for each new segment. Right-click to complete."},
        {"Comment:PencilTools:Eraser", "active tool Eraser 1", "Comment:PencilTools:Default", "Pencil Eraser",
         "tool 15", "Pencil Eraser", "Click and drag the pointer over the areas of the pencil drawing you want to erase."},
        {"Comment:Note", "active tool Text 1", nullptr, "", "", "", ""},
        {"Comment:AttachFile", "active tool FileAttachment 0", nullptr, "", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.element);
        State().log.clear();
        Run(kReviewElementPrefix + c.element);
        // The whole log is compared, so a command that made a second tool active or logged
        // something more would fail.
        EXPECT_EQ(State().log, std::vector<std::string>{c.active});
        // Sticky Note and Attach File stand alone on the panel, so there is no split button to
        // follow them.
        if (!c.button)
            continue;
        const FakeRibbonElement& b = E(kReviewElementPrefix + c.button);
        // The button's caption can be shorter than its tooltip: after the underline command it
        // reads "Underline" while the tooltip reads "Underline Text".
        EXPECT_EQ(b.caption, c.caption);
        EXPECT_EQ(Small(b), c.image);
        EXPECT_EQ(Large(b), c.image);
        EXPECT_EQ(b.tooltip, c.tooltip);
        EXPECT_EQ(b.description, c.description);
    }

    // Without a document nothing is chosen and the buttons stay.
    State().activeDoc = nullptr;
    // The log still holds the last case's line, which would hide whether the two commands below
    // did nothing.
    State().log.clear();
    Run(kReviewElementPrefix + "Comment:DrawingTools:Square");
    Run(kReviewElementPrefix + "Comment:Note");
    EXPECT_TRUE(State().log.empty());
    // "Polygon Line" is left from the PolyLine case, the last drawing tool chosen. Had the Square
    // command taken effect, the caption would be "Rectangle".
    EXPECT_EQ(E(kReviewElementPrefix + "Comment:DrawingTools:Default").caption, "Polygon Line");
}

TEST_F(ReviewRibbon, ElementsAreCheckedForTheActiveToolOnly)
{
    // Makes Underline the tool the Highlight button stands for. The other split buttons keep their
    // first tools, Square and Ink, and the expected marks below rest on that.
    Run(kReviewElementPrefix + "Comment:Highlight:Underline");
    struct Case {
        const char* active;
        std::vector<std::string> marked;
    };
    // A split button is marked only while the tool it stands for is active. Square therefore marks
    // its button as well as its menu entry, while Eraser marks the menu entry alone, since the
    // pencil button still stands for Ink.
    const Case cases[] = {
        {"Underline", {"Comment:Highlight", "Comment:Highlight:Underline"}},
        {"Text", {"Comment:Note"}},
        // The attachment tool is named by its type, so its button shows it.
        {"FileAttachment", {"Comment:AttachFile"}},
        {"Square", {"Comment:DrawingTools:Default", "Comment:DrawingTools:Square"}},
        {"Eraser", {"Comment:PencilTools:Eraser"}},
        {"Hand", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.active);
        // The active tool is set directly in the host, without running a command, so the split
        // buttons do not change between cases. The hand tool belongs to the host and has no
        // comment tool record.
        State().activeTool = std::string(c.active) == "Hand" ? HostHandTool() : CommentToolRecord(c.active);
        std::vector<std::string> marked;
        // Collects in the order of kReviewToolElements, so the expected lists must name a split
        // button before its entries.
        for (const std::string& name : kReviewToolElements)
            if (Marked(kReviewElementPrefix + name))
                marked.push_back(name);
        EXPECT_EQ(marked, c.marked);
    }
    // The same tool marked this element in the first case, so the missing document is the one
    // thing that can clear the mark.
    State().activeTool = CommentToolRecord("Underline");
    State().activeDoc = nullptr;
    EXPECT_FALSE(Marked(kReviewElementPrefix + "Comment:Highlight:Underline")) << "no document";
}

// Goes through the permission bits with a document open, then closes the document, and asks the
// elements' and menu items' own procedures each time.
TEST_F(ReviewRibbon, ToolsAndMigrateNeedPermissionToAnnotate)
{
    AnnotDoc doc({});
    // Set once for all the cases, so in the last one the PDDoc is still there and just the active
    // AVDoc is gone.
    State().activePDDoc = doc.pd;
    struct Case {
        const char* name;
        bool document;
        ASInt32 permissions;
        bool annotating;
    };
    // 0x8 permits changes and 0x20 permits comments, and either one is enough. 0x4 and 0x10 do not
    // help, as the fourth case shows. -1 sets every bit, so in the last case the refusal comes
    // from the missing document and not from the permissions.
    const Case cases[] = {
        {"every permission", true, -1, true},
        {"changes permitted", true, 0x8, true},
        {"comments permitted", true, 0x20 | 0x4, true},
        {"neither changes nor comments", true, 0x4 | 0x10, false},
        {"no document", false, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The address of the test's own object is passed as the AVDoc. It is a handle that differs
        // from null, not an object to read through as an AVDoc.
        State().activeDoc = c.document ? reinterpret_cast<AVDoc>(&doc) : nullptr;
        State().permissions = c.permissions;
        for (const std::string& name : kReviewToolElements)
            EXPECT_EQ(Enabled(kReviewElementPrefix + name), c.annotating) << name;
        EXPECT_EQ(Enabled(kReviewElementPrefix + "Review:Migrate"), c.annotating);
        // The entries of the Migrate menu are asked separately from the button, because they have
        // an enabling state of their own.
        EXPECT_EQ(MenuItemEnabled("AVRibbon:Review:Review:Migrate:Menu:Export"), c.annotating);
        EXPECT_EQ(MenuItemEnabled("AVRibbon:Review:Review:Migrate:Menu:Import"), c.annotating);
        // Compared with c.document and not c.annotating: in the fourth case the identity button
        // stays enabled while the tools are off.
        EXPECT_EQ(Enabled(kReviewElementPrefix + "Review:MyIdentity"), c.document) << "a document is enough";
    }
}
