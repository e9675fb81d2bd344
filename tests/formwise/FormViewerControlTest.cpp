// The form filler's viewer control without a window, over the real core and
// renderer: its members on a small document of the test's own, passwords
// of encrypted copies made by qpdf, and form data through the members.

#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "formfiller/viewer/CFormViewerControl.h"
#include "formfiller/viewer/fields/FormFields.h"
#include "host/viewer/CVqAVPageView.h"
#include "host/viewer/CVqAVRenderer.h"
#include "host/viewer/PageViewTracking.h"
#include "platform/print/VqPrintDevice.h"
#include "tests/core/hft/CoreLibrary.h"
#include "tests/formwise/FieldForms.h"
#include "tests/support/CommandOutput.h"
#include "tests/support/LongNamesPdf.h"
#include "tests/support/PdfBuilder.h"
#include "tests/support/RenderCompare.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;

// Three pages, the eight information texts (the title in UTF-16) and one
// text field "who" on the first page.
std::string ViewerMembersPdf()
{
    vqtest::PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [7 0 R] /DA (/Helv 10 Tf 0 g) "
                "/DR << /Font << /Helv 5 0 R >> >> >> >>");
    b.Object(2, "<< /Type /Pages /Kids [3 0 R 8 0 R 9 0 R] /Count 3 >>");
    b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Annots [7 0 R] "
                "/Resources << /Font << /F1 5 0 R >> >> >>");
    b.Stream(4, "", "BT /F1 18 Tf 72 740 Td (First page) Tj ET");
    b.Object(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    b.Object(6, "<< /Title <FEFF0054006900740072006500200065> /Author (Ann Author) /Subject (A subject) "
                "/Keywords (one two) /Creator (Writer) /Producer (Maker) /CreationDate (D:20240102030405Z) "
                "/ModDate (D:20250102030405Z) >>");
    b.Object(7, "<< /Type /Annot /Subtype /Widget /FT /Tx /T (who) /Rect [72 600 272 620] /P 3 0 R /F 4 "
                "/DA (/Helv 10 Tf 0 g) >>");
    b.Object(8, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>");
    b.Object(9, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 792 612] >>");
    b.Section("/Root 1 0 R /Info 6 0 R");
    return b.Bytes();
}

// The page view's window, without a display: 600 by 800 pixels at 72 dpi,
// timers kept until the test fires them.
class ViewerTestPageWindow : public CVqAVPageViewWindow {
public:
    AVDevSize ClientSize() override { return {600, 800}; }
    bool IsVisible() override { return true; }
    ASInt32 DpiX() override { return 72; }
    ASInt32 DpiY() override { return 72; }
    void* Handle() override { return this; }
    void PlaceScrollBar(bool, const AVDevRect&, bool) override {}
    void PlaceCornerBox(const AVDevRect&, bool) override {}
    void SetScrollInfo(bool, ASInt32, ASInt32, ASInt32, ASInt32) override {}
    ASInt32 ThumbPosition(bool) override { return 0; }
    void ScrollContents(ASInt32, ASInt32) override {}
    void RedrawNow() override {}
    void Invalidate(const std::vector<AVDevRect>&) override {}
    void SetTimer(unsigned id, unsigned) override { timers.insert(id); }
    void KillTimer(unsigned id) override { timers.erase(id); }
    void RunLater(std::function<void()>) override {}
    cairo_t* AcquireDrawContext() override { return nullptr; }
    void ReleaseDrawContext(cairo_t*) override {}
    void ToggleOverlay(const vq::ui::OverlayShape&) override {}
    void AddOverlay(const vq::ui::OverlayShape&) override {}
    AVDevPoint PointerPosition() override { return {0, 0}; }
    AVDevPoint ClientToScreen(AVDevPoint client) override { return client; }
    void TakeFocus() override {}
    void PaintPending() override {}
    AVTrackEnd TrackMouse(const std::function<void(AVDevPoint)>&, unsigned) override { return AVTrackEnd::Released; }
    bool OpenTextBox(ASInt32, ASInt32, const std::string&, const std::string&) override { return false; }
    void HideTextBox() override {}

    std::set<unsigned> timers;
};

// The control's window: gives each view a test window.
class ViewerTestWindow : public CFormViewerWindow {
public:
    void ShowView(CVqAVPageView* view) override
    {
        if (shown)
            shown->AttachWindow(nullptr);
        shown = view;
        page = std::make_unique<ViewerTestPageWindow>();
        if (view)
            view->AttachWindow(page.get());
    }
    void ShowFindBox() override {}
    bool ChoosePrintTarget(std::string&, std::string&) override { return false; }
    void Message(const std::string& text) override { messages.push_back(text); }
    int ChooseFromList(const std::vector<std::string>&, AVDevPoint) override { return -1; }
    // The context menu as shown, answered with the item of that text.
    int ChooseFromMenu(const std::vector<MenuItem>& items) override
    {
        menu = items;
        for (std::size_t i = 0; i < items.size(); ++i)
            if (items[i].text == menuAnswer)
                return static_cast<int>(i);
        return -1;
    }
    bool ClipboardText(std::string& text, bool primary) override
    {
        text = primary ? primarySelection : clipboard;
        return !text.empty();
    }
    bool SetClipboardText(const std::string& text) override
    {
        clipboard = text;
        return true;
    }

    // Fires the view's pending timers, as the event loop would.
    void Pump()
    {
        while (shown && page && !page->timers.empty()) {
            const unsigned id = *page->timers.begin();
            page->timers.erase(id);
            shown->OnTimer(id);
        }
    }

    CVqAVPageView* shown = nullptr;
    std::unique_ptr<ViewerTestPageWindow> page;
    std::vector<std::string> messages;
    std::vector<MenuItem> menu;
    std::string menuAnswer;
    std::string clipboard;
    std::string primarySelection;
};

class FormViewerControlTest : public vqtest::CoreTablesTest {
protected:
    void SetUp() override
    {
        vq::hft::Bind(vqtest::CoreLibrary::Get().base());
        std::string error;
        ASSERT_TRUE(renderer_.Load(VQ_TEST_BIN_DIR, &error)) << error;
        renderer_.Bind();
        control_ = std::make_unique<CFormViewerControl>(renderer_);
        control_->SetWindow(&window_);
        control_->SetEventSink([this](int event) {
            events_.push_back(event);
            return true;
        });
        file_ = dir_.write("members.pdf", ViewerMembersPdf()).string();
    }
    void TearDown() override { control_.reset(); }
    bool Open(const std::string& path, const std::string& password)
    {
        const bool opened = control_->OpenDocument(path, password);
        window_.Pump();
        return opened;
    }
    void Go(std::int32_t page)
    {
        control_->GoToPageIndex(page);
        window_.Pump();
    }

    // What the form windows keep as the zoom: the value read plus one.
    int ShownZoom() const { return control_->GetZoomLevel() + 1; }
    int ViewPercent() const { return static_cast<int>(std::lround(control_->View()->GetZoom() * 100)); }
    // The open form's widget of that field, as the fields library reads it now.
    vq::formfields::FieldWidget Field(const std::string& name) const
    {
        for (const vq::formfields::FieldWidget& w : vq::formfields::DocumentFieldWidgets(control_->Document()))
            if (w.name == name)
                return w;
        ADD_FAILURE() << name;
        return {};
    }

    vqtest::TempDir dir_{"vqtest-form-viewer"};
    CVqAVRenderer renderer_;
    ViewerTestWindow window_;
    std::unique_ptr<CFormViewerControl> control_;
    std::vector<int> events_;
    std::string file_;
};

// A form whose pages cannot be read would stand as an empty window: the
// open is refused with the core's reason and leaves no document open.
TEST_F(FormViewerControlTest, AFormWithoutReadablePagesIsRefusedWithItsReason)
{
    struct Case {
        const char* name;
        const char* pages;
        const char* reason;
    };
    const Case cases[] = {
        {"Pages not a page tree", "<< /Type /Page /Parent 2 0 R >>", "The base pages object is missing or invalid."},
        {"empty page tree", "<< /Type /Pages /Kids [] /Count 0 >>",
         "This file cannot be opened because it has no pages."},
        {"negative Count", "<< /Type /Pages /Kids [3 0 R] /Count -4 >>",
         "The base pages object is missing or invalid."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vqtest::PdfBuilder b;
        b.Object(1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] >> >>");
        b.Object(2, c.pages);
        b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Annots [4 0 R] >>");
        b.Object(4, "<< /Type /Annot /Subtype /Widget /FT /Tx /T (who) /Rect [10 10 90 30] /P 3 0 R >>");
        b.Section("/Root 1 0 R");
        EXPECT_FALSE(Open(dir_.write("pageless.pdf", b.Bytes()).string(), ""));
        EXPECT_EQ(control_->LastError(), c.reason);
        EXPECT_EQ(control_->Document(), nullptr);
        EXPECT_EQ(control_->View(), nullptr);
    }
    // The control opens the next file as before.
    ASSERT_TRUE(Open(file_, ""));
    EXPECT_EQ(control_->GetPageCount(), 3);
}

// A form a browser's viewer filled and saved: its update is a
// cross-reference stream over the file's classic table, which alone holds
// the catalog and the page tree. It opens with the value filled in; where
// the update's Prev leads nowhere, the refusal names that section.
TEST_F(FormViewerControlTest, AFormAViewerSavedAsAStreamUpdateOpensWithItsValue)
{
    vqtest::PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] >> >>");
    b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Annots [4 0 R] >>");
    b.Object(4, "<< /Type /Annot /Subtype /Widget /FT /Tx /T (who) /Rect [10 10 90 30] /P 3 0 R >>");
    b.Section("/Root 1 0 R");
    b.Object(4, "<< /Type /Annot /Subtype /Widget /FT /Tx /T (who) /V (Filled elsewhere) /Rect [10 10 90 30] "
                "/P 3 0 R >>");
    b.StreamSection(5, "/Root 1 0 R");
    const std::string file = b.Bytes();
    ASSERT_TRUE(Open(dir_.write("filled.pdf", file).string(), "")) << control_->LastError();
    EXPECT_EQ(control_->GetPageCount(), 1);
    EXPECT_EQ(Field("who").value, "Filled elsewhere");

    std::string broken = file;
    const std::size_t prev = broken.rfind("/Prev ") + 6;
    broken.replace(prev, broken.find_first_not_of("0123456789", prev) - prev, "40");
    EXPECT_FALSE(Open(dir_.write("broken.pdf", broken).string(), ""));
    EXPECT_EQ(control_->LastError(),
              "The file's cross-reference sections could not be read: the one at offset 40 is missing or damaged.");
}

TEST_F(FormViewerControlTest, MembersAnswerForTheOpenDocument)
{
    ASSERT_TRUE(Open(file_, ""));
    EXPECT_EQ(control_->GetPageCount(), 3);
    EXPECT_EQ(control_->GetCurrentPage(), 0);
    EXPECT_TRUE(control_->GetHasFormFields());

    events_.clear();
    Go(2);
    EXPECT_EQ(control_->GetCurrentPage(), 2);
    EXPECT_NE(std::find(events_.begin(), events_.end(), CFormViewerControl::kPageChanged), events_.end());
    // A page that is not there leaves the view where it was.
    Go(3);
    Go(-1);
    EXPECT_EQ(control_->GetCurrentPage(), 2);

    const CFormDocumentInfo info = control_->GetDocumentInfo();
    const std::vector<std::string> texts = {"Titre e",     "Ann Author", "A subject",          "one two",
                                            "Writer",      "Maker",      "D:20240102030405Z", "D:20250102030405Z"};
    for (int item = 1; item <= 8; ++item)
        EXPECT_EQ(info.Get(item), texts[item - 1]) << item;
    EXPECT_EQ(info.Get(9), "");

    control_->SetHighlightAlpha(128);
    EXPECT_EQ(control_->GetHighlightAlpha(), 128);

    // The tools offered, and only those.
    const std::vector<std::string> tools = {"Hand Tool", "Select Text Tool", "ZoomIn Tool", "ZoomOut Tool",
                                            "Annot Tool"};
    ASSERT_EQ(control_->GetToolCount(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(control_->GetToolName(static_cast<std::int16_t>(i)), tools[static_cast<std::size_t>(i)]);
    EXPECT_EQ(control_->GetToolName(5), "");
    EXPECT_TRUE(control_->SetCurrentTool("Annot Tool"));
    EXPECT_FALSE(control_->SetCurrentTool("Text Field Tool"));
    EXPECT_EQ(control_->CurrentToolName(), "Annot Tool");

    EXPECT_EQ(control_->RunScript("app.alert('x');"), "");
    EXPECT_EQ(control_->RunScript("this.resetForm();"), "");

    control_->CloseDocument();
    EXPECT_EQ(control_->GetPageCount(), 0);
    EXPECT_FALSE(control_->GetHasFormFields());
}

TEST_F(FormViewerControlTest, ZoomReadsBackAsTheFormWindowsAddOneToIt)
{
    ASSERT_TRUE(Open(file_, ""));
    struct Case {
        const char* name;
        std::int32_t written;
        int shown;   // what the form window shows after adding one; 0: the view's fit
        ASInt32 fit;
    };
    const Case cases[] = {
        {"actual size", 0, 100, kAVFitNone}, {"fit page", 1, 0, kAVFitPage}, {"fit width", 2, 0, kAVFitWidth},
        {"150 %", 150, 150, kAVFitNone},     {"12 %", 12, 12, kAVFitNone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        control_->SetZoomLevel(c.written);
        EXPECT_EQ(control_->View()->GetFitMode(), c.fit);
        EXPECT_EQ(ShownZoom(), c.shown ? c.shown : ViewPercent());
        EXPECT_EQ(ShownZoom(), ViewPercent());
    }
}

TEST_F(FormViewerControlTest, RotationLayoutsAndHistory)
{
    ASSERT_TRUE(Open(file_, ""));
    for (std::int16_t turns : {0, 1, 2, 3, 5}) {
        control_->SetRotation(turns);
        EXPECT_EQ(control_->View()->GetRotationDegrees(), turns % 4 * 90) << turns;
    }
    control_->SetRotation(0);

    struct Layout {
        const char* name;
        std::int32_t continuous;
        std::int16_t columns;
        ASInt32 mode;
    };
    for (const Layout& l : {Layout{"single", 0, 1, kAVLayoutSinglePage}, Layout{"continuous", 1, 1, kAVLayoutOneColumn},
                            Layout{"facing", 0, 2, kAVLayoutTwoPageLeft},
                            Layout{"facing continuous", 1, 2, kAVLayoutTwoColumnLeft}}) {
        control_->SetPageLayout(l.continuous, l.columns);
        EXPECT_EQ(control_->View()->GetLayoutMode(), l.mode) << l.name;
    }
    control_->SetPageLayout(1, 1);
    Go(0);

    // A fresh document has nowhere to go back to.
    ASSERT_TRUE(Open(file_, ""));
    EXPECT_FALSE(control_->CanGoBackView());
    EXPECT_FALSE(control_->CanGoForwardView());
    EXPECT_FALSE(control_->GoBackView());
    Go(1);
    Go(2);
    ASSERT_TRUE(control_->CanGoBackView());
    EXPECT_TRUE(control_->GoBackView());
    EXPECT_EQ(control_->GetCurrentPage(), 1);
    EXPECT_TRUE(control_->GoBackView());
    EXPECT_EQ(control_->GetCurrentPage(), 0);
    EXPECT_FALSE(control_->CanGoBackView());
    EXPECT_TRUE(control_->CanGoForwardView());
    EXPECT_TRUE(control_->GoForwardView());
    EXPECT_EQ(control_->GetCurrentPage(), 1);
    // A new step drops the steps ahead.
    control_->SetZoomLevel(200);
    EXPECT_FALSE(control_->CanGoForwardView());
    EXPECT_TRUE(control_->GoBackView());
    EXPECT_EQ(ShownZoom(), ViewPercent());
    EXPECT_EQ(control_->GetCurrentPage(), 1);
}

TEST_F(FormViewerControlTest, PasswordsOpenEncryptedFormsAndWrongOnesAreRefused)
{
    const std::string plain = dir_.write("plain.pdf", ViewerMembersPdf()).string();
    const std::string aes128 = (dir_.path() / "aes128.pdf").string();
    const std::string aes256 = (dir_.path() / "aes256.pdf").string();
    ASSERT_TRUE(vqtest::CommandSucceeds("qpdf --encrypt u o 128 --use-aes=y -- '" + plain + "' '" + aes128 + "'"));
    ASSERT_TRUE(vqtest::CommandSucceeds("qpdf --encrypt u o 256 -- '" + plain + "' '" + aes256 + "'"));
    struct Case {
        const char* name;
        std::string path;
        const char* password;
        bool opens;
    };
    const Case cases[] = {
        {"user password", aes128, "u", true},
        {"owner password", aes128, "o", true},
        {"wrong password", aes128, "x", false},
        {"no password", aes128, "", false},
        // The core reads revisions 2 to 4 only.
        {"AES-256 refused", aes256, "u", false},
        {"missing file", (dir_.path() / "none.pdf").string(), "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Open(c.path, c.password), c.opens);
        EXPECT_EQ(control_->GetPageCount(), c.opens ? 3 : 0);
        if (c.opens) {
            EXPECT_TRUE(control_->GetHasFormFields());
        }
    }
}

// An encrypted form filled and saved, over itself and as a copy: the file
// keeps its security, passes qpdf's check with its password, and readers see
// the page's words and the value typed (the field's new appearance is
// encrypted with the document's key, never written as noise or in clear
// under the document's security).
TEST_F(FormViewerControlTest, EncryptedFormsSaveReadableWithTheirSecurity)
{
    struct Case {
        const char* name;
        const char* encrypt;   // qpdf --encrypt's arguments
        const char* password;  // what opens it
    };
    const Case cases[] = {
        {"rc4 40, typed user password", "u o 40", "u"},
        {"rc4 128, empty user password", "'' o 128 --use-aes=n", ""},
        {"aes 128, typed user password, metadata in clear", "u o 128 --use-aes=y --cleartext-metadata", "u"},
        {"aes 128, opened by the owner", "u o 128 --use-aes=y", "o"},
    };
    int run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string form = (dir_.path() / ("form" + std::to_string(++run) + ".pdf")).string();
        const std::string copy = (dir_.path() / ("filled" + std::to_string(run) + ".pdf")).string();
        ASSERT_TRUE(vqtest::CommandSucceeds("qpdf --allow-weak-crypto --encrypt " + std::string(c.encrypt) + " -- '" +
                                            file_ + "' '" + form + "'"));
        ASSERT_TRUE(Open(form, c.password));
        ASSERT_TRUE(control_->SetCurrentTool("Annot Tool"));
        CVqAVPageView& view = *control_->View();
        view.ZoomTo(kAVFitNone, 1.0);
        view.SetPageNum(0);
        window_.Pump();
        const vq::formfields::FieldWidget who = Field("who");
        const ASFixedPoint p{static_cast<ASFixed>((who.rect.left + who.rect.right) / 2 * 65536),
                            static_cast<ASFixed>((who.rect.bottom + who.rect.top) / 2 * 65536)};
        ASInt32 dx = 0, dy = 0;
        view.PagePointToDevice(&p, &dx, &dy);
        ASSERT_TRUE(control_->FieldClick(dx, dy));
        for (char ch : std::string("Rowan Quill"))
            EXPECT_TRUE(control_->FieldKey(static_cast<ASUns16>(ch)));
        EXPECT_EQ(Field("who").value, "Rowan Quill");
        control_->SaveDocument();
        EXPECT_EQ(control_->LastError(), "");
        control_->SaveDocumentAs(copy);
        EXPECT_EQ(control_->LastError(), "");
        control_->CloseDocument();
        for (const std::string& saved : {copy, form}) {
            SCOPED_TRACE(saved);
            const std::string pw = "'" + std::string(c.password) + "'";
            const std::string said = vqtest::CommandOutput("qpdf --password=" + pw + " --check '" + saved + "' 2>&1");
            EXPECT_NE(said.find("No syntax or stream encoding errors"), std::string::npos) << said;
            EXPECT_EQ(said.find("File is not encrypted"), std::string::npos) << said;
            const std::string text =
                vqtest::CommandOutput("pdftotext -opw " + pw + " -upw " + pw + " '" + saved + "' - 2>/dev/null");
            EXPECT_NE(text.find("First page"), std::string::npos) << text;
            EXPECT_NE(text.find("Rowan Quill"), std::string::npos) << text;
        }
    }
}

TEST_F(FormViewerControlTest, TheFieldToolFillsTheLibreOfficeFormByClicksAndKeys)
{
    namespace ff = vq::formfields;
    const std::string form = (dir_.path() / "writer-form.pdf").string();
    fs::copy_file(fs::path(VQ_TEST_FIXTURES) / "forms" / "writer-form.pdf", form);
    ASSERT_TRUE(Open(form, ""));
    ASSERT_TRUE(control_->SetCurrentTool("Annot Tool"));
    CVqAVPageView& view = *control_->View();
    view.ZoomTo(kAVFitNone, 1.0);
    window_.Pump();
    auto field = [&](const std::string& name) { return Field(name); };
    // A click at a page point, through the tool as the view hands it one.
    auto click = [&](double x, double y) {
        view.SetPageNum(0);
        const ASFixedPoint p{static_cast<ASFixed>(x * 65536), static_cast<ASFixed>(y * 65536)};
        ASInt32 dx = 0, dy = 0;
        view.PagePointToDevice(&p, &dx, &dy);
        return control_->FieldClick(dx, dy);
    };
    auto middle = [&](const std::string& name) {
        const ff::FieldWidget w = field(name);
        return click((w.rect.left + w.rect.right) / 2, (w.rect.bottom + w.rect.top) / 2);
    };
    auto type = [&](const std::u16string& text) {
        for (char16_t c : text)
            EXPECT_TRUE(control_->FieldKey(static_cast<ASUns16>(c)));
    };

    ASSERT_TRUE(middle("name"));
    ASSERT_TRUE(control_->FocusField());
    EXPECT_EQ(control_->FocusField()->name, "name");
    type(u"Jane Doex");
    EXPECT_TRUE(control_->FieldKey(8));  // Backspace
    type(u" \u00e9");
    EXPECT_EQ(field("name").value, "Jane Doe \xC3\xA9");
    EXPECT_TRUE(control_->FieldKey(kAVKeyTab));
    ASSERT_TRUE(control_->FocusField());
    const std::string afterName = control_->FocusField()->name;
    EXPECT_NE(afterName, "name");
    // Shift-less Tab goes round the fields and back to the first.
    for (int i = 0; i < 10 && control_->FocusField()->name != "name"; ++i)
        control_->FieldKey(kAVKeyTab);
    EXPECT_EQ(control_->FocusField()->name, "name");

    EXPECT_TRUE(middle("agree"));
    EXPECT_NE(field("agree").value, "Off");
    EXPECT_TRUE(middle("agree"));
    EXPECT_EQ(field("agree").value, "Off");
    // A space ticks the focused box again.
    EXPECT_TRUE(control_->FieldKey(' '));
    EXPECT_NE(field("agree").value, "Off");

    std::vector<ff::FieldWidget> radios;
    for (const ff::FieldWidget& w : ff::DocumentFieldWidgets(control_->Document()))
        if (w.name == "size")
            radios.push_back(w);
    ASSERT_EQ(radios.size(), 2u);
    for (const ff::FieldWidget& r : radios) {
        SCOPED_TRACE(r.onState);
        EXPECT_TRUE(click((r.rect.left + r.rect.right) / 2, (r.rect.bottom + r.rect.top) / 2));
        EXPECT_EQ(field("size").value, r.onState);
    }

    // The list's rows: 8-point text 1.15 apart inside a one-point border.
    const ff::FieldWidget colour = field("colour");
    ASSERT_EQ(colour.options.size(), 3u);
    for (std::size_t row : {2u, 0u, 1u}) {
        EXPECT_TRUE(click((colour.rect.left + colour.rect.right) / 2, colour.rect.top - 1 - (row + 0.5) * 8 * 1.15));
        EXPECT_EQ(field("colour").value, colour.options[row].value) << row;
    }
    // Outside every field the focus goes.
    EXPECT_FALSE(click(5, 5));
    EXPECT_FALSE(control_->FocusField());

    // Saved, the values are what readers see; reset and form data round trip.
    const std::string out = (dir_.path() / "filled.pdf").string();
    const std::string fdf = (dir_.path() / "filled.fdf").string();
    control_->SaveDocumentAs(out);
    EXPECT_EQ(control_->LastError(), "");
    EXPECT_TRUE(vqtest::CommandSucceeds("qpdf --check '" + out + "' >/dev/null"));
    EXPECT_NE(vqtest::CommandOutput("pdftotext '" + out + "' -").find("Jane Doe"), std::string::npos);
    ASSERT_TRUE(control_->ExportFormData(fdf)) << control_->LastError();
    EXPECT_EQ(control_->RunScript("this.resetForm();"), "");
    EXPECT_EQ(field("name").value, "");
    EXPECT_EQ(field("agree").value, "Off");
    ASSERT_TRUE(control_->ImportFormData(fdf)) << control_->LastError();
    EXPECT_EQ(field("name").value, "Jane Doe \xC3\xA9");
    EXPECT_NE(field("agree").value, "Off");
    EXPECT_EQ(field("colour").value, colour.options[1].value);
    // Saved over itself, the file keeps the values.
    control_->SaveDocument();
    ASSERT_TRUE(Open(out, ""));
    EXPECT_EQ(field("name").value, "Jane Doe \xC3\xA9");
}

// The tool a form opens with fills it: a click on a field focuses it and keys
// type into it; with no field focused the keys are left to the view.
TEST_F(FormViewerControlTest, TheHandToolAFormOpensWithFillsTheFieldsClickedOn)
{
    namespace ff = vq::formfields;
    const std::string form = (dir_.path() / "writer-form.pdf").string();
    fs::copy_file(fs::path(VQ_TEST_FIXTURES) / "forms" / "writer-form.pdf", form);
    ASSERT_TRUE(Open(form, ""));
    ASSERT_EQ(control_->CurrentToolName(), "Hand Tool");
    CVqAVPageView& view = *control_->View();
    view.ZoomTo(kAVFitNone, 1.0);
    view.SetPageNum(0);
    window_.Pump();
    AVTool hand = control_->ViewActiveTool();
    ASSERT_TRUE(hand && hand->DoClick && hand->DoKeyDown);
    const auto click = reinterpret_cast<AVToolClickProc>(hand->DoClick);
    const auto key = reinterpret_cast<AVToolKeyDownProc>(hand->DoKeyDown);
    auto field = [&](const std::string& name) { return Field(name); };

    EXPECT_FALSE(key(hand, 'x', 0));
    const ff::FieldWidget name = field("name");
    const ASFixedPoint p{static_cast<ASFixed>((name.rect.left + name.rect.right) / 2 * 65536),
                         static_cast<ASFixed>((name.rect.bottom + name.rect.top) / 2 * 65536)};
    ASInt32 dx = 0, dy = 0;
    view.PagePointToDevice(&p, &dx, &dy);
    ASSERT_TRUE(click(hand, view.Handle(), dx, dy, 0, 1));
    ASSERT_TRUE(control_->FocusField());
    EXPECT_EQ(control_->FocusField()->name, "name");
    for (char c : std::string("Ann"))
        EXPECT_TRUE(key(hand, static_cast<ASUns16>(c), 0));
    EXPECT_EQ(field("name").value, "Ann");
    const ff::FieldWidget agree = field("agree");
    const ASFixedPoint q{static_cast<ASFixed>((agree.rect.left + agree.rect.right) / 2 * 65536),
                         static_cast<ASFixed>((agree.rect.bottom + agree.rect.top) / 2 * 65536)};
    view.PagePointToDevice(&q, &dx, &dy);
    ASSERT_TRUE(click(hand, view.Handle(), dx, dy, 0, 1));
    EXPECT_NE(field("agree").value, "Off");
}

}  // namespace

namespace {

// Find looks for a phrase across words, line ends and a word hyphenated at
// a line's end, without regard to case, from the page in view on; the hit
// marks every word of it.
TEST_F(FormViewerControlTest, FindTakesPhrasesAcrossWordsLinesAndHyphens)
{
    vqtest::PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>");
    b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 5 0 R "
                "/Resources << /Font << /F1 7 0 R >> >> >>");
    b.Object(4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 6 0 R "
                "/Resources << /Font << /F1 7 0 R >> >> >>");
    b.Stream(5, "", "BT /F1 12 Tf 72 740 Td (Nothing to see) Tj ET");
    b.Stream(6, "", "BT /F1 12 Tf 72 740 Td (See page 500 of the) Tj 0 -16 Td (quarterly figures on infor-) Tj "
                    "0 -16 Td (mation and the well-known FIGURES.) Tj ET");
    b.Object(7, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    b.Section("/Root 1 0 R");
    ASSERT_TRUE(Open(dir_.write("phrases.pdf", b.Bytes()).string(), ""));

    // The lines a hit's boxes stand on, by their baselines 740, 724 and 708.
    auto lines = [&] {
        std::set<int> on;
        for (const vq::formfields::FieldRect& r : control_->FindHits())
            on.insert(static_cast<int>(std::lround((740 - r.bottom) / 16)));
        return std::vector<int>(on.begin(), on.end());
    };
    const struct {
        const char* name;
        const char* find;
        std::size_t words;
        std::vector<int> lines;
    } cases[] = {
        {"across a space", "page 500", 2, {0}},
        {"runs of spaces read as one", "  PAGE   500 ", 2, {0}},
        {"across a line end", "of the quarterly figures", 4, {0, 1}},
        {"across a hyphenated line end", "information", 2, {1, 2}},
        {"across a hyphenated line end with its hyphen", "infor-mation", 2, {1, 2}},
        {"a hyphen inside a line", "well-known figures", 3, {2}},  // the finder parts well- known
        // A search that finds nothing takes the last one's marks away.
        {"spaces only", "   ", 0, {}},
        {"quarterly", "quarterly", 1, {1}},
        {"not there", "page 501", 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Go(0);
        EXPECT_EQ(control_->FindNext(c.find, true), c.words > 0);
        EXPECT_EQ(control_->FindHitPage(), c.words ? 1 : -1);
        if (!c.words) {
            EXPECT_TRUE(control_->FindHits().empty());
            continue;
        }
        EXPECT_EQ(control_->FindHits().size(), c.words);
        EXPECT_EQ(lines(), c.lines);
        EXPECT_EQ(control_->GetCurrentPage(), 1) << "the page found is shown";
    }
    // Again and again the next hit, round the document; backward the other way.
    Go(0);
    std::vector<std::vector<int>> forward, backward;
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(control_->FindNext("figures", true));
        forward.push_back(lines());
    }
    EXPECT_EQ(forward, (std::vector<std::vector<int>>{{1}, {2}, {1}}));
    // Backward from the first line's hit: round to the last one.
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(control_->FindNext("figures", false));
        backward.push_back(lines());
    }
    EXPECT_EQ(backward, (std::vector<std::vector<int>>{{2}, {1}}));
}

// Find reads the words of fonts, and of a form, that the page's resources
// name beyond what an atom holds.
TEST_F(FormViewerControlTest, FindTakesTheWordsOfResourcesNamedBeyondAnAtom)
{
    ASSERT_TRUE(Open(dir_.write("names.pdf", vqtest::LongNamesPdf(140)).string(), ""));
    for (const auto& [find, words] : {std::pair<const char*, std::size_t>{"Issue 6151", 2}, {"inside a form", 3}}) {
        SCOPED_TRACE(find);
        Go(0);
        EXPECT_TRUE(control_->FindNext(find, true));
        EXPECT_EQ(control_->FindHitPage(), 0);
        EXPECT_EQ(control_->FindHits().size(), words);
    }
}

}  // namespace

namespace {

// At half size a field's border of one point is half a pixel wide and lies
// inside the field's box, whose edges fall in mid-pixel: every side of it
// shows, as a line of whole pixels on the pixel poppler draws it on or the
// next, also the sides poppler leaves faint or out.
TEST_F(FormViewerControlTest, FieldBordersShowOnEverySideAtHalfSizeAsPopplerDrawsThem)
{
    if (!vqtest::HavePdftoppm())
        GTEST_SKIP() << "pdftoppm is missing";
    struct Box {
        double left, bottom, right, top;
    };
    const Box boxes[] = {
        {20, 150, 120, 170}, {20.6, 110.6, 120.6, 130.6}, {150.3, 150.3, 270.9, 171.1},
        {150, 100, 250, 121}, {20, 40, 121, 61},          {150.7, 30.2, 280.2, 70.9},
    };
    constexpr double kPageHeight = 200;
    vqtest::PdfBuilder b;
    std::string fields;
    for (std::size_t i = 0; i < std::size(boxes); ++i)
        fields += std::to_string(10 + 2 * i) + " 0 R ";
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [" + fields + "] >> >>");
    b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Annots [" + fields + "] >>");
    for (std::size_t i = 0; i < std::size(boxes); ++i) {
        const Box& r = boxes[i];
        const double w = r.right - r.left, h = r.top - r.bottom;
        char rect[128], box[64], border[96];
        std::snprintf(rect, sizeof rect, "%g %g %g %g", r.left, r.bottom, r.right, r.top);
        std::snprintf(box, sizeof box, "0 0 %g %g", w, h);
        std::snprintf(border, sizeof border, "q 0 0 1 RG 1 w 0.5 0.5 %g %g re S Q", w - 1, h - 1);
        const int n = static_cast<int>(10 + 2 * i);
        b.Object(n, "<< /Type /Annot /Subtype /Widget /FT /Tx /T (f" + std::to_string(i) + ") /Rect [" + rect +
                        "] /P 3 0 R /F 4 /MK << /BC [0 0 1] >> /AP << /N " + std::to_string(n + 1) + " 0 R >> >>");
        b.Stream(n + 1, std::string("/Type /XObject /Subtype /Form /BBox [") + box + "]", border);
    }
    b.Section("/Root 1 0 R");
    const std::string pdf = dir_.write("borders.pdf", b.Bytes()).string();
    ASSERT_TRUE(Open(pdf, ""));
    control_->SetZoomLevel(50);
    window_.Pump();
    ASSERT_EQ(ViewPercent(), 50);

    // Our page as the view paints it, and poppler's at 36 dpi.
    const AVDevSize client{600, 800};
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, client.cx, client.cy);
    cairo_t* cr = cairo_create(surface);
    ASSERT_TRUE(control_->View()->OnDraw(cr));
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    const PageViewPage* record = control_->View()->Record(0);
    ASSERT_NE(record, nullptr);
    const AVDevPoint scroll = control_->View()->GetScrollPosition();
    const int ox = record->x - scroll.x, oy = record->y - scroll.y;
    const unsigned char* ours = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const auto oursBlue = [&](int x, int y) {
        const std::uint32_t p = *reinterpret_cast<const std::uint32_t*>(ours + (oy + y) * stride + 4 * (ox + x));
        return ((p >> 16) & 0xFF) < 100 && (p & 0xFF) > 200;
    };
    vqtest::RgbImage theirs;
    ASSERT_TRUE(vqtest::RenderPage(pdf, 1, 36, (dir_.path() / "poppler").string(), &theirs));
    ASSERT_EQ(theirs.width, record->cx);
    ASSERT_EQ(theirs.height, record->cy);
    const auto theirsBlue = [&](int x, int y) {
        const unsigned char* p = theirs.At(x, y);
        return p[0] < 100 && p[2] > 200;
    };

    // The line of a side: the column (or row) near the side's edge whose
    // pixels are the border's blue along the side's middle part; -1 none.
    const auto sideLine = [](const std::function<bool(int, int)>& blue, bool vertical, double edge, double from,
                             double to) {
        int found = -1;
        for (int at = static_cast<int>(std::floor(edge)) - 1; at <= static_cast<int>(std::floor(edge)) + 1; ++at) {
            int all = 0, shown = 0;
            for (int along = static_cast<int>(std::ceil(from)) + 2; along <= static_cast<int>(std::floor(to)) - 2;
                 ++along, ++all)
                shown += vertical ? blue(at, along) : blue(along, at);
            if (all > 0 && shown == all && found < 0)
                found = at;
        }
        return found;
    };
    int popplerSides = 0;
    for (const Box& r : boxes) {
        const double x0 = r.left / 2, x1 = r.right / 2;
        const double y0 = (kPageHeight - r.top) / 2, y1 = (kPageHeight - r.bottom) / 2;
        const struct {
            const char* name;
            bool vertical;
            double edge;
        } sides[] = {{"left", true, x0 + 0.25}, {"right", true, x1 - 0.25}, {"top", false, y0 + 0.25},
                     {"bottom", false, y1 - 0.25}};
        for (const auto& side : sides) {
            SCOPED_TRACE(testing::Message() << "field at " << r.left << " " << r.bottom << ", " << side.name);
            const double from = side.vertical ? y0 : x0, to = side.vertical ? y1 : x1;
            const int mine = sideLine(oursBlue, side.vertical, side.edge, from, to);
            EXPECT_GE(mine, 0) << "the side does not show";
            const int poppler = sideLine(theirsBlue, side.vertical, side.edge, from, to);
            if (poppler >= 0) {
                ++popplerSides;
                EXPECT_LE(std::abs(mine - poppler), 1) << "ours at " << mine << ", poppler's at " << poppler;
            }
        }
    }
    EXPECT_GE(popplerSides, 12) << "poppler draws most sides: the comparison has lines to compare";
    cairo_surface_destroy(surface);
}

}  // namespace

namespace {

namespace ff = vq::formfields;

// The view drawn at 100 % into an image of the test's own.
class ViewImage {
public:
    explicit ViewImage(CVqAVPageView& view)
        : surface_(cairo_image_surface_create(CAIRO_FORMAT_RGB24, 600, 800))
    {
        cairo_t* cr = cairo_create(surface_);
        drawn_ = view.OnDraw(cr);
        cairo_destroy(cr);
        cairo_surface_flush(surface_);
    }
    ~ViewImage() { cairo_surface_destroy(surface_); }
    ViewImage(const ViewImage&) = delete;
    ViewImage& operator=(const ViewImage&) = delete;

    bool Drawn() const { return drawn_; }
    bool Dark(int x, int y) const
    {
        if (x < 0 || y < 0 || x >= 600 || y >= 800)
            return false;
        const unsigned char* data = cairo_image_surface_get_data(surface_);
        const std::uint32_t p =
            *reinterpret_cast<const std::uint32_t*>(data + y * cairo_image_surface_get_stride(surface_) + 4 * x);
        return ((p >> 16) & 0xFF) < 110 && ((p >> 8) & 0xFF) < 110 && (p & 0xFF) < 110;
    }
    // Dark pixels in a window rectangle.
    int DarkIn(double x0, double y0, double x1, double y1) const
    {
        int count = 0;
        for (int y = static_cast<int>(std::ceil(y0)); y < static_cast<int>(y1); ++y)
            for (int x = static_cast<int>(std::ceil(x0)); x < static_cast<int>(x1); ++x)
                count += Dark(x, y);
        return count;
    }

private:
    cairo_surface_t* surface_;
    bool drawn_ = false;
};

class FieldEditingTest : public FormViewerControlTest {
protected:
    void SetUp() override
    {
        FormViewerControlTest::SetUp();
        form_ = dir_.write("two-pages.pdf", formwisetest::TwoPageFormPdf()).string();
        ASSERT_TRUE(Open(form_, ""));
        // As the form window does at every open.
        control_->SettleFieldAppearances();
        control_->SetPointerState([this] { return modifiers_; }, [this] { return middle_; }, [this] { return middle_; });
        control_->View()->ZoomTo(kAVFitNone, 1.0);
        Go(0);
    }
    CVqAVPageView& View() { return *control_->View(); }

    // The device point of a page point of the first page.
    AVDevPoint Device(double x, double y)
    {
        View().SetPageNum(0);
        const ASFixedPoint p{static_cast<ASFixed>(x * 65536), static_cast<ASFixed>(y * 65536)};
        AVDevPoint d{};
        View().PagePointToDevice(&p, &d.x, &d.y);
        return d;
    }
    // The window rectangle of a page rectangle of the first page.
    void Window(const ff::FieldRect& r, double& x0, double& y0, double& x1, double& y1)
    {
        const PageViewPage* record = View().Record(0);
        const AVDevPoint scroll = View().GetScrollPosition();
        const AVDevPoint a = Device(r.left, r.top), b = Device(r.right, r.bottom);
        x0 = a.x + record->x - scroll.x, y0 = a.y + record->y - scroll.y;
        x1 = b.x + record->x - scroll.x, y1 = b.y + record->y - scroll.y;
    }
    bool Click(double x, double y, ASInt16 clicks = 1)
    {
        const AVDevPoint d = Device(x, y);
        return control_->FieldClick(d.x, d.y, clicks);
    }
    // A click at the middle of a field's box.
    bool ClickIn(const std::string& name)
    {
        const ff::FieldWidget w = Field(name);
        return Click((w.rect.left + w.rect.right) / 2, (w.rect.bottom + w.rect.top) / 2);
    }
    // A key as the page view hands it on, with these modifiers held.
    bool Key(ASInt32 virtualKey, ASUns16 modifiers = 0)
    {
        modifiers_ = modifiers;
        const bool used = View().OnKeyDown(virtualKey);
        modifiers_ = 0;
        return used;
    }
    void Type(const std::string& text)
    {
        for (const char c : text)
            EXPECT_TRUE(View().OnChar(static_cast<ASUns16>(c)));
    }
    const ff::FieldTextEdit& Editing()
    {
        static const ff::FieldTextEdit none;
        const ff::FieldTextEdit* edit = control_->FieldEditing();
        EXPECT_NE(edit, nullptr);
        return edit ? *edit : none;
    }

    std::string form_;
    ASUns16 modifiers_ = 0;
    bool middle_ = false;
};

}  // namespace

// Home, End and the arrows move the caret of a focused field: the view
// stays on its page and where it was scrolled, and typing goes where the
// caret went.
TEST_F(FieldEditingTest, HomeEndAndArrowsStayInTheFieldAndLeaveThePageAsItWas)
{
    ASSERT_TRUE(ClickIn("formy"));
    ASSERT_TRUE(control_->FocusField());
    const AVDevPoint scroll = View().GetScrollPosition();
    struct Step {
        const char* name;
        ASInt32 key;
        ASUns16 modifiers;
        std::size_t caret;
    };
    const Step steps[] = {
        {"End", kVKEnd, 0, 11},          {"Home", kVKHome, 0, 0},       {"Right", kVKRight, 0, 1},
        {"Down", kVKDown, 0, 11},        {"Left", kVKLeft, 0, 10},      {"Up", kVKUp, 0, 0},
        {"Shift+End", kVKEnd, kAVModShift, 11}, {"Control+Home", kVKHome, kAVModControl, 0},
        {"End again", kVKEnd, 0, 11},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        EXPECT_TRUE(Key(s.key, s.modifiers));
        window_.Pump();
        EXPECT_EQ(View().CurrentPage(), 0);
        EXPECT_EQ(View().GetScrollPosition().x, scroll.x);
        EXPECT_EQ(View().GetScrollPosition().y, scroll.y);
        EXPECT_EQ(Editing().Caret(), s.caret);
    }
    Type("X1");
    EXPECT_EQ(Field("formy").value, "Formy fieldX1");
    ASSERT_TRUE(Key(kVKHome));
    Type(">");
    EXPECT_EQ(Field("formy").value, ">Formy fieldX1");
    // With no field focused the keys turn the pages again.
    EXPECT_TRUE(Click(400, 400) == false);
    EXPECT_TRUE(Key(kVKEnd));
    window_.Pump();
    // A page wider than the window goes to its right edge first.
    if (View().CurrentPage() == 0) {
        EXPECT_TRUE(Key(kVKEnd));
        window_.Pump();
    }
    EXPECT_EQ(View().CurrentPage(), 1);
}

// Return in a single-line field leaves it with its value as a click beside
// it does, and the page stays where it was; in a field of several lines it
// breaks the line.
TEST_F(FieldEditingTest, ReturnLeavesASingleLineFieldAndBreaksTheLineOfAMultilineOne)
{
    const AVDevPoint scroll = View().GetScrollPosition();
    const auto stayed = [&] {
        window_.Pump();
        EXPECT_EQ(View().CurrentPage(), 0);
        EXPECT_EQ(View().GetScrollPosition().x, scroll.x);
        EXPECT_EQ(View().GetScrollPosition().y, scroll.y);
    };
    ASSERT_TRUE(ClickIn("formy"));
    ASSERT_TRUE(Key(kVKEnd));
    Type("!");
    EXPECT_TRUE(Key(kVKReturn));
    stayed();
    EXPECT_FALSE(control_->FocusField());
    EXPECT_EQ(Field("formy").value, "Formy field!");

    ASSERT_TRUE(ClickIn("lines"));
    ASSERT_TRUE(Key(kVKEnd, kAVModControl));
    EXPECT_TRUE(Key(kVKReturn));
    Type("x");
    stayed();
    ASSERT_TRUE(control_->FocusField());
    EXPECT_EQ(Field("lines").value, "one two three four five six seven eight nine ten eleven twelve\nx");
}

// A value longer than its single-line field is wide scrolls so the caret
// and the text before it show while typing; the form keeps its start in
// the appearance it saves, and shows it again when the field is left.
TEST_F(FieldEditingTest, ALongValueInANarrowFieldShowsItsEndWhileTyping)
{
    const ff::FieldWidget narrow = Field("narrow");
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    Window(narrow.rect, x0, y0, x1, y1);
    const auto darkInField = [&]() {
        window_.Pump();
        const ViewImage image(View());
        EXPECT_TRUE(image.Drawn());
        return image.DarkIn(x0 + 2, y0 + 2, x1 - 2, y1 - 2);
    };
    ASSERT_TRUE(ClickIn("narrow"));
    Type(std::string(20, 'M'));
    const int wide = darkInField();
    ASSERT_GT(wide, 100);
    Type(std::string(40, '.'));
    // Only the dots at the end show.
    const int dots = darkInField();
    EXPECT_LT(dots * 3, wide);
    EXPECT_EQ(Field("narrow").value, std::string(20, 'M') + std::string(40, '.'));
    // Home shows the start again, End the end.
    ASSERT_TRUE(Key(kVKHome));
    EXPECT_GT(darkInField() * 4, wide * 3);
    ASSERT_TRUE(Key(kVKEnd));
    EXPECT_LT(darkInField() * 3, wide);
    // Left, the field shows its start, as the saved appearance does.
    EXPECT_FALSE(Click(400, 400));
    EXPECT_GT(darkInField() * 4, wide * 3);
}

// The caret stands right after the last character, measured in the
// field's own font.
TEST_F(FieldEditingTest, TheCaretStandsAtTheEndOfTheText)
{
    const ff::FieldWidget formy = Field("formy");
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    Window(formy.rect, x0, y0, x1, y1);
    // Right of the text, the caret goes to its end.
    ASSERT_TRUE(Click(formy.rect.right - 5, (formy.rect.bottom + formy.rect.top) / 2));
    ASSERT_EQ(Editing().Caret(), 11u);
    window_.Pump();
    const ViewImage focused(View());
    ASSERT_TRUE(Key(kVKEscape));
    window_.Pump();
    const ViewImage plain(View());
    ASSERT_TRUE(focused.Drawn() && plain.Drawn());
    int textEnd = -1;
    std::vector<int> caret;
    for (int y = static_cast<int>(y0) + 3; y < static_cast<int>(y1) - 3; ++y)
        for (int x = static_cast<int>(x0) + 3; x < static_cast<int>(x1) - 3; ++x) {
            if (plain.Dark(x, y))
                textEnd = std::max(textEnd, x);
            else if (focused.Dark(x, y))
                caret.push_back(x);
        }
    ASSERT_GT(textEnd, 0);
    ASSERT_GE(caret.size(), 6u) << "the caret is drawn";
    for (const int x : caret)
        EXPECT_LE(std::abs(x - textEnd), 3) << "text ends at " << textEnd;
}

// The editing keys of a text box: Ctrl+A, Shift with Home, End and the
// arrows, Delete and Backspace on a selection, a double click on a word;
// typing replaces what is selected.
TEST_F(FieldEditingTest, TextFieldsTakeTheEditingKeysOfATextBox)
{
    struct Press {
        ASInt32 key;  // a virtual key, or 0 for Ctrl+A
        ASUns16 modifiers;
    };
    const Press home{kVKHome, 0}, all{0, kAVModControl}, left{kVKLeft, 0}, right{kVKRight, 0},
        shiftLeft{kVKLeft, kAVModShift}, shiftRight{kVKRight, kAVModShift}, del{kVKDelete, 0};
    struct Case {
        const char* name;
        std::vector<Press> presses;
        std::string typed;  // "\b" is Backspace
        std::string value;
    };
    const Case cases[] = {
        {"Ctrl+A, then typing replaces everything", {all}, "New", "New"},
        {"Shift+Home selects back to the start", {{kVKHome, kAVModShift}}, "X", "X"},
        {"Shift+End selects on to the end", {home, {kVKEnd, kAVModShift}}, "Y", "Y"},
        {"Shift+Left takes characters before the caret", {shiftLeft, shiftLeft}, "\b", "Formy fie"},
        {"Shift+Right takes characters after it", {home, shiftRight, shiftRight, shiftRight, shiftRight, shiftRight},
         "Fine", "Fine field"},
        {"Left ends a selection at its start", {all, left}, "<", "<Formy field"},
        {"Right ends a selection at its end", {home, shiftRight, shiftRight, right}, "|", "Fo|rmy field"},
        {"Delete takes the selection", {home, shiftRight, shiftRight, shiftRight, shiftRight, shiftRight, shiftRight, del},
         "", "field"},
        {"Delete takes the character after the caret", {home, del}, "", "ormy field"},
        {"Backspace takes the one before it", {}, "\b", "Formy fiel"},
    };
    const ff::FieldWidget formy = Field("formy");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        Key(kVKEscape);
        ASSERT_TRUE(ff::SetTextValue(control_->Document(), Field("formy"), "Formy field", &error)) << error;
        ASSERT_TRUE(Click(formy.rect.right - 5, (formy.rect.bottom + formy.rect.top) / 2));
        for (const Press& p : c.presses) {
            if (p.key == 0)
                EXPECT_TRUE(control_->FieldKey('A', kAVModControl));
            else
                EXPECT_TRUE(Key(p.key, p.modifiers));
        }
        Type(c.typed);
        EXPECT_EQ(Field("formy").value, c.value);
        EXPECT_FALSE(Editing().HasSelection());
    }

    // A double click selects the word under it.
    std::string error;
    ASSERT_TRUE(ff::SetTextValue(control_->Document(), Field("formy"), "Formy field", &error)) << error;
    const std::optional<ff::FieldTextLayout> layout = ff::LayOutFieldText(control_->Document(), Field("formy"));
    ASSERT_TRUE(layout && layout->lines.size() == 1);
    const ff::FieldTextLine& line = layout->lines.front();
    const auto pageOf = [&](std::size_t character, double* px, double* py) {
        layout->ToPage((line.stops[character] + line.stops[character + 1]) / 2, line.baseline + 2, px, py);
    };
    double px = 0, py = 0;
    pageOf(8, &px, &py);
    ASSERT_TRUE(Click(px, py));
    ASSERT_TRUE(Click(px, py, 2));
    EXPECT_EQ(Editing().SelectionStart(), 6u);
    EXPECT_EQ(Editing().SelectionEnd(), 11u);
    Type("form");
    EXPECT_EQ(Field("formy").value, "Formy form");
    pageOf(1, &px, &py);
    ASSERT_TRUE(Click(px, py, 2));
    EXPECT_EQ(Editing().SelectionStart(), 0u);
    EXPECT_EQ(Editing().SelectionEnd(), 5u);

    // In a field of several lines, Home and End keep to the caret's line and
    // Up and Down go from line to line.
    ASSERT_TRUE(ClickIn("lines"));
    ASSERT_TRUE(Key(kVKHome, kAVModControl));
    ASSERT_TRUE(Key(kVKEnd));
    const std::optional<ff::FieldTextLayout> lines = ff::LayOutFieldText(control_->Document(), Field("lines"));
    ASSERT_TRUE(lines && lines->lines.size() >= 3);
    EXPECT_EQ(Editing().Caret(), lines->lines[0].end);
    ASSERT_TRUE(Key(kVKHome));
    ASSERT_TRUE(Key(kVKDown));
    EXPECT_EQ(Editing().Caret(), lines->lines[1].first);
    Type("X");
    EXPECT_EQ(Field("lines").value.substr(lines->lines[1].first, 1), "X");
}

// A save reads the document again: the focused field stays focused with its
// caret and selection, and what is typed next goes into it and into the
// next save, however the form was saved.
TEST_F(FieldEditingTest, TypingAfterASaveGoesOnInTheFocusedField)
{
    const std::string copy = (dir_.path() / "saved-as.pdf").string();
    struct Route {
        const char* name;
        std::function<bool()> save;
        const char* field;
        std::string file;
    };
    const Route routes[] = {
        {"Save over itself", [&] { return control_->SaveDocument(); }, "formy", form_},
        {"Save As", [&] { return control_->SaveDocumentAs(copy); }, "lines", copy},
    };
    for (const Route& r : routes) {
        SCOPED_TRACE(r.name);
        ASSERT_TRUE(ClickIn(r.field));
        ASSERT_TRUE(Key(kVKEnd, kAVModControl));
        Type("S1");
        ASSERT_TRUE(Key(kVKLeft, kAVModShift));
        const std::string before = Field(r.field).value;
        const std::size_t caret = Editing().Caret(), anchor = Editing().Anchor();
        ASSERT_TRUE(r.save()) << control_->LastError();
        ASSERT_TRUE(control_->FocusField());
        EXPECT_EQ(control_->FocusField()->name, r.field);
        EXPECT_EQ(Editing().Caret(), caret);
        EXPECT_EQ(Editing().Anchor(), anchor);
        // The selected "1" gives way to what is typed.
        Type("AFTER");
        EXPECT_TRUE(window_.messages.empty()) << window_.messages.front();
        EXPECT_EQ(Field(r.field).value, before.substr(0, before.size() - 1) + "AFTER");
        ASSERT_TRUE(control_->SaveDocument()) << control_->LastError();
        const std::string json = vqtest::CommandOutput("qpdf --json --json-key=acroform '" + r.file + "'");
        EXPECT_NE(json.find("S" "AFTER"), std::string::npos) << json;
        ASSERT_TRUE(Key(kVKEscape));
    }
}

// A text field takes the clipboard as a text box does: copy and cut what is
// selected, paste within the field's limits, undo and redo its own edits,
// and offer the same through its context menu and the middle button.
TEST_F(FieldEditingTest, TextFieldsCopyCutPasteAndUndoAsTextBoxesDo)
{
    const auto edit = [&](FieldEdit e) { EXPECT_TRUE(control_->FieldEditCommand(e)); };
    ASSERT_TRUE(ClickIn("formy"));
    edit(FieldEdit::SelectAll);
    edit(FieldEdit::Copy);
    EXPECT_EQ(window_.clipboard, "Formy field");
    EXPECT_EQ(Field("formy").value, "Formy field");
    ASSERT_TRUE(Key(kVKHome));
    for (int i = 0; i < 6; ++i)
        ASSERT_TRUE(Key(kVKRight, kAVModShift));
    edit(FieldEdit::Cut);
    EXPECT_EQ(window_.clipboard, "Formy ");
    EXPECT_EQ(Field("formy").value, "field");
    ASSERT_TRUE(Key(kVKEnd));
    edit(FieldEdit::Paste);
    EXPECT_EQ(Field("formy").value, "fieldFormy ");
    Type("typed");
    EXPECT_EQ(Field("formy").value, "fieldFormy typed");
    // The word typed goes back at once, then the paste, then the cut.
    const char* undone[] = {"fieldFormy ", "field", "Formy field"};
    for (const char* value : undone) {
        edit(FieldEdit::Undo);
        EXPECT_EQ(Field("formy").value, value);
    }
    edit(FieldEdit::Undo);
    EXPECT_EQ(Field("formy").value, "Formy field") << "nothing older to undo";
    edit(FieldEdit::Redo);
    edit(FieldEdit::Redo);
    EXPECT_EQ(Field("formy").value, "fieldFormy ");
    // A field left and taken again starts a history of its own.
    ASSERT_TRUE(Key(kVKEscape));
    ASSERT_TRUE(ClickIn("formy"));
    edit(FieldEdit::Undo);
    EXPECT_EQ(Field("formy").value, "fieldFormy ");

    // Pasted text keeps to the field's limits.
    using namespace vq::hft;
    const CosDoc cos = VqPDDocGetCosDoc(control_->Document());
    struct Paste {
        const char* name;
        const char* field;
        ASInt32 maxLen;  // 0 leaves none
        ASInt32 flags;
        const char* clipboard;
        const char* value;
    };
    const Paste pastes[] = {
        {"maximum length 10", "narrow", 10, 0, "0123456789ABCDEF", "0123456789"},
        {"one line joins the lines", "narrow", 0, 0, "one\r\ntwo\nthree", "one two three"},
        {"comb cells", "narrow", 4, (1 << 24), "ABCDEFG", "ABCD"},
        {"several lines keep them", "lines", 0, 4096, "a\nb", "a\nb"},
    };
    for (const Paste& p : pastes) {
        SCOPED_TRACE(p.name);
        Key(kVKEscape);
        const ff::FieldWidget w = Field(p.field);
        VqCosDictPut(w.field, VqASAtomFromString("Ff"), VqCosNewInteger(cos, false, p.flags));
        if (p.maxLen > 0)
            VqCosDictPut(w.field, VqASAtomFromString("MaxLen"), VqCosNewInteger(cos, false, p.maxLen));
        else if (VqCosDictKnown(w.field, VqASAtomFromString("MaxLen")))
            VqCosDictRemove(w.field, VqASAtomFromString("MaxLen"));
        ASSERT_TRUE(ClickIn(p.field));
        edit(FieldEdit::SelectAll);
        window_.clipboard = p.clipboard;
        edit(FieldEdit::Paste);
        EXPECT_EQ(Field(p.field).value, p.value);
    }

    // The context menu of a field not focused yet: nothing selected, so only
    // Paste and Select All can be chosen; Select All then Cut empties it.
    Key(kVKEscape);
    const ff::FieldWidget formy = Field("formy");
    const AVDevPoint at = Device((formy.rect.left + formy.rect.right) / 2, (formy.rect.bottom + formy.rect.top) / 2);
    window_.menuAnswer = "Select All";
    control_->ViewContextMenu(View(), at.x, at.y);
    ASSERT_TRUE(control_->FocusField());
    std::vector<std::string> shown, enabled;
    for (const CFormViewerWindow::MenuItem& item : window_.menu) {
        shown.push_back(item.text);
        if (item.enabled)
            enabled.push_back(item.text);
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"Undo", "", "Cut", "Copy", "Paste", "Delete", "", "Select All"}));
    EXPECT_EQ(enabled, (std::vector<std::string>{"Paste", "Select All"}));
    window_.menuAnswer = "Cut";
    control_->ViewContextMenu(View(), at.x, at.y);
    EXPECT_EQ(Field("formy").value, "");
    EXPECT_EQ(window_.clipboard, "fieldFormy ");

    // The middle button pastes the primary selection where it clicks.
    window_.primarySelection = "mid";
    middle_ = true;
    ASSERT_TRUE(Click(formy.rect.left + 4, (formy.rect.bottom + formy.rect.top) / 2));
    middle_ = false;
    EXPECT_EQ(Field("formy").value, "mid");
}

// A list that allows several choices: Ctrl+click adds and removes a row,
// Shift+click takes the rows from the last one clicked, Space turns the
// focused row on or off, and the saved value is every chosen item with I
// in step, as the file is read again.
TEST_F(FieldEditingTest, AMultipleSelectionListKeepsEveryChosenItem)
{
    vqtest::PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] /DR << /Font << /Helv 5 0 R >> >> >> >>");
    b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [4 0 R] >>");
    b.Object(4, "<< /Type /Annot /Subtype /Widget /FT /Ch /Ff 2097152 /T (words) /F 4 /P 3 0 R "
                "/Rect [72 500 272 600] /DA (/Helv 10 Tf 0 g) "
                "/Opt [(Lorem) (Ipsum) (Dolor) (Sit) (Amet) (Consectetur)] /V [(Lorem) (Dolor)] /I [0 2] >>");
    b.Object(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    b.Section("/Root 1 0 R");
    const std::string path = dir_.write("list.pdf", b.Bytes()).string();
    ASSERT_TRUE(Open(path, ""));
    control_->View()->ZoomTo(kAVFitNone, 1.0);
    Go(0);
    const auto row = [&](int index, ASUns16 modifiers) {
        modifiers_ = modifiers;
        // Rows of 10-point text 1.15 apart, inside a one-point border.
        const bool used = Click(150, 600 - 1 - (index + 0.5) * 10 * 1.15);
        modifiers_ = 0;
        return used;
    };
    const auto chosen = [&] { return Field("words").selected; };
    using Items = std::vector<std::string>;
    ASSERT_TRUE(row(3, kAVModControl));
    EXPECT_EQ(chosen(), (Items{"Lorem", "Dolor", "Sit"}));
    ASSERT_TRUE(row(0, kAVModControl));
    EXPECT_EQ(chosen(), (Items{"Dolor", "Sit"}));
    ASSERT_TRUE(row(1, 0));
    EXPECT_EQ(chosen(), (Items{"Ipsum"}));
    ASSERT_TRUE(row(5, kAVModShift));
    EXPECT_EQ(chosen(), (Items{"Ipsum", "Dolor", "Sit", "Amet", "Consectetur"}));
    // Space turns off the row clicked last, and on again.
    ASSERT_TRUE(control_->FieldKey(' ', 0));
    EXPECT_EQ(chosen(), (Items{"Ipsum", "Dolor", "Sit", "Amet"}));
    ASSERT_TRUE(control_->FieldKey(' ', 0));
    ASSERT_TRUE(control_->FieldKey(' ', 0));
    ASSERT_TRUE(row(2, kAVModControl));
    EXPECT_EQ(chosen(), (Items{"Ipsum", "Sit", "Amet"}));
    EXPECT_TRUE(window_.messages.empty()) << window_.messages.front();

    ASSERT_TRUE(control_->SaveDocument()) << control_->LastError();
    // qpdf's JSON without its layout: what other readers take the value for.
    const auto compact = [&](const char* key) {
        std::string json = vqtest::CommandOutput("qpdf --json --json-key=" + std::string(key) + " '" + path + "'");
        json.erase(std::remove_if(json.begin(), json.end(), [](char c) { return std::isspace(static_cast<unsigned char>(c)); }),
                   json.end());
        return json;
    };
    const std::string form = compact("acroform"), objects = compact("qpdf");
    EXPECT_NE(form.find("\"value\":[\"u:Ipsum\",\"u:Sit\",\"u:Amet\"]"), std::string::npos) << form;
    EXPECT_NE(objects.find("\"/I\":[1,3,4]"), std::string::npos) << objects;
    control_->CloseDocument();
    ASSERT_TRUE(Open(path, ""));
    EXPECT_EQ(chosen(), (Items{"Ipsum", "Sit", "Amet"}));
    EXPECT_EQ(ff::ChosenOptions(Field("words")), (std::vector<ASInt32>{1, 3, 4}));
}

// Fields that carry no appearance, in a form that does not ask readers to
// draw its fields, show their values as poppler shows them, on the screen
// and on paper; looking at them leaves the form as it was.
TEST_F(FormViewerControlTest, FieldsWithoutAppearancesShowTheirValuesAndLookingChangesNothing)
{
    if (!vqtest::HavePdftoppm())
        GTEST_SKIP() << "pdftoppm is missing";
    const std::string pdf = dir_.write("no-appearances.pdf", formwisetest::NoAppearanceFormPdf()).string();
    ASSERT_TRUE(Open(pdf, ""));
    // As the form window does at every open: nothing to settle here.
    EXPECT_FALSE(control_->SettleFieldAppearances());
    control_->View()->ZoomTo(kAVFitNone, 1.0);
    Go(0);
    using namespace vq::hft;
    const PDDoc doc = control_->Document();
    const ASUns32 edits = VqCosDocGetEditCount(VqPDDocGetCosDoc(doc));

    const ViewImage ours(*control_->View());
    ASSERT_TRUE(ours.Drawn());
    const PageViewPage* record = control_->View()->Record(0);
    ASSERT_NE(record, nullptr);
    const AVDevPoint scroll = control_->View()->GetScrollPosition();
    const int ox = record->x - scroll.x, oy = record->y - scroll.y;
    vqtest::RgbImage theirs;
    ASSERT_TRUE(vqtest::RenderPage(pdf, 1, 72, (dir_.path() / "poppler").string(), &theirs));
    ASSERT_EQ(theirs.width, record->cx);
    // Poppler leaves out a value in a font the form lacks (ours is in
    // Helvetica) and a widget whose AP has no N.
    enum class Shows { AsPoppler, Mark, OursOnly, Nothing };
    const auto Expected = [](const std::string& name) {
        if (name == "city" || name == "stale")
            return Shows::OursOnly;
        if (name == "agree" || name == "sure")
            return Shows::Mark;
        return name == "blank" ? Shows::Nothing : Shows::AsPoppler;
    };
    constexpr double kPageHeight = 300;
    for (const formwisetest::NoAppearanceField& f : formwisetest::kNoAppearanceFields) {
        SCOPED_TRACE(f.name);
        // The ink inside the field's box, two pixels in from its edges.
        const int x0 = static_cast<int>(f.rect[0]) + 2, x1 = static_cast<int>(f.rect[2]) - 2;
        const int y0 = static_cast<int>(kPageHeight - f.rect[3]) + 2, y1 = static_cast<int>(kPageHeight - f.rect[1]) - 2;
        const int mine = ours.DarkIn(ox + x0, oy + y0, ox + x1, oy + y1);
        int poppler = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const unsigned char* p = theirs.At(x, y);
                poppler += p[0] < 110 && p[1] < 110 && p[2] < 110;
            }
        switch (Expected(f.name)) {
        case Shows::AsPoppler:
            EXPECT_GT(poppler, 5) << "poppler shows the value";
            EXPECT_GT(mine * 2, poppler) << "ours " << mine << ", poppler's " << poppler;
            EXPECT_LT(mine, poppler * 2) << "ours " << mine << ", poppler's " << poppler;
            break;
        case Shows::Mark:
            // Poppler's tick is a thin glyph, ours a stroke.
            EXPECT_GT(poppler, 5) << "poppler shows the tick";
            EXPECT_GT(mine, poppler / 2) << "ours " << mine << ", poppler's " << poppler;
            break;
        case Shows::OursOnly:
            EXPECT_GT(mine, 20);
            break;
        case Shows::Nothing:
            EXPECT_EQ(poppler, 0);
            EXPECT_EQ(mine, 0);
            break;
        }
    }

    // On paper too.
    const fs::path printed = dir_.path() / "printed.pdf";
    vq::print::FileDevice device(printed.string());
    EXPECT_EQ(control_->PrintTo(device), "");
    const std::string text = vqtest::CommandOutput("pdftotext '" + printed.string() + "' -");
    for (const char* value : {"Ada Lovelace", "Paris", "Kept", "Green"})
        EXPECT_NE(text.find(value), std::string::npos) << value << " in: " << text;

    // Nothing was written: no appearance, no font, not even an edit.
    EXPECT_EQ(VqCosDocGetEditCount(VqPDDocGetCosDoc(doc)), edits);
    EXPECT_EQ(VqPDDocGetFlags(doc) & 1, 0) << "the document needs no save";
}
