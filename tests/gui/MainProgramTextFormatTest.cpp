// The Text Properties dialog in the real program over an edit of the
// sample's first line: a size out of range refused with the dialog kept
// open, then size 18 and Liberation Mono chosen by the controls' ids, OK,
// the edit ended and the file saved; the saved page as qpdf, pdffonts,
// pdftotext and pdftoppm read it. A font name typed that no font of the
// list has: the dialog names the installed font that OK takes.

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>

#include <wx/listbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "platform/ui/VqUiMessageBox.h"
#include "plugins/V5ObjectTool/TextEdit.h"
#include "plugins/V5ObjectTool/TextPropertiesDlg.h"
#include "plugins/V5ObjectTool/TextSelectionServer.h"
#include "tests/gui/ObjectToolInProgram.h"
#include "tests/support/CommandOutput.h"
#include "tests/support/RenderCompare.h"

namespace {

namespace fs = std::filesystem;
using guitest::ObjectToolSession;
using namespace vq::hft;

// ASFixed keeps the fraction in its low 16 bits, so 65536 stands for one unit: 1179648 gives 18.0.
double FormatFx(ASFixed v) { return v / 65536.0; }

// Serves both as the condition a script step waits for and as the sign that the dialog has gone,
// so it must give null whenever no such dialog is on screen.
wxWindow* TextPropertiesDialog()
{
    // The IsShown test matters: a dialog that is hidden but not yet destroyed is still in
    // wxTopLevelWindows and would otherwise count as open.
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* d = dynamic_cast<wxDialog*>(w); d && d->IsShown() && d->GetTitle() == "Text Properties")
            return d;
    return nullptr;
}

// Gives null both when the dialog has no window of that id and when the window is of another
// class, so callers assert on the result before using it.
template <class C>
C* FormatControl(wxWindow* dialog, int id)
{
    return dynamic_cast<C*>(dialog->FindWindow(vq::ui::WxId(id)));
}

// A word of the page with its box as pdftotext reports it: in points, from the top left corner
// with y growing downwards, so yMin is the upper edge. This is the opposite of the ASFixedRect
// boxes, where top is the larger value.
struct FormatWord {
    std::string text;
    double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
};

// Reads the first page's words in the order pdftotext prints them, one word to a line. Lines that
// are not words, error messages included, are passed over. Text stays as the HTML has it, with
// entities such as &amp; left undecoded.
std::vector<FormatWord> FormatWords(const fs::path& pdf)
{
    const std::string html = vqtest::CommandOutput("pdftotext -f 1 -l 1 -bbox '" + pdf.string() + "' - 2>&1");
    std::vector<FormatWord> words;
    std::istringstream in(html);
    std::string line;
    while (std::getline(in, line)) {
        const auto at = line.find("<word ");
        FormatWord w;
        // The npos test has to come first: it keeps sscanf from reading at an offset outside the
        // line. Fewer than four numbers also drops the line, so every word kept has a whole box.
        if (at == std::string::npos ||
            std::sscanf(line.c_str() + at, "<word xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\" yMax=\"%lf\"", &w.xMin,
                        &w.yMin, &w.xMax, &w.yMax) != 4)
            continue;
        // The text lies between the tag's own '>' and "</word>": with '>' at 10 and "</word>" at
        // 16, five characters are taken from 11.
        const auto open = line.find('>', at), close = line.find("</word>");
        if (open != std::string::npos && close != std::string::npos)
            w.text = line.substr(open + 1, close - open - 1);
        words.push_back(w);
    }
    return words;
}

class MainProgramTextFormat : public guitest::ProgramFixture {
protected:
    // Each test edits and saves its own copy of the sample; the second copy is left untouched as
    // the state to compare with.
    void SetUp() override
    {
        ProgramFixture::SetUp();
        fs::copy_file(VQ_SAMPLE_PDF, original);
        fs::copy_file(VQ_SAMPLE_PDF, file);
        // The window the plug-in's entry hands in.
        v5objtool::SetTextPropertiesWindow(&v5objtool::RunTextPropertiesWindow);
    }
    // The message box hook holds references to locals of the test body, which have ended by now,
    // so it is removed before the base class takes the program down.
    void TearDown() override
    {
        v5objtool::SetTextPropertiesWindow(nullptr);
        vq::ui::SetMessageBoxHook({});
        ProgramFixture::TearDown();
    }

    // These initialisers use dir, which exists by then because base class members are built first.
    fs::path original = dir.path() / "original.pdf";
    fs::path file = dir.path() / "sample.pdf";
};

TEST_F(MainProgramTextFormat, SizeAndFontChosenInTextPropertiesSaveOnTheLinesBaseline)
{
    ASFixedRect oldBox{}, newBox{};
    std::string lineText;
    std::string refused;
    {
        // The inner scope ends the session before the command line tools read the saved file; what
        // the later checks need is declared outside it.
        ObjectToolSession s(dir.path(), file);
        ASSERT_TRUE(s.ToolReady());
        ASSERT_TRUE(s.BuildList());
        v5objtool::CVqPageObject* top = s.TopLine();
        ASSERT_NE(top, nullptr);
        lineText = top->GetUtf8Text();
        v5objtool::CVqTextSelection* edit = v5objtool::BeginTextEdit(s.Doc()->Handle(), 0, top, 0);
        ASSERT_NE(edit, nullptr);
        // The whole line is selected so that the new size and font reach all of its text, not just
        // the place of the caret.
        edit->SelectAll();
        oldBox = edit->GetTextBBox(0);
        s.Repaint();

        // Answers in place of a real message box, which would wait for a person, and keeps the
        // text for the check below.
        vq::ui::SetMessageBoxHook([&](const std::string& text, const std::string&, unsigned) {
            refused = text;
            return vq::ui::kIdOk;
        });
        guitest::Script script(4471);
        // An ASSERT inside a step leaves only that step's lambda, not the test.
        script.Then(&TextPropertiesDialog, [](wxWindow* dialog) {
            auto* size = FormatControl<wxTextCtrl>(dialog, v5objtool::kTextPropsSizeText);
            ASSERT_NE(size, nullptr);
            size->SetValue("100");
            guitest::Press(dialog, vq::ui::kIdOk);
            EXPECT_TRUE(dialog->IsShown()) << "a size above 72 keeps the dialog open";
        });
        // This step meets the same dialog again, which works only because the refused size left it
        // open.
        script.Then(&TextPropertiesDialog, [](wxWindow* dialog) {
            auto* size = FormatControl<wxTextCtrl>(dialog, v5objtool::kTextPropsSizeText);
            auto* fonts = FormatControl<wxListBox>(dialog, v5objtool::kTextPropsFonts);
            ASSERT_TRUE(size && fonts);
            size->SetValue("18");
            // The second argument makes the search case-sensitive; the entry must equal the name
            // as a whole.
            const int mono = fonts->FindString("LiberationMono", true);
            ASSERT_NE(mono, wxNOT_FOUND);
            fonts->SetSelection(mono);
            fonts->EnsureVisible(mono);
            guitest::Settle();
            guitest::KeepScreenshot("V5ObjectTool-text-properties");
            guitest::Press(dialog, vq::ui::kIdOk);
        });
        bool opened = false;
        // The command is queued rather than called, so that the event loop run by the wait below
        // opens the dialog while the script works on it. The wait lasts until both steps have run
        // and the dialog is gone.
        wxTheApp->CallAfter([&] { opened = v5objtool::TextPropertiesExecute(s.Doc()->Handle()); });
        ASSERT_TRUE(guitest::WaitWhile([&] { return !script.Done() || TextPropertiesDialog(); }));
        guitest::Settle();
        EXPECT_TRUE(opened);
        EXPECT_EQ(refused, "Please enter a number between 6 and 72.") << "a size is a number to the hundredth";
        // The selection is asked for anew instead of trusting the pointer from before the dialog.
        edit = v5objtool::GetTextSelection(s.Doc()->Handle());
        ASSERT_NE(edit, nullptr);
        newBox = edit->GetTextBBox(0);
        EXPECT_NEAR(edit->Attributes().size, 18, 0.01);
        ASSERT_TRUE(edit->Attributes().font);
        EXPECT_EQ(edit->Attributes().font->name, "LiberationMono");
        // Dropping the selection ends the edit, and this comes before saving so that the file
        // holds the finished line.
        VqAVDocClearSelection(s.Doc()->Handle(), 1);
        s.Repaint();
        ASSERT_TRUE(s.Save());
    }
    // The shell adds qpdf's exit status to the output; qpdf gives 0 only when it finds neither
    // errors nor warnings.
    const std::string said = vqtest::CommandOutput("qpdf --check '" + file.string() + "' 2>&1; echo exit $?");
    EXPECT_NE(said.find("exit 0"), std::string::npos) << said;
    const std::string fonts = vqtest::CommandOutput("pdffonts '" + file.string() + "' 2>&1");
    std::size_t mono = 0;
    // Counts every mention, moving on one character after each hit; exactly one means the line's
    // words share a single font entry.
    for (auto at = fonts.find("LiberationMono"); at != std::string::npos; at = fonts.find("LiberationMono", at + 1))
        ++mono;
    EXPECT_EQ(mono, 1u) << fonts;

    // The line's words 18 points high on the old baseline, the other words
    // where they were.
    const auto before = FormatWords(original), after = FormatWords(file);
    // Without a space, find gives npos and substr takes the whole line.
    const std::string firstWord = lineText.substr(0, lineText.find(' '));
    const FormatWord* was = nullptr;
    const FormatWord* now = nullptr;
    for (const auto& w : before)
        if (!was && w.text == firstWord)
            was = &w;
    for (const auto& w : after)
        if (!now && w.text == firstWord)
            now = &w;
    ASSERT_TRUE(was && now) << firstWord;
    EXPECT_NEAR(now->xMin, was->xMin, 0.2);
    // pdftotext's word box spans the font's ascent to descent: more than
    // the size, less than 1.4 of it.
    EXPECT_GT(now->yMax - now->yMin, 18.0);
    EXPECT_LT(now->yMax - now->yMin, 18 * 1.4);
    // The streams are written out uncompressed so that the page's operators can be searched as
    // plain text; the size stands right before Tf.
    const std::string content = vqtest::CommandOutput("qpdf --qdf --object-streams=disable --stream-data=uncompress '" +
                                                      file.string() + "' - 2>&1");
    EXPECT_NE(content.find(" 18 Tf"), std::string::npos);
    std::size_t same = 0, others = 0;
    for (const auto& w : before) {
        // Only words wholly above or below the old first word count. If it spans 72 to 84, a word
        // at 90 to 102 is compared and one at 80 to 92 is not.
        if (w.yMax < was->yMin || w.yMin > was->yMax) {
            ++others;
            // The order of the words may have changed, so each is looked up by text and place; the
            // break counts it once at most.
            for (const auto& v : after)
                if (v.text == w.text && std::abs(v.xMin - w.xMin) < 0.01 && std::abs(v.yMin - w.yMin) < 0.01) {
                    ++same;
                    break;
                }
        }
    }
    EXPECT_EQ(same, others);

    // The page differs from the original only inside the line's boxes.
    vqtest::RgbImage a, b;
    // At 72 dots per inch a pixel is one point, which the loop below relies on when it compares
    // pixels with page boxes.
    ASSERT_TRUE(vqtest::RenderPage(original.string(), 1, 72, (dir.path() / "a").string(), &a));
    ASSERT_TRUE(vqtest::RenderPage(file.string(), 1, 72, (dir.path() / "b").string(), &b));
    ASSERT_EQ(a.width, b.width);
    // The area covers the line both before and after the change; y grows upwards here, so top
    // takes the larger value and bottom the smaller.
    const double left = FormatFx(std::min(oldBox.left, newBox.left)), right = FormatFx(std::max(oldBox.right, newBox.right));
    const double top = FormatFx(std::max(oldBox.top, newBox.top)), bottom = FormatFx(std::min(oldBox.bottom, newBox.bottom));
    int differing = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            // The pixel's centre in page coordinates, with rows counted from the top: on a page
            // 792 high, row 0 lies at 791.5 and row 791 at 0.5.
            const double px = x + 0.5, py = a.height - (y + 0.5);
            if (px >= left - 2 && px <= right + 2 && py >= bottom - 2 && py <= top + 2)
                continue;
            // Compares the three colour bytes; a differing pixel adds one.
            differing += !std::equal(a.At(x, y), a.At(x, y) + 3, b.At(x, y));
        }
    EXPECT_EQ(differing, 0);
}

TEST_F(MainProgramTextFormat, AFontNameNoFontHasIsTakenAsTheNearestInstalledFontTheDialogNames)
{
    // Filled while the dialog is open and read after it has closed, chosen even after the session
    // has ended.
    std::string told, chosen;
    {
        ObjectToolSession s(dir.path(), file);
        ASSERT_TRUE(s.ToolReady());
        ASSERT_TRUE(s.BuildList());
        v5objtool::CVqPageObject* top = s.TopLine();
        ASSERT_NE(top, nullptr);
        v5objtool::CVqTextSelection* edit = v5objtool::BeginTextEdit(s.Doc()->Handle(), 0, top, 0);
        ASSERT_NE(edit, nullptr);
        edit->SelectAll();
        s.Repaint();
        std::string refused;
        vq::ui::SetMessageBoxHook([&](const std::string& text, const std::string&, unsigned) {
            refused = text;
            return vq::ui::kIdOk;
        });
        guitest::Script script(4471);
        script.Then(&TextPropertiesDialog, [&](wxWindow* dialog) {
            auto* name = FormatControl<wxTextCtrl>(dialog, v5objtool::kTextPropsFontText);
            auto* fonts = FormatControl<wxListBox>(dialog, v5objtool::kTextPropsFonts);
            auto* info = FormatControl<wxStaticText>(dialog, v5objtool::kTextPropsInfo);
            ASSERT_TRUE(name && fonts && info);
            // As typed: each change of the text looks the name up.
            name->SetValue("Times-Italic");
            guitest::Settle();
            told = info->GetLabel().utf8_string();
            // With nothing selected, chosen stays empty and the check after the dialog fails.
            if (fonts->GetSelection() != wxNOT_FOUND)
                chosen = fonts->GetString(fonts->GetSelection()).utf8_string();
            // The lookup moves the list's selection but must leave the typed name as it is.
            EXPECT_EQ(name->GetValue(), "Times-Italic");
            guitest::Press(dialog, vq::ui::kIdOk);
            // Refused, the dialog stays: the test ends it.
            if (dialog->IsShown())
                guitest::Press(dialog, vq::ui::kIdCancel);
        });
        wxTheApp->CallAfter([&] { v5objtool::TextPropertiesExecute(s.Doc()->Handle()); });
        ASSERT_TRUE(guitest::WaitWhile([&] { return !script.Done() || TextPropertiesDialog(); }));
        guitest::Settle();
        // An empty text shows that OK raised no message box for the unknown name.
        EXPECT_EQ(refused, "");
        ASSERT_NE(chosen, "");
        EXPECT_NE(chosen.find("Italic"), std::string::npos) << chosen;
        // The label has to name the very font selected in the list, and the edit must then carry
        // that same font.
        EXPECT_NE(told.find("\"Times-Italic\" is not installed: " + chosen), std::string::npos) << told;
        edit = v5objtool::GetTextSelection(s.Doc()->Handle());
        ASSERT_NE(edit, nullptr);
        ASSERT_TRUE(edit->Attributes().font);
        EXPECT_EQ(edit->Attributes().font->name, chosen);
        VqAVDocClearSelection(s.Doc()->Handle(), 1);
        s.Repaint();
        ASSERT_TRUE(s.Save());
    }
    const std::string fonts = vqtest::CommandOutput("pdffonts '" + file.string() + "' 2>&1");
    // The plus sign ends the six-letter tag that marks an embedded subset, as in ABCDEF+Name, so
    // this also shows that the font was embedded.
    EXPECT_NE(fonts.find("+" + chosen), std::string::npos) << fonts;
}

}  // namespace
