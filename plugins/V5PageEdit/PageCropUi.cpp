/*
 * Runs the modal dialog that sets four crop margins and a page range. The margins live in a
 * CropDialogModel, not in the controls: a typed text or a spin step goes to the model first, then
 * the box, the arrows, the size label and the preview are filled again from what the model
 * answers. The preview is painted with cairo from rectangles the model computes for the control's
 * current size. On OK the base class's range choice is handed to the model, whose answer decides
 * whether the dialog may close.
 */
#include "plugins/V5PageEdit/PageCropUi.h"

#include <cairo.h>

#include <algorithm>
#include <array>
#include <iterator>

#include <wx/textctrl.h>

#include "core/hft/VqHFTCall.h"
#include "platform/ui/VqUiPageView.h"
#include "platform/ui/VqUiSpinArrows.h"
#include "plugins/PlugInIcons.h"
#include "plugins/Shared/PlugInShell.h"
#include "plugins/Shared/PlugInShellUi.h"
#include "plugins/V5PageEdit/PageCrop.h"
#include "plugins/V5PageEdit/PageEditStrings.h"
#include "plugins/V5PageEdit/PageRangeDlgUi.h"

namespace pageedit {

namespace {

using namespace vq::ui;

// These numbers tie the template below to the lookups through Item, so a control's id must be the
// same in both. Controls with the id -1 are plain captions and frames that this code does not look
// up.
enum : int {
    kIdCropRangeBox = 1009,
    kIdTopSpin = 1012,
    kIdTop = 1013,
    kIdLeftSpin = 1014,
    kIdLeft = 1015,
    kIdBottomSpin = 1021,
    kIdBottom = 1022,
    kIdRightSpin = 1023,
    kIdRight = 1024,
    kIdPreviewGroup = 1033,
    kIdSizeLabel = 1038,
    kIdCropRangeGroup = 1046,
    kIdPreview = 1047,
};

// One margin's model side with the ids of its two controls. ShowMargin and both event handlers
// take such an entry, so the four sides share the same code.
struct MarginControls {
    CropSide side;
    int box;
    int spin;
};
constexpr MarginControls kMargins[] = {
    {kCropTop, kIdTop, kIdTopSpin},
    {kCropBottom, kIdBottom, kIdBottomSpin},
    {kCropLeft, kIdLeft, kIdLeftSpin},
    {kCropRight, kIdRight, kIdRightSpin},
};

// Each rectangle is left, top, width and height: the Top box starts at 40 and is 26 wide, so its
// arrows start at 66. The bare ids 1090 to 1095, 1020 and 1048 are the numbers that the other
// page-range dialogs use for the same controls. Each access letter occurs once, hence "Le&ft"
// beside "&Last page"; a new caption needs a free letter.
constexpr ControlTemplate kCropControls[] = {
    {-1, ControlKind::GroupBox, "Margins", {7, 7, 206, 60}, kStyleNone},
    {-1, ControlKind::Label, "&Top:", {12, 22, 28, 8}, kStyleNone},
    {kIdTop, ControlKind::Edit, "", {40, 20, 26, 13}, kStyleNone},
    {kIdTopSpin, ControlKind::Custom, "", {66, 20, 34, 13}, kStyleNone},
    {1030, ControlKind::Label, "cm", {101, 22, 10, 8}, kStyleNone},
    {-1, ControlKind::Label, "&Bottom:", {12, 42, 28, 8}, kStyleNone},
    {kIdBottom, ControlKind::Edit, "", {40, 40, 26, 13}, kStyleNone},
    {kIdBottomSpin, ControlKind::Custom, "", {66, 40, 34, 13}, kStyleNone},
    {1025, ControlKind::Label, "cm", {101, 42, 10, 8}, kStyleNone},
    {-1, ControlKind::Label, "Le&ft:", {113, 22, 26, 8}, kStyleNone},
    {kIdLeft, ControlKind::Edit, "", {139, 20, 26, 13}, kStyleNone},
    {kIdLeftSpin, ControlKind::Custom, "", {165, 20, 34, 13}, kStyleNone},
    {1029, ControlKind::Label, "cm", {200, 22, 10, 8}, kStyleNone},
    {-1, ControlKind::Label, "Rig&ht:", {113, 42, 26, 8}, kStyleNone},
    {kIdRight, ControlKind::Edit, "", {139, 40, 26, 13}, kStyleNone},
    {kIdRightSpin, ControlKind::Custom, "", {165, 40, 34, 13}, kStyleNone},
    {1026, ControlKind::Label, "cm", {200, 42, 10, 8}, kStyleNone},
    {kIdCropRangeGroup, ControlKind::GroupBox, "Page range", {7, 74, 206, 74}, kStyleNone},
    {1090, ControlKind::RadioButton, "&All", {14, 86, 64, 10}, kStyleGroup},
    {1091, ControlKind::RadioButton, "&Current page", {14, 99, 64, 10}, kStyleNone},
    {1094, ControlKind::RadioButton, "&Selection", {14, 112, 64, 10}, kStyleDisabled},
    {1092, ControlKind::RadioButton, "F&irst page", {104, 86, 64, 10}, kStyleNone},
    {1093, ControlKind::RadioButton, "&Last page", {104, 99, 64, 10}, kStyleNone},
    {1095, ControlKind::RadioButton, "&Pages:", {14, 129, 38, 10}, kStyleNone},
    {kIdCropRangeBox, ControlKind::Edit, "", {54, 127, 80, 13}, kStyleDisabled},
    {-1, ControlKind::Label, "of", {138, 129, 10, 8}, kStyleNone},
    {1020, ControlKind::Label, "PageCount", {150, 129, 56, 8}, kStyleNone},
    {-1, ControlKind::Label, "Cr&op:", {7, 159, 36, 8}, kStyleNone},
    {1048, ControlKind::DropDownList, "", {46, 155, 167, 14}, kStyleNone},
    {kIdPreviewGroup, ControlKind::GroupBox, "Preview", {220, 7, 134, 170}, kStyleNone},
    {kIdPreview, ControlKind::Custom, "", {225, 18, 124, 138}, kStyleNone},
    {1037, ControlKind::Label, "Cropped page size:", {225, 162, 66, 8}, kStyleNone},
    {kIdSizeLabel, ControlKind::Label, "00.00 x 00.00", {291, 162, 44, 8}, kStyleNone},
    {1036, ControlKind::Label, "cm", {336, 162, 12, 8}, kStyleNone},
    {kIdOk, ControlKind::DefaultButton, "Crop", {250, 182, 50, 14}, kStyleNone},
    {kIdCancel, ControlKind::Button, "Cancel", {304, 182, 50, 14}, kStyleNone},
};
constexpr DialogTemplate kCropTemplate = {1007, "Crop Pages", "MS Shell Dlg", 8, 361, 202,
                                          kDialogModalFrame | kDialogSysMenu, kCropControls,
                                          std::size(kCropControls)};

// A 2 by 2 tile with one dark pixel on each diagonal: the halftone that
// covers what cropping removes while the page still shows through.
cairo_pattern_t* Stipple()
{
    cairo_surface_t* tile = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 2, 2);
    cairo_t* cr = cairo_create(tile);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.75);
    cairo_rectangle(cr, 0, 0, 1, 1);
    cairo_rectangle(cr, 1, 1, 1, 1);
    cairo_fill(cr);
    cairo_destroy(cr);
    // The pattern holds its own reference to the tile, so the tile can be released here. The
    // caller owns the returned pattern and must destroy it.
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(tile);
    cairo_surface_destroy(tile);
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
    cairo_pattern_set_filter(pattern, CAIRO_FILTER_NEAREST);
    return pattern;
}

void Rect(cairo_t* cr, const std::array<int, 4>& r)
{
    // The array holds left, top, right and bottom, while cairo wants a corner with width and
    // height.
    cairo_rectangle(cr, r[0], r[1], r[2] - r[0], r[3] - r[1]);
}

// The base class gets the id of the range edit box, while the margins, the size label and the
// preview are handled here. The model is built on the same request cab that the base class
// receives.
class CPagesCropDlg : public CPageRangeDlg {
public:
    CPagesCropDlg(ASCab request, PDDoc doc)
        : CPageRangeDlg(kCropTemplate, PageDialog::Crop, request, kIdCropRangeBox), mModel(request, doc), mDoc(doc)
    {
    }
    ~CPagesCropDlg() override
    {
        if (mPageImage)
            cairo_surface_destroy(mPageImage);
    }

protected:
    // The template has five custom controls: the preview and four pairs of arrows. Whatever is not
    // the preview becomes arrows, so a further kind of custom control needs its own branch before
    // that point.
    wxWindow* CreateCustomControl(wxWindow* parent, const ControlTemplate& control, const wxRect& rect) override
    {
        if (control.id == kIdPreview) {
            mPreview = new OverlayView(parent, WxId(kIdPreview), rect.GetPosition(), rect.GetSize());
            mPreview->SetPainter([this](cairo_t* cr) { return Paint(cr); });
            return mPreview;
        }
        // Tenths of a centimetre, 0.0 to 50.0.
        auto* spin = new vq::ui::SpinArrows(parent, WxId(control.id), rect.GetPosition(), rect.GetSize(),
                                      wxSP_VERTICAL | wxSP_ARROW_KEYS);
        spin->SetRange(0, 500);
        spin->SetValue(0);
        return spin;
    }

    bool InitOwn() override
    {
        // The controls are filled before the handlers are bound. Each handler keeps its own copy
        // of the table entry, so it knows its side without looking at the event.
        for (const MarginControls& m : kMargins) {
            ShowMargin(m);
            if (auto* box = dynamic_cast<wxTextCtrl*>(Item(m.box)))
                box->Bind(wxEVT_TEXT, [this, m](wxCommandEvent&) { MarginTyped(m); });
            if (auto* spin = dynamic_cast<vq::ui::SpinArrows*>(Item(m.spin)))
                spin->Bind(wxEVT_SPIN, [this, m, spin](wxSpinEvent&) { MarginStepped(m, spin->GetValue()); });
        }
        ShowSize();
        plugshell::AttachDialogHeader(this, PageEditString(kStrCropHeaderTitle),
                                      PageEditString(kStrCropHeaderDescription),
                                      plugshell::IconOf(PlugInIcon("crop")));
        return true;
    }

    DialogAnswer Decide(const RangeGroupState& group) override
    {
        const DialogAnswer answer = mModel.Ok(group);
        // The dialog stays open after a refused OK, and the focus goes to the first margin box.
        if (answer == DialogAnswer::StayOpen)
            if (wxWindow* top = Item(kIdTop))
                top->SetFocus();
        return answer;
    }

private:
    void ShowMargin(const MarginControls& m)
    {
        if (auto* box = dynamic_cast<wxTextCtrl*>(Item(m.box))) {
            const wxString text = wxString::FromUTF8(mModel.Text(m.side));
            // The text is replaced only when it differs, because replacing it moves the caret to
            // the end. While the model keeps what the user types, the caret stays where it is.
            // ChangeValue sends no text event, so this does not call MarginTyped again.
            if (box->GetValue() != text) {
                box->ChangeValue(text);
                box->SetInsertionPointEnd();
            }
        }
        if (auto* spin = dynamic_cast<vq::ui::SpinArrows*>(Item(m.spin)))
            spin->SetValue(mModel.SpinPosition(m.side));
    }
    void ShowSize()
    {
        if (wxWindow* label = Item(kIdSizeLabel))
            label->SetLabel(wxString::FromUTF8(mModel.SizeLabel()));
        if (mPreview)
            mPreview->PaintNow();
    }
    void MarginTyped(const MarginControls& m)
    {
        auto* box = dynamic_cast<wxTextCtrl*>(Item(m.box));
        if (!box)
            return;
        // The model may answer with another text than the one typed, so the box is shown again
        // from the model. The arrows follow in the same call, which lets the next step start from
        // the typed margin.
        mModel.ChangeMargin(m.side, box->GetValue().utf8_string());
        ShowMargin(m);
        ShowSize();
    }
    void MarginStepped(const MarginControls& m, int position)
    {
        // The position counts tenths of a centimetre, so 25 stands for 2.5 cm. The box takes its
        // text from the model afterwards.
        mModel.SpinTo(m.side, position);
        ShowMargin(m);
        ShowSize();
    }

    // The page drawn once per size into an image; the ground, the page and
    // the stipple over the removed band are laid whole at every paint.
    bool Paint(cairo_t* cr)
    {
        const wxSize size = mPreview->GetClientSize();
        cairo_set_source_rgb(cr, 100 / 255.0, 100 / 255.0, 100 / 255.0);
        cairo_paint(cr);
        const CropDialogModel::PreviewRects r = mModel.Preview(size.x, size.y);
        // With an empty page rectangle only the grey ground is painted. Going on would also break
        // the clamps below, which need the left edge not to exceed the right, nor the top the
        // bottom.
        if (r.page[2] <= r.page[0] || r.page[3] <= r.page[1])
            return true;
        cairo_set_source_rgb(cr, 1, 1, 1);
        Rect(cr, r.page);
        cairo_fill(cr);
        const int w = r.shown[2] - r.shown[0], h = r.shown[3] - r.shown[1];
        if (w > 0 && h > 0) {
            // The image is kept until its width or height changes, so a margin edit repaints the
            // preview without drawing the page again.
            if (!mPageImage || cairo_image_surface_get_width(mPageImage) != w ||
                cairo_image_surface_get_height(mPageImage) != h) {
                if (mPageImage)
                    cairo_surface_destroy(mPageImage);
                mPageImage = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
                cairo_t* page = cairo_create(mPageImage);
                cairo_set_source_rgb(page, 1, 1, 1);
                cairo_paint(page);
                // A failed drawing must not leave the paint handler as an exception. The white
                // image is kept like a good one, so drawing is not tried again until the size
                // changes.
                try {
                    vq::hft::VqAVPageDrawToDC(mDoc, mModel.PreviewPage(), page, AVDevRect{0, 0, w, h}, r.rotation, 0);
                } catch (...) {
                    // The page stays white.
                }
                cairo_destroy(page);
                cairo_surface_flush(mPageImage);
            }
            cairo_set_source_surface(cr, mPageImage, r.shown[0], r.shown[1]);
            cairo_paint(cr);
        }
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_set_line_width(cr, 1);
        // A line of width 1 is centred on its path, so the half-pixel shift makes it fill whole
        // pixels. For a page from 10 to 110 the sides run at 10.5 and 109.5 and cover pixels 10
        // and 109.
        cairo_rectangle(cr, r.page[0] + 0.5, r.page[1] + 0.5, r.page[2] - r.page[0] - 1, r.page[3] - r.page[1] - 1);
        cairo_stroke(cr);
        // The band between the page's edge and what the margins keep.
        std::array<int, 4> kept = r.kept;
        // The kept area is held inside the page, and its far edges are held behind its near ones.
        // With a page of 10, 10, 110, 160 and a kept area of 5, 30, 90, 200 the result is 10, 30,
        // 90, 160. Margins that cross leave an empty area, so the whole page is stippled.
        kept[0] = std::clamp(kept[0], r.page[0], r.page[2]);
        kept[2] = std::clamp(kept[2], kept[0], r.page[2]);
        kept[1] = std::clamp(kept[1], r.page[1], r.page[3]);
        kept[3] = std::clamp(kept[3], kept[1], r.page[3]);
        // Under the even-odd rule the area inside both rectangles counts twice and stays unfilled,
        // so only the band between them gets the stipple. A kept area reaching outside the page
        // would be stippled there, which the clamps prevent.
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
        Rect(cr, r.page);
        Rect(cr, kept);
        cairo_pattern_t* stipple = Stipple();
        cairo_set_source(cr, stipple);
        cairo_fill(cr);
        cairo_pattern_destroy(stipple);
        return true;
    }

    CropDialogModel mModel;
    PDDoc mDoc;
    OverlayView* mPreview = nullptr;
    // Owned by the dialog, null until the first paint that needs it, and released on a size change
    // or in the destructor.
    cairo_surface_t* mPageImage = nullptr;
};

}  // namespace

bool RunCropDialog(ASCab request, PDDoc doc)
{
    // Without a document no window opens, and the result is the same as for a cancelled dialog.
    if (!doc)
        return false;
    // Without a request the dialog keeps its choices in a cab of its own.
    const bool own = !request;
    if (own)
        request = vq::hft::VqASCabNew();
    // The inner block ends the dialog, and with it the model that works on the cab, before a cab
    // made here is destroyed.
    bool ok = false;
    {
        CPagesCropDlg dialog(request, doc);
        ok = dialog.RunModal(static_cast<wxWindow*>(plugshell::MainFrame())) == kIdOk;
    }
    if (own)
        vq::hft::VqASCabDestroy(request);
    return ok;
}

}  // namespace pageedit
