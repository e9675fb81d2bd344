// The Preferences dialog and the About box over the program's windows in this
// process: the start panel with its tree item and header, the panel's place
// with and without the header, OK stopping at a refusing panel, the e-mail
// check when the focus leaves, the HTML box stored at once, the General
// panel's colour scheme and tooltip style taking effect on OK, the viewer
// table's slot running the dialog modally, and the About box's texts, links,
// keys and text windows.

#include <memory>
#include <string>
#include <vector>

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/hyperlink.h>
// after wx/hyperlink.h, which it needs
#include <wx/generic/hyperlink.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>
#include <wx/treectrl.h>

#include "core/hft/VqHFTCall.h"
#include "host/app/VqAVStrings.h"
#include "host/dialogs/CVqAboutModel.h"
#include "host/dialogs/ui/CVqAboutDlg.h"
#include "host/dialogs/ui/CVqPrefApplicationDlg.h"
#include "host/dialogs/ui/CVqPrefDlg.h"
#include "host/dialogs/ui/CVqPrefPanels.h"
#include "platform/sys/VqSysDesktop.h"
#include "platform/ui/VqUiRibbon.h"
#include "platform/ui/VqUiTooltips.h"
#include "tests/gui/ProgramSupport.h"

namespace {

using namespace vq::hft;
using guitest::ProgramRun;

// Looks a control up by its dialog id, turned by WxId into the toolkit's id. The result is null
// for a null window, for an id nobody has, and for a control that is not a T, since the
// dynamic_cast then fails.
template <class T>
T* FindControl(wxWindow* window, int id)
{
    return window ? dynamic_cast<T*>(window->FindWindow(vq::ui::WxId(id))) : nullptr;
}

// A click on a check box: its new state and the toolkit's event.
void Tick(wxCheckBox* box, bool on)
{
    // A fatal check leaves only this helper: the calling test goes on after it.
    ASSERT_NE(box, nullptr);
    // SetValue changes the box without sending an event, so the panel's click handler would not
    // run; the event is therefore built and sent by hand below.
    box->SetValue(on);
    wxCommandEvent click(wxEVT_CHECKBOX, box->GetId());
    click.SetEventObject(box);
    // A handler that asks the event IsChecked() reads this number, so it has to agree with the
    // box's new state.
    click.SetInt(on ? 1 : 0);
    box->ProcessWindowEvent(click);
}

// Gives each test a program of its own, started without a document and with its own settings
// directories, so that what one test stores cannot become another's starting values. Tests open
// the dialog with Open and read the results from prefs.
class PreferencesDialog : public guitest::ProgramFixture {
protected:
    void SetUp() override
    {
        ProgramFixture::SetUp();
        // Settings and preferences of this test alone.
        for (const char* name : {"VELTOPDF_CONFIG_DIR", "VELTOPDF_DATA_DIR"}) {
            // The old value is noted before setenv replaces it; a variable that was not set is
            // noted as empty text.
            saved.emplace_back(name, std::getenv(name) ? std::getenv(name) : "");
            std::filesystem::create_directories(dir.path() / name);
            // Both variables have to be in place before ProgramRun starts the program below, which
            // would otherwise start with the user's own directories.
            setenv(name, (dir.path() / name).c_str(), 1);
        }
        run = std::make_unique<ProgramRun>(dir.path(), std::vector<std::filesystem::path>{});
        // A fatal failure in SetUp makes the test framework skip the test's body, so the tests use
        // run and prefs without checking them.
        ASSERT_TRUE(run->started);
        prefs = run->app.Preferences().GetSection(kPrefSection);
    }
    void TearDown() override
    {
        // The program ends first and the base fixture is taken down after it, the reverse of the
        // order in SetUp.
        run.reset();
        ProgramFixture::TearDown();
    }
    // The dialog shown without its modal run, so the test drives it.
    CVqPrefDlg* Open(ASInt32 start)
    {
        // The caller gets a plain pointer to a toolkit window: it goes through Destroy, never
        // through delete. The start panel is set before CreateFromTemplate builds the controls.
        auto* dialog = new CVqPrefDlg(run->app, run->ui.Frame());
        dialog->SetStartPanel(start);
        dialog->CreateFromTemplate(run->ui.Frame());
        dialog->Show();
        guitest::Settle();
        return dialog;
    }
    // The panels that are shown.
    static std::vector<ASInt32> ShownPanels(CVqPrefDlg* dialog)
    {
        std::vector<ASInt32> shown;
        // Goes by the table of tree items, so the result is in the table's order. Panels that do
        // not exist are skipped, and IsShown asks for the panel's own flag.
        for (const PrefTreeItem& item : kPrefTreeItems)
            if (dialog->Panel(item.panel) && dialog->Panel(item.panel)->IsShown())
                shown.push_back(item.panel);
        return shown;
    }
    std::string Stored(const char* key)
    {
        // Asking VqASCabKnown first tells a key that was never stored, "(absent)", from one stored
        // with empty text, which comes back as "".
        const char* text = VqASCabKnown(prefs, key) ? VqASCabGetString(prefs, key) : nullptr;
        return text ? text : "(absent)";
    }

    std::unique_ptr<ProgramRun> run;
    // A section of the preferences held by run->app, so it is of use only while run lives.
    ASCab prefs = nullptr;
};

TEST_F(PreferencesDialog, OpensAtItsStartPanelWithTheHeaderOfItsItem)
{
    // start is what SetStartPanel gets, shown the panel expected for it. An index that is no main
    // item's falls back to General: 5, -1 and 40 all do, while 3 and 4 open their own panels.
    struct Case {
        const char* name;
        ASInt32 start;
        ASInt32 shown;
        const char* item;
    } cases[] = {
        {"Create PDF from, expanded", 4, kPrefPanelCreatePdf, "Create PDF from"},
        {"Identity", 3, kPrefPanelIdentity, "Identity"},
        {"one past the last", 5, kPrefPanelGeneral, "General"},
        {"negative", -1, kPrefPanelGeneral, "General"},
        {"a sub-panel's index", 40, kPrefPanelGeneral, "General"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CVqPrefDlg* dialog = Open(c.start);
        EXPECT_EQ(dialog->CurrentPanel(), c.shown);
        // Comparing the whole list also catches a second panel left showing behind the right one.
        EXPECT_EQ(ShownPanels(dialog), std::vector<ASInt32>{c.shown});
        wxTreeCtrl* tree = dialog->Tree();
        ASSERT_TRUE(tree->GetSelection().IsOk());
        EXPECT_EQ(tree->GetItemText(tree->GetSelection()).utf8_string(), c.item);
        ASSERT_NE(dialog->Header(), nullptr);
        EXPECT_EQ(dialog->Header()->Title(), "Changing your preferences in Velto PDF");
        if (c.start == kPrefPanelCreatePdf) {
            EXPECT_TRUE(tree->IsExpanded(tree->GetSelection()));
        }
        // The toolkit deletes a top-level window later, from its event handling, so Settle follows
        // before the next case opens another dialog.
        dialog->Destroy();
        guitest::Settle();
    }

    // A sub-item shows its panel and leaves the header as it was.
    CVqPrefDlg* dialog = Open(kPrefPanelIdentity);
    // A marker title shows whether SelectPanel writes the header: it survives the change to the
    // sub-item Word, and the change to the main item Pdf2Word replaces it.
    dialog->Header()->SetTitle("kept");
    dialog->SelectPanel(kPrefPanelWord);
    EXPECT_EQ(dialog->CurrentPanel(), kPrefPanelWord);
    EXPECT_EQ(ShownPanels(dialog), std::vector<ASInt32>{kPrefPanelWord});
    EXPECT_EQ(dialog->Header()->Title(), "kept");
    dialog->SelectPanel(kPrefPanelPdf2Word);
    EXPECT_EQ(dialog->Header()->Title(), "Changing your preferences in Velto PDF");
    EXPECT_EQ(ShownPanels(dialog), std::vector<ASInt32>{kPrefPanelPdf2Word});
}

TEST_F(PreferencesDialog, PanelBeginsBelowTheHeaderOrThirteenUnitsDownWithout)
{
    CVqPrefDlg* with = Open(kPrefPanelGeneral);
    ASSERT_NE(with->Header(), nullptr);
    const int headerHeight = with->Header()->HeaderHeight();
    const wxSize client = with->GetClientSize();
    // The expected place comes from the same layout function, fed with this dialog's real client
    // size, units and header height; the check is that the dialog puts its panel there.
    const vq::ui::Rect expected = PrefPanelRect(client.x, client.y, with->BaseUnits(), true, headerHeight);
    EXPECT_EQ(with->Panel(kPrefPanelGeneral)->GetRect(), wxRect(expected.x, expected.y, expected.width, expected.height));
    EXPECT_GT(with->Tree()->GetPosition().y, headerHeight) << "the tree moved below the header";
    // The panel does not cover the tree.
    EXPECT_GE(with->Panel(kPrefPanelGeneral)->GetPosition().x, with->Tree()->GetRect().GetRight());

    // The preference is changed while the first dialog stays open, so that dialogs with and
    // without a header can be measured against each other below.
    VqASCabPutBool(prefs, kPrefAppShowDlgHeaders, false);
    CVqPrefDlg* without = Open(kPrefPanelGeneral);
    EXPECT_EQ(without->Header(), nullptr);
    // Only the top edge is compared, so the client size of 1 by 1 is just a filler.
    EXPECT_EQ(without->Panel(kPrefPanelGeneral)->GetPosition().y,
              PrefPanelRect(1, 1, without->BaseUnits(), false, 0).y);
    // The window without a header is shorter by exactly the header's height: with a header of 50
    // pixels, a window 450 high would become 400.
    EXPECT_EQ(without->GetSize().y + headerHeight, with->GetSize().y);
}

TEST_F(PreferencesDialog, OkStopsAtTheRefusingIdentityPanelAndTheLaterOnesStoreNothing)
{
    CVqPrefDlg* dialog = Open(kPrefPanelGeneral);
    // One change is made in each of five panels, so that the stored values show how far OK got:
    // General, Pdf2Word and Update are stored before Identity refuses, Word comes after it.
    FindControl<wxChoice>(dialog->Panel(kPrefPanelGeneral), CVqPrefApplicationDlg::kPageLayout)->SetSelection(2);
    Tick(FindControl<wxCheckBox>(dialog->Panel(kPrefPanelPdf2Word), 1017), false);
    FindControl<wxRadioButton>(dialog->Panel(kPrefPanelUpdate), CVqPrefUpdateDlg::kEveryMonth)->SetValue(true);
    wxWindow* identity = dialog->Panel(kPrefPanelIdentity);
    FindControl<wxTextCtrl>(identity, CVqPrefIdentityDlg::kName)->ChangeValue("Anna Maria");
    // The space makes the address invalid, which is what makes the Identity panel refuse.
    FindControl<wxTextCtrl>(identity, CVqPrefIdentityDlg::kEmail)->ChangeValue("anna maria@example.com");
    Tick(FindControl<wxCheckBox>(dialog->Panel(kPrefPanelWord), 1024), true);

    guitest::Press(dialog, vq::ui::kIdOk);
    EXPECT_TRUE(dialog->IsShown());
    // The order counts: the address check speaks first, then the dialog names the panel that
    // stopped it.
    EXPECT_EQ(messages, (std::vector<std::string>{AVLoadString(kAVStrInvalidEmail),
                                                  "Error during validation Identity panel"}));
    // What the earlier panels stored stays stored although OK did not finish; nothing is rolled
    // back.
    EXPECT_EQ(VqASCabGetInt(prefs, kPrefAppDefaultPageLayout, -1), 2);
    EXPECT_EQ(VqASCabGetBool(prefs, "kPrefPdf2WordUseWordTextBox", 1), 0);
    EXPECT_EQ(VqASCabGetInt(prefs, kPrefUpdateCheckingInterval, -1), kUpdateMonthly);
    // Identity stores all or nothing: the name was acceptable, yet it is not kept while the
    // address is refused.
    EXPECT_EQ(Stored(kPrefIdentityName), "(absent)");
    // Asks whether the key exists instead of reading its value, since a default would look the
    // same as a stored "off".
    EXPECT_FALSE(VqASCabKnown(prefs, "kPrefCreatePDFWordIncludeDocumentRevisions"));
    EXPECT_EQ(guitest::Text(identity, CVqPrefIdentityDlg::kEmail), "") << "the address of the last exchange";

    // Emptied so that the second OK is judged by its own messages alone.
    messages.clear();
    FindControl<wxTextCtrl>(identity, CVqPrefIdentityDlg::kEmail)->ChangeValue("anna@example.museum");
    guitest::Press(dialog, vq::ui::kIdOk);
    // The text after << is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(messages.empty()) << messages.front();
    EXPECT_FALSE(dialog->IsShown());
    // The name was typed before the first OK and not again: the refusal reset the address but left
    // the other controls as they were.
    EXPECT_EQ(Stored(kPrefIdentityName), "Anna Maria");
    EXPECT_EQ(Stored(kPrefIdentityEmail), "anna@example.museum");
    // The tick in the Word panel also outlived the refusal and is stored now that OK gets past
    // Identity.
    EXPECT_EQ(VqASCabGetBool(prefs, "kPrefCreatePDFWordIncludeDocumentRevisions", 0), 1);
}

TEST_F(PreferencesDialog, AddressRefusedWhenTheFocusLeavesGetsItsPreviousTextBack)
{
    CVqPrefDlg* dialog = Open(kPrefPanelIdentity);
    auto* identity = static_cast<CVqPrefIdentityDlg*>(dialog->Panel(kPrefPanelIdentity));
    EXPECT_EQ(guitest::Text(identity, CVqPrefIdentityDlg::kLoginName), vq::sys::LoginName());
    EXPECT_FALSE(FindControl<wxTextCtrl>(identity, CVqPrefIdentityDlg::kLoginName)->IsEnabled());
    auto* email = FindControl<wxTextCtrl>(identity, CVqPrefIdentityDlg::kEmail);
    email->ChangeValue("anna@example.info");
    // The handler is called directly, so the test does not depend on which window has the
    // keyboard.
    identity->OnKillFocusEmail();
    EXPECT_TRUE(messages.empty());
    email->ChangeValue("anna@example");
    identity->OnKillFocusEmail();
    EXPECT_EQ(messages, std::vector<std::string>{AVLoadString(kAVStrInvalidEmail)});
    EXPECT_EQ(email->GetValue().utf8_string(), "anna@example.info");
}

TEST_F(PreferencesDialog, HtmlBoxIsStoredWhenClickedAndCancelLeavesIt)
{
    CVqPrefDlg* dialog = Open(kPrefPanelCreatePdf);
    dialog->SelectPanel(kPrefPanelHtml);
    wxWindow* html = dialog->Panel(kPrefPanelHtml);
    ASSERT_TRUE(html->IsShown());
    auto* header = FindControl<wxTextCtrl>(html, CVqPrefCreatePDFDlg_HTML::kHeader);
    EXPECT_FALSE(header->IsEnabled());
    Tick(FindControl<wxCheckBox>(html, CVqPrefCreatePDFDlg_HTML::kDisplayHeaderAndFooter), true);
    EXPECT_TRUE(header->IsEnabled());
    // Read before any OK: the click itself stored the value, which is why it is still 1 after
    // Cancel below.
    EXPECT_EQ(VqASCabGetBool(prefs, kPrefCreatePDFHTMLDisplayHeaderAndFooter, 0), 1);
    // Changes the box without a click or OK, so this text has no way into the preferences once
    // Cancel is pressed.
    header->ChangeValue("Draft");
    guitest::Press(dialog, vq::ui::kIdCancel);
    EXPECT_FALSE(dialog->IsShown());
    EXPECT_EQ(VqASCabGetBool(prefs, kPrefCreatePDFHTMLDisplayHeaderAndFooter, 0), 1);
    EXPECT_EQ(Stored(kPrefCreatePDFHTMLHeader), "(absent)") << "Cancel stores nothing else";
}

TEST_F(PreferencesDialog, GeneralPanelRecoloursTheFrameAndPlainTooltipsShowTheNameAlone)
{
    // The ribbon's Find button, with its name and what it does.
    auto* search = dynamic_cast<vq::ui::RibbonButtonBar*>(vq::ui::FindRibbonButtonBar(run->ui.Frame(), 33091));
    ASSERT_NE(search, nullptr);
    // The bar knows its buttons by the toolkit's id, not by the command number 33091.
    const int find = vq::ui::WxId(33091);
    EXPECT_EQ(search->TooltipOf(find), "Find\nClick to open the Find Text box and search for text in your document.");

    CVqPrefDlg* dialog = Open(kPrefPanelGeneral);
    wxWindow* general = dialog->Panel(kPrefPanelGeneral);
    auto* scheme = FindControl<wxChoice>(general, CVqPrefApplicationDlg::kColorScheme);
    EXPECT_EQ(scheme->GetStringSelection().utf8_string(), "Office 2007 (luna)");
    // The second entry of the list; the frame is expected to turn Black once OK is pressed.
    scheme->SetSelection(1);
    // No event is needed here, unlike with Tick: the panel reads the box when OK stores it.
    FindControl<wxCheckBox>(general, CVqPrefApplicationDlg::kExtendedTooltips)->SetValue(false);
    guitest::Press(dialog, vq::ui::kIdOk);
    EXPECT_TRUE(messages.empty()) << messages.front();
    EXPECT_EQ(run->ui.Frame()->GetColorScheme(), vq::ui::ColorScheme::Black);
    EXPECT_FALSE(vq::ui::ExtendedTooltips());
    // The frame's new colours rebuilt the ribbon: its bar is found again.
    guitest::Settle();
    search = dynamic_cast<vq::ui::RibbonButtonBar*>(vq::ui::FindRibbonButtonBar(run->ui.Frame(), 33091));
    ASSERT_NE(search, nullptr);
    EXPECT_EQ(search->TooltipOf(find), "Find");

    // Hovering over the button shows that text.
    search->Realize();
    guitest::Settle();
    const wxRect button = search->GetItemRect(find);
    wxMouseEvent move(wxEVT_MOTION);
    // The middle of the button: for one 40 wide and 60 high, 20 right and 30 down from its corner.
    move.SetPosition(button.GetPosition() + wxPoint(button.width / 2, button.height / 2));
    move.SetEventObject(search);
    search->ProcessWindowEvent(move);
    EXPECT_EQ(search->GetToolTipText().utf8_string(), "Find");
    // The tooltip style belongs to the whole process, not to this program run, so it is put back
    // for the tests that follow.
    vq::ui::SetExtendedTooltips(true);
}

TEST_F(PreferencesDialog, ViewerTableSlotRunsTheDialogModallyAtItsPanel)
{
    std::vector<ASInt32> opened;
    // The steps are queued before the slot is called, because a modal dialog holds the call until
    // it is closed. There is one step for each of the two calls, and its Cancel lets show return.
    guitest::Script script(81);
    for (int i = 0; i < 2; ++i)
        script.Then([] { return guitest::Shown<CVqPrefDlg>(); },
                    [&](wxWindow* w) {
                        auto* dialog = static_cast<CVqPrefDlg*>(w);
                        opened.push_back(dialog->CurrentPanel());
                        EXPECT_EQ(ShownPanels(dialog), std::vector<ASInt32>{dialog->CurrentPanel()});
                        guitest::Press(dialog, vq::ui::kIdCancel);
                    });
    using Show = void (*)(ASInt32);
    // The table holds untyped entries, so the cast has to match the function's real signature: one
    // ASInt32 and no result.
    auto show = reinterpret_cast<Show>(Slot(kAVHFT, 659));
    ASSERT_NE(show, nullptr);
    show(kPrefPanelIdentity);
    show(kPrefPanelHtml);
    EXPECT_TRUE(script.Done());
    // The Html panel is a sub-panel, so asking for it as the start opens General, by the same
    // fallback as in the first test.
    EXPECT_EQ(opened, (std::vector<ASInt32>{kPrefPanelIdentity, kPrefPanelGeneral}));
    EXPECT_TRUE(messages.empty()) << messages.front();
}

TEST_F(PreferencesDialog, AboutBoxShowsTheVersionLinksAndTexts)
{
    std::vector<std::string> opened;
    // Catches the targets, so that no browser starts during the test; returning true reports the
    // link as opened.
    vq::ui::SetOpenWithDesktopHook([&](const std::string& target) {
        opened.push_back(target);
        return true;
    });
    auto* about = new CVqAboutDlg(0, run->ui.Frame());
    ASSERT_TRUE(about->CreateFromTemplate(run->ui.Frame()));
    about->Show();
    guitest::Settle();
    ASSERT_NE(about->Tabs(), nullptr);
    ASSERT_EQ(about->Tabs()->GetPanelCount(), 1);
    EXPECT_EQ(about->Tabs()->GetPageText(0).utf8_string(), "About");
    wxWindow* tab = about->Tabs()->GetCurrentPanel();
    ASSERT_NE(tab, nullptr);
    // The expected label is put together from the version the program itself reports, so a new
    // version number does not break the test.
    EXPECT_EQ(guitest::Text(tab, CVqAboutTabPanel::kVersion),
              AboutVersionLabel("Velto PDF\u00ae Professional ", ReadProgramVersion()));
    auto* website = FindControl<wxGenericHyperlinkCtrl>(tab, CVqAboutTabPanel::kWebsite);
    ASSERT_NE(website, nullptr);
    EXPECT_EQ(website->GetURL().utf8_string(), AVLoadString(kAVStrWebsite));
    EXPECT_EQ(website->GetLabel().utf8_string(), AVLoadString(kAVStrWebsite));
    EXPECT_EQ(website->GetSize(), website->GetBestSize()) << "sized to its text";
    EXPECT_EQ(FindControl<wxGenericHyperlinkCtrl>(tab, CVqAboutTabPanel::kSupport)->GetURL().utf8_string(),
              AVLoadString(kAVStrSupport));

    // A click on a link goes to the desktop's handler.
    wxHyperlinkEvent click(website, website->GetId(), website->GetURL());
    // The event is sent straight to the link, so the check needs neither the real mouse nor the
    // pointer's position.
    website->ProcessWindowEvent(click);
    EXPECT_EQ(opened, std::vector<std::string>{AVLoadString(kAVStrWebsite)});

    // Ctrl+T with one tab keeps it and puts the focus on the tabs.
    wxKeyEvent ctrlT(wxEVT_CHAR_HOOK);
    // A key hook event goes to the dialog before the focused control sees it, so it is sent to the
    // box with the tab as its source.
    ctrlT.m_keyCode = 'T';
    ctrlT.SetControlDown(true);
    ctrlT.SetEventObject(tab);
    about->ProcessWindowEvent(ctrlT);
    guitest::Settle();
    // With a single tab, moving to the next one comes round to index 0 again.
    EXPECT_EQ(about->Tabs()->GetSelection(), 0);
    // The shared display gives the keyboard to one window at a time, maybe
    // another test's: where the focus went is seen only while the box has it.
    if (wxWindow::FindFocus()) {
        EXPECT_EQ(wxWindow::FindFocus(), about->Tabs());
    }

    // Escape closes the box, which has no Cancel button.
    wxKeyEvent escape(wxEVT_CHAR_HOOK);
    escape.m_keyCode = WXK_ESCAPE;
    escape.SetEventObject(tab);
    about->ProcessWindowEvent(escape);
    EXPECT_FALSE(about->IsShown());
    EXPECT_TRUE(messages.empty());

    // The text windows show their texts whole.
    auto* notices = new CVqLegalNoticesDlg(nullptr);
    // Built but not shown: the title and the text can be read as soon as the controls exist.
    ASSERT_TRUE(notices->CreateFromTemplate(nullptr));
    EXPECT_EQ(notices->GetTitle().utf8_string(), "Legal Notices");
    EXPECT_EQ(notices->Text(), AboutText(kAboutLegalNoticesText));
    auto* license = new CVqLicenseAgreementDlg(nullptr);
    ASSERT_TRUE(license->CreateFromTemplate(nullptr));
    EXPECT_EQ(license->Text(), AboutText(kAboutLicenseText));
}

}  // namespace
