// The properties sheet of a locked square with the annotations plug-in
// loaded: its General and Appearance pages, every input off until the lock
// box is cleared, the fill colour button off while its box is clear (kept
// as build-asan/screenshots/VeltoPDF-square-appearance.png).

#include <filesystem>
#include <fstream>
#include <string>

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/clrpicker.h>
#include <wx/textctrl.h>

#include "Libraries/ZURid/Utilities/ui/CBPTabCtrl.h"
#include "core/hft/VqHFTCall.h"
#include "host/app/CVqAVDoc.h"
#include "host/dialogs/ui/CVqObjPropsDlg.h"
#include "host/viewer/CVqAVPageView.h"
#include "tests/gui/ProgramSupport.h"
#include "tests/support/PdfBuilder.h"
#include "tests/support/ScreenCapture.h"

namespace {

namespace fs = std::filesystem;
using guitest::ProgramFixture;
using guitest::ProgramRun;

using MainProgramAnnotProps = ProgramFixture;

// The enabled state of the page's inputs of one kind, as "1" and "0".
template <class C>
std::string InputStates(wxWindow* page)
{
    // One digit for each direct child of the kind, in child order; inputs inside a nested panel
    // are not seen. The length tells how many there are, so "00" fails for a missing input as well
    // as for an enabled one.
    std::string states;
    for (wxWindow* child : page->GetChildren())
        if (dynamic_cast<C*>(child))
            states += child->IsEnabled() ? "1" : "0";
    return states;
}

// Goes the way a user would: the plug-in's handler opens the sheet for the square, the inputs are
// read while it is locked, then the lock box is cleared and they are read again.
TEST_F(MainProgramAnnotProps, LockedSquareOpensDisabledUntilTheLockIsCleared)
{
    vqtest::PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [4 0 R] >>");
    // The flags 132 are 128 for Locked and 4 for Print; the first is what keeps the inputs off.
    // There is no IC entry, so the square has no fill and the fill box starts clear.
    b.Object(4, "<< /Type /Annot /Subtype /Square /Rect [100 500 300 700] /C [0 0 1] /CA 0.6 /F 132 "
                "/T (Ann) /Subj (Rectangle) /BS << /W 3 >> >>");
    b.Section("/Root 1 0 R");
    const fs::path pdf = dir.path() / "square.pdf";
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // program opens it.
    std::ofstream(pdf, std::ios::binary) << b.Bytes();
    // Put in place before the run starts, as the Square handler looked up further down comes from
    // this plug-in.
    vqtest::LinkOrCopy(fs::path(VQ_TEST_BIN_DIR) / "plug_ins/V5Annots.vpp", dir.path() / "plug_ins/V5Annots.vpp");

    ProgramRun run(dir.path(), {pdf});
    ASSERT_TRUE(run.started);
    CVqAVDoc* doc = run.app.ActiveDocument();
    ASSERT_NE(doc, nullptr);
    CVqAVPageView& view = *doc->GetPageView();
    PDPage page = vq::hft::VqPDDocAcquirePage(doc->GetPDDoc(), 0);
    const CosObj square = vq::hft::VqPDPageGetAnnot(page, 0);
    // The page was needed only to reach the annotation, which stays in use below while the
    // document is open.
    vq::hft::VqPDPageRelease(page);
    AVAnnotHandler handler = run.app.Registries().GetAnnotHandlerByType(vq::hft::VqASAtomFromString("Square"));
    ASSERT_NE(handler, nullptr);
    ASSERT_NE(handler->ShowProperties, nullptr);
    using Props = void (*)(AVAnnotHandler, CosObj, AVPageView);
    // The handler holds the procedure under another function type, so it is cast to its real one
    // for the call. The compiler can't check this, so the alias has to agree with the plug-in's
    // procedure.
    reinterpret_cast<Props>(handler->ShowProperties)(handler, square, view.Handle());
    guitest::Settle();

    // The handler's call returns nothing, so the sheet it opened is fetched by asking for the one
    // now showing.
    void* sheet = vq::hft::VqAVAppGetObjPropsDialog(0xFFFF, CosObj{}, 0);
    ASSERT_NE(sheet, nullptr) << "the sheet shows";
    auto* dialog = static_cast<CVqObjPropsDlg*>(static_cast<wxWindow*>(sheet));
    ASSERT_EQ(dialog->Tabs()->GetPanelCount(), 2);
    EXPECT_EQ(dialog->Tabs()->GetPageText(0).utf8_string(), "General");
    EXPECT_EQ(dialog->Tabs()->GetPageText(1).utf8_string(), "Appearance");
    dialog->Tabs()->ShowPanel(1);
    wxWindow* appearance = dialog->Tabs()->GetCurrentPanel();
    ASSERT_NE(appearance, nullptr);

    // Style, thickness and opacity; colour and fill colour; the fill box.
    EXPECT_EQ(InputStates<wxChoice>(appearance), "0");
    EXPECT_EQ(InputStates<wxTextCtrl>(appearance), "00");
    EXPECT_EQ(InputStates<wxColourPickerCtrl>(appearance), "00");
    EXPECT_EQ(InputStates<wxCheckBox>(appearance), "0");

    auto* locked = dynamic_cast<wxCheckBox*>(dialog->Item(CVqObjPropsDlg::kLocked));
    ASSERT_NE(locked, nullptr);
    EXPECT_TRUE(locked->GetValue());
    // SetValue changes the box without sending an event, so the dialog would not notice; the click
    // is built and sent by hand after it.
    locked->SetValue(false);
    wxCommandEvent click(wxEVT_CHECKBOX, locked->GetId());
    click.SetEventObject(locked);
    // A checkbox event carries its state in this number, and 0 agrees with the box just cleared.
    click.SetInt(0);
    locked->ProcessWindowEvent(click);
    EXPECT_EQ(InputStates<wxChoice>(appearance), "1");
    EXPECT_EQ(InputStates<wxTextCtrl>(appearance), "11");
    // The line colour comes first among the children and the fill colour second. Unlocking frees
    // an input only where nothing else holds it off, and here the fill box is still clear.
    EXPECT_EQ(InputStates<wxColourPickerCtrl>(appearance), "10") << "no fill: its colour stays off";
    // 0x80 is the Locked flag, 128 of the 132 in the file. It is gone from the annotation as soon
    // as the box is cleared, with no button pressed to confirm.
    EXPECT_EQ(vq::hft::VqPDAnnotGetFlags(square) & 0x80, 0);

    guitest::Settle();
    EXPECT_TRUE(guitest::KeepScreenshotShowing("VeltoPDF-square-appearance"));
    vq::hft::VqAVObjPropsDlgHide(sheet);
}

}  // namespace
