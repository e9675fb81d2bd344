// Every kind of annotation the program makes, printed to a file with each
// Print choice: the comments made with the program's own tools and the
// display's mouse and keys, the form's fields filled as Formwise fills them,
// a squiggly underline and a caret from the file, and two rectangles whose
// flags keep them off paper. Each one's box on paper is held against its
// box in poppler's drawing of the saved file, and whether it prints at all
// against the choice and its flags; nothing may print anywhere else. The
// measured table goes to the test's output, the page with the comments to
// build-asan/screenshots/VeltoPDF-printed-kinds.png.

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include <wx/radiobut.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include "formfiller/viewer/fields/FormFields.h"
#include "host/dialogs/CVqPrintDlgModel.h"
#include "host/dialogs/ui/CVqActionDlgs.h"
#include "tests/gui/CommentToolCheck.h"
#include "tests/host/PrintSupport.h"

namespace {

using namespace vq::hft;
namespace ff = vq::formfields;

// These name places in the ribbon and go to Choose around a tool's own element: the panel first,
// the element that holds the tool last.
constexpr const char* kPkPanel = "AVRibbon:Review:Comment";
constexpr const char* kPkDrawing = "AVRibbon:Review:Comment:DrawingTools:Default";
constexpr const char* kPkHighlight = "AVRibbon:Review:Comment:Highlight";
constexpr const char* kPkPencil = "AVRibbon:Review:Comment:PencilTools:Default";
constexpr int kPkLinkScriptTimer = 4391;

// Two pages of 612 x 792. The first carries invisible words for the text
// markup tools, so that only what the comments draw shows; the second a
// form with a field of each kind, none filled, and a squiggly underline and
// a caret drawn in page space, their boxes where they stand with a Matrix
// that moves them back, as the program writes its shapes.
std::string PkFixturePdf()
{
    // Object numbers are written by hand and refer to each other: the fields and their widgets are
    // 20 to 28, their appearances 30 to 32, the two markups 40 and 42 with appearances 41 and 43.
    // A new field has to be listed in the catalog's Fields and its widget in the second page's
    // Annots.
    vqtest::PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [20 0 R 21 0 R 22 0 R 23 0 R 26 0 R 27 0 R "
                "28 0 R] /DA (/Helv 12 Tf 0 g) /DR << /Font << /Helv 5 0 R >> >> >> >>");
    b.Object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>");
    b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 6 0 R "
                "/Resources << /Font << /F1 5 0 R >> >> >>");
    b.Object(4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [20 0 R 21 0 R 22 0 R 24 0 R 25 0 R "
                "26 0 R 27 0 R 28 0 R 40 0 R 42 0 R] >>");
    b.Object(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    std::string words;
    // 3 Tr selects the text mode that paints nothing, while the words stay in the page for the
    // markup tools to find. The first line becomes "BT 3 Tr /F1 12 Tf 72 750 Td (Highlighted words
    // on a line) Tj ET", with its baseline at y = 750.
    for (const char* line : {"750 Td (Highlighted words on a line)", "720 Td (Crossed out words on a line)",
                             "690 Td (Underlined words on a line)"})
        words += std::string("BT 3 Tr /F1 12 Tf 72 ") + line + " Tj ET\n";
    b.Stream(6, "", words);
    // F 4 is the Print flag. Without it the check at the end would expect the widget to stay off
    // paper.
    const std::string widget = "/Type /Annot /Subtype /Widget /F 4 /P 4 0 R /DA (/Helv 12 Tf 0 g) ";
    b.Object(20, "<< " + widget + "/FT /Tx /T (name) /Rect [72 700 272 720] >>");
    // Ff 16777216 is 2 to the 24th, the comb flag, which needs a MaxLen: six cells share the 180
    // points of width, 30 points each.
    b.Object(21, "<< " + widget + "/FT /Tx /T (code) /Ff 16777216 /MaxLen 6 /Rect [72 650 252 670] >>");
    b.Object(22, "<< " + widget + "/FT /Btn /T (agree) /Rect [72 600 90 618] /V /Off /AS /Off >>");
    // The group is a field without a box of its own, so it stands in Fields but not in Annots; its
    // two widgets do the reverse. Ff 49152 is 32768 (radio) plus 16384 (one button stays chosen).
    // The buttons' on states, A and B, differ in name and share one appearance.
    b.Object(23, "<< /FT /Btn /T (choice) /Ff 49152 /V /Off /Kids [24 0 R 25 0 R] >>");
    b.Object(24, "<< " + widget + "/Parent 23 0 R /Rect [72 550 90 568] /AS /Off /AP << /N << /A 30 0 R /Off 31 0 R "
                                 ">> >> >>");
    b.Object(25, "<< " + widget + "/Parent 23 0 R /Rect [110 550 128 568] /AS /Off /AP << /N << /B 30 0 R /Off 31 "
                                 "0 R >> >> >>");
    // Ff 131072 marks a choice field as a combo box; the next field has no such flag and is
    // therefore a list box.
    b.Object(26, "<< " + widget + "/FT /Ch /T (pick) /Ff 131072 /Opt [(Red) (Green) (Blue)] /Rect [72 500 272 520] >>");
    b.Object(27, "<< " + widget + "/FT /Ch /T (colours) /Opt [(Cyan) (Magenta) (Yellow)] /Rect [72 400 272 470] >>");
    b.Object(28, "<< " + widget + "/FT /Btn /T (press) /Ff 65536 /Rect [320 700 420 730] /AP << /N 32 0 R >> >>");
    b.Stream(30, "/Type /XObject /Subtype /Form /BBox [0 0 18 18]", "0 g 4 4 10 10 re f");
    // The Off appearance is empty on purpose: a button not chosen draws nothing, and the
    // comparison must accept an empty box on both sides.
    b.Stream(31, "/Type /XObject /Subtype /Form /BBox [0 0 18 18]", "");
    b.Stream(32, "/Type /XObject /Subtype /Form /BBox [0 0 100 30] /Resources << /Font << /Helv 5 0 R >> >>",
             "0.8 g 0 0 100 30 re f BT /Helv 12 Tf 0 g 30 10 Td (Press) Tj ET");
    b.Object(40, "<< /Type /Annot /Subtype /Squiggly /F 4 /C [0 0.6 0] /Rect [320 600 520 620] "
                 "/QuadPoints [320 620 520 620 320 600 520 600] /AP << /N 41 0 R >> >>");
    // The strokes are in page coordinates. The Matrix takes the corner 320,600 to 0,0, and fitting
    // the result to the Rect takes it back; a renderer that applied just one of the two steps
    // would put the line elsewhere.
    b.Stream(41, "/Type /XObject /Subtype /Form /BBox [320 600 520 620] /Matrix [1 0 0 1 -320 -600]",
             "0 0.6 0 RG 1.5 w 320 603 m 330 608 l 340 603 l 350 608 l 360 603 l 370 608 l "
             "380 603 l 390 608 l 400 603 l 410 608 l 420 603 l 430 608 l 440 603 l 450 608 l 460 603 l "
             "470 608 l 480 603 l 490 608 l 500 603 l 510 608 l 520 603 l S");
    b.Object(42, "<< /Type /Annot /Subtype /Caret /F 4 /C [0 0 1] /Rect [320 550 340 570] /AP << /N 43 0 R >> >>");
    b.Stream(43, "/Type /XObject /Subtype /Form /BBox [320 550 340 570] /Matrix [1 0 0 1 -320 -550]",
             "0 0 1 rg 320 550 m 330 570 l 340 550 l f");
    b.Section("/Root 1 0 R");
    return b.Bytes();
}

// The annotation of a page made last, Popups left out.
CosObj PkNewest(PDDoc pd, ASInt32 pageIndex)
{
    // Takes the last entry of the page's annotations that is no Popup, so it has to be called
    // before the next comment is drawn. A page with none gives a null object.
    const PDPage page = VqPDDocAcquirePage(pd, pageIndex);
    CosObj newest = VqCosNewNull();
    for (ASInt32 i = 0; i < VqPDPageGetNumAnnots(page); ++i)
        if (VqPDAnnotGetSubtype(VqPDPageGetAnnot(page, i)) != VqASAtomFromString("Popup"))
            newest = VqPDPageGetAnnot(page, i);
    VqPDPageRelease(page);
    return newest;
}

// A key that is missing or holds something other than a name gives an empty string, so callers can
// compare the result without checking first.
std::string PkName(CosObj annot, const char* key)
{
    const CosObj v = VqCosDictGet(annot, VqASAtomFromString(key));
    return VqCosObjGetType(v) == CosName ? VqASAtomGetString(VqCosNameValue(v)) : "";
}

// The row's name for an annotation of the saved file.
std::string PkKindOf(CosObj annot, const std::vector<ff::FieldWidget>& fields)
{
    const std::string subtype = PkName(annot, "Subtype");
    const std::string intent = PkName(annot, "IT");
    if (subtype == "Widget") {
        // The widget is matched by object, not by name, since both radio buttons belong to one
        // field. Whether a button counts as chosen comes from the list passed in, which must
        // therefore be read after the form was filled.
        for (const ff::FieldWidget& w : fields) {
            if (!VqCosObjEqual(w.widget, annot))
                continue;
            switch (w.kind) {
            case ff::FieldKind::Text: return w.comb ? "comb field" : "text field";
            case ff::FieldKind::CheckBox: return "check box";
            case ff::FieldKind::Radio: return w.on ? "radio button, chosen" : "radio button, not chosen";
            case ff::FieldKind::Combo: return "combo box";
            case ff::FieldKind::List: return "list box";
            case ff::FieldKind::PushButton: return "push button (the file's)";
            case ff::FieldKind::Signature: return "signature field";
            }
        }
        return "widget";
    }
    static const std::map<std::string, std::string> names = {
        {"Text", "note"},          {"Highlight", "highlight"},    {"Underline", "underline"},
        {"StrikeOut", "strike-out"}, {"Squiggly", "squiggly (the file's)"}, {"Caret", "caret (the file's)"},
        {"Circle", "oval"},        {"PolyLine", "polyline"},      {"Ink", "pencil"},
        {"FreeText", "text box"},  {"Stamp", "stamp"},            {"FileAttachment", "file attachment"},
        {"Link", "link"}};
    if (subtype == "Square") {
        // Hidden (2) is tested before Print (4), because the hidden rectangle carries both: 6
        // gives "rectangle, hidden", 4 gives "rectangle" and 0 gives "rectangle, print flag
        // clear".
        const ASInt32 flags = VqPDAnnotGetFlags(annot);
        return (flags & 2) ? "rectangle, hidden" : (flags & 4) ? "rectangle" : "rectangle, print flag clear";
    }
    // Two tools write the subtype Line and two write Polygon; the intent is what tells their
    // comments apart.
    if (subtype == "Line")
        return intent == "LineArrow" ? "arrow" : "line";
    if (subtype == "Polygon")
        return intent == "PolygonCloud" ? "cloud" : "polygon";
    const auto found = names.find(subtype);
    return found == names.end() ? subtype : found->second;
}

// An empty box is written as "-", the table's sign for nothing drawn. The buffer is ample: four
// ints of at most 11 characters and the 5 characters between them make 49.
std::string PkBoxText(const vqtest::PixelBox& b)
{
    if (b.Empty())
        return "-";
    char text[64];
    std::snprintf(text, sizeof text, "%d-%d x %d-%d", b.left, b.right, b.top, b.bottom);
    return text;
}

// Two empty boxes agree and an empty one never agrees with a drawn one, whatever the tolerance.
// Otherwise each edge is held on its own: with tolerance 3, 72-172 agrees with 74-175 but not with
// 72-176.
bool PkNear(const vqtest::PixelBox& a, const vqtest::PixelBox& b, int tolerance)
{
    if (a.Empty() || b.Empty())
        return a.Empty() == b.Empty();
    return std::abs(a.left - b.left) <= tolerance && std::abs(a.right - b.right) <= tolerance &&
           std::abs(a.top - b.top) <= tolerance && std::abs(a.bottom - b.bottom) <= tolerance;
}

class MainProgramPrintedKinds : public guitest::CommentToolCheck {
protected:
    // The base class comes first. The plug-ins, the form and the file to attach are then in place
    // before the test opens its session. Each ofstream is a temporary, so its file is written out
    // and closed when the statement ends.
    void SetUp() override
    {
        guitest::CommentToolCheck::SetUp();
        guitest::InstallPlugIns(dir.path(), {"V5Stamper", "V5Links"});
        std::ofstream(file, std::ios::binary | std::ios::trunc) << PkFixturePdf();
        std::ofstream(dir.path() / "data.txt") << "attached\n";
    }
};

// The work runs in a fixed order: comments on the first page, the form on the second, one save,
// three print jobs, then the comparison. Each annotation's ink is found as the pixels that differ
// from the page drawn without annotations, once for the saved file and once for each job, and
// these boxes are compared. The choice and the flags alone decide whether a box is expected on
// paper.
TEST_F(MainProgramPrintedKinds, EveryKindPrintsWherePopplerDrawsItAndOnlyWithItsChoiceAndFlags)
{
    if (!vqtest::HavePdftoppm() || vqtest::CommandOutput("qpdf --version 2>/dev/null").empty())
        GTEST_SKIP() << "pdftoppm or qpdf is not installed";
    guitest::CommentSession s(dir.path(), file);
    ASSERT_TRUE(s.Ready());
    // The whole page on the screen: every tool works inside it.
    s.run.ui.Frame()->SetSize(wxGetClientDisplayRect());
    s.Repaint();
    const PDDoc pd = s.Doc()->GetPDDoc();
    s.ShowReviewTab();

    // Text markup over the invisible lines.
    const struct {
        const char* element;
        double y;
    } markups[] = {{"AVRibbon:Review:Comment:Highlight:Highlight", 754},
                   {"AVRibbon:Review:Comment:Highlight:CrossOut", 724},
                   {"AVRibbon:Review:Comment:Highlight:Underline", 694}};
    // Each drag runs 4 points above its line's baseline, 754 over 750 for the first, so that it
    // passes through the 12 point letters and not beneath them.
    for (const auto& m : markups) {
        SCOPED_TRACE(m.element);
        ASSERT_TRUE(s.Choose(kPkPanel, m.element, kPkHighlight));
        s.Drag(74, m.y, 300, m.y);
    }
    // Shapes dragged, the last two rectangles kept off paper by their flags.
    const struct {
        const char* element;
        double x1, y1, x2, y2;
        ASInt32 flags;  // set afterwards, or -1
    } drags[] = {
        {"AVRibbon:Review:Comment:DrawingTools:Square", 72, 640, 172, 580, -1},
        {"AVRibbon:Review:Comment:DrawingTools:Circle", 220, 640, 320, 580, -1},
        {"AVRibbon:Review:Comment:DrawingTools:Line", 370, 640, 450, 580, -1},
        {"AVRibbon:Review:Comment:DrawingTools:Arrow", 500, 580, 570, 640, -1},
        {"AVRibbon:Review:Comment:DrawingTools:Square", 300, 160, 380, 100, 0},
        {"AVRibbon:Review:Comment:DrawingTools:Square", 430, 160, 510, 100, 6},
    };
    for (const auto& d : drags) {
        SCOPED_TRACE(d.element);
        ASSERT_TRUE(s.Choose(kPkPanel, d.element, kPkDrawing));
        s.Drag(d.x1, d.y1, d.x2, d.y2);
        // The flags go on straight after the drag, while the rectangle is still the newest
        // annotation. -1 leaves those the program gave it; 0 clears the Print flag, and 6 is
        // Hidden (2) with Print (4), so that being hidden is what keeps it off paper.
        if (d.flags >= 0)
            VqPDAnnotSetFlags(PkNewest(pd, 0), d.flags);
    }
    // Shapes placed vertex by vertex, finished with a double click.
    const struct {
        const char* element;
        std::vector<std::pair<double, double>> vertices;
    } placed[] = {
        {"AVRibbon:Review:Comment:DrawingTools:Polygon", {{72, 510}, {160, 515}, {150, 430}, {80, 440}}},
        {"AVRibbon:Review:Comment:DrawingTools:Cloud", {{230, 500}, {320, 505}, {310, 440}, {240, 445}}},
        {"AVRibbon:Review:Comment:DrawingTools:PolyLine", {{380, 510}, {420, 440}, {460, 510}, {500, 440}}},
    };
    for (const auto& p : placed) {
        SCOPED_TRACE(p.element);
        ASSERT_TRUE(s.Choose(kPkPanel, p.element, kPkDrawing));
        // Stops one short of the end: the last vertex is set by the double click that finishes the
        // shape. Of four vertices, three are clicked here.
        for (std::size_t i = 0; i + 1 < p.vertices.size(); ++i)
            s.Click(p.vertices[i].first, p.vertices[i].second);
        wxUIActionSimulator person;
        // The double click lands wherever the pointer is, so the pointer is moved first and the
        // move given time to arrive.
        person.MouseMove(s.ScreenOf(p.vertices.back().first, p.vertices.back().second));
        guitest::Settle();
        person.MouseDblClick();
        guitest::Settle();
    }
    // A pencil stroke.
    ASSERT_TRUE(s.Choose(kPkPanel, "AVRibbon:Review:Comment:PencilTools:Ink", kPkPencil));
    s.Drag(72, 370, 170, 300);
    // A text box typed in place, ended by a click beside it.
    const AVTool textBox = VqAVAppGetToolByType(VqASAtomFromString("FreeText"));
    ASSERT_NE(textBox, nullptr);
    VqAVDocSetActiveTool(s.Doc()->Handle(), textBox, 1);
    // This click places the box, and the simulated keys that follow go to whatever has the
    // keyboard focus, hence the Settle before the click that ends the typing.
    s.Click(220, 370);
    wxUIActionSimulator().Text("Typed box");
    guitest::Settle();
    s.Click(560, 120);
    // The first standard stamp from the gallery.
    vq::ui::KitElement* gallery = s.KitOf(kPkPanel, "AVRibbon:Review:Comment:Stamp");
    ASSERT_NE(gallery, nullptr);
    // The popup is looked up only once the gallery has dropped down, and choosing a stamp places
    // nothing yet: the click on the page after it does.
    s.run.ui.Frame()->Ribbon()->DropDown(*gallery);
    vq::ui::RibbonGalleryPopup* popup = s.ShownGalleryPopup();
    ASSERT_NE(popup, nullptr);
    popup->Choose(0);
    guitest::Settle();
    s.Click(460, 330);
    // A file attached where clicked.
    vq::ui::SetFileDialogHook([&](const vq::ui::FileDialogOptions&, std::vector<std::string>& paths) {
        // Stands for the user picking data.txt, which SetUp wrote.
        paths = {(dir.path() / "data.txt").string()};
        return true;
    });
    ASSERT_TRUE(s.Choose(kPkPanel, "AVRibbon:Review:Comment:AttachFile"));
    s.Click(520, 750);
    // Taken away again at once, so that no later file dialog is answered with data.txt.
    vq::ui::SetFileDialogHook({});
    // A link to the second page, drawn with the link tool.
    s.ShowTab("AVRibbon:Categories:Insert");
    ASSERT_TRUE(s.ChooseIn("AVRibbon:Categories:Insert", "AVRibbon:Panel:BookmarkLink",
                           "AVRibbon:Insert:BookmarkLink:Link"));
    {
        // Looks for a control inside a shown window with the given title, so that the same id in
        // another window is not taken for it. While the dialog is not up it returns null, and the
        // script's step has nothing to act on.
        const auto inDialog = [](const std::string& title, int id) -> wxWindow* {
            for (wxWindow* top : wxTopLevelWindows)
                if (top->IsShown() && top->GetLabel().utf8_string() == title)
                    if (wxWindow* w = wxWindow::FindWindowById(vq::ui::WxId(id), top))
                        return w;
            return nullptr;
        };
        guitest::Script script(kPkLinkScriptTimer);
        // The condition hands over the radio button it found, not the dialog, so OK is pressed on
        // the button's top-level parent. The dialog's default choice is kept.
        script.Then([&] { return inDialog("Create Link", 1007); },
                    [](wxWindow* radio) { guitest::Press(wxGetTopLevelParent(radio), vq::ui::kIdOk); });
        script.Then([] { return wxWindow::FindWindowById(vq::ui::WxId(CVqActionGoToDlg::kPage)); },
                    [](wxWindow* page) {
                        // ChangeValue sends no text event, unlike SetValue, so the page number
                        // counts only as what the field holds when OK is pressed.
                        dynamic_cast<wxTextCtrl*>(page)->ChangeValue("2");
                        guitest::Press(wxGetTopLevelParent(page), vq::ui::kIdOk);
                    });
        s.Drag(72, 240, 200, 200);
        // The dialogs need not be finished when the drag returns, so the test waits until both
        // steps have run before it goes on to the note.
        guitest::WaitWhile([&] { return !script.Done(); });
        ASSERT_TRUE(script.Done());
    }
    // A note at the pointer, last: its pop-up opens over the page.
    s.ShowReviewTab();
    wxUIActionSimulator().MouseMove(s.ScreenOf(400, 750));
    guitest::Settle();
    s.run.Send(CVqAVAppFrame::kCmdAddNote);
    s.Repaint();
    EXPECT_TRUE(guitest::KeepScreenshotShowing("VeltoPDF-printed-kinds"));

    // The form filled as Formwise fills it.
    std::vector<ff::FieldWidget> fields = ff::DocumentFieldWidgets(pd);
    // nth counts the widgets that share a name, from 0: field("choice", 1) passes over the first
    // radio button and returns the second. Each match lowers the lambda's own copy of nth, so
    // calls do not affect each other. An unknown name fails the test and returns an empty widget.
    const auto field = [&](const std::string& name, int nth = 0) {
        for (const ff::FieldWidget& w : fields)
            if (w.name == name && nth-- == 0)
                return w;
        ADD_FAILURE() << "no field " << name;
        return ff::FieldWidget{};
    };
    std::string error;
    EXPECT_TRUE(ff::SetTextValue(pd, field("name"), "Jane Doe", &error)) << error;
    // Six characters, as many as the field's MaxLen allows, so that every cell of the comb is
    // drawn.
    EXPECT_TRUE(ff::SetTextValue(pd, field("code"), "123456", &error)) << error;
    EXPECT_TRUE(ff::ToggleCheckBox(pd, field("agree"), &error)) << error;
    EXPECT_TRUE(ff::ChooseRadio(pd, field("choice", 1), &error)) << error;
    EXPECT_TRUE(ff::ChooseOption(pd, field("pick"), 1, &error)) << error;
    EXPECT_TRUE(ff::ChooseOption(pd, field("colours"), 2, &error)) << error;
    // The print model works on the open document and poppler on the file. Both must hold the same
    // comments and values, so nothing may change the document between this save and the printing.
    ASSERT_TRUE(s.Save());
    std::string said;
    EXPECT_TRUE(QpdfCheckPasses(file, &said)) << said;

    // Printed with each choice on paper the page's size.
    hosttest::FakePrinters printers;
    printers.printers = {{"Office", "", 0}};
    printers.defaultName = "Office";
    // Letter is 612 x 792 points, the size of the fixture's pages, so that a point of the page and
    // a point of the paper fall on the same pixel.
    printers.papers["Office"] = {hosttest::FakePrinters::Letter()};
    printers.keepFolder = dir.path().string();
    const struct {
        const char* name;
        ASInt32 what;
        std::vector<std::string> subtypes;  // what it prints besides the page; empty for all
    } choices[] = {{"Document", PrintOptions::kDocument, {"Widget"}},
                   {"Document & Markups", PrintOptions::kDocumentAndMarkups, {}},
                   {"Document & Stamps", PrintOptions::kDocumentAndStamps, {"Widget", "Stamp"}}};
    CVqPrintDlgModel model(*s.Doc(), printers);
    model.Initialise();
    // One model prints all three, each time with another choice. The jobs keep this order, and the
    // comparison relies on it: job k belongs to choice k.
    for (const auto& c : choices) {
        model.SetPrintWhat(c.what);
        ASSERT_TRUE(model.DoPrint()) << c.name;
    }
    ASSERT_EQ(printers.jobs.size(), 3u);

    // Poppler's drawing of the saved file, with and without annotations,
    // and of each printed file, at one pixel a point.
    const fs::path scratch = dir.path() / "pixels";
    // Read again because the first list is from before the form was filled, and the row names
    // depend on which radio button is on now.
    fields = ff::DocumentFieldWidgets(pd);
    std::vector<std::string> table;
    char line[512];
    // The column widths are those of the rows built below and have to change with them.
    std::snprintf(line, sizeof line, "%-28s %4s %3s  %-20s %-20s %-20s %-20s", "kind", "page", "F", "poppler, saved file",
                  choices[0].name, choices[1].name, choices[2].name);
    table.push_back(line);
    for (ASInt32 p = 0; p < 2; ++p) {
        vqtest::RgbImage shown, plain, printed[3];
        ASSERT_TRUE(vqtest::RenderPage(file.string(), p + 1, 72, scratch.string(), &shown));
        // The background for every comparison: whatever differs from it, in the saved file's
        // drawing or in a print, was painted by an annotation.
        ASSERT_TRUE(vqtest::RenderPage(file.string(), p + 1, 72, scratch.string(), &plain, "-hide-annotations"));
        for (int k = 0; k < 3; ++k) {
            ASSERT_TRUE(vqtest::RenderPage(printers.jobs[k].file, p + 1, 72, scratch.string(), &printed[k]));
            // Pixels are compared by position, which means something only between pictures of
            // equal size.
            ASSERT_EQ(printed[k].width, shown.width);
            ASSERT_EQ(printed[k].height, shown.height);
        }
        std::vector<vqtest::PixelBox> areas;
        const PDPage page = VqPDDocAcquirePage(pd, p);
        for (ASInt32 i = 0; i < VqPDPageGetNumAnnots(page); ++i) {
            const CosObj annot = VqPDPageGetAnnot(page, i);
            const std::string subtype = PkName(annot, "Subtype");
            if (subtype == "Popup")
                continue;
            const std::string kind = PkKindOf(annot, fields);
            SCOPED_TRACE(kind);
            ASFixedRect rect{};
            VqPDAnnotGetRect(annot, &rect);
            // Leaves room for ink just outside the rectangle and for a print that is slightly off.
            // Comments on a page must stand further apart than this, or one's ink would widen
            // another's box.
            const int margin = 8;
            // Rectangles are 16.16 fixed point with y upwards, pixels count downwards, and at 72
            // dpi a point is a pixel. The name field, [72 700 272 720], gives 72 - 8 = 64 to 272 +
            // 8 = 280 across and 792 - 720 - 8 = 64 to 792 - 700 + 8 = 100 down.
            const vqtest::PixelBox area{static_cast<int>(rect.left / 65536.0) - margin,
                                        shown.height - static_cast<int>(rect.top / 65536.0) - margin,
                                        static_cast<int>(rect.right / 65536.0) + margin,
                                        shown.height - static_cast<int>(rect.bottom / 65536.0) + margin};
            // Kept for kinds that must not print as well: their places are checked here,
            // everything else on the page by the pixel search below.
            areas.push_back(area);
            const vqtest::PixelBox want = vqtest::ChangedBox(shown, plain, area);
            const ASInt32 flags = VqPDAnnotGetFlags(annot);
            std::snprintf(line, sizeof line, "%-28s %4d %3d  %-20s", kind.c_str(), static_cast<int>(p + 1),
                          static_cast<int>(flags), PkBoxText(want).c_str());
            // Copied before the loop, which uses the same buffer again for each column.
            std::string row = line;
            for (int k = 0; k < 3; ++k) {
                SCOPED_TRACE(choices[k].name);
                const auto& kinds = choices[k].subtypes;
                const bool chosen = kinds.empty() || std::find(kinds.begin(), kinds.end(), subtype) != kinds.end();
                // All three must hold. A highlight with flags 4 is left out of "Document" by the
                // choice; the rectangles with flags 0 and 6 are left out of every job, the first
                // for want of the Print flag, the second because it is hidden.
                const bool prints = chosen && (flags & 4) && !(flags & 2);
                const vqtest::PixelBox got = vqtest::ChangedBox(printed[k], plain, area);
                // What prints is held against poppler's box and not merely required to show, so a
                // radio button that is off passes with both boxes empty.
                if (prints)
                    EXPECT_TRUE(PkNear(got, want, 3)) << "on paper " << PkBoxText(got) << ", poppler "
                                                      << PkBoxText(want);
                else
                    EXPECT_TRUE(got.Empty()) << "printed at " << PkBoxText(got);
                std::snprintf(line, sizeof line, " %-20s", PkBoxText(got).c_str());
                row += line;
            }
            table.push_back(row);
        }
        VqPDPageRelease(page);
        // Nothing prints outside the annotations' places.
        for (int k = 0; k < 3; ++k) {
            SCOPED_TRACE(choices[k].name);
            int stray = 0;
            // Starts inside out, so that the first stray pixel sets all four edges: one at x = 10,
            // y = 20 gives 10-11 x 20-21, right and bottom being one past the last pixel.
            vqtest::PixelBox strayBox{shown.width, shown.height, 0, 0};
            for (int y = 0; y < shown.height; ++y)
                for (int x = 0; x < shown.width; ++x) {
                    bool inside = false;
                    for (const vqtest::PixelBox& a : areas)
                        inside = inside || (x >= a.left && x < a.right && y >= a.top && y < a.bottom);
                    // Pixels in an annotation's area were judged above, and testing that first
                    // spares the comparison for them.
                    if (inside || vqtest::ChangedBox(printed[k], plain, {x, y, x + 1, y + 1}).Empty())
                        continue;
                    ++stray;
                    strayBox = {std::min(strayBox.left, x), std::min(strayBox.top, y), std::max(strayBox.right, x + 1),
                                std::max(strayBox.bottom, y + 1)};
                }
            EXPECT_EQ(stray, 0) << "page " << p + 1 << ": printed outside every annotation at "
                                << PkBoxText(strayBox);
        }
    }
    std::cout << "Boxes in pixels at 72 dpi, x left-right x y top-bottom of the page (\"-\": nothing drawn):\n";
    // A failed EXPECT does not end the test, so the table still appears with the measured boxes; a
    // failed ASSERT above leaves before it.
    for (const std::string& row : table)
        std::cout << row << "\n";
}

}  // namespace
