/*
 * Shows the About box, its one tab and two read-only text windows, all laid out by the constant
 * templates below. The box gets its tab control from CreateCustomControl; OnInitDialog then makes
 * the panel, hands it to that control and opens the start tab. The panel completes its version
 * label and links when it is set up, and its two buttons open the text windows modally. Those
 * windows share one base class and differ in the template, edit id and text id they pass to it.
 */
#include "host/dialogs/ui/CVqAboutDlg.h"

#include <iterator>

#include <wx/button.h>
#include <wx/hyperlink.h>
#include <wx/generic/hyperlink.h>
#include <wx/statbmp.h>
#include <wx/textctrl.h>

#include "Libraries/ZURid/Utilities/ui/CBPTabCtrl.h"
#include "host/app/CVqAVVersion.h"
#include "host/app/VqAVStrings.h"
#include "host/dialogs/CVqAboutModel.h"
#include "platform/ui/VqUiIcons.h"
#include "platform/ui/VqUiIds.h"
#include "platform/ui/VqUiMessageBox.h"

namespace {

using namespace vq::ui;

using P = CVqAboutTabPanel;

// Rectangles are left, top, width and height: OK starts at 243 and is 50 wide, so it ends at 293
// in a box 300 wide. The tab control and the picture have no text here because code fills them at
// run time.
constexpr ControlTemplate kAboutControls[] = {
    {kIdOk, ControlKind::DefaultButton, "OK", {243, 193, 50, 14}, kStyleNone},
    {CVqAboutDlg::kTabs, ControlKind::TabControl, nullptr, {93, 7, 200, 174}, kStyleNone},
    {CVqAboutDlg::kPicture, ControlKind::Picture, nullptr, {7, 7, 79, 200}, kStyleNone},
};
constexpr DialogTemplate kAboutTemplate = {293,
                                           "About Velto PDF Professional",
                                           "Tahoma",
                                           8,
                                           300,
                                           215,
                                           kDialogModalFrame | kDialogSysMenu,
                                           kAboutControls,
                                           std::size(kAboutControls)};

// The kVersion text is more than a placeholder: OnInitDialog reads it back and builds the final
// label from it, so an edit here changes what is shown. The two links stay without text until
// SetLink runs. Entries with id -1 are fixed text that the code doesn't look up.
constexpr ControlTemplate kAboutTabControls[] = {
    {P::kVersion, ControlKind::Label, "Velto PDF\u00ae Professional ", {8, 8, 179, 8}, kStyleNone},
    {-1, ControlKind::Label, kAboutMakerNotice, {8, 18, 179, 30}, kStyleMultiLine},
    {P::kProductName, ControlKind::Label, "Velto PDF", {8, 63, 47, 8}, kStyleNone},
    {-1, ControlKind::Label, "Website:", {8, 77, 30, 8}, kStyleNone},
    {P::kWebsite, ControlKind::Link, nullptr, {51, 75, 107, 12}, kStyleNone},
    {-1, ControlKind::Label, "Support:", {8, 89, 28, 8}, kStyleNone},
    {P::kSupport, ControlKind::Link, nullptr, {51, 87, 136, 12}, kStyleNone},
    {P::kLegalNotices, ControlKind::Button, "&Legal Notices", {8, 135, 73, 14}, kStyleNone},
    {P::kViewLicense, ControlKind::Button, "&View License", {114, 135, 73, 14}, kStyleNone},
};
// There is no title because the tab's caption is given to AddPanel instead. The panel's 195 by 164
// has to stay within the tab control's 200 by 174.
constexpr DialogTemplate kAboutTabTemplate = {296, nullptr, "Tahoma", 8, 195, 164, kDialogChild,
                                              kAboutTabControls, std::size(kAboutTabControls)};

// The edit starts empty and gets its text from CVqAboutTextDlg::OnInitDialog, which finds it by
// the id the constructor passes.
constexpr ControlTemplate kLicenseControls[] = {
    {CVqLicenseAgreementDlg::kEdit, ControlKind::Edit, nullptr, {7, 7, 293, 122},
     kStyleMultiLine | kStyleReadOnly | kStyleVScroll},
    {kIdOk, ControlKind::DefaultButton, "OK", {249, 134, 50, 14}, kStyleNone},
};
constexpr DialogTemplate kLicenseTemplate = {415,
                                             "License Agreement",
                                             "Tahoma",
                                             8,
                                             307,
                                             156,
                                             kDialogModalFrame | kDialogSysMenu,
                                             kLicenseControls,
                                             std::size(kLicenseControls)};

// Same layout as the licence window but with another edit id, so each constructor must pass the
// kEdit that belongs to its own template.
constexpr ControlTemplate kNoticesControls[] = {
    {CVqLegalNoticesDlg::kEdit, ControlKind::Edit, nullptr, {7, 7, 293, 122},
     kStyleMultiLine | kStyleReadOnly | kStyleVScroll},
    {kIdOk, ControlKind::DefaultButton, "OK", {249, 134, 50, 14}, kStyleNone},
};
constexpr DialogTemplate kNoticesTemplate = {416,
                                             "Legal Notices",
                                             "Tahoma",
                                             8,
                                             307,
                                             156,
                                             kDialogModalFrame | kDialogSysMenu,
                                             kNoticesControls,
                                             std::size(kNoticesControls)};

// Uses one address as both the link's target and its visible label.
void SetLink(wxWindow* control, const char* address)
{
    // The cast gives null both for a missing control and for one of another class, so either case
    // is skipped.
    auto* link = dynamic_cast<wxGenericHyperlinkCtrl*>(control);
    if (!link)
        return;
    link->SetURL(wxString::FromUTF8(address));
    link->SetLabel(wxString::FromUTF8(address));
    // The template sized the link before its text was known; this fits it to the new label.
    link->SetSize(link->GetBestSize());
}

}  // namespace

// ---- the box

CVqAboutDlg::CVqAboutDlg(ASInt32 startTab, wxWindow* parent)
    : TemplateDialog(kAboutTemplate), mParent(parent), mStartTab(startTab)
{
}

// Answers for the tab control alone and returns null for other ids. The control becomes a child of
// the given parent, which destroys it, so mTabs is a pointer the dialog must not delete.
wxWindow* CVqAboutDlg::CreateCustomControl(wxWindow* parent, const ControlTemplate& control, const wxRect& rect)
{
    if (control.id != kTabs)
        return nullptr;
    mTabs = new CBPTabCtrl;
    mTabs->Create(parent, WxId(kTabs), rect.GetPosition(), rect.GetSize());
    return mTabs;
}

bool CVqAboutDlg::OnInitDialog()
{
    // The banner is requested at the control's actual size, so this has to wait until the controls
    // are laid out.
    if (auto* picture = dynamic_cast<wxStaticBitmap*>(Item(kPicture)))
        picture->SetBitmap(IconPicture("about-banner", picture->GetSize()));
    auto* about = new CVqAboutTabPanel(this);
    about->Create();
    if (mTabs) {
        mTabs->AddPanel(about, "About");
        // Bound before OpenAtTab so that a page change raised while opening the start tab is
        // handled too. Skip lets the control's own handling run as well.
        mTabs->Bind(wxEVT_NOTEBOOK_PAGE_CHANGED, [this](wxBookCtrlEvent& e) {
            e.Skip();
            mTabs->ShowPanel(e.GetSelection());
        });
        mTabs->OpenAtTab(mStartTab);
    }
    SetTitle("About Velto PDF Professional");
    // The box has no Cancel button for Escape to press; Escape cancels it
    // all the same, wherever the focus is.
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& e) {
        // Both letter cases are accepted. Returning without Skip uses up the key, so the focused
        // control doesn't see Ctrl+T.
        if (e.ControlDown() && (e.GetKeyCode() == 'T' || e.GetKeyCode() == 't')) {
            ShowNextTab();
            return;
        }
        if (e.GetKeyCode() == WXK_ESCAPE) {
            OnCancel();
            return;
        }
        // The hook sees keys before the focused control does; without Skip, ordinary typing and
        // Tab would stop here.
        e.Skip();
    });
    return true;
}

// The next index is worked out from the current selection and the number of panels. Without a tab
// control the key does nothing.
void CVqAboutDlg::ShowNextTab()
{
    if (!mTabs)
        return;
    const ASInt32 next = AboutNextTab(mTabs->GetSelection(), mTabs->GetPanelCount());
    mTabs->ShowPanel(next);
    mTabs->SetFocus();
}

// The panels are validated first, then the box's own data is exchanged. A failure in either
// returns before EndDialog, so the box stays open.
void CVqAboutDlg::OnOK()
{
    if (mTabs && !mTabs->ValidatePanels()) {
        MessageBox(this, "At least one tab has problem with validation!", "", kMbOk);
        return;
    }
    if (!UpdateData(true))
        return;
    EndDialog(kIdOk);
}

// ---- the "About" tab

CVqAboutTabPanel::CVqAboutTabPanel(wxWindow* parent) : CBPTabPanel(parent) {}

bool CVqAboutTabPanel::Create() { return CreateFromTemplate(Parent(), kAboutTabTemplate); }

bool CVqAboutTabPanel::OnInitDialog()
{
    // Bold returns a new font, leaving the panel's own font as it was for the other labels.
    mBold = GetFont().Bold();
    for (int id : {kVersion, kProductName}) {
        if (wxWindow* label = Item(id)) {
            label->SetFont(mBold);
            label->Refresh();
        }
    }
    // Reads the template's label, combines it with the program version and writes the result back.
    // Going through UTF-8 both ways keeps the registered sign intact.
    if (wxWindow* version = Item(kVersion))
        version->SetLabel(wxString::FromUTF8(
            AboutVersionLabel(version->GetLabel().utf8_string(), ReadProgramVersion())));
    SetLink(Item(kWebsite), AVLoadString(kAVStrWebsite));
    SetLink(Item(kSupport), AVLoadString(kAVStrSupport));
    if (wxWindow* button = Item(kViewLicense))
        button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnViewLicense(); });
    if (wxWindow* button = Item(kLegalNotices))
        button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnLegalNotices(); });
    return true;
}

// The window lives on the stack, which works because DoModal returns only once it is closed.
void CVqAboutTabPanel::OnViewLicense()
{
    CVqLicenseAgreementDlg window(nullptr);
    window.DoModal();
}

void CVqAboutTabPanel::OnLegalNotices()
{
    CVqLegalNoticesDlg window(nullptr);
    window.DoModal();
}

// ---- the text windows

CVqAboutTextDlg::CVqAboutTextDlg(const DialogTemplate& tmpl, int edit, ASUns32 textId, wxWindow* parent)
    : TemplateDialog(tmpl), mParent(parent), mEdit(edit), mTextId(textId)
{
}

bool CVqAboutTextDlg::OnInitDialog()
{
    // Escape closes the window as its only button does.
    SetEscapeId(WxId(kIdOk));
    const char* text = AboutText(mTextId);
    // Without a text for this id, the edit is left empty and the window still opens.
    if (auto* edit = dynamic_cast<wxTextCtrl*>(Item(mEdit)); edit && text) {
        edit->ChangeValue(wxString::FromUTF8(text));
        // Puts the caret at the start so that a long text is shown from its beginning.
        edit->SetInsertionPoint(0);
    }
    return true;
}

// Reads the control rather than the source text, so it gives an empty string when the edit can't
// be found.
std::string CVqAboutTextDlg::Text() const
{
    auto* edit = dynamic_cast<wxTextCtrl*>(Item(mEdit));
    return edit ? edit->GetValue().utf8_string() : std::string();
}

CVqLicenseAgreementDlg::CVqLicenseAgreementDlg(wxWindow* parent)
    : CVqAboutTextDlg(kLicenseTemplate, kEdit, kAboutLicenseText, parent)
{
}

CVqLegalNoticesDlg::CVqLegalNoticesDlg(wxWindow* parent)
    : CVqAboutTextDlg(kNoticesTemplate, kEdit, kAboutLegalNoticesText, parent)
{
}
