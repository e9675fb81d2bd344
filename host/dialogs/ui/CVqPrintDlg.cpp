/*
 * Builds the modal print window from a control table and wires it to CVqPrintDlgModel, which makes
 * every printing decision. A handler passes the control's value to mModel, then calls
 * UpdateControls when other controls may change with it, or just RefreshPreview when only the
 * picture does. Both end in ShowLabels, which reads back texts the model measured while drawing.
 * CreateCustomControl makes the preview, OnInitDialog fills the lists before it binds the
 * handlers, and OnOK prints while the window is still open.
 */
#include "host/dialogs/ui/CVqPrintDlg.h"

#include <iterator>
#include <string>
#include <vector>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "host/app/VqAVStrings.h"
#include "platform/ui/VqUiCommonDialogs.h"
#include "platform/ui/VqUiIds.h"
#include "platform/ui/VqUiPageView.h"

namespace {

using namespace vq::ui;
using C = CVqPrintDlg;

// Rectangles are x, y, width, height in the template's own units. Rows with id -1 are fixed text
// and frames that the code never looks up. kStyleGroup starts a new set of radio buttons, once at
// kAll and once at kScalingRadio, so the page range and the layout are chosen independently.
constexpr ControlTemplate kPrintControls[] = {
    {-1, ControlKind::GroupBox, "Printer", {7, 4, 383, 48}, kStyleNone},
    {-1, ControlKind::Label, "&Name:", {14, 19, 32, 8}, kStyleNone},
    {C::kPrinterList, ControlKind::DropDownList, "", {48, 16, 222, 14}, kStyleNone},
    {C::kProperties, ControlKind::Button, "&Properties", {278, 15, 60, 14}, kStyleNone},
    {1003, ControlKind::Label, "Status:", {14, 36, 32, 8}, kStyleNone},
    {C::kStatus, ControlKind::Label, "Ready", {48, 36, 150, 8}, kStyleNone},
    {1004, ControlKind::Label, "Type:", {205, 36, 24, 8}, kStyleNone},
    {C::kType, ControlKind::Label, "Unknown", {231, 36, 155, 8}, kStyleNone},

    {-1, ControlKind::GroupBox, "Page range", {7, 56, 195, 104}, kStyleNone},
    {C::kAll, ControlKind::RadioButton, "&All", {14, 68, 80, 10}, kStyleGroup},
    {C::kCurrentPage, ControlKind::RadioButton, "C&urrent page", {14, 80, 90, 10}, kStyleNone},
    {C::kPages, ControlKind::RadioButton, "Pa&ges:", {14, 93, 42, 10}, kStyleNone},
    {C::kPagesEdit, ControlKind::Edit, "", {58, 91, 136, 13}, kStyleDisabled},
    {-1, ControlKind::Label,
     "Enter page numbers and/or page ranges separated by commas. For example, 1,3,5-12.",
     {14, 107, 182, 17}, kStyleMultiLine},
    {-1, ControlKind::Label, "Su&bset:", {14, 130, 40, 8}, kStyleNone},
    {C::kSubset, ControlKind::DropDownList, "", {58, 128, 136, 14}, kStyleNone},
    {C::kReverse, ControlKind::CheckBox, "Re&verse pages", {14, 146, 120, 10}, kStyleNone},

    {-1, ControlKind::GroupBox, "Page handling", {7, 164, 195, 128}, kStyleNone},
    {-1, ControlKind::Label, "&Copies:", {14, 178, 34, 8}, kStyleNone},
    {C::kCopies, ControlKind::Edit, "1", {50, 176, 34, 13}, kStyleNumber},
    {C::kCollate, ControlKind::CheckBox, "C&ollate", {110, 178, 80, 10}, kStyleDisabled},
    // The two radios are made one after the other, so the toolkit sees one
    // group; their lists follow.
    {C::kScalingRadio, ControlKind::RadioButton, "Page &scaling:", {14, 197, 76, 10}, kStyleGroup},
    {C::kMultipleRadio, ControlKind::RadioButton, "Multipl&e pages:", {14, 215, 76, 10}, kStyleNone},
    {C::kScalingList, ControlKind::DropDownList, "", {92, 195, 102, 14}, kStyleNone},
    {C::kPagesPerSheet, ControlKind::DropDownList, "", {92, 213, 102, 14}, kStyleDisabled},
    {C::kAutoRotate, ControlKind::CheckBox, "Auto-&rotate and center pages", {14, 233, 180, 10}, kStyleNone},
    {C::kUsePdfPageSize, ControlKind::CheckBox, "Use PDF page si&ze to select paper source", {14, 247, 184, 10},
     kStyleNone},
    {-1, ControlKind::Label, "Print:", {14, 266, 26, 8}, kStyleNone},
    {C::kPrintWhat, ControlKind::DropDownList, "", {44, 264, 150, 14}, kStyleNone},
    {C::kOnlyMarked, ControlKind::CheckBox, "Only print pages with markups", {14, 296, 184, 10}, kStyleDisabled},

    {-1, ControlKind::GroupBox, "Preview", {207, 56, 183, 252}, kStyleNone},
    {-1, ControlKind::Label, "Zoom:", {214, 68, 26, 8}, kStyleNone},
    {C::kZoom, ControlKind::Label, "", {242, 68, 50, 8}, kStyleNone},
    {C::kUnits, ControlKind::Label, "Units: Inches", {300, 68, 84, 8}, kStyleNone},
    {C::kPrintableWidth, ControlKind::Label, "", {270, 80, 60, 8}, kStyleAlignCenter},
    {C::kPreviewFrame, ControlKind::Custom, "", {214, 90, 146, 170}, kStyleNone},
    {C::kPrintableHeight, ControlKind::Label, "", {362, 170, 26, 8}, kStyleNone},
    {-1, ControlKind::Label, "Document:", {214, 264, 42, 8}, kStyleNone},
    {C::kDocumentSize, ControlKind::Label, "", {258, 264, 126, 8}, kStyleNone},
    {-1, ControlKind::Label, "Paper:", {214, 275, 42, 8}, kStyleNone},
    {C::kPaper, ControlKind::Label, "", {258, 275, 126, 8}, kStyleNone},
    {1119, ControlKind::Label, "Page:", {214, 291, 24, 8}, kStyleNone},
    {C::kFirstPage, ControlKind::Button, "|<", {242, 288, 20, 14}, kStyleNone},
    {C::kPreviousPage, ControlKind::Button, "<", {263, 288, 20, 14}, kStyleNone},
    {C::kPageBox, ControlKind::Edit, "", {285, 288, 40, 14}, kStyleNone},
    {C::kNextPage, ControlKind::Button, ">", {327, 288, 20, 14}, kStyleNone},
    {C::kLastPage, ControlKind::Button, ">|", {348, 288, 20, 14}, kStyleNone},

    {kIdOk, ControlKind::DefaultButton, "OK", {285, 313, 50, 14}, kStyleNone},
    {kIdCancel, ControlKind::Button, "Cancel", {340, 313, 50, 14}, kStyleNone},
};
// The size has to hold the table: the widest frame ends at 7 + 383 = 390 of 397, and the OK row at
// 313 + 14 = 327 of 332. The row count comes from std::size, so a new row needs no other edit
// here.
constexpr DialogTemplate kPrintTemplate = {363,          "Print", "MS Shell Dlg", 8, 397, 332,
                                           kDialogModalFrame | kDialogSysMenu, kPrintControls,
                                           std::size(kPrintControls)};

// Gives null both for a control that does not exist and for one of another class, so callers need
// a single test.
template <class T>
T* As(wxWindow* w)
{
    return dynamic_cast<T*>(w);
}

}  // namespace

// No window exists yet after this: the parent is only kept for DoModal, and the controls are
// filled in OnInitDialog.
CVqPrintDlg::CVqPrintDlg(CVqAVDoc& doc, vq::print::PrinterSystem& printers, wxWindow* parent)
    : TemplateDialog(kPrintTemplate), mModel(doc, printers), mParent(parent)
{
}

// mPreview is not deleted here, because it is a child window and wxWidgets destroys children
// together with their parent.
CVqPrintDlg::~CVqPrintDlg() = default;

// The preview frame is the one Custom row in the table. Any other id gets null.
wxWindow* CVqPrintDlg::CreateCustomControl(wxWindow* parent, const ControlTemplate& control, const wxRect& rect)
{
    if (control.id == kPreviewFrame) {
        mPreview = new OverlayView(parent, WxId(kPreviewFrame), rect.GetPosition(), rect.GetSize());
        // The painter reads the client size at each paint, so the sheet is fitted to the view as
        // it is now and not to the template's rectangle. It captures this, which holds because the
        // view is a child of the dialog.
        mPreview->SetPainter([this](cairo_t* cr) {
            const wxSize size = mPreview->GetClientSize();
            mModel.DrawPreview(cr, {0, 0, size.x, size.y});
            // The labels follow the paint that measured them, once it is over.
            CallAfter([this] { ShowLabels(); });
            return true;
        });
        return mPreview;
    }
    return nullptr;
}

// An id without a control is skipped silently.
void CVqPrintDlg::Enable(int id, bool on)
{
    if (wxWindow* w = Item(id))
        w->Enable(on);
}

// Changes static texts only; for an id of any other kind of control nothing happens. The text is
// taken as UTF-8.
void CVqPrintDlg::SetLabel(int id, const std::string& text)
{
    if (auto* label = As<wxStaticText>(Item(id)))
        label->SetLabel(wxString::FromUTF8(text));
}

// Serves check boxes and radio buttons alike by trying one class after the other. A missing
// control counts as not checked.
bool CVqPrintDlg::Checked(int id) const
{
    if (auto* box = As<wxCheckBox>(Item(id)))
        return box->GetValue();
    if (auto* radio = As<wxRadioButton>(Item(id)))
        return radio->GetValue();
    return false;
}

// The answer is -1 when the list is missing and also when nothing is selected, since wxNOT_FOUND
// is -1 too.
int CVqPrintDlg::Selection(int id) const
{
    auto* list = As<wxChoice>(Item(id));
    return list ? list->GetSelection() : -1;
}

// The order matters: the model gets its file chooser and is initialised first, then the lists are
// filled from it, then the handlers are bound, and UpdateControls comes last to bring every
// control in line with the model.
bool CVqPrintDlg::OnInitDialog()
{
    // "Print to File" asks for its file in the desktop's save dialog.
    mModel.SetFileChooser([this](std::string& path) {
        FileDialogOptions options;
        options.save = true;
        options.overwritePrompt = true;
        options.title = CVqPrintDlgModel::kFilePrinterName;
        // The proposed path is split for the dialog: "/home/a/out.pdf" gives the folder "/home/a"
        // and the name "out.pdf", while a bare "out.pdf" gives an empty folder and keeps the whole
        // text as the name.
        const std::size_t slash = path.find_last_of('/');
        options.folder = slash == std::string::npos ? std::string() : path.substr(0, slash);
        options.initialName = slash == std::string::npos ? path : path.substr(slash + 1);
        options.defaultExtension = "pdf";
        options.filter = "PDF Files (*.pdf)|*.pdf|PostScript Files (*.ps)|*.ps";
        std::vector<std::string> paths;
        // On cancel the proposed path stays untouched and false tells the model that no file was
        // chosen.
        if (!RunFileDialog(this, options, paths) || paths.empty())
            return false;
        path = paths.front();
        return true;
    });
    // Must run before Printers(), HasPrinter() and ChosenPrinter() are read below.
    mModel.Initialise();
    // Appends the texts in the given order and selects the first. SetSelection sends no event in
    // wxWidgets, so filling a list does not reach the model.
    auto fill = [this](int id, std::initializer_list<std::string> texts) {
        if (auto* list = As<wxChoice>(Item(id))) {
            for (const std::string& t : texts)
                list->Append(wxString::FromUTF8(t));
            list->SetSelection(0);
        }
    };
    if (auto* list = As<wxChoice>(Item(kPrinterList))) {
        // A printer's position in the list is its index in Printers(), and ChoosePrinter gets that
        // position back. The list must therefore stay unsorted and complete.
        for (const auto& p : mModel.Printers())
            list->Append(wxString::FromUTF8(p.name));
        // Without a printer the list holds one placeholder entry, and UpdateControls disables the
        // list so that its index 0 cannot be passed on as a printer.
        if (mModel.HasPrinter())
            list->SetSelection(mModel.ChosenPrinter());
        else
            list->Append("no printer"), list->SetSelection(0);
        list->Bind(wxEVT_CHOICE, [this, list](wxCommandEvent&) {
            mModel.ChoosePrinter(list->GetSelection());
            UpdateControls();
        });
    }
    // In these lists the position is the value: the third subset entry, string 203, stores 2 in
    // Options().subset. Reordering the texts would change what a choice means.
    fill(kSubset, {AVLoadString(205), AVLoadString(204), AVLoadString(203)});
    // The string ids are deliberately out of numerical order here, because the position goes to
    // Options().scalingMode as it is: string 206 is mode 1 and string 207 is mode 2.
    fill(kScalingList, {AVLoadString(208), AVLoadString(206), AVLoadString(207)});
    fill(kPagesPerSheet, {AVLoadString(213), AVLoadString(212), AVLoadString(211), AVLoadString(210), AVLoadString(209)});
    fill(kPrintWhat, {" Document", " Document & Markups", " Document & Stamps"});
    if (auto* radio = As<wxRadioButton>(Item(kAll)))
        radio->SetValue(true);
    if (auto* radio = As<wxRadioButton>(Item(kScalingRadio)))
        radio->SetValue(true);
    if (auto* box = As<wxCheckBox>(Item(kAutoRotate)))
        box->SetValue(true);
    SetLabel(kUnits, mModel.UnitsText());

    // The three radios share one handler that asks which of them is set. With "Current page" on,
    // the test for kPages fails, the one for kCurrentPage holds, and kRangeCurrent is stored; if
    // neither holds, the range is all pages.
    for (int id : {kAll, kCurrentPage, kPages})
        Item(id)->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) {
            mModel.SetRangeChoice(Checked(kPages) ? CVqPrintDlgModel::kRangePages
                                  : Checked(kCurrentPage) ? CVqPrintDlgModel::kRangeCurrent
                                                          : CVqPrintDlgModel::kRangeAll);
            UpdateControls();
        });
    // The number of pages per sheet is passed along even when multiple pages are switched off, so
    // the model always gets the list's present choice.
    Item(kScalingRadio)->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) {
        mModel.SetLayout(false, Selection(kPagesPerSheet));
        UpdateControls();
    });
    Item(kMultipleRadio)->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) {
        mModel.SetLayout(true, Selection(kPagesPerSheet));
        UpdateControls();
    });
    Item(kPagesPerSheet)->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { OnLayoutChanged(); });
    // Scaling enables or disables no other control, so repainting the preview is enough.
    Item(kScalingList)->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) {
        mModel.Options().scalingMode = Selection(kScalingList);
        RefreshPreview();
    });
    Item(kSubset)->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) {
        mModel.Options().subset = Selection(kSubset);
        RefreshPreview();
    });
    // The preview follows the range as it is typed.
    if (auto* edit = As<wxTextCtrl>(Item(kPagesEdit)))
        edit->Bind(wxEVT_TEXT, [this, edit](wxCommandEvent&) {
            mModel.SetRangeText(edit->GetValue().utf8_string());
            RefreshPreview();
        });
    Item(kReverse)->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) {
        mModel.Options().reverse = Checked(kReverse);
        RefreshPreview();
    });
    // Collating does not refresh the preview, unlike the boxes around it.
    Item(kCollate)->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { mModel.Options().collate = Checked(kCollate); });
    Item(kAutoRotate)->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) {
        mModel.Options().autoRotate = Checked(kAutoRotate);
        RefreshPreview();
    });
    Item(kUsePdfPageSize)->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) {
        mModel.SetUsePdfPageSize(Checked(kUsePdfPageSize));
        RefreshPreview();
    });
    // Needs the full update, because OnlyMarkedEnabled and the other enabled states are asked
    // again after the choice.
    Item(kPrintWhat)->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) {
        mModel.SetPrintWhat(Selection(kPrintWhat));
        UpdateControls();
    });
    Item(kOnlyMarked)->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) {
        mModel.SetOnlyMarkedPages(Checked(kOnlyMarked));
        UpdateControls();
    });
    Item(kProperties)->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { mModel.ShowPrinterProperties(); });
    if (auto* copies = As<wxTextCtrl>(Item(kCopies)))
        copies->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { OnCopiesChanged(); });
    // Binds a button to one of the model's page steps, given as a member pointer. The step is
    // captured by value, since the handler runs long after this helper has returned.
    // RefreshPreview then also renews the page box and the four buttons.
    auto go = [this](int id, void (CVqPrintDlgModel::*step)()) {
        Item(id)->Bind(wxEVT_BUTTON, [this, step](wxCommandEvent&) {
            (mModel.*step)();
            RefreshPreview();
        });
    };
    go(kFirstPage, &CVqPrintDlgModel::FirstPage);
    go(kPreviousPage, &CVqPrintDlgModel::PreviousPage);
    go(kNextPage, &CVqPrintDlgModel::NextPage);
    go(kLastPage, &CVqPrintDlgModel::LastPage);
    if (auto* box = As<wxTextCtrl>(Item(kPageBox))) {
        // Without this style the edit sends no wxEVT_TEXT_ENTER, and Enter would go to the default
        // button, which is OK and prints.
        box->SetWindowStyleFlag(box->GetWindowStyleFlag() | wxTE_PROCESS_ENTER);
        box->Bind(wxEVT_TEXT_ENTER, [this, box](wxCommandEvent&) {
            // A refused page leaves the preview as it was; the box shows it again.
            mModel.GoToTypedPage(box->GetValue().utf8_string());
            RefreshPreview();
        });
    }
    // Sets the first enabled states and texts and paints the first preview.
    UpdateControls();
    return true;
}

// Another number of pages per sheet keeps the layout mode the model already has.
void CVqPrintDlg::OnLayoutChanged()
{
    mModel.SetLayout(mModel.MultiplePages(), Selection(kPagesPerSheet));
    UpdateControls();
}

// Runs at each change of the text. The model answers with an empty string when the text may stay,
// or with the text to show in its place.
void CVqPrintDlg::OnCopiesChanged()
{
    auto* copies = As<wxTextCtrl>(Item(kCopies));
    if (!copies || mCopiesUpdating)
        return;
    const std::string shown = mModel.OnCopiesText(copies->GetValue().utf8_string());
    if (!shown.empty()) {
        // ChangeValue sends no text event, and the flag also stops this handler from being entered
        // again while the text is replaced. The caret goes to the end so that typing can continue.
        mCopiesUpdating = true;
        copies->ChangeValue(wxString::FromUTF8(shown));
        copies->SetInsertionPointEnd();
        mCopiesUpdating = false;
    }
    // Whether collating applies is asked again after each change of the count.
    Enable(kCollate, mModel.CollateEnabled());
}

// Uses ChangeValue, so writing the box raises no text event. Both back buttons share one
// condition, and both forward buttons another.
void CVqPrintDlg::UpdatePageBox()
{
    if (auto* box = As<wxTextCtrl>(Item(kPageBox)))
        box->ChangeValue(wxString::FromUTF8(mModel.PageBoxText()));
    Enable(kFirstPage, mModel.CanGoBack());
    Enable(kPreviousPage, mModel.CanGoBack());
    Enable(kNextPage, mModel.CanGoForward());
    Enable(kLastPage, mModel.CanGoForward());
}

// Copies the model's state into the controls, never the other way. Setting the radio buttons from
// code sends no event, so handlers can end with this call without triggering themselves.
void CVqPrintDlg::UpdateControls()
{
    SetLabel(kStatus, mModel.StatusText());
    SetLabel(kType, mModel.DriverText());
    const bool multiple = mModel.MultiplePages();
    if (auto* radio = As<wxRadioButton>(Item(kScalingRadio)))
        radio->SetValue(!multiple);
    if (auto* radio = As<wxRadioButton>(Item(kMultipleRadio)))
        radio->SetValue(multiple);
    Enable(kScalingList, !multiple);
    Enable(kPagesPerSheet, multiple);
    Enable(kOnlyMarked, mModel.OnlyMarkedEnabled());
    // One condition governs all the range controls, and the page edit needs a second one as well:
    // with the range controls off, it stays disabled even if "Pages" is chosen.
    const bool ranges = mModel.RangeControlsEnabled();
    for (int id : {kAll, kCurrentPage, kPages, kSubset, kReverse})
        Enable(id, ranges);
    Enable(kPagesEdit, ranges && mModel.PagesEditEnabled());
    Enable(kCollate, mModel.CollateEnabled());
    Enable(kProperties, mModel.HasPrinter());
    Enable(kPrinterList, mModel.HasPrinter());
    Enable(kIdOk, mModel.OkEnabled());
    if (mPreview)
        mPreview->Enable(mModel.PreviewEnabled());
    RefreshPreview();
}

void CVqPrintDlg::RefreshPreview()
{
    // A choice may leave the previewed page out of the job: the preview
    // moves to one the job prints, and the page box with it.
    UpdatePageBox();
    if (!mPreview)
        return;
    // Painting comes before ShowLabels, because the model measures the label values while it
    // draws. The painter queues ShowLabels as well, which covers repaints that do not come through
    // here.
    mPreview->PaintNow();
    ShowLabels();
}

// These texts belong to the last DrawPreview, so call this after a paint and not before it.
void CVqPrintDlg::ShowLabels()
{
    SetLabel(kPrintableWidth, mModel.PrintableWidthText());
    SetLabel(kPrintableHeight, mModel.PrintableHeightText());
    SetLabel(kDocumentSize, mModel.DocumentSizeText());
    SetLabel(kPaper, mModel.PaperText());
    SetLabel(kZoom, mModel.ZoomText());
}

// Hands over the range text once more, so the job uses exactly what the edit shows. Only a
// successful DoPrint ends the dialog; otherwise it stays open with all choices kept, and the focus
// moves to the range edit if the model asks for that.
void CVqPrintDlg::OnOK()
{
    if (auto* edit = As<wxTextCtrl>(Item(kPagesEdit)))
        mModel.SetRangeText(edit->GetValue().utf8_string());
    bool focusPages = false;
    if (mModel.DoPrint(&focusPages)) {
        EndDialog(kIdOk);
        return;
    }
    if (focusPages)
        if (wxWindow* edit = Item(kPagesEdit))
            edit->SetFocus();
}
