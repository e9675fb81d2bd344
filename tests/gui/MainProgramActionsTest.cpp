// The action dialogs and the properties sheet as a plug-in shows them, in
// the program's own windows: the go-to-remote dialog with its page preview
// (kept as build-asan/screenshots/VeltoPDF-goto-remote.png) and the sheet
// with a plug-in's page and the Action tab over a GoTo -> URI chain
// (VeltoPDF-action-tab.png).

#include <cstring>

#include <wx/stattext.h>
#include <wx/treectrl.h>

#include "Libraries/ZURid/Utilities/ui/CBPTabCtrl.h"
#include "core/hft/VqHFTCall.h"
#include "host/app/CVqAVDoc.h"
#include "host/app/VqAVServices.h"
#include "host/dialogs/ui/CVqActionGoToRDlg.h"
#include "host/dialogs/ui/CVqObjPropsDlg.h"
#include "tests/gui/ProgramSupport.h"
#include "tests/support/ScreenCapture.h"

namespace {

using namespace vq::hft;
using guitest::ProgramRun;
using MainProgramActions = guitest::ProgramFixture;

// Builds action dictionaries inside an open sample document, hands them to the program's own
// dialogs through the plug-in calls and reads the controls back. Both tests start the program
// first and create their objects in the active document, so that run has to outlive the dialogs.
// The go-to-remote dialog holds up its caller until it closes, so a script prepared beforehand
// works it; the properties sheet returns at once and the test operates it directly.
ASAtom A(const char* s) { return VqASAtomFromString(s); }

// Puts the items into a new array in the order given. For a destination that is the page number,
// the kind of fit and then the values that kind takes.
CosObj Dest(CosDoc cos, std::initializer_list<CosObj> items)
{
    CosObj array = VqCosNewArray(cos, 0, 6);
    ASInt32 i = 0;
    for (CosObj item : items)
        VqCosArrayPut(array, i++, item);
    return array;
}

TEST_F(MainProgramActions, GoToRemoteDialogPreviewsThePage)
{
    ProgramRun run(dir.path(), {VQ_SAMPLE_PDF});
    ASSERT_TRUE(run.started);
    CVqAVDoc* doc = run.app.ActiveDocument();
    ASSERT_NE(doc, nullptr);
    const CosDoc cos = VqPDDocGetCosDoc(doc->GetPDDoc());
    // The remote file is the sample itself, so the preview has a real document to draw without a
    // second one being made.
    CosObj spec = VqCosNewDict(cos, 0, 2);
    VqCosDictPut(spec, A("F"), VqCosNewString(cos, 0, VQ_SAMPLE_PDF, static_cast<ASInt32>(std::strlen(VQ_SAMPLE_PDF))));
    CosObj action = VqCosNewDict(cos, 1, 4);
    VqCosDictPut(action, A("S"), VqCosNewName(cos, 0, A("GoToR")));
    VqCosDictPut(action, A("F"), spec);
    // Pages count from zero here: 1 is the second page, which the dialog shows as "2/" and the
    // total.
    VqCosDictPut(action, A("D"), Dest(cos, {VqCosNewInteger(cos, 0, 1), VqCosNewName(cos, 0, A("Fit"))}));

    // Has to be prepared before EditEx, which returns only once the dialog has closed; steps
    // written after that call would come too late to press Cancel.
    guitest::Script script(85);
    script.Then([] { return guitest::Shown<CVqActionGoToRDlg>(); },
                [](wxWindow* w) {
                    // The checks in here are EXPECT ones: a failed ASSERT would leave the lambda
                    // before Cancel is pressed and the dialog would stay open.
                    auto* dialog = static_cast<CVqActionGoToRDlg*>(w);
                    // Only the page number and the slash are compared, so the sample's page count
                    // doesn't matter.
                    EXPECT_EQ(guitest::Text(dialog, CVqActionGoToRDlg::kPageBox).substr(0, 2), "2/");
                    guitest::Settle();
                    EXPECT_TRUE(guitest::KeepScreenshotShowing("VeltoPDF-goto-remote"));
                    guitest::Press(dialog, vq::ui::kIdCancel);
                });
    AVActionHandler entry = VqAVAppGetActionHandlerByType(A("GoToR"));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(VqAVActionHandlerGetProcs(entry)->EditEx(entry, doc->Handle(), &action, 1), 0);
    // Without this the test could pass with no dialog at all, since the page check sits in the
    // script.
    EXPECT_TRUE(script.Done());
}

TEST_F(MainProgramActions, PropertiesSheetWithAPlugInPageAndTheActionTab)
{
    ProgramRun run(dir.path(), {VQ_SAMPLE_PDF});
    ASSERT_TRUE(run.started);
    CVqAVDoc* doc = run.app.ActiveDocument();
    ASSERT_NE(doc, nullptr);
    const CosDoc cos = VqPDDocGetCosDoc(doc->GetPDDoc());
    CosObj goTo = VqCosNewDict(cos, 1, 4);
    VqCosDictPut(goTo, A("S"), VqCosNewName(cos, 0, A("GoTo")));
    // FitH takes one value, the height on the page that goes to the top of the window; page 0 is
    // the first.
    VqCosDictPut(goTo, A("D"), Dest(cos, {VqCosNewInteger(cos, 0, 0), VqCosNewName(cos, 0, A("FitH")),
                                          VqCosNewInteger(cos, 0, 700)}));
    CosObj uri = VqCosNewDict(cos, 1, 4);
    VqCosDictPut(uri, A("S"), VqCosNewName(cos, 0, A("URI")));
    // 20 is the length of the text without its terminator and has to change with it.
    VqCosDictPut(uri, A("URI"), VqCosNewString(cos, 0, "https://example.org/", 20));
    // Next hangs the second action on the first, so the link's single A entry leads to two
    // actions.
    VqCosDictPut(goTo, A("Next"), uri);
    CosObj link = VqCosNewDict(cos, 1, 4);
    VqCosDictPut(link, A("Subtype"), VqCosNewName(cos, 0, A("Link")));
    VqCosDictPut(link, A("A"), goTo);

    // What a links plug-in does: its own page, then the Action tab.
    void* sheet = VqAVAppGetObjPropsDialog(A("Link"), link, 1);
    ASSERT_NE(sheet, nullptr);
    auto* page = new CBPTabPanel(static_cast<wxWindow*>(sheet));
    page->Create(static_cast<wxWindow*>(sheet), wxID_ANY);
    new wxStaticText(page, wxID_ANY, "Link appearance (a plug-in's page)", wxPoint(12, 12));
    EXPECT_TRUE(VqAVObjPropsDlgAddPage(sheet, page, "Appearance"));
    VqAVObjPropsDlgAddActionTab(sheet, link, goTo, A("A"));
    VqAVObjPropsDlgShow(sheet);
    // The handle is a void pointer used as a wxWindow, so it is cast back to that type first and
    // only then down to the dialog; a direct cast could give a wrong pointer if the base were not
    // at the start of the object.
    auto* dialog = static_cast<CVqObjPropsDlg*>(static_cast<wxWindow*>(sheet));
    EXPECT_EQ(dialog->GetTitle().utf8_string(), "Link Properties");
    ASSERT_NE(dialog->ActionTab(), nullptr);
    guitest::Settle();
    // Panel 1 is the Action tab because the plug-in's page was added before it.
    dialog->Tabs()->ShowPanel(1);
    EXPECT_EQ(dialog->Tabs()->GetCurrentPanel(), static_cast<wxWindow*>(dialog->ActionTab()));
    wxTreeCtrl* tree = dialog->ActionTab()->Tree();
    ASSERT_NE(tree, nullptr);
    wxTreeItemIdValue cookie;
    const wxTreeItemId first = tree->GetFirstChild(tree->GetRootItem(), cookie);
    ASSERT_TRUE(first.IsOk());
    // The trailing space is part of the entry's text.
    EXPECT_EQ(tree->GetItemText(first).utf8_string(), "Go to a page in this document ");
    // With false only direct children count, so 2 means the chained action is listed beside the
    // first one, not beneath it.
    EXPECT_EQ(tree->GetChildrenCount(tree->GetRootItem(), false), 2u);
    guitest::Settle();
    EXPECT_TRUE(guitest::KeepScreenshotShowing("VeltoPDF-action-tab"));
    VqAVObjPropsDlgHide(sheet);
    // With no type and no object the call asks for the sheet now showing; null means that hiding
    // has ended it.
    EXPECT_EQ(VqAVAppGetObjPropsDialog(0xFFFF, CosObj{}, 0), nullptr);
}

}  // namespace
