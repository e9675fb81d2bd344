// The page view's input with fake procedures: the order in which clicks,
// right clicks, the middle button, keys and characters reach click
// procedures, the active tool, the focus annotation and the annotation
// handlers, and what a procedure that raises does to that order; key
// translation; scrolling by keys and the wheel; hover and the cursor; the
// "AVTool" menu; and the annotation hit tests.

#include <fstream>
#include <map>
#include <stdexcept>

#include "host/app/VqAVServices.h"
#include "host/viewer/CVqAVMenu.h"
#include "host/viewer/PageViewTracking.h"
#include "platform/sys/VqSysSettings.h"
#include "tests/host/PageViewSupport.h"
#include "tests/support/RaisedCode.h"

namespace hosttest {
namespace {

using namespace vq::hft;

// What the fake procedures answer, and what they were called with.
struct Script {
    std::vector<std::string> log;
    std::map<std::string, ASBool> answers;  // "<who> <what>" -> answer; 0 when missing
    std::set<std::string> throwing;         // "<who> <what>" that raise
    AVMouseEventRec event{};
    bool circleHits = false;
};
Script& S()
{
    static Script s;
    return s;
}

ASBool Answer(const std::string& who, const std::string& what, const std::string& args = "")
{
    S().log.push_back(who + " " + what + (args.empty() ? "" : " " + args));
    if (S().throwing.count(who + " " + what))
        VqASRaiseError(kVqErrInternalError);
    const auto found = S().answers.find(who + " " + what);
    return found == S().answers.end() ? 0 : found->second;
}

std::string Xy(ASInt32 x, ASInt32 y) { return std::to_string(x) + "," + std::to_string(y); }

struct FakeTool {
    AVToolRec rec;
    const char* name;
};
const char* NameOf(AVTool tool) { return reinterpret_cast<FakeTool*>(tool)->name; }
ASAtom ToolType(AVTool tool) { return VqASAtomFromString(NameOf(tool)); }
ASBool ToolClick(AVTool tool, AVPageView, ASInt32 x, ASInt32 y, ASInt16 m, ASInt16 count)
{
    return Answer(NameOf(tool), "click", Xy(x, y) + " m" + std::to_string(m) + " n" + std::to_string(count));
}
ASBool ToolRightClick(AVTool tool, AVPageView, ASInt32 x, ASInt32 y, ASInt16, ASInt16)
{
    return Answer(NameOf(tool), "right", Xy(x, y));
}
ASBool ToolCursor(AVTool tool, AVPageView, ASInt32 x, ASInt32 y) { return Answer(NameOf(tool), "cursor", Xy(x, y)); }
ASBool ToolKey(AVTool tool, ASUns16 key, ASInt16 m)
{
    return Answer(NameOf(tool), "key", std::to_string(key) + " m" + std::to_string(m));
}
void ToolLeftView(AVTool tool, AVPageView) { Answer(NameOf(tool), "left view"); }

FakeTool MakeTool(const char* name)
{
    FakeTool t{};
    t.rec.size = sizeof(AVToolRec);
    t.rec.GetType = &ToolType;
    t.rec.DoClick = reinterpret_cast<AVRecordProc>(&ToolClick);
    t.rec.DoRightClick = reinterpret_cast<AVRecordProc>(&ToolRightClick);
    t.rec.AdjustCursor = reinterpret_cast<AVRecordProc>(&ToolCursor);
    t.rec.DoKeyDown = reinterpret_cast<AVRecordProc>(&ToolKey);
    t.rec.MouseLeftView = reinterpret_cast<AVRecordProc>(&ToolLeftView);
    t.name = name;
    return t;
}

struct FakeHandler {
    AVAnnotHandlerRec rec;
    const char* type;
};
const char* TypeOf(AVAnnotHandler h) { return reinterpret_cast<FakeHandler*>(h)->type; }
ASAtom HandlerType(AVAnnotHandler h) { return VqASAtomFromString(TypeOf(h)); }
void Notify(const char* what, AVAnnotHandler h) { Answer(TypeOf(h), what); }
void HandlerSelect(AVAnnotHandler h, CosObj, AVPageView) { Notify("select", h); }
void HandlerDeselect(AVAnnotHandler h, CosObj, AVPageView) { Notify("deselect", h); }
void HandlerEnter(AVAnnotHandler h, CosObj, AVPageView) { Notify("enter", h); }
// Leaving takes down a hover label, as the program's handlers do.
void HandlerLeave(AVAnnotHandler h, CosObj, AVPageView view)
{
    Notify("leave", h);
    VqAVPageViewHideTextBox(view);
}
ASBool HandlerKey(AVAnnotHandler h, CosObj, AVPageView, ASUns16 key, ASInt16)
{
    return Answer(TypeOf(h), "key", std::to_string(key));
}
ASBool HandlerCursor(AVAnnotHandler h, CosObj, AVPageView, ASInt32, ASInt32) { return Answer(TypeOf(h), "cursor"); }
ASBool HandlerClick(AVAnnotHandler h, CosObj, AVPageView, AVMouseEvent e)
{
    S().event = *e;
    return Answer(TypeOf(h), "click", Xy(e->x, e->y) + " n" + std::to_string(e->clickCount));
}
ASBool HandlerRightClick(AVAnnotHandler h, CosObj, AVPageView, AVMouseEvent e)
{
    S().event = *e;
    return Answer(TypeOf(h), "right", Xy(e->x, e->y));
}
ASBool CircleHitTest(AVAnnotHandler, AVPageView, CosObj, ASInt32, ASInt32) { return S().circleHits; }

// A handler for subtype; Circle's has a hit test of its own.
FakeHandler MakeHandler(const char* type)
{
    FakeHandler h{};
    h.rec.size = sizeof(AVAnnotHandlerRec);
    h.rec.GetType = &HandlerType;
    h.rec.GetFocus = reinterpret_cast<AVRecordProc>(&HandlerSelect);
    h.rec.LoseFocus = reinterpret_cast<AVRecordProc>(&HandlerDeselect);
    h.rec.MouseEnter = reinterpret_cast<AVRecordProc>(&HandlerEnter);
    h.rec.MouseLeave = reinterpret_cast<AVRecordProc>(&HandlerLeave);
    h.rec.KeyDown = reinterpret_cast<AVRecordProc>(&HandlerKey);
    h.rec.AdjustCursor = reinterpret_cast<AVRecordProc>(&HandlerCursor);
    h.rec.Click = reinterpret_cast<AVRecordProc>(&HandlerClick);
    h.rec.RightClick = reinterpret_cast<AVRecordProc>(&HandlerRightClick);
    if (std::string(type) == "Circle")
        h.rec.HitTest = reinterpret_cast<AVRecordProc>(&CircleHitTest);
    h.type = type;
    return h;
}

ASBool ClickProc(AVPageView, ASInt32 x, ASInt32 y, ASInt16, ASInt16 count, void* data)
{
    return Answer(static_cast<const char*>(data), "click", Xy(x, y) + " n" + std::to_string(count));
}

// Page 1 (200 by 300 points): a Link under a Square at device (20, 40) to
// (80, 100); a hidden and a no-view Square; two Squares overlapping at the
// bottom, the later one on top; a Circle whose handler hit-tests.
// Page 2: one Square.
std::string AnnotsPdf()
{
    vqtest::PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Object(2, "<< /Type /Pages /Kids [3 0 R 20 0 R] /Count 2 >>");
    b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 300] "
                "/Annots [4 0 R 5 0 R 6 0 R 7 0 R 8 0 R 9 0 R 10 0 R] >>");
    b.Object(4, "<< /Type /Annot /Subtype /Link /Rect [20 200 80 260] >>");
    b.Object(5, "<< /Type /Annot /Subtype /Square /Rect [20 200 80 260] >>");
    b.Object(6, "<< /Type /Annot /Subtype /Square /Rect [100 200 160 260] /F 2 >>");
    b.Object(7, "<< /Type /Annot /Subtype /Square /Rect [100 100 160 160] /F 32 >>");
    b.Object(8, "<< /Type /Annot /Subtype /Square /Rect [10 20 60 70] >>");
    b.Object(9, "<< /Type /Annot /Subtype /Square /Rect [40 40 90 90] >>");
    b.Object(10, "<< /Type /Annot /Subtype /Circle /Rect [120 10 180 50] >>");
    b.Object(20, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 300] /Annots [21 0 R] >>");
    b.Object(21, "<< /Type /Annot /Subtype /Square /Rect [10 20 60 70] >>");
    b.Section("/Root 1 0 R");
    return b.Bytes();
}

class PageViewInputTest : public PageViewTest {
protected:
    void SetUp() override
    {
        PageViewTest::SetUp();
        S() = Script{};
        for (FakeTool* t : {&hand, &tool})
            app.Registries().RegisterTool(&t->rec);
        for (FakeHandler* h : {&square, &circle})
            app.Registries().RegisterAnnotHandler(&h->rec);
    }

    // The annotations' document in one column at 100 %, page 1 active, the
    // test's tool active.
    CVqAVPageView& OpenAnnots()
    {
        CVqAVPageView& v = OpenView(AnnotsPdf(), "annots.pdf");
        Arrange(v, kAVLayoutOneColumn);
        v.ScrollToPoint({0, 0});
        doc->SetActiveTool(&tool.rec, 1);
        S().log.clear();
        return v;
    }
    // The pointer at a device point of a page, which becomes the active one.
    void PointAt(CVqAVPageView& v, ASInt32 x, ASInt32 y, ASInt32 page = 0)
    {
        v.SetPageNum(page);
        const PageViewPage& r = *v.Record(page);
        window.pointer = {r.x + x - v.GetScrollPosition().x, r.y + y - v.GetScrollPosition().y};
    }
    // The annotation of an object number, as its page lists it.
    CosObj Annot(ASUns32 number)
    {
        for (ASInt32 p = 0; p < 2; ++p) {
            PDPage page = VqPDDocAcquirePage(doc->GetPDDoc(), p);
            for (ASInt32 i = 0; i < VqPDPageGetNumAnnots(page); ++i) {
                const CosObj annot = VqPDPageGetAnnot(page, i);
                if (VqCosObjGetID(annot) == number) {
                    VqPDPageRelease(page);
                    return annot;
                }
            }
            VqPDPageRelease(page);
        }
        return CosObj{};
    }
    static bool Is(CosObj annot, ASUns32 number) { return VqPDAnnotIsValid(annot) && VqCosObjGetID(annot) == number; }
    CosObj Hit(CVqAVPageView& v, ASInt32 x, ASInt32 y)
    {
        CosObj found{};
        return v.IsAnnotAtPoint(x, y, &found) ? found : CosObj{};
    }
    static std::vector<std::string> Log() { return std::exchange(S().log, {}); }

    FakeTool hand = MakeTool("FakeHand");  // registered first: the default tool
    FakeTool tool = MakeTool("FakeTool");
    FakeHandler square = MakeHandler("Square");
    FakeHandler circle = MakeHandler("Circle");
    char procName[12] = "proc";
    char laterName[12] = "later";
};

TEST_F(PageViewInputTest, ClicksTravelFromClickProceduresToTheToolToTheAnnotation)
{
    CVqAVPageView& v = OpenAnnots();
    // A press on the Square over the Link at device (30, 50).
    struct Case {
        const char* name;
        std::map<std::string, ASBool> answers;
        std::set<std::string> throwing;
        std::vector<std::string> log;
    } const cases[] = {
        {"a handled click procedure hides the click from the rest",
         {{"proc click", 1}},
         {},
         {"proc click 30,50 n1"}},
        {"the next procedure is asked when one declines", {{"later click", 1}}, {}, {"proc click 30,50 n1", "later click 30,50 n1"}},
        {"a tool answering 1 keeps it",
         {{"FakeTool click", 1}},
         {},
         {"proc click 30,50 n1", "later click 30,50 n1", "FakeTool click 30,50 m1 n1"}},
        {"any other answer passes it on to the annotation",
         {{"FakeTool click", 2}},
         {},
         {"proc click 30,50 n1", "later click 30,50 n1", "FakeTool click 30,50 m1 n1", "Square select",
          "Square click 30,50 n1"}},
        {"a procedure that raises ends only its own call",
         {},
         {"proc click", "FakeTool click"},
         {"proc click 30,50 n1", "later click 30,50 n1", "FakeTool click 30,50 m1 n1", "Square deselect",
          "Square select", "Square click 30,50 n1"}},
    };
    app.Registries().RegisterViewProc(CVqAVRegistries::ViewProcKind::Click,
                                      reinterpret_cast<AVRecordProc>(&ClickProc), procName);
    app.Registries().RegisterViewProc(CVqAVRegistries::ViewProcKind::Click,
                                      reinterpret_cast<AVRecordProc>(&ClickProc), laterName);
    ui.keys.shift = true;
    // The core's error log, where failures of procedures go.
    const char* logKey = "Software\\BOLM PDF\\Velto PDF Professional";
    vq::sys::Value logPath;
    logPath.text = (dir.path() / "plugins.log").string();
    ASSERT_TRUE(vq::sys::WriteValue(vq::sys::Hive::CurrentUser, logKey, "PluginLog", logPath));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        S().answers = c.answers;
        S().throwing = c.throwing;
        PointAt(v, 30, 50);
        EXPECT_NO_THROW(v.OnLButtonDown());
        EXPECT_EQ(Log(), c.log);
    }
    // Once more: the same failure is logged once.
    S().throwing = {"FakeTool click"};
    v.OnLButtonDown();
    Log();
    vq::sys::DeleteValue(vq::sys::Hive::CurrentUser, logKey, "PluginLog");
    std::ifstream in(logPath.text);
    const std::string logged((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::size_t count = 0;
    for (std::size_t at = logged.find("A tool's click procedure failed"); at != std::string::npos;
         at = logged.find("A tool's click procedure failed", at + 1))
        ++count;
    EXPECT_EQ(count, 1u) << logged;
    EXPECT_NE(logged.find("A page-view click procedure failed"), std::string::npos);
    EXPECT_GT(window.focused, 0) << "a press gives the view the keyboard focus";
    CosObj focus{};
    ASSERT_TRUE(v.GetFocusAnnot(&focus));
    EXPECT_TRUE(Is(focus, 5)) << "the Square above the Link";
    // The record the handler read: the point, the modifiers, the press and
    // the active tool.
    EXPECT_EQ(S().event.size, 20);
    EXPECT_EQ(S().event.flags, kAVModShift);
    EXPECT_EQ(S().event.clickCount, 1);
    EXPECT_EQ(S().event.toolType, VqASAtomFromString("FakeTool"));

    // A double click goes the same way with count 2.
    S().answers = {};
    S().throwing = {};
    v.OnLButtonDblClk();
    EXPECT_EQ(Log(), (std::vector<std::string>{"proc click 30,50 n2", "later click 30,50 n2", "FakeTool click 30,50 m1 n2",
                                               "Square deselect", "Square select", "Square click 30,50 n2"}));
    EXPECT_EQ(S().event.clickCount, 2);
}

TEST_F(PageViewInputTest, RightClicksEndInTheHandMenuAndTheMiddleButtonPansWithTheFirstTool)
{
    CVqAVPageView& v = OpenAnnots();
    // The hand tool's menu, as the hand tool lists it, and an item the
    // user picks.
    CVqAVMenuList& menus = app.Menus();
    AVMenu handMenu = menus.NewMenu("Hand", "AVToolHand", nullptr);
    AVMenuItem pick = menus.NewItem("Pick", "Pick", nullptr, 0, 0, nullptr, nullptr, -1);
    menus.InsertItem(handMenu, pick, CVqAVMenuList::kAppend);
    menus.Add(handMenu, 0);
    ui.trackAnswer = static_cast<ASInt32>(pick->identifier);
    ASInt32 picked = 0;
    pick->execute = [](void* data) { ++*static_cast<ASInt32*>(data); };
    pick->executeData = &picked;

    // Nobody takes a right click on empty page space: the menu shows there.
    PointAt(v, 150, 150);
    v.OnRButtonDown();
    EXPECT_EQ(Log(), (std::vector<std::string>{"FakeTool right 150,150"}));
    ASSERT_EQ(ui.popUps.size(), 1u);
    const PageViewPage& r = *v.Record(0);
    EXPECT_EQ(ui.popUps[0].menu, handMenu);
    EXPECT_EQ(ui.popUps[0].x, FakePageWindow::kScreenX + r.x + 150 - v.GetScrollPosition().x);
    EXPECT_EQ(ui.popUps[0].y, FakePageWindow::kScreenY + r.y + 150 - v.GetScrollPosition().y);
    EXPECT_EQ(picked, 1) << "the chosen item runs";
    EXPECT_EQ(window.focused, 0) << "a right click leaves the keyboard focus where it is";

    // Over an annotation, its handler may take it; then no menu shows.
    S().answers = {{"Square right", 1}};
    PointAt(v, 30, 50);
    v.OnRButtonDown();
    EXPECT_EQ(Log(), (std::vector<std::string>{"FakeTool right 30,50", "Square select", "Square right 30,50"}));
    EXPECT_EQ(ui.popUps.size(), 1u);
    // A tool answering 1 keeps it from the annotation.
    S().answers = {{"FakeTool right", 1}};
    v.OnRButtonDown();
    EXPECT_EQ(Log(), (std::vector<std::string>{"FakeTool right 30,50"}));

    // Until a hand tool lists its menu, the view's own stands in.
    menus.RemoveMenu(handMenu);
    S().answers = {};
    PointAt(v, 150, 150);
    v.OnRButtonDown();
    ASSERT_EQ(ui.popUps.size(), 2u);
    EXPECT_EQ(ui.popUps[1].menu, menus.FindMenu(VqASAtomFromString("AVTool")));

    // The middle button pans with the first tool whatever tool is active.
    Log();
    v.OnMButtonDown();
    EXPECT_EQ(Log(), (std::vector<std::string>{"FakeHand click 150,150 m0 n1"}));
}

TEST_F(PageViewInputTest, KeysGoToTheToolThenTheFocusAnnotationThenTheView)
{
    struct Row {
        ASInt32 virtualKey;
        ASUns16 code;
    } const keys[] = {
        {kVKTab, 9},   {kVKReturn, 13}, {kVKAlt, 2},    {kVKEscape, 27}, {kVKPageUp, 11}, {kVKPageDown, 12},
        {kVKEnd, 1},   {kVKHome, 4},    {kVKLeft, 28},  {kVKUp, 30},     {kVKRight, 29},  {kVKDown, 31},
        {kVKDelete, 127}, {kVKHelp, 5}, {'A', 0},       {'7', 0},        {kVKApps, 0},    {112, 0},
    };
    for (const Row& row : keys)
        EXPECT_EQ(TranslateViewKey(row.virtualKey), row.code) << "virtual key " << row.virtualKey;

    CVqAVPageView& v = OpenAnnots();
    ASSERT_TRUE(v.SetFocusAnnot(Annot(8)));
    PointAt(v, 150, 150);
    Log();
    // The tool first; when it declines, the focus annotation's handler.
    S().answers = {{"FakeTool key", 1}};
    EXPECT_TRUE(v.OnKeyDown(kVKDelete));
    EXPECT_EQ(Log(), (std::vector<std::string>{"FakeTool key 127 m0"}));
    S().answers = {{"Square key", 1}};
    EXPECT_TRUE(v.OnKeyDown(kVKDelete));
    EXPECT_EQ(Log(), (std::vector<std::string>{"FakeTool key 127 m0", "Square key 127"}));
    // A letter is offered only as a character; Return never is.
    S().answers = {};
    EXPECT_FALSE(v.OnKeyDown('A'));
    EXPECT_EQ(Log(), (std::vector<std::string>{"FakeTool cursor 150,150"})) << "the cursor is set again";
    EXPECT_FALSE(v.OnChar('a'));
    EXPECT_EQ(Log(), (std::vector<std::string>{"FakeTool key 97 m0", "Square key 97"}));
    EXPECT_GT(window.paintsPending, 0) << "typed text shows at once";
    EXPECT_FALSE(v.OnChar('\r'));
    EXPECT_TRUE(Log().empty());

    // Escape makes the first tool active.
    EXPECT_TRUE(v.OnKeyDown(kVKEscape));
    EXPECT_EQ(doc->GetActiveTool(), &hand.rec);
}

TEST_F(PageViewInputTest, KeysAndTheWheelTurnPagesWithinTheDocument)
{
    CVqAVPageView& v = OpenView(UniformPdf(5, 200, 300));
    struct Case {
        const char* name;
        ASInt32 layout;
        ASInt32 from;
        ASInt32 key;
        bool control;
        ASInt32 to;
    } const cases[] = {
        {"End", kAVLayoutSinglePage, 1, kVKEnd, false, 4},
        {"Home", kAVLayoutSinglePage, 3, kVKHome, false, 0},
        {"Right", kAVLayoutSinglePage, 2, kVKRight, false, 3},
        {"Right on the last page", kAVLayoutSinglePage, 4, kVKRight, false, 4},
        {"Left on the first page", kAVLayoutSinglePage, 0, kVKLeft, false, 0},
        {"Control+Page Down, one page", kAVLayoutSinglePage, 1, kVKPageDown, true, 2},
        {"Control+Page Down two-up", kAVLayoutTwoColumnLeft, 1, kVKPageDown, true, 3},
        {"Control+Return two-up, to the last page", kAVLayoutTwoColumnRight, 3, kVKReturn, true, 4},
        {"Control+Page Up two-up from page 1", kAVLayoutTwoColumnLeft, 1, kVKPageUp, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Pages larger than the window: the page gone to is the current one.
        Arrange(v, c.layout, 4.0);
        v.GoToPage(c.from);
        ASSERT_EQ(v.CurrentPage(), c.from);
        ui.keys.control = c.control;
        EXPECT_TRUE(v.OnKeyDown(c.key));
        EXPECT_EQ(v.CurrentPage(), c.to);
    }
    ui.keys.control = false;

    // Page Down without Control pages down; past the end of a single page
    // it turns to the next.
    Arrange(v, kAVLayoutSinglePage);
    v.GoToPage(1);
    v.ScrollToPoint({0, v.Scroller().Max().y});
    v.OnKeyDown(kVKPageDown);
    EXPECT_EQ(v.CurrentPage(), 2);
    // In two-up layouts the wheel past the range turns two pages, never
    // before the first one.
    Arrange(v, kAVLayoutTwoPageLeft);
    v.GoToPage(1);
    v.ScrollToPoint({0, v.Scroller().Min().y});
    v.OnMouseWheel(120);
    EXPECT_EQ(v.CurrentPage(), 0);

    // A notch is three lines of 16 pixels, or the user's setting.
    Arrange(v, kAVLayoutOneColumn, 4.0);
    struct Wheel {
        const char* setting;  // null: no setting
        ASInt32 moved;
    } const wheels[] = {{nullptr, 48}, {"5", 80}, {"-3", 16}, {"99999999", 1600}, {"x", 16}};
    const char* key = "Control Panel\\Desktop";
    for (const Wheel& w : wheels) {
        SCOPED_TRACE(w.setting ? w.setting : "none");
        if (w.setting) {
            vq::sys::Value value;
            value.text = w.setting;
            ASSERT_TRUE(vq::sys::WriteValue(vq::sys::Hive::CurrentUser, key, "WheelScrollLines", value));
        }
        v.ScrollToPoint({0, 100});
        v.OnMouseWheel(-120);
        EXPECT_EQ(v.GetScrollPosition().y, 100 + w.moved);
    }
    vq::sys::DeleteKey(vq::sys::Hive::CurrentUser, key);
}

TEST_F(PageViewInputTest, HoverAndTheCursorFollowThePointer)
{
    CVqAVPageView& v = OpenAnnots();
    const PageViewPage& r = *v.Record(0);
    auto moveTo = [&](ASInt32 x, ASInt32 y) { v.OnMouseMove(r.x + x, r.y + y); };
    moveTo(30, 50);
    moveTo(31, 51);
    moveTo(15, 270);
    moveTo(150, 150);
    EXPECT_EQ(Log(), (std::vector<std::string>{"Square enter", "Square leave", "Square enter", "Square leave"}));
    EXPECT_FALSE(VqPDAnnotIsValid(v.HoverAnnot()));

    // The tool sets the cursor when it will; else the annotation's handler;
    // else the arrow.
    PointAt(v, 30, 50);
    S().answers = {{"FakeTool cursor", 1}};
    EXPECT_EQ(v.OnSetCursor(), 1);
    S().answers = {{"Square cursor", 1}};
    EXPECT_EQ(v.OnSetCursor(), 1);
    EXPECT_EQ(Log(), (std::vector<std::string>{"FakeTool cursor 30,50", "FakeTool cursor 30,50", "Square cursor"}));
    ui.cursorSpecs.clear();
    S().answers = {};
    EXPECT_EQ(v.OnSetCursor(), 0);
    ASSERT_FALSE(ui.cursorSpecs.empty());
    EXPECT_EQ(ui.cursorSpecs.back().shape, AVCursorShape::Arrow);

    // Leaving the view tells the tool, and the current page is active again.
    v.SetPageNum(1);
    v.OnMouseLeave();
    EXPECT_EQ(Log(), (std::vector<std::string>{"FakeTool cursor 30,50", "Square cursor", "FakeTool left view"}));
    EXPECT_EQ(v.GetPageNum(), v.CurrentPage());
}

// A handler's mouse-entered procedure shows a label in the view's text box
// (a stamp's author, "root"), and its mouse-left one takes it down. The
// label must not outlive the annotation: deleted under the pointer, its
// handler is told the pointer left it while it can still be asked; gone
// from the page without a word, the view takes the box down itself.
TEST_F(PageViewInputTest, AHoverLabelGoesWithItsAnnotation)
{
    struct Case {
        const char* name;
        bool throughThePage;  // removed with the page's service, else unmade behind its back
        std::vector<std::string> log;
    } const cases[] = {
        {"deleted under the pointer", true, {"Square leave"}},
        {"unmade without a notification", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CVqAVPageView& v = OpenAnnots();
        const PageViewPage& r = *v.Record(0);
        // Over the Square of object 9 alone, the sixth of page 1.
        v.OnMouseMove(r.x + 80, r.y + 220);
        ASSERT_TRUE(Is(v.HoverAnnot(), 9));
        ASSERT_TRUE(VqAVPageViewOpenTextBox(v.Handle(), 80, 250, "root", nullptr, 0));
        Log();

        PDPage page = VqPDDocAcquirePage(doc->GetPDDoc(), 0);
        if (c.throughThePage) {
            VqPDPageRemoveAnnot(page, 5);
        } else {
            const CosObj annots = VqCosDictGet(VqPDPageGetCosObj(page), VqASAtomFromString("Annots"));
            const CosObj square = VqCosArrayGet(annots, 5);
            VqCosArrayRemoveNth(annots, 5);
            // No longer an annotation: its handler cannot be asked.
            VqCosDictRemove(square, VqASAtomFromString("Rect"));
        }
        VqPDPageRelease(page);
        EXPECT_EQ(Log(), c.log) << "when it went";
        // The pointer moves on over the place the annotation was.
        v.OnMouseMove(r.x + 81, r.y + 221);
        EXPECT_EQ(Log(), std::vector<std::string>{}) << "once the pointer moved";
        EXPECT_EQ(window.textBox.title, "hidden");
        EXPECT_EQ(VqCosObjGetType(v.HoverAnnot()), CosNull);
        app.DocTemplate().CloseDocument(*doc);
        doc = nullptr;
    }
}

TEST_F(PageViewInputTest, TheAnnotationUnderAPointIsTheFocusOneThenTheTopmostVisibleOne)
{
    CVqAVPageView& v = OpenAnnots();
    v.SetPageNum(0);
    struct Case {
        const char* name;
        ASInt32 x, y;
        ASUns32 found;  // object number, 0 for none
    } const cases[] = {
        {"the topmost of two", 50, 240, 9},
        {"a pixel left of the rectangle", 9, 270, 8},
        {"two pixels left", 8, 270, 0},
        {"a pixel below", 15, 280, 8},
        {"two pixels below", 15, 281, 0},
        {"a pixel above", 15, 229, 8},
        {"hidden", 130, 70, 0},
        {"not viewed", 130, 170, 0},
        {"the handler's hit test misses", 150, 270, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CosObj found = Hit(v, c.x, c.y);
        if (c.found == 0)
            EXPECT_FALSE(VqPDAnnotIsValid(found));
        else
            EXPECT_TRUE(Is(found, c.found));
    }
    S().circleHits = true;
    EXPECT_TRUE(Is(Hit(v, 5, 5), 10)) << "the handler's hit test decides where it is";
    S().circleHits = false;

    // The focus annotation wins over one drawn above it, on its own page.
    ASSERT_TRUE(v.SetFocusAnnot(Annot(8)));
    EXPECT_TRUE(Is(Hit(v, 50, 240), 8));
    v.SetPageNum(1);
    EXPECT_TRUE(Is(Hit(v, 50, 240), 21)) << "another page's focus annotation is not on this one";
    v.SetPageNum(0);
    ASSERT_TRUE(v.ClearFocusAnnot());

    // A Square without a hit test lies over the Link: the Link is found only
    // when the search may go deeper; a handler's hit test answers whatever
    // the subtype asked for.
    const ASAtom link = VqASAtomFromString("Link");
    CosObj found{};
    EXPECT_FALSE(v.FindAnnotAtPoint(30, 50, link, false, &found));
    ASSERT_TRUE(v.FindAnnotAtPoint(30, 50, link, true, &found));
    EXPECT_TRUE(Is(found, 4));
    ASSERT_TRUE(v.FindAnnotAtPoint(130, 70, VqASAtomFromString("Square"), false, &found));
    EXPECT_TRUE(Is(found, 6)) << "hidden ones are not skipped";
    S().circleHits = true;
    ASSERT_TRUE(v.FindAnnotAtPoint(5, 5, link, false, &found));
    EXPECT_TRUE(Is(found, 10));
    EXPECT_EQ(vqtest::RaisedCode([&] { v.IsAnnotAtPoint(0, 0, nullptr); }), kVqErrViewerBadRecord);

    // Through the table: the annotation's rectangle and the focus queries.
    AVDevRect rect{};
    EXPECT_TRUE(VqAVPageViewGetAnnotRect(v.Handle(), Annot(8), &rect));
    EXPECT_EQ(rect.left, 10);
    EXPECT_EQ(rect.top, 230);
    EXPECT_EQ(rect.right, 60);
    EXPECT_EQ(rect.bottom, 280);
    ASSERT_TRUE(v.SetFocusAnnot(Annot(9)));
    EXPECT_TRUE(VqAVPageViewIsFocusAnnot(v.Handle(), Annot(9)));
    Log();
    EXPECT_TRUE(VqAVPageViewClearFocusAnnot(v.Handle()));
    EXPECT_EQ(Log(), (std::vector<std::string>{"Square deselect"}));
    EXPECT_FALSE(VqAVPageViewClearFocusAnnot(v.Handle())) << "nothing has the focus";
}

TEST_F(PageViewInputTest, TheToolMenuIsMadeOnceWithTheSelectionCommands)
{
    OpenAnnots();
    CVqAVMenuList& menus = app.Menus();
    AVMenu menu = menus.FindMenu(VqASAtomFromString("AVTool"));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menus.At(0), menu) << "listed first";
    struct Row {
        const char* name;
        const char* title;
        ASUns32 command;  // 0: a separator
    } const rows[] = {
        {"Add_Note", "Add No&te", 32891},    {"Add_Bookmark", "Add Book&mark", 115}, {"Sep1", "-", 0},
        {"Hand", "Hand", 33093},             {"Zoom_In", "Zoom In ", 33013},         {"Zoom_Out", "Zoom Out", 33014},
        {"Sep2", "-", 0},                    {"Next_Page", "&Next Page", 32855},     {"Prev_Page", "Pre&vious Page", 32853},
        {"Sep3", "-", 0},                    {"Select_All", "Select All", 57642},    {"Deselect_All", "Deselect All", 57632},
        {"Sep4", "-", 0},                    {"Print", "&Print", 57607},             {"Find", "&Find", 57636},
    };
    ASSERT_EQ(menu->items.size(), std::size(rows));
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].name);
        AVMenuItem item = menu->items[i];
        EXPECT_EQ(AVMenuAtomText(item->nameAtom), rows[i].name);
        EXPECT_EQ(AVMenuAtomText(item->titleAtom), rows[i].title);
        if (rows[i].command) {
            EXPECT_EQ(item->commandId, rows[i].command);
        }
    }
    // A second document's view finds it made.
    const ASInt32 count = menus.Count();
    CVqAVDoc* second = Open(Write("second.pdf", UniformPdf(2)));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(menus.Count(), count);
}

}  // namespace
}  // namespace hosttest
