/*
 * Lets the user pick another PDF file, a page in it, a zoom and a way to open it, and writes these
 * to an action. The model holds the path, the target document and the current page. Choosing a
 * file or pressing a step button changes the model first, then ShowState brings the controls and
 * preview into line with it. Typing a page number updates the model and repaints the preview
 * without rewriting the box. OK passes the final values to the model's Apply.
 */
#include "host/dialogs/ui/CVqActionGoToRDlg.h"

#include <cairo.h>

#include <cmath>
#include <iterator>

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/textctrl.h>

#include "Libraries/ZURid/Utilities/ui/CBPSpecFileNoEditDlg.h"
#include "core/hft/VqHFTCall.h"
#include "host/app/VqAVServices.h"
#include "host/dialogs/VqAVActionHandlers.h"
#include "platform/ui/VqUiIds.h"
#include "platform/ui/VqUiPageView.h"

namespace {

using namespace vq::ui;
using R = CVqActionGoToRDlg;

// The two Custom entries only reserve an id and a place; CreateCustomControl makes the windows for
// them.
constexpr ControlTemplate kActionGoToRControls[] = {
    {R::kFilePanel, ControlKind::Custom, "", {7, 7, 260, 16}, kStyleNone},
    {R::kPreview, ControlKind::Custom, "", {7, 28, 120, 140}, kStyleNone},
    {-1, ControlKind::Label, "&Zoom:", {137, 32, 40, 8}, kStyleNone},
    {R::kZoom, ControlKind::DropDownList, "", {137, 43, 130, 14}, kStyleNone},
    {-1, ControlKind::Label, "&Open in:", {137, 64, 40, 8}, kStyleNone},
    {R::kOpenIn, ControlKind::DropDownList, "", {137, 75, 130, 14}, kStyleNone},
    {R::kPageLabel, ControlKind::Label, "Page:", {7, 177, 22, 8}, kStyleNone},
    {R::kFirst, ControlKind::Button, "|<", {30, 174, 20, 14}, kStyleNone},
    {R::kPrevious, ControlKind::Button, "<", {51, 174, 20, 14}, kStyleNone},
    {R::kPageBox, ControlKind::Edit, "", {72, 175, 38, 12}, kStyleNone},
    {R::kNext, ControlKind::Button, ">", {111, 174, 20, 14}, kStyleNone},
    {R::kLast, ControlKind::Button, ">|", {132, 174, 20, 14}, kStyleNone},
    {kIdOk, ControlKind::DefaultButton, "OK", {163, 175, 50, 14}, kStyleNone},
    {kIdCancel, ControlKind::Button, "Cancel", {217, 175, 50, 14}, kStyleNone},
};
constexpr DialogTemplate kActionGoToRTemplate = {359,
                                      "Set Action - Go to Page in Another Document",
                                      "MS Shell Dlg",
                                      8,
                                      274,
                                      196,
                                      kDialogModalFrame | kDialogSysMenu,
                                      kActionGoToRControls,
                                      std::size(kActionGoToRControls)};

}  // namespace

CVqActionGoToRDlg::CVqActionGoToRDlg(CosObj action, wxWindow* parent)
    : TemplateDialog(kActionGoToRTemplate), mModel(action), mParent(parent)
{
}

wxWindow* CVqActionGoToRDlg::CreateCustomControl(wxWindow* parent, const ControlTemplate& control, const wxRect& rect)
{
    if (control.id == kFilePanel) {
        mFilePanel = new CBPSpecFileNoEditDlg(mModel.Path().c_str());
        // If creation fails, the object is deleted and the pointer cleared, so the null tests
        // elsewhere leave the panel out.
        if (!mFilePanel->Create(parent, WxId(kFilePanel), rect.GetPosition(), rect.GetSize())) {
            delete mFilePanel;
            mFilePanel = nullptr;
        }
        return mFilePanel;
    }
    if (control.id == kPreview) {
        mPreview = new OverlayView(parent, WxId(kPreview), rect.GetPosition(), rect.GetSize());
        // DrawPreview is reached through this painter, which is why it can use mPreview without a
        // null test.
        mPreview->SetPainter([this](cairo_t* cr) { return DrawPreview(cr); });
        return mPreview;
    }
    return nullptr;
}

// Paints a grey ground, then a white sheet in the page's proportions, then the page itself. With
// no file open, or a page box without area, only the grey remains.
bool CVqActionGoToRDlg::DrawPreview(cairo_t* cr)
{
    const wxSize size = mPreview->GetClientSize();
    cairo_set_source_rgb(cr, 100 / 255.0, 100 / 255.0, 100 / 255.0);
    cairo_paint(cr);
    PDDoc target = mModel.Target();
    if (mModel.Path().empty() || !target)
        return true;
    // Errors from reading or drawing the page stop here, so painting ends with whatever is already
    // on the view.
    try {
        PDPage page = vq::hft::VqPDDocAcquirePage(target, mModel.Page());
        ASFixedRect crop{};
        // A failed crop box is caught on its own so that the acquired page is still released
        // below. The rectangle then stays zero and the size test ends the drawing.
        try {
            vq::hft::VqPDPageGetCropBox(page, &crop);
        } catch (...) {
        }
        vq::hft::VqPDPageRelease(page);
        // Coordinates are 16.16 fixed point, so 40108032 / 65536 gives 612 points. The absolute
        // value copes with a box whose edges are swapped.
        const double w = std::round(std::fabs((crop.right - crop.left) / 65536.0));
        const double h = std::round(std::fabs((crop.top - crop.bottom) / 65536.0));
        if (w <= 0 || h <= 0)
            return true;
        const double aspect = w / h;
        const double cx = size.x / 2.0, cy = size.y / 2.0;
        // Leaves 3 pixels on each side along the page's longer direction and derives the other
        // side from the aspect. In a 206 by 246 view, a 612 by 792 page has aspect 0.773, so it is
        // 240 high and about 185 wide, running from x 10 to 195 and y 3 to 243.
        double rw = size.x - 6, rh = size.y - 6;
        if (aspect > 1)
            rh = rw / aspect;
        else
            rw = rh * aspect;
        const AVDevRect r{static_cast<ASInt32>(cx - rw / 2), static_cast<ASInt32>(cy - rh / 2),
                          static_cast<ASInt32>(cx + rw / 2), static_cast<ASInt32>(cy + rh / 2)};
        // A PDF page needn't paint its own background, so the white paper is laid down first.
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_rectangle(cr, r.left, r.top, r.right - r.left, r.bottom - r.top);
        cairo_fill(cr);
        VqAVPageDrawToDC(target, mModel.Page(), cr, r, 0, 0);
    } catch (...) {
    }
    return true;
}

bool CVqActionGoToRDlg::OnInitDialog()
{
    if (auto* zoom = dynamic_cast<wxChoice*>(Item(kZoom))) {
        for (const char* text : kZoomListTexts)
            zoom->Append(wxString::FromUTF8(text));
        zoom->SetSelection(mModel.InitialZoomIndex());
    }
    if (auto* openIn = dynamic_cast<wxChoice*>(Item(kOpenIn))) {
        // OnOK casts the chosen index straight to CVqGoToRemoteModel::OpenIn, so the order of
        // these texts must follow that enum.
        for (const char* text : {"Default", "Same window/tab", "New window/tab"})
            openIn->Append(text);
        openIn->SetSelection(mModel.InitialOpenIn());
    }
    mPageBox = dynamic_cast<wxTextCtrl*>(Item(kPageBox));
    if (mPageBox) {
        // Follows the typing as it happens. An accepted number moves the model's page and repaints
        // the preview; a refused one brings up a note.
        mPageBox->Bind(wxEVT_TEXT, [this](wxCommandEvent&) {
            if (mWritingPageBox)
                return;
            const std::string text = mPageBox->GetValue().utf8_string();
            // An empty box is ignored, so the user can clear it to type a new number without
            // getting the note.
            if (text.empty())
                return;
            if (mModel.PageTyped(text)) {
                if (mPreview)
                    mPreview->PaintNow();
            } else {
                VqAVAlertNote(kInvalidPageNumber);
            }
            UpdateWindowUI(wxUPDATE_UI_RECURSE);
        });
    }
    const std::pair<int, CVqGoToRemoteModel::Step> steps[] = {{kFirst, CVqGoToRemoteModel::Step::First},
                                                              {kPrevious, CVqGoToRemoteModel::Step::Previous},
                                                              {kNext, CVqGoToRemoteModel::Step::Next},
                                                              {kLast, CVqGoToRemoteModel::Step::Last}};
    for (const auto& [id, step] : steps)
        if (wxWindow* button = Item(id)) {
            // The handler runs long after this loop has ended, so it keeps its own copy of the
            // step.
            const auto s = step;
            button->Bind(wxEVT_BUTTON, [this, s](wxCommandEvent&) { Step(s); });
        }
    // The panel reports a chosen file as a button command under its own id, which travels up to
    // the dialog and is caught here.
    if (mFilePanel)
        Bind(
            wxEVT_BUTTON, [this](wxCommandEvent&) { FileChosen(mFilePanel->GetFileName()); }, WxId(kFilePanel));
    // Comes last because it sets up controls that have to be filled and bound first.
    ShowState();
    return true;
}

// Without a file there are no pages to step through, so the button press is dropped.
void CVqActionGoToRDlg::Step(CVqGoToRemoteModel::Step step)
{
    if (mModel.Path().empty())
        return;
    mModel.StepTo(step);
    ShowState();
}

void CVqActionGoToRDlg::FileChosen(const std::string& path)
{
    mModel.ChooseFile(path);
    // An empty path after ChooseFile means the model holds no file, so the panel's name is cleared
    // to match.
    if (mFilePanel && mModel.Path().empty())
        mFilePanel->SetFileName("");
    ShowState();
}

// Sets the controls from the model alone, so it can be called after any change. The lists and page
// box are enabled only while a target document is open, and the step buttons follow what the model
// allows.
void CVqActionGoToRDlg::ShowState()
{
    const bool open = mModel.Target() != nullptr;
    if (wxWindow* zoom = Item(kZoom))
        zoom->Enable(open);
    if (wxWindow* openIn = Item(kOpenIn))
        openIn->Enable(open);
    if (mPageBox) {
        // Marks the rewrite as the dialog's own, so the text handler returns at once instead of
        // treating it as typing.
        mWritingPageBox = true;
        mPageBox->ChangeValue(wxString::FromUTF8(mModel.PageBoxText()));
        mPageBox->Enable(open);
        mWritingPageBox = false;
    }
    for (int id : {kFirst, kPrevious})
        if (wxWindow* b = Item(id))
            b->Enable(mModel.CanStepBack());
    for (int id : {kNext, kLast})
        if (wxWindow* b = Item(id))
            b->Enable(mModel.CanStepForward());
    if (mPreview)
        mPreview->PaintNow();
}

// Apply gets the page text as it stands in the box now. Without a file or with an invalid page a
// note appears and the dialog stays open; it closes only on Written.
void CVqActionGoToRDlg::OnOK()
{
    auto* zoom = dynamic_cast<wxChoice*>(Item(kZoom));
    auto* openIn = dynamic_cast<wxChoice*>(Item(kOpenIn));
    const std::string pageText = mPageBox ? mPageBox->GetValue().utf8_string() : std::string();
    // A list without a selection reports -1, which max turns into 0, the "Default" entry. A
    // missing zoom list counts as entry 6.
    switch (mModel.Apply(pageText, zoom ? zoom->GetSelection() : 6,
                         static_cast<CVqGoToRemoteModel::OpenIn>(openIn ? std::max(0, openIn->GetSelection()) : 0))) {
    case CVqGoToRemoteModel::Result::NoFile:
        VqAVAlertNote(kRemoteNoFileChosen);
        return;
    case CVqGoToRemoteModel::Result::InvalidPage:
        VqAVAlertNote(kInvalidPageNumber);
        return;
    case CVqGoToRemoteModel::Result::Written:
        break;
    }
    EndDialog(kIdOk);
}
