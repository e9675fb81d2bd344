/*
 * Builds a preferences page from a control table and moves its settings between the controls and a
 * model. On opening, the four lists are filled, the model is read into mValues and the values go
 * to the controls. On validation the controls are read back into mValues and the model is asked to
 * store them. ExchangeData serves both directions, so a setting is tied to its control in one
 * place.
 */
#include "host/dialogs/ui/CVqPrefApplicationDlg.h"

#include <iterator>

#include <wx/choice.h>

#include "host/app/CVqAVApp.h"

namespace {

using namespace vq::ui;

// Id -1 marks rows that no code here looks up. Check boxes sit 14 units apart and lists 18; a
// label starts 2 below the top of its list, as with 104 against 102.
constexpr ControlTemplate kGeneralControls[] = {
    {-1, ControlKind::GroupBox, "General", {0, 0, 245, 180}, kStyleNone},
    {CVqPrefApplicationDlg::kDefaultViewer, ControlKind::CheckBox, "&Set as default PDF viewer", {10, 14, 225, 10}, kStyleNone},
    {CVqPrefApplicationDlg::kDefaultViewerQuestion, ControlKind::CheckBox, "Show &message if not the default PDF viewer",
     {10, 28, 225, 10}, kStyleNone},
    {CVqPrefApplicationDlg::kExtendedTooltips, ControlKind::CheckBox, "Sho&w extended tooltips", {10, 42, 225, 10}, kStyleNone},
    {CVqPrefApplicationDlg::kDialogHeaders, ControlKind::CheckBox, "Show e&xplanatory text at the top of dialogs", {10, 56, 225, 10},
     kStyleNone},
    {CVqPrefApplicationDlg::kIgnorePageRotations, ControlKind::CheckBox, "&Ignore page rotations for headers, footers and watermarks",
     {10, 70, 225, 10}, kStyleNone},
    {CVqPrefApplicationDlg::kLogErrors, ControlKind::CheckBox, "&Log errors to a log file", {10, 84, 225, 10}, kStyleNone},
    {-1, ControlKind::Label, "&Color scheme:", {10, 104, 85, 8}, kStyleNone},
    {CVqPrefApplicationDlg::kColorScheme, ControlKind::DropDownList, nullptr, {100, 102, 135, 14}, kStyleNone},
    {-1, ControlKind::Label, "&Default page view:", {10, 122, 85, 8}, kStyleNone},
    {CVqPrefApplicationDlg::kPageLayout, ControlKind::DropDownList, nullptr, {100, 120, 135, 14}, kStyleNone},
    {-1, ControlKind::Label, "&Bookmark text size:", {10, 140, 85, 8}, kStyleNone},
    {CVqPrefApplicationDlg::kBookmarkTextSize, ControlKind::DropDownList, nullptr, {100, 138, 135, 14}, kStyleNone},
    {-1, ControlKind::Label, "D&efault units:", {10, 158, 85, 8}, kStyleNone},
    {CVqPrefApplicationDlg::kUnits, ControlKind::DropDownList, nullptr, {100, 156, 135, 14}, kStyleNone},
};
constexpr DialogTemplate kGeneralTemplate = {392, nullptr, "MS Shell Dlg", 8, 245, 180, kDialogChild,
                                             kGeneralControls, std::size(kGeneralControls)};

// Appends only to a choice control that is still empty, so a second call adds no duplicates. A
// null control or one of another type fails the cast and is skipped.
void Fill(wxWindow* control, std::initializer_list<const char*> items)
{
    if (auto* list = dynamic_cast<wxChoice*>(control); list && list->IsEmpty())
        for (const char* item : items)
            list->Append(wxString::FromUTF8(item));
}

}  // namespace

CVqPrefApplicationDlg::CVqPrefApplicationDlg(CVqAVApp& app) : CVqPrefPanel(kGeneralTemplate), mApp(app), mModel(app)
{
}

bool CVqPrefApplicationDlg::OnInitDialog()
{
    // The lists need their entries before UpdateData(false) can select one. A selection is
    // exchanged as a number, not a name, so the order of the names matters.
    Fill(Item(kColorScheme),
         {"Office 2007 (luna)", "Office 2007 (black)", "Office 2007 (aqua)", "Office 2007 (silver)"});
    Fill(Item(kPageLayout), {"Single", "Continuous", "Facing", "Facing Continuous"});
    Fill(Item(kBookmarkTextSize), {"Small", "Medium", "Large"});
    Fill(Item(kUnits), {"Inches", "Centimeters", "Millimeters", "Points"});
    // A failed read is reported but does not stop the panel: it opens with what mValues holds.
    if (!mModel.Read(mValues))
        mApp.Ui().AlertNote("Error during initialization Application panel");
    UpdateData(false);
    return true;
}

void CVqPrefApplicationDlg::ExchangeData(DataExchange& dx)
{
    dx.Check(kDefaultViewer, mValues.defaultViewer);
    dx.Check(kDefaultViewerQuestion, mValues.defaultViewerQuestion);
    dx.Check(kExtendedTooltips, mValues.extendedTooltips);
    dx.Check(kDialogHeaders, mValues.dialogHeaders);
    dx.Check(kIgnorePageRotations, mValues.ignorePageRotations);
    dx.Check(kLogErrors, mValues.logErrors);
    dx.Selection(kColorScheme, mValues.colorScheme);
    dx.Selection(kPageLayout, mValues.pageLayout);
    dx.Selection(kBookmarkTextSize, mValues.bookmarkTextSize);
    dx.Selection(kUnits, mValues.units);
}

bool CVqPrefApplicationDlg::Validate()
{
    UpdateData(true);
    const bool stored = mModel.Validate(mValues);
    // A new colour scheme shows at once, on this panel too.
    Refresh();
    // Refresh only marks the panel for repainting; Update paints it now instead of at a later pass
    // through the event loop.
    Update();
    return stored;
}
