// Pages: inherited boxes and rotation, the matrices made from them, box and
// rotation changes with their notifications, transitions and durations,
// page numbers from dictionaries, and real files made by outside tools
// against qpdf and pdfinfo.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "core/app/CVqCoreApp.h"
#include "tests/core/as/ReportSupport.h"
#include "tests/core/pd/PageTestSupport.h"

namespace {

using vqtest::LastReport;
using vqtest::Output;
using vqtest::Succeeds;
using vqtest::RaisedCode;

// The tests expect kBadParameterCode for a null out pointer, a box name the setter refuses, a null
// or stale page handle, and a page dictionary whose Cos document has no PD document.
constexpr ASErrorCode kBadParameterCode = 0x40000003;
constexpr ASErrorCode kNotPage = 0x40030007;
constexpr ASErrorCode kBadTransition = 0x40030004;
constexpr ASFixed kOne = ASFixedOne;

using Pages = vqtest::PDPagesTest;

// Arguments run left, top, right, bottom, while a PDF box array is usually written left, bottom,
// right, top. So [0 0 612 792] in a file is Box(0, 792, 612, 0) here.
ASFixedRect Box(double left, double top, double right, double bottom)
{
    // ASFixed holds 16 fraction bits, so 1.5 becomes 98304. The cast cuts off anything finer than
    // 1/65536.
    const auto f = [](double v) { return static_cast<ASFixed>(v * 65536.0); };
    return ASFixedRect{f(left), f(top), f(right), f(bottom)};
}

// Rectangles and matrices as text in raw units, to compare and to show.
std::string Text(const ASFixedRect& r)
{
    // Raw integers make the comparison exact: a difference of a single 1/65536 unit fails and
    // shows in the message.
    return "{l " + std::to_string(r.left) + " t " + std::to_string(r.top) + " r " + std::to_string(r.right) + " b " +
           std::to_string(r.bottom) + "}";
}
std::string Text(const ASFixedMatrix& m)
{
    return "[" + std::to_string(m.a) + " " + std::to_string(m.b) + " " + std::to_string(m.c) + " " +
           std::to_string(m.d) + " " + std::to_string(m.h) + " " + std::to_string(m.v) + "]";
}

// Boxes and Rotate on every level of a small tree:
//   root 2: MediaBox [0 0 612 792], Rotate 90, TrimBox [10 10 600 780]
//     node 3: CropBox [612 792 0 0] (reversed), Rotate 180
//       page 0 (obj 5): inherits everything
//       page 1 (obj 6): Rotate 270, MediaBox [0 0 200 300], BleedBox [1 2 3 4]
//     node 4:
//       page 2 (obj 7): inherits the root's Rotate 90
//       pages 3-5 (objs 8-10): Rotate 45, -90, 360
std::string InheritanceFile()
{
    vqtest::PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 6 /MediaBox [0 0 612 792] /Rotate 90 "
                "/TrimBox [10 10 600 780] >>");
    // The corners are reversed on purpose, so a reader has to sort them. The box applies to both
    // pages below this node, even page 1, whose own MediaBox is smaller.
    b.Object(3, "<< /Type /Pages /Parent 2 0 R /Kids [5 0 R 6 0 R] /Count 2 /CropBox [612 792 0 0] /Rotate 180 >>");
    b.Object(4, "<< /Type /Pages /Parent 2 0 R /Kids [7 0 R 8 0 R 9 0 R 10 0 R] /Count 4 >>");
    b.Object(5, "<< /Type /Page /Parent 3 0 R >>");
    b.Object(6, "<< /Type /Page /Parent 3 0 R /Rotate 270 /MediaBox [0 0 200 300] /BleedBox [1 2 3 4] >>");
    b.Object(7, "<< /Type /Page /Parent 4 0 R >>");
    b.Object(8, "<< /Type /Page /Parent 4 0 R /Rotate 45 >>");
    b.Object(9, "<< /Type /Page /Parent 4 0 R /Rotate -90 >>");
    b.Object(10, "<< /Type /Page /Parent 4 0 R /Rotate 360 >>");
    b.Section("/Root 1 0 R");
    return b.Bytes();
}

// An acquired page, released when the holder goes.
class HeldPage {
public:
    // The index counts from 0. The holder must go out of scope before its document is closed,
    // because closing invalidates the handle and releasing a stale handle raises, which must not
    // happen in a destructor.
    HeldPage(PDDoc doc, ASInt32 index) : page_(VqPDDocAcquirePage(doc, index)) {}
    ~HeldPage() { VqPDPageRelease(page_); }
    // Copying is off because two holders of one acquire would release it twice.
    HeldPage(const HeldPage&) = delete;
    HeldPage& operator=(const HeldPage&) = delete;
    operator PDPage() const { return page_; }

private:
    PDPage page_;
};

// Looks up boxes by key first, then through the services that fall back from one box to another,
// then the rotation. All three parts use the tree of InheritanceFile.
TEST_F(Pages, BoxesAndRotateAreInheritedThroughThePageTree)
{
    PDDoc doc = Open(InheritanceFile());
    const ASAtom media = VqAtom(VqPredefinedAtom::MediaBox);
    const ASAtom trim = VqASAtomFromString("TrimBox");
    const ASAtom art = VqASAtomFromString("ArtBox");
    struct BoxRow {
        const char* name;
        ASInt32 page;
        ASAtom key;
        bool found;
        ASFixedRect box;
    };
    // The nearest level that has the key wins: page 1's own MediaBox hides the root's, while page
    // 0 finds none on itself or node 3 and goes up to the root. The lookup climbs for TrimBox too.
    // The reversed [612 792 0 0] comes back sorted, with left 0 and top 792.
    const BoxRow boxes[] = {
        {"MediaBox from the root", 0, media, true, Box(0, 792, 612, 0)},
        {"own MediaBox", 1, media, true, Box(0, 300, 200, 0)},
        {"TrimBox from the root", 2, trim, true, Box(10, 780, 600, 10)},
        {"no ArtBox anywhere", 2, art, false, Box(1, 1, 1, 1)},
        {"reversed CropBox from the middle node", 0, VqAtom(VqPredefinedAtom::CropBox), true, Box(0, 792, 612, 0)},
    };
    for (const BoxRow& row : boxes) {
        SCOPED_TRACE(row.name);
        HeldPage page(doc, row.page);
        // Filled with ones so that the ArtBox row can show that a lookup which finds nothing
        // returns 0 and leaves the caller's rectangle alone.
        ASFixedRect got = Box(1, 1, 1, 1);
        EXPECT_EQ(VqPDPageGetBox(page, row.key, &got), row.found ? 1 : 0);
        EXPECT_EQ(Text(got), Text(row.box));
    }

    struct ServiceRow {
        const char* name;
        ASInt32 page;
        void (*get)(PDPage, ASFixedRect*);
        ASFixedRect box;
    };
    // Page 1 shows that the crop box is not cut down to the media box: it stays 612 by 792 over a
    // media box of 200 by 300. The bleed box [1 2 3 4] has left 1, bottom 2, right 3 and top 4,
    // hence Box(1, 4, 3, 2).
    const ServiceRow services[] = {
        {"crop box inherited", 1, VqPDPageGetCropBox, Box(0, 792, 612, 0)},
        {"crop box falls back to the media box", 2, VqPDPageGetCropBox, Box(0, 792, 612, 0)},
        {"media box", 1, VqPDPageGetMediaBox, Box(0, 300, 200, 0)},
        {"bleed box own", 1, [](PDPage p, ASFixedRect* r) { VqPDPageGetBleedBox(p, r); }, Box(1, 4, 3, 2)},
        {"bleed box falls back to the crop box", 0, [](PDPage p, ASFixedRect* r) { VqPDPageGetBleedBox(p, r); },
         Box(0, 792, 612, 0)},
    };
    for (const ServiceRow& row : services) {
        SCOPED_TRACE(row.name);
        HeldPage page(doc, row.page);
        ASFixedRect got{};
        row.get(page, &got);
        EXPECT_EQ(Text(got), Text(row.box));
    }

    // Multiples of 90 are taken modulo 360; Rotate 45 reads 0.
    const ASInt16 rotations[] = {180, 270, 90, 0, 270, 0};
    for (ASInt32 i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        HeldPage page(doc, i);
        EXPECT_EQ(VqPDPageGetRotate(page), rotations[i]);
    }
}

// Each case puts its entries into a file with a single page and nothing to inherit, so the result
// comes from those entries or from the built-in defaults alone.
TEST_F(Pages, MediaBoxAndRotateAsReadersTakeThem)
{
    struct PageCase {
        const char* what;
        std::string entries;
        ASFixedRect media;
        ASInt16 rotate;
        std::optional<ASFixedRect> crop = {};  // the media box when not given
    };
    // The result expected whenever the MediaBox is absent or unusable: 612 by 792 points with the
    // lower left corner at the origin.
    const ASFixedRect letter = Box(0, 792, 612, 0);
    const std::vector<PageCase> cases = {
        {"no MediaBox anywhere", "", letter, 0},
        {"an empty MediaBox", "/MediaBox [0 0 0 0]", letter, 0},
        {"a MediaBox of three numbers", "/MediaBox [0 0 612]", letter, 0},
        {"a MediaBox of names", "/MediaBox [/a /b /c /d]", letter, 0},
        {"a MediaBox without height", "/MediaBox [0 10 300 10]", letter, 0},
        {"a usable MediaBox", "/MediaBox [0 0 300 200]", Box(0, 200, 300, 0), 0},
        {"Rotate -270", "/MediaBox [0 0 300 200] /Rotate -270", Box(0, 200, 300, 0), 90},
        {"Rotate 450", "/MediaBox [0 0 300 200] /Rotate 450", Box(0, 200, 300, 0), 90},
        {"Rotate -90", "/MediaBox [0 0 300 200] /Rotate -90", Box(0, 200, 300, 0), 270},
        {"Rotate 720", "/MediaBox [0 0 300 200] /Rotate 720", Box(0, 200, 300, 0), 0},
        {"Rotate 45", "/MediaBox [0 0 300 200] /Rotate 45", Box(0, 200, 300, 0), 0},
        {"Rotate 90.0, not an integer", "/MediaBox [0 0 300 200] /Rotate 90.0", Box(0, 200, 300, 0), 0},
        // A crop box that leaves nothing is reported as the file gives it;
        // what is drawn for it is the viewer's choice.
        {"a CropBox of no area", "/MediaBox [0 0 300 200] /CropBox [0 0 0 0]", Box(0, 200, 300, 0), 0,
         Box(0, 0, 0, 0)},
        {"a CropBox without width", "/MediaBox [0 0 300 200] /CropBox [50 20 50 180]", Box(0, 200, 300, 0), 0,
         Box(50, 180, 50, 20)},
    };
    for (const PageCase& c : cases) {
        SCOPED_TRACE(c.what);
        vqtest::PdfBuilder b;
        b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
        b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
        b.Object(3, "<< /Type /Page /Parent 2 0 R " + c.entries + " >>");
        b.Section("/Root 1 0 R");
        PDDoc doc = Open(b.Bytes());
        // OpenPath returns null after recording a failure, so stop here before a page is acquired
        // from a null document.
        ASSERT_NE(doc, nullptr);
        HeldPage page(doc, 0);
        ASFixedRect media{}, crop{};
        VqPDPageGetMediaBox(page, &media);
        VqPDPageGetCropBox(page, &crop);
        EXPECT_EQ(Text(media), Text(c.media));
        // Without a CropBox the crop box equals the media box as resolved, so a page with a broken
        // MediaBox must report the letter size for both.
        EXPECT_EQ(Text(crop), Text(c.crop.value_or(c.media)));
        EXPECT_EQ(VqPDPageGetRotate(page), c.rotate);
    }
}

TEST_F(Pages, DefaultAndRotationMatricesFollowTheRotation)
{
    PDDoc doc = Open(InheritanceFile());
    struct DefaultRow {
        ASInt32 page;  // with its rotation
        ASFixedMatrix m;
    };
    const ASFixed w = 612 * kOne, h = 792 * kOne;
    // A matrix maps x to a*x + c*y + h and y to b*x + d*y + v. For 90 that is x' = y and y' = 612
    // - x, so the corner (0, 0) goes to (0, 612) and (612, 792) goes to (792, 0). The rotated page
    // again has its lower left corner at the origin.
    const DefaultRow defaults[] = {
        {3, {kOne, 0, 0, kOne, 0, 0}},    // 0
        {2, {0, -kOne, kOne, 0, 0, w}},   // 90
        {0, {-kOne, 0, 0, -kOne, w, h}},  // 180
        {1, {0, kOne, -kOne, 0, h, 0}},   // 270: the crop box comes from node 3
    };
    for (const DefaultRow& row : defaults) {
        SCOPED_TRACE(row.page);
        HeldPage page(doc, row.page);
        ASFixedMatrix got{};
        VqPDPageGetDefaultMatrix(page, &got);
        EXPECT_EQ(Text(got), Text(row.m));
    }

    const ASFixedRect box = Box(10, 700, 600, 20);
    const ASFixed l = 10 * kOne, t = 700 * kOne, r = 600 * kOne, b = 20 * kOne;
    struct RotationRow {
        const char* name;
        ASInt32 page;
        ASInt16 extra;
        ASBool result;
        ASFixedMatrix m;
    };
    // The extra angle is added to the page's own and taken modulo 360: 270 + 180 = 450 gives 90,
    // and 90 - 180 = -90 gives 270. The offsets bring the turned box to the origin. For 90, x' =
    // 700 - y and y' = x - 10, so (10, 700) lands on (0, 0) and (600, 20) on (680, 590). At 90 and
    // 270 the turn is opposite to that of the default matrix.
    const RotationRow rotations[] = {
        {"0", 3, 0, 1, {kOne, 0, 0, kOne, -l, -b}},
        {"270 + 180 is 90", 1, 180, 1, {0, kOne, -kOne, 0, t, -l}},
        {"180", 0, 0, 1, {-kOne, 0, 0, -kOne, r, t}},
        {"90 - 180 is 270", 2, -180, 1, {0, -kOne, kOne, 0, -b, r}},
        {"extra 45", 1, 45, 0, {1, 2, 3, 4, 5, 6}},
    };
    for (const RotationRow& row : rotations) {
        SCOPED_TRACE(row.name);
        HeldPage page(doc, row.page);
        ASFixedRect in = box;
        // The values 1 to 6 show that an extra angle of 45 returns 0 and writes nothing to the
        // matrix.
        ASFixedMatrix got{1, 2, 3, 4, 5, 6};
        EXPECT_EQ(VqPDPageGetRotationMatrix(page, &in, &got, row.extra), row.result);
        EXPECT_EQ(Text(got), Text(row.m));
    }
    HeldPage page(doc, 0);
    EXPECT_EQ(RaisedCode([&] { VqPDPageGetDefaultMatrix(page, nullptr); }), kBadParameterCode);
    EXPECT_EQ(RaisedCode([&] { VqPDPageGetBox(page, VqAtom(VqPredefinedAtom::MediaBox), nullptr); }), kBadParameterCode);
}

// Both callbacks append to this one list, so it also records the order in which they ran.
struct Notified {
    std::vector<std::string> seen;
};

// Registered for notification 9. The registration casts the function pointer, so the compiler does
// not check the signature: the parameters must match what the notification passes. An entry reads
// id:code:first-last.
void WillChange(PDDoc, std::uintptr_t code, std::intptr_t first, std::intptr_t last, void* data)
{
    static_cast<Notified*>(data)->seen.push_back("9:" + std::to_string(code) + ":" + std::to_string(first) + "-" +
                                                  std::to_string(last));
}
// Registered for notification 10, which carries an error value ahead of the data pointer. The
// entry ends with that value, 0 for each change made here.
void DidChange(PDDoc, std::uintptr_t code, std::intptr_t first, std::intptr_t last, std::uintptr_t error, void* data)
{
    static_cast<Notified*>(data)->seen.push_back("10:" + std::to_string(code) + ":" + std::to_string(first) + "-" +
                                                  std::to_string(last) + ":" + std::to_string(error));
}

TEST_F(Pages, BoxAndRotationChangesAreWrittenOnThePageAndAnnounced)
{
    PDDoc doc = Open(InheritanceFile());
    Notified n;
    CVqNotificationManagement* registry = CVqCoreApp::Instance().GetNotifications();
    int owner = 0;
    ASSERT_TRUE(registry->Register(9, &owner, reinterpret_cast<VqAVNotificationProc>(&WillChange), &n));
    ASSERT_TRUE(registry->Register(10, &owner, reinterpret_cast<VqAVNotificationProc>(&DidChange), &n));

    // Page 2 has no boxes or Rotate of its own, so whatever the setters write is seen against
    // inherited values. Its index gives the range 2-2 in the notifications.
    HeldPage page(doc, 2);
    const CosObj dict = VqPDPageGetCosObj(page);
    VqPDPageSetBox(page, VqASAtomFromString("ArtBox"), Box(612, 0, 0, 792));
    // A name that is not a known page box raises, and it must do so before anything is announced:
    // the list below has no entry for it.
    EXPECT_EQ(RaisedCode([&] { VqPDPageSetBox(page, VqASAtomFromString("Box"), Box(0, 1, 1, 0)); }), kBadParameterCode);
    VqPDPageSetCropBox(page, ASFixedRect{0, 71, 71, 0});  // too small: dropped
    // These numbers are raw fixed units, not points. A box of 72 units a side is taken, while the
    // one of 71 changes nothing and sends no notification.
    VqPDPageSetCropBox(page, ASFixedRect{0, 72, 72, 0});
    VqPDPageSetRotate(page, 450);
    // Each accepted change gives a pair, 9 before and 10 after: code 13 for the ArtBox, 5 for the
    // crop box, 4 for the rotation. The check comes before the later SetRotate to 270, whose
    // notifications would make the list longer.
    EXPECT_EQ((std::vector<std::string>{"9:13:2-2", "10:13:2-2:0", "9:5:2-2", "10:5:2-2:0", "9:4:2-2",
                                        "10:4:2-2:0"}),
              n.seen);
    // Written as given, on the page itself; read back normalised.
    const CosObj art = VqCosDictGet(dict, VqASAtomFromString("ArtBox"));
    // Element 0 is still 612, the left value passed in, although it is larger than the right one.
    // Sorting happens when the box is read.
    EXPECT_EQ(VqCosFixedValue(VqCosArrayGet(art, 0)), 612 * kOne);
    ASFixedRect got{};
    EXPECT_EQ(VqPDPageGetBox(page, VqASAtomFromString("ArtBox"), &got), 1);
    EXPECT_EQ(Text(got), Text(Box(0, 792, 612, 0)));
    VqPDPageGetCropBox(page, &got);
    EXPECT_EQ(Text(got), Text(ASFixedRect{0, 72, 72, 0}));
    // Setting differs from reading: a Rotate of 450 found in a file reads as 90, but setting 450
    // stores 0.
    EXPECT_EQ(VqCosIntegerValue(VqCosDictGet(dict, VqAtom(VqPredefinedAtom::Rotate))), 0);
    EXPECT_EQ(VqPDPageGetRotate(page), 0);  // its own 0 now hides the root's 90
    VqPDPageSetRotate(page, 270);
    EXPECT_EQ(VqPDPageGetRotate(page), 270);

    // Unregister takes the same four values as Register. It must run before the test returns,
    // since owner and n are locals whose addresses the registry was given.
    registry->Unregister(9, &owner, reinterpret_cast<VqAVNotificationProc>(&WillChange), &n);
    registry->Unregister(10, &owner, reinterpret_cast<VqAVNotificationProc>(&DidChange), &n);
}

TEST_F(Pages, TransitionsAndDurations)
{
    PDDoc doc = Open(InheritanceFile());
    const CosDoc cosDoc = doc->GetCosDoc();
    const ASAtom wipe = VqASAtomFromString("Wipe");
    // Builds a dictionary with the given Type name, or with no Type at all when passed null.
    const auto dict = [&](const char* type) {
        CosObj d = VqCosNewDict(cosDoc, 0, 2);
        if (type)
            VqCosDictPut(d, VqAtom(VqPredefinedAtom::Type), VqCosNewName(cosDoc, 0, VqASAtomFromString(type)));
        return d;
    };
    struct Row {
        const char* name;
        CosObj obj;
        ASBool valid;
        const char* report;
    };
    CosObj typeNumber = dict(nullptr);
    VqCosDictPut(typeNumber, VqAtom(VqPredefinedAtom::Type), VqCosNewInteger(cosDoc, 0, 3));
    // A missing Type is accepted, but one that is present must be the name Trans. Each way of
    // failing has its own report text, and a null object counts as not being a dictionary.
    const Row rows[] = {
        {"Type Trans", dict("Trans"), 1, ""},
        {"no Type", dict(nullptr), 1, ""},
        {"Type Page", dict("Page"), 0, "The Type key is invalid."},
        {"Type not a name", typeNumber, 0, "The Type key is not a name."},
        {"an integer", VqCosNewInteger(cosDoc, 0, 1), 0, "The Transition cos object is not a dictionary."},
        {"null", CosObj{}, 0, "The Transition cos object is not a dictionary."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Clears earlier reports, so a valid row can be checked for an empty report. LastReport is
        // read before VqPDTransFromCosObj gets a chance to leave a report of its own.
        CVqLibError::EmptyList();
        EXPECT_EQ(VqPDTransIsValid(row.obj), row.valid);
        EXPECT_EQ(LastReport(), row.report);
        if (!row.valid) {
            EXPECT_EQ(RaisedCode([&] { VqPDTransFromCosObj(row.obj); }), kBadTransition);
        }
    }
    // A transition dictionary without the entries still has values: a duration of one second and
    // the null atom as its style.
    EXPECT_EQ(VqPDTransGetDuration(dict("Trans")), kOne);
    EXPECT_EQ(VqPDTransGetStyle(dict("Trans")), ASAtomNull);

    const PDTrans made = VqPDTransNew(doc, wipe, 2 * kOne);
    EXPECT_EQ(VqCosObjIsIndirect(made), 1);
    EXPECT_EQ(VqPDTransGetStyle(made), wipe);
    EXPECT_EQ(VqPDTransGetDuration(made), 2 * kOne);

    HeldPage page(doc, 0);
    EXPECT_EQ(VqPDPageHasTransition(page), 0);
    // A page without a transition returns the null transition and does not raise. Setting that
    // same null value further down takes the transition off again.
    EXPECT_EQ(VqPDTransEqual(VqPDPageGetTransition(page), VqPDTransNull()), 1);
    VqPDPageSetTransition(page, made);
    EXPECT_EQ(VqPDTransEqual(VqPDPageGetTransition(page), made), 1);
    VqPDPageSetTransition(page, VqPDTransNull());
    EXPECT_EQ(VqPDPageHasTransition(page), 0);

    // With no duration set the result is -1.0 in fixed point, which is -65536 or 0xFFFF0000. The
    // cast lets the bits be compared as unsigned.
    EXPECT_EQ(static_cast<ASUns32>(VqPDPageGetDuration(page)), 0xFFFF0000u);
    VqPDPageSetDuration(page, 5 * kOne);
    // The second call must replace the first value, so 3 is read back and not 5.
    VqPDPageSetDuration(page, 3 * kOne);
    EXPECT_EQ(VqPDPageGetDuration(page), 3 * kOne);
}

TEST_F(Pages, PageNumbersAndPagesFromTheirDictionaries)
{
    PDDoc doc = Open(vqtest::PageTreeFile(4, 2));  // root -> two nodes of two pages
    // PageTreeFile numbers objects as it walks: node 3 holds pages 4 and 5, node 6 holds pages 7
    // and 8. Page index 2 is therefore object 7, the first page of the second node, so its number
    // has to include the pages of the node before it.
    const CosObj third = VqPDDocGetPageObjByNum(doc, 2);
    EXPECT_EQ(VqPDPageNumberFromCosObj(third), 2);
    // The direct dictionary, as VqCosDocGetObjByID gives it, is the same page.
    EXPECT_EQ(VqPDPageNumberFromCosObj(VqCosDocGetObjByID(doc->GetCosDoc(), VqCosObjGetID(third))), 2);
    // A null object gives -1 quietly, whereas a real dictionary that is not a page, such as the
    // root node, raises.
    EXPECT_EQ(VqPDPageNumberFromCosObj(CosObj{}), -1);
    EXPECT_EQ(RaisedCode([&] { VqPDPageNumberFromCosObj(PagesRoot(doc)); }), kNotPage);

    // This acquires the page just as VqPDDocAcquirePage does, so it needs a release of its own.
    PDPage page = VqPDPageFromCosObj(third);
    EXPECT_EQ(VqPDPageGetNumber(page), 2);
    EXPECT_EQ(VqPDPageGetDoc(page), doc);
    EXPECT_EQ(VqPDPageRelease(page), 1);

    // A page dictionary of a Cos document that no PD document holds.
    const CosDoc loose = VqCosDocCreate(0);
    const CosObj orphan = VqCosNewDict(loose, 1, 1);
    VqCosDictPut(orphan, VqAtom(VqPredefinedAtom::Type), VqCosNewName(loose, 0, VqAtom(VqPredefinedAtom::Page)));
    EXPECT_EQ(RaisedCode([&] { VqPDPageFromCosObj(orphan); }), kBadParameterCode);
    EXPECT_EQ(LastReport(), "PDPage could not be acquired from this cos object.");
    // This document is not in the fixture's docs_ list, so TearDown would not close it.
    VqCosDocClose(loose);
}

TEST_F(Pages, StaleAndNullPageHandlesAreRefused)
{
    PDDoc doc = Open(vqtest::PageTreeFile(1, 2));
    PDPage page = VqPDDocAcquirePage(doc, 0);
    EXPECT_EQ(VqPDPageRelease(page), 1);
    // By now the only hold on page is gone. A second release must raise just as a null handle
    // does, and is not quietly ignored.
    for (PDPage bad : {static_cast<PDPage>(nullptr), page}) {
        EXPECT_EQ(RaisedCode([&] { VqPDPageRelease(bad); }), kBadParameterCode);
        EXPECT_EQ(RaisedCode([&] { VqPDPageGetRotate(bad); }), kBadParameterCode);
        EXPECT_EQ(RaisedCode([&] { VqPDPageGetCosObj(bad); }), kBadParameterCode);
    }
    // Closing the document takes the pages still held with it.
    PDPage held = VqPDDocAcquirePage(doc, 0);
    VqPDDocClose(doc);
    EXPECT_EQ(RaisedCode([&] { VqPDPageGetNumber(held); }), kBadParameterCode);
}

// Compares page count, page order, media boxes and rotation with what outside tools print for the
// same files. The inputs come from different writers, so the reader meets trees that the test
// builder did not lay out.
TEST_F(Pages, CountsObjectsBoxesAndRotationOfRealFilesMatchQpdfAndPdfinfo)
{
    if (!Succeeds("qpdf --version") || !Succeeds("pdfinfo -v") || !Succeeds("gs --version") || !Succeeds("mutool -v"))
        GTEST_SKIP() << "qpdf, pdfinfo, gs or mutool missing";
    const std::string d = dir_.str();
    dir_.write("in.ps", "%!PS\n<< /PageSize [200 300] >> setpagedevice 10 10 moveto 50 50 lineto stroke showpage\n"
                        "<< /PageSize [842 595] >> setpagedevice 10 10 moveto 50 50 lineto stroke showpage\n"
                        "<< /PageSize [612 792] >> setpagedevice 10 10 moveto 50 50 lineto stroke showpage\n");
    dir_.write("p1.txt", "%%MediaBox 0 0 300 400\n%%Rotate 90\n0 0 m 10 10 l S\n");
    dir_.write("p2.txt", "%%MediaBox 0 0 612 792\n0 0 m 10 10 l S\n");
    dir_.write("inherit.pdf", InheritanceFile());
    // Forty pages with at most three kids to a node make a tree several levels deep. The only
    // Rotate is on the root, so each page has to inherit its 270 through all of them.
    dir_.write("tree.pdf", vqtest::PageTreeFile(40, 3, "", "/Rotate 270"));
    // Automatic page rotation is turned off so that Ghostscript does not add Rotate entries of its
    // own choosing.
    ASSERT_TRUE(Succeeds("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pdfwrite -dAutoRotatePages=/None -sOutputFile=" + d +
                    "/gs.pdf " + d + "/in.ps"));
    ASSERT_TRUE(Succeeds("mutool create -o " + d + "/mutool.pdf " + d + "/p1.txt " + d + "/p2.txt"));
    // The result has six pages: three from gs.pdf, two from mutool.pdf and the first of gs.pdf
    // again. Adding 90 to pages 1 and 3 mixes turned and unturned pages.
    ASSERT_TRUE(Succeeds("qpdf --empty --pages " + d + "/gs.pdf " + d + "/mutool.pdf " + d +
                    "/gs.pdf 1 -- --rotate=+90:1,3 --object-streams=disable " + d + "/merged.pdf"));
    // Classic cross-reference tables: the reader does not take files whose
    // newest section is a cross-reference stream.
    ASSERT_TRUE(Succeeds("qpdf --object-streams=disable " + d + "/inherit.pdf " + d + "/inherit-qpdf.pdf"));
    ASSERT_TRUE(Succeeds("qpdf --object-streams=disable " + d + "/tree.pdf " + d + "/tree-qpdf.pdf"));

    // The inheritance file has a Rotate of 45, which pdfinfo keeps and we
    // read as 0: only its boxes are compared.
    for (const char* name : {"gs.pdf", "mutool.pdf", "merged.pdf", "inherit-qpdf.pdf", "tree-qpdf.pdf"}) {
        SCOPED_TRACE(name);
        const bool compareRotation = std::string(name) != "inherit-qpdf.pdf";
        const std::string path = d + "/" + name;
        PDDoc doc = OpenPath(path);
        ASSERT_NE(doc, nullptr);
        const ASInt32 count = VqPDDocGetNumPages(doc);
        EXPECT_EQ(count, std::atoi(Output("qpdf --show-npages " + path).c_str()));

        // Page objects in order, as qpdf --json lists them.
        const std::string json = Output("qpdf --json --json-key=pages " + path);
        // Captures the object number of each listed page and expects generation 0.
        const std::regex objectRe("\"object\": \"(\\d+) 0 R\"");
        std::vector<ASUns32> expected;
        for (auto it = std::sregex_iterator(json.begin(), json.end(), objectRe); it != std::sregex_iterator(); ++it)
            expected.push_back(static_cast<ASUns32>(std::stoul((*it)[1])));
        std::vector<ASUns32> ours;
        for (ASInt32 i = 0; i < count; ++i)
            ours.push_back(VqCosObjGetID(VqPDDocGetPageObjByNum(doc, i)));
        // Comparing whole vectors checks the order and the number of pages as well as the object
        // numbers.
        EXPECT_EQ(ours, expected);

        // MediaBox and rotation of every page, inherited as pdfinfo resolves them.
        std::istringstream info(Output("pdfinfo -box -f 1 -l " + std::to_string(count) + " " + path));
        const std::regex boxRe(R"(Page\s+(\d+) MediaBox:\s+(\S+)\s+(\S+)\s+(\S+)\s+(\S+))");
        const std::regex rotRe(R"(Page\s+(\d+) rot:\s+(\d+))");
        int boxes = 0;
        int rotations = 0;
        for (std::string line; std::getline(info, line);) {
            std::smatch m;
            if (std::regex_search(line, m, boxRe)) {
                // pdfinfo counts pages from 1, the library from 0.
                HeldPage page(doc, std::stoi(m[1]) - 1);
                ASFixedRect got{};
                VqPDPageGetMediaBox(page, &got);
                // pdfinfo prints left, bottom, right, top, so groups 2, 5, 4 and 3 fill Box in its
                // own order. The sizes in these files are whole points, so the conversion to fixed
                // point is exact.
                EXPECT_EQ(Text(got), Text(Box(std::stod(m[2]), std::stod(m[5]), std::stod(m[4]), std::stod(m[3])))) << line;
                ++boxes;
            } else if (std::regex_search(line, m, rotRe)) {
                HeldPage page(doc, std::stoi(m[1]) - 1);
                if (compareRotation) {
                    EXPECT_EQ(VqPDPageGetRotate(page), std::stoi(m[2])) << line;
                }
                // Counted even where the value is not compared, so the total below holds for every
                // file.
                ++rotations;
            }
        }
        // Guards against a silent pass: if the output of pdfinfo stopped matching the patterns, no
        // page would be compared and only these totals would fail.
        EXPECT_EQ(boxes, count);
        EXPECT_EQ(rotations, count);
    }
}

}  // namespace
