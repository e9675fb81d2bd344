// The form window's logic over the real core and viewer control: FDF files
// finding their PDF, permissions read through the core, the view commands
// with their update rules, the hand-over to the main program and mail,
// each through a window layer that records what it was asked.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "formfiller/app/CFdfFileCheck.h"
#include "formfiller/app/CFormView.h"
#include "formfiller/app/CFormwiseFrameRules.h"
#include "formfiller/viewer/CFormViewerControl.h"
#include "host/app/CVqAVAppFrame.h"
#include "host/viewer/CVqAVPageView.h"
#include "host/viewer/CVqAVRenderer.h"
#include "platform/sys/VqSysDesktop.h"
#include "platform/sys/VqSysSettings.h"
#include "tests/core/hft/CoreLibrary.h"
#include "tests/support/CommandOutput.h"
#include "tests/support/HeldToFilePermissions.h"
#include "tests/support/PdfBuilder.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;

// Tests copy this fixture into their temp folder before opening it, so a save never writes to the
// fixture itself.
const std::string kFvtWriterForm = std::string(VQ_TEST_FIXTURES) + "/forms/writer-form.pdf";

std::string FvtReadFile(const fs::path& path)
{
    // Binary mode keeps every byte, which the before-and-after comparisons of PDFs rely on. A file
    // that cannot be opened gives an empty string, not an error.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Makes one shell word for the command lines handed to qpdf, pdftotext and the fake scripts. The
// path must hold no single quote, as that would end the quoting early.
std::string FvtQuote(const std::string& path) { return "'" + path + "'"; }

// Pages of the given count, and, when wanted, one text field "who".
std::string FvtPdf(int pages, bool field)
{
    // Objects 1 to 4 are the catalog, page tree, font and field; pages start at 10 so that no
    // count runs into them. Three pages give Kids "10 0 R 11 0 R 12 0 R " and Count 3. With a
    // field there must be at least one page, as the field's /P names object 10.
    vqtest::PdfBuilder b;
    b.Object(1, field ? "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] /DA (/Helv 10 Tf 0 g) "
                        "/DR << /Font << /Helv 3 0 R >> >> >> >>"
                      : "<< /Type /Catalog /Pages 2 0 R >>");
    std::string kids;
    for (int i = 0; i < pages; ++i)
        kids += std::to_string(10 + i) + " 0 R ";
    b.Object(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>");
    b.Object(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    // The field has no /V, so it starts without a value. It is written even when no field is
    // wanted; then neither /Fields nor /Annots refers to it, and the document has no form.
    b.Object(4, "<< /Type /Annot /Subtype /Widget /FT /Tx /T (who) /Rect [72 600 272 620] /P 10 0 R /F 4 "
                "/DA (/Helv 10 Tf 0 g) >>");
    for (int i = 0; i < pages; ++i)
        b.Object(10 + i, std::string("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792]") +
                             (field && i == 0 ? " /Annots [4 0 R]" : "") + " >>");
    b.Section("/Root 1 0 R");
    return b.Bytes();
}

// An FDF file as form fillers write it: the FDF dictionary with its F on
// the third line, and a cross-reference table that readers can use.
std::string FvtFdf(const std::string& reference, const std::string& fields)
{
    // The header line takes 9 bytes and the binary comment 6, so object 1 starts at offset 15 and
    // stands on the third line, where CFdfFileCheck looks for /F. The reference goes in as it is:
    // a caller with parentheses in the name has to escape them first.
    std::string text = "%FDF-1.2\n%\xe2\xe3\xcf\xd3\n";
    const std::size_t offset = text.size();
    text += "1 0 obj << /FDF << /F (" + reference + ") /Fields [" + fields + "] >> >>\nendobj\n";
    const std::size_t xref = text.size();
    char entry[32];
    // A cross-reference entry is exactly 20 bytes, here "0000000015 00000 n " and a newline, which
    // the 32-byte buffer holds with its terminator. The offsets are taken before the text they
    // point at is appended.
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
    text += "xref\n0 2\n0000000000 65535 f \n" + std::string(entry) +
            "trailer << /Root 1 0 R /Size 2 >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return text;
}

// A page window without a screen: a fixed 600 by 800 client area at 72 dpi, where one pixel is one
// point. Timers, redraws and deferred calls are dropped, so nothing here happens later than the
// call that asked for it.
class FvtPageWindow : public CVqAVPageViewWindow {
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
    void SetTimer(unsigned, unsigned) override {}
    void KillTimer(unsigned) override {}
    // The function is thrown away, not kept: work a view puts off this way does not run in these
    // tests.
    void RunLater(std::function<void()>) override {}
    // There is no drawing context to give, so painting has nothing to draw on.
    cairo_t* AcquireDrawContext() override { return nullptr; }
    void ReleaseDrawContext(cairo_t*) override {}
    void ToggleOverlay(const vq::ui::OverlayShape&) override {}
    void AddOverlay(const vq::ui::OverlayShape&) override {}
    AVDevPoint PointerPosition() override { return {0, 0}; }
    AVDevPoint ClientToScreen(AVDevPoint client) override { return client; }
    void TakeFocus() override {}
    void PaintPending() override {}
    // Reports the button as released at once and never calls the callback, so a drag ends where it
    // began.
    AVTrackEnd TrackMouse(const std::function<void(AVDevPoint)>&, unsigned) override { return AVTrackEnd::Released; }
    bool OpenTextBox(ASInt32, ASInt32, const std::string&, const std::string&) override { return false; }
    void HideTextBox() override {}
};

// The control's window without dialogs: every chooser answers as if it had been cancelled. It owns
// the page window that the shown view is attached to.
class FvtControlWindow : public CFormViewerWindow {
public:
    void ShowView(CVqAVPageView* view) override
    {
        // The old view is detached first because the assignment to page below destroys the window
        // it points to. That view must therefore still exist when ShowView is called, also when
        // the new view is null.
        if (shown)
            shown->AttachWindow(nullptr);
        shown = view;
        page = std::make_unique<FvtPageWindow>();
        if (view)
            view->AttachWindow(page.get());
    }
    void ShowFindBox() override { ++findBoxes; }
    bool ChoosePrintTarget(std::string&, std::string&) override { return false; }
    void Message(const std::string&) override {}
    int ChooseFromList(const std::vector<std::string>&, AVDevPoint) override { return -1; }
    int ChooseFromMenu(const std::vector<MenuItem>&) override { return -1; }
    bool ClipboardText(std::string&, bool) override { return false; }
    bool SetClipboardText(const std::string&) override { return false; }

    CVqAVPageView* shown = nullptr;
    std::unique_ptr<FvtPageWindow> page;
    int findBoxes = 0;
};

// Records what the form asks of its window and answers as told. Programs
// are run to their end, so what they log is there when the call returns.
class FvtUi : public CFormViewUi {
public:
    void Message(const std::string& text) override { messages.push_back(text); }
    bool AskYesNo(const std::string& text) override
    {
        questions.push_back(text);
        return yes;
    }
    // Counted apart from questions so that a test can tell this question from the others, though
    // it is answered by the same yes flag.
    bool AskOpenInMainProgram() override
    {
        ++notFormAsked;
        return yes;
    }
    bool AskLocatePdf(const std::string& text) override
    {
        questions.push_back(text);
        return yes;
    }
    // An empty chosen stands for a cancelled dialog. The kind is recorded either way, so tests can
    // check which dialogs came up and in what order.
    bool ChooseFile(FileKind kind, std::string& path) override
    {
        kinds.push_back(kind);
        path = chosen;
        return !chosen.empty();
    }
    // Records the value the dialog would start with; an empty zoomTyped stands for Cancel.
    std::optional<double> AskZoom(double shown) override
    {
        zoomShown.push_back(shown);
        return zoomTyped;
    }
    void CloseWindow() override { events.push_back("close"); }
    bool StartProgram(const std::string& program, const std::vector<std::string>& args) override
    {
        // Noted before the program runs, so "start" in events means that a start was asked for,
        // not that it worked. Only exit code 0 is reported as success.
        events.push_back("start");
        return vq::sys::RunProgram(program, args, nullptr, 20000) == 0;
    }
    vq::ui::SaveAnswer AskSaveChanges(const std::string& name) override
    {
        questions.push_back("Save changes to " + name + "?");
        return saveAnswer;
    }
    void DocumentSavedAs(const std::string& path, const std::string& fileName) override
    {
        events.push_back("saved as " + fileName + " at " + path);
    }
    void CopyToClipboard(const std::string& text) override { clipboard = text; }

    std::vector<std::string> messages;
    std::vector<std::string> questions;
    std::vector<FileKind> kinds;
    std::vector<double> zoomShown;
    std::vector<std::string> events;
    std::optional<double> zoomTyped;
    std::string chosen;
    bool yes = true;
    int notFormAsked = 0;
    vq::ui::SaveAnswer saveAnswer = vq::ui::SaveAnswer::Cancel;
    std::string clipboard;
};

// Joins a real viewer control and form view to the recording windows above. Tests drive the view
// through Open and RunCommand, then look at ui for what was asked, at control for the state, and
// at the files with outside tools.
class FormViewTest : public vqtest::CoreTablesTest {
protected:
    void SetUp() override
    {
        // The core's function tables are bound before the renderer is loaded and the control is
        // made. A failed renderer load ends SetUp, and gtest then skips the test body.
        vq::hft::Bind(vqtest::CoreLibrary::Get().base());
        std::string error;
        ASSERT_TRUE(renderer.Load(VQ_TEST_BIN_DIR, &error)) << error;
        renderer.Bind();
        control = std::make_unique<CFormViewerControl>(renderer);
        // The control gets a plain pointer and the view gets references to control, ui and run.
        // The fixture owns them all, so they have to outlive the view.
        control->SetWindow(&window);
        view = std::make_unique<CFormView>(*control, ui, nullptr, run);
        const char* config = std::getenv("VELTOPDF_CONFIG_DIR");
        // Copied into a string because the setenv below may make the pointer from getenv invalid.
        oldConfig = config ? config : "";
        // Tells a variable that was unset from one set to an empty string, since oldConfig is
        // empty in both cases. TearDown removes the variable in the first case and writes it back
        // in the second.
        hadConfig = config != nullptr;
        // Points the configuration at the test's temp folder, so that what a test stores there
        // does not mix with the settings of the person running it.
        setenv("VELTOPDF_CONFIG_DIR", (dir.str() + "/config").c_str(), 1);
    }
    void TearDown() override
    {
        // The view refers to the control, so it goes first; the control in turn goes while its
        // window and renderer still exist.
        view.reset();
        control.reset();
        hadConfig ? setenv("VELTOPDF_CONFIG_DIR", oldConfig.c_str(), 1) : unsetenv("VELTOPDF_CONFIG_DIR");
    }

    // Opens through the view, as the program does, so FDF lookup, permissions and the save
    // question all take part. It reports nothing itself: the test has to check DocumentOpen, the
    // messages or the events.
    void Open(const std::string& path, int origin = OriginCommandLine, const std::string& password = "")
    {
        OpenRequest request;
        request.id = 7;
        request.path = path;
        // For "/some/folder/form.pdf" this is "form.pdf", the name that later shows up in the save
        // question and the mail subject.
        request.fileName = fs::path(path).filename().string();
        request.password = password;
        request.origin = origin;
        view->Open(request);
    }
    // A command for which Update has no answer counts as disabled, so a false here does not tell
    // an unknown command from a greyed one.
    bool Enabled(int command) const
    {
        const auto state = view->Update(command);
        return state && state->enabled;
    }
    bool Checked(int command) const
    {
        const auto state = view->Update(command);
        return state && state->checked;
    }
    // A program that writes each argument on a line of its own to log.
    std::string FakeProgram(const std::string& name, const fs::path& log)
    {
        // The quoted "$@" keeps an argument with spaces or quotes on a single line, which is how a
        // test sees that it arrived whole. Each run overwrites the log, so it holds the last run
        // only.
        const fs::path script = dir.write("bin/" + name, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > " +
                                                             FvtQuote(log.string()) + "\n");
        // The shell script can only be started as a program with the execute bit set.
        fs::permissions(script, fs::perms::owner_all);
        return script.string();
    }
    // The form's fields as qpdf reads them from the file, so a saved value is confirmed by a
    // reader other than the viewer under test.
    std::string Values(const std::string& pdf)
    {
        return vqtest::CommandOutput("qpdf --json --json-key=acroform " + FvtQuote(pdf));
    }
    // Text typed into the open form's one field, as the field tool sets it.
    void Type(const std::string& text)
    {
        // Works only on a form with exactly one widget, as FvtPdf makes it. A failed ASSERT in
        // here leaves this helper but not the calling test, which goes on with the value
        // unchanged.
        const std::vector<vq::formfields::FieldWidget> widgets =
            vq::formfields::DocumentFieldWidgets(control->Document());
        ASSERT_EQ(widgets.size(), 1u);
        std::string error;
        ASSERT_TRUE(vq::formfields::SetTextValue(control->Document(), widgets[0], text, &error)) << error;
    }
    std::string Typed() const
    {
        const std::vector<vq::formfields::FieldWidget> widgets =
            vq::formfields::DocumentFieldWidgets(control->Document());
        return widgets.empty() ? "(no field)" : widgets[0].value;
    }

    // Declared first and so destroyed last, after the control and view that have files open in it.
    vqtest::TempDir dir{"vqtest-form-view"};
    CVqAVRenderer renderer;
    FvtControlWindow window;
    FvtUi ui;
    FormwiseRunState run;
    std::unique_ptr<CFormViewerControl> control;
    std::unique_ptr<CFormView> view;
    std::string oldConfig;
    bool hadConfig = false;
};

// Runs one table of FDF texts against a small tree of folders. GetState tells how far the check
// came: the name, the reading of the first lines, or the search for the PDF.
TEST(FdfFileCheck, ReadsTheHeaderAndFindsThePdfItsThirdLineNames)
{
    vqtest::TempDir dir{"vqtest-fdf-check"};
    const std::string base = dir.str();
    dir.write("forms/a.pdf", "%PDF-1.4\n");
    dir.write("forms/sub/b.pdf", "%PDF-1.4\n");
    dir.write("c.pdf", "%PDF-1.4\n");
    // The name as it is on disk; the last two cases reach it through a reference in which
    // parentheses are escaped with backslashes.
    dir.write("forms/a)b (1).pdf", "%PDF-1.4\n");
    const std::string a = base + "/forms/a.pdf";
    // The cases fix these rules: the header may be in either case but must stand alone on its line
    // and say 1.2; CR, LF or both end a line, and empty lines do not count; the reference is
    // looked up from the FDF's own folder. So "./sub/.././b.pdf" named in forms/sub/x.fdf becomes
    // forms/sub/b.pdf, while a reference that climbs beyond the root is reported unchanged.
    struct Case {
        const char* name;
        const char* fdfName;
        // A std::string and not a plain pointer, so that a case can carry a NUL byte inside its
        // text.
        std::string text;
        CFdfFileCheck::State state;
        std::string pdf;  // looked for
    } cases[] = {
        {"plain", "sub/x.fdf", "%FDF-1.2\n%\xe2\xe3\n<< /FDF << /F (../a.pdf) >> >>\n", CFdfFileCheck::kFound, a},
        {"lower-case header", "x.fdf", "%fdf-1.2\n%\n/F (a.pdf)\n", CFdfFileCheck::kFound, a},
        {"empty lines and CR first", "x.fdf", "\r\n\n%FDF-1.2\r\r\n%\r\n\n<</F (a.pdf)>>\r", CFdfFileCheck::kFound, a},
        {"other version", "x.fdf", "%FDF-1.3\n%\n/F (a.pdf)\n", CFdfFileCheck::kReading, ""},
        {"header with text after it", "x.fdf", "%FDF-1.2 x\n%\n/F (a.pdf)\n", CFdfFileCheck::kReading, ""},
        {"reference on line four", "x.fdf", "%FDF-1.2\n%\n1 0 obj\n/F (a.pdf)\n", CFdfFileCheck::kReading, ""},
        {"ends before line three", "x.fdf", "%FDF-1.2\n%\n", CFdfFileCheck::kReading, ""},
        {"empty file", "x.fdf", "", CFdfFileCheck::kReading, ""},
        {"NUL where line three starts", "x.fdf", std::string("%FDF-1.2\n%\n\0/F (a.pdf)\n", 21),
         CFdfFileCheck::kReading, ""},
        {"absolute reference", "x.fdf", "%FDF-1.2\n%\n/F (" + a + ")\n", CFdfFileCheck::kFound, a},
        {"absolute, backslashes", "x.fdf", "%FDF-1.2\n%\n/F (\\C\\Forms\\a.pdf)\n", CFdfFileCheck::kNotFound,
         "/C/Forms/a.pdf"},
        {"./ stays", "x.fdf", "%FDF-1.2\n%\n/F (./a.pdf)\n", CFdfFileCheck::kFound, a},
        {"./ and ../ within", "sub/x.fdf", "%FDF-1.2\n%\n/F (./sub/.././b.pdf)\n", CFdfFileCheck::kFound,
         base + "/forms/sub/b.pdf"},
        {"two folders up", "sub/x.fdf", "%FDF-1.2\n%\n/F (../../c.pdf)\n", CFdfFileCheck::kFound,
         base + "/c.pdf"},
        {"beyond the root", "x.fdf", "%FDF-1.2\n%\n/F (../../../../../../../../../../../a.pdf)\n",
         CFdfFileCheck::kNotFound, "../../../../../../../../../../../a.pdf"},
        {"missing )", "x.fdf", "%FDF-1.2\n%\n/F (a.pdf\n", CFdfFileCheck::kNotFound, base + "/forms/"},
        {"a folder is no PDF", "x.fdf", "%FDF-1.2\n%\n/F (sub)\n", CFdfFileCheck::kNotFound, base + "/forms/sub"},
        {"named without .fdf", "x.txt", "%FDF-1.2\n%\n/F (a.pdf)\n", CFdfFileCheck::kBadName, ""},
        {"no name before .fdf", ".fdf", "%FDF-1.2\n%\n/F (a.pdf)\n", CFdfFileCheck::kBadName, ""},
        {"upper-case extension", "X.FDF", "%FDF-1.2\n%\n/F (a.pdf)\n", CFdfFileCheck::kFound, a},
        {"parentheses escaped", "x.fdf", "%FDF-1.2\n%\n/F (a\\)b \\(1\\).pdf)\n", CFdfFileCheck::kFound,
         base + "/forms/a)b (1).pdf"},
        {"escaped parenthesis and balanced pair", "x.fdf", "%FDF-1.2\n%\n/F (a\\)b (1).pdf) /Fields []\n",
         CFdfFileCheck::kFound, base + "/forms/a)b (1).pdf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cases named "sub/x.fdf" lie one folder deeper than the others, which is why their
        // references need "../" to reach forms/a.pdf.
        const std::string fdf = dir.write(std::string("forms/") + c.fdfName, c.text).string();
        CFdfFileCheck check;
        EXPECT_EQ(check.CheckFormDataFile(fdf), c.state == CFdfFileCheck::kFound);
        EXPECT_EQ(check.GetState(), c.state);
        // An empty pdf means the check ended before it had a path to look for, and then PdfPath is
        // left untested.
        if (!c.pdf.empty()) {
            EXPECT_EQ(check.PdfPath(), c.pdf);
        }
        // Removed so that no case finds the FDF of the one before it.
        fs::remove(fdf);
    }
    CFdfFileCheck check;
    EXPECT_FALSE(check.CheckFormDataFile(""));
    EXPECT_EQ(check.GetState(), CFdfFileCheck::kNoPath);
    // The name is a good one but there is no such file, so the state stays at kNamed and does not
    // get to kReading.
    EXPECT_FALSE(check.CheckFormDataFile(base + "/missing.fdf"));
    EXPECT_EQ(check.GetState(), CFdfFileCheck::kNamed);
}

TEST_F(FormViewTest, AnFdfOpensItsPdfWithItsValuesAndTheSavedFormHoldsThem)
{
    // The form lies in a subfolder so that the second FDF, in a sibling folder, has to climb out
    // with "../data/form.pdf".
    const fs::path form = dir.path() / "data" / "form.pdf";
    fs::create_directories(form.parent_path());
    fs::copy_file(kFvtWriterForm, form);

    // An FDF the viewer exported, its value changed by hand.
    ASSERT_TRUE(control->OpenDocument(form.string(), ""));
    const std::string exported = (dir.path() / "data" / "exported.fdf").string();
    ASSERT_TRUE(control->ExportFormData(exported)) << control->LastError();
    control->CloseDocument();
    std::string fdf = FvtReadFile(exported);
    ASSERT_EQ(fdf.rfind("%FDF-1.2", 0), 0u) << fdf.substr(0, 80);
    // Exported beside its form, the FDF names it by file name alone, without a folder.
    ASSERT_NE(fdf.find("/F (form.pdf)"), std::string::npos) << fdf.substr(0, 200);
    const std::size_t name = fdf.find("/T (name)");
    ASSERT_NE(name, std::string::npos);
    // The by-hand change keeps every offset: the empty value becomes "Jane".
    std::string edited = fdf;
    // The search starts at the field's name, so it finds the first empty value after it. "<FEFF>"
    // is a text string with only a byte order mark, which means no characters.
    const std::size_t value = edited.find("/V <FEFF>", name);
    ASSERT_NE(value, std::string::npos);
    // "/V <FEFF>" and "/V (Jane)" are both 9 characters long, so the cross-reference table of the
    // exported file stays right.
    edited.replace(value, 9, "/V (Jane)");
    dir.write("data/exported.fdf", edited);

    Open(exported);
    ASSERT_TRUE(view->DocumentOpen()) << (ui.messages.empty() ? "" : ui.messages.front());
    EXPECT_EQ(view->PdfPath(), form.string());
    // Saving goes straight to the control, so an empty LastError is the sign of success here and
    // not a missing message in ui.
    control->SaveDocument();
    ASSERT_EQ(control->LastError(), "");
    view->Close();
    EXPECT_TRUE(vqtest::CommandSucceeds("qpdf --check " + FvtQuote(form.string())));
    EXPECT_NE(Values(form.string()).find("Jane"), std::string::npos);
    // pdftotext reads what is drawn on the page. The value must therefore be in the field's
    // appearance too, not only in its stored value.
    EXPECT_NE(vqtest::CommandOutput("pdftotext " + FvtQuote(form.string()) + " -").find("Jane"),
              std::string::npos);

    // One written by hand, in another folder, naming the form by "../".
    const std::string hand =
        dir.write("other/hand.fdf",
                  FvtFdf("../data/form.pdf", "<< /T (name) /V (Hand Made) >> << /T (colour) /V (Blue) >>"))
            .string();
    Open(hand);
    ASSERT_TRUE(view->DocumentOpen()) << (ui.messages.empty() ? "" : ui.messages.front());
    control->SaveDocument();
    view->Close();
    const std::string values = Values(form.string());
    EXPECT_NE(values.find("Hand Made"), std::string::npos);
    // qpdf's JSON puts "u:" before text strings; with the quotes in the pattern, the whole string
    // has to be Blue and not just contain it.
    EXPECT_NE(values.find("\"u:Blue\""), std::string::npos);
    const std::string text = vqtest::CommandOutput("pdftotext " + FvtQuote(form.string()) + " -");
    EXPECT_NE(text.find("Hand Made"), std::string::npos);
    EXPECT_NE(text.find("Blue"), std::string::npos);
    EXPECT_TRUE(vqtest::CommandSucceeds("qpdf --check " + FvtQuote(form.string())));
}

// A form whose file name has parentheses (as "form (1).pdf" of a second
// download): the FDF exported from it names it in full, escaped as the
// syntax wants, and opening that FDF finds the form again.
TEST_F(FormViewTest, AnFdfOfAFormNamedWithParenthesesFindsItsForm)
{
    // A balanced pair, a lone closing and a lone opening parenthesis. In PDF syntax a lone one
    // would end the string early or leave it open if it were not escaped.
    for (const char* name : {"form (1).pdf", "a)b.pdf", "open(.pdf"}) {
        SCOPED_TRACE(name);
        const fs::path form = dir.path() / "data" / name;
        fs::create_directories(form.parent_path());
        fs::copy_file(kFvtWriterForm, form, fs::copy_options::overwrite_existing);
        ASSERT_TRUE(control->OpenDocument(form.string(), ""));
        const std::string exported = (dir.path() / "data" / "exported.fdf").string();
        ASSERT_TRUE(control->ExportFormData(exported)) << control->LastError();
        control->CloseDocument();

        // Cleared for each name, so that the text printed on a failure belongs to this round.
        ui.messages.clear();
        Open(exported);
        ASSERT_TRUE(view->DocumentOpen()) << (ui.messages.empty() ? "" : ui.messages.front());
        EXPECT_EQ(view->PdfPath(), form.string());
        view->Close();
    }
}

TEST_F(FormViewTest, AnFdfWhosePdfIsGoneAsksToLocateItAndABadOneSaysSo)
{
    // The form exists as moved.pdf while the FDF asks for gone.pdf, so the lookup has to fail
    // before the question can come up.
    const fs::path form = dir.path() / "moved.pdf";
    fs::copy_file(kFvtWriterForm, form);
    const std::string fdf = dir.write("x.fdf", FvtFdf("gone.pdf", "<< /T (name) /V (Found) >>")).string();
    // No: nothing opens and the window goes.
    ui.yes = false;
    Open(fdf);
    EXPECT_FALSE(view->DocumentOpen());
    ASSERT_EQ(ui.questions.size(), 1u);
    // The question gives the full path that was looked for, made from the FDF's folder and its
    // reference, and not the bare "gone.pdf".
    EXPECT_NE(ui.questions[0].find("meant to be imported into\n" + dir.str() + "/gone.pdf.\n"), std::string::npos);
    EXPECT_EQ(ui.events, std::vector<std::string>{"close"});

    // Yes and a file chosen: the chosen PDF opens with the values.
    ui = FvtUi();
    // The view keeps its reference to ui, so assigning a fresh FvtUi clears the records in place
    // and also sets yes back to true.
    ui.chosen = form.string();
    Open(fdf);
    ASSERT_TRUE(view->DocumentOpen()) << testing::PrintToString(ui.messages);
    ASSERT_EQ(ui.kinds.size(), 1u);
    EXPECT_EQ(ui.kinds[0], CFormViewUi::FileKind::LocatePdf);
    control->SaveDocument();
    view->Close();
    EXPECT_NE(Values(form.string()).find("Found"), std::string::npos);

    // Not an FDF inside: "Invalid FDF File", and the window goes.
    ui = FvtUi();
    // The name ends in .fdf, so it is the "%PDF-1.4" header that gets this file refused; no
    // question about a missing PDF is asked.
    Open(dir.write("bad.fdf", "%PDF-1.4\n%\n/F (moved.pdf)\n").string());
    EXPECT_EQ(ui.messages, std::vector<std::string>{"Invalid FDF File"});
    EXPECT_EQ(ui.events, std::vector<std::string>{"close"});
    // An FDF whose data cannot be imported closes its PDF again, with why.
    ui = FvtUi();
    // The third line names a PDF that exists, so the check passes and the form opens. Only the
    // import then finds no FDF object to read, and the opened document has to be closed again.
    Open(dir.write("nodata.fdf", "%FDF-1.2\n%\n/F (moved.pdf)\n").string());
    EXPECT_FALSE(view->DocumentOpen());
    EXPECT_EQ(control->Document(), nullptr);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_NE(ui.messages[0].find("cannot be imported"), std::string::npos);
}

// Encrypts one form with qpdf in several ways, user password "u" and owner password "o", and
// checks which commands the rights read back leave enabled.
TEST_F(FormViewTest, PermissionsReadThroughTheCoreEnableTheCommandsThatNeedThem)
{
    const std::string plain = dir.write("plain.pdf", FvtPdf(1, true)).string();
    struct Case {
        const char* name;
        const char* qpdfOptions;  // empty: no encryption
        const char* password;
        bool print;
        // One right decides over both form data commands: import and export are expected to be
        // enabled or disabled together.
        bool fill;
    } cases[] = {
        {"no security", "", "", true, true},
        {"no print, comments and fields only; user password", "--print=none --modify=annotate", "u", false, true},
        {"no modifying at all", "--modify=none", "u", true, false},
        {"owner password opens with every right", "--print=none --modify=none --form=n --annotate=n", "o", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = plain;
        if (*c.qpdfOptions) {
            path = dir.str() + "/locked.pdf";
            // All encrypted cases share this path, so the file of the previous case is removed
            // before qpdf writes the next one.
            fs::remove(path);
            ASSERT_TRUE(vqtest::CommandSucceeds("qpdf --encrypt u o 128 --use-aes=y " + std::string(c.qpdfOptions) +
                                                " -- " + FvtQuote(plain) + " " + FvtQuote(path)));
        }
        Open(path, OriginCommandLine, c.password);
        ASSERT_TRUE(view->DocumentOpen());
        EXPECT_EQ(Enabled(kFwCmdPrint), c.print) << std::hex << view->Permissions();
        for (int command : {kFwCmdImport, kFwCmdExport})
            EXPECT_EQ(Enabled(command), c.fill) << command;
        // Reset and Save do not hang on these rights: they stay enabled even in the case with
        // --modify=none.
        EXPECT_TRUE(Enabled(kFwCmdReset));
        EXPECT_TRUE(Enabled(kFwCmdSave));
        view->Close();
    }
    // A file whose permissions cannot be read grants nothing.
    EXPECT_FALSE(FormwiseReadPermissions(dir.write("junk.pdf", "%PDF-1.4\nnothing\n").string(), "").has_value());
    EXPECT_FALSE(FormwiseReadPermissions(dir.str() + "/missing.pdf", "").has_value());
    ASSERT_TRUE(vqtest::CommandSucceeds("qpdf --encrypt u o 128 --use-aes=y -- " + FvtQuote(plain) + " " +
                                        FvtQuote(dir.str() + "/pw.pdf")));
    // A wrong password gives no value at all, which callers can tell from a file that was read and
    // grants nothing.
    EXPECT_FALSE(FormwiseReadPermissions(dir.str() + "/pw.pdf", "wrong").has_value());
}

TEST_F(FormViewTest, ToolsTheViewerDoesNotOfferStayDisabledAndGroupsRememberTheirTool)
{
    Open(dir.write("form.pdf", FvtPdf(1, true)).string());
    ASSERT_TRUE(view->DocumentOpen());
    for (int command : {kFwCmdHand, kFwCmdCopyText, kFwCmdZoomIn, kFwCmdZoomOut, kFwCmdEditFormFields, kFwCmdZoomTools,
                        kFwCmdEditFields})
        EXPECT_TRUE(Enabled(command)) << command;
    // Going through the commands by number relies on the tool ids from kFwCmdTextField to
    // kFwCmdTypewriter being consecutive. A new id put between them is tested here too.
    for (int command = kFwCmdTextField; command <= kFwCmdTypewriter; ++command)
        EXPECT_FALSE(Enabled(command)) << command;
    EXPECT_TRUE(Checked(kFwCmdHand));

    // Zoom out is picked and then left for the hand. The group button has to bring back zoom out,
    // the last tool used in its group, and not the group's first.
    view->RunCommand(kFwCmdZoomOut);
    view->RunCommand(kFwCmdHand);
    EXPECT_EQ(control->CurrentToolName(), "Hand Tool");
    view->RunCommand(kFwCmdZoomTools);
    EXPECT_EQ(view->CurrentTool(), kFwCmdZoomOut);
    EXPECT_EQ(control->CurrentToolName(), "ZoomOut Tool");
    EXPECT_TRUE(Checked(kFwCmdZoomTools));
    // The zoom tool chosen in between belongs to the other group, so it must not change what the
    // edit group remembers: the text selection tool.
    view->RunCommand(kFwCmdCopyText);
    view->RunCommand(kFwCmdZoomIn);
    view->RunCommand(kFwCmdEditFields);
    EXPECT_EQ(control->CurrentToolName(), "Select Text Tool");
    EXPECT_TRUE(Checked(kFwCmdEditFields));
    EXPECT_FALSE(Checked(kFwCmdZoomTools));
}

TEST_F(FormViewTest, ZoomRotationAndNavigationKeepTheirBounds)
{
    // The typed value is checked first and then cut to a whole percent. So 12.5 is written as 12
    // and 99.9 as 99, but 12.4 is refused although it would also be cut to 12, and 1600.5 is
    // refused although cutting would give 1600.
    struct ZoomCase {
        double typed;
        std::optional<int> written;
    } zooms[] = {{12.5, 12}, {12.4, std::nullopt}, {1600, 1600}, {1600.5, std::nullopt}, {99.9, 99}, {-5, std::nullopt}};
    for (const ZoomCase& z : zooms)
        EXPECT_EQ(FormwiseZoomFromDialog(z.typed), z.written) << z.typed;
    // A zoom of 12 is shown as 12.5 because a typed 12 lies below the lower bound. Confirming the
    // dialog unchanged then gives 12 again.
    EXPECT_EQ(FormwiseZoomDialogStart(12), 12.5);
    EXPECT_EQ(FormwiseZoomDialogStart(99.6), 100);

    Open(dir.write("pages.pdf", FvtPdf(3, false)).string());
    ASSERT_TRUE(view->DocumentOpen());
    // Kept because the first zoom dialog below is expected to start from the zoom the document
    // opened with.
    const int openZoom = view->Zoom();
    // Pages: the ends hold.
    EXPECT_FALSE(Enabled(kFwCmdFirstPage));
    EXPECT_FALSE(Enabled(kFwCmdPreviousPage));
    EXPECT_TRUE(Enabled(kFwCmdNextPage));
    // Run although it is disabled: the command itself must hold at the first page, as a shortcut
    // may not ask Update first.
    view->RunCommand(kFwCmdPreviousPage);
    EXPECT_EQ(control->GetCurrentPage(), 0);
    view->RunCommand(kFwCmdLastPage);
    EXPECT_EQ(control->GetCurrentPage(), 2);
    EXPECT_FALSE(Enabled(kFwCmdNextPage));
    EXPECT_FALSE(Enabled(kFwCmdLastPage));
    view->RunCommand(kFwCmdNextPage);
    EXPECT_EQ(control->GetCurrentPage(), 2);
    view->RunCommand(kFwCmdPreviousPage);
    EXPECT_EQ(control->GetCurrentPage(), 1);
    view->RunCommand(kFwCmdFirstPage);
    EXPECT_EQ(control->GetCurrentPage(), 0);
    EXPECT_EQ(Enabled(kFwCmdPreviousView), control->CanGoBackView());

    // The dialog: a value in range is written, one outside changes nothing.
    ui.zoomTyped = 12.5;
    view->RunCommand(kFwCmdZoomTo);
    EXPECT_EQ(view->Zoom(), 12);
    // The control's zoom level is one less than the percentage, so 12% is level 11 there.
    EXPECT_EQ(control->GetZoomLevel() + 1, 12);
    ui.zoomTyped = 1600.5;
    view->RunCommand(kFwCmdZoomTo);
    EXPECT_EQ(ui.messages, std::vector<std::string>{kFormwiseZoomRangeText});
    EXPECT_EQ(view->Zoom(), 12);
    // An empty answer is Cancel: the dialog is shown once more, but the zoom stays.
    ui.zoomTyped.reset();
    view->RunCommand(kFwCmdZoomButton);
    // One entry for each of the three dialogs. The last starts at 12.5 again, so the refused
    // 1600.5 was not kept as the zoom.
    EXPECT_EQ(ui.zoomShown, (std::vector<double>{static_cast<double>(openZoom), 12.5, 12.5}));
    EXPECT_EQ(view->Update(kFwCmdZoomTo)->text, "12%");
    // The steps at both ends.
    view->RunCommand(kFwCmdZoom1600);
    EXPECT_EQ(control->GetZoomLevel() + 1, 1600);
    view->RunCommand(kFwCmdZoom12);
    EXPECT_EQ(view->Zoom(), 12);
    EXPECT_EQ(control->GetZoomLevel() + 1, 12);
    view->RunCommand(kFwCmdFitWidth);
    // The control works out the percentage that fits the width; the view has to take it over and
    // not keep its own 12.
    EXPECT_EQ(view->Zoom(), control->GetZoomLevel() + 1);

    // Rotation in quarter turns, modulo 4 both ways.
    view->RunCommand(kFwCmdRotateLeft);
    // One quarter turn left from 0 wraps to 3, and the turn right after it goes from 3 back to 0.
    EXPECT_EQ(view->Rotation(), 3);
    view->RunCommand(kFwCmdRotateRight);
    EXPECT_EQ(view->Rotation(), 0);

    // Layout and the highlight switch.
    view->RunCommand(kFwCmdFacing);
    EXPECT_TRUE(Checked(kFwCmdFacing));
    EXPECT_FALSE(Checked(kFwCmdContinuous));
    // The field highlight is on at 128 from the start. The switch sets it to 0 and then back to
    // 128, not to some other strength.
    EXPECT_EQ(control->GetHighlightAlpha(), 128);
    view->RunCommand(kFwCmdShowFields);
    EXPECT_EQ(control->GetHighlightAlpha(), 0);
    EXPECT_FALSE(Checked(kFwCmdShowFields));
    view->RunCommand(kFwCmdShowFields);
    EXPECT_EQ(control->GetHighlightAlpha(), 128);
}

TEST_F(FormViewTest, TheMainProgramGetsThePathAsOneArgumentAndTheWindowGoesOnlyWhenItStarted)
{
    const fs::path log = dir.path() / "argv.txt";
    // The space in the program's name would show a start that splits the path into words.
    const std::string program = FakeProgram("velto fake", log);
    vq::sys::Value value;
    value.type = vq::sys::ValueType::String;
    value.text = program;
    // FormwiseMainProgramPath is expected to read the path from this value, so the fake program
    // takes the place of the real one.
    ASSERT_TRUE(vq::sys::WriteValue(vq::sys::Hive::LocalMachine, CVqAVAppFrame::kInstallKey, "exepath", value));
    EXPECT_EQ(FormwiseMainProgramPath(), program);

    // Spaces, both kinds of quotes and $HOME would all be changed by a shell. The log must hold
    // this exact path as a single line.
    const std::string odd = dir.write("a \"quoted\" name 'x' $HOME.pdf", FvtPdf(1, true)).string();
    Open(odd);
    ASSERT_TRUE(view->DocumentOpen());
    view->RunCommand(kFwCmdOpenForEditing);
    EXPECT_EQ(FvtReadFile(log), odd + "\n");
    // The order counts: the window closes only after the program has been started.
    EXPECT_EQ(ui.events, (std::vector<std::string>{"start", "close"}));

    // A document without fields opened by hand: the question, then the same.
    fs::remove(log);
    ui = FvtUi();
    const std::string plain = dir.write("plain.pdf", FvtPdf(1, false)).string();
    // Where the file came from decides: without fields, a document from the command line or the
    // help opens without a question, while one from the open dialog or dropped on the window
    // raises it.
    Open(plain, OriginCommandLine);
    EXPECT_EQ(ui.notFormAsked, 0);
    Open(plain, OriginHelpFile);
    EXPECT_EQ(ui.notFormAsked, 0);
    Open(plain, OriginOpenDialog);
    EXPECT_EQ(ui.notFormAsked, 1);
    // The log was removed above, so this content comes from the new start and not from the first
    // one.
    EXPECT_EQ(FvtReadFile(log), plain + "\n");
    EXPECT_EQ(ui.events, (std::vector<std::string>{"start", "close"}));

    // The program missing: a message, and the window stays.
    fs::remove(program);
    ui = FvtUi();
    Open(plain, OriginDropped);
    EXPECT_EQ(ui.notFormAsked, 1);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_NE(ui.messages[0].find("cannot be started"), std::string::npos);
    // Not even "start" is recorded, so the missing program has to be noticed before the window
    // layer is asked to run it.
    EXPECT_TRUE(ui.events.empty());
    EXPECT_TRUE(view->DocumentOpen());
}

TEST_F(FormViewTest, AChangedFormAsksBeforeItGoesAndEachAnswerDoesWhatItSays)
{
    using vq::ui::SaveAnswer;
    const fs::path form = dir.path() / "form.pdf";
    // The unnamed stream is closed at the end of this statement, so the file is complete when it
    // is read on the next line.
    std::ofstream(form, std::ios::binary) << FvtPdf(2, true);
    const std::string original = FvtReadFile(form);
    Open(form.string());
    ASSERT_TRUE(view->DocumentOpen());
    EXPECT_TRUE(view->MayClose()) << "opened and untouched";
    EXPECT_TRUE(ui.questions.empty());

    Type("Jane");
    ui.saveAnswer = SaveAnswer::Cancel;
    EXPECT_FALSE(view->MayClose());
    EXPECT_EQ(ui.questions, std::vector<std::string>{"Save changes to form.pdf?"});
    ui.saveAnswer = SaveAnswer::Discard;
    // MayClose only answers whether the window may go; it does not close the form. That is why the
    // test can keep typing into the same document after Discard.
    EXPECT_TRUE(view->MayClose());
    EXPECT_EQ(FvtReadFile(form), original) << "No wrote the file";
    // Typed back to what it was, the form has not changed.
    Type("");
    // IsModified has to compare with the stored state: a flag set at the first edit would still be
    // true here.
    EXPECT_FALSE(view->IsModified());

    Type("Jane");
    ui.saveAnswer = SaveAnswer::Save;
    EXPECT_TRUE(view->MayClose());
    EXPECT_NE(Values(form.string()).find("Jane"), std::string::npos);
    EXPECT_TRUE(vqtest::CommandSucceeds("qpdf --check " + FvtQuote(form.string())));
    // Three questions have been asked by now, for Cancel, Discard and Save. Later checks count
    // from this number, so the saved form must add none.
    const std::size_t asked = ui.questions.size();
    EXPECT_TRUE(view->MayClose()) << "saved and not changed since";
    EXPECT_EQ(ui.questions.size(), asked);

    // Another file opened into the view replaces the form only with the
    // person's word.
    Type("Joe");
    const fs::path other = dir.path() / "other.pdf";
    std::ofstream(other, std::ios::binary) << FvtPdf(1, true);
    ui.saveAnswer = SaveAnswer::Cancel;
    Open(other.string());
    EXPECT_EQ(ui.questions.size(), asked + 1);
    // After Cancel the view keeps the first form open, with the typed value still in it.
    EXPECT_EQ(view->DocumentPath(), form.string());
    EXPECT_EQ(Typed(), "Joe");
    ui.saveAnswer = SaveAnswer::Discard;
    Open(other.string());
    EXPECT_EQ(view->DocumentPath(), other.string());
    EXPECT_EQ(Values(form.string()).find("Joe"), std::string::npos);
}

TEST_F(FormViewTest, ASaveThatFailsSaysWhichFileAndKeepsTheForm)
{
    using vq::ui::SaveAnswer;
    // A folder of its own, so that its write permission can be taken away without touching the
    // rest of the temp folder.
    const fs::path locked = dir.path() / "locked";
    fs::create_directories(locked);
    const fs::path form = locked / "form.pdf";
    std::ofstream(form, std::ios::binary) << FvtPdf(1, true);
    const std::string original = FvtReadFile(form);
    Open(form.string());
    ASSERT_TRUE(view->DocumentOpen());
    Type("Jane");

    const fs::path copy = locked / "copy.pdf";
    // The folder loses its write permission while the file keeps its own. Expecting the save to
    // fail thus means that saving has to create a file in the folder and does not overwrite the
    // form in place.
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
    {
        // Folder permissions do not stop a process that runs as root, so the three attempts are
        // made while held exists. It ends with the block, before the permissions are given back.
        vqtest::HeldToFilePermissions held;
        view->RunCommand(kFwCmdSave);
        ui.chosen = copy.string();
        view->RunCommand(kFwCmdSaveAs);
        // Yes at the question, and the save fails: the form stays.
        ui.saveAnswer = SaveAnswer::Save;
        EXPECT_FALSE(view->MayClose());
    }
    // Given back before the last save, which must succeed, and so that the temp folder can be
    // cleared away.
    fs::permissions(locked, fs::perms::owner_all);

    // One message for each attempt: Save, Save As and the save behind MayClose. The first and
    // third name the form, the second the copy that could not be made.
    ASSERT_EQ(ui.messages.size(), 3u);
    for (std::size_t i : {0u, 2u})
        EXPECT_NE(ui.messages[i].find("\"" + form.string() + "\""), std::string::npos) << ui.messages[i];
    EXPECT_NE(ui.messages[1].find("\"" + copy.string() + "\""), std::string::npos) << ui.messages[1];
    EXPECT_EQ(FvtReadFile(form), original);
    EXPECT_FALSE(fs::exists(copy));
    EXPECT_TRUE(ui.events.empty()) << "a failed Save As renamed the form";
    EXPECT_EQ(view->DocumentPath(), form.string());
    EXPECT_EQ(Typed(), "Jane");
    EXPECT_TRUE(view->IsModified());

    // Writable again: the same save goes through, to the same file.
    view->RunCommand(kFwCmdSave);
    // Still three messages, so the save that worked has added none.
    EXPECT_EQ(ui.messages.size(), 3u);
    EXPECT_NE(Values(form.string()).find("Jane"), std::string::npos);
    EXPECT_FALSE(view->IsModified());
}

TEST_F(FormViewTest, SaveAsMakesTheFormTheNewFileForSaveAndItsName)
{
    const fs::path form = dir.path() / "form.pdf";
    std::ofstream(form, std::ios::binary) << FvtPdf(1, true);
    const std::string original = FvtReadFile(form);
    Open(form.string());
    ASSERT_TRUE(view->DocumentOpen());
    Type("Jane");
    // The space in the name checks that it passes whole through the save, the event and the later
    // question.
    const fs::path copy = dir.path() / "filled copy.pdf";
    ui.chosen = copy.string();
    view->RunCommand(kFwCmdSaveAs);
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(ui.events, std::vector<std::string>{"saved as filled copy.pdf at " + copy.string()});
    EXPECT_EQ(view->FileName(), "filled copy.pdf");
    EXPECT_FALSE(view->IsModified());

    Type("Joe");
    view->RunCommand(kFwCmdSave);
    EXPECT_NE(Values(copy.string()).find("Joe"), std::string::npos);
    // After Save As a plain Save writes to the copy, so the first file must still have the bytes
    // it had before anything was typed.
    EXPECT_EQ(FvtReadFile(form), original);
    ui.saveAnswer = vq::ui::SaveAnswer::Cancel;
    Type("Ann");
    EXPECT_FALSE(view->MayClose());
    EXPECT_EQ(ui.questions, std::vector<std::string>{"Save changes to filled copy.pdf?"});
}

TEST_F(FormViewTest, ImportExportAndResetReportWhatFailed)
{
    const fs::path form = dir.path() / "form.pdf";
    fs::copy_file(kFvtWriterForm, form);
    Open(form.string());
    ASSERT_TRUE(view->DocumentOpen());
    // Export, then import what was exported; a bad file is reported.
    ui.chosen = dir.str() + "/out.fdf";
    view->RunCommand(kFwCmdExport);
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_TRUE(fs::exists(ui.chosen));
    ui.chosen = dir.write("junk.fdf", "not form data").string();
    view->RunCommand(kFwCmdImport);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_NE(ui.messages[0].find("could not be imported"), std::string::npos);
    // The folder does not exist, so the FDF cannot be created and the export has to report it.
    ui.chosen = dir.str() + "/no such folder/out.fdf";
    view->RunCommand(kFwCmdExport);
    ASSERT_EQ(ui.messages.size(), 2u);
    EXPECT_NE(ui.messages[1].find("could not be exported"), std::string::npos);
    EXPECT_EQ(ui.kinds, (std::vector<CFormViewUi::FileKind>{CFormViewUi::FileKind::ExportFdf,
                                                             CFormViewUi::FileKind::ImportFdf,
                                                             CFormViewUi::FileKind::ExportFdf}));
    // Reset asks first.
    view->RunCommand(kFwCmdReset);
    // This is the only question in the whole test, so import and export asked none. The fake
    // answers yes by default, so the reset goes ahead.
    EXPECT_EQ(ui.questions, std::vector<std::string>{"Reset form fields to their default value?"});
}

TEST_F(FormViewTest, AFormThatLeavesItsFieldsToReadersShowsEveryValueFromTheStart)
{
    const fs::path form = dir.path() / "form.pdf";
    fs::copy_file(kFvtWriterForm, form);
    // Checks the fixture first: if it did not ask readers to draw its fields, the test after the
    // save would prove nothing.
    ASSERT_NE(Values(form.string()).find("\"needappearances\": true"), std::string::npos);
    Open(form.string());
    ASSERT_TRUE(view->DocumentOpen());
    // Saved without any change: the list box's rows are drawn in its own
    // appearance, and readers are no longer asked to draw.
    control->SaveDocumentAs((dir.path() / "saved.pdf").string());
    ASSERT_EQ(control->LastError(), "");
    const std::string saved = (dir.path() / "saved.pdf").string();
    EXPECT_EQ(Values(saved).find("\"needappearances\": true"), std::string::npos);
    // The QDF form is uncompressed, and without object streams every object stands as plain text,
    // so the drawn options can be searched for directly.
    const std::string dump = vqtest::CommandOutput("qpdf --qdf --object-streams=disable " + FvtQuote(saved) + " -");
    for (const char* option : {"(Red)", "(Green)", "(Blue)"})
        EXPECT_NE(dump.find(option), std::string::npos) << option;
}

TEST_F(FormViewTest, MailSendsTheStoredFileAsRe)
{
    const fs::path form = dir.path() / "form.pdf";
    fs::copy_file(kFvtWriterForm, form);
    // The fake helper writes its arguments to mail.txt.part, copies the attachment to mail.txt.pdf
    // and renames the first file last. Once mail.txt exists, both files are therefore complete.
    const fs::path log = dir.path() / "mail.txt";
    const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    // The fake mail helper logs its arguments and the attachment's bytes.
    const fs::path fake = dir.write("mailbin/xdg-email",
                                    "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > " +
                                        FvtQuote(log.string() + ".part") + "\n" +
                                        "while [ $# -gt 0 ]; do if [ \"$1\" = --attach ]; then cp \"$2\" " +
                                        FvtQuote(log.string() + ".pdf") + "; fi; shift; done\n" + "mv " +
                                        FvtQuote(log.string() + ".part") + " " + FvtQuote(log.string()) + "\n");
    fs::permissions(fake, fs::perms::owner_all);
    // The fake's folder comes first so that it is found before any installed xdg-email. The rest
    // of PATH stays because the script itself needs cp and mv.
    setenv("PATH", (fake.parent_path().string() + ":" + oldPath).c_str(), 1);

    Open(form.string());
    ASSERT_TRUE(view->DocumentOpen());
    // Mail is off until SetMailOn is called, and running the command while it is off must do
    // nothing.
    EXPECT_FALSE(Enabled(kFwCmdMail));
    view->RunCommand(kFwCmdMail);
    EXPECT_FALSE(fs::exists(log));
    view->SetMailOn(true);
    EXPECT_TRUE(Enabled(kFwCmdMail));
    view->RunCommand(kFwCmdMail);
    // Started, not waited for (a bound that only catches a fake that never ran).
    for (int i = 0; i < 3000 && !fs::exists(log); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // If the helper never ran, this is empty after the wait of at most about 60 seconds (3000
    // times 20 ms), and the checks below fail.
    const std::string args = FvtReadFile(log);
    // With one argument to a line, this match means that the subject follows its option directly
    // and arrived as a single argument despite the space.
    EXPECT_NE(args.find("--subject\nRE: form.pdf\n"), std::string::npos) << args;
    EXPECT_NE(args.find("/form.pdf\n"), std::string::npos) << args;
    EXPECT_EQ(FvtReadFile(log.string() + ".pdf"), FvtReadFile(form)) << args;
    EXPECT_TRUE(ui.messages.empty());

    // Without the helper: the failure with its code.
    setenv("PATH", "/nonexistent", 1);
    view->RunCommand(kFwCmdMail);
    // Put back before the check, as other tests find qpdf and pdftotext through PATH.
    setenv("PATH", oldPath.c_str(), 1);
    EXPECT_EQ(ui.messages, std::vector<std::string>{" ** Mapi Send failed: form.pdf ( 0x0002 )"});
}

}  // namespace
