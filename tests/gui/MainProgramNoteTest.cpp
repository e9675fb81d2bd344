// A pop-up note in the program's own windows: a file with an open note
// shows the note window beside its icon (kept as
// build-asan/screenshots/VeltoPDF-note.png) with the note's text and its
// reply; dragging the title moves it and stores where it went; text typed
// there is in the file after a save.

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/hft/VqHFTCall.h"
#include "host/app/CVqAVDoc.h"
#include "host/dialogs/CVqPopupView.h"
#include "host/dialogs/VqAVPopupAnnots.h"
#include "host/dialogs/ui/CVqPopupViewUi.h"
#include "host/viewer/CVqAVPageView.h"
#include "host/viewer/ui/CVqAVPageViewUi.h"
#include "platform/ui/VqUiPageView.h"
#include "tests/gui/ProgramSupport.h"
#include "tests/support/PdfBuilder.h"

namespace {

namespace fs = std::filesystem;
using guitest::ProgramFixture;
using guitest::ProgramRun;

// A page with a Text note, open, and a reply to it.
std::string NotePdf()
{
    vqtest::PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [10 0 R 11 0 R 12 0 R] >>");
    b.Object(10, "<< /Type /Annot /Subtype /Text /Rect [80 690 104 714] /Popup 11 0 R /C [1 0.85 0.3] "
                 "/T (Alex) /Subj (Figure 2) /M (D:20240315093000Z) /Contents (Check the scale of this figure.) >>");
    b.Object(11, "<< /Type /Annot /Subtype /Popup /Rect [140 560 312 672] /Parent 10 0 R /Open true >>");
    b.Object(12, "<< /Type /Annot /Subtype /Text /Rect [80 650 104 674] /IRT 10 0 R /C [0.4 0.6 1] /T (Sam) "
                 "/M (D:20240316101500Z) /Contents (Fixed in the next draft.) >>");
    b.Section("/Root 1 0 R");
    return b.Bytes();
}

CVqPopupPanel* NoteOf(CVqAVPageViewUi* window)
{
    for (wxWindow* child : window->Canvas()->GetChildren())
        if (auto* panel = dynamic_cast<CVqPopupPanel*>(child); panel && panel->Note())
            return panel;
    return nullptr;
}

using MainProgramNote = ProgramFixture;

TEST_F(MainProgramNote, OpenNoteShowsBesideItsIconMovesAndKeepsWhatIsTyped)
{
    const fs::path file = dir.path() / "note.pdf";
    std::ofstream(file, std::ios::binary) << NotePdf();
    ProgramRun run(dir.path(), {file});
    ASSERT_TRUE(run.started);
    CVqAVDoc* doc = run.app.ActiveDocument();
    ASSERT_NE(doc, nullptr);
    auto* window = dynamic_cast<CVqAVPageViewUi*>(run.ui.TabOf(*doc));
    ASSERT_NE(window, nullptr);
    guitest::Settle();
    window->Canvas()->Update();
    guitest::Settle();

    CVqPopupPanel* panel = NoteOf(window);
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->IsShown());
    EXPECT_GE(panel->GetSize().x, 200);
    ASSERT_NE(panel->Thread(), nullptr);
    EXPECT_EQ(panel->Thread()->Edit()->GetValue(), "Check the scale of this figure.");
    ASSERT_EQ(panel->Thread()->Replies().size(), 1u);
    EXPECT_EQ(panel->Thread()->Replies()[0]->Edit()->GetValue(), "Fixed in the next draft.");

    // The connector joins the icon and the note.
    CVqAVPageView& view = *doc->GetPageView();
    PDPage page = vq::hft::VqPDDocAcquirePage(doc->GetPDDoc(), 0);
    const CosObj text = vq::hft::VqPDPageGetAnnot(page, 0);
    DrawPopupConnector(text, view);
    guitest::Settle();
    EXPECT_TRUE(PopupConnectorShown());
    guitest::KeepScreenshot("VeltoPDF-note");

    // A drag of the title by (40, 25) moves the note and stores its place.
    const wxRect before = panel->GetRect();
    const wxPoint press = window->Canvas()->ClientToScreen(before.GetPosition() + wxPoint(60, 8));
    int step = 0;
    ASFixedRect stored{};
    vq::hft::VqPDAnnotGetRect(vq::hft::VqPDPageGetAnnot(page, 1), &stored);
    CVqPopupView* note = panel->Note();
    step = 0;
    window->SetMouseLoopInput({[&] { return ++step < 4; }, [] { return false; },
                               [&] { return step == 0 ? press : press + wxPoint(40, 25); }, [] { return false; }});
    note->OnLButtonDown({60, 8});
    guitest::Settle();
    EXPECT_EQ(panel->GetRect().x, before.x + 40);
    EXPECT_EQ(panel->GetRect().y, before.y + 25);
    ASFixedRect moved{};
    vq::hft::VqPDAnnotGetRect(vq::hft::VqPDPageGetAnnot(page, 1), &moved);
    EXPECT_NE(moved.left, stored.left);
    EXPECT_NEAR((moved.right - moved.left) / 65536.0, (stored.right - stored.left) / 65536.0, 1.0);
    window->SetMouseLoopInput({});

    // Typed text goes into Contents when the edit lets go of the focus.
    CVqCommentEditUi* edit = panel->Thread()->Edit();
    edit->SetValue("Typed in the note.");
    edit->Commit();
    vq::hft::VqPDPageRelease(page);
    const fs::path saved = dir.path() / "saved.pdf";
    ASSERT_TRUE(doc->OnSaveDocument(saved.string()));
    std::ifstream in(saved, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    EXPECT_NE(bytes.str().find("Typed in the note."), std::string::npos);
    EXPECT_EQ(std::system(("qpdf --check '" + saved.string() + "' > /dev/null 2>&1").c_str()), 0);
    EXPECT_TRUE(messages.empty()) << messages.front();
}

}  // namespace
