// Stamps for the user over the recording host: the gallery filled from the
// repository and its recently used group, picking a stamp, the stamp-shaped
// pointer, and one click placing the stamp turned with the view and the
// page, as a Stamp annotation in an undo group.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include <wx/image.h>

#include "core/hft/VqHFTCall.h"
#include "plugins/V5Stamper/CAVToolStamp.h"
#include "plugins/V5Stamper/CStampAnnot.h"
#include "plugins/V5Stamper/StamperPlugIn.h"
#include "tests/plugins/MarkFixture.h"
#include "tests/plugins/PageEditFixture.h"
#include "tests/plugins/StartedPlugIn.h"
#include "tests/support/PdfBuilder.h"
#include "tests/support/TempDir.h"

namespace plugintest {
namespace {

using namespace vq::hft;
namespace fs = std::filesystem;

// Checks the stamp plug-in from its bare rules up to a finished annotation. The first tests call
// the pick, rotation, size and click arithmetic with plain numbers; the fixture tests then write a
// small stamp repository to a temporary directory, start the plug-in and drive the same rules
// through the gallery, the pointer and a click on a page. Stamps have to be loaded and one
// selected before a click can place it. The recently used list is a single integer with one index
// per byte, newest lowest: RecentList(5, 7, 0xFF) is 0xFF0705, with 0xFF for an empty slot.
ASInt32 RecentList(int b0, int b1, int b2) { return b0 | b1 << 8 | b2 << 16; }

// ResolveStampPick turns a gallery position or a collection index into a stamp index and returns
// the list with that stamp moved to the front. Gallery positions count the shown recent entries
// first, then the collection.
TEST(StampPickRules, PicksMapToStampsAndReorderTheRecentlyUsedList)
{
    // Two recent stamps and an empty slot: gallery position 4 passes both and lands on collection
    // index 4 - 2 = 2. Putting 2 in front pushes the empty byte out and leaves 2, 5, 7.
    const ASInt32 list = RecentList(5, 7, 0xFF);
    const struct {
        const char* name;
        ASInt32 before;
        // Number of stamps in the repository. An entry beyond it is skipped when positions are
        // counted but stays in the list: with 5 stamps the 9 is passed over, position 0 means
        // stamp 1, and the list becomes 1, 9, empty.
        ASInt32 count;
        ASInt32 position;
        bool collection;
        ASInt32 index;
        ASInt32 after;
    } cases[] = {
        {"gallery position 1 is the second recent stamp", list, 10, 1, false, 7, RecentList(7, 5, 0xFF)},
        {"gallery position 0 keeps the list", list, 10, 0, false, 5, list},
        {"a collection index goes to the front", list, 10, 2, true, 2, RecentList(2, 5, 7)},
        {"the newest one again keeps the list", list, 10, 5, true, 5, list},
        {"the second one swaps with the first", list, 10, 7, true, 7, RecentList(7, 5, 0xFF)},
        {"past the recent group, the collection", list, 10, 4, false, 2, RecentList(2, 5, 7)},
        {"third recent goes first", RecentList(1, 2, 3), 10, 2, false, 3, RecentList(3, 1, 2)},
        {"an empty first byte is skipped: position 0 is byte 1", RecentList(0xFF, 2, 0xFF), 10, 0, false, 2,
         RecentList(2, 0xFF, 0xFF)},
        {"an entry past the stamps is not shown", RecentList(9, 1, 0xFF), 5, 0, false, 1, RecentList(1, 9, 0xFF)},
        {"an empty list", 0xFFFFFF, 3, 1, false, 1, RecentList(1, 0xFF, 0xFF)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // No case expects -1 or three empty bytes, so an output left unwritten fails the
        // comparison.
        ASInt32 index = -1, after = -1;
        ASSERT_TRUE(stamper::ResolveStampPick(c.position, c.collection, c.before, c.count, &index, &after));
        EXPECT_EQ(index, c.index);
        EXPECT_EQ(after & 0xFFFFFF, c.after);
    }
    ASInt32 index = 0, after = 0;
    EXPECT_FALSE(stamper::ResolveStampPick(-1, false, list, 10, &index, &after));

    // The gallery's chosen item after a rebuild.
    EXPECT_EQ(stamper::GallerySelectionAfterRefresh(1, 2, 2), 0) << "inside the recent group: the first";
    // The second argument is the new size of the recent group and the third the old one. An item
    // below the group moves by the difference: 4 + 2 - 1 = 5.
    EXPECT_EQ(stamper::GallerySelectionAfterRefresh(4, 2, 1), 5) << "the group grew: the same stamp";
    EXPECT_EQ(stamper::GallerySelectionAfterRefresh(4, 2, 2), 4);
    EXPECT_EQ(stamper::GallerySelectionAfterRefresh(-1, 1, 0), -1) << "nothing chosen stays so";
}

TEST(StampPickRules, RotationAndPointerSize)
{
    EXPECT_EQ(stamper::StampRotation(0, 0), 0);
    EXPECT_EQ(stamper::StampRotation(90, 0), 90);
    EXPECT_EQ(stamper::StampRotation(270, 180), 90) << "450 taken modulo 360";
    EXPECT_EQ(stamper::StampRotation(0, 90), 90) << "the page's own turn shows in an unturned view";
    EXPECT_EQ(stamper::StampRotation(0, -90), 270);

    // At 96 pixels per inch 100 by 50 points are 133.3 by 66.7 pixels, expected as 134 by 67 in
    // the last line. Times 1.5 that is 201 by 100.5, the half dropped, and a view zoom of 3 makes
    // the width 603.
    EXPECT_EQ(stamper::StampCursorSize(100, 50, 1.5, 1.0), (stamper::CursorSize{201, 100}));
    EXPECT_EQ(stamper::StampCursorSize(100, 50, 1.5, 3.0).width, 603);
    EXPECT_EQ(stamper::StampCursorSize(100, 50, 0, 1.0), (stamper::CursorSize{134, 67})) << "no VqZoom: 100 %";
}

// StampCornerForClick is told where the stamp would lie if placed at the click, and returns the
// point to place it at instead: the click moved by the distance from that rectangle's centre to
// the click, then kept inside the page. For the click (300, 400) the centre is (375, 362.5), so
// the corner is (225, 437.5).
TEST(StampPickRules, AClickCentresTheStampInsideThePage)
{
    // Converts to 16.16 fixed point. The coordinates here are whole or half points, which that
    // format holds exactly, so no rounding enters the comparison.
    constexpr auto F = [](double v) { return static_cast<ASFixed>(v * 65536); };
    const ASFixedRect page{F(0), F(792), F(612), F(0)};
    const struct {
        const char* name;
        double x, y;            // the click
        ASFixedRect atClick;    // the stamp with its top-left corner there
        // Over the right edge 600 - 75 = 525 would end at 675, so the corner becomes 612 - 150 =
        // 462. In the quarter turn the click is the rectangle's bottom left and the centre is
        // (337.5, 475); the shift of -37.5 and -75 gives (262.5, 325).
        double cornerX, cornerY;  // what goes to ApplyStamp
    } cases[] = {
        {"inside: its centre on the click", 300, 400, {F(300), F(400), F(450), F(325)}, 225, 437.5},
        {"over the right edge", 600, 400, {F(600), F(400), F(750), F(325)}, 462, 437.5},
        {"over the top edge", 300, 780, {F(300), F(780), F(450), F(705)}, 225, 792},
        {"over the bottom and left edges", 10, 20, {F(10), F(20), F(160), F(-55)}, 0, 75},
        {"larger than the page: its top left kept in", 300, 400, {F(300), F(400), F(1100), F(-600)}, 0, 792},
        {"turned a quarter (drawn up and right of the click)", 300, 400, {F(300), F(550), F(375), F(400)}, 262.5,
         325},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ASFixedPoint corner = stamper::StampCornerForClick({F(c.x), F(c.y)}, c.atClick, page);
        EXPECT_DOUBLE_EQ(corner.h / 65536.0, c.cornerX);
        EXPECT_DOUBLE_EQ(corner.v / 65536.0, c.cornerY);
    }
}

// A repository of stamps, each a page with its stamp annotation first.
std::string ToolRepositoryPdf(int stamps)
{
    // Objects 1 to 3 are the catalog, the page tree and the font. Each stamp takes three numbers
    // from 10 + 10 * i for page, annotation and appearance, so stamp 1 is 20, 21 and 22.
    vqtest::PdfBuilder b;
    std::string kids;
    for (int i = 0; i < stamps; ++i)
        kids += std::to_string(10 + 10 * i) + " 0 R ";
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Object(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(stamps) + " >>");
    b.Object(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    for (int i = 0; i < stamps; ++i) {
        const int n = 10 + 10 * i;
        const std::string name = i == 0 ? "Approved" : "Stamp" + std::to_string(i);
        b.Object(n, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 50] /Annots [" + std::to_string(n + 1) +
                        " 0 R] >>");
        // 100 by 50 with VqZoom 1.5 is placed as 150 by 75 points, the base of the rectangles
        // expected further down. The placed copy has to replace the name in T and the page in P,
        // while NM is expected to stay: Vq000000001 for stamp 0.
        b.Object(n + 1, "<< /Type /Annot /Subtype /Stamp /Subj (" + name + ") /NM (Vq00000000" +
                            std::to_string(i + 1) + ") /F 4 /CA 1 /C [1 1 0] /VqZoom 1.5 /Rect [0 0 100 50] /T "
                            "(Users Name) /AP << /N " + std::to_string(n + 2) + " 0 R >> /P " + std::to_string(n) +
                            " 0 R >>");
        b.Stream(n + 2, "/Type /XObject /Subtype /Form /BBox [0 0 100 50] /Resources << /Font << /F1 3 0 R >> >>",
                 "1 0 0 rg 0 0 100 50 re f 0 g BT /F1 12 Tf 10 20 Td (" + name + ") Tj ET");
    }
    b.Section("/Root 1 0 R");
    return b.Bytes();
}

// Hands StartedPlugIn the stamper's own reset and setup as static functions, so the shared fixture
// can start it through the type argument alone.
struct StampToolProcs {
    static void Reset()
    {
        stamper::ResetPlugIn();
        stamper::SetStampDialogs(nullptr, nullptr);
    }
    static ASBool Setup(ASInt32 version, const VqPIHandshakeRec* handshake)
    {
        return stamper::SetupSDK(version, handshake);
    }
};

class StampToolTest : public StartedPlugIn<StampToolProcs> {
protected:
    void SetUp() override
    {
        StartedPlugIn<StampToolProcs>::SetUp();
        State().dataDir = data.str();
        State().panels.insert("AVRibbon:Categories:Insert|AVRibbon:Panel:Tools");
        fs::create_directories(data.path() / "Stamps");
        // The temporary stream closes at the end of the statement, so the file is complete before
        // Init runs. Binary mode keeps line ends, and with them the PDF's byte offsets, unchanged.
        std::ofstream(data.path() / "Stamps" / "Stamps.pdf", std::ios::binary) << ToolRepositoryPdf(3);
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without
        // its gallery and tool.
        ASSERT_EQ(stamper::Init(), 1);
    }
    void TearDown() override
    {
        FreeUndoGroups();
        StartedPlugIn<StampToolProcs>::TearDown();
        // The program's application object frees the image encoders at its
        // end; this process has none.
        wxImage::CleanUpHandlers();
    }
    ASCab RecentCab() { return VqAVAppGetPreferenceSection("AnnotStamp"); }
    FakeRibbonElement& Gallery() { return *RibbonElement("AVRibbon:Review:Comment:Stamp"); }

    // Clicks page point (x, y) of the view's page with the stamp tool.
    void ClickAt(double x, double y)
    {
        // The click arrives in whole device pixels. The exact rectangles expected below hold only
        // while the rounded pixel maps back to the same page point.
        double dx = 0, dy = 0;
        PageToDevice(x, y, &dx, &dy);
        stamper::StampToolClick(stamper::StampTool(), FakeView(), static_cast<ASInt32>(std::lround(dx)),
                                static_cast<ASInt32>(std::lround(dy)), 0, 1);
    }

    vqtest::TempDir data{"vq-stamp-tool"};
};

TEST_F(StampToolTest, TheGalleryFillsOnFirstOpenAndAPickArmsTheTool)
{
    FakeRibbonElement& gallery = Gallery();
    EXPECT_EQ(gallery.execute, &stamper::ApplySelectedStampCommand);
    EXPECT_EQ(gallery.enabled, &stamper::CanAddAnnotations);
    ASSERT_NE(gallery.dropDown, nullptr);
    for (const char* name : {"AVRibbon:Review:Comment:Stamp:ManageStamps", "AVRibbon:Review:Comment:Stamp:CreateNew"})
        EXPECT_EQ(RibbonElement(name)->enabled, &stamper::CanAddAnnotations) << name;
    EXPECT_EQ(LogLines("tool "), (std::vector<std::string>{"tool Stamp"}));

    // Opening the drop-down loads the repository: no recent group yet.
    gallery.dropDown(gallery.dropDownData);
    EXPECT_EQ(stamper::CStampAnnot::Instance().Count(), 3);
    // With nothing recent the group is left out, so position 2 below is stamp 2 directly.
    EXPECT_EQ(gallery.groups, (std::vector<std::string>{"Collection"}));
    EXPECT_EQ(gallery.groupSizes, (std::vector<ASInt32>{3}));

    // The third item: stamp 2 becomes current and first of the recent list.
    gallery.selected = 2;
    ASSERT_TRUE(gallery.execute(gallery.data));
    EXPECT_EQ(stamper::CurrentStampIndex(), 2);
    EXPECT_EQ(State().activeTool, stamper::StampTool());
    // If the key were missing, -1 masked would be three empty bytes, which is not the expected
    // list.
    EXPECT_EQ(VqASCabGetInt(RecentCab(), "RecentlyUsedStamps", -1) & 0xFFFFFF, RecentList(2, 0xFF, 0xFF));
    EXPECT_EQ(gallery.groups, (std::vector<std::string>{"Recently Used", "Collection"}));
    EXPECT_EQ(gallery.groupSizes, (std::vector<ASInt32>{1, 3}));
    EXPECT_EQ(gallery.selected, 3) << "still stamp 2, one further down";

    // Its place in the recent group picks the same stamp.
    gallery.selected = 0;
    ASSERT_TRUE(gallery.execute(gallery.data));
    EXPECT_EQ(stamper::CurrentStampIndex(), 2);
    // Stamp 0 from the collection: two recent now.
    gallery.selected = 1;
    ASSERT_TRUE(gallery.execute(gallery.data));
    // Position 1 lies just past the single recent entry: 1 - 1 = 0, the first stamp of the
    // collection. With 0 put in front of 2 the recent group now has two items.
    EXPECT_EQ(stamper::CurrentStampIndex(), 0);
    EXPECT_EQ(gallery.groupSizes, (std::vector<ASInt32>{2, 3}));
    EXPECT_EQ(VqASCabGetInt(RecentCab(), "RecentlyUsedStamps", -1) & 0xFFFFFF, RecentList(0, 2, 0xFF));
}

// PictureSvg writes one rectangle for a horizontal run of equal colour: the red pixels at x 1 and
// 2 become a single width of 2. Row 1 is white throughout and yields nothing.
TEST_F(StampToolTest, APictureInTheGalleryIsItsStampsPixels)
{
    wxImage picture(4, 2);
    picture.SetRGB(wxRect(0, 0, 4, 2), 255, 255, 255);
    picture.SetRGB(wxRect(1, 0, 2, 1), 255, 0, 0);
    const std::string svg = stamper::PictureSvg(picture);
    EXPECT_NE(svg.find("viewBox=\"0 0 4 2\""), std::string::npos) << svg;
    EXPECT_NE(svg.find("<rect x=\"1\" y=\"0\" width=\"2\" height=\"1\" fill=\"#f00\"/>"), std::string::npos) << svg;
    EXPECT_EQ(svg.find("y=\"1\""), std::string::npos) << "white runs are the ground";
}

// The stamp (100 x 50 at 150 %) goes where the pointer showed it: centred
// on the click, turned with the view and the page, and kept inside the page
// (612 x 792) when the click is near an edge.
TEST_F(StampToolTest, TheClickPlacesTheStampTurnedWithTheViewAndThePage)
{
    // Centred on (200, 700), 150 by 75 gives [125 662.5 275 737.5]; a quarter turn swaps the sides
    // and gives [162.5 625 237.5 775]. Clicked at y 10, the turned stamp would reach down to 10 -
    // 75 = -65, so it is moved up to start at 0.
    const struct {
        const char* name;
        int view;
        int page;
        double x, y;
        const char* rect;
        // Turns the 100 by 50 appearance box and shifts it back to the origin: [0 1 -1 0 50 0]
        // sends (x, y) to (50 - y, x), so the result spans 0 to 50 by 0 to 100. An unturned stamp
        // has no Matrix.
        const char* matrix;
        const char* rotate;
    } cases[] = {
        {"unturned", 0, 0, 200, 700, "[125 662.5 275 737.5]", "absent", "absent"},
        {"view 90", 90, 0, 200, 700, "[162.5 625 237.5 775]", "[0 1 -1 0 50 0]", "90"},
        {"view 180", 180, 0, 200, 700, "[125 662.5 275 737.5]", "[-1 0 0 -1 100 50]", "180"},
        {"view 270", 270, 0, 200, 700, "[162.5 625 237.5 775]", "[0 -1 1 0 0 100]", "270"},
        {"view 270 on a page turned 180", 270, 180, 200, 700, "[162.5 625 237.5 775]", "[0 1 -1 0 50 0]", "90"},
        {"a page turned 90 in an unturned view", 0, 90, 200, 700, "[162.5 625 237.5 775]", "[0 1 -1 0 50 0]", "90"},
        {"near the right edge: moved in", 0, 0, 600, 400, "[462 362.5 612 437.5]", "absent", "absent"},
        {"in the top left corner: moved in", 0, 0, 5, 790, "[0 717 150 792]", "absent", "absent"},
        {"turned, at the bottom edge: moved up", 90, 0, 300, 10, "[262.5 0 337.5 150]", "[0 1 -1 0 50 0]", "90"},
    };
    EXPECT_TRUE(stamper::EnsureStampsLoaded());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MarkDoc doc({MarkPage("0 g", c.page ? "/Rotate " + std::to_string(c.page) : "")});
        // Released at the end of the pass, and the host's pointer to it cleared, before the
        // document goes out of scope.
        const PDPage page = VqPDDocAcquirePage(doc.pd, 0);
        State().viewPage = page;
        State().viewRotation = c.view;
        State().activePDDoc = doc.pd;
        // The checks count log lines and undo groups for one click, so those of earlier cases are
        // removed first.
        State().log.clear();
        State().undoGroups.clear();
        ASSERT_TRUE(stamper::SelectStamp(0, true));
        State().activeTool = stamper::StampTool();

        ClickAt(c.x, c.y);
        EXPECT_EQ(State().activeTool, State().defaultTool) << "one click, one stamp";
        const CosObj annots = VqCosDictGet(doc.PageDict(0), Atom("Annots"));
        ASSERT_EQ(VqCosArrayLength(annots), 1);
        const CosObj stamp = VqCosArrayGet(annots, 0);
        EXPECT_EQ(Entry(stamp, "Rect"), c.rect);
        EXPECT_EQ(Entry(VqCosStreamDict(VqCosDictGet(VqCosDictGet(stamp, Atom("AP")), Atom("N"))), "Matrix"),
                  c.matrix);
        EXPECT_EQ(Entry(stamp, "Rotate"), c.rotate);
        EXPECT_EQ(Entry(stamp, "Subtype"), "/Stamp");
        EXPECT_EQ(Entry(stamp, "F"), "4");
        EXPECT_EQ(Entry(stamp, "NM"), "(Vq000000001)");
        EXPECT_EQ(Entry(stamp, "Popup"), "absent");
        // The copy has to name the page it now lies on, not the repository page it came from.
        EXPECT_TRUE(VqCosObjEqual(VqCosDictGet(stamp, Atom("P")), doc.PageDict(0)));
        EXPECT_NE(Entry(stamp, "T"), "(Users Name)");
        EXPECT_EQ(Entry(stamp, "M").rfind("(D:", 0), 0u) << Entry(stamp, "M");
        ASSERT_EQ(State().undoGroups.size(), 1u);
        EXPECT_EQ(State().undoGroups[0].title, "Stamp: Approved");
        EXPECT_EQ(LogLines("undo annot"), (std::vector<std::string>{"undo annot -2"}));
        EXPECT_EQ(LogLines("flush").size(), 1u);
        VqPDPageRelease(page);
        State().viewPage = nullptr;
        const std::string saved = doc.Save();
        EXPECT_EQ(QpdfProblems(saved), "");
    }
    // The source stamp keeps its page.
    EXPECT_NE(VqCosObjGetType(VqCosDictGet(
                  VqCosArrayGet(VqCosDictGet(VqPDDocGetPageObjByNum(stamper::CStampAnnot::Instance().Document(), 0),
                                             Atom("Annots")),
                                0),
                  Atom("P"))),
              CosNull);
}

// SelectStamp builds the pointer for the zoom of that moment; StampToolAdjustCursor only shows
// what has been built.
TEST_F(StampToolTest, APointerOfTheStampsPictureOrTheCrossWhenTooLarge)
{
    EXPECT_TRUE(stamper::EnsureStampsLoaded());
    State().viewZoom = 1.0;
    ASSERT_TRUE(stamper::SelectStamp(0, true));
    ASSERT_EQ(State().pictureCursors.size(), 1u);
    const auto& made = State().pictureCursors[0];
    EXPECT_EQ(made.width, 201);
    EXPECT_EQ(made.height, 100);
    // The pointer is the stamp's centre: a click places the stamp there.
    EXPECT_EQ(made.hotX, 100);
    // The hot spot is half of each side in whole pixels: 201 / 2 = 100 and 100 / 2 = 50.
    EXPECT_EQ(made.hotY, 50);
    State().log.clear();
    stamper::StampToolAdjustCursor(stamper::StampTool(), FakeView(), 0, 0);
    EXPECT_EQ(LogLines("cursor"), (std::vector<std::string>{"cursor picture 0"}));
    State().mouseDownPolls = 1;
    stamper::StampToolAdjustCursor(stamper::StampTool(), FakeView(), 0, 0);
    EXPECT_EQ(LogLines("cursor").back(), "cursor 225") << "pressed";

    State().viewZoom = 3.0;
    ASSERT_TRUE(stamper::SelectStamp(0, true));
    // The list keeps released pictures too, so its size counts the pictures made, not those still
    // alive.
    EXPECT_EQ(State().pictureCursors.size(), 1u) << "603 pixels wide: no picture";
    EXPECT_TRUE(State().pictureCursors[0].released);
    EXPECT_EQ(stamper::StampCursor(), VqAVSysGetStandardCursor(221));

    // A size the window system refuses falls back to the cross too.
    State().viewZoom = 1.0;
    State().maxCursorSide = 64;
    ASSERT_TRUE(stamper::SelectStamp(0, true));
    EXPECT_EQ(stamper::StampCursor(), VqAVSysGetStandardCursor(221));

    // The pointer follows the view while the tool is active; scrolling
    // does not rebuild it.
    State().maxCursorSide = 1000;
    State().tools[VqASAtomFromString("Stamp")]->Activate(stamper::StampTool(), 1);
    EXPECT_EQ(RecordingHost::Get().LiveTypes(), (std::vector<ASInt32>{1015, 1003}));
    State().viewZoom = 2.0;
    using Changed = void (*)(AVPageView, ASUns32, void*);
    // The handlers are called while the host's own list is being walked, so they must not register
    // or unregister anything.
    for (const auto& r : State().live)
        if (r.type == 1015) {
            // The stored procedure has lost its type, so the cast must name the handler's exact
            // signature. Value 1 leaves the picture alone although the zoom has changed; value 2
            // builds a new one, 201 * 2 = 402 pixels wide.
            reinterpret_cast<Changed>(r.proc)(FakeView(), 1, nullptr);
            EXPECT_EQ(State().pictureCursors.size(), 1u) << "a scroll";
            reinterpret_cast<Changed>(r.proc)(FakeView(), 2, nullptr);
        }
    ASSERT_EQ(State().pictureCursors.size(), 2u);
    EXPECT_EQ(State().pictureCursors[1].width, 402);
    State().tools[VqASAtomFromString("Stamp")]->Deactivate(stamper::StampTool());
    EXPECT_TRUE(RecordingHost::Get().LiveTypes().empty());
}

TEST_F(StampToolTest, ADocumentThatForbidsAnnotationsGetsNoStamp)
{
    EXPECT_TRUE(stamper::EnsureStampsLoaded());
    MarkDoc doc({MarkPage("0 g")});
    const PDPage page = VqPDDocAcquirePage(doc.pd, 0);
    State().viewPage = page;
    State().activePDDoc = doc.pd;
    ASSERT_TRUE(stamper::SelectStamp(0, true));
    // Takes away value 32 alone, the one stamps need. It comes after SelectStamp, so a stamp is
    // already chosen and the placing is what gets refused.
    State().permissions = ~32;
    State().log.clear();
    ClickAt(200, 700);
    // Starts with non-zero sides, so that the clearing by the refused call can be seen.
    ASFixedRect rect{1, 1, 1, 1};
    EXPECT_FALSE(stamper::CStampAnnot::Instance().ApplyStamp(page, 0, 0, &rect, true, 0));
    EXPECT_EQ(rect.right, 0) << "the rectangle cleared";
    const std::string refused =
        "alert Stamps, watermarks, headers and footers cannot be added to this document because its security "
        "permissions do not allow it.";
    EXPECT_EQ(LogLines("alert"), (std::vector<std::string>{refused, refused}));
    // Not even an empty array may be left behind on the page.
    EXPECT_EQ(Entry(doc.PageDict(0), "Annots"), "absent");
    EXPECT_TRUE(State().undoGroups.empty());
    VqPDPageRelease(page);
    State().viewPage = nullptr;
}

}  // namespace
}  // namespace plugintest
