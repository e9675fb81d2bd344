// The object tool's selections and edits over the recording host: delete,
// reorder, drag, copy, cut and paste of selected page objects, and the
// transforms of a selected image or path by its handles, checked in the
// element tree, the undo groups and in files saved and read by qpdf and
// poppler.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/sys/VqSysShell.h"
#include "plugins/Shared/DragRects.h"
#include "plugins/V5ObjectTool/ContentUndo.h"
#include "plugins/V5ObjectTool/ImageSelection.h"
#include "plugins/V5ObjectTool/ObjectEdits.h"
#include "plugins/V5ObjectTool/ObjectSelection.h"
#include "plugins/V5ObjectTool/PathSelection.h"
#include "plugins/V5ObjectTool/SelectionShapes.h"
#include "tests/plugins/ObjectToolFixture.h"

namespace plugintest::object_edits_test {

using namespace v5objtool;
using namespace vq::hft;

namespace {

PDEObject Obj(const void* p) { return reinterpret_cast<PDEObject>(const_cast<void*>(p)); }

// The device point of a page point on the fake view.
QuadPoint Device(double x, double y)
{
    double dx = 0, dy = 0;
    PageToDevice(x, y, &dx, &dy);
    return QuadPoint{static_cast<ASInt32>(std::lround(dx)), static_cast<ASInt32>(std::lround(dy))};
}

// The top-level element types of the list's content, in order.
std::vector<ASInt32> TopLevelTypes()
{
    std::vector<ASInt32> out;
    const PDEContent content = PageObjects().content;
    for (ASInt32 i = 0; i < VqPDEContentGetNumElems(content); ++i)
        out.push_back(VqPDEGetType(Obj(VqPDEContentGetElem(content, i))));
    return out;
}

DMatrix MatrixOf(const CVqPageObject* e)
{
    ASFixedMatrix m{};
    VqPDEElementGetMatrix(e->element, &m);
    return DMatrix::Of(m);
}

// Undoes every group, the newest first, as the host's Undo pressed once
// for each; false when a step failed.
bool UndoAllGroups()
{
    bool all = true;
    auto& groups = State().undoGroups;
    for (auto g = groups.rbegin(); g != groups.rend(); ++g)
        for (auto s = g->steps.rbegin(); s != g->steps.rend(); ++s)
            if (s->undo && !s->undo(s->data))
                all = false;
    return all;
}

std::vector<std::string> GroupTitles()
{
    std::vector<std::string> out;
    for (const auto& g : State().undoGroups)
        out.push_back(g.title);
    return out;
}

// Selects entries as the object tool's click does.
CVqObjectSelection* SelectObjects(std::initializer_list<CVqPageObject*> entries)
{
    auto* selection = new CVqObjectSelection(State().activeDoc, 0);
    for (CVqPageObject* e : entries)
        selection->Add(e);
    return SetObjectSelection(selection) ? selection : nullptr;
}

// Saves a complete copy of the document, which goes on as it was, and
// checks it with qpdf; the copy's path.
std::string SaveChecked(ObjectToolDoc& doc, const std::string& name)
{
    const std::string saved = (doc.dir.path() / name).string();
    const VqASPathName path = VqASFileSysCreatePathName(nullptr, Atom("Cstring"), saved.c_str(), nullptr);
    VqPDDocSaveWithFlags(doc.pd, kPDSaveCopy, path, nullptr, nullptr, nullptr);
    VqASFileSysReleasePath(nullptr, path);
    std::string said;
    EXPECT_TRUE(ObjectToolDoc::QpdfChecks(saved, &said)) << name << ": " << said;
    return saved;
}

constexpr const char* kOverlappingPath = "0 0 1 rg 122 520 100 40 re f\n";

class ObjectEditsTest : public ObjectToolTest {
protected:
    void SetUp() override
    {
        ObjectToolTest::SetUp();
        ASSERT_EQ(v5objtool::Init(), 1);
    }
};

TEST_F(ObjectEditsTest, ReorderDragAndDeleteChangeThePageAndUndoGivesBackItsObjects)
{
    ObjectToolDoc doc(ObjectPagePdf(std::string(kRedImage) + kOverlappingPath + kHelloLine));
    ASSERT_TRUE(doc.Build());
    const ASUns32 originalContents = VqCosObjGetID(doc.PageKey("Contents"));
    const std::string original = SaveChecked(doc, "original.pdf");
    CVqPageObject* image = doc.First(kImageObject);
    CVqPageObject* path = doc.First(kPathObject);
    ASSERT_TRUE(image && path);

    // Bring To Front of the path, then the image: the image ends on top.
    ASSERT_NE(SelectObjects({path, image}), nullptr);
    EXPECT_TRUE(ChangeObjectOrder(State().activeDoc, kToFront));
    EXPECT_EQ(TopLevelTypes(), (std::vector<ASInt32>{1, 2, 3}));
    const std::string front = SaveChecked(doc, "front.pdf");
    EXPECT_EQ(doc.DifferingPixels(front, doc.Write("w1.pdf", ObjectPagePdf(std::string(kOverlappingPath) + kHelloLine +
                                                                           kRedImage))),
              0);
    // Send To Back of the same two: the image, selected last, is backmost.
    EXPECT_TRUE(ChangeObjectOrder(State().activeDoc, kToBack));
    EXPECT_EQ(TopLevelTypes(), (std::vector<ASInt32>{3, 2, 1}));
    EXPECT_EQ(doc.DifferingPixels(SaveChecked(doc, "back.pdf"), original), 0);

    // A drag from inside the image 50 pixels right and 20 down moves both
    // selected objects by (50, -20) in page space.
    const DMatrix imageBefore = MatrixOf(image), pathBefore = MatrixOf(path);
    const QuadPoint press = Device(100, 550);
    State().trackPoints = {{press.x + 10, press.y}, {press.x + 50, press.y + 20}};
    EXPECT_TRUE(DragSelectedObjects(FakeView(), press.x, press.y));
    EXPECT_TRUE(State().outlines.empty()) << "the drag's outlines go with the loop";
    EXPECT_DOUBLE_EQ(MatrixOf(image).h, imageBefore.h + 50);
    EXPECT_DOUBLE_EQ(MatrixOf(image).v, imageBefore.v - 20);
    EXPECT_DOUBLE_EQ(MatrixOf(path).h, pathBefore.h + 50);
    EXPECT_DOUBLE_EQ(MatrixOf(path).v, pathBefore.v - 20);
    EXPECT_EQ(doc.DifferingPixels(SaveChecked(doc, "dragged.pdf"),
                                  doc.Write("w2.pdf", ObjectPagePdf("q 100 0 0 100 122 480 cm /Im0 Do Q 0 0 1 rg 172 500 "
                                                                    "100 40 re f " + std::string(kHelloLine)))),
              0);

    // A press on a corner of the first object's box is not a drag; a click
    // without a move leaves the page and the history as they were.
    const QuadPoint corner = Device(172, 540);  // the moved path's top-left
    EXPECT_FALSE(DragSelectedObjects(FakeView(), corner.x + 3, corner.y - 3));
    State().trackPoints.clear();
    const CosObj contentsMoved = doc.PageKey("Contents");
    EXPECT_FALSE(DragSelectedObjects(FakeView(), press.x + 50, press.y + 20));
    EXPECT_DOUBLE_EQ(MatrixOf(image).h, imageBefore.h + 50);
    EXPECT_TRUE(VqCosObjEqual(doc.PageKey("Contents"), contentsMoved));

    // Delete: both gone from the page, the list and the selection, which
    // stays current; the answer is false, so the host sends the Delete key.
    EXPECT_FALSE(DeleteSelectedObjects(State().activeDoc));
    CVqObjectSelection* selection = GetObjectSelection(State().activeDoc);
    ASSERT_NE(selection, nullptr);
    EXPECT_EQ(selection->GetSize(), 0);
    EXPECT_EQ(doc.Entries().size(), 1u);
    EXPECT_EQ(doc.First(kTextLine), doc.Entries()[0].get());
    EXPECT_FALSE(ObjectSelectionServer()->CanDelete(State().activeDoc, selection));
    EXPECT_FALSE(ObjectSelectionServer()->CanCut(State().activeDoc, nullptr));
    EXPECT_EQ(doc.DifferingPixels(SaveChecked(doc, "deleted.pdf"),
                                  doc.Write("w3.pdf", ObjectPagePdf(std::string("0 0 1 rg ") + kHelloLine))),
              0);

    EXPECT_EQ(GroupTitles(),
              (std::vector<std::string>{"Change order", "Change order", "Drag Objects", "Delete Objects"}));
    // Undone, the page names its very Contents again.
    ASSERT_TRUE(UndoAllGroups());
    EXPECT_EQ(VqCosObjGetID(doc.PageKey("Contents")), originalContents);
    EXPECT_EQ(doc.DifferingPixels(SaveChecked(doc, "undone.pdf"), original), 0);
}

TEST_F(ObjectEditsTest, NothingRefersToAnImageOrPathOnceDeletedOrCut)
{
    const struct {
        const char* name;
        ASInt32 kind;
        bool cut;
    } cases[] = {{"image deleted", kImageObject, false}, {"path cut", kPathObject, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ObjectToolDoc doc(ObjectPagePdf(std::string(kRedImage) + kBluePath + kHelloLine));
        ASSERT_TRUE(doc.Build());
        CVqPageObject* entry = doc.First(c.kind);
        ASSERT_NE(entry, nullptr);
        ASFixedRect box{};
        ASSERT_TRUE(entry->GetBox(&box));
        const AVDoc av = State().activeDoc;
        void* selection = c.kind == kImageObject ? static_cast<void*>(SelectImage(av, 0, entry))
                                                 : static_cast<void*>(SelectPath(av, 0, entry));
        ASSERT_NE(selection, nullptr);
        const AVSelectionServer server = c.kind == kImageObject ? ImageSelectionServer() : PathSelectionServer();
        ASSERT_TRUE(server->CanDelete(av, selection));
        if (c.cut)
            server->Cut(av, selection);
        else
            server->Delete(av, selection);

        // An empty object selection took the place of the image's or path's.
        EXPECT_EQ(GetImageSelection(av), nullptr);
        EXPECT_EQ(GetPathSelection(av), nullptr);
        ASSERT_NE(GetObjectSelection(av), nullptr);
        EXPECT_EQ(GetObjectSelection(av)->GetSize(), 0);
        EXPECT_EQ(doc.Entries().size(), 2u);
        for (auto& e : doc.Entries())
            EXPECT_NE(e->kind, c.kind);
        // A click where it was and one on the line touch only live entries.
        const QuadPoint where = Device((box.left + box.right) / 131072.0, (box.top + box.bottom) / 131072.0);
        EXPECT_EQ(HitTestPageObjects(FakeView(), where.x, where.y), nullptr);
        const QuadPoint onLine = Device(80, 705);
        EXPECT_EQ(HitTestPageObjects(FakeView(), onLine.x, onLine.y), doc.First(kTextLine));
        for (const auto& proc : std::vector<std::pair<AVPageViewDrawProc, void*>>(State().drawProcs))
            proc.first(FakeView(), nullptr, proc.second);
        EXPECT_EQ(GroupTitles(), std::vector<std::string>{"Delete Objects"});
        // A paste after the cut goes through the object selection's server.
        EXPECT_EQ(ObjectSelectionServer()->CanPaste(av) != 0, c.cut);
        ReleasePageObjectList();
        FreeObjectClipboard();
    }
}

TEST_F(ObjectEditsTest, CopiedObjectsPasteTenUnitsFurtherEachTimeIntoAnyDocument)
{
    const AVDoc av = State().activeDoc;
    std::string clipboardFile;
    {
        ObjectToolDoc doc(ObjectPagePdf(std::string(kRedImage) + kBluePath));
        ASSERT_TRUE(doc.Build());
        EXPECT_TRUE(CopySelectedObjects(av)) << "no selection: nothing to do";
        EXPECT_FALSE(ObjectClipboardExists());
        ASSERT_NE(SelectObjects({doc.First(kImageObject), doc.First(kPathObject)}), nullptr);
        ASSERT_TRUE(CopySelectedObjects(av));
        ASSERT_TRUE(ObjectClipboardExists());
        clipboardFile = ObjectClipboardPath();
        EXPECT_TRUE(std::filesystem::exists(clipboardFile));
        EXPECT_EQ(clipboardFile.rfind(vq::sys::TempDir(), 0), 0u) << clipboardFile;

        ASSERT_TRUE(PasteObjects(av));
        ASSERT_TRUE(PasteObjects(av));
        // The second paste's objects are selected, in the list's order.
        CVqObjectSelection* pasted = GetObjectSelection(av);
        ASSERT_NE(pasted, nullptr);
        ASSERT_EQ(pasted->GetSize(), 2);
        EXPECT_EQ(pasted->GetAt(0)->kind, kPathObject);
        EXPECT_DOUBLE_EQ(MatrixOf(pasted->GetAt(1)).h, 92);
        EXPECT_DOUBLE_EQ(MatrixOf(pasted->GetAt(1)).v, 480);
        EXPECT_EQ(GroupTitles(), (std::vector<std::string>{"Paste", "Paste"}));
        const std::string saved = SaveChecked(doc, "pasted.pdf");
        const std::string wanted = doc.Write(
            "wanted.pdf",
            ObjectPagePdf(std::string(kRedImage) + kBluePath + "q 100 0 0 100 82 490 cm /Im0 Do Q 0 0 1 rg 310 490 100 "
                          "80 re f q 100 0 0 100 92 480 cm /Im0 Do Q 320 480 100 80 re f\n"));
        EXPECT_EQ(doc.DifferingPixels(saved, wanted), 0);
        // Each paste undoes alone: the first paste's copies stay.
        ReleasePageObjectList();
        ASSERT_TRUE(UndoLastGroup());
        State().undoGroups.pop_back();
        EXPECT_EQ(doc.DifferingPixels(
                      SaveChecked(doc, "one.pdf"),
                      doc.Write("one-wanted.pdf", ObjectPagePdf(std::string(kRedImage) + kBluePath +
                                                                "q 100 0 0 100 82 490 cm /Im0 Do Q 0 0 1 rg 310 490 "
                                                                "100 80 re f\n"))),
                  0);
    }
    // The clipboard outlives its document: a paste into another lands at 30.
    {
        ObjectToolDoc other(ObjectPagePdf(kHelloLine));
        EXPECT_TRUE(ObjectSelectionServer()->CanPaste(av));
        ObjectSelectionServer()->Paste(av);
        ASSERT_NE(GetObjectSelection(av), nullptr);
        EXPECT_EQ(GetObjectSelection(av)->GetSize(), 2);
        EXPECT_EQ(other.DifferingPixels(
                      SaveChecked(other, "other.pdf"),
                      other.Write("wanted.pdf", ObjectPagePdf(std::string(kHelloLine) +
                                                              "q 100 0 0 100 102 470 cm /Im0 Do Q 0 0 1 rg 330 470 100 "
                                                              "80 re f\n"))),
                  0);
    }
    // Cut, then undo: the page is as it was.
    {
        ObjectToolDoc doc(ObjectPagePdf(std::string(kRedImage) + kBluePath));
        ASSERT_TRUE(doc.Build());
        const std::string original = SaveChecked(doc, "original.pdf");
        ASSERT_NE(SelectObjects({doc.First(kPathObject)}), nullptr);
        EXPECT_TRUE(ObjectSelectionServer()->Cut(av, GetObjectSelection(av)) == 0) << "the delete answers false";
        EXPECT_EQ(doc.First(kPathObject), nullptr);
        EXPECT_FALSE(std::filesystem::exists(clipboardFile)) << "each copy replaces the last file";
        clipboardFile = ObjectClipboardPath();
        EXPECT_NE(doc.DifferingPixels(SaveChecked(doc, "cut.pdf"), original), 0);
        ASSERT_TRUE(UndoLastGroup());
        EXPECT_EQ(doc.DifferingPixels(SaveChecked(doc, "uncut.pdf"), original), 0);
    }
    ASSERT_TRUE(std::filesystem::exists(clipboardFile));
    v5objtool::Unload();
    EXPECT_FALSE(ObjectClipboardExists());
    EXPECT_FALSE(std::filesystem::exists(clipboardFile)) << "unload takes the clipboard's file away";
}

// A figure drawn by a form placed scaled and moved, with a form of its
// own inside (nested once): FmA has a Matrix moving it by (10, 20) and is
// drawn at half size from (300, 400); inside it FmB is drawn twice its
// size from (100, 100) and draws the image at nestedImage. FmA also
// draws a path (under pathClip, when given) and a label.
std::string FormFigurePdf(const std::string& nestedImage, const std::string& pathClip = "",
                          const std::string& nestedPlace = "2 0 0 2 100 100")
{
    const std::string path = "0 0 1 rg 0 0 200 100 re f";
    vqtest::PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
                "/Resources << /XObject << /FmA 7 0 R >> >> >>");
    b.Stream(4, "", "q 0.5 0 0 0.5 300 400 cm /FmA Do Q");
    b.Object(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    b.Stream(6, "/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8",
             std::string("\xff\0\0\xff\0\0\xff\0\0\xff\0\0", 12));
    b.Stream(7, "/Type /XObject /Subtype /Form /BBox [0 0 600 600] /Matrix [1 0 0 1 10 20] "
                "/Resources << /XObject << /FmB 8 0 R >> /Font << /F1 5 0 R >> >>",
             (pathClip.empty() ? path : "q " + pathClip + " " + path + " Q") +
                 " q " + nestedPlace + " cm /FmB Do Q BT /F1 20 Tf 30 230 Td (Figure 2) Tj ET");
    b.Stream(8, "/Type /XObject /Subtype /Form /BBox [0 0 300 300] /Resources << /XObject << /Im0 6 0 R >> >>",
             "q " + nestedImage + " cm /Im0 Do Q");
    b.Section("/Root 1 0 R");
    return b.Bytes();
}

// What a form draws stands in the list where the page shows it: boxes,
// hit tests and the handles' outline in page space, and a move of an
// image, a path or a label inside the forms changes what the saved page
// shows, the forms written again.
TEST_F(ObjectEditsTest, ObjectsInsideScaledAndNestedFormsAreWhereThePageDrawsThem)
{
    ObjectToolDoc doc(FormFigurePdf("40 0 0 40 0 0"));
    ASSERT_TRUE(doc.Build());
    CVqPageObject* path = doc.First(kPathObject);
    CVqPageObject* image = doc.First(kImageObject);
    CVqPageObject* label = doc.First(kTextLine);
    ASSERT_NE(path, nullptr);
    ASSERT_NE(image, nullptr);
    ASSERT_NE(label, nullptr);
    const auto boxOf = [](const CVqPageObject* e) {
        ASFixedRect r{};
        EXPECT_TRUE(e->GetBox(&r));
        return std::vector<double>{ToDouble(r.left), ToDouble(r.bottom), ToDouble(r.right), ToDouble(r.top)};
    };
    // (0..200, 0..100) moved by (10, 20), halved, from (300, 400).
    EXPECT_EQ(boxOf(path), (std::vector<double>{305, 410, 405, 460}));
    // FmB's (0..40) doubled from (100, 100), moved by (10, 20), halved.
    EXPECT_EQ(boxOf(image), (std::vector<double>{355, 460, 395, 500}));
    // The label's baseline at 230 + 20, halved, from 400; 20 points halved.
    EXPECT_EQ(ToDouble(label->baseline), 525);
    EXPECT_EQ(ToDouble(label->textMatrix.h), 320);
    EXPECT_NEAR(label->em, 10, 1e-6);
    EXPECT_TRUE(image->ContainsPoint(375 << 16, 480 << 16));
    EXPECT_FALSE(image->ContainsPoint(20 << 16, 20 << 16)) << "the form's own coordinates are no place on the page";
    EXPECT_FALSE(path->ContainsPoint(100 << 16, 50 << 16));

    // The image's handles go round it where the page shows it.
    CVqImageSelection* s = SelectImage(State().activeDoc, 0, image);
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(s->ComputeShapes(FakeView()));
    EXPECT_EQ(s->outline[0].x, Device(355, 460).x);
    EXPECT_EQ(s->outline[0].y, Device(355, 460).y);
    EXPECT_EQ(s->outline[2].x, Device(395, 500).x);
    EXPECT_EQ(s->outline[2].y, Device(395, 500).y);
    VqAVDocClearSelection(State().activeDoc, 1);

    ASSERT_TRUE(image->Move(20 << 16, -(30 << 16)));
    EXPECT_EQ(boxOf(image), (std::vector<double>{375, 430, 415, 470}));
    CommitPageContent("Drag Objects");
    const std::string moved = SaveChecked(doc, "moved.pdf");
    // The image is all FmB shows: FmB moves, by (40, -60) in FmA's half
    // scale, and the image stays whole.
    const std::string wanted = doc.Write("wanted.pdf", FormFigurePdf("40 0 0 40 0 0", "", "2 0 0 2 140 40"));
    EXPECT_EQ(doc.DifferingPixels(moved, wanted), 0);
    EXPECT_GT(doc.DifferingPixels(moved, doc.Path()), 0);

    // The path and the label, moved in their turn.
    ASSERT_TRUE(doc.Build());
    ASSERT_TRUE(doc.First(kPathObject)->Move(-(5 << 16), 0));
    ASSERT_TRUE(doc.First(kTextLine)->Move(10 << 16, 0));
    CommitPageContent("Drag Objects");
    const std::string both = SaveChecked(doc, "both.pdf");
    const std::string xml = vqtest::CommandOutput("pdftotext -bbox '" + both + "' - 2>&1");
    const std::size_t figure = xml.find(">Figure</word>");
    ASSERT_NE(figure, std::string::npos) << xml;
    const std::size_t xMin = xml.rfind("xMin=\"", figure) + 6;
    EXPECT_NEAR(std::stod(xml.substr(xMin)), 330, 0.5) << xml;
    ASSERT_TRUE(doc.Build());
    EXPECT_EQ(boxOf(doc.First(kPathObject)), (std::vector<double>{300, 410, 400, 460}));
}

// A page that draws a picture through a form of box 200 by 120 placed at
// (188, 626), as groff's picture macro does: the form's content is form,
// over the image Im0 (red) and a line of text below.
std::string PictureFormPdf(const std::string& place, const std::string& box, const std::string& form)
{
    vqtest::PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
                "/Resources << /XObject << /XO9 6 0 R >> /Font << /F1 7 0 R >> >> >>");
    b.Stream(4, "", "q " + place + " cm /XO9 Do Q BT /F1 10 Tf 72 600 Td (Some words after the picture.) Tj ET");
    b.Stream(5, "/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8",
             std::string("\xff\0\0\xff\0\0\xff\0\0\xff\0\0", 12));
    b.Stream(6, "/Type /XObject /Subtype /Form /FormType 1 /BBox [" + box + "] /Resources << /XObject << /Im0 5 0 R >> >>",
             form);
    b.Object(7, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    b.Section("/Root 1 0 R");
    return b.Bytes();
}

// A move, scale or turn of what a form draws never cuts what the page
// showed: a picture that is all its form shows takes the form with it; one
// beside other things of its form moves with its clip, the form's box
// grown to hold it. The saved page draws as a page made so by hand.
TEST_F(ObjectEditsTest, APictureDrawnThroughAFormStaysWholeWhenMovedScaledOrTurned)
{
    constexpr const char* kPicture = "q 200 0 0 120 0 0 cm /Im0 Do Q";
    constexpr const char* kBesideAPath = "0 0 1 rg 0 0 40 40 re f q 0 0 200 120 re W n 200 0 0 120 0 0 cm /Im0 Do Q";
    struct Case {
        const char* name;
        const char* form;
        bool (*change)(CVqPageObject&);
        std::string wanted;
    } const cases[] = {
        {"the form's only picture, moved", kPicture,
         [](CVqPageObject& e) { return e.Move(17 << 16, 11 << 16); },
         PictureFormPdf("1 0 0 1 205 637", "0 0 200 120", kPicture)},
        {"the form's only picture, scaled about its lower left corner", kPicture,
         [](CVqPageObject& e) {
             DMatrix m;
             return e.PageMatrix(&m) && e.SetPageMatrix(m.Then(DMatrix{1, 0, 0, 1, -188, -626})
                                                           .Then(DMatrix{1.25, 0, 0, 1.5, 188, 626}));
         },
         PictureFormPdf("1.25 0 0 1.5 188 626", "0 0 200 120", kPicture)},
        {"the form's only picture, turned about its lower left corner", kPicture,
         [](CVqPageObject& e) {
             DMatrix m;
             return e.PageMatrix(&m) &&
                    e.SetPageMatrix(m.Then(DMatrix{1, 0, 0, 1, -188, -626}).Then(DMatrix{0, 1, -1, 0, 188, 626}));
         },
         PictureFormPdf("0 1 -1 0 188 626", "0 0 200 120", kPicture)},
        {"a clipped picture beside a path of its form, moved", kBesideAPath,
         [](CVqPageObject& e) { return e.Move(30 << 16, 0); },
         PictureFormPdf("1 0 0 1 188 626", "0 0 230 120",
                        "0 0 1 rg 0 0 40 40 re f q 30 0 200 120 re W n 200 0 0 120 30 0 cm /Im0 Do Q")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ObjectToolDoc doc(PictureFormPdf("1 0 0 1 188 626", "0 0 200 120", c.form));
        ASSERT_TRUE(doc.Build());
        CVqPageObject* picture = doc.First(kImageObject);
        ASSERT_NE(picture, nullptr);
        ASSERT_TRUE(c.change(*picture));
        CommitPageContent("Drag Objects");
        const std::string changed = SaveChecked(doc, "changed.pdf");
        const std::string wanted = doc.Write("wanted.pdf", c.wanted);
        EXPECT_EQ(doc.DifferingPixels(changed, wanted), 0);
        // The list read again finds the picture where the page shows it.
        ASFixedRect a{}, b{};
        ASSERT_TRUE(doc.Build());
        ASSERT_TRUE(doc.First(kImageObject)->GetBox(&a));
        ObjectToolDoc made(c.wanted, "made.pdf");
        ASSERT_TRUE(made.Build());
        ASSERT_TRUE(made.First(kImageObject)->GetBox(&b));
        EXPECT_NEAR(ToDouble(a.left), ToDouble(b.left), 0.01);
        EXPECT_NEAR(ToDouble(a.top), ToDouble(b.top), 0.01);
        EXPECT_NEAR(ToDouble(a.right), ToDouble(b.right), 0.01);
        EXPECT_NEAR(ToDouble(a.bottom), ToDouble(b.bottom), 0.01);
    }
}

std::string gCopiedLine;
bool KeepCopiedLine(const std::string& utf8)
{
    gCopiedLine = utf8;
    return true;
}

// A copy keeps the place and size the page shows the object at: pasted
// into another document, it draws as the page drew it (its clip with it),
// 10 points further right and down. The form it came from keeps what it
// draws where it was when it is written again.
TEST_F(ObjectEditsTest, CopiedObjectsPasteWhereAndAsLargeAsThePageDrewThem)
{
    SetTextClipboardWriter(&KeepCopiedLine);
    const AVDoc av = State().activeDoc;
    const struct {
        const char* name;
        std::string source;
        std::string pasted;  // the copies as the pasted page draws them
    } cases[] = {
        // The path's clip cuts it at 150 of its 200 units: 75 on the page.
        {"inside a scaled, nested form", FormFigurePdf("40 0 0 40 0 0", "0 0 150 100 re W n"),
         "q 0 0 1 rg 315 400 75 50 re f Q q 40 0 0 40 365 450 cm /Im0 Do Q BT /F1 10 Tf 330 515 Td (Figure 2) Tj ET\n"},
        {"on the page under a clip", ObjectPagePdf(std::string(kRedImage) + "q 300 500 75 80 re W n " + kBluePath + "Q\n"),
         "q 100 0 0 100 82 490 cm /Im0 Do Q 0 0 1 rg 310 490 75 80 re f\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            ObjectToolDoc doc(c.source);
            ASSERT_TRUE(doc.Build());
            auto* selection = new CVqObjectSelection(av, 0);
            for (auto& e : doc.Entries())
                selection->Add(e.get());
            ASSERT_TRUE(SetObjectSelection(selection));
            ASSERT_TRUE(CopySelectedObjects(av));
            VqAVDocClearSelection(av, 1);
            // The forms written again draw what they drew.
            for (auto& e : doc.Entries())
                ASSERT_TRUE(e->kind == kTextLine || e->WriteForms());
            CommitPageContent("Drag Objects");
            EXPECT_EQ(doc.DifferingPixels(SaveChecked(doc, "copied.pdf"), doc.Path()), 0);
        }
        ObjectToolDoc other(ObjectPagePdf(kHelloLine));
        ASSERT_TRUE(PasteObjects(av));
        EXPECT_EQ(other.DifferingPixels(SaveChecked(other, "pasted.pdf"),
                                        other.Write("wanted.pdf", ObjectPagePdf(kHelloLine + c.pasted))),
                  0);
        ReleasePageObjectList();
        FreeObjectClipboard();
    }
    SetTextClipboardWriter(nullptr);
}

// An image of 100 by 100 at (72, 500): a press on a handle dragged by
// (dx, dy) device pixels gives the matrix [a b c d h v].
TEST_F(ObjectEditsTest, ImageHandlesScaleRotateAndMoveAboutTheOppositeAnchor)
{
    const struct {
        const char* name;
        ASInt32 code;
        double px, py;  // the press, page space
        ASInt32 dx, dy;
        bool shift;  // held while dragging
        DMatrix wanted;
        ASInt32 cursor;
    } cases[] = {
        {"H1 bottom-left corner with Shift keeps the proportions", 2, 74, 502, -10, 30, true, {110, 0, 0, 110, 62, 490},
         kSizeNeSwCursor},
        {"H1 bottom-left corner follows the mouse", 2, 74, 502, -10, 30, false, {110, 0, 0, 130, 62, 470},
         kSizeNeSwCursor},
        {"H2 bottom edge", 3, 122, 502, 5, 20, false, {100, 0, 0, 120, 72, 480}, kSizeNsCursor},
        {"H3 bottom-right corner", 4, 170, 502, 20, 10, false, {120, 0, 0, 110, 72, 490}, kSizeNwSeCursor},
        {"H4 right edge changes the width only", 5, 170, 550, 30, 7, false, {130, 0, 0, 100, 72, 500}, kSizeWeCursor},
        {"H5 top-right corner with Shift keeps the bottom-left", 6, 170, 598, 20, -20, true, {120, 0, 0, 120, 72, 500},
         kSizeNeSwCursor},
        {"H6 top edge", 7, 122, 598, 0, -10, false, {100, 0, 0, 110, 72, 500}, kSizeNsCursor},
        {"H7 top-left corner", 8, 74, 598, -20, -20, false, {120, 0, 0, 120, 52, 500}, kSizeNwSeCursor},
        {"H8 left edge", 9, 74, 550, -25, 0, false, {125, 0, 0, 100, 47, 500}, kSizeWeCursor},
        {"rotation a quarter turn clockwise about the centre", 10, 122, 612, 100, 62, false,
         {0, -100, 100, 0, 72, 600}, -1},
        {"inside moves", 1, 100, 550, 40, 10, false, {100, 0, 0, 100, 112, 490}, kSizeAllCursor},
        {"inside without a move changes nothing", 1, 100, 550, 0, 0, false, {100, 0, 0, 100, 72, 500},
         kSizeAllCursor},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        State().modifiers = c.shift ? 1 : 0;
        ObjectToolDoc doc(ObjectPagePdf(kRedImage));
        ASSERT_TRUE(doc.Build());
        const std::size_t drawn = State().drawn.size();
        CVqImageSelection* s = SelectImage(State().activeDoc, 0, doc.First(kImageObject));
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(State().drawn.size() - drawn, 10u) << "eight handles, the rotation handle and the outline";
        const QuadPoint press = Device(c.px, c.py);
        ASSERT_EQ(s->HandleHitTest(press.x, press.y), c.code);
        State().log.clear();
        s->SetCursor(press.x, press.y);
        if (c.cursor >= 0)
            EXPECT_EQ(State().log, std::vector<std::string>{"cursor " + std::to_string(c.cursor)});
        else
            EXPECT_EQ(State().log, std::vector<std::string>{"cursor picture 0"});
        State().mouseX = press.x;
        State().mouseY = press.y;
        State().trackPoints = {{press.x + c.dx, press.y + c.dy}};
        const ASInt32 end = c.code == kHitRotation ? s->DragRotation(FakeView()) : s->DragHandle(FakeView(), c.code);
        EXPECT_EQ(end, kAVTrackMouseReleased);
        EXPECT_TRUE(State().outlines.empty());
        s->ApplyTransform(FakeView(), c.code);
        const DMatrix m = MatrixOf(doc.First(kImageObject));
        const double slack = c.code == kHitRotation ? 1.0 : 0.01;  // the rubber band is whole pixels
        EXPECT_NEAR(m.a, c.wanted.a, slack);
        EXPECT_NEAR(m.b, c.wanted.b, slack);
        EXPECT_NEAR(m.c, c.wanted.c, slack);
        EXPECT_NEAR(m.d, c.wanted.d, slack);
        EXPECT_NEAR(m.h, c.wanted.h, slack);
        EXPECT_NEAR(m.v, c.wanted.v, slack);
        // A handle let go where it was pressed records nothing.
        EXPECT_EQ(GroupTitles(), c.dx == 0 && c.dy == 0 ? std::vector<std::string>{}
                                                         : std::vector<std::string>{"Transform Image"});
        SaveChecked(doc, "transformed.pdf");
    }
    State().modifiers = 0;
}

TEST_F(ObjectEditsTest, EscapeAndDegenerateOutlinesLeaveFiniteMatrices)
{
    // Escape in the middle of a drag: the outline springs back, and the
    // transform changes nothing.
    {
        ObjectToolDoc doc(ObjectPagePdf(kRedImage));
        ASSERT_TRUE(doc.Build());
        CVqImageSelection* s = SelectImage(State().activeDoc, 0, doc.First(kImageObject));
        ASSERT_NE(s, nullptr);
        const QuadPoint press = Device(170, 598);
        State().mouseX = press.x;
        State().mouseY = press.y;
        State().trackPoints = {{press.x + 40, press.y - 40}};
        State().trackEnd = kAVTrackMouseCancelled;
        EXPECT_EQ(s->DragHandle(FakeView(), 6), kAVTrackMouseCancelled);
        EXPECT_EQ(s->work, s->saved);
        EXPECT_TRUE(State().outlines.empty());
        State().trackEnd = kAVTrackMouseReleased;
    }
    // Images without width or height, lines and a dot: every handle, the
    // written page read back by the core and by qpdf.
    // A path's axis without extent keeps its scale of 1 under any handle.
    const struct {
        const char* name;
        std::string content;
        ASInt32 kind;
        bool keepsWidth, keepsHeight;
    } cases[] = {
        {"an image 0 wide", "q 0 0 0 10 100 100 cm /Im0 Do Q", kImageObject, false, false},
        {"an image 10 wide and 0 high", "q 10 0 0 0 100 100 cm /Im0 Do Q", kImageObject, false, false},
        {"a horizontal line", "0 G 0 w 100 400 m 300 400 l S", kPathObject, false, true},
        {"a vertical line", "0 G 0 w 100 200 m 100 400 l S", kPathObject, true, false},
        {"a dot", "0 G 0 w 100 400 m 100 400 l S", kPathObject, true, true},
    };
    for (const auto& c : cases) {
        for (ASInt32 code = kHitInside; code <= kHitRotation; ++code) {
            SCOPED_TRACE(std::string(c.name) + " code " + std::to_string(code));
            ObjectToolDoc doc(ObjectPagePdf(c.content));
            ASSERT_TRUE(doc.Build());
            CVqPageObject* entry = doc.First(c.kind);
            ASSERT_NE(entry, nullptr);
            ASFixedRect box{};
            entry->GetBox(&box);
            const QuadPoint at = Device(box.right / 65536.0, box.top / 65536.0);
            State().mouseX = at.x;
            State().mouseY = at.y;
            State().trackPoints = {{at.x + 30, at.y - 20}};
            if (c.kind == kImageObject) {
                CVqImageSelection* s = SelectImage(State().activeDoc, 0, entry);
                ASSERT_NE(s, nullptr);
                code == kHitRotation ? s->DragRotation(FakeView()) : s->DragHandle(FakeView(), code);
                s->ApplyTransform(FakeView(), code);
            } else {
                CVqPathSelection* s = SelectPath(State().activeDoc, 0, entry);
                ASSERT_NE(s, nullptr);
                code == kHitRotation ? s->DragRotation(FakeView()) : s->DragHandle(FakeView(), code);
                s->ApplyTransform(FakeView(), code);
            }
            const DMatrix m = MatrixOf(entry);
            for (double v : {m.a, m.b, m.c, m.d, m.h, m.v})
                EXPECT_TRUE(std::isfinite(v) && std::fabs(v) < 10000) << v;
            if (code != kHitRotation) {
                if (c.keepsWidth) {
                    EXPECT_EQ(m.a, 1);
                }
                if (c.keepsHeight) {
                    EXPECT_EQ(m.d, 1);
                }
            }
            const std::string saved = SaveChecked(doc, "degenerate.pdf");
            ReleasePageObjectList();
            const PDDoc reread = ObjectToolDoc::Open(saved);
            ASSERT_NE(reread, nullptr);
            EXPECT_TRUE(BuildPageObjectListOf(reread, 0));
            EXPECT_EQ(PageObjects().entries.size(), 1u);
            ReleasePageObjectList();
            VqPDDocClose(reread);
        }
    }
}

TEST_F(ObjectEditsTest, PathHandlesScaleAboutTheOppositeEdgeAndRotateAboutTheCentre)
{
    const struct {
        const char* name;
        ASInt32 code;
        double px, py;
        ASInt32 dx, dy;
        bool shift;          // held while dragging
        std::string wanted;  // the path as drawn after, over the same page
    } cases[] = {
        {"H4 right middle scales the width only, the left edge stays", 5, 398, 540, 100, 9, false,
         "0 0 1 rg 300 500 200 80 re f"},
        {"H5 top-right corner with Shift keeps the bottom-left and the proportions", 6, 398, 578, 50, -20, true,
         "0 0 1 rg 300 500 150 120 re f"},
        {"H5 top-right corner follows the mouse", 6, 398, 578, 50, -20, false, "0 0 1 rg 300 500 150 100 re f"},
        {"H1 bottom-left corner with Shift keeps the top-right", 2, 302, 502, -100, 0, true,
         "0 0 1 rg 200 420 200 160 re f"},
        {"a move", 1, 350, 540, -50, 20, false, "0 0 1 rg 250 480 100 80 re f"},
        {"a press on the rotation handle alone changes nothing", 10, 350, 590, 0, 0, false, kBluePath},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        State().modifiers = c.shift ? 1 : 0;
        ObjectToolDoc doc(ObjectPagePdf(kBluePath));
        ASSERT_TRUE(doc.Build());
        CVqPathSelection* s = SelectPath(State().activeDoc, 0, doc.First(kPathObject));
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->points.size(), 4u) << "a rectangle marks its four corners";
        const QuadPoint press = Device(c.px, c.py);
        ASSERT_EQ(s->HandleHitTest(press.x, press.y), c.code);
        State().mouseX = press.x;
        State().mouseY = press.y;
        State().trackPoints = {{press.x + c.dx, press.y + c.dy}};
        c.code == kHitRotation ? s->DragRotation(FakeView()) : s->DragHandle(FakeView(), c.code);
        s->ApplyTransform(FakeView(), c.code);
        EXPECT_EQ(GroupTitles(), c.dx == 0 && c.dy == 0 ? std::vector<std::string>{}
                                                         : std::vector<std::string>{"Transform Path"});
        EXPECT_EQ(doc.DifferingPixels(SaveChecked(doc, "path.pdf"), doc.Write("w.pdf", ObjectPagePdf(c.wanted))), 0);
    }
    State().modifiers = 0;
    // A quarter turn about the box's centre (350, 540): the 100 by 80 box
    // becomes 80 by 100 about the same centre.
    ObjectToolDoc doc(ObjectPagePdf(kBluePath));
    ASSERT_TRUE(doc.Build());
    CVqPathSelection* s = SelectPath(State().activeDoc, 0, doc.First(kPathObject));
    ASSERT_NE(s, nullptr);
    const QuadPoint centre = Device(350, 540);
    State().mouseX = centre.x;
    State().mouseY = centre.y - 60;
    State().trackPoints = {{centre.x + 60, centre.y}};
    s->DragRotation(FakeView());
    EXPECT_NEAR(s->angle, 3.141592653589793 / 2, 1e-9);
    s->ApplyTransform(FakeView(), kHitRotation);
    ASFixedRect box{};
    ASSERT_TRUE(doc.First(kPathObject)->GetBox(&box));
    EXPECT_NEAR(box.left / 65536.0, 310, 0.01);
    EXPECT_NEAR(box.right / 65536.0, 390, 0.01);
    EXPECT_NEAR(box.bottom / 65536.0, 490, 0.01);
    EXPECT_NEAR(box.top / 65536.0, 590, 0.01);
    SaveChecked(doc, "turned.pdf");
}

TEST_F(ObjectEditsTest, APathOfFiveThousandPointsKeepsThemAllWhenScaled)
{
    // A zig-zag band from x 100 to 300, 5,000 points, filled.
    std::string path = "0 0 1 rg 100 300 m\n";
    for (int i = 1; i < 4999; ++i)
        path += std::to_string(100 + i * 200.0 / 4999) + (i % 2 ? " 500 l\n" : " 300 l\n");
    path += "300 300 l h f\n";
    ObjectToolDoc doc(ObjectPagePdf(path));
    ASSERT_TRUE(doc.Build());
    CVqPathSelection* s = SelectPath(State().activeDoc, 0, doc.First(kPathObject));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->points.size(), 4999u + 1u);
    // The right middle handle 200 pixels out: twice as wide about x = 100.
    const QuadPoint press = Device(298, 400);
    ASSERT_EQ(s->HandleHitTest(press.x, press.y), 5);
    State().mouseX = press.x;
    State().mouseY = press.y;
    State().trackPoints = {{press.x + 200, press.y}};
    s->DragHandle(FakeView(), 5);
    s->ApplyTransform(FakeView(), 5);
    const std::string saved = SaveChecked(doc, "big.pdf");
    const std::string wanted = doc.Write("wanted.pdf", ObjectPagePdf("q 2 0 0 1 -100 0 cm " + path + "Q\n"));
    EXPECT_EQ(doc.DifferingPixels(saved, wanted), 0);
}

TEST(ObjectToolShapes, PolygonsHoldTheirEdgesByEitherRule)
{
    // A five-pointed star drawn in one stroke: its centre is inside by the
    // winding rule and outside by even-odd.
    const QuadPoint star[] = {{50, 0}, {79, 90}, {2, 35}, {98, 35}, {21, 90}};
    const QuadPoint square[] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    const QuadPoint line[] = {{0, 0}, {10, 10}};
    const struct {
        const char* name;
        const QuadPoint* points;
        int count;
        ASInt32 x, y;
        bool winding, evenOdd;
    } cases[] = {
        {"star centre", star, 5, 50, 50, true, false},
        {"star point", star, 5, 50, 10, true, true},
        {"outside the star", star, 5, 5, 80, false, false},
        {"square inside", square, 4, 5, 5, true, true},
        {"square corner", square, 4, 10, 10, true, true},
        {"square edge", square, 4, 0, 7, true, true},
        {"just outside the square", square, 4, 11, 5, false, false},
        {"on a two-point polygon", line, 2, 5, 5, true, true},
        {"beside it", line, 2, 5, 6, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PointInPolygon(c.points, c.count, c.x, c.y, FillRule::Winding), c.winding);
        EXPECT_EQ(PointInPolygon(c.points, c.count, c.x, c.y, FillRule::EvenOdd), c.evenOdd);
    }
}

TEST(ObjectToolShapes, CornerCursorsTurnWithTheOutlineIn45DegreeSectors)
{
    // The x edge from (0, 0) toward the angle (counter-clockwise on the
    // screen), and the cursor of each handle H1 to H8.
    const struct {
        double degrees;
        std::vector<ASInt32> cursors;
    } cases[] = {
        {0, {228, 230, 231, 229, 228, 230, 231, 229}},
        {20, {228, 230, 231, 229, 228, 230, 231, 229}},
        {30, {230, 231, 229, 228, 230, 231, 229, 228}},
        {90, {231, 229, 228, 230, 231, 229, 228, 230}},
        {135, {229, 228, 230, 231, 229, 228, 230, 231}},
        {180, {228, 230, 231, 229, 228, 230, 231, 229}},
        {-45, {229, 228, 230, 231, 229, 228, 230, 231}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.degrees);
        const double r = c.degrees * 3.141592653589793 / 180;
        const QuadPoint c1{static_cast<ASInt32>(std::lround(1000 * std::cos(r))),
                           static_cast<ASInt32>(std::lround(-1000 * std::sin(r)))};
        std::vector<ASInt32> got;
        for (ASInt32 code = 2; code <= 9; ++code)
            got.push_back(HandleSizingCursor(QuadPoint{0, 0}, c1, code));
        EXPECT_EQ(got, c.cursors);
    }
    EXPECT_EQ(HandleSizingCursor({0, 0}, {10, 0}, 1), kArrowCursor);
}

TEST_F(ObjectEditsTest, DraggedRectanglesFollowThePlayedMouseUntilReleaseOrEscape)
{
    const std::vector<ASFixedRect> rects = {{100 << 16, 200 << 16, 150 << 16, 150 << 16},
                                            {300 << 16, 400 << 16, 320 << 16, 380 << 16}};
    const QuadPoint press = Device(120, 180);
    State().trackPoints = {{press.x + 5, press.y + 5}, {press.x + 30, press.y - 12}};
    plugshell::RectDrag d = plugshell::TrackDragRects(FakeView(), press.x, press.y, rects);
    EXPECT_EQ(d.end, kAVTrackMouseReleased);
    EXPECT_EQ(d.dx, 30 << 16);
    EXPECT_EQ(d.dy, 12 << 16);
    EXPECT_TRUE(State().outlines.empty());

    State().trackEnd = kAVTrackMouseCancelled;
    d = plugshell::TrackDragRects(FakeView(), press.x, press.y, rects);
    EXPECT_EQ(d.end, kAVTrackMouseCancelled);
    EXPECT_EQ(d.dx, 0);
    EXPECT_EQ(d.dy, 0);
    EXPECT_TRUE(State().outlines.empty());
}

}  // namespace

}  // namespace plugintest::object_edits_test
