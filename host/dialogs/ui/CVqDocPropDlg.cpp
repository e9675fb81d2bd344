/*
 * Shows the properties of the active document in a tabbed sheet with Summary, Security, Fonts and
 * Initial View panels. Each panel builds its controls from a static template and, in OnInitDialog,
 * fills them from the document, mostly through its own model. OK has the tab control validate the
 * panels; Summary and Initial View move their controls into the model and write it to the document
 * at that point, while a security change goes to its model as soon as it is chosen. The panels
 * share no document pointer: each asks CVqDocPropDlg::ActiveDocument when it needs one, and has to
 * cope with null.
 */
#include "host/dialogs/ui/CVqDocPropDlg.h"

#include <iterator>

#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/checkbox.h>
#include <wx/dcclient.h>
#include <wx/imaglist.h>
#include <wx/settings.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/treectrl.h>

#include "core/hft/VqHFTCall.h"
#include "host/app/CVqAVApp.h"
#include "host/app/CVqAVDoc.h"
#include "host/app/VqAVStrings.h"
#include "host/dialogs/CVqDocPropFacts.h"
#include "host/dialogs/CVqDocPropFontsModel.h"
#include "host/dialogs/CVqPrefModel.h"
#include "host/dialogs/ui/CCertificateSecurityDlg.h"
#include "host/dialogs/ui/CPasswordSecurityDlg.h"
#include "host/dialogs/ui/CVqDocPropCustomValueDlg.h"
#include "host/viewer/CVqAVPageView.h"
#include "host/viewer/ui/CClickableStatic.h"
#include "platform/ui/VqUiIcons.h"
#include "platform/ui/VqUiIds.h"
#include "platform/ui/VqUiMessageBox.h"

namespace {

using namespace vq::ui;

// ---- the sheet

constexpr ControlTemplate kSheetControls[] = {
    {CVqDocPropDlg::kTabs, ControlKind::TabControl, nullptr, {7, 7, 382, 338}, kStyleNone},
    {kIdOk, ControlKind::DefaultButton, "OK", {285, 351, 50, 14}, kStyleNone},
    {kIdCancel, ControlKind::Button, "Cancel", {339, 351, 50, 14}, kStyleNone},
};
// This is the only template here with a frame and a title. The four panel templates use
// kDialogChild and no title, since they live inside the tab control.
constexpr DialogTemplate kSheetTemplate = {15072,
                                           "Document Properties",
                                           "Tahoma",
                                           8,
                                           396,
                                           372,
                                           kDialogModalFrame | kDialogSysMenu,
                                           kSheetControls,
                                           std::size(kSheetControls)};

// ---- Summary

using S = CVqDocPropTabSummary;
// Entries with id -1 are fixed captions that the code never looks up. The texts given here, such
// as "N/A" for the custom values, remain visible when there is no active document, because
// OnInitDialog then returns before it fills anything.
constexpr ControlTemplate kSummaryControls[] = {
    {-1, ControlKind::GroupBox, "Details", {4, 4, 369, 152}, kStyleNone},
    {-1, ControlKind::Label, "&Title:", {12, 19, 62, 8}, kStyleNone},
    {S::kTitle, ControlKind::Edit, "", {78, 17, 285, 12}, kStyleNone},
    {-1, ControlKind::Label, "&Author:", {12, 35, 62, 8}, kStyleNone},
    {S::kAuthor, ControlKind::Edit, "", {78, 33, 285, 12}, kStyleNone},
    {-1, ControlKind::Label, "&Subject:", {12, 51, 62, 8}, kStyleNone},
    {S::kSubject, ControlKind::Edit, "", {78, 49, 285, 12}, kStyleNone},
    {-1, ControlKind::Label, "K&eywords:", {12, 67, 62, 8}, kStyleNone},
    {S::kKeywords, ControlKind::Edit, "", {78, 65, 285, 30}, kStyleMultiLine | kStyleVScroll},
    {-1, ControlKind::Label, "Custom:", {12, 103, 62, 8}, kStyleNone},
    {S::kCustom, ControlKind::Label, "N/A", {78, 103, 229, 24}, kStyleMultiLine},
    {S::kEditCustom, ControlKind::Button, "E&dit...", {313, 101, 50, 14}, kStyleNone},
    {-1, ControlKind::Label, "Base &URL:", {12, 137, 62, 8}, kStyleNone},
    {S::kBaseUrl, ControlKind::Edit, "", {78, 135, 285, 12}, kStyleNone},

    {-1, ControlKind::GroupBox, "General", {4, 162, 369, 152}, kStyleNone},
    {-1, ControlKind::Label, "File:", {12, 176, 62, 8}, kStyleNone},
    {S::kFile, ControlKind::Label, "", {78, 176, 285, 8}, kStyleNone},
    {-1, ControlKind::Label, "Location:", {12, 189, 62, 8}, kStyleNone},
    {S::kLocation, ControlKind::Custom, "", {78, 188, 285, 10}, kStyleNone},
    {-1, ControlKind::Label, "Creator:", {12, 202, 62, 8}, kStyleNone},
    {S::kCreator, ControlKind::Label, "", {78, 202, 285, 8}, kStyleNone},
    // The producer shows on a row of its own: it tells which program made
    // the file, which a user asks first of a file that looks wrong.
    {-1, ControlKind::Label, "Producer:", {12, 215, 62, 8}, kStyleNone},
    {S::kProducer, ControlKind::Label, "", {78, 215, 285, 8}, kStyleNone},
    {-1, ControlKind::Label, "Created:", {12, 228, 62, 8}, kStyleNone},
    {S::kCreated, ControlKind::Label, "", {78, 228, 285, 8}, kStyleNone},
    {-1, ControlKind::Label, "Modified:", {12, 241, 62, 8}, kStyleNone},
    {S::kModified, ControlKind::Label, "", {78, 241, 285, 8}, kStyleNone},
    {-1, ControlKind::Label, "PDF version:", {12, 258, 62, 8}, kStyleNone},
    {S::kVersion, ControlKind::Label, "N/A", {78, 258, 100, 8}, kStyleNone},
    {-1, ControlKind::Label, "Size:", {190, 258, 68, 8}, kStyleNone},
    {S::kSize, ControlKind::Label, "", {260, 258, 105, 8}, kStyleNone},
    {-1, ControlKind::Label, "Page Size:", {12, 271, 62, 8}, kStyleNone},
    {S::kPageSize, ControlKind::Label, "N/A", {78, 271, 110, 8}, kStyleNone},
    {-1, ControlKind::Label, "Number of pages:", {190, 271, 68, 8}, kStyleNone},
    {S::kPages, ControlKind::Label, "", {260, 271, 105, 8}, kStyleNone},
    {-1, ControlKind::Label, "Tagged PDF:", {12, 284, 62, 8}, kStyleNone},
    {1058, ControlKind::Label, "N/A", {78, 284, 100, 8}, kStyleNone},
    {-1, ControlKind::Label, "Fast Web View:", {190, 284, 68, 8}, kStyleNone},
    {1059, ControlKind::Label, "N/A", {260, 284, 105, 8}, kStyleNone},
};
constexpr DialogTemplate kSummaryTemplate = {320, nullptr, "Tahoma", 8, 377, 320, kDialogChild,
                                             kSummaryControls, std::size(kSummaryControls)};

// ---- Security

using SEC = CVqDocPropTabSecurity;
// The nine answer labels have consecutive ids from kFirstLabel. ShowState writes permission i to
// kFirstLabel + i, so the rows here must keep the order of docsec::ShowPermissions: printing is 0,
// changing the document 1, and so on to template pages at 8.
constexpr ControlTemplate kSecurityControls[] = {
    {-1, ControlKind::GroupBox, "Document security", {4, 4, 369, 76}, kStyleNone},
    {-1, ControlKind::Label, "Security &method:", {12, 21, 70, 8}, kStyleNone},
    {SEC::kMethod, ControlKind::DropDownList, nullptr, {86, 18, 150, 14}, kStyleNone},
    {SEC::kChangeSettings, ControlKind::Button, "Change &Settings...", {246, 17, 90, 14}, kStyleNone},
    {-1, ControlKind::Label,
     "Applying security restricts what functionality is available to users when working with a document.",
     {12, 44, 350, 24}, kStyleMultiLine},
    {-1, ControlKind::GroupBox, "Existing security settings", {4, 88, 369, 160}, kStyleNone},
    {-1, ControlKind::Label, "Printing:", {12, 104, 180, 8}, kStyleNone},
    {SEC::kFirstLabel + 0, ControlKind::Label, "", {200, 104, 160, 8}, kStyleNone},
    {-1, ControlKind::Label, "Change document:", {12, 120, 180, 8}, kStyleNone},
    {SEC::kFirstLabel + 1, ControlKind::Label, "", {200, 120, 160, 8}, kStyleNone},
    {-1, ControlKind::Label, "Document assembly:", {12, 136, 180, 8}, kStyleNone},
    {SEC::kFirstLabel + 2, ControlKind::Label, "", {200, 136, 160, 8}, kStyleNone},
    {-1, ControlKind::Label, "Content copying or extraction:", {12, 152, 180, 8}, kStyleNone},
    {SEC::kFirstLabel + 3, ControlKind::Label, "", {200, 152, 160, 8}, kStyleNone},
    {-1, ControlKind::Label, "Content extraction for accessibility:", {12, 168, 180, 8}, kStyleNone},
    {SEC::kFirstLabel + 4, ControlKind::Label, "", {200, 168, 160, 8}, kStyleNone},
    {-1, ControlKind::Label, "Commenting:", {12, 184, 180, 8}, kStyleNone},
    {SEC::kFirstLabel + 5, ControlKind::Label, "", {200, 184, 160, 8}, kStyleNone},
    {-1, ControlKind::Label, "Fill form fields:", {12, 200, 180, 8}, kStyleNone},
    {SEC::kFirstLabel + 6, ControlKind::Label, "", {200, 200, 160, 8}, kStyleNone},
    {-1, ControlKind::Label, "Sign digital signatures:", {12, 216, 180, 8}, kStyleNone},
    {SEC::kFirstLabel + 7, ControlKind::Label, "", {200, 216, 160, 8}, kStyleNone},
    {-1, ControlKind::Label, "Creation of template pages:", {12, 232, 180, 8}, kStyleNone},
    {SEC::kFirstLabel + 8, ControlKind::Label, "", {200, 232, 160, 8}, kStyleNone},
};
constexpr DialogTemplate kSecurityTemplate = {329, nullptr, "Tahoma", 8, 377, 320, kDialogChild, kSecurityControls,
                                              std::size(kSecurityControls)};
// The position in this list is the method number: ShowState selects mModel.Method() directly, and
// ChangeSecurityMethod passes the selected index back as the method. Reordering the texts would
// change what a choice means.
constexpr const char* kMethodItems[] = {"No security", "Password security", "Certificate Security"};

// ---- Fonts

constexpr ControlTemplate kFontsControls[] = {
    {-1, ControlKind::GroupBox, "Fonts used in document", {4, 4, 369, 309}, kStyleNone},
    {CVqDocPropTabFonts::kTree, ControlKind::TreeView, nullptr, {12, 18, 353, 287}, kStyleNone},
};
constexpr DialogTemplate kFontsTemplate = {365, nullptr, "Tahoma", 8, 377, 319, kDialogChild, kFontsControls,
                                           std::size(kFontsControls)};

// ---- Initial View

using V = CVqDocPropTabInitialView;
// The check boxes have consecutive ids from kFirstCheck, and ExchangeData ties box i to checks[i].
// The window title list stands between boxes 2 and 3 on the screen but takes no number in that
// sequence.
constexpr ControlTemplate kInitialViewControls[] = {
    {-1, ControlKind::GroupBox, "Document ", {4, 4, 369, 92}, kStyleNone},
    {-1, ControlKind::Label, "&Navigation:", {12, 20, 120, 8}, kStyleNone},
    {V::kNavigation, ControlKind::DropDownList, nullptr, {140, 17, 150, 14}, kStyleNone},
    {-1, ControlKind::Label, "P&age layout:", {12, 38, 120, 8}, kStyleNone},
    {V::kLayout, ControlKind::DropDownList, nullptr, {140, 35, 150, 14}, kStyleNone},
    {-1, ControlKind::Label, "&Zoom:", {12, 56, 120, 8}, kStyleNone},
    {V::kZoom, ControlKind::ComboBox, nullptr, {140, 53, 150, 14}, kStyleNone},
    {-1, ControlKind::Label, "Always open &document to page:", {12, 76, 124, 8}, kStyleNone},
    {V::kPage, ControlKind::Edit, "1", {140, 74, 40, 12}, kStyleNone},

    {-1, ControlKind::GroupBox, "Window ", {4, 104, 369, 170}, kStyleNone},
    {V::kFirstCheck + 0, ControlKind::CheckBox, "&Resize window to fit document*", {12, 120, 300, 10}, kStyleNone},
    {V::kFirstCheck + 1, ControlKind::CheckBox, "&Center window on screen", {12, 138, 300, 10}, kStyleNone},
    {V::kFirstCheck + 2, ControlKind::CheckBox, "&Full-Screen mode*", {12, 156, 300, 10}, kStyleNone},
    {-1, ControlKind::Label, "&Set window title to:", {12, 178, 120, 8}, kStyleNone},
    {V::kWindowTitle, ControlKind::DropDownList, nullptr, {140, 175, 150, 14}, kStyleNone},
    {V::kFirstCheck + 3, ControlKind::CheckBox, "Hide men&u bar*", {12, 200, 300, 10}, kStyleNone},
    {V::kFirstCheck + 4, ControlKind::CheckBox, "Hide t&ools*", {12, 218, 300, 10}, kStyleNone},
    {V::kFirstCheck + 5, ControlKind::CheckBox, "Hide &window controls*", {12, 236, 300, 10}, kStyleNone},
    {-1, ControlKind::Label, "* Property specific to when opening in Adobe Reader or Acrobat viewer",
     {8, 284, 360, 8}, kStyleNone},
};
constexpr DialogTemplate kInitialViewTemplate = {15071, nullptr, "Tahoma", 8, 377, 320, kDialogChild,
                                                 kInitialViewControls, std::size(kInitialViewControls)};

// These lists, the layouts and the window titles are exchanged by index, so their order must match
// the numbers in the model. Choosing "Continuous" as the layout, for example, stores 2.
constexpr const char* kNavigationItems[] = {"Page only", "Bookmarks pane and page", "Pages pane and page"};
constexpr const char* kLayoutItems[] = {"Default", "Single", "Continuous", "Facing", "Facing Continuous"};
// Unlike the other lists, the zoom is exchanged as text, so a typed magnification and a chosen
// item take the same path through CheckZoom.
constexpr const char* kZoomItems[] = {"1600%", "800%", "400%", "200%", "150%", "125%", "100%", "75%",
                                      "50%", "25%", "12.5%", "Page width", "Page height", "Visible content",
                                      "Default"};
constexpr const char* kWindowTitleItems[] = {"Document title", "File name"};

// The widest the location may be, in pixels.
constexpr int kLocationWidth = 551;

// Null when there is no application or no active document. The lookup is made anew on each call,
// so no panel keeps a PDDoc between events.
PDDoc ActivePDDoc()
{
    CVqAVDoc* doc = CVqDocPropDlg::ActiveDocument();
    return doc ? doc->GetPDDoc() : nullptr;
}

// A missing control or one that is not a wxStaticText is passed over without notice. The text must
// be UTF-8.
void SetLabelText(wxWindow* window, const std::string& text)
{
    if (auto* label = dynamic_cast<wxStaticText*>(window))
        label->SetLabel(wxString::FromUTF8(text));
}

// The number of items comes from the array type, so a list can grow without a count to update. The
// cast to wxItemContainer works for wxChoice and wxComboBox alike, which lets one helper fill the
// drop-down lists and the zoom box. Old items are cleared first, so filling twice leaves no
// duplicates.
template <std::size_t N>
void Fill(wxWindow* window, const char* const (&items)[N])
{
    if (auto* choice = dynamic_cast<wxItemContainer*>(window)) {
        choice->Clear();
        for (const char* item : items)
            choice->Append(wxString::FromUTF8(item));
    }
}

// Any exception ends here as null, the same result as having no application. Callers treat both as
// "no preference stored".
ASCab PreferenceSection()
{
    CVqAVApp* app = CVqAVApp::Current();
    try {
        return app ? app->Preferences().GetSection(kPrefSection) : nullptr;
    } catch (...) {
        return nullptr;
    }
}

}  // namespace

// ---- Summary

CVqDocPropTabSummary::CVqDocPropTabSummary(wxWindow* parent) : CBPTabPanel(parent)
{
    CreateFromTemplate(Parent(), kSummaryTemplate);
}

wxWindow* CVqDocPropTabSummary::CreateCustomControl(wxWindow* parent, const ControlTemplate& control,
                                                    const wxRect& rect)
{
    // The location is the one control that the template cannot describe, since it needs a
    // CClickableStatic. The pointer is kept because OnInitDialog sets its font and fits its size,
    // and the parent window owns the control.
    if (control.id != kLocation)
        return nullptr;
    mLocation = new CClickableStatic(parent, WxId(kLocation), wxString(), rect.GetPosition(), rect.GetSize());
    return mLocation;
}

std::string CVqDocPropTabSummary::Text(int id) const
{
    wxWindow* window = Item(id);
    return window ? window->GetLabel().utf8_string() : std::string();
}

bool CVqDocPropTabSummary::OnInitDialog()
{
    CVqAVDoc* doc = CVqDocPropDlg::ActiveDocument();
    // With no document the panel still opens, but with the template's own texts and without a
    // handler for the "Edit..." button.
    if (!doc)
        return true;
    // Stays 0, the first page, when the document has no page view.
    ASInt32 firstVisible = 0;
    if (CVqAVPageView* view = doc->GetPageView())
        firstVisible = view->FirstVisible();
    ASInt32 units = 0;
    // Reading the units may throw or find no preferences; units then stays 0, and the tab opens
    // all the same.
    try {
        if (ASCab prefs = PreferenceSection())
            units = vq::hft::VqASCabGetInt(prefs, kPrefAppDefaultUnits, 0);
    } catch (...) {
    }
    mModel.Load(doc->GetPDDoc(), firstVisible, units);

    SetLabelText(Item(kCreator), mModel.creator);
    SetLabelText(Item(kProducer), mModel.producer);
    SetLabelText(Item(kCreated), FormatDocDate(mModel.created));
    SetLabelText(Item(kModified), FormatDocDate(mModel.modified));
    SetLabelText(Item(kFile), mModel.fileName);
    if (mLocation) {
        // The label fits itself to its text in the toolkit's small font:
        // shown in that font, the text and the fitted label agree.
        mLocation->SetFont(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT).Smaller());
        // The device context is given the label's font explicitly, so that GetLocationText
        // measures the path as it will be drawn. It gets the measuring function and the limit of
        // 551 pixels, and works on UTF-8 strings.
        wxClientDC dc(mLocation);
        dc.SetFont(mLocation->GetFont());
        mLocation->SetLabel(wxString::FromUTF8(GetLocationText(
            mModel.path, [&](const std::string& s) { return dc.GetTextExtent(wxString::FromUTF8(s)).x; },
            kLocationWidth)));
        mLocation->SizeToText(false, false);
    }
    SetLabelText(Item(kSize), mModel.fileSize);
    SetLabelText(Item(kPages), std::to_string(mModel.pageCount));
    SetLabelText(Item(kCustom), GetCustomSummary(mModel.Custom()));
    SetLabelText(Item(kVersion), mModel.version);
    SetLabelText(Item(kPageSize), mModel.pageSize);
    // False moves the model's values into the edit boxes, so this has to follow mModel.Load. The
    // read-only labels above are not part of ExchangeData and are set one by one.
    UpdateData(false);
    // A document that cannot be edited still shows its values; only the edit boxes and the button
    // to the custom values are turned off.
    if (!mModel.Editable()) {
        for (int id : {kTitle, kAuthor, kSubject, kKeywords, kBaseUrl, kEditCustom})
            if (wxWindow* w = Item(id))
                w->Disable();
    }
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { EditCustomValues(); }, WxId(kEditCustom));
    SetFocus();
    return true;
}

// Serves both directions: UpdateData(false) fills the boxes from the model, and UpdateData(true)
// reads them back. Value must give a reference to the stored text, or the typed text would be lost
// on the way back.
void CVqDocPropTabSummary::ExchangeData(DataExchange& dx)
{
    dx.Text(kTitle, mModel.Value(CVqDocPropSummaryModel::kTitle));
    dx.Text(kAuthor, mModel.Value(CVqDocPropSummaryModel::kAuthor));
    dx.Text(kSubject, mModel.Value(CVqDocPropSummaryModel::kSubject));
    dx.Text(kKeywords, mModel.Value(CVqDocPropSummaryModel::kKeywords));
    dx.Text(kBaseUrl, mModel.Value(CVqDocPropSummaryModel::kBaseUrl));
}

// The dialog works directly on the model's custom list, so its result is ignored: Cancel does not
// undo entries that were added or deleted. The label is compared with the new summary and
// rewritten only if the two differ.
void CVqDocPropTabSummary::EditCustomValues()
{
    const std::string before = Text(kCustom);
    CVqDocPropCustomValueDlg dialog(mModel.Custom(), this);
    dialog.DoModal();
    const std::string now = GetCustomSummary(mModel.Custom());
    if (now != before)
        SetLabelText(Item(kCustom), now);
}

// UpdateData(true) must come before Write, because until then the model holds the texts as loaded
// and not as typed. Without an active document there is nothing to write to, and validation fails.
bool CVqDocPropTabSummary::Validate()
{
    PDDoc pd = ActivePDDoc();
    if (!pd)
        return false;
    UpdateData(true);
    return mModel.Write(pd);
}

// ---- Security

CVqDocPropTabSecurity::CVqDocPropTabSecurity(wxWindow* parent) : CBPTabPanel(parent)
{
    CreateFromTemplate(Parent(), kSecurityTemplate);
}

std::string CVqDocPropTabSecurity::Text(int id) const
{
    wxWindow* window = Item(id);
    return window ? window->GetLabel().utf8_string() : std::string();
}

bool CVqDocPropTabSecurity::OnInitDialog()
{
    // The items must be in the list before ShowState selects one of them.
    Fill(Item(kMethod), kMethodItems);
    mModel.Load(ActivePDDoc());
    ShowState();
    // Choosing a method and pressing "Change Settings..." run the same code; the button simply
    // uses the method that is already selected. ShowState sets the selection with SetSelection,
    // which sends no wxEVT_CHOICE, so refreshing the tab does not start another change.
    Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { ChangeSecurityMethod(); }, WxId(kMethod));
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { ChangeSecurityMethod(); }, WxId(kChangeSettings));
    return true;
}

// Brings every control on the tab in line with the model. It runs after loading and after each
// attempted change, so the controls hold no state of their own that matters.
void CVqDocPropTabSecurity::ShowState()
{
    if (auto* list = dynamic_cast<wxChoice*>(Item(kMethod)))
        list->SetSelection(mModel.Method());
    if (wxWindow* button = Item(kChangeSettings))
        button->Enable(mModel.ChangeSettingsEnabled());
    const auto allowed = docsec::ShowPermissions(mModel.ShownPermissions());
    for (int i = 0; i < docsec::kLabelCount; ++i)
        SetLabelText(Item(kFirstLabel + i), AVLoadString(allowed[i] ? kAVStrAllowed : kAVStrNotAllowed));
}

// Asks the model to switch to the selected method and supplies the dialog that collects the
// settings. The callback returns true only when that dialog ends with OK. ShowState runs
// afterwards whatever the outcome, so a choice the model did not take is replaced in the list by
// the method it still holds.
void CVqDocPropTabSecurity::ChangeSecurityMethod()
{
    auto* list = dynamic_cast<wxChoice*>(Item(kMethod));
    const int selected = list ? list->GetSelection() : mModel.Method();
    // The settings dialogs are owned by the sheet's top-level window and not by this panel, so
    // they are modal over the whole sheet.
    wxWindow* owner = wxGetTopLevelParent(this);
    mModel.ChangeSecurityMethod(ActivePDDoc(), selected, [owner](int method, ASCab settings) {
        // Any method other than the password one that reaches the callback gets the certificate
        // dialog. A further method would need a branch of its own here.
        if (method == docsec::kMethodPassword) {
            CPasswordSecurityDlg dialog(settings, owner);
            return dialog.DoModal() == kIdOk;
        }
        CCertificateSecurityDlg dialog(settings, 0, owner);
        return dialog.DoModal() == kIdOk;
    });
    ShowState();
}

// ---- Fonts

CVqDocPropTabFonts::CVqDocPropTabFonts(wxWindow* parent) : CBPTabPanel(parent)
{
    CreateFromTemplate(Parent(), kFontsTemplate);
}

CVqDocPropTabFonts::~CVqDocPropTabFonts()
{
    // SetImageList leaves ownership with this panel, so the list is deleted here. The tree is
    // still alive at this point, as child windows go later in the base destructor, and must let go
    // of the list first.
    if (auto* tree = dynamic_cast<wxTreeCtrl*>(Item(kTree)))
        tree->SetImageList(nullptr);
    delete mImages;
}

bool CVqDocPropTabFonts::OnInitDialog()
{
    auto* tree = dynamic_cast<wxTreeCtrl*>(Item(kTree));
    PDDoc pd = ActivePDDoc();
    if (!tree || !pd)
        return true;
    // The order of the names fixes the image numbers: 0 to 2 are the font icons that font.image
    // chooses from, and 3 is used for the detail rows below each font. Inserting a name would
    // shift them.
    mImages = new wxImageList(16, 16, true, 4);
    for (const wxBitmap& image : ImageStrip({"font-type1", "font-truetype", "font-generic", ""}, 16))
        mImages->Add(image);
    tree->SetImageList(mImages);
    tree->SetWindowStyle(tree->GetWindowStyle() | wxTR_LINES_AT_ROOT | wxTR_HAS_BUTTONS);
    // The root only holds the tree together and has no text. Each font is a child of it with two
    // children of its own, the type and the encoding, and is expanded at once so that both are
    // visible.
    const wxTreeItemId root = tree->AddRoot(wxString());
    for (const DocPropFontItem& font : ListDocumentFonts(pd)) {
        const wxTreeItemId item = tree->AppendItem(root, wxString::FromUTF8(font.name), font.image, font.image);
        tree->AppendItem(item, wxString::FromUTF8("Type: " + font.type), 3, 3);
        tree->AppendItem(item, wxString::FromUTF8("Encoding: " + font.encoding), 3, 3);
        tree->Expand(item);
    }
    // With all fonts expanded, the view is brought back to the first one. A document without fonts
    // gives an item that is not OK, and no scrolling is done.
    wxTreeItemIdValue cookie;
    const wxTreeItemId first = tree->GetFirstChild(root, cookie);
    if (first.IsOk())
        tree->ScrollTo(first);
    return true;
}

// ---- Initial View

CVqDocPropTabInitialView::CVqDocPropTabInitialView(wxWindow* parent) : CBPTabPanel(parent)
{
    CreateFromTemplate(Parent(), kInitialViewTemplate);
}

bool CVqDocPropTabInitialView::OnInitDialog()
{
    // The lists are filled before UpdateData(false), because an index can only be selected once
    // its item exists. They are filled even without a document, in which case the panel stops
    // after this step.
    Fill(Item(kNavigation), kNavigationItems);
    Fill(Item(kLayout), kLayoutItems);
    Fill(Item(kZoom), kZoomItems);
    Fill(Item(kWindowTitle), kWindowTitleItems);
    PDDoc pd = ActivePDDoc();
    if (!pd)
        return true;
    mModel.Load(pd);
    // The loaded texts count as the last accepted ones, so a first bad entry has something to fall
    // back to.
    mPreviousPage = mModel.Current().page;
    mPreviousZoom = mModel.Current().zoom;
    UpdateData(false);
    if (!mModel.Editable()) {
        // Disables every child, captions included, so the whole tab looks read-only.
        for (wxWindow* child : GetChildren())
            child->Disable();
    }
    // The checks run when the focus leaves the box, after the toolkit is
    // done moving it.
    if (wxWindow* page = Item(kPage))
        page->Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& e) {
            // Skip lets the control finish its own handling of the lost focus. The check itself is
            // queued, because it may open a message box, and that would move the focus again in
            // the middle of the change.
            e.Skip();
            CallAfter([this] { CheckPage(); });
        });
    if (wxWindow* zoom = Item(kZoom))
        zoom->Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& e) {
            e.Skip();
            CallAfter([this] { CheckZoom(); });
        });
    return true;
}

// Copies between the controls and the model in whichever direction UpdateData asks for. Lists go
// by index, and the page and the zoom go as text.
void CVqDocPropTabInitialView::ExchangeData(DataExchange& dx)
{
    CVqDocPropInitialViewModel::Values& v = mModel.Current();
    dx.Selection(kNavigation, v.navigation);
    dx.Selection(kLayout, v.layout);
    dx.Selection(kWindowTitle, v.windowTitle);
    dx.Text(kPage, v.page);
    dx.ComboText(kZoom, v.zoom);
    for (int i = 0; i < CVqDocPropInitialViewModel::kCheckCount; ++i) {
        // The exchange works on an int while the model keeps a bool, hence the detour. When the
        // controls are being filled, the value stored back is the one just read, so the model is
        // not changed.
        int state = v.checks[i] ? 1 : 0;
        dx.Check(kFirstCheck + i, state);
        v.checks[i] = state == 1;
    }
}

// Accepts the typed page and remembers it, or puts back the last accepted one. If "5" was accepted
// and the next text is refused, the box shows "5" again, a note appears and the result is false.
bool CVqDocPropTabInitialView::CheckPage()
{
    auto* box = dynamic_cast<wxTextCtrl*>(Item(kPage));
    if (!box)
        return true;
    const std::string text = box->GetValue().utf8_string();
    if (CVqDocPropInitialViewModel::PageTextValid(text, mModel.PageCount())) {
        mPreviousPage = text;
        return true;
    }
    // The old text goes back before the note opens. A check that is queued while the note is up
    // then finds an accepted page and does not raise a second note.
    box->ChangeValue(wxString::FromUTF8(mPreviousPage));
    if (CVqAVApp* app = CVqAVApp::Current())
        app->Ui().AlertNote(AVLoadString(kAVStrInvalidOpenPage));
    return false;
}

// Works like CheckPage, but CheckZoomText also returns the text in the form to be shown. That form
// is what is remembered, and the box is rewritten only if it differs from what was typed.
bool CVqDocPropTabInitialView::CheckZoom()
{
    auto* box = dynamic_cast<wxComboBox*>(Item(kZoom));
    if (!box)
        return true;
    std::string result;
    if (CVqDocPropInitialViewModel::CheckZoomText(box->GetValue().utf8_string(), result)) {
        mPreviousZoom = result;
        if (box->GetValue().utf8_string() != result)
            box->ChangeValue(wxString::FromUTF8(result));
        return true;
    }
    box->ChangeValue(wxString::FromUTF8(mPreviousZoom));
    if (CVqAVApp* app = CVqAVApp::Current())
        app->Ui().AlertNote(AVLoadString(kAVStrInvalidMagnification));
    return false;
}

bool CVqDocPropTabInitialView::Validate()
{
    PDDoc pd = ActivePDDoc();
    if (!pd)
        return false;
    // A text typed but not yet checked is checked now: OK never writes an
    // invalid page or magnification.
    if (mModel.Editable() && (!CheckPage() || !CheckZoom()))
        return false;
    // Reads the controls only after the checks, since CheckZoom may have rewritten its box. When a
    // check fails, the box already holds the last accepted text again, so pressing OK once more
    // can succeed.
    UpdateData(true);
    return mModel.Write(pd);
}

// ---- the sheet

CVqDocPropDlg::CVqDocPropDlg(ASInt32 startTab, wxWindow* parent)
    : TemplateDialog(kSheetTemplate), mStartTab(startTab), mParent(parent)
{
}

CVqDocPropDlg::~CVqDocPropDlg() = default;

// The one place where the panels learn which document the sheet is about. Null when no application
// object exists or no document is active.
CVqAVDoc* CVqDocPropDlg::ActiveDocument()
{
    CVqAVApp* app = CVqAVApp::Current();
    return app ? app->ActiveDocument() : nullptr;
}

wxWindow* CVqDocPropDlg::CreateCustomControl(wxWindow* parent, const ControlTemplate& control, const wxRect& rect)
{
    if (control.id != kTabs)
        return nullptr;
    // The tab control is built in two steps, the object first and its window in Create. It must
    // exist before OnInitDialog, which adds the panels to it.
    mTabs = new CBPTabCtrl;
    mTabs->Create(parent, WxId(kTabs), rect.GetPosition(), rect.GetSize());
    return mTabs;
}

bool CVqDocPropDlg::OnInitDialog()
{
    if (!mTabs)
        return true;
    // The order of the AddPanel calls gives the tab numbers: Summary 0, Security 1, Fonts 2 and
    // Initial View 3. OpenAtTab comes last, because the start tab must already have been added.
    mSummary = new CVqDocPropTabSummary(this);
    mSecurity = new CVqDocPropTabSecurity(this);
    mFonts = new CVqDocPropTabFonts(this);
    mInitialView = new CVqDocPropTabInitialView(this);
    mTabs->AddPanel(mSummary, AVLoadString(kAVStrTabSummary));
    mTabs->AddPanel(mSecurity, AVLoadString(kAVStrTabSecurity));
    mTabs->AddPanel(mFonts, AVLoadString(kAVStrTabFonts));
    mTabs->AddPanel(mInitialView, AVLoadString(kAVStrTabInitialView));
    mTabs->OpenAtTab(mStartTab);
    // Ctrl+T anywhere in the sheet selects the next tab. The Fonts and
    // Initial View tabs take Enter without closing the sheet, and the Fonts
    // tab takes Escape too; elsewhere they press OK and Cancel.
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& e) {
        const int key = e.GetKeyCode();
        // The modifiers must be exactly Ctrl, so Ctrl+Shift+T is not taken as this shortcut and
        // goes on through the tests below.
        if ((key == 'T' || key == 't') && e.GetModifiers() == wxMOD_CONTROL) {
            SelectNextTab();
            return;
        }
        wxWindow* current = mTabs ? mTabs->GetCurrentPanel() : nullptr;
        const bool enter = key == WXK_RETURN || key == WXK_NUMPAD_ENTER;
        // Enter on "Change Settings..." presses it, not OK.
        if (enter && current == mSecurity && mSecurity &&
            wxWindow::FindFocus() == mSecurity->FindWindow(WxId(CVqDocPropTabSecurity::kChangeSettings))) {
            mSecurity->ChangeSecurityMethod();
            return;
        }
        // Returning without Skip swallows the key, so it never reaches the default button or
        // Cancel. All other keys get to Skip and are handled as usual.
        if ((enter && (current == mFonts || current == mInitialView)) ||
            (key == WXK_ESCAPE && current == mFonts))
            return;
        e.Skip();
    });
    return true;
}

void CVqDocPropDlg::SelectNextTab()
{
    if (!mTabs || mTabs->GetPanelCount() == 0)
        return;
    // The remainder wraps round after the last tab: with four panels, tab 3 leads to 0. The count
    // must not be zero, which the test above ensures.
    const ASInt32 next = (mTabs->GetSelection() + 1) % mTabs->GetPanelCount();
    mTabs->ShowPanel(next);
    mTabs->SetFocus();
}

// Closes the sheet only after the panels have validated, which for Summary and Initial View
// includes writing to the document. If one of them refuses, the warning is shown and the sheet
// stays open, so the user can correct the entry or cancel.
void CVqDocPropDlg::OnOK()
{
    if (mTabs && !mTabs->ValidatePanels()) {
        MessageBox(this, "At least one tab has problem with validation!", "", kMbOk | kMbIconWarning);
        return;
    }
    if (!UpdateData(true))
        return;
    EndDialog(kIdOk);
}
