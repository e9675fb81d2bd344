// The Document Properties sheet's checks as the user meets them, in the
// program running in this process: a page or magnification the Initial View
// refuses comes back as it was with its message, OK with a refused value
// keeps the sheet open, and what OK finally writes reaches the catalog.

#include <filesystem>

#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/textctrl.h>

#include "core/hft/VqHFTCall.h"
#include "host/app/CVqAVDoc.h"
#include "host/dialogs/ui/CVqDocPropDlg.h"
#include "tests/gui/ProgramSupport.h"

namespace {

namespace fs = std::filesystem;
using guitest::ProgramRun;
using DocPropSheet = guitest::ProgramFixture;
using V = CVqDocPropTabInitialView;

// Looks up a control by the program's own id, which WxId maps to the toolkit's. The result is null
// both when the panel has no such window and when the window is of another type, so a wrong T
// shows up as a missing control.
template <class T>
T* Control(wxWindow* panel, int id)
{
    return dynamic_cast<T*>(panel->FindWindow(vq::ui::WxId(id)));
}

std::string Name(CosObj dict, const char* key)
{
    using namespace vq::hft;
    if (!VqCosDictKnown(dict, VqASAtomFromString(key)))
        return "<none>";
    return VqASAtomGetString(VqCosNameValue(VqCosDictGet(dict, VqASAtomFromString(key))));
}

TEST_F(DocPropSheet, RefusedPagesAndMagnificationsComeBackAndOkWritesTheRest)
{
    const fs::path file = Copy("docprops/info.pdf", dir.path() / "view.pdf");
    ProgramRun run(dir.path(), {file});
    ASSERT_TRUE(run.started);
    guitest::Script script(85);
    // The step is queued before the command is sent because the sheet runs modally: the script's
    // timer plays it inside the modal loop, while the test body waits in Send.
    script.Then([] { return guitest::Shown<CVqDocPropDlg>(); },
                [this](wxWindow* w) {
                    auto* dialog = static_cast<CVqDocPropDlg*>(w);
                    V* view = dialog->InitialView();
                    // An ASSERT in here returns from this lambda only, not from the test body.
                    ASSERT_NE(view, nullptr);
                    // Ctrl+T from a control of a tab selects the next tab.
                    wxKeyEvent key(wxEVT_CHAR_HOOK);
                    key.m_keyCode = 'T';
                    key.m_controlDown = true;
                    key.SetEventObject(dialog->Summary());
                    dialog->GetEventHandler()->ProcessEvent(key);
                    EXPECT_EQ(dialog->Tabs()->GetCurrentPanel(), dialog->Security());
                    // The same event is sent again with a new source. ProcessEvent handles it
                    // before returning, so the two presses step from Summary to Security and then
                    // to Fonts.
                    key.SetEventObject(dialog->Security());
                    dialog->GetEventHandler()->ProcessEvent(key);
                    EXPECT_EQ(dialog->Tabs()->GetCurrentPanel(), dialog->Fonts());
                    // The Fonts tab takes Escape and Enter, the Initial View
                    // tab Enter: the sheet stays open.
                    auto press = [&](int code) {
                        // A fresh event carries no Ctrl from the key above, and its source is
                        // whichever tab is current at the time of the press, so the helper serves
                        // both tabs.
                        wxKeyEvent k(wxEVT_CHAR_HOOK);
                        k.m_keyCode = code;
                        k.SetEventObject(dialog->Tabs()->GetCurrentPanel());
                        dialog->GetEventHandler()->ProcessEvent(k);
                    };
                    press(WXK_ESCAPE);
                    press(WXK_RETURN);
                    EXPECT_TRUE(dialog->IsModal());
                    dialog->Tabs()->ShowPanel(CVqDocPropDlg::kTabInitialView);
                    press(WXK_RETURN);
                    EXPECT_TRUE(dialog->IsModal());
                    auto* page = Control<wxTextCtrl>(view, V::kPage);
                    auto* zoom = Control<wxComboBox>(view, V::kZoom);
                    ASSERT_TRUE(page && zoom);

                    // ChangeValue sends no text event, so the refusal comes from the explicit
                    // check alone.
                    page->ChangeValue("9");
                    EXPECT_FALSE(view->CheckPage());
                    EXPECT_EQ(page->GetValue(), "1");
                    zoom->SetValue("2000");
                    EXPECT_FALSE(view->CheckZoom());
                    EXPECT_EQ(zoom->GetValue(), "Default");
                    // One message for each refusal, in the order of the checks; clearing them
                    // afterwards keeps the next step's messages apart.
                    EXPECT_EQ(messages,
                              (std::vector<std::string>{
                                  "Always open document to page property unable to be set. Invalid page number.",
                                  "The magnification level entered must be between 12.5% and 1600%."}));
                    messages.clear();

                    // OK with a page still unchecked: refused, the sheet stays.
                    page->ChangeValue("0");
                    guitest::Press(dialog, vq::ui::kIdOk);
                    EXPECT_TRUE(dialog->IsShown());
                    // Only the last message is compared, so others may come before it.
                    EXPECT_EQ(messages.back(), "At least one tab has problem with validation!");
                    EXPECT_EQ(page->GetValue(), "1");
                    messages.clear();

                    zoom->SetValue("150");
                    EXPECT_TRUE(view->CheckZoom());
                    EXPECT_EQ(zoom->GetValue(), "150%");
                    // Page 3 as typed is index 2 in the destination read below.
                    page->ChangeValue("3");
                    EXPECT_TRUE(view->CheckPage());
                    Control<wxChoice>(view, V::kLayout)->SetSelection(4);
                    Control<wxTextCtrl>(dialog->Summary(), CVqDocPropTabSummary::kKeywords)->SetValue("");
                    guitest::Press(dialog, vq::ui::kIdOk);
                });
    run.Send(CVqAVAppFrame::kCmdDocumentProperties);
    EXPECT_TRUE(script.Done());
    // The streamed part is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(messages.empty()) << messages.front();

    using namespace vq::hft;
    CVqAVDoc* doc = run.app.ActiveDocument();
    ASSERT_NE(doc, nullptr);
    const CosObj catalog = VqCosDocGetRoot(VqPDDocGetCosDoc(doc->GetPDDoc()));
    EXPECT_EQ(Name(catalog, "PageLayout"), "TwoColumnRight");
    EXPECT_EQ(Name(catalog, "PageMode"), "UseOC") << "an untouched control writes nothing";
    const CosObj d = VqCosDictGet(VqCosDictGet(catalog, VqASAtomFromString("OpenAction")), VqASAtomFromString("D"));
    // An explicit destination with a zoom has five entries: page, XYZ, left, top and zoom.
    // Stopping here on another length protects the reads of entries 0 and 4.
    ASSERT_EQ(VqCosArrayLength(d), 5);
    EXPECT_EQ(VqPDPageNumberFromCosObj(VqCosArrayGet(d, 0)), 2);
    // The zoom is a 16.16 fixed number: 150% is 1.5, and 1.5 * 65536 = 98304.
    EXPECT_EQ(VqCosFixedValue(VqCosArrayGet(d, 4)), 98304);
    const CosObj info = VqCosDocGetInfoDict(VqPDDocGetCosDoc(doc->GetPDDoc()));
    EXPECT_FALSE(VqCosDictKnown(info, VqASAtomFromString("Keywords"))) << "an emptied box removes its key";
    // Title must survive, which shows that emptying one box removes that key and not the whole
    // dictionary.
    EXPECT_TRUE(VqCosDictKnown(info, VqASAtomFromString("Title")));
}

}  // namespace
