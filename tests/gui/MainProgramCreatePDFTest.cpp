// The create-PDF plug-in in the program's own windows: started with "c" and
// a picture it converts without a dialog and the program shows the result;
// started with "m" it lists the files in the Combine Files dialog, which the
// person answers, and the combined file opens; From Clipboard makes a PDF of
// the clipboard's picture. What is written is read back by qpdf and poppler.

#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/listctrl.h>
#include <wx/uiaction.h>

#include "host/app/CVqAVAppFrame.h"
#include "platform/ui/VqUiCommonDialogs.h"
#include "platform/ui/VqUiServices.h"
#include "tests/gui/CommentToolCheck.h"
#include "tests/support/CommandOutput.h"
#include "tests/support/PdfBuilder.h"
#include "tests/support/RenderCompare.h"
#include "tests/support/ScreenCapture.h"
#include "tests/support/WindowManager.h"

namespace {

namespace fs = std::filesystem;

// count pages, page n showing "<word> n".
std::string MarkerPdf(const std::string& word, int count)
{
    // The word goes unescaped into a PDF literal string, so it must hold no parenthesis or
    // backslash. MarkerPdf("Alpha", 2) gives pages reading "Alpha 1" and "Alpha 2".
    return vqtest::HelveticaPagesPdf(count, [&](int n) {
        return "BT /F1 36 Tf 72 680 Td (" + word + " " + std::to_string(n) + ") Tj ET";
    });
}

// Single quotes keep spaces and shell signs in the path literal; a path that itself holds a single
// quote would end the quoting early.
std::string Quote(const fs::path& p) { return "'" + p.string() + "'"; }

// The text of one page, counted from 1, with the line ends and blanks after it cut off.
// pdftotext's errors are dropped, so a page without text and a file it cannot read both give an
// empty string.
std::string PageText(const fs::path& pdf, int page)
{
    const std::string k = std::to_string(page);
    std::string text = vqtest::CommandOutput("pdftotext -f " + k + " -l " + k + " " + Quote(pdf) + " - 2>/dev/null");
    // pdftotext closes a page with a form feed, often after line ends. Without this loop "Alpha 1"
    // would come back with them attached and equal no expected text.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\f' || text.back() == ' '))
        text.pop_back();
    return text;
}

// The dialog shown whose title is title; null when none.
wxDialog* ShownDialog(const std::string& title)
{
    // The list holds frames as well as dialogs, hence the cast, and may hold dialogs that are
    // hidden. Callers look the dialog up afresh at each poll instead of keeping a pointer that
    // closing it would leave dangling.
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* d = dynamic_cast<wxDialog*>(w); d && d->IsShown() && d->GetTitle().utf8_string() == title)
            return d;
    return nullptr;
}

class MainProgramCreatePDF : public guitest::ProgramFixture {
protected:
    void SetUp() override
    {
        ProgramFixture::SetUp();
        // The plug-in has to be in the folder before a test body constructs its ProgramRun or
        // CommentSession on that same folder.
        guitest::InstallPlugIns(dir.path(), {"V5CreatePDF"});
    }
};

// Follows one picture from the command line to an open document, through Save As to a file, and
// then compares that file's page, embedded image, attachment and drawn pixels with the picture.
TEST_F(MainProgramCreatePDF, CommandLinePictureOpensAndSavesWithItsSource)
{
    if (!vqtest::CommandSucceeds("command -v convert") || !vqtest::HavePdftoppm())
        GTEST_SKIP() << "ImageMagick's convert or poppler's pdftoppm is missing";
    const fs::path png = dir.path() / "photo.png";
    // 300 by 150 pixels at 150 to the inch are 2 by 1 inches, which is the page of 144 by 72
    // points pdfinfo must report below.
    ASSERT_TRUE(vqtest::CommandSucceeds("convert -size 300x150 gradient:red-blue -units PixelsPerInch -density 150 '" +
                                        png.string() + "'"));

    // No script stands ready to answer a dialog, and the document is expected as soon as the run
    // has been constructed.
    guitest::ProgramRun run(dir.path(), {"c", png});
    ASSERT_TRUE(run.started);
    ASSERT_EQ(run.app.Documents().size(), 1u);
    ASSERT_NE(run.app.ActiveDocument(), nullptr);
    const PDDoc pd = run.app.ActiveDocument()->GetPDDoc();
    ASSERT_NE(pd, nullptr);
    EXPECT_EQ(vq::hft::VqPDDocGetNumPages(pd), 1);
    guitest::Settle();
    EXPECT_TRUE(guitest::KeepScreenshotShowing("CreatePDF-converted"));

    const fs::path saved = dir.path() / "saved.pdf";
    // The hook answers in place of the person: it fills in the path and returns true for a dialog
    // accepted. It also checks that Save As asks for a file to write, not one to open.
    vq::ui::SetFileDialogHook([&](const vq::ui::FileDialogOptions& o, std::vector<std::string>& paths) {
        EXPECT_TRUE(o.save);
        paths = {saved.string()};
        return true;
    });
    run.Send(CVqAVAppFrame::kCmdFileSaveAs);
    guitest::Settle();
    // The hook refers to locals of this test, so it is taken out once the save is done.
    vq::ui::SetFileDialogHook(nullptr);
    ASSERT_TRUE(fs::exists(saved));
    const std::string q = "'" + saved.string() + "'";
    // The echo puts qpdf's exit status into the captured text, as CommandOutput hands back only
    // what was printed. qpdf ends with 3 for mere warnings, so those fail here too.
    EXPECT_NE(vqtest::CommandOutput("qpdf --check " + q + " 2>&1; echo exit $?").find("exit 0"), std::string::npos);
    const std::string info = vqtest::CommandOutput("pdfinfo " + q);
    EXPECT_NE(info.find("144 x 72 pts"), std::string::npos) << info;
    EXPECT_NE(info.find("Creator:         Velto PDF Professional\n"), std::string::npos) << info;
    const std::string images = vqtest::CommandOutput("pdfimages -list " + q);
    // The embedded image still has the picture's own width and height, so it was not resampled to
    // fit the page.
    EXPECT_NE(images.find("   300   150 "), std::string::npos) << images;
    // The source picture travels inside the PDF as an attached file under its own name.
    EXPECT_NE(vqtest::CommandOutput("pdfdetach -list " + q).find("photo.png"), std::string::npos);

    // What poppler draws at the picture's own resolution is the picture.
    vqtest::RgbImage page;
    // 144 by 72 points drawn at 150 dots an inch come to 300 by 150 pixels, one for each pixel of
    // the picture, so no scaling blurs the comparison.
    ASSERT_TRUE(vqtest::RenderPage(saved.string(), 1, 150, (dir.path() / "page").string(), &page));
    // A depth of 8 bits makes each PPM sample one byte, which the three bytes a pixel read below
    // count on.
    ASSERT_TRUE(vqtest::CommandSucceeds("convert '" + png.string() + "' -depth 8 '" + (dir.path() / "photo.ppm").string() + "'"));
    std::ifstream in(dir.path() / "photo.ppm", std::ios::binary);
    vqtest::RgbImage picture;
    std::string magic;
    int maxValue = 0;
    in >> magic >> picture.width >> picture.height >> maxValue;
    // One whitespace byte parts the PPM header from the samples, and the >> before leaves it
    // unread. Left there, it would shift every sample by one byte.
    in.get();
    // The buffer must have its full size before the read, since read fills it in place: 300 x 150
    // x 3 is 135000 bytes. The cast comes first so that the product is worked out in size_t.
    picture.pixels.assign(static_cast<std::size_t>(picture.width) * picture.height * 3, 0);
    in.read(reinterpret_cast<char*>(picture.pixels.data()), static_cast<std::streamsize>(picture.pixels.size()));
    ASSERT_EQ(page.width, picture.width);
    ASSERT_EQ(page.height, picture.height);
    EXPECT_EQ(vqtest::DifferingPixels(page, picture), 0);
}

// The script answers the Combine Files dialog while the program runs; afterwards the combined file
// is checked both as the open document and, by the command-line tools, as it lies on disk.
TEST_F(MainProgramCreatePDF, CombineFromTheCommandLineOpensTheFilesMergedInListOrder)
{
    if (!vqtest::CommandSucceeds("command -v convert") || !vqtest::HavePdftoppm())
        GTEST_SKIP() << "ImageMagick's convert or poppler is missing";
    const fs::path two = dir.path() / "in" / "two.pdf";
    const fs::path three = dir.path() / "in" / "three.pdf";
    const fs::path png = dir.path() / "in" / "picture.png";
    const fs::path out = dir.path() / "out";
    // One folder serves all three sources. The output folder is kept apart from it, so that the
    // listing at the end shows exactly what the run wrote.
    fs::create_directories(two.parent_path());
    fs::create_directories(out);
    std::ofstream(two, std::ios::binary) << MarkerPdf("Alpha", 2);
    std::ofstream(three, std::ios::binary) << MarkerPdf("Beta", 3);
    ASSERT_TRUE(vqtest::CommandSucceeds("convert -size 200x100 xc:orange " + Quote(png)));
    vq::ui::SetFolderDialogHook([&](const std::string&, std::string& chosen) {
        chosen = out.string();
        return true;
    });

    int rows = -1;
    std::string folderShown;
    std::string folderTip;
    // Made before the program starts, because "m" brings up the dialog without further prompting.
    // The variables its steps write to are declared earlier and so outlive it.
    guitest::Script script(4396);
    script.Then([] { return ShownDialog("Combine Files"); },
                [&](wxWindow* dialog) {
                    auto* list = dynamic_cast<wxListCtrl*>(dialog->FindWindow(vq::ui::WxId(1003)));
                    // -1 tells a list control that was not found from a list that is empty.
                    rows = list ? list->GetItemCount() : -1;
                    EXPECT_TRUE(guitest::KeepScreenshotShowing("CreatePDF-combine"));
                    auto* place = dynamic_cast<wxChoice*>(dialog->FindWindow(vq::ui::WxId(1012)));
                    ASSERT_NE(place, nullptr);
                    place->SetSelection(1);
                    // SetSelection changes the choice without sending an event, so the event a
                    // person's pick would cause is built and sent by hand.
                    wxCommandEvent changed(wxEVT_CHOICE, place->GetId());
                    changed.SetEventObject(place);
                    changed.SetInt(1);
                    place->GetEventHandler()->ProcessEvent(changed);
                    // Pressed only after the second place is selected; the folder hook above then
                    // supplies the folder.
                    guitest::Press(dialog, 1013);
                    // The folder chosen shows under the list of places.
                    if (auto* shown = dynamic_cast<wxControl*>(dialog->FindWindow(vq::ui::WxId(1015)))) {
                        folderShown = shown->GetLabelText().utf8_string();
                        folderTip = shown->GetToolTipText().utf8_string();
                    }
                    EXPECT_TRUE(guitest::KeepScreenshotShowing("CreatePDF-folder-chosen"));
                    // SetValue sends no checkbox event, so this counts on the dialog reading the
                    // box's state when it is accepted.
                    if (auto* open = dynamic_cast<wxCheckBox*>(dialog->FindWindow(vq::ui::WxId(1014))))
                        open->SetValue(true);
                    guitest::Press(dialog, 1);
                });

    // The order of these arguments is the page order expected below: two.pdf, three.pdf, then the
    // picture.
    guitest::ProgramRun run(dir.path(), {"m", two, three, png});
    ASSERT_TRUE(run.started);
    guitest::WaitWhile([&] { return !script.Done(); });
    ASSERT_TRUE(script.Done());
    guitest::Settle();
    EXPECT_EQ(rows, 3);
    // The tip has to give the whole path, since the label may show a shortened one.
    EXPECT_EQ(folderTip, out.string());
    // A long path keeps its end, the folder's own name.
    EXPECT_FALSE(folderShown.empty());
    EXPECT_TRUE(folderShown.ends_with("/out")) << folderShown;

    const fs::path binder = out / "binder.pdf";
    ASSERT_TRUE(fs::exists(binder));
    ASSERT_EQ(run.app.Documents().size(), 1u);
    ASSERT_NE(run.app.ActiveDocument(), nullptr);
    // Two pages of Alpha, three of Beta and one for the picture make 6.
    EXPECT_EQ(vq::hft::VqPDDocGetNumPages(run.app.ActiveDocument()->GetPDDoc()), 6);
    EXPECT_TRUE(guitest::KeepScreenshotShowing("CreatePDF-combined"));
    const std::string check = vqtest::CommandOutput("qpdf --check " + Quote(binder) + " 2>&1; echo exit $?");
    EXPECT_NE(check.find("exit 0"), std::string::npos) << check;
    EXPECT_EQ(vqtest::CommandOutput("qpdf --show-npages " + Quote(binder)), "6\n");
    // The last entry is empty because the picture's page has no text; pdfimages checks that page
    // instead.
    const std::vector<std::string> pages = {"Alpha 1", "Alpha 2", "Beta 1", "Beta 2", "Beta 3", ""};
    for (std::size_t k = 0; k < pages.size(); ++k)
        EXPECT_EQ(PageText(binder, static_cast<int>(k + 1)), pages[k]) << "page " << k + 1;
    const std::string images = vqtest::CommandOutput("pdfimages -list " + Quote(binder));
    // The line break at the front ties the match to the start of a row: page 6, image number 0,
    // 200 by 100 pixels.
    EXPECT_TRUE(std::regex_search(images, std::regex("\n +6 +0 +image +200 +100 "))) << images;
    // Only the sources and what was asked for: nothing written beside them.
    EXPECT_EQ(vqtest::CommandOutput("ls " + Quote(out)), "binder.pdf\n");
}

// A script starts a combine of twelve pictures, and a timer of the test's own watches the progress
// window and presses Stop. What the window showed is kept in locals, as it is gone by the time the
// checks run.
TEST_F(MainProgramCreatePDF, StopInTheProgressWindowEndsTheRunAndOpensNothing)
{
    if (!vqtest::CommandSucceeds("command -v convert"))
        GTEST_SKIP() << "ImageMagick's convert is missing";
    std::vector<fs::path> args = {"m"};
    // One noisy picture, slow to convert, under twelve names: making each
    // took ImageMagick a second of its own.
    for (int i = 0; i < 12; ++i) {
        const fs::path png = dir.path() / "in" / ("picture" + std::to_string(i) + ".png");
        if (i == 0) {
            fs::create_directories(png.parent_path());
            ASSERT_TRUE(vqtest::CommandSucceeds("convert -size 1200x900 plasma:fractal -seed 0 " + Quote(png)));
        } else {
            // The last argument is the picture made just before. It is never the leading "m",
            // because the first round has already added picture0.png.
            fs::copy_file(args.back(), png);
        }
        args.push_back(png);
    }
    const fs::path out = dir.path() / "out";
    fs::create_directories(out);
    vq::ui::SetFolderDialogHook([&](const std::string&, std::string& chosen) {
        chosen = out.string();
        return true;
    });
    // Its timer number must differ from 4398, which the watcher below uses at the same time.
    guitest::Script script(4397);
    script.Then([] { return ShownDialog("Combine Files"); },
                [&](wxWindow* dialog) {
                    auto* place = dynamic_cast<wxChoice*>(dialog->FindWindow(vq::ui::WxId(1012)));
                    ASSERT_NE(place, nullptr);
                    place->SetSelection(1);
                    wxCommandEvent changed(wxEVT_CHOICE, place->GetId());
                    changed.SetEventObject(place);
                    place->GetEventHandler()->ProcessEvent(changed);
                    guitest::Press(dialog, 1013);
                    if (auto* open = dynamic_cast<wxCheckBox*>(dialog->FindWindow(vq::ui::WxId(1014))))
                        open->SetValue(true);
                    guitest::Press(dialog, 1);
                });
    // The progress window pumps between files: the first look at it once a
    // file is done keeps the screen and presses Stop.
    std::string shownText;
    std::string shownPercent;
    bool stopped = false;
    // Set before the run starts, since the files are converted while the ProgramRun is being
    // constructed. The callback refers to locals, so the timer is killed right after that.
    vq::ui::SetTimer(4398, 20, [&](unsigned) {
        wxDialog* progress = ShownDialog("Please Wait...");
        if (stopped || !progress)
            return;
        const std::string percent = guitest::Text(progress, 20007);
        // Zero, in either spelling, means no file is done yet; the next tick looks again.
        if (percent.empty() || percent == "0%" || percent == " 0 %")
            return;
        // Set before the screenshot and the press, so that a tick coming in during either returns
        // at once and Stop is pressed a single time.
        stopped = true;
        shownText = guitest::Text(progress, 20008);
        shownPercent = percent;
        EXPECT_TRUE(guitest::KeepScreenshotShowing("CreatePDF-progress"));
        // Every other window waits while the files are made.
        for (wxWindow* w : wxTopLevelWindows)
            if (w != progress && w->IsShown()) {
                EXPECT_FALSE(w->IsEnabled()) << w->GetLabel();
            }
        guitest::Press(progress, 2);
    });

    guitest::ProgramRun run(dir.path(), args);
    vq::ui::KillTimer(4398);
    ASSERT_TRUE(run.started);
    guitest::Settle();
    ASSERT_TRUE(stopped);
    // rfind with position 0 can match only at the start, so this asks whether the text begins with
    // these words.
    EXPECT_EQ(shownText.rfind("Converting file ", 0), 0u) << shownText;
    // 1 of 12 is 8%, 2 of 12 16%...
    EXPECT_NE(shownText.find(" of 12 to PDF: picture"), std::string::npos) << shownText;
    EXPECT_TRUE(shownPercent.size() >= 2 && shownPercent.back() == '%') << shownPercent;
    EXPECT_EQ(ShownDialog("Please Wait..."), nullptr);
    EXPECT_TRUE(run.app.Documents().empty());
    EXPECT_FALSE(fs::exists(out / "binder.pdf"));
    // The frame, disabled while the progress window was up, must take input again after Stop.
    EXPECT_TRUE(run.ui.Frame()->IsEnabled());
}

TEST_F(MainProgramCreatePDF, FromClipboardMakesAPdfOfThePicture)
{
    if (!vqtest::HavePdftoppm())
        GTEST_SKIP() << "poppler's pdftoppm is missing";
    const fs::path file = dir.path() / "page.pdf";
    std::ofstream(file, std::ios::binary) << MarkerPdf("Page", 1);
    // The session opens page.pdf first, so the PDF made from the clipboard is the second document.
    guitest::CommentSession s(dir.path(), file);
    ASSERT_TRUE(s.Ready());
    // 60 x 40: left half red, right half blue.
    const int w = 60;
    const int h = 40;
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(w) * h);
    vqtest::RgbImage picture;
    picture.width = w;
    picture.height = h;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool red = x < w / 2;
            // The same colour is written twice: as a 32-bit value with red in bits 16 to 23 for
            // the clipboard, and as three bytes for the picture compared at the end.
            pixels[static_cast<std::size_t>(y) * w + x] = red ? 0xFF0000u : 0x0000FFu;
            picture.pixels.insert(picture.pixels.end(), {static_cast<unsigned char>(red ? 255 : 0), 0,
                                                         static_cast<unsigned char>(red ? 0 : 255)});
        }
    // The last argument is the length of a row in bytes: 60 pixels of 4 bytes, 240.
    ASSERT_TRUE(vq::ui::SetClipboardImage(w, h, reinterpret_cast<const unsigned char*>(pixels.data()), w * 4));
    s.ShowTab("AVRibbon:Categories:Home");
    ASSERT_TRUE(s.ChooseIn("AVRibbon:Categories:Home", "AVRibbon:Panel:Convert",
                           "AVRibbon:Convert:Create:PDFFromClipboard", "AVRibbon:Panel:Convert:Create"));
    guitest::Settle();
    ASSERT_EQ(s.run.app.Documents().size(), 2u);
    ASSERT_NE(s.Doc(), nullptr);
    // The new document already has a file on disk, so qpdf and poppler can read it without a save.
    const fs::path made = s.Doc()->GetPathName();
    EXPECT_EQ(made.filename(), "Untitled1.pdf");
    const std::string check = vqtest::CommandOutput("qpdf --check " + Quote(made) + " 2>&1; echo exit $?");
    EXPECT_NE(check.find("exit 0"), std::string::npos) << check;
    // At the picture's own 96 dots an inch poppler draws the picture.
    vqtest::RgbImage page;
    // 60 by 40 pixels at 96 to the inch make a page of 45 by 30 points, which drawn at 96 gives 60
    // by 40 again.
    ASSERT_TRUE(vqtest::RenderPage(made.string(), 1, 96, (dir.path() / "clip").string(), &page));
    ASSERT_EQ(page.width, w);
    ASSERT_EQ(page.height, h);
    // Poppler may blend the one column where red meets blue; a picture
    // turned, mirrored or moved differs in half its pixels.
    EXPECT_LE(vqtest::DifferingPixels(page, picture), h);
}

// The display's mouse clicks a control of the dialog titled title. On a
// busy machine the window manager may not have placed the dialog yet when
// it first shows, so the pointer goes over the control until the server
// has it there, over the dialog that has the keys.
void ClickControl(wxWindow* dialog, const char* title, int id)
{
    wxWindow* control = dialog->FindWindow(vq::ui::WxId(id));
    // A failed assertion leaves only this function; the caller's script goes on and its own checks
    // report the rest.
    ASSERT_NE(control, nullptr) << id;
    wxUIActionSimulator person;
    const auto over = [&] {
        // Asked again at each try, because the control moves along when the window manager places
        // the dialog.
        const wxRect r = control->GetScreenRect();
        person.MouseMove(r.x + r.width / 2, r.y + r.height / 2);
        guitest::Settle();
        const unsigned long own = vqtest::WindowManager::Titled(title, true);
        return own && vqtest::WindowManager::Active() == own && vqtest::WindowManager::PointerIn(own);
    };
    ASSERT_TRUE(guitest::WaitUntil(over, std::string("the pointer over the dialog ") + title, 50));
    person.MouseClick();
    guitest::Settle();
}

// Add Files... of both list dialogs opens the desktop's own file dialog
// with the keys (no toolkit assertion: the tests fail on one), where the
// person types the file's path and Return; the file lands in the list.
TEST_F(MainProgramCreatePDF, AddFilesTakesAPathTypedIntoTheDesktopsFileDialog)
{
    // Declared before the session, so the window manager is still there when the session's windows
    // are taken down.
    vqtest::WindowManager wm;
    ASSERT_TRUE(wm.Running()) << "openbox did not start";
    const fs::path file = dir.path() / "page.pdf";
    std::ofstream(file, std::ios::binary) << MarkerPdf("Page", 1);
    fs::create_directories(dir.path() / "in");
    const fs::path picture = dir.path() / "in" / "picture.png";
    // At 72 dots an inch a point is a pixel, so the rectangle fills the whole 60 by 40 picture
    // with red. The command's result is not looked at; whether the file exists decides.
    vqtest::CommandOutput("gs -q -dNOPAUSE -dBATCH -sDEVICE=png16m -g60x40 -r72 -sOutputFile=" + Quote(picture) +
                          " -c '1 0 0 setrgbcolor 0 0 60 40 rectfill showpage' 2>&1");
    ASSERT_TRUE(fs::exists(picture)) << "Ghostscript made no PNG";
    const fs::path other = dir.path() / "in" / "other.pdf";
    std::ofstream(other, std::ios::binary) << MarkerPdf("Other", 2);

    guitest::CommentSession s(dir.path(), file);
    ASSERT_TRUE(s.Ready());
    s.ShowTab("AVRibbon:Categories:Home");
    // The parent is the menu that holds the element, and is empty for Combine, which is chosen
    // straight from the panel. chosen points at the paths above, which outlive the loop.
    const struct {
        const char* title;
        const char* element;
        const char* parent;
        const fs::path* chosen;
    } cases[] = {
        {"Create PDF Files", "AVRibbon:Convert:Create:PDFFromFile", "AVRibbon:Panel:Convert:Create", &picture},
        {"Combine Files", "AVRibbon:Panel:Convert:Combine", "", &other},
    };
    // Raised before each use, so the two scripts run on timers 4399 and 4400.
    unsigned timer = 4398;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        const auto listDialog = [&]() -> wxWindow* { return ShownDialog(c.title); };
        // The desktop's dialog is no window of ours: the window manager
        // tells that it has the keys.
        const auto fileDialog = [&]() -> wxWindow* {
            const unsigned long active = vqtest::WindowManager::Active();
            return active && vqtest::WindowManager::Title(active) == "Select a file" ? ShownDialog(c.title) : nullptr;
        };
        bool typed = false;
        std::vector<std::string> rows;
        guitest::Script script(++timer);
        // Add Files... runs the file dialog's modal loop outside the
        // script's step, whose timer would not fire again inside it.
        script.Then(listDialog, [&](wxWindow* dialog) {
            // CallAfter puts the click off to the event loop, so this step ends first and the
            // script can go on to the next while the file dialog is open.
            wxTheApp->CallAfter([dialog, title = c.title] { ClickControl(dialog, title, 1004); });
        });
        script.Then(fileDialog, [&](wxWindow*) {
            typed = true;
            guitest::KeepScreenshot(std::string("CreatePDF-add-files-") + (c.chosen == &picture ? "create" : "combine"));
            wxUIActionSimulator person;
            // The keys go to whichever window has them, which is why the step waits for the file
            // dialog to be active.
            person.Text(c.chosen->string().c_str());
            guitest::Settle();
            person.Char(WXK_RETURN);
            guitest::Settle();
        });
        // The list dialog stays shown beneath the file dialog, so finding it is not enough: the
        // file dialog must have given up the keys before the rows are read.
        script.Then([&]() -> wxWindow* { return fileDialog() ? nullptr : listDialog(); }, [&](wxWindow* dialog) {
            if (auto* list = dynamic_cast<wxListCtrl*>(dialog->FindWindow(vq::ui::WxId(1003))))
                for (long i = 0; i < list->GetItemCount(); ++i)
                    rows.push_back(list->GetItemText(i, 2).utf8_string());
            // Cancel leaves without making a PDF, so the next case starts from the same single
            // document.
            guitest::Press(dialog, vq::ui::kIdCancel);
        });
        EXPECT_TRUE(s.ChooseIn("AVRibbon:Categories:Home", "AVRibbon:Panel:Convert", c.element, c.parent));
        guitest::WaitWhile([&] { return !script.Done() || listDialog(); });
        // Should the wait give up with the dialog still open, it is closed here, before the
        // assertions can leave the test.
        if (wxWindow* left = listDialog())
            guitest::Press(left, vq::ui::kIdCancel);
        ASSERT_TRUE(script.Done());
        EXPECT_TRUE(typed) << "the file dialog never had the keys";
        ASSERT_FALSE(rows.empty()) << "nothing came into the list";
        // The added file is expected in the last row, whose third column gives its full path.
        EXPECT_EQ(fs::path(rows.back()), *c.chosen);
    }
    EXPECT_TRUE(messages.empty()) << (messages.empty() ? "" : messages.front());
}

}  // namespace
