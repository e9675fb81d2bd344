/*
 * Puts up the window for a stamp's properties, the window that lists the stamps and the question
 * before a deletion, each built from a constant control table. The windows leave decisions to a
 * model: handlers pass control values in, and the controls and the preview are then set from the
 * model again. The preview panel draws from a PreviewState borrowed from its dialog's model, so a
 * change shows only after a Refresh. Creating or editing from the list runs the properties window,
 * and the list is read again from the repository when that window reports a save.
 */
#include "plugins/V5Stamper/CStampDialogs.h"

#include <algorithm>
#include <string>

#include <wx/app.h>
#include <wx/log.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/dcbuffer.h>
#include <wx/listbox.h>
#include <wx/panel.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "core/hft/CVqException.h"
#include "core/hft/VqHFTCall.h"
#include "platform/ui/VqUiDialog.h"
#include "platform/ui/VqUiIds.h"
#include "platform/ui/VqUiSpinArrows.h"
#include "plugins/V5Stamper/CStampAnnot.h"
#include "plugins/V5Stamper/StampDialogModels.h"
#include "plugins/V5Stamper/StamperStrings.h"
#include "plugins/marks/ui/CColorComboBox.h"
#include "plugins/marks/ui/MarkDialogs.h"
#include "plugins/Shared/PlugInShell.h"

namespace stamper {

namespace {

using namespace vq::ui;
using namespace vq::hft;

using plugshell::ReportLastError;

// The paper sheet with the stamp on it at its size relative to the paper.
class CPreviewViewWnd : public wxPanel {
public:
    CPreviewViewWnd(wxWindow* parent, const wxRect& rect, PreviewState& state)
        : wxPanel(parent, wxID_ANY, rect.GetPosition(), rect.GetSize(), wxBORDER_SUNKEN), mState(state)
    {
        // wxAutoBufferedPaintDC requires this style: the panel paints its whole client area
        // itself, and wx must not erase it first.
        SetBackgroundStyle(wxBG_STYLE_PAINT);
        Bind(wxEVT_PAINT, &CPreviewViewWnd::OnPaint, this);
    }

private:
    void OnPaint(wxPaintEvent&)
    {
        wxAutoBufferedPaintDC dc(this);
        const wxSize client = GetClientSize();
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.SetBrush(wxBrush(wxColour(0x96, 0x96, 0x96)));
        dc.DrawRectangle(0, 0, client.x, client.y);
        // A stored stamp's size is taken from its record on each paint, so sizes an earlier step
        // left in the state do not count. With useStampZoom off the record's own size comes back
        // and scale alone carries the factor: 200 points at 50% are 70.6 mm times 0.5.
        if (mState.stampIndex >= 0)
            mState.SizeFromRecord();
        const PreviewLayout l = LayOutPreview(client.x, client.y, mState.paper,
                                              mState.stampIndex >= 0 ? mState.stampWidthMm : 0,
                                              mState.stampIndex >= 0 ? mState.stampHeightMm : 0, mState.scale);
        // A stamp bigger than the panel is not drawn. The surroundings turn red instead, and the
        // white sheet still goes on top.
        if (l.tooLarge) {
            dc.SetBrush(*wxRED_BRUSH);
            dc.DrawRectangle(0, 0, client.x, client.y);
        }
        dc.SetBrush(*wxWHITE_BRUSH);
        dc.DrawRectangle(l.sheet.left, l.sheet.top, l.sheet.Width(), l.sheet.Height());
        if (!l.drawStamp)
            return;
        try {
            const wxSize size(l.stamp.Width(), l.stamp.Height());
            wxImage picture;
            // The document has to be tested first. The preview of a chosen file has stampIndex 0
            // too, but that 0 means the page in the temporary document; looked up in the records
            // it would show the first stored stamp.
            if (mState.doc) {
                const CosObj annots =
                    VqCosDictGet(VqPDDocGetPageObjByNum(mState.doc, 0), VqASAtomFromString("Annots"));
                const CosObj annot = VqCosArrayGet(annots, 0);
                const CosObj form = VqCosDictGet(VqCosDictGet(annot, VqASAtomFromString("AP")),
                                                 VqASAtomFromString("N"));
                picture = DrawFormPicture(form, size);
            } else if (const StampData* record = CStampAnnot::Instance().At(mState.stampIndex)) {
                wxImage stored;
                // wxImage reports a file it cannot load through the wx log, which can open a
                // message box. With the log silenced, a missing picture just leaves the sheet
                // empty.
                wxLogNull quiet;
                if (!wxImage::FindHandler(wxBITMAP_TYPE_BMP))
                    wxImage::AddHandler(new wxBMPHandler);
                if (stored.LoadFile(wxString::FromUTF8(record->previewImagePath), wxBITMAP_TYPE_BMP))
                    picture = stored.Scale(size.x, size.y, wxIMAGE_QUALITY_HIGH);
            }
            if (picture.IsOk())
                dc.DrawBitmap(wxBitmap(picture), l.stamp.left, l.stamp.top);
        } catch (const CVqException&) {
            // The grey ground and the sheet are already drawn at this point, so a failing call
            // costs only the stamp's picture.
            ReportLastError("Error: CPreviewViewWnd::OnPaint", "CPreviewViewWnd", __LINE__);
        }
    }

    PreviewState& mState;
};

// ---- Stamp properties ------------------------------------------------------

enum : int {
    kIdPreviewHost = 1006,
    kIdName = 1007,
    kIdFile = 1008,
    kIdSize = 1009,
    kIdSizeSpin = 1010,
    kIdOpacity = 1011,
    kIdPaper = 1012,
    kIdOpacityLabel = 1014,
    kIdBrowse = 1015,
    kIdColor = 1016,
};

// Rectangles are left, top, width and height in the units of the template's 362 x 172. The size
// field starts at 60 and is 32 wide, so the spin arrows begin at 92, end at 130 and leave the
// percent sign its place at 133. The Custom rows get their windows from CreateCustomControl.
constexpr ControlTemplate kPropertiesControls[] = {
    {-1, ControlKind::Label, "&Stamp name:", {7, 10, 50, 8}, kStyleNone},
    {kIdName, ControlKind::Edit, "", {60, 7, 160, 13}, kStyleNone},
    {-1, ControlKind::Label, "&File:", {7, 28, 50, 8}, kStyleNone},
    {kIdFile, ControlKind::Edit, "", {60, 25, 112, 13}, kStyleDisabled},
    {kIdBrowse, ControlKind::Button, "Browse...", {176, 24, 44, 14}, kStyleNone},
    {-1, ControlKind::Label, "Si&ze:", {7, 46, 50, 8}, kStyleNone},
    {kIdSize, ControlKind::Edit, "", {60, 43, 32, 13}, kStyleNumber},
    // The toolkit's spin buttons lie side by side and need the room of two.
    {kIdSizeSpin, ControlKind::Custom, "", {92, 43, 38, 13}, kStyleNone},
    {-1, ControlKind::Label, "%", {133, 46, 10, 8}, kStyleNone},
    {-1, ControlKind::Label, "&Opacity:", {7, 64, 50, 8}, kStyleNone},
    {kIdOpacity, ControlKind::Slider, "", {58, 60, 130, 16}, kStyleNone},
    {kIdOpacityLabel, ControlKind::Label, "100%", {192, 64, 28, 8}, kStyleNone},
    {-1, ControlKind::Label, "&Note color:", {7, 84, 50, 8}, kStyleNone},
    {kIdColor, ControlKind::Custom, "", {60, 81, 90, 14}, kStyleNone},
    {-1, ControlKind::Label, "&Preview page:", {230, 10, 52, 8}, kStyleNone},
    {kIdPaper, ControlKind::DropDownList, "", {284, 7, 70, 14}, kStyleNone},
    {kIdPreviewHost, ControlKind::Custom, "", {230, 25, 124, 118}, kStyleNone},
    {kIdOk, ControlKind::DefaultButton, "Save", {250, 150, 50, 14}, kStyleNone},
    {kIdCancel, ControlKind::Button, "Cancel", {304, 150, 50, 14}, kStyleNone},
};
constexpr DialogTemplate kPropertiesTemplate = {1001, "Stamp Properties", "Tahoma", 8, 362, 172,
                                                kDialogModalFrame | kDialogSysMenu, kPropertiesControls,
                                                std::size(kPropertiesControls)};

class CStampPropertiesDlg : public TemplateDialog {
public:
    explicit CStampPropertiesDlg(ASInt32 index)
        : TemplateDialog(kPropertiesTemplate), mModel(index, [](const std::string& text) {
              marks::ShowDialogError(text);
          })
    {
    }
    ~CStampPropertiesDlg() override { marks::SetMessageParent(nullptr); }

protected:
    wxWindow* CreateCustomControl(wxWindow* parent, const ControlTemplate& control, const wxRect& rect) override
    {
        if (control.id == kIdColor)
            return new marks::CColorComboBox(parent, control.id, rect.GetPosition(), rect.GetSize());
        if (control.id == kIdSizeSpin) {
            auto* spin = new vq::ui::SpinArrows(parent, WxId(control.id), rect.GetPosition(), rect.GetSize(),
                                          wxSP_VERTICAL | wxSP_ARROW_KEYS);
            // The arrows go from 1 to 1600 per cent, further than the 10 to 800 that Save accepts;
            // a value beyond those limits is refused only there.
            spin->SetRange(1, 1600);
            return spin;
        }
        if (control.id == kIdPreviewHost) {
            mPreview = new CPreviewViewWnd(parent, rect, mModel.preview());
            return mPreview;
        }
        return nullptr;
    }

    // The order matters: the model takes its start values, the controls are filled from it, and
    // the handlers are bound last, so that filling the controls runs none of them.
    bool OnInitDialog() override
    {
        marks::SetMessageParent(this);
        mModel.Initialise();
        auto* paper = static_cast<wxChoice*>(Item(kIdPaper));
        // The position in this list is the paper number, which LayOutPreview uses as an index into
        // kPaperSizes. Both tables therefore need the same order.
        for (const char* name : kPaperNames)
            paper->Append(name);
        paper->SetSelection(mModel.paper());
        static_cast<wxSlider*>(Item(kIdOpacity))->SetRange(0, 100);
        ShowModel();
        Item(kIdOk)->Enable(mModel.saveEnabled());
        Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnBrowse(); }, WxId(kIdBrowse));
        Bind(wxEVT_SLIDER, [this](wxCommandEvent&) { OnOpacity(); }, WxId(kIdOpacity));
        Bind(wxEVT_CHOICE, [this](wxCommandEvent&) {
            mModel.SetPaper(static_cast<wxChoice*>(Item(kIdPaper))->GetSelection());
            mPreview->Refresh();
        }, WxId(kIdPaper));
        Bind(wxEVT_TEXT, [this](wxCommandEvent&) {
            mModel.SetName(static_cast<wxTextCtrl*>(Item(kIdName))->GetValue().utf8_string());
            Item(kIdOk)->Enable(mModel.saveEnabled());
        }, WxId(kIdName));
        Bind(wxEVT_TEXT, [this](wxCommandEvent&) { OnSizeText(); }, WxId(kIdSize));
        Bind(wxEVT_SPIN, [this](wxSpinEvent& e) {
            // SetValue sends a text event, unlike ChangeValue, so the arrows reach the model and
            // the preview through OnSizeText.
            static_cast<wxTextCtrl*>(Item(kIdSize))->SetValue(std::to_string(e.GetPosition()));
        }, WxId(kIdSizeSpin));
        Bind(wxEVT_COMBOBOX, [this](wxCommandEvent&) {
            auto* colour = static_cast<marks::CColorComboBox*>(Item(kIdColor));
            colour->OnSelChange();
            mModel.SetColor(colour->GetSelColor());
        }, WxId(kIdColor));
        return true;
    }

    // Closes the window only when the model has saved. After a refusal it stays open with the
    // input kept, and a size out of range gets the focus with its text selected for retyping.
    void OnOK() override
    {
        ReadControls();
        if (mModel.Save()) {
            EndDialog(kIdOk);
            return;
        }
        if (mModel.selectSize()) {
            auto* size = static_cast<wxTextCtrl*>(Item(kIdSize));
            size->SetFocus();
            size->SelectAll();
        }
    }

private:
    // Text goes in with ChangeValue, which sends no event, so showing the model does not write
    // back to it.
    void ShowModel()
    {
        static_cast<wxTextCtrl*>(Item(kIdName))->ChangeValue(wxString::FromUTF8(mModel.name()));
        static_cast<wxTextCtrl*>(Item(kIdSize))->ChangeValue(std::to_string(mModel.size()));
        static_cast<vq::ui::SpinArrows*>(Item(kIdSizeSpin))->SetValue(std::clamp(mModel.size(), 1, 1600));
        static_cast<wxSlider*>(Item(kIdOpacity))->SetValue(mModel.opacity());
        Item(kIdOpacityLabel)->SetLabel(mModel.OpacityLabel());
        static_cast<marks::CColorComboBox*>(Item(kIdColor))->SelectColor(mModel.color());
        static_cast<wxTextCtrl*>(Item(kIdFile))->ChangeValue(wxString::FromUTF8(mModel.fileText()));
        mPreview->Refresh();
    }

    void ReadControls()
    {
        mModel.SetName(static_cast<wxTextCtrl*>(Item(kIdName))->GetValue().utf8_string());
        // Text that is no number counts as 0, which Save refuses as below 10. The clamp comes
        // before the cast because a long may not fit an int; its ends, -1 and 100000, are
        // themselves outside Save's limits, so a clamped value cannot pass as a valid size.
        long size = 0;
        if (!static_cast<wxTextCtrl*>(Item(kIdSize))->GetValue().ToLong(&size))
            size = 0;
        mModel.SetSize(static_cast<int>(std::clamp<long>(size, -1, 100000)));
        mModel.SetOpacity(static_cast<wxSlider*>(Item(kIdOpacity))->GetValue());
        const ASInt32 colour = static_cast<marks::CColorComboBox*>(Item(kIdColor))->GetSelColor();
        if (colour >= 0)
            mModel.SetColor(colour);
    }

    // The controls are read first because the model makes the preview with the current size and
    // colour. When no path comes back or the chooser fails, an empty string goes on to Browse; in
    // an edit that returns the preview to the stored stamp.
    void OnBrowse()
    {
        ReadControls();
        AVFileDialogRec dialog{};
        dialog.size = sizeof(AVFileDialogRec);
        dialog.mustExist = 1;
        dialog.filter = "All Supported Formats ( *.pdf; *.bmp; *.gif; *.jpg; *.tif; *.png)|"
                        "*.pdf;*.bmp;*.gif;*.jpg;*.jpeg;*.tif;*.tiff;*.png";
        std::string chosen;
        try {
            if (char* path = VqAVAppChooseFile(&dialog)) {
                // The path is copied and freed at once, as the caller has to give it back through
                // VqASMemFree.
                chosen = path;
                VqASMemFree(path);
            }
        } catch (const CVqException&) {
        }
        static_cast<wxTextCtrl*>(Item(kIdFile))->ChangeValue(wxString::FromUTF8(chosen));
        mModel.Browse(chosen);
        Item(kIdOk)->Enable(mModel.saveEnabled());
        mPreview->Refresh();
    }

    void OnOpacity()
    {
        mModel.SetOpacity(static_cast<wxSlider*>(Item(kIdOpacity))->GetValue());
        Item(kIdOpacityLabel)->SetLabel(mModel.OpacityLabel());
    }

    // Runs for typing and for the arrows alike. Text that is no number, such as an emptied field,
    // leaves the model at the last number read; ReadControls is stricter and makes it 0.
    void OnSizeText()
    {
        long size = 0;
        if (static_cast<wxTextCtrl*>(Item(kIdSize))->GetValue().ToLong(&size)) {
            mModel.SetSize(static_cast<int>(std::clamp<long>(size, -1, 100000)));
            mPreview->Refresh();
        }
    }

    StampPropertiesModel mModel;
    CPreviewViewWnd* mPreview = nullptr;
};

// ---- Manage stamps ---------------------------------------------------------

enum : int {
    kIdList = 1000,
    kIdManagePreview = 1001,
    kIdManagePaper = 1002,
    kIdCreate = 1003,
    kIdEdit = 1004,
    kIdDelete = 1005,
};

// Close is kIdOk and there is no Cancel: creating, editing and deleting act on the repository
// straight away, so closing has nothing left to confirm or take back.
constexpr ControlTemplate kManageControls[] = {
    {-1, ControlKind::GroupBox, "Stamps", {7, 7, 120, 170}, kStyleNone},
    {kIdList, ControlKind::ListBox, "", {14, 20, 106, 132}, kStyleNone},
    {kIdCreate, ControlKind::Button, "&Create...", {14, 157, 34, 14}, kStyleNone},
    {kIdEdit, ControlKind::Button, "&Edit...", {50, 157, 34, 14}, kStyleNone},
    {kIdDelete, ControlKind::Button, "&Delete", {86, 157, 34, 14}, kStyleNone},
    {-1, ControlKind::GroupBox, "Preview", {133, 7, 150, 170}, kStyleNone},
    {-1, ControlKind::Label, "Page preview:", {140, 22, 50, 8}, kStyleNone},
    {kIdManagePaper, ControlKind::DropDownList, "", {192, 19, 84, 14}, kStyleNone},
    {kIdManagePreview, ControlKind::Custom, "", {140, 38, 136, 133}, kStyleNone},
    {kIdOk, ControlKind::DefaultButton, "Close", {233, 183, 50, 14}, kStyleNone},
};
constexpr DialogTemplate kManageTemplate = {1000, "Manage Stamps", "Tahoma", 8, 290, 204,
                                            kDialogModalFrame | kDialogSysMenu, kManageControls,
                                            std::size(kManageControls)};

// A row number in the list is the stamp's index in the repository. Handlers change the model and
// then call ShowModel, directly or through Reload, to bring the list, buttons and preview in line.
class CManageStampsDlg : public TemplateDialog {
public:
    CManageStampsDlg() : TemplateDialog(kManageTemplate) {}
    ~CManageStampsDlg() override { marks::SetMessageParent(nullptr); }

protected:
    wxWindow* CreateCustomControl(wxWindow* parent, const ControlTemplate& control, const wxRect& rect) override
    {
        if (control.id == kIdManagePreview) {
            mPreview = new CPreviewViewWnd(parent, rect, mModel.preview());
            return mPreview;
        }
        return nullptr;
    }

    bool OnInitDialog() override
    {
        marks::SetMessageParent(this);
        auto* paper = static_cast<wxChoice*>(Item(kIdManagePaper));
        for (const char* name : kPaperNames)
            paper->Append(name);
        paper->SetSelection(0);
        Reload();
        // ShowModel fills the list again while the list's own selection event is being handled.
        // This does not loop, because wxListBox sends no event when code calls Set or
        // SetSelection.
        Bind(wxEVT_LISTBOX, [this](wxCommandEvent&) {
            mModel.Select(List()->GetSelection());
            ShowModel();
        }, WxId(kIdList));
        Bind(wxEVT_LISTBOX_DCLICK, [this](wxCommandEvent&) { OnEdit(); }, WxId(kIdList));
        Bind(wxEVT_CHOICE, [this](wxCommandEvent&) {
            mModel.SetPaper(static_cast<wxChoice*>(Item(kIdManagePaper))->GetSelection());
            ShowModel();
        }, WxId(kIdManagePaper));
        Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
            // -1 asks for a new stamp. After a save it is the repository's first page, so the
            // reloaded list, which selects row 0, shows it.
            if (RunStampPropertiesDialog(-1))
                Reload();
        }, WxId(kIdCreate));
        Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnEdit(); }, WxId(kIdEdit));
        Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
            // The model asks the question through the callback and does the deletion itself. The
            // window is updated whatever the outcome, since the model reloads its names even when
            // the deletion fails.
            mModel.Delete([this] { return RunConfirmDeletion(this); });
            ShowModel();
        }, WxId(kIdDelete));
        return true;
    }

private:
    wxListBox* List() { return static_cast<wxListBox*>(Item(kIdList)); }

    // An edited stamp moves to the first page, so after a save the reload, selecting row 0, lands
    // on the same stamp again.
    void OnEdit()
    {
        const int selected = mModel.selected();
        if (selected < 0)
            return;
        if (RunStampPropertiesDialog(selected))
            Reload();
    }

    void Reload()
    {
        mModel.LoadStampAnnots();
        ShowModel();
    }

    // Set drops the selection along with the old rows, so it is put back from the model; an empty
    // list has -1 and gets none.
    void ShowModel()
    {
        wxListBox* list = List();
        wxArrayString names;
        for (const std::string& n : mModel.names())
            names.Add(wxString::FromUTF8(n));
        list->Set(names);
        if (mModel.selected() >= 0)
            list->SetSelection(mModel.selected());
        Item(kIdEdit)->Enable(mModel.editEnabled());
        Item(kIdDelete)->Enable(mModel.editEnabled());
        mPreview->Refresh();
    }

    ManageStampsModel mModel;
    CPreviewViewWnd* mPreview = nullptr;
};

constexpr ControlTemplate kConfirmControls[] = {
    {1058, ControlKind::Label, "Are you sure you want to delete this stamp?", {10, 12, 170, 10}, kStyleNone},
    {kIdOk, ControlKind::DefaultButton, "Yes", {76, 32, 50, 14}, kStyleNone},
    {kIdCancel, ControlKind::Button, "No", {130, 32, 50, 14}, kStyleNone},
};
constexpr DialogTemplate kConfirmTemplate = {1020, "Confirm Stamp Deletion", "Tahoma", 8, 188, 54,
                                             kDialogModalFrame | kDialogSysMenu, kConfirmControls,
                                             std::size(kConfirmControls)};

class CDeleteStampConfirmDlg : public TemplateDialog {
public:
    CDeleteStampConfirmDlg() : TemplateDialog(kConfirmTemplate) {}
};

}  // namespace

// Any way of closing other than Yes counts as no. Without a parent the question goes over the main
// frame.
bool RunConfirmDeletion(wxWindow* parent)
{
    CDeleteStampConfirmDlg dialog;
    return dialog.RunModal(parent ? parent : static_cast<wxWindow*>(plugshell::MainFrame())) == kIdOk;
}

// -1 makes a new stamp. Without a wx application no window can be shown, and the answer is false,
// as for a cancelled dialog.
bool RunStampPropertiesDialog(ASInt32 index)
{
    if (!wxTheApp)
        return false;
    CStampPropertiesDlg dialog(index);
    return dialog.RunModal(static_cast<wxWindow*>(plugshell::MainFrame())) == kIdOk;
}

void RunManageStampsDialog()
{
    if (!wxTheApp)
        return;
    CManageStampsDlg dialog;
    dialog.RunModal(static_cast<wxWindow*>(plugshell::MainFrame()));
}

}  // namespace stamper
