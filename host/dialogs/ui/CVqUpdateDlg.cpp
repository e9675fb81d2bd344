/*
 * Shows the user the course and the result of an update check. CVqUpdateDlg presents a found
 * update, stores the "don't check" choice as soon as it is clicked, and hands the download address
 * to the desktop; CVqNoUpdateDlg only reports that there is none. While a check runs,
 * CVqUpdateProgressWindow keeps a CVqUpdateProgressDlg open without a modal loop: it disables the
 * other windows and relies on Pump to paint and to let Cancel through.
 */
#include "host/dialogs/ui/CVqUpdateDlg.h"

#include <iterator>

#include <wx/app.h>
#include <wx/apptrait.h>
#include <wx/evtloop.h>
#include <wx/checkbox.h>
#include <wx/gauge.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include "host/app/VqAVStrings.h"
#include "platform/ui/VqUiIds.h"
#include "platform/ui/VqUiServices.h"

namespace {

using namespace vq::ui;

// The three value labels and the details start empty and are filled in OnInitDialog. The details
// edit is read-only, so the check box is the only value that comes back from the user.
constexpr ControlTemplate kUpdateDialogControls[] = {
    {-1, ControlKind::GroupBox, "Update available", {7, 7, 266, 52}, kStyleNone},
    {-1, ControlKind::Label, "Installed version:", {15, 20, 70, 8}, kStyleNone},
    {CVqUpdateDlg::kInstalledVersion, ControlKind::Label, "", {88, 20, 178, 8}, kStyleNone},
    {-1, ControlKind::Label, "Update version:", {15, 32, 70, 8}, kStyleNone},
    {CVqUpdateDlg::kUpdateVersion, ControlKind::Label, "", {88, 32, 178, 8}, kStyleNone},
    {-1, ControlKind::Label, "Date released:", {15, 44, 70, 8}, kStyleNone},
    {CVqUpdateDlg::kReleaseDate, ControlKind::Label, "", {88, 44, 178, 8}, kStyleNone},
    {-1, ControlKind::GroupBox, "Details", {7, 64, 266, 100}, kStyleNone},
    {CVqUpdateDlg::kDetails, ControlKind::Edit, "", {15, 76, 250, 80},
     kStyleMultiLine | kStyleReadOnly | kStyleVScroll},
    {CVqUpdateDlg::kDontCheck, ControlKind::CheckBox, "&Don't check for updates in future", {7, 171, 160, 10},
     kStyleNone},
    {kIdOk, ControlKind::DefaultButton, "Download &Update...", {133, 188, 80, 14}, kStyleNone},
    {kIdCancel, ControlKind::Button, "&Close", {218, 188, 55, 14}, kStyleNone},
};
// The frames end at 7 + 266 = 273 of 280, which leaves the same margin of 7 on both sides.
constexpr DialogTemplate kUpdateDialogTemplate = {349,
                                            "Check for Updates",
                                            "MS Shell Dlg",
                                            8,
                                            280,
                                            209,
                                            kDialogModalFrame | kDialogSysMenu,
                                            kUpdateDialogControls,
                                            std::size(kUpdateDialogControls)};

// OK is the only button, centred at 85 + 50 + 85 = 220. The message is two lines high, as its text
// comes from the string table and may wrap.
constexpr ControlTemplate kNoUpdateControls[] = {
    {CVqNoUpdateDlg::kMessage, ControlKind::Label, "", {7, 7, 206, 26}, kStyleMultiLine},
    {kIdOk, ControlKind::DefaultButton, "OK", {85, 40, 50, 14}, kStyleNone},
};
constexpr DialogTemplate kNoUpdateTemplate = {348,
                                              "Velto PDF Professional  Updater",
                                              "MS Shell Dlg",
                                              8,
                                              220,
                                              61,
                                              kDialogModalFrame | kDialogSysMenu,
                                              kNoUpdateControls,
                                              std::size(kNoUpdateControls)};

// Cancel is the only control here that takes input, which Pump counts on.
constexpr ControlTemplate kProgressControls[] = {
    {CVqUpdateProgressDlg::kMessage, ControlKind::Label, "", {7, 7, 196, 8}, kStyleNone},
    {CVqUpdateProgressDlg::kProgress, ControlKind::Progress, "", {7, 20, 196, 10}, kStyleNone},
    {kIdCancel, ControlKind::Button, "Cancel", {80, 38, 50, 14}, kStyleNone},
};
// Unlike the two dialogs above, this one has no system menu, so the Cancel button is the way
// offered to stop the check.
constexpr DialogTemplate kProgressTemplate = {419,
                                              "Velto PDF Professional Updater",
                                              "MS Shell Dlg",
                                              8,
                                              210,
                                              59,
                                              kDialogModalFrame,
                                              kProgressControls,
                                              std::size(kProgressControls)};

// The multi-line edit takes line feeds; carriage returns would show as
// boxes.
std::string EditText(const std::string& text)
{
    // Each kind of line end becomes one line feed: "a\r\nb" and "a\rb" both give "a\nb", and a
    // carriage return at the very end also turns into a line feed.
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A carriage return before a line feed is dropped, because the line feed is copied in the
        // next round; converting both would double the break. The length is tested before the next
        // character is read.
        if (text[i] != '\r')
            out += text[i];
        else if (i + 1 >= text.size() || text[i + 1] != '\n')
            out += '\n';
    }
    return out;
}

// A missing control is skipped, so callers can pass the result of Item directly.
void SetControlText(wxWindow* control, const std::string& text)
{
    if (control)
        control->SetLabel(wxString::FromUTF8(text));
}

}  // namespace

CVqUpdateDlg::CVqUpdateDlg(ASCab preferences, wxWindow* parent)
    : TemplateDialog(kUpdateDialogTemplate), mPreferences(preferences), mParent(parent)
{
}

// The version, date and details are read once, here, so they must be set before the dialog is run.
bool CVqUpdateDlg::OnInitDialog()
{
    SetControlText(Item(kUpdateVersion), mVersionCaption);
    SetControlText(Item(kReleaseDate), mDate);
    // Unescaping comes first, so that carriage returns it may produce are converted by EditText as
    // well.
    if (auto* details = dynamic_cast<wxTextCtrl*>(Item(kDetails)))
        details->SetValue(wxString::FromUTF8(EditText(UnescapeUpdateDetails(mDetails))));
    SetControlText(Item(kInstalledVersion), InstalledVersionCaption(ReadProgramVersion()));
    // Kept as 0 or 1 and not as a bool, because this is the variable that ExchangeData ties to the
    // check box.
    mDontCheck = DontCheckForUpdates(mPreferences) ? 1 : 0;
    if (auto* box = dynamic_cast<wxCheckBox*>(Item(kDontCheck))) {
        box->SetValue(mDontCheck == 1);
        box->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnDontCheck(); });
    }
    return true;
}

void CVqUpdateDlg::ExchangeData(DataExchange& dx) { dx.Check(kDontCheck, mDontCheck); }

// Stores on the click itself, so the choice lasts whether the dialog is left by Download or by
// Close. UpdateData has to come first: it moves the state of the box into mDontCheck through
// ExchangeData.
void CVqUpdateDlg::OnDontCheck()
{
    UpdateData(true);
    // A clock that has been set takes precedence; otherwise the time comes from default update
    // settings.
    const std::int64_t now = mClock ? mClock() : UpdateCheckSettings{}.Now();
    StoreDontCheckForUpdates(mPreferences, mDontCheck == 1, now);
}

// An address that IsDownloadAddress refuses opens nothing, and the dialog closes all the same.
void CVqUpdateDlg::OnOK()
{
    // The address came over the network: only a web page is opened, and
    // by the desktop's browser, never as a command.
    if (IsDownloadAddress(mUrl))
        vq::ui::OpenWithDesktop(mUrl);
    EndDialog(kIdOk);
}

CVqNoUpdateDlg::CVqNoUpdateDlg(wxWindow* parent) : TemplateDialog(kNoUpdateTemplate), mParent(parent) {}

bool CVqNoUpdateDlg::OnInitDialog()
{
    SetControlText(Item(kMessage), AVLoadString(kAVStrNoUpdates));
    return true;
}

CVqUpdateProgressDlg::CVqUpdateProgressDlg() : TemplateDialog(kProgressTemplate) {}

// Sets the gauge from mState before the window is first seen.
bool CVqUpdateProgressDlg::OnInitDialog()
{
    SetControlText(Item(kMessage), AVLoadString(kAVStrCheckingForUpdates));
    ShowPosition();
    Centre();
    return true;
}

void CVqUpdateProgressDlg::StepProgress(int n)
{
    mState.Step(n);
    ShowPosition();
}

void CVqUpdateProgressDlg::CompleteProgress()
{
    mState.Complete();
    ShowPosition();
}

// The gauge only mirrors mState, so change the state first and then call this.
void CVqUpdateProgressDlg::ShowPosition()
{
    if (auto* gauge = dynamic_cast<wxGauge*>(Item(kProgress)))
        gauge->SetValue(mState.Position());
}

// Clearing the flag leaves a mark that the user gave up. The window object outlives this call and
// is destroyed by CVqUpdateProgressWindow.
void CVqUpdateProgressDlg::OnCancel()
{
    mGoingOn = false;
    EndDialog(vq::ui::kIdCancel);
}

// The dialog is made without a parent and shown with Show, so the constructor returns while it is
// on screen. Update and Pump at the end let it be drawn before the caller goes on with its work.
CVqUpdateProgressWindow::CVqUpdateProgressWindow() : mDialog(new CVqUpdateProgressDlg)
{
    mDialog->CreateFromTemplate(nullptr);
    mDialog->Show();
    // The check is modal in effect: nothing else takes the user's input
    // until it ends.
    mDisabler = std::make_unique<wxWindowDisabler>(mDialog);
    mDialog->Update();
    Pump();
}

CVqUpdateProgressWindow::~CVqUpdateProgressWindow()
{
    // The other windows are enabled again before the dialog goes. In the reverse order there would
    // be no enabled window of the program to take the focus, and the desktop could bring another
    // program to the front.
    mDisabler.reset();
    // Destroy, not delete: wxWidgets frees a top-level window only after its pending events are
    // handled.
    mDialog->Destroy();
}

// Handles the waiting events of the two categories and returns. Others, such as timer and socket
// events, stay queued, so their handlers do not run in the middle of the check.
void CVqUpdateProgressWindow::Pump()
{
    // Painting and input; every window but this one is disabled, so the
    // input can only be its Cancel.
    constexpr long kCategories = wxEVT_CATEGORY_UI | wxEVT_CATEGORY_USER_INPUT;
    if (wxEventLoopBase* loop = wxEventLoopBase::GetActive()) {
        loop->YieldFor(kCategories);
        return;
    }
    // Without an application object and its traits no event loop can be made, so nothing is
    // handled.
    if (!wxTheApp || !wxTheApp->GetTraits())
        return;
    // With no loop running, a temporary one is made. The activator makes it the active loop and
    // puts the previous one back on leaving; being declared after the loop, it is gone before the
    // loop is deleted.
    std::unique_ptr<wxEventLoopBase> loop(wxTheApp->GetTraits()->CreateEventLoop());
    wxEventLoopActivator activate(loop.get());
    loop->YieldFor(kCategories);
}
