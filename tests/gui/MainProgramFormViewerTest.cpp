// The form filler's viewer control in a bare frame of the test's process,
// over the real core and renderer: the LibreOffice-made form filled with the
// display's own mouse and keys through the field tool, saved, and the saved
// file read by qpdf and poppler; then printed to a file. A text field takes
// the keys and the mouse of a text box.

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <wx/frame.h>
#include <wx/uiaction.h>

#include "Libraries/CoreBinding/CVqCoreBinding.h"
#include "core/hft/VqHFTCall.h"
#include "formfiller/viewer/ui/CFormViewerControlUi.h"
#include "host/viewer/CVqAVPageView.h"
#include "host/viewer/CVqAVRenderer.h"
#include "host/viewer/ui/CVqAVPageViewUi.h"
#include "platform/print/VqPrintDevice.h"
#include "platform/ui/VqUiIds.h"
#include "platform/ui/VqUiPageView.h"
#include "platform/ui/VqUiServices.h"
#include "tests/formwise/FieldForms.h"
#include "tests/gui/GuiTestSupport.h"
#include "tests/support/CommandOutput.h"
#include "tests/support/RenderCompare.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
namespace ff = vq::formfields;

constexpr unsigned kDragTimer = 4302;
using guitest::Settle;
using guitest::WaitWhile;

class MainProgramFormViewer : public guitest::GuiTest {
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        std::string error;
        ASSERT_TRUE(core_.LoadCore(VQ_TEST_BIN_DIR, &error)) << error;
        core_.CallInitializeApp();
        ASSERT_TRUE(core_.BindCoreTables(&error)) << error;
        ASSERT_TRUE(renderer_.Load(VQ_TEST_BIN_DIR, &error)) << error;
        renderer_.Bind();
        frame_ = new wxFrame(nullptr, wxID_ANY, "Form viewer", wxPoint(20, 20), wxSize(760, 900));
        control_ = new CFormViewerControlUi(renderer_);
        ASSERT_TRUE(control_->Create("MyClassName", "MyWindowName", 0, frame_->GetClientRect(), frame_,
                                     CFormViewerControl::kControlId));
        frame_->Bind(wxEVT_SIZE, [this](wxSizeEvent&) { control_->SetSize(frame_->GetClientSize()); });
        frame_->Show();
        frame_->Raise();
        WaitWhile([&] { return !frame_->IsShownOnScreen(); });
        Settle();
    }
    void TearDown() override
    {
        if (frame_)
            frame_->Destroy();
        Settle();
        renderer_.Unbind();
        GuiTest::TearDown();
    }

    CFormViewerControl& Control() { return control_->Control(); }
    CVqAVPageView& View() { return *Control().View(); }
    vq::ui::OverlayView* Canvas() { return control_->PageWindow()->Canvas(); }
    void Repaint()
    {
        Settle();
        Canvas()->Refresh();
        Canvas()->Update();
        Settle();
    }

    // The screen point of a point of the first page.
    wxPoint ScreenOf(double x, double y)
    {
        const ASFixedPoint p{static_cast<ASFixed>(x * 65536), static_cast<ASFixed>(y * 65536)};
        View().SetPageNum(0);
        ASInt32 dx = 0, dy = 0;
        View().PagePointToDevice(&p, &dx, &dy);
        const PageViewPage& r = *View().Record(0);
        const AVDevPoint scroll = View().GetScrollPosition();
        return Canvas()->ClientToScreen(wxPoint(r.x + dx - scroll.x, r.y + dy - scroll.y));
    }
    void Click(double x, double y)
    {
        wxUIActionSimulator person;
        person.MouseMove(ScreenOf(x, y));
        Settle();
        person.MouseClick();
        Settle();
    }
    ff::FieldWidget Field(const std::string& name)
    {
        for (const ff::FieldWidget& w : ff::DocumentFieldWidgets(Control().Document()))
            if (w.name == name)
                return w;
        ADD_FAILURE() << "no field " << name;
        return {};
    }
    std::string Value(const std::string& name) { return Field(name).value; }

    // A page rectangle (points, y up, on the first page at one pixel a
    // point) in our view and in poppler's drawing of file: the share of
    // pixels that differ beyond anti-aliasing (-1 when poppler cannot draw
    // it), and the dark pixels of each, since the comparison forgives
    // strokes a pixel wide, which is all small text and ticks are.
    struct Compared {
        double share = -1;
        int oursInk = 0;
        int theirsInk = 0;
    };
    Compared CompareInside(const ff::FieldRect& rect, const fs::path& file)
    {
        Compared result;
        Repaint();
        const wxImage shown = Canvas()->Compose();
        vqtest::RgbImage theirs;
        if (!vqtest::RenderPage(file.string(), 1, 72, (dir_.path() / "poppler").string(), &theirs))
            return result;
        const PageViewPage& r = *View().Record(0);
        const AVDevPoint scroll = View().GetScrollPosition();
        const int left = static_cast<int>(std::floor(rect.left)) - 2, right = static_cast<int>(std::ceil(rect.right)) + 2;
        const int top = theirs.height - static_cast<int>(std::ceil(rect.top)) - 2;
        const int bottom = theirs.height - static_cast<int>(std::floor(rect.bottom)) + 2;
        vqtest::RgbImage ours, part;
        ours.width = part.width = right - left;
        ours.height = part.height = bottom - top;
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x) {
                const int sx = r.x - scroll.x + x, sy = r.y - scroll.y + y;
                if (sx < 0 || sy < 0 || sx >= shown.GetWidth() || sy >= shown.GetHeight() || x < 0 || y < 0 ||
                    x >= theirs.width || y >= theirs.height)
                    return result;
                ours.pixels.insert(ours.pixels.end(), {shown.GetRed(sx, sy), shown.GetGreen(sx, sy), shown.GetBlue(sx, sy)});
                const unsigned char* p = theirs.At(x, y);
                part.pixels.insert(part.pixels.end(), {p[0], p[1], p[2]});
                // Ink inside the border only: the border is the page's own.
                const int inset = 4;
                if (x < left + inset || x >= right - inset || y < top + inset || y >= bottom - inset)
                    continue;
                auto dark = [](int r, int g, int b) { return r + g + b < 3 * 128; };
                result.oursInk += dark(shown.GetRed(sx, sy), shown.GetGreen(sx, sy), shown.GetBlue(sx, sy));
                result.theirsInk += dark(p[0], p[1], p[2]);
            }
        vqtest::EqualPartlyCovered(&ours, &part);
        result.share = static_cast<double>(vqtest::DifferingPixels(ours, part)) / (ours.width * ours.height);
        return result;
    }

    vqtest::TempDir dir_{"vqtest-form-viewer-window"};
    CVqCoreBinding core_;
    CVqAVRenderer renderer_;
    wxFrame* frame_ = nullptr;
    CFormViewerControlUi* control_ = nullptr;
};

TEST_F(MainProgramFormViewer, FillsTheLibreOfficeFormWithMouseAndKeysAndEveryReaderShowsTheValues)
{
    const fs::path form = dir_.path() / "form.pdf";
    fs::copy_file(fs::path(VQ_TEST_FIXTURES) / "forms" / "writer-form.pdf", form);
    ASSERT_EQ(vq::ui::ProgramId(control_->GetId()), CFormViewerControl::kControlId);
    ASSERT_TRUE(Control().OpenDocument(form.string(), ""));
    ASSERT_TRUE(Control().GetHasFormFields());
    ASSERT_NE(control_->PageWindow(), nullptr);
    EXPECT_TRUE(Control().SetCurrentTool("Annot Tool"));
    Control().SetHighlightAlpha(128);
    View().SetLayoutMode(kAVLayoutSinglePage);
    View().ZoomTo(kAVFitNone, 72.0 / control_->PageWindow()->DpiX());
    View().GoToPage(0);
    Repaint();

    // Type into the name field, Tab on, tick the box, pick the list's second row.
    const ff::FieldWidget name = Field("name");
    Click((name.rect.left + name.rect.right) / 2, (name.rect.bottom + name.rect.top) / 2);
    ASSERT_TRUE(Control().FocusField().has_value());
    EXPECT_EQ(Control().FocusField()->name, "name");
    wxUIActionSimulator person;
    person.Text("Jane Doe");
    EXPECT_TRUE(WaitWhile([&] { return Value("name") != "Jane Doe"; })) << Value("name");
    person.Char(WXK_TAB);
    EXPECT_TRUE(WaitWhile([&] { return Control().FocusField() && Control().FocusField()->name == "name"; }));
    ASSERT_TRUE(Control().FocusField().has_value());
    EXPECT_NE(Control().FocusField()->name, "name");

    const ff::FieldWidget agree = Field("agree");
    Click((agree.rect.left + agree.rect.right) / 2, (agree.rect.bottom + agree.rect.top) / 2);
    EXPECT_TRUE(WaitWhile([&] { return Value("agree") == "Off" || Value("agree").empty(); }));
    const std::string agreeOn = Value("agree");

    const ff::FieldWidget colour = Field("colour");
    ASSERT_GE(colour.options.size(), 2u);
    // Rows of the list's 8-point text, 1.15 apart, inside a one-point border.
    Click((colour.rect.left + colour.rect.right) / 2, colour.rect.top - 1 - 1.5 * 8 * 1.15);
    EXPECT_TRUE(WaitWhile([&] { return Value("colour") != colour.options[1].value; })) << Value("colour");
    Repaint();
    guitest::KeepScreenshot("FormViewer-filled");

    const fs::path out = dir_.path() / "out.pdf";
    Control().SaveDocumentAs(out.string());
    ASSERT_TRUE(fs::exists(out)) << Control().LastError();
    EXPECT_TRUE(vqtest::CommandSucceeds("qpdf --check '" + out.string() + "' >/dev/null"));
    const std::string json = vqtest::CommandOutput("qpdf --json --json-key=acroform '" + out.string() + "'");
    EXPECT_NE(json.find("\"value\": \"u:Jane Doe\""), std::string::npos) << json;
    EXPECT_NE(json.find("\"value\": \"/" + agreeOn + "\""), std::string::npos) << json;
    EXPECT_NE(json.find("\"value\": \"u:" + colour.options[1].value + "\""), std::string::npos) << json;
    EXPECT_NE(vqtest::CommandOutput("pdftotext '" + out.string() + "' -").find("Jane Doe"), std::string::npos);

    // Poppler draws the text and the tick where our view does (no focus
    // frame, no highlight).
    Control().SetCurrentTool("Hand Tool");
    Control().SetHighlightAlpha(0);
    for (const ff::FieldWidget& w : {Field("name"), Field("agree"), Field("colour")}) {
        SCOPED_TRACE(w.name);
        const Compared c = CompareInside(w.rect, out);
        EXPECT_GE(c.share, 0);
        EXPECT_LT(c.share, 0.03);
        // The value's text or tick, about as much ink in both.
        EXPECT_GT(c.theirsInk, 2);
        EXPECT_NEAR(c.oursInk, c.theirsInk, 3 + c.theirsInk / 5);
    }

    // Printed to a file, the page carries the typed text.
    const fs::path printed = dir_.path() / "printed.pdf";
    vq::print::FileDevice device(printed.string());
    EXPECT_EQ(Control().PrintTo(device), "");
    EXPECT_NE(vqtest::CommandOutput("pdftotext '" + printed.string() + "' -").find("Jane Doe"), std::string::npos);
}

// A text field edited with the display's keyboard and mouse as a text box
// is: the keys that move the caret leave the page where it was, Ctrl+A,
// Shift with Home and the arrows, a double click and a drag select, and
// typing replaces the selection.
TEST_F(MainProgramFormViewer, ATextFieldTakesTheKeysAndTheMouseOfATextBox)
{
    const fs::path form = dir_.path() / "two-pages.pdf";
    {
        std::ofstream out(form, std::ios::binary);
        out << formwisetest::TwoPageFormPdf();
    }
    ASSERT_TRUE(Control().OpenDocument(form.string(), ""));
    Control().SettleFieldAppearances();
    View().SetLayoutMode(kAVLayoutOneColumn);
    View().ZoomTo(kAVFitNone, 72.0 / control_->PageWindow()->DpiX());
    View().GoToPage(0);
    Repaint();
    const AVDevPoint scroll = View().GetScrollPosition();

    const ff::FieldWidget formy = Field("formy");
    Click((formy.rect.left + formy.rect.right) / 2, (formy.rect.bottom + formy.rect.top) / 2);
    ASSERT_TRUE(Control().FocusField().has_value());
    ASSERT_NE(Control().FieldEditing(), nullptr);
    const auto caret = [&] { return Control().FieldEditing() ? Control().FieldEditing()->Caret() : 99; };
    wxUIActionSimulator person;
    struct Step {
        const char* name;
        int key;
        int modifiers;
        std::size_t caret;
    };
    for (const Step& s : {Step{"End", WXK_END, 0, 11}, Step{"Home", WXK_HOME, 0, 0}, Step{"Right", WXK_RIGHT, 0, 1},
                          Step{"Down", WXK_DOWN, 0, 11}, Step{"Left", WXK_LEFT, 0, 10}, Step{"Up", WXK_UP, 0, 0},
                          Step{"End again", WXK_END, 0, 11}}) {
        SCOPED_TRACE(s.name);
        person.Char(s.key, s.modifiers);
        EXPECT_TRUE(WaitWhile([&] { return caret() != s.caret; })) << caret();
        Settle();
        EXPECT_EQ(View().CurrentPage(), 0);
        EXPECT_EQ(View().GetScrollPosition().y, scroll.y);
    }
    const auto value = [&] { return Value("formy"); };
    const auto typed = [&](const std::string& expected) {
        EXPECT_TRUE(WaitWhile([&] { return value() != expected; })) << value();
    };
    person.Text("X1");
    typed("Formy fieldX1");

    person.Char('a', wxMOD_CONTROL);
    EXPECT_TRUE(WaitWhile([&] { return !Control().FieldEditing()->HasSelection(); }));
    person.Text("New");
    typed("New");
    person.Char(WXK_HOME, wxMOD_SHIFT);
    EXPECT_TRUE(WaitWhile([&] { return Control().FieldEditing()->SelectionEnd() != 3; }));
    person.Text("Zed");
    typed("Zed");
    person.Char(WXK_LEFT, wxMOD_SHIFT);
    person.Char(WXK_LEFT, wxMOD_SHIFT);
    person.Char(WXK_BACK);
    typed("Z");
    person.Char('a', wxMOD_CONTROL);
    person.Text("Formy field");
    typed("Formy field");

    // Where the characters stand on the screen.
    const std::optional<ff::FieldTextLayout> layout = ff::LayOutFieldText(Control().Document(), Field("formy"));
    ASSERT_TRUE(layout && layout->lines.size() == 1);
    const auto screenAt = [&](double x) {
        double px = 0, py = 0;
        layout->ToPage(x, layout->lines.front().baseline + 3, &px, &py);
        return ScreenOf(px, py);
    };
    const std::vector<double>& stops = layout->lines.front().stops;
    person.MouseMove(screenAt((stops[8] + stops[9]) / 2));
    Settle();
    person.MouseDblClick();
    EXPECT_TRUE(WaitWhile([&] { return Control().FieldEditing()->SelectionStart() != 6; }));
    EXPECT_EQ(Control().FieldEditing()->SelectionEnd(), 11u);
    person.Text("form");
    typed("Formy form");

    // A drag over the first word: the press starts the field's loop, in
    // which a timer moves the pointer and lets the button go.
    person.MouseMove(screenAt(stops[0] + 1));
    Settle();
    int ticks = 0;
    vq::ui::SetTimer(kDragTimer, 50, [&](unsigned) {
        if (++ticks == 2)
            person.MouseMove(screenAt(stops[5] - 1));
        else if (ticks == 5)
            person.MouseUp();
    });
    person.MouseDown();
    EXPECT_TRUE(WaitWhile([&] { return ticks < 5 || Control().FieldEditing()->SelectionEnd() != 5; }));
    vq::ui::KillTimer(kDragTimer);
    EXPECT_EQ(Control().FieldEditing()->SelectionStart(), 0u);
    Repaint();
    guitest::KeepScreenshot("FormViewer-selected");
    person.Text("Fine");
    typed("Fine form");
    EXPECT_EQ(View().CurrentPage(), 0);
}

}  // namespace
