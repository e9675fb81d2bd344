// Crop Pages: the crop box each chosen page gets from four margins measured
// from its media box, read back by poppler and qpdf; the undo group; pages
// the core refuses; what the crop dialog decides without a window; and the
// crop tool driven as the host drives it, over a fake rubber band and drag.

#include <array>
#include <cmath>
#include <regex>
#include <string>
#include <vector>

#include "core/hft/VqHFTCall.h"
#include "plugins/V5PageEdit/PageCrop.h"
#include "plugins/V5PageEdit/PageCropTool.h"
#include "plugins/V5PageEdit/PageRangeGroup.h"
#include "plugins/V5PageEdit/PageRequests.h"
#include "tests/plugins/PageEditFixture.h"

// A named namespace: its using-directives stay out of the files the unity
// build compiles after this one.
namespace pageeditcrop {

using namespace plugintest;
using namespace pageedit;
using vq::hft::VqASCabGetInt;
using vq::hft::VqASCabPutInt;

constexpr ASInt32 kPoint = 65536;

// Pages with the media box given and, when not empty, a crop box; the
// pages' rotation.
std::string BoxedPdf(int pages, const std::string& media, const std::string& crop, int rotate = 0)
{
    vqtest::PdfBuilder b;
    std::string kids;
    for (int i = 0; i < pages; ++i)
        kids += std::to_string(10 + 2 * i) + " 0 R ";
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Object(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>");
    b.Object(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    for (int i = 0; i < pages; ++i) {
        b.Object(10 + 2 * i, "<< /Type /Page /Parent 2 0 R /MediaBox [" + media + "]" +
                                 (crop.empty() ? "" : " /CropBox [" + crop + "]") +
                                 (rotate ? " /Rotate " + std::to_string(rotate) : "") + " /Contents " +
                                 std::to_string(11 + 2 * i) + " 0 R /Resources << /Font << /F1 3 0 R >> >> >>");
        b.Stream(11 + 2 * i, "", "BT /F1 24 Tf 200 400 Td (Marker " + std::to_string(i + 1) + ") Tj ET");
    }
    b.Section("/Root 1 0 R");
    return b.Bytes();
}

// The crop box of each page as pdfinfo gives it, "l b r t" in whole points.
std::vector<std::string> CropBoxes(const std::string& pdf, int pages)
{
    const std::string info =
        vqtest::CommandOutput("pdfinfo -box -f 1 -l " + std::to_string(pages) + " '" + pdf + "'");
    std::vector<std::string> out;
    const std::regex box("Page +\\d+ CropBox: +([-\\d.]+) +([-\\d.]+) +([-\\d.]+) +([-\\d.]+)");
    for (auto it = std::sregex_iterator(info.begin(), info.end(), box); it != std::sregex_iterator(); ++it) {
        std::string row;
        for (int i = 1; i <= 4; ++i)
            row += (i > 1 ? " " : "") + std::to_string(static_cast<int>(std::stod((*it)[i]) + 0.5));
        out.push_back(row);
    }
    return out;
}

// The CropBox arrays qpdf finds in the file, as written.
std::vector<std::string> QpdfCropBoxes(const std::string& pdf)
{
    const std::string json = vqtest::CommandOutput("qpdf --json '" + pdf + "'");
    std::vector<std::string> out;
    const std::regex box("\"/CropBox\": \\[\\s*([^\\]]*)\\]");
    const std::regex number("[-\\d.]+");
    for (auto it = std::sregex_iterator(json.begin(), json.end(), box); it != std::sregex_iterator(); ++it) {
        std::string row;
        const std::string values = (*it)[1].str();
        for (auto n = std::sregex_iterator(values.begin(), values.end(), number); n != std::sregex_iterator(); ++n)
            row += (row.empty() ? "" : " ") + std::to_string(static_cast<int>(std::lround(std::stod(n->str()))));
        out.push_back(row);
    }
    return out;
}

class PageEditCrop : public PageEditTest {
protected:
    void TearDown() override
    {
        ShowPage(-1);
        FreeUndoGroups();
        if (doc)
            vq::hft::VqPDDocClose(doc);
        PageEditTest::TearDown();
    }
    void Open(const std::string& bytes)
    {
        ShowPage(-1);
        if (doc)
            vq::hft::VqPDDocClose(doc);
        const std::string path = dir.write("boxed" + std::to_string(++opened) + ".pdf", bytes).string();
        const VqASPathName name =
            vq::hft::VqASFileSysCreatePathName(nullptr, vq::hft::VqASAtomFromString("Cstring"), path.c_str(), nullptr);
        doc = vq::hft::VqPDDocOpen(name, nullptr, nullptr, 0);
        vq::hft::VqASFileSysReleasePath(nullptr, name);
        State().activePDDoc = doc;
        State().viewPDDoc = doc;
    }
    // The view shows page index (none for -1).
    void ShowPage(ASInt32 index)
    {
        if (State().viewPage)
            vq::hft::VqPDPageRelease(State().viewPage);
        State().viewPage = index >= 0 ? vq::hft::VqPDDocAcquirePage(doc, index) : nullptr;
        if (index >= 0)
            State().viewPageNum = index;
    }
    std::string SaveChecked(const std::string& name)
    {
        const std::string path = (dir.path() / name).string();
        const VqASPathName to =
            vq::hft::VqASFileSysCreatePathName(nullptr, vq::hft::VqASAtomFromString("Cstring"), path.c_str(), nullptr);
        vq::hft::VqPDDocSaveWithFlags(doc, kPDSaveFull | kPDSaveCollectGarbage, to, nullptr, nullptr, nullptr);
        vq::hft::VqASFileSysReleasePath(nullptr, to);
        std::string said;
        EXPECT_TRUE(QpdfChecks(path, &said)) << said;
        return path;
    }
    // The crop box of each page in the document as it stands, "l b r t".
    std::vector<std::string> Boxes() const
    {
        std::vector<std::string> out;
        for (ASInt32 i = 0; i < vq::hft::VqPDDocGetNumPages(doc); ++i) {
            const PDPage page = vq::hft::VqPDDocAcquirePage(doc, i);
            ASFixedRect r{};
            vq::hft::VqPDPageGetCropBox(page, &r);
            vq::hft::VqPDPageRelease(page);
            out.push_back(std::to_string(r.left >> 16) + " " + std::to_string(r.bottom >> 16) + " " +
                          std::to_string(r.right >> 16) + " " + std::to_string(r.top >> 16));
        }
        return out;
    }
    ASCab Request(const std::string& range, ASInt32 margin)
    {
        const ASCab r = vq::hft::VqASCabNew();
        VqASCabPutInt(r, kPageKeyDestPagesCount, vq::hft::VqPDDocGetNumPages(doc));
        PutRequestText(r, kPageKeyPageRange, range);
        for (const char* key : {kPageKeyCropTop, kPageKeyCropBottom, kPageKeyCropLeft, kPageKeyCropRight})
            VqASCabPutInt(r, key, margin);
        return r;
    }

    vqtest::TempDir dir{"vq-pagecrop"};
    PDDoc doc = nullptr;
    int opened = 0;
};

TEST_F(PageEditCrop, MarginsCropEachNamedPageOnceAndOneUndoRestoresEveryBox)
{
    Open(BoxedPdf(4, "0 0 612 792", ""));
    const ASCab request = Request("1-3,2", 72 * kPoint);
    EXPECT_TRUE(CropPages(doc, request));
    vq::hft::VqASCabDestroy(request);
    ASSERT_EQ(State().undoGroups.size(), 1u);
    EXPECT_EQ(State().undoGroups[0].title, "Crop pages");
    EXPECT_EQ(State().undoGroups[0].steps.size(), 3u) << "a page named twice is cropped once";
    EXPECT_EQ(State().progressBegun, State().progressEnded);
    EXPECT_EQ(State().progressTexts, std::vector<std::string>{"Cropping pages..."});
    EXPECT_EQ(State().progressDuration, 3);

    // A save makes new pages of the file: Undo and Redo come first.
    ASSERT_TRUE(UndoLastGroup());
    EXPECT_EQ(Boxes(), (std::vector<std::string>{"0 0 612 792", "0 0 612 792", "0 0 612 792", "0 0 612 792"}));
    ASSERT_TRUE(RedoLastGroup());
    const std::string path = SaveChecked("cropped.pdf");
    EXPECT_EQ(CropBoxes(path, 4),
              (std::vector<std::string>{"72 72 540 720", "72 72 540 720", "72 72 540 720", "0 0 612 792"}));
    EXPECT_EQ(QpdfCropBoxes(path),
              (std::vector<std::string>{"72 72 540 720", "72 72 540 720", "72 72 540 720"}));
    EXPECT_EQ(Markers(path), (std::vector<int>{1, 2, 3, 4}));
}

TEST_F(PageEditCrop, MediaBoxAwayFromTheOriginKeepsItsBoxThroughTheCommand)
{
    Open(BoxedPdf(2, "100 100 712 892", "172 172 640 820"));
    State().viewPageNum = 1;
    // The section remembers a preview page of another document.
    VqASCabPutInt(vq::hft::VqAVAppGetPreferenceSection(kSectionCrop), kPageKeyPageToPreview, 40);
    static std::vector<std::string> shown;
    static ASInt32 preview;
    shown.clear();
    SetCropDialog([](ASCab request, PDDoc d) {
        const CropDialogModel model(request, d);
        for (CropSide side : {kCropTop, kCropBottom, kCropLeft, kCropRight})
            shown.push_back(model.Text(side));
        preview = model.PreviewPage();
        EXPECT_EQ(InitRangeGroup(PageDialog::Crop, request).choice, kRangeCurrent);
        return true;  // OK with the margins as the command put them
    });
    CropCommand();
    SetCropDialog(nullptr);
    EXPECT_EQ(shown, (std::vector<std::string>{"2.5", "2.5", "2.5", "2.5"}));
    EXPECT_EQ(preview, 1) << "the current page, not the remembered one";
    const ASCab section = State().sections["kPageEditCrop"];
    for (const char* key : {kPageKeyCropTop, kPageKeyCropBottom, kPageKeyCropLeft, kPageKeyCropRight})
        EXPECT_EQ(VqASCabGetInt(section, key, 0), 72 * kPoint) << key;
    // Each margin from the media box's own edge: the box is written back as
    // it was (measured from the origin, the left margin would be 172).
    EXPECT_EQ(CropBoxes(SaveChecked("same.pdf"), 2), (std::vector<std::string>{"172 172 640 820", "172 172 640 820"}));
    ASSERT_EQ(State().undoGroups.size(), 1u);
    EXPECT_TRUE(State().undoGroups[0].steps.empty()) << "nothing changed, nothing to undo";
}

TEST_F(PageEditCrop, BoxTheCoreRefusesLeavesThePageWithoutAStepAndIsNamed)
{
    Open(BoxedPdf(3, "0 0 612 792", ""));
    // Left and right leave 60 units (under one point) of width on pages 1
    // and 2; page 3 is cropped.
    const ASCab request = Request("3,1-2", 0);
    VqASCabPutInt(request, kPageKeyCropLeft, 306 * kPoint);
    VqASCabPutInt(request, kPageKeyCropRight, 306 * kPoint - 60);
    EXPECT_FALSE(CropPages(doc, request));
    ASSERT_EQ(State().undoGroups.size(), 1u);
    EXPECT_TRUE(State().undoGroups[0].steps.empty());
    EXPECT_EQ(LogLines("alert "),
              std::vector<std::string>{"alert The crop box of these pages could not be set: 1, 2, 3."});

    // Margins that cross each other are refused alike, not written.
    State().log.clear();
    VqASCabPutInt(request, kPageKeyCropLeft, 400 * kPoint);
    VqASCabPutInt(request, kPageKeyCropRight, 300 * kPoint);
    PutRequestText(request, kPageKeyPageRange, "2");
    EXPECT_FALSE(CropPages(doc, request));
    EXPECT_EQ(LogLines("alert "), std::vector<std::string>{"alert The crop box of these pages could not be set: 2."});
    vq::hft::VqASCabDestroy(request);
    EXPECT_EQ(CropBoxes(SaveChecked("same.pdf"), 3),
              (std::vector<std::string>{"0 0 612 792", "0 0 612 792", "0 0 612 792"}));
}

TEST_F(PageEditCrop, DialogShowsCentimetresAndHoldsMarginsToThePage)
{
    // A4, with a stored preview page beyond this document.
    Open(BoxedPdf(5, "0 0 595 842", ""));
    const ASCab request = vq::hft::VqASCabNew();
    VqASCabPutInt(request, kPageKeyDestPagesCount, 5);
    VqASCabPutInt(request, kPageKeyPageToPreview, 40);
    CropDialogModel model(request, doc);
    EXPECT_EQ(model.PreviewPage(), 4);
    // Whole centimetres would show 20 x 29, not the A4 page.
    EXPECT_EQ(model.SizeLabel(), "20.99 x 29.70");
    const double a4Height = 842.0 * 65536 / CropDialogModel::kPointsPerUnit;
    EXPECT_DOUBLE_EQ(model.Limit(kCropTop), a4Height);

    struct Case {
        const char* name;
        std::string typed;
        std::string shown;
        double accepted;
    } cases[] = {
        {"a number", "2.5", "2.5", 2.5},
        {"text after it", "2.5x", "2.5", 2.5},
        {"a lone minus", "-", "2.5", 2.5},
        {"below zero", "-3", "0", 0},
        {"above the page", "31", "29.7", a4Height},
        {"empty", "", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(model.ChangeMargin(kCropTop, c.typed), c.shown);
        EXPECT_DOUBLE_EQ(model.Accepted(kCropTop), c.accepted);
    }
    model.ChangeMargin(kCropTop, "2");
    model.ChangeMargin(kCropBottom, "3");
    EXPECT_DOUBLE_EQ(model.Limit(kCropTop), a4Height - 3);
    EXPECT_EQ(model.SizeLabel(), "20.99 x 24.70");
    EXPECT_EQ(model.SpinPosition(kCropTop), 20);
    // The arrows step from the value shown, and the box follows them.
    EXPECT_EQ(model.SpinTo(kCropLeft, 1), "0.1");
    EXPECT_EQ(model.Accepted(kCropLeft), 0.1);

    // The page fitted into the panel; the kept part 2 cm (57 points) below
    // its top and 3 cm (85 points) above its bottom, at 151/595 of a point.
    const CropDialogModel::PreviewRects r = model.Preview(200, 220);
    EXPECT_EQ(r.page, (std::array<int, 4>{25, 3, 176, 217}));
    EXPECT_EQ(r.shown, r.page);
    EXPECT_EQ(r.kept, (std::array<int, 4>{25, 17, 176, 196}));
    vq::hft::VqASCabDestroy(request);
}

TEST_F(PageEditCrop, PreviewPlacesTheCropBoxUprightInTheMediaBox)
{
    // A page turned 90 degrees, already cropped by 72 points all round: the
    // drawing (which shows the crop box) goes where that box lies, unturned,
    // as the margins are measured.
    Open(BoxedPdf(1, "100 100 712 892", "172 172 640 820", 90));
    const ASCab request = vq::hft::VqASCabNew();
    const CropDialogModel model(request, doc);
    const CropDialogModel::PreviewRects r = model.Preview(618, 798);
    EXPECT_EQ(r.page, (std::array<int, 4>{3, 3, 615, 795}));
    EXPECT_EQ(r.shown, (std::array<int, 4>{75, 75, 543, 723}));
    EXPECT_EQ(r.rotation, 270);
    vq::hft::VqASCabDestroy(request);

    // Beyond the arrows' 50.0 the box keeps its value; the arrows stand at
    // their top.
    Open(BoxedPdf(1, "0 0 3000 3000", ""));
    const ASCab wide = vq::hft::VqASCabNew();
    CropDialogModel big(wide, doc);
    EXPECT_EQ(big.ChangeMargin(kCropLeft, "60"), "60");
    EXPECT_EQ(big.SpinPosition(kCropLeft), 500);
    vq::hft::VqASCabDestroy(wide);
}

TEST_F(PageEditCrop, DialogOkWritesWholeUnitsAndWantsANumberOnTop)
{
    Open(BoxedPdf(2, "0 0 612 792", ""));
    const ASCab request = vq::hft::VqASCabNew();
    VqASCabPutInt(request, kPageKeyDestPagesCount, 2);
    VqASCabPutInt(request, kPageKeyCropTop, CropDialogModel::kPointsPerUnit);
    CropDialogModel model(request, doc);
    EXPECT_EQ(model.Text(kCropTop), "1.0");
    RangeGroupState g = InitRangeGroup(PageDialog::Crop, request);
    model.ChangeMargin(kCropTop, "1.5");
    EXPECT_EQ(model.Ok(g), DialogAnswer::Ok);
    EXPECT_EQ(VqASCabGetInt(request, kPageKeyCropTop, 0), 2786569);

    model.ChangeMargin(kCropTop, "");
    State().log.clear();
    EXPECT_EQ(model.Ok(g), DialogAnswer::StayOpen);
    EXPECT_EQ(LogLines("alert "), std::vector<std::string>{"alert Please enter a number."});
    EXPECT_EQ(VqASCabGetInt(request, kPageKeyCropTop, -1), 0) << "the margins are written before the check";

    // A range the parser refuses keeps the dialog open before the odd/even
    // choice is written.
    g.choice = kRangePages;
    g.rangeText = "9";
    g.parity = kOddOnly;
    State().log.clear();
    EXPECT_EQ(model.Ok(g), DialogAnswer::StayInRange);
    EXPECT_EQ(LogLines("alert ").size(), 1u);
    EXPECT_TRUE(vq::hft::VqASCabGetBool(request, kPageKeyEvenPage, 0)) << "the odd/even choice of the last OK stays";
    vq::hft::VqASCabDestroy(request);
}

// ---- The crop tool

// The dialog as the person answers it: what the request held when it
// opened, and OK (the dialog's own decision on the request) or Cancel.
struct Shown {
    int times = 0;
    std::array<ASInt32, 4> margins{};
    ASInt32 choice = -1;
    bool toolUsed = false;
    ASInt32 preview = -1;
};
Shown gShown;
bool gAnswerOk = false;

bool CropAnswered(ASCab request, PDDoc d)
{
    ++gShown.times;
    int i = 0;
    for (const char* key : {kPageKeyCropTop, kPageKeyCropBottom, kPageKeyCropLeft, kPageKeyCropRight})
        gShown.margins[i++] = VqASCabGetInt(request, key, -1);
    gShown.choice = VqASCabGetInt(request, kPageKeyLastSelPageRangeRB, -1);
    gShown.toolUsed = vq::hft::VqASCabGetBool(request, kPageKeyCropToolUsed, 0) != 0;
    gShown.preview = VqASCabGetInt(request, kPageKeyPageToPreview, -1);
    if (!gAnswerOk)
        return false;
    CropDialogModel model(request, d);
    return model.Ok(InitRangeGroup(PageDialog::Crop, request)) == DialogAnswer::Ok;
}

class CropToolTest : public PageEditCrop {
protected:
    void SetUp() override
    {
        PageEditCrop::SetUp();
        State().panels.insert("AVRibbon:Categories:Insert|AVRibbon:Panel:Tools");
        ASSERT_EQ(pageedit::Init(), 1);
        gShown = Shown{};
        gAnswerOk = false;
        SetCropDialog(&CropAnswered);
    }
    void TearDown() override
    {
        SetCropDialog(nullptr);
        PageEditCrop::TearDown();
    }
    // A drag of the fake rubber band over the device rectangle, from its
    // top-left corner.
    void Band(const AVDevRect& band)
    {
        State().hasBand = true;
        State().band = band;
        CropToolClick(pageedit::CropTool(), FakeView(), band.left, band.top, 0, 1);
        State().hasBand = false;
    }
    void Draw()
    {
        for (const auto& [proc, data] : State().drawProcs)
            proc(FakeView(), nullptr, data);
    }
    bool HasRect()
    {
        ASFixedRect r{};
        ASInt32 page = 0;
        return CropToolRect(State().activeDoc, &r, &page);
    }
};

TEST_F(CropToolTest, RectangleShowsOnItsOwnPageAndAClickOutsideErasesIt)
{
    Open(BoxedPdf(3, "0 0 612 792", ""));
    ShowPage(1);
    Band(AVDevRect{72, 72, 540, 720});
    ASFixedRect r{};
    ASInt32 page = -1;
    ASSERT_TRUE(CropToolRect(State().activeDoc, &r, &page));
    EXPECT_EQ(page, 1);
    EXPECT_EQ(r.left, 72 * kPoint);
    EXPECT_EQ(r.top, 720 * kPoint);
    EXPECT_EQ(r.right, 540 * kPoint);
    EXPECT_EQ(r.bottom, 72 * kPoint);

    State().log.clear();
    State().viewPageNum = 2;
    Draw();
    EXPECT_TRUE(LogLines("handles").empty()) << "nothing on page 3";
    State().viewPageNum = 1;
    Draw();
    EXPECT_EQ(LogLines("handles"), std::vector<std::string>{"handles 72 72 540 720"});

    // A click without a drag on page 3 erases the rectangle on page 2 and
    // leaves none.
    State().viewPageNum = 2;
    State().log.clear();
    CropToolClick(pageedit::CropTool(), FakeView(), 300, 400, 0, 1);
    EXPECT_FALSE(HasRect());
    EXPECT_EQ(LogFrom("page"), (std::vector<std::string>{"page 1", "invalidate 68 68 544 724", "flush", "page 2",
                                                          "rubber band from 300 400"}));
    State().viewPageNum = 1;
    State().log.clear();
    Draw();
    EXPECT_TRUE(LogLines("handles").empty());
}

TEST_F(CropToolTest, DoubleClickInsideOpensTheDialogCancelKeepsTheToolOkCropsAndEndsIt)
{
    Open(BoxedPdf(2, "0 0 612 792", ""));
    ShowPage(0);
    State().activeTool = pageedit::CropTool();
    // The section remembers a preview page of another document.
    VqASCabPutInt(vq::hft::VqAVAppGetPreferenceSection(kSectionCrop), kPageKeyPageToPreview, 7);
    Band(AVDevRect{72, 72, 540, 720});
    State().log.clear();
    CropToolClick(pageedit::CropTool(), FakeView(), 300, 400, 0, 2);
    ASSERT_EQ(gShown.times, 1);
    EXPECT_EQ(gShown.margins, (std::array<ASInt32, 4>{72 * kPoint, 72 * kPoint, 72 * kPoint, 72 * kPoint}));
    EXPECT_EQ(gShown.choice, kRangeCurrent);
    EXPECT_TRUE(gShown.toolUsed);
    EXPECT_EQ(gShown.preview, 0);
    EXPECT_EQ(State().activeTool, pageedit::CropTool()) << "Cancel keeps the tool";
    EXPECT_FALSE(HasRect());
    EXPECT_TRUE(State().undoGroups.empty());

    gAnswerOk = true;
    Band(AVDevRect{72, 72, 540, 720});
    CropToolClick(pageedit::CropTool(), FakeView(), 300, 400, 0, 2);
    EXPECT_EQ(gShown.times, 2);
    EXPECT_EQ(State().activeTool, HostHandTool()) << "OK gives the default tool back";
    EXPECT_FALSE(HasRect());
    ASSERT_EQ(State().undoGroups.size(), 1u);
    EXPECT_EQ(State().undoGroups[0].steps.size(), 1u);
    // 72 points shown as 2.5 cm, cropped by 2.5 cm: the current page only.
    EXPECT_EQ(CropBoxes(SaveChecked("cropped.pdf"), 2), (std::vector<std::string>{"71 71 541 721", "0 0 612 792"}));
}

TEST_F(CropToolTest, HandlesMoveAndResizeWithinTheCropBoxAndSetTheCursor)
{
    Open(BoxedPdf(1, "0 0 612 792", "36 36 576 756"));
    ShowPage(0);
    Band(AVDevRect{72, 72, 540, 720});

    struct Point {
        ASInt32 x, y, cursor;
    } points[] = {
        {300, 400, 244}, {72, 72, 231}, {540, 720, 231}, {540, 72, 228}, {72, 720, 228},
        {306, 72, 230},  {306, 720, 230}, {72, 396, 229}, {540, 396, 229}, {10, 10, 218},
    };
    for (const Point& p : points) {
        State().log.clear();
        CropToolAdjustCursor(pageedit::CropTool(), FakeView(), p.x, p.y);
        EXPECT_EQ(LogLines("cursor"), std::vector<std::string>{"cursor " + std::to_string(p.cursor)})
            << p.x << "," << p.y;
    }

    // The bottom-right handle, dragged within the crop box's device
    // rectangle.
    State().log.clear();
    State().dragSet = true;
    State().dragResult = AVDevRect{72, 72, 560, 740};
    CropToolClick(pageedit::CropTool(), FakeView(), 540, 720, 0, 1);
    EXPECT_EQ(LogLines("drag"), std::vector<std::string>{"drag 3 from 540 720 in 36 36 576 756"});
    ASFixedRect r{};
    ASInt32 page = -1;
    ASSERT_TRUE(CropToolRect(State().activeDoc, &r, &page));
    EXPECT_EQ(r.right, 560 * kPoint);
    EXPECT_EQ(r.bottom, 52 * kPoint);

    // A single click inside moves it.
    State().log.clear();
    CropToolClick(pageedit::CropTool(), FakeView(), 300, 400, 0, 1);
    EXPECT_EQ(LogLines("drag"), std::vector<std::string>{"drag 0 from 300 400 in 36 36 576 756"});
    EXPECT_EQ(gShown.times, 0);
}

}  // namespace pageeditcrop
