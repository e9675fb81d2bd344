/*
 * Implements preference pages that are child dialogs built from control tables. Pages of check
 * boxes and lists share a class driven by a table of keys, while the update, identity and HTML
 * pages have their own models and exchange routines. In each, OnInitDialog reads the model into a
 * member and UpdateData(false) shows it; Validate runs UpdateData(true) and returns whether the
 * values were accepted. Two pages also act in between: the email is checked after its edit loses
 * the focus, and a click on the HTML header and footer box is stored straight away.
 */
#include "host/dialogs/ui/CVqPrefPanels.h"

#include <iterator>

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/textctrl.h>

#include "host/app/CVqAVApp.h"
#include "host/app/VqAVStrings.h"
#include "platform/ui/VqUiIds.h"

namespace {

using namespace vq::ui;

// Rows are 14 units apart from 16 on, so a sixth check box would go at 72 + 14 = 86, well inside
// the height of 180.
constexpr ControlTemplate kPdf2WordControls[] = {
    {-1, ControlKind::GroupBox, "Converting PDF to Microsoft Word", {0, 0, 245, 180}, kStyleNone},
    {1014, ControlKind::CheckBox, "&View Microsoft Word document after conversion", {10, 16, 225, 10}, kStyleNone},
    {1015, ControlKind::CheckBox, "&Retain page dimensions and margins", {10, 30, 225, 10}, kStyleNone},
    {1016, ControlKind::CheckBox, "&Include images", {10, 44, 225, 10}, kStyleNone},
    {1017, ControlKind::CheckBox, "&Use Microsoft Word Text Boxes for text layout", {10, 58, 225, 10}, kStyleNone},
    {1018, ControlKind::CheckBox, "&Support Unicode characters", {10, 72, 225, 10}, kStyleNone},
};
// The row count comes from the table itself, so a new row needs no second edit here.
constexpr DialogTemplate kPdf2WordTemplate = {396, nullptr, "MS Shell Dlg", 8, 245, 180, kDialogChild,
                                              kPdf2WordControls, std::size(kPdf2WordControls)};

// Only the first button carries kStyleGroup, and ExchangeData names only that one. The others
// belong to it by their place in the table, so keep the four rows together and in order.
constexpr ControlTemplate kUpdateControls[] = {
    {1062, ControlKind::GroupBox, "Check for updates", {0, 0, 245, 180}, kStyleNone},
    {CVqPrefUpdateDlg::kEveryDay, ControlKind::RadioButton, "Every &day", {10, 16, 120, 10}, kStyleGroup},
    {CVqPrefUpdateDlg::kEveryWeek, ControlKind::RadioButton, "Every &week", {10, 30, 120, 10}, kStyleNone},
    {CVqPrefUpdateDlg::kEveryMonth, ControlKind::RadioButton, "Every &month", {10, 44, 120, 10}, kStyleNone},
    {CVqPrefUpdateDlg::kNever, ControlKind::RadioButton, "&Never", {10, 58, 120, 10}, kStyleNone},
};
constexpr DialogTemplate kUpdateTemplate = {101, nullptr, "MS Shell Dlg", 8, 245, 180, kDialogChild,
                                            kUpdateControls, std::size(kUpdateControls)};

// The login name is disabled, so it can be seen but not typed over; it still takes part in the
// exchange like the other fields.
constexpr ControlTemplate kIdentityControls[] = {
    {-1, ControlKind::GroupBox, "Identity", {0, 0, 245, 180}, kStyleNone},
    {-1, ControlKind::Label, "Login name:", {10, 18, 75, 8}, kStyleNone},
    {CVqPrefIdentityDlg::kLoginName, ControlKind::Edit, "", {88, 16, 147, 12}, kStyleDisabled},
    {-1, ControlKind::Label, "&Name:", {10, 36, 75, 8}, kStyleNone},
    {CVqPrefIdentityDlg::kName, ControlKind::Edit, "", {88, 34, 147, 12}, kStyleNone},
    {-1, ControlKind::Label, "&Title:", {10, 54, 75, 8}, kStyleNone},
    {CVqPrefIdentityDlg::kTitle, ControlKind::Edit, "", {88, 52, 147, 12}, kStyleNone},
    {-1, ControlKind::Label, "&Organization name:", {10, 72, 75, 8}, kStyleNone},
    {CVqPrefIdentityDlg::kOrganizationName, ControlKind::Edit, "", {88, 70, 147, 12}, kStyleNone},
    {-1, ControlKind::Label, "O&rganization unit:", {10, 90, 75, 8}, kStyleNone},
    {CVqPrefIdentityDlg::kOrganizationUnit, ControlKind::Edit, "", {88, 88, 147, 12}, kStyleNone},
    {-1, ControlKind::Label, "&Email:", {10, 108, 75, 8}, kStyleNone},
    {CVqPrefIdentityDlg::kEmail, ControlKind::Edit, "", {88, 106, 147, 12}, kStyleNone},
};
constexpr DialogTemplate kIdentityTemplate = {397, nullptr, "MS Shell Dlg", 8, 245, 180, kDialogChild,
                                              kIdentityControls, std::size(kIdentityControls)};

constexpr ControlTemplate kCreatePdfControls[] = {
    {1120, ControlKind::GroupBox, "All supported files", {0, 0, 245, 180}, kStyleNone},
    {1024, ControlKind::CheckBox, "Attach source file to PDF", {10, 16, 225, 10}, kStyleNone},
};
constexpr DialogTemplate kCreatePdfTemplate = {468, nullptr, "MS Shell Dlg", 8, 245, 180, kDialogChild,
                                               kCreatePdfControls, std::size(kCreatePdfControls)};

// Ids such as 1014 and 1024 recur in several tables with other meanings. Controls are looked up
// through their own panel, so an id has to be unique only within its table.
constexpr ControlTemplate kWordControls[] = {
    {1119, ControlKind::GroupBox, "Microsoft Word", {0, 0, 245, 180}, kStyleNone},
    {1014, ControlKind::CheckBox, "Convert hyperlinks", {10, 16, 225, 10}, kStyleNone},
    {1024, ControlKind::CheckBox, "Include document revisions", {10, 30, 225, 10}, kStyleNone},
};
constexpr DialogTemplate kWordTemplate = {469, nullptr, "MS Shell Dlg", 8, 245, 180, kDialogChild,
                                          kWordControls, std::size(kWordControls)};

constexpr ControlTemplate kExcelControls[] = {
    {1121, ControlKind::GroupBox, "Microsoft Excel", {0, 0, 245, 180}, kStyleNone},
    {1014, ControlKind::CheckBox, "Include all sheets", {10, 16, 225, 10}, kStyleNone},
};
constexpr DialogTemplate kExcelTemplate = {470, nullptr, "MS Shell Dlg", 8, 245, 180, kDialogChild,
                                           kExcelControls, std::size(kExcelControls)};

constexpr ControlTemplate kPowerPointControls[] = {
    {1122, ControlKind::GroupBox, "Microsoft PowerPoint", {0, 0, 245, 180}, kStyleNone},
    {1014, ControlKind::CheckBox, "Fit slide to page", {10, 16, 225, 10}, kStyleNone},
    {1024, ControlKind::CheckBox, "Apply frame to slides:", {10, 30, 225, 10}, kStyleNone},
    {-1, ControlKind::Label, "Slide layout:", {10, 50, 70, 8}, kStyleNone},
    {CVqPrefCreatePDFDlg_PowerPoint::kSlideLayout, ControlKind::DropDownList, nullptr, {85, 48, 120, 14},
     kStyleNone},
};
constexpr DialogTemplate kPowerPointTemplate = {471, nullptr, "MS Shell Dlg", 8, 245, 180, kDialogChild,
                                                kPowerPointControls, std::size(kPowerPointControls)};

// The two text rows are indented to 20 against 10 for the check boxes, as they depend on the box
// above them and are disabled while it is off.
constexpr ControlTemplate kHtmlControls[] = {
    {1123, ControlKind::GroupBox, "HTML", {0, 0, 245, 180}, kStyleNone},
    {CVqPrefCreatePDFDlg_HTML::kIncludeBackground, ControlKind::CheckBox, "Include background color",
     {10, 16, 225, 10}, kStyleNone},
    {CVqPrefCreatePDFDlg_HTML::kDisplayHeaderAndFooter, ControlKind::CheckBox, "Display header and footer",
     {10, 30, 225, 10}, kStyleNone},
    {-1, ControlKind::Label, "Header Text:", {20, 50, 55, 8}, kStyleNone},
    {CVqPrefCreatePDFDlg_HTML::kHeader, ControlKind::Edit, "", {78, 48, 157, 12}, kStyleNone},
    {-1, ControlKind::Label, "Footer Text:", {20, 68, 55, 8}, kStyleNone},
    {CVqPrefCreatePDFDlg_HTML::kFooter, ControlKind::Edit, "", {78, 66, 157, 12}, kStyleNone},
};
constexpr DialogTemplate kHtmlTemplate = {472, nullptr, "MS Shell Dlg", 8, 245, 180, kDialogChild,
                                          kHtmlControls, std::size(kHtmlControls)};

// Called from the panel constructors, so a model has its section before the panel's window exists.
ASCab Section(CVqAVApp& app) { return app.Preferences().GetSection(kPrefSection); }

}  // namespace

// A created panel starts hidden, which lets the dialog make all its panels at the start and show
// just the selected one. On failure it returns false before touching the window.
bool CVqPrefPanel::Create(wxWindow* parent)
{
    if (!CreateFromTemplate(parent, mTemplate))
        return false;
    Hide();
    return true;
}

// ---- check boxes and lists

CVqPrefKeyPanelDlg::CVqPrefKeyPanelDlg(CVqAVApp& app, const DialogTemplate& tmpl, const PrefKeyPanel& keys)
    : CVqPrefPanel(tmpl), mApp(app), mModel(keys, Section(app))
{
    // Gives mValues one entry per key, in key order, before the model is read. ExchangeData relies
    // on that pairing by position.
    for (std::size_t i = 0; i < keys.keyCount; ++i)
        mValues.push_back(keys.keys[i].panelDefault);
}

bool CVqPrefKeyPanelDlg::OnInitDialog()
{
    // Comes first because a list must have its entries before UpdateData(false) can select one. It
    // is also too early in the constructor: the controls do not exist there, and a virtual call
    // would not reach the subclass.
    FillLists();
    // Read stands first in the condition, so it runs for every panel; the flag decides only
    // whether a failure is reported.
    if (!mModel.Read(mValues) && mModel.Panel().alertAfterInitFailure)
        mApp.Ui().AlertNote(mModel.Panel().initFailure);
    UpdateData(false);
    return true;
}

void CVqPrefKeyPanelDlg::ExchangeData(DataExchange& dx)
{
    const PrefKeyPanel& panel = mModel.Panel();
    // Key i, its control and mValues[i] belong together. The second bound keeps the loop inside
    // mValues should it hold fewer entries than there are keys.
    for (std::size_t i = 0; i < panel.keyCount && i < mValues.size(); ++i) {
        // A local int carries the value, so the same call serves both directions: it is read when
        // the controls are filled and written when they are read, and the line after the branch
        // puts the result back.
        int value = mValues[i];
        if (panel.keys[i].kind == PrefValueKind::Bool)
            dx.Check(panel.keys[i].control, value);
        else
            dx.Selection(panel.keys[i].control, value);
        mValues[i] = value;
    }
}

bool CVqPrefKeyPanelDlg::Validate()
{
    UpdateData(true);
    return mModel.Validate(mValues);
}

// This panel and the Create PDF ones supply just a template and a key table to the shared class.
// The control ids in the two must agree, because ExchangeData finds a control by the id in its key
// entry.
CVqPrefPdf2WordDlg::CVqPrefPdf2WordDlg(CVqAVApp& app) : CVqPrefKeyPanelDlg(app, kPdf2WordTemplate, kPrefPdf2WordPanel)
{
}

CVqPrefCreatePDFDlg::CVqPrefCreatePDFDlg(CVqAVApp& app)
    : CVqPrefKeyPanelDlg(app, kCreatePdfTemplate, kPrefCreatePdfPanel)
{
}

CVqPrefCreatePDFDlg_Word::CVqPrefCreatePDFDlg_Word(CVqAVApp& app)
    : CVqPrefKeyPanelDlg(app, kWordTemplate, kPrefCreatePdfWordPanel)
{
}

CVqPrefCreatePDFDlg_Excel::CVqPrefCreatePDFDlg_Excel(CVqAVApp& app)
    : CVqPrefKeyPanelDlg(app, kExcelTemplate, kPrefCreatePdfExcelPanel)
{
}

CVqPrefCreatePDFDlg_PowerPoint::CVqPrefCreatePDFDlg_PowerPoint(CVqAVApp& app)
    : CVqPrefKeyPanelDlg(app, kPowerPointTemplate, kPrefCreatePdfPowerPointPanel)
{
}

// Overrides the step that OnInitDialog runs before showing the values. The choice is exchanged as
// a number, so the names must keep their order; the check for an empty list prevents duplicates.
void CVqPrefCreatePDFDlg_PowerPoint::FillLists()
{
    if (auto* list = dynamic_cast<wxChoice*>(Item(kSlideLayout)); list && list->IsEmpty())
        for (const char* item : {"Single slides", "Two slide handouts", "Six slide handouts", "Notes"})
            list->Append(wxString::FromUTF8(item));
}

// ---- Check for Updates

CVqPrefUpdateDlg::CVqPrefUpdateDlg(CVqAVApp& app)
    : CVqPrefPanel(kUpdateTemplate), mApp(app),
      mModel(Section(app), [&app] { return app.UpdateSettings().Now(); })
{
}

bool CVqPrefUpdateDlg::OnInitDialog()
{
    if (!mModel.Read(mInterval))
        mApp.Ui().AlertNote("Error during initialization of Update panel");
    UpdateData(false);
    return true;
}

// One number stands for the whole group of four buttons, addressed through its first id.
void CVqPrefUpdateDlg::ExchangeData(DataExchange& dx) { dx.Radio(kEveryDay, mInterval); }

bool CVqPrefUpdateDlg::Validate()
{
    UpdateData(true);
    return mModel.Validate(mInterval);
}

// ---- Identity

CVqPrefIdentityDlg::CVqPrefIdentityDlg(CVqAVApp& app)
    : CVqPrefPanel(kIdentityTemplate), mApp(app), mModel(Section(app))
{
}

bool CVqPrefIdentityDlg::OnInitDialog()
{
    if (!mModel.Read(mIdentity))
        mApp.Ui().AlertNote("Error during initialization Identity panel");
    UpdateData(false);
    if (wxWindow* email = Item(kEmail)) {
        // The check runs once the focus has gone, not inside the toolkit's
        // focus change; a panel that is gone by then has no pending check.
        email->Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& e) {
            // Passes the event on to the text control, which needs it to finish its own loss of
            // focus.
            e.Skip();
            CallAfter([this] { OnKillFocusEmail(); });
        });
    }
    return true;
}

void CVqPrefIdentityDlg::ExchangeData(DataExchange& dx)
{
    dx.Text(kLoginName, mIdentity.loginName);
    dx.Text(kName, mIdentity.name);
    dx.Text(kTitle, mIdentity.title);
    dx.Text(kOrganizationName, mIdentity.organizationName);
    dx.Text(kOrganizationUnit, mIdentity.organizationUnit);
    dx.Text(kEmail, mIdentity.email);
}

// Expects mIdentity to have just been read from the edits and kept to hold the address from before
// that read. A refused address is replaced by kept. UpdateData(false) rewrites all the fields, but
// only the email changes, since the others were read a moment ago.
bool CVqPrefIdentityDlg::CheckEmail(const std::string& kept)
{
    if (IsValidEmailAddress(mIdentity.email))
        return true;
    mApp.Ui().AlertNote(AVLoadString(kAVStrInvalidEmail));
    mIdentity.email = kept;
    UpdateData(false);
    return false;
}

void CVqPrefIdentityDlg::OnKillFocusEmail()
{
    // Must be copied before UpdateData(true), which overwrites it with what was typed.
    const std::string kept = mIdentity.email;
    // Takes every field into mIdentity, but nothing reaches the model until Validate.
    UpdateData(true);
    CheckEmail(kept);
}

// Checks the address again because OK can come while the edit still has the focus, for instance by
// the Enter key, before the check on leaving it has run. A refusal returns before the model is
// asked, so none of the identity fields are stored.
bool CVqPrefIdentityDlg::Validate()
{
    const std::string kept = mIdentity.email;
    UpdateData(true);
    if (!CheckEmail(kept))
        return false;
    return mModel.Validate(mIdentity);
}

// ---- HTML

CVqPrefCreatePDFDlg_HTML::CVqPrefCreatePDFDlg_HTML(CVqAVApp& app) : CVqPrefPanel(kHtmlTemplate), mModel(Section(app))
{
}

bool CVqPrefCreatePDFDlg_HTML::OnInitDialog()
{
    mModel.Read(mHtml);
    // The edits take no more than is kept, so nothing typed is lost unseen.
    for (int id : {kHeader, kFooter})
        if (auto* edit = dynamic_cast<wxTextCtrl*>(Item(id)))
            edit->SetMaxLength(kPrefHtmlTextLimit);
    UpdateData(false);
    // Depends on mHtml, so it has to follow the read of the model.
    EnableEdits();
    if (wxWindow* box = Item(kDisplayHeaderAndFooter))
        box->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnDisplayHeaderFooter(); });
    return true;
}

void CVqPrefCreatePDFDlg_HTML::ExchangeData(DataExchange& dx)
{
    dx.Check(kIncludeBackground, mHtml.includeBackground);
    dx.Check(kDisplayHeaderAndFooter, mHtml.displayHeaderAndFooter);
    dx.Text(kHeader, mHtml.header);
    dx.Text(kFooter, mHtml.footer);
}

// Only the value 1 enables the edits. Their text stays in place while they are disabled and is
// still exchanged.
void CVqPrefCreatePDFDlg_HTML::EnableEdits()
{
    for (int id : {kHeader, kFooter})
        if (wxWindow* edit = Item(id))
            edit->Enable(mHtml.displayHeaderAndFooter == 1);
}

void CVqPrefCreatePDFDlg_HTML::OnDisplayHeaderFooter()
{
    // Must come first: both steps below use the box's new state from mHtml. Typed header and
    // footer text is read along with it, but only the box's state is stored here; the texts wait
    // for Validate.
    UpdateData(true);
    EnableEdits();
    mModel.StoreDisplayHeaderAndFooter(mHtml.displayHeaderAndFooter == 1);
}

bool CVqPrefCreatePDFDlg_HTML::Validate()
{
    UpdateData(true);
    return mModel.Validate(mHtml);
}
