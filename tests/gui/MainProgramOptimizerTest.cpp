// The optimizer in the program's own windows: File > Prepare > Optimize
// Document on a generated file of text pages, embedded files, bookmarks,
// notes and a subset font, the dialog answered with every box ticked, the
// save dialog answered with big_opt.pdf; the copy opens in a new tab, and
// qpdf and poppler read it as the same pages, smaller, without the
// attachments and without the embedded font.

#include <filesystem>
#include <cstring>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <wx/checkbox.h>
#include <wx/dialog.h>
#include <wx/slider.h>
#include <wx/textctrl.h>

#include "core/hft/VqHFTCall.h"
#include "platform/ui/VqUiCommonDialogs.h"
#include "platform/ui/VqUiIds.h"
#include "tests/gui/CommentToolCheck.h"
#include "tests/support/CommandOutput.h"
#include "tests/support/OptimizableDocument.h"
#include "tests/support/ProcessEnd.h"
#include "tests/support/RenderCompare.h"
#include "tests/support/ScreenCapture.h"

// Named: the test sources are compiled together.
namespace optimizer_program {

namespace fs = std::filesystem;
using guitest::CommentSession;

// The page count goes into the generated input, the pdfinfo check and the page-by-page text
// comparison, so changing it here moves the input and the expectations together.
constexpr int kPages = 12;
// Ids of the check boxes that the first test expects to find clear and then ticks. An id with no
// wxCheckBox behind it fails the step by its number, before OK is pressed.
constexpr int kBoxes[] = {1053, 1055, 1057, 1059, 1061, 1062, 1063, 1064, 1065, 1066, 1069};

// Finder for the scripts: it walks the top-level windows and compares the title exactly. A dialog
// that exists but is hidden doesn't count, so null means that there is nothing to answer at the
// moment.
wxDialog* OptimizeDialog()
{
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* d = dynamic_cast<wxDialog*>(w); d && d->IsShown() && d->GetTitle() == "Optimize Document")
            return d;
    return nullptr;
}

// Page numbers count from 1. Giving the same number to -f and -l limits pdftotext to one page, and
// the final dash sends the text to standard output, where CommandOutput collects it.
std::string PageText(const fs::path& pdf, int page)
{
    const std::string k = std::to_string(page);
    return vqtest::CommandOutput("pdftotext -layout -f " + k + " -l " + k + " '" + pdf.string() + "' -");
}

class MainProgramOptimizer : public guitest::ProgramFixture {
protected:
    void SetUp() override
    {
        // The plug-in and the input file are put in place here because the tests construct their
        // CommentSession in the body, after SetUp, and the session has to find both.
        ProgramFixture::SetUp();
        guitest::InstallPlugIns(dir.path(), {"Velto5_Optimizer"});
        // The stream is a temporary, so it is flushed and closed at the end of this statement. The
        // file is complete on disk before a test opens it.
        std::ofstream(file, std::ios::binary) << vqtest::OptimizablePdf({kPages, 3, 30, false});
    }
    void TearDown() override
    {
        // The hooks set by the tests capture local variables by reference. Those are gone once the
        // test body ends, so the hook is removed before the base class tears down the rest.
        vq::ui::SetFileDialogHook(nullptr);
        ProgramFixture::TearDown();
    }

    // The initializer reads dir, which belongs to the base class and is therefore constructed
    // before this member.
    fs::path file = dir.path() / "big.pdf";
};

TEST_F(MainProgramOptimizer, EverythingTickedGivesASmallerCopyInANewTabThatOutsideReadersAccept)
{
    CommentSession s(dir.path(), file);
    ASSERT_TRUE(s.Ready());
    using vq::hft::VqASAtomFromString;
    CVqAVRibbonBar& ribbon = s.run.app.AppFrame().Ribbon();
    const AVRibbonElement prepare = ribbon.FindAppMenuElementByName(VqASAtomFromString("Prepare"));
    ASSERT_NE(prepare, nullptr);
    // The lookup goes in two steps, first the Prepare entry of the application menu, then a button
    // inside it found by its element type name. The command to send is read from that button
    // later, so the test holds no command id of its own.
    const AVRibbonElement button = ribbon.FindSubItemByName(VqASAtomFromString("CBCGPRibbonButton"), prepare);
    ASSERT_NE(button, nullptr);

    const fs::path out = dir.path() / "big_opt.pdf";
    std::vector<vq::ui::FileDialogOptions> asked;
    // The hook stands in for the person at the save dialog: it records what the program asked for,
    // hands back one path and returns true for an accepted dialog. The record is examined after
    // the run.
    vq::ui::SetFileDialogHook([&](const vq::ui::FileDialogOptions& o, std::vector<std::string>& paths) {
        asked.push_back(o);
        paths = {out.string()};
        return true;
    });
    bool shown = false;
    std::string percent;
    guitest::Script script(4471);
    // The step is registered before the command is sent, because the dialog appears only as a
    // result of the command. An ASSERT inside the lambda leaves just the lambda, not the test, so
    // the flag and the text collected here are checked again afterwards.
    script.Then(&OptimizeDialog, [&](wxWindow* dialog) {
        shown = true;
        for (int id : kBoxes) {
            auto* box = dynamic_cast<wxCheckBox*>(dialog->FindWindow(vq::ui::WxId(id)));
            ASSERT_NE(box, nullptr) << id;
            EXPECT_FALSE(box->GetValue()) << "first use: box " << id << " clear";
            box->SetValue(true);
        }
        auto* edit = dynamic_cast<wxTextCtrl*>(dialog->FindWindow(vq::ui::WxId(1068)));
        auto* track = dynamic_cast<wxSlider*>(dialog->FindWindow(vq::ui::WxId(1067)));
        ASSERT_TRUE(edit && track);
        // Read before the edit box is changed below, so this is the value the dialog opened with.
        // It is kept in a variable of the test and compared with "50" once the dialog has gone.
        percent = edit->GetValue().utf8_string();
        EXPECT_EQ(track->GetValue(), 50);
        // Typing in the edit box moves the trackbar.
        edit->SetValue("30");
        // wxTextCtrl::SetValue sends a text event as typing does, which ChangeValue would not.
        // That event is what gives the dialog the chance to move the trackbar from 50 to 30.
        EXPECT_EQ(track->GetValue(), 30);
        guitest::Settle();
        EXPECT_TRUE(guitest::KeepScreenshotShowing("Optimizer-dialog"));
        guitest::Press(dialog, vq::ui::kIdOk);
    });
    s.run.Send(static_cast<int>(button->commandId));
    // Both conditions are needed: the script is done as soon as OK has been pressed, while the tab
    // appears only after the copy has been written and opened.
    ASSERT_TRUE(guitest::WaitWhile([&] { return !(script.Done() && s.run.TabOf("big_opt.pdf")); }));
    guitest::Settle();

    EXPECT_TRUE(shown);
    EXPECT_EQ(percent, "50");
    // This must be an ASSERT, since the checks below index asked[0]. It also catches a program
    // that asks for the file name twice.
    ASSERT_EQ(asked.size(), 1u);
    // In the document's folder, with the copy's name typed in.
    EXPECT_EQ(asked[0].folder + "/" + asked[0].initialName, out.string());
    EXPECT_TRUE(asked[0].overwritePrompt);
    EXPECT_TRUE(messages.empty()) << (messages.empty() ? "" : messages.front());
    EXPECT_NE(s.run.TabOf("big.pdf"), nullptr) << "the source stays open beside the copy";
    s.Repaint();
    guitest::KeepScreenshot("Optimizer-copy");

    // CommandOutput returns text, so the shell appends qpdf's exit status to it as a line "exit
    // N", and 2>&1 brings the error stream into the same text. qpdf ends with 3 for mere warnings,
    // which therefore fails the "exit 0" check too.
    const std::string check = vqtest::CommandOutput("qpdf --check '" + out.string() + "' 2>&1; echo exit $?");
    EXPECT_NE(check.find("No syntax or stream encoding errors"), std::string::npos) << check;
    EXPECT_NE(check.find("exit 0"), std::string::npos) << check;
    const std::string info = vqtest::CommandOutput("pdfinfo '" + out.string() + "'");
    EXPECT_NE(info.find("Pages:           " + std::to_string(kPages)), std::string::npos) << info;
    EXPECT_LT(fs::file_size(out), fs::file_size(file) / 2);
    const std::string attached = vqtest::CommandOutput("pdfdetach -list '" + out.string() + "'");
    EXPECT_NE(attached.find("0 embedded files"), std::string::npos) << attached;
    // The input's three files (pdfdetach lists the attachment note's file
    // a second time).
    const std::string input = vqtest::CommandOutput("pdfdetach -list '" + file.string() + "'");
    for (const char* name : {"a0.txt", "b1.txt", "c2.txt"})
        EXPECT_NE(input.find(name), std::string::npos) << input;
    // Comparing page by page makes a failure name the page, and it would also notice pages that
    // changed places although the whole text stayed the same.
    for (int p = 1; p <= kPages; ++p)
        EXPECT_EQ(PageText(out, p), PageText(file, p)) << "page " << p;
    const std::string fonts = vqtest::CommandOutput("pdffonts '" + out.string() + "'");
    std::istringstream lines(fonts);
    bool sawFont = false;
    for (std::string line; std::getline(lines, line);) {
        // rfind with position 0 is a prefix test. An embedded subset is listed with a tag such as
        // "ABCDEF+" before its name, so its line would be passed over here and sawFont would stay
        // false.
        if (line.rfind("LiberationSans", 0) != 0)
            continue;
        sawFont = true;
        // name, type, encoding, then emb sub uni.
        std::istringstream words(line);
        std::string name, type, encoding, emb;
        // Splitting at white space puts the emb column fourth as long as type and encoding are one
        // word each, as in "TrueType WinAnsi". A two-word type would shift the columns.
        words >> name >> type >> encoding >> emb;
        EXPECT_EQ(emb, "no") << line;
    }
    // Without this check a listing that lacks the font would pass, because the loop would have
    // compared nothing.
    EXPECT_TRUE(sawFont) << fonts;
}


// Three JPEG photographs that ImageMagick draws (2,000 x 1,500 at 300 dpi),
// one a page through img2pdf; then, through qpdf's JSON update, a link to
// the second page's destination, a link to a page the file lacks, a link to
// the named destination "used", and the Dests tree with "used" and
// "unused". Empty when a tool fails.
std::string PhotosPdf(const fs::path& folder)
{
    std::string jpegs;
    const char* const draws[] = {"circle 1000,750 1000,1200", "rectangle 300,300 1700,1200",
                                 "polygon 1000,100 1900,1400 100,1400"};
    // The density decides the page size that img2pdf chooses: 2000 / 300 * 72 = 480 points wide
    // and 1500 / 300 * 72 = 360 high. The link rectangles added below reach to 120 and 180 points
    // and so lie on the page.
    for (int k = 0; k < 3; ++k) {
        const fs::path jpeg = folder / ("photo" + std::to_string(k) + ".jpg");
        if (!vqtest::CommandSucceeds("convert -size 2000x1500 gradient:'#2050a0-#f0c060' -fill '#c03030' -draw '" +
                                     std::string(draws[k]) + "' -density 300 -units PixelsPerInch -quality 90 '" +
                                     jpeg.string() + "'"))
            return {};
        jpegs += " '" + jpeg.string() + "'";
    }
    const fs::path plain = folder / "photos-plain.pdf";
    if (!vqtest::CommandSucceeds("img2pdf" + jpegs + " -o '" + plain.string() + "'"))
        return {};
    // This output has the form that --update-from-json reads back. The second call asks for the
    // page list, which gives the page objects in page order; the object dump alone doesn't show
    // that order.
    const std::string json = vqtest::CommandOutput("qpdf --json-output --json-key=qpdf '" + plain.string() + "' -");
    const std::string pagesJson =
        vqtest::CommandOutput("qpdf --json-output --json-key=pages '" + plain.string() + "' -");
    std::vector<std::string> pages;
    // Images in the page list have an "object" entry as well. Requiring "outlines" as the next key
    // picks the number of the page itself.
    static const std::regex pageObject("\"object\": \"(\\d+) 0 R\",\\s*\"outlines\"");
    for (auto it = std::sregex_iterator(pagesJson.begin(), pagesJson.end(), pageObject); it != std::sregex_iterator();
         ++it)
        pages.push_back((*it)[1].str());
    std::smatch m;
    const std::string trailer = vqtest::CommandOutput("qpdf --show-object=trailer '" + plain.string() + "'");
    static const std::regex root("/Root (\\d+) 0 R");
    static const std::regex maxId("\"maxobjectid\": (\\d+)");
    std::string rootNumber;
    if (std::regex_search(trailer, m, root))
        rootNumber = m[1].str();
    // Zero stands for "not found". Otherwise this is the first free object number, so that the new
    // objects can't replace existing ones.
    int next = 0;
    if (std::regex_search(json, m, maxId))
        next = std::stoi(m[1].str()) + 1;
    if (pages.size() != 3 || rootNumber.empty() || next == 0)
        return {};
    const auto ref = [](int n) { return std::to_string(n) + " 0 R"; };
    std::string updated = json;
    // New entries go first into an object's dictionary.
    const auto addTo = [&](const std::string& number, const std::string& entries) {
        // The search starts at the object's own key, so the "value" found is the first one after
        // it. If either is missing, the text stays unchanged and the caller gives up with an empty
        // path.
        const std::size_t object = updated.find("\"obj:" + number + " 0 R\": {");
        const std::size_t value = object == std::string::npos ? object : updated.find("\"value\": {", object);
        if (value == std::string::npos)
            return false;
        // The comma after the new entries relies on the dictionary having at least one entry
        // already, which holds for a page and for the catalog, since both carry a /Type.
        updated.insert(value + std::strlen("\"value\": {"), entries + ",");
        return true;
    };
    // Four consecutive numbers: if the highest id in the file is 14, the links become 15, 16 and
    // 17 and the Dests tree 18.
    const int destLink = next, brokenLink = next + 1, namedLink = next + 2, dests = next + 3;
    if (!addTo(pages[0], "\"/Annots\": [\"" + ref(destLink) + "\", \"" + ref(brokenLink) + "\", \"" +
                             ref(namedLink) + "\"]") ||
        !addTo(rootNumber, "\"/Names\": {\"/Dests\": \"" + ref(dests) + "\"}"))
        return {};
    // The destinations differ in kind: a direct reference to the second page, page index 7 counted
    // from 0, which three pages can't satisfy, and a name. The prefix "u:" marks a text string in
    // qpdf's JSON. The keys of a name tree must be sorted, so "unused" comes before "used". Each
    // object ends in a comma because the trailer follows.
    const std::string objects =
        "\"obj:" + ref(destLink) +
        "\": {\"value\": {\"/Type\": \"/Annot\", \"/Subtype\": \"/Link\", \"/Rect\": [20, 20, 120, 60],"
        " \"/Border\": [0, 0, 0], \"/Dest\": [\"" + pages[1] + " 0 R\", \"/Fit\"]}},"
        "\"obj:" + ref(brokenLink) +
        "\": {\"value\": {\"/Type\": \"/Annot\", \"/Subtype\": \"/Link\", \"/Rect\": [20, 80, 120, 120],"
        " \"/Border\": [0, 0, 0], \"/A\": {\"/S\": \"/GoTo\", \"/D\": [7, \"/Fit\"]}}},"
        "\"obj:" + ref(namedLink) +
        "\": {\"value\": {\"/Type\": \"/Annot\", \"/Subtype\": \"/Link\", \"/Rect\": [20, 140, 120, 180],"
        " \"/Border\": [0, 0, 0], \"/A\": {\"/S\": \"/GoTo\", \"/D\": \"u:used\"}}},"
        "\"obj:" + ref(dests) + "\": {\"value\": {\"/Names\": [\"u:unused\", [\"" + pages[0] +
        " 0 R\", \"/Fit\"], \"u:used\", [\"" + pages[2] + " 0 R\", \"/Fit\"]]}},";
    // The trailer is a neighbour of the "obj:" entries in the same JSON map, so text inserted
    // right before its key adds further objects to that map.
    const std::size_t trailerAt = updated.find("\"trailer\": {");
    if (trailerAt == std::string::npos)
        return {};
    updated.insert(trailerAt, objects);
    const fs::path update = folder / "photos-update.json";
    std::ofstream(update) << updated;
    const fs::path out = folder / "photos.pdf";
    if (!vqtest::CommandSucceeds("qpdf '" + plain.string() + "' --update-from-json='" + update.string() + "' '" +
                                 out.string() + "'"))
        return {};
    return out.string();
}

// The x-ppi column of pdfimages -list, one entry per image.
std::vector<std::string> ImageRows(const std::string& pdf)
{
    std::istringstream in(vqtest::CommandOutput("pdfimages -list '" + pdf + "'"));
    std::vector<std::string> rows;
    int line = 0;
    for (std::string text; std::getline(in, text); ++line)
        if (line >= 2 && !text.empty())
            rows.push_back(text);
    return rows;
}

TEST_F(MainProgramOptimizer, PhotosShrinkToAQuarterAndOnlyTheBrokenLinkAndTheUnusedNameGo)
{
    const std::string photos = PhotosPdf(dir.path());
    ASSERT_FALSE(photos.empty());
    CommentSession s(dir.path(), photos);
    ASSERT_TRUE(s.Ready());
    using vq::hft::VqASAtomFromString;
    CVqAVRibbonBar& ribbon = s.run.app.AppFrame().Ribbon();
    const AVRibbonElement button = ribbon.FindSubItemByName(
        VqASAtomFromString("CBCGPRibbonButton"), ribbon.FindAppMenuElementByName(VqASAtomFromString("Prepare")));
    ASSERT_NE(button, nullptr);
    const fs::path out = dir.path() / "photos_opt.pdf";
    vq::ui::SetFileDialogHook([&](const vq::ui::FileDialogOptions&, std::vector<std::string>& paths) {
        paths = {out.string()};
        return true;
    });
    guitest::Script script(4472);
    script.Then(&OptimizeDialog, [&](wxWindow* dialog) {
        // Just these two boxes are ticked; the script leaves the others as the dialog shows them.
        for (int id : {1063, 1069})
            if (auto* box = dynamic_cast<wxCheckBox*>(dialog->FindWindow(vq::ui::WxId(id))))
                box->SetValue(true);
        auto* track = dynamic_cast<wxSlider*>(dialog->FindWindow(vq::ui::WxId(1067)));
        ASSERT_NE(track, nullptr);
        // Dragging the trackbar writes its position into the edit box.
        track->SetValue(25);
        // wxSlider::SetValue sends no event, so moving the thumb alone would leave the edit box as
        // it was. The event that a drag produces is built by hand and sent to the slider, which
        // tests the direction opposite to the first test.
        wxCommandEvent moved(wxEVT_SLIDER, track->GetId());
        moved.SetInt(25);
        moved.SetEventObject(track);
        track->ProcessWindowEvent(moved);
        auto* edit = dynamic_cast<wxTextCtrl*>(dialog->FindWindow(vq::ui::WxId(1068)));
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(edit->GetValue().utf8_string(), "25");
        guitest::Settle();
        guitest::KeepScreenshot("Optimizer-dialog-photos");
        guitest::Press(dialog, vq::ui::kIdOk);
    });
    s.run.Send(static_cast<int>(button->commandId));
    ASSERT_TRUE(guitest::WaitWhile([&] { return !(script.Done() && s.run.TabOf("photos_opt.pdf")); }));
    guitest::Settle();
    EXPECT_TRUE(messages.empty()) << (messages.empty() ? "" : messages.front());

    const std::string check = vqtest::CommandOutput("qpdf --check '" + out.string() + "' 2>&1; echo exit $?");
    EXPECT_NE(check.find("No syntax or stream encoding errors"), std::string::npos) << check;
    EXPECT_LT(fs::file_size(out), fs::file_size(photos) / 4);
    // Three images of 500 x 375, at a quarter of the input's x-ppi.
    const std::vector<std::string> before = ImageRows(photos);
    const std::vector<std::string> after = ImageRows(out.string());
    ASSERT_EQ(after.size(), 3u);
    ASSERT_EQ(before.size(), 3u);
    for (std::size_t k = 0; k < 3; ++k) {
        std::istringstream was(before[k]);
        std::istringstream now(after[k]);
        std::vector<std::string> a{std::istream_iterator<std::string>(was), {}};
        std::vector<std::string> b{std::istream_iterator<std::string>(now), {}};
        // Thirteen columns are needed because the highest index read below is 12, the x-ppi
        // column. Width and height are at 3 and 4: at 25 percent, 2000 x 1500 becomes 500 x 375,
        // and 300 ppi becomes 75.
        ASSERT_GE(b.size(), 13u) << after[k];
        EXPECT_EQ(b[3], "500") << after[k];
        EXPECT_EQ(b[4], "375") << after[k];
        EXPECT_EQ(std::stoi(b[12]), std::stoi(a[12]) / 4) << before[k] << "\n" << after[k];
    }
    for (int p = 1; p <= 3; ++p) {
        vqtest::RgbImage was;
        vqtest::RgbImage now;
        ASSERT_TRUE(vqtest::RenderPage(photos, p, 36, (dir.path() / "was").string(), &was));
        ASSERT_TRUE(vqtest::RenderPage(out.string(), p, 36, (dir.path() / "now").string(), &now));
        // Scaling and recompressing change some pixels, so a fiftieth of the page, 2 percent, may
        // differ. The area comes from the rendering of the input.
        EXPECT_LE(vqtest::DifferingPixels(now, was), was.width * was.height / 50) << "page " << p;
    }
    const std::string objects = vqtest::CommandOutput("qpdf --json-output --json-key=qpdf '" + out.string() + "' -");
    // The two searches don't disturb each other: "u:unused" does not contain "u:used", since the
    // prefix is part of both patterns.
    EXPECT_EQ(objects.find("u:unused"), std::string::npos);
    EXPECT_NE(objects.find("u:used"), std::string::npos);
    // The closing quote belongs to the pattern. Without it the key "/Dests" would satisfy the
    // check even if the link had lost its destination.
    EXPECT_NE(objects.find("\"/Dest\""), std::string::npos) << "the link to a destination stays";
    static const std::regex annotation("\"/Subtype\": \"/Link\"");
    std::size_t count = 0;
    for (auto it = std::sregex_iterator(objects.begin(), objects.end(), annotation); it != std::sregex_iterator(); ++it)
        ++count;
    EXPECT_EQ(count, 2u) << "only the link to page 8 goes";
}

// LibreOffice's TrueType subsets number their glyphs from 0 and carry no
// Encoding: only the font program knows which glyph a code means. Unembed
// fonts keeps those programs, so the copy still shows its words.
TEST_F(MainProgramOptimizer, FontsWhoseCodesOnlyTheirProgramsReadStayEmbedded)
{
    const fs::path office = dir.path() / "office";
    fs::create_directories(office);
    const fs::path text = office / "letter.txt";
    std::ofstream(text) << "Dear reader,\n\nThe quarterly figures rose by twelve percent.\n";
    // HOME points into the test's folder, so LibreOffice keeps its profile there and not in the
    // user's own. The command's messages are collected to explain a missing letter.pdf in the
    // check below.
    const std::string converted = vqtest::CommandOutput("cd '" + office.string() + "' && HOME='" + office.string() +
                                                        "' " + vqtest::OfficeCommand(office.string()) +
                                                        " --convert-to pdf --outdir '" + office.string() + "' '" +
                                                        text.string() + "' 2>&1");
    const fs::path letter = office / "letter.pdf";
    ASSERT_TRUE(fs::exists(letter)) << converted;
    CommentSession s(dir.path(), letter);
    ASSERT_TRUE(s.Ready());
    using vq::hft::VqASAtomFromString;
    CVqAVRibbonBar& ribbon = s.run.app.AppFrame().Ribbon();
    const AVRibbonElement button = ribbon.FindSubItemByName(
        VqASAtomFromString("CBCGPRibbonButton"), ribbon.FindAppMenuElementByName(VqASAtomFromString("Prepare")));
    ASSERT_NE(button, nullptr);
    const fs::path out = dir.path() / "letter_opt.pdf";
    vq::ui::SetFileDialogHook([&](const vq::ui::FileDialogOptions&, std::vector<std::string>& paths) {
        paths = {out.string()};
        return true;
    });
    guitest::Script script(4473);
    script.Then(&OptimizeDialog, [&](wxWindow* dialog) {
        // This is the single box the script ticks, so a change to the fonts in the copy would come
        // from this option.
        auto* fonts = dynamic_cast<wxCheckBox*>(dialog->FindWindow(vq::ui::WxId(1065)));
        ASSERT_NE(fonts, nullptr);
        fonts->SetValue(true);
        guitest::Press(dialog, vq::ui::kIdOk);
    });
    s.run.Send(static_cast<int>(button->commandId));
    ASSERT_TRUE(guitest::WaitWhile([&] { return !(script.Done() && s.run.TabOf("letter_opt.pdf")); }));
    guitest::Settle();
    EXPECT_TRUE(messages.empty()) << (messages.empty() ? "" : messages.front());
    s.Repaint();
    guitest::KeepScreenshot("Optimizer-letter-copy");

    const std::string check = vqtest::CommandOutput("qpdf --check '" + out.string() + "' 2>&1; echo exit $?");
    EXPECT_NE(check.find("exit 0"), std::string::npos) << check;
    // name, type, encoding, then emb: the subset keeps its program.
    const std::string fonts = vqtest::CommandOutput("pdffonts '" + out.string() + "'");
    std::istringstream lines(fonts);
    bool sawFont = false;
    for (std::string line; std::getline(lines, line);) {
        // Here the name is searched for anywhere in the line, unlike in the first test, because a
        // font that stays an embedded subset keeps its tag before the name.
        if (line.find("LiberationMono") == std::string::npos)
            continue;
        sawFont = true;
        std::istringstream words(line);
        std::string name, type, encoding, emb;
        words >> name >> type >> encoding >> emb;
        EXPECT_EQ(emb, "yes") << line;
    }
    EXPECT_TRUE(sawFont) << fonts;
    // Poppler draws the copy's words as it draws the original's.
    vqtest::RgbImage was;
    vqtest::RgbImage now;
    ASSERT_TRUE(vqtest::RenderPage(letter.string(), 1, 100, (dir.path() / "was").string(), &was));
    ASSERT_TRUE(vqtest::RenderPage(out.string(), 1, 100, (dir.path() / "now").string(), &now));
    // The limit is a fixed number of pixels, not a share of the page. The letter is mostly white
    // paper, so even lost words could hide within a small percentage.
    EXPECT_LE(vqtest::DifferingPixels(now, was), 20);
}

}  // namespace optimizer_program
