// Bates numbers in the program's own windows: the Insert tab's Bates Number
// command, the dialog answered as a person would, Undo and Redo, then the
// saved file read by qpdf and poppler; a second document carries the
// counter on.

#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/textctrl.h>

#include "host/app/CVqAVAppFrame.h"
#include "platform/ui/VqUiDialog.h"
#include "platform/ui/VqUiIds.h"
#include "tests/gui/CommentToolCheck.h"
#include "tests/support/CommandOutput.h"
#include "tests/support/PdfBuilder.h"
#include "tests/support/ScreenCapture.h"

// Named: the test sources are compiled together.
namespace bates_program {

namespace fs = std::filesystem;
using guitest::CommentSession;
using namespace vq::hft;

constexpr const char* kInsert = "AVRibbon:Categories:Insert";
constexpr const char* kPanel = "AVRibbon:Insert:Text";
constexpr const char* kBates = "AVRibbon:Insert:Text:Bates";

// Ten pages, page n showing "Marker n".
std::string TenPagesPdf()
{
    return vqtest::HelveticaPagesPdf(10, [](int n) {
        return "BT /F1 36 Tf 72 680 Td (Marker " + std::to_string(n) + ") Tj ET";
    });
}

// Each page's Contents as the objects it names: "11" for one stream,
// "[40 11 41]" for an array.
std::vector<std::string> ContentsOf(PDDoc pd)
{
    std::vector<std::string> out;
    for (ASInt32 i = 0; i < VqPDDocGetNumPages(pd); ++i) {
        const PDPage page = VqPDDocAcquirePage(pd, i);
        const CosObj contents = VqCosDictGet(VqPDPageGetCosObj(page), VqASAtomFromString("Contents"));
        std::string text;
        if (VqCosObjGetType(contents) == CosArray) {
            text = "[";
            for (ASInt32 k = 0; k < VqCosArrayLength(contents); ++k)
                text += (k ? " " : "") + std::to_string(VqCosObjGetID(VqCosArrayGet(contents, k)));
            text += "]";
        } else {
            text = std::to_string(VqCosObjGetID(contents));
        }
        out.push_back(text);
        VqPDPageRelease(page);
    }
    return out;
}

std::string PageText(const fs::path& pdf, int page)
{
    const std::string k = std::to_string(page);
    return vqtest::CommandOutput("pdftotext -f " + k + " -l " + k + " '" + pdf.string() + "' - 2>&1");
}

// What page shows besides its marker and the Bates number expected; blanks
// and form feeds dropped.
std::string Rest(std::string text, const std::string& marker, const std::string& number)
{
    for (const std::string& known : {marker, number})
        if (const auto at = text.find(known); at != std::string::npos)
            text.erase(at, known.size());
    std::erase_if(text, [](unsigned char c) { return std::isspace(c) || c == '\f'; });
    return text;
}

wxWindow* BatesDialog()
{
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* d = dynamic_cast<wxDialog*>(w); d && d->IsShown() && d->GetTitle() == "Bates Numbering")
            return d;
    return nullptr;
}

template <class C>
C* Control(wxWindow* dialog, int id)
{
    return dynamic_cast<C*>(dialog->FindWindow(vq::ui::WxId(id)));
}

class MainProgramBates : public guitest::ProgramFixture {
protected:
    void SetUp() override
    {
        ProgramFixture::SetUp();
        guitest::InstallPlugIns(dir.path(), {"V5Stamper"});
        std::ofstream(file, std::ios::binary) << TenPagesPdf();
        std::ofstream(second, std::ios::binary) << TenPagesPdf();
    }
    // Presses a button of the dialog; a dialog that stays open after Apply
// (a field was refused) is cancelled, so the command comes back.
static void PressOrCancel(wxWindow* dialog, int id)
{
    guitest::Press(dialog, id);
    if (dialog->IsShown()) {
        ADD_FAILURE() << "the dialog stayed open";
        guitest::Press(dialog, vq::ui::kIdCancel);
    }
}

// Runs the Bates command with the script answering; false when the
    // element is missing or the script did not end.
    static bool Run(CommentSession& s, guitest::Script& script)
    {
        if (!s.ChooseIn(kInsert, kPanel, kBates))
            return false;
        guitest::WaitWhile([&] { return !script.Done(); });
        guitest::Settle();
        return script.Done();
    }

    fs::path file = dir.path() / "ten-pages.pdf";
    fs::path second = dir.path() / "ten-more.pdf";
};

TEST_F(MainProgramBates, NumbersEveryPageUndoesRedoesSavesAndCarriesTheCounterOn)
{
    CommentSession s(dir.path(), file);
    ASSERT_TRUE(s.Ready());
    s.ShowTab(kInsert);
    ASSERT_NE(s.KitOf(kPanel, kBates, kInsert), nullptr);
    const PDDoc pd = s.Doc()->GetPDDoc();
    const std::vector<std::string> original = ContentsOf(pd);

    std::string preview;
    {
        guitest::Script script(4391);
        script.Then(&BatesDialog, [&](wxWindow* dialog) {
            auto* prefix = Control<wxTextCtrl>(dialog, 1019);
            auto* start = Control<wxTextCtrl>(dialog, 1051);
            auto* horizontal = Control<wxTextCtrl>(dialog, 1030);
            auto* vertical = Control<wxTextCtrl>(dialog, 1033);
            auto* from = Control<wxChoice>(dialog, 1031);
            auto* upFrom = Control<wxChoice>(dialog, 1036);
            auto* unit = Control<wxChoice>(dialog, 1028);
            auto* counter = Control<wxCheckBox>(dialog, 1052);
            ASSERT_TRUE(prefix && start && horizontal && vertical && from && upFrom && unit && counter);
            EXPECT_EQ(start->GetValue(), "000001") << "an empty section starts at 000001";
            EXPECT_FALSE(counter->IsShown());
            prefix->SetValue("ABC");
            start->SetValue("000001");
            unit->SetSelection(0);
            from->SetSelection(1);    // from right
            upFrom->SetSelection(1);  // from bottom
            horizontal->SetValue("0,5");  // read as 0.5
            vertical->SetValue("0.5");
            // The box stays hidden; its state is the section's all the same.
            counter->SetValue(true);
            guitest::Settle();
            preview = Control<wxTextCtrl>(dialog, 1021)->GetValue().utf8_string();
            EXPECT_TRUE(guitest::KeepScreenshotShowing("Bates-dialog"));
            PressOrCancel(dialog, vq::ui::kIdOk);
        });
        ASSERT_TRUE(Run(s, script));
    }
    EXPECT_EQ(preview, "ABC000001") << "the preview follows prefix, start and suffix";
    EXPECT_TRUE(messages.empty()) << (messages.empty() ? "" : messages.front());
    ASSERT_TRUE(s.Doc()->IsModified()) << "numbered";

    const std::vector<std::string> numbered = ContentsOf(pd);
    ASSERT_EQ(numbered.size(), 10u);
    for (std::size_t k = 0; k < numbered.size(); ++k)
        EXPECT_NE(numbered[k], original[k]) << "page " << k + 1;
    // Page 10's foot, where its number is.
    auto showFootOfPage10 = [&s] {
        s.View().GoToPage(9);
        s.View().ScrollToPagePoint(0, 792 - 420);
        s.Repaint();
    };
    showFootOfPage10();
    EXPECT_TRUE(guitest::KeepScreenshotShowing("Bates-page10"));

    // The host empties the undo history at every save: Undo and Redo first.
    s.run.Send(CVqAVAppFrame::kCmdEditUndo);
    guitest::Settle();
    EXPECT_EQ(ContentsOf(pd), original);
    s.run.Send(CVqAVAppFrame::kCmdEditRedo);
    guitest::Settle();
    EXPECT_EQ(ContentsOf(pd), numbered);

    ASSERT_TRUE(s.Save());
    const std::string check = vqtest::CommandOutput("qpdf --check '" + file.string() + "' 2>&1; echo exit $?");
    EXPECT_NE(check.find("exit 0"), std::string::npos) << check;
    for (int k = 1; k <= 10; ++k) {
        SCOPED_TRACE(k);
        char number[16];
        std::snprintf(number, sizeof number, "ABC%06d", k);
        const std::string text = PageText(file, k);
        EXPECT_NE(text.find(number), std::string::npos) << text;
        EXPECT_EQ(Rest(text, "Marker " + std::to_string(k), number), "") << text;
    }
    // Page 10's number, bottom right, as our view and poppler draw it.
    showFootOfPage10();
    const double share =
        s.DifferingShareInside(AVDevRect{380, 700, 612, 792}, file, dir.path() / "poppler", true, 9);
    EXPECT_GE(share, 0);
    EXPECT_LE(share, 0.02) << share * 100 << " % of the pixels differ";

    // A second document, the counter on: its numbers go on from eleven.
    ASSERT_NE(s.run.app.OpenDocumentFile(second.string()), nullptr);
    guitest::Settle();
    ASSERT_EQ(s.Doc()->GetPDDoc() ? VqPDDocGetNumPages(s.Doc()->GetPDDoc()) : 0, 10);
    {
        guitest::Script script(4392);
        script.Then(&BatesDialog, [](wxWindow* dialog) {
            EXPECT_TRUE(Control<wxCheckBox>(dialog, 1052)->GetValue()) << "kept in the section";
            EXPECT_EQ(Control<wxTextCtrl>(dialog, 1019)->GetValue(), "ABC");
            PressOrCancel(dialog, vq::ui::kIdOk);
        });
        ASSERT_TRUE(Run(s, script));
    }
    ASSERT_TRUE(s.Save());
    EXPECT_NE(PageText(second, 1).find("ABC000011"), std::string::npos) << PageText(second, 1);
    EXPECT_NE(PageText(second, 10).find("ABC000020"), std::string::npos) << PageText(second, 10);
}

TEST_F(MainProgramBates, ApplyRefusesABadFieldAndKeepsTheDialogOpen)
{
    CommentSession s(dir.path(), file);
    ASSERT_TRUE(s.Ready());
    s.ShowTab(kInsert);
    const std::vector<std::string> original = ContentsOf(s.Doc()->GetPDDoc());
    bool stayed = false;
    {
        guitest::Script script(4393);
        script.Then(&BatesDialog, [](wxWindow* dialog) {
            Control<wxTextCtrl>(dialog, 1023)->SetValue("73");
            guitest::Press(dialog, vq::ui::kIdOk);
        });
        script.Then(&BatesDialog, [&](wxWindow* dialog) {
            stayed = true;
            Control<wxTextCtrl>(dialog, 1023)->SetValue("12");
            Control<wxTextCtrl>(dialog, 1039)->SetValue("101");
            guitest::Press(dialog, vq::ui::kIdOk);
        });
        script.Then(&BatesDialog, [](wxWindow* dialog) { guitest::Press(dialog, vq::ui::kIdCancel); });
        ASSERT_TRUE(Run(s, script));
    }
    EXPECT_TRUE(stayed);
    EXPECT_EQ(messages, (std::vector<std::string>{"Please select a font size between 6 and 72",
                                                  "Please select a number between 0 and 100"}));
    EXPECT_EQ(ContentsOf(s.Doc()->GetPDDoc()), original) << "Cancel numbers nothing";
    EXPECT_FALSE(s.Doc()->IsModified());
}

}  // namespace bates_program
