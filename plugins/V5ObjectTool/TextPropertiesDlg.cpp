/*
 * Shows the Text Properties dialog in wxWidgets controls laid out from a table and leaves the
 * decisions to the model it is given. The lists are filled once; after that, each handled event
 * copies the controls into the model, lets the model take one step and writes the model back. OK
 * copies the controls once more and checks the size and the font name. The model must be filled
 * before the window opens and dropped after Cancel, since events have changed it by then.
 */
#include "plugins/V5ObjectTool/TextPropertiesDlg.h"

#include <algorithm>
#include <cmath>

#include <wx/app.h>
#include <wx/artprov.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/listbox.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "platform/ui/VqUiColourButton.h"
#include "platform/ui/VqUiDialog.h"
#include "platform/ui/VqUiIds.h"
#include "platform/ui/VqUiMessageBox.h"
#include "plugins/Shared/PlugInShell.h"
#include "plugins/Shared/PlugInShellUi.h"
#include "plugins/V5ObjectTool/TextFormatLink.h"

namespace v5objtool {

namespace {

using namespace vq::ui;
using plugshell::ControlOf;

// Rows with id -1 are frames and fixed texts that no code looks up; the information label has an
// id because ToControls rewrites it. The two Custom rows go through CreateCustomControl.
constexpr ControlTemplate kTextPropsControls[] = {
    {-1, ControlKind::GroupBox, "Font", {7, 4, 264, 134}, kStyleNone},
    {-1, ControlKind::Label, "&Font:", {14, 16, 120, 8}, kStyleNone},
    {kTextPropsFontText, ControlKind::Edit, "", {14, 26, 120, 13}, kStyleNone},
    {kTextPropsFonts, ControlKind::ListBox, "", {14, 41, 120, 68}, kStyleVScroll},
    {-1, ControlKind::Label, "&Size:", {142, 16, 34, 8}, kStyleNone},
    {kTextPropsSizeText, ControlKind::Edit, "", {142, 26, 34, 13}, kStyleNumber},
    {kTextPropsSizes, ControlKind::ListBox, "", {142, 41, 34, 68}, kStyleVScroll},
    {-1, ControlKind::Label, "Font &color:", {184, 16, 80, 8}, kStyleNone},
    {kTextPropsFill, ControlKind::Custom, "", {184, 26, 80, 15}, kStyleNone},
    {-1, ControlKind::Label, "C&ase:", {184, 48, 80, 8}, kStyleNone},
    {kTextPropsCase, ControlKind::DropDownList, "", {184, 58, 80, 60}, kStyleNone},
    {kTextPropsIcon, ControlKind::Picture, "", {14, 112, 20, 20}, kStyleNone},
    {kTextPropsInfo, ControlKind::Label, "", {38, 112, 226, 22}, kStyleMultiLine},
    {-1, ControlKind::GroupBox, "Layout", {7, 142, 264, 90}, kStyleNone},
    {kTextPropsOutline, ControlKind::CheckBox, "&Outline:", {14, 155, 50, 10}, kStyleNone},
    {kTextPropsWidth, ControlKind::DropDownList, "", {66, 153, 50, 60}, kStyleNone},
    {-1, ControlKind::Label, "O&utline color:", {124, 155, 60, 8}, kStyleNone},
    {kTextPropsStroke, ControlKind::Custom, "", {186, 152, 78, 15}, kStyleNone},
    {-1, ControlKind::Label, "C&haracter spacing:", {14, 177, 70, 8}, kStyleNone},
    {kTextPropsCharSpacing, ControlKind::DropDownList, "", {86, 175, 50, 80}, kStyleNone},
    {-1, ControlKind::Label, "Hori&zontal scaling:", {142, 177, 70, 8}, kStyleNone},
    {kTextPropsScaling, ControlKind::DropDownList, "", {214, 175, 50, 80}, kStyleNone},
    {-1, ControlKind::Label, "&Word spacing:", {14, 201, 70, 8}, kStyleNone},
    {kTextPropsWordSpacing, ControlKind::DropDownList, "", {86, 199, 50, 80}, kStyleNone},
    {-1, ControlKind::Label, "&Baseline offset:", {142, 201, 70, 8}, kStyleNone},
    {kTextPropsRise, ControlKind::DropDownList, "", {214, 199, 50, 80}, kStyleNone},
    {kIdOk, ControlKind::DefaultButton, "OK", {166, 238, 50, 14}, kStyleNone},
    {kIdCancel, ControlKind::Button, "Cancel", {221, 238, 50, 14}, kStyleNone},
};

constexpr DialogTemplate kTextPropsDialog = {kTextPropsTemplate,
                                               "Text Properties",
                                               "MS Shell Dlg",
                                               8,
                                               278,
                                               257,
                                               kDialogModalFrame | kDialogSysMenu,
                                               kTextPropsControls,
                                               sizeof kTextPropsControls / sizeof kTextPropsControls[0]};

// Keeps no values of its own: what the user sets stays in the controls until FromControls copies
// it to the model. FromControls and ToControls test each lookup for null, so a control missing
// from the template is skipped and its model value stays as it was.
class CVqTextPropertiesDlg : public TemplateDialog {
public:
    explicit CVqTextPropertiesDlg(TextPropertiesModel& model) : TemplateDialog(kTextPropsDialog), mModel(model) {}

protected:
    wxWindow* CreateCustomControl(wxWindow* parent, const ControlTemplate& control, const wxRect& rect) override
    {
        // Serves both colour buttons. The parent window deletes the button; the automatic colour
        // lasts until ToControls puts in the model's.
        return new ColourButton(parent, WxId(control.id), rect.GetPosition(), rect.GetSize(), kAutomaticColour);
    }

    bool OnInitDialog() override
    {
        // Dialog and model exchange positions, so names go in exactly in the model's order;
        // sorting them here would make a selected index mean another font.
        if (auto* fonts = ControlOf<wxListBox>(*this, kTextPropsFonts))
            for (const auto& name : mModel.fontNames)
                fonts->Append(wxString::FromUTF8(name));
        if (auto* sizes = ControlOf<wxListBox>(*this, kTextPropsSizes))
            for (const auto& name : mModel.sizeNames)
                sizes->Append(wxString::FromUTF8(name));
        plugshell::AppendChoices(ControlOf<wxChoice>(*this, kTextPropsCase), {"Leave As Is", "lowercase", "UPPERCASE"});
        // SelectOrInsert may have put one extra value at the front of these lists, so they can be
        // copied only after FillControls has run.
        FillChoice(kTextPropsWidth, mModel.width);
        FillChoice(kTextPropsCharSpacing, mModel.charSpacing);
        FillChoice(kTextPropsWordSpacing, mModel.wordSpacing);
        FillChoice(kTextPropsScaling, mModel.scaling);
        FillChoice(kTextPropsRise, mModel.rise);
        for (int id : {kTextPropsFill, kTextPropsStroke})
            if (auto* b = ControlOf<ColourButton>(*this, id))
                b->OnChanged([] {});
        // Outline needs an event so that ToControls can enable or disable the width and outline
        // colour controls.
        Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { Event([&] { mModel.UpdateFontInfo(); }); },
             WxId(kTextPropsOutline));
        Bind(wxEVT_LISTBOX, [this](wxCommandEvent&) { Event([&] { mModel.UpdateFontInfo(); }); },
             WxId(kTextPropsFonts));
        Bind(wxEVT_LISTBOX, [this](wxCommandEvent&) { Event([&] { mModel.SizeChosen(); }); },
             WxId(kTextPropsSizes));
        // Only the font text is searched while typing. A typed size has no handler and waits for
        // the next FromControls.
        Bind(wxEVT_TEXT, [this](wxCommandEvent&) {
            if (!mFilling)
                Event([&] { mModel.FindFontByPrefix(); });
        }, WxId(kTextPropsFontText));
        // Must come before any event: Event reads the controls first, and unfilled ones would
        // overwrite the model with empty values.
        ToControls();
        return true;
    }

    void ExchangeData(DataExchange& dx) override
    {
        // Only the size and the font's name are checked here; the rest
        // moves with the model.
        if (dx.Saving()) {
            // Values set since the last event, such as a drop-down choice, reach the model only
            // here.
            FromControls();
            dx.RealRange(kTextPropsSizeText, mModel.size, kTextSizeMin, kTextSizeMax);
            // The font is reported only if nothing has failed yet, so one press of OK does not
            // raise a second message after the size's.
            if (const std::string refused = mModel.FontRefusal(); !dx.Failed() && !refused.empty()) {
                MessageBox(this, refused, "Text Properties", kMbOk | kMbIconWarning);
                dx.Fail(kTextPropsFontText);
            }
        }
    }

private:
    void FillChoice(int id, const TextPropsChoice& choice)
    {
        if (auto* c = ControlOf<wxChoice>(*this, id))
            for (const auto& item : choice.items)
                c->Append(wxString::FromUTF8(item));
    }

    template <class F>
    void Event(F&& step)
    {
        // Reading first gives the step the row or text just set; writing back shows what the step
        // changed, such as the row found for a typed prefix.
        FromControls();
        step();
        ToControls();
    }

    void FromControls()
    {
        if (auto* e = ControlOf<wxTextCtrl>(*this, kTextPropsFontText))
            mModel.fontText = e->GetValue().utf8_string();
        if (auto* l = ControlOf<wxListBox>(*this, kTextPropsFonts))
            mModel.fontSelection = l->GetSelection();
        if (auto* e = ControlOf<wxTextCtrl>(*this, kTextPropsSizeText)) {
            const double v = ParseSize(e->GetValue().utf8_string().c_str());
            // Text that is no positive number leaves the last size standing. Rounding as
            // FillControls does makes an untouched 10.46 the same double again, so it is not taken
            // for a change. The lower bound keeps 0.001 from rounding to 0, the upper one keeps
            // the text within FormatSize's buffer; the range of 6 to 72 is applied only on OK.
            if (v > 0)
                mModel.size = std::round(std::clamp(v, 0.01, 1000000.0) * 100) / 100;
        }
        if (auto* l = ControlOf<wxListBox>(*this, kTextPropsSizes))
            mModel.sizeSelection = l->GetSelection();
        if (auto* b = ControlOf<ColourButton>(*this, kTextPropsFill))
            mModel.fill = b->Colour();
        if (auto* c = ControlOf<wxChoice>(*this, kTextPropsCase))
            mModel.caseSelection = c->GetSelection();
        if (auto* c = ControlOf<wxCheckBox>(*this, kTextPropsOutline))
            mModel.outline = c->GetValue() ? 1 : 0;
        if (auto* b = ControlOf<ColourButton>(*this, kTextPropsStroke))
            mModel.stroke = b->Colour();
        ReadChoice(kTextPropsWidth, mModel.width);
        ReadChoice(kTextPropsCharSpacing, mModel.charSpacing);
        ReadChoice(kTextPropsWordSpacing, mModel.wordSpacing);
        ReadChoice(kTextPropsScaling, mModel.scaling);
        ReadChoice(kTextPropsRise, mModel.rise);
    }

    void ReadChoice(int id, TextPropsChoice& choice)
    {
        if (auto* c = ControlOf<wxChoice>(*this, id))
            choice.selection = c->GetSelection();
    }

    void ToControls()
    {
        // Makes the font box's handler ignore text events while the controls are being filled; one
        // let through would start a search from half-written controls.
        mFilling = true;
        if (auto* e = ControlOf<wxTextCtrl>(*this, kTextPropsFontText)) {
            // While the user types, box and model agree and the box is left alone. Setting the
            // text would move the insertion point to the start, and the next letter would land
            // there.
            if (e->GetValue().utf8_string() != mModel.fontText)
                e->ChangeValue(wxString::FromUTF8(mModel.fontText));
        }
        if (auto* l = ControlOf<wxListBox>(*this, kTextPropsFonts)) {
            if (mModel.fontSelection >= 0) {
                l->SetSelection(mModel.fontSelection);
                l->EnsureVisible(mModel.fontSelection);
            } else if (l->GetSelection() != wxNOT_FOUND) {
                l->DeselectAll();
            }
        }
        if (auto* e = ControlOf<wxTextCtrl>(*this, kTextPropsSizeText))
            e->ChangeValue(wxString::FromUTF8(FormatSize(mModel.size)));
        if (auto* l = ControlOf<wxListBox>(*this, kTextPropsSizes)) {
            if (mModel.sizeSelection >= 0)
                l->SetSelection(mModel.sizeSelection);
            else
                l->DeselectAll();
        }
        if (auto* b = ControlOf<ColourButton>(*this, kTextPropsFill))
            b->SetColour(mModel.fill);
        if (auto* c = ControlOf<wxChoice>(*this, kTextPropsCase))
            c->SetSelection(mModel.caseSelection);
        if (auto* c = ControlOf<wxCheckBox>(*this, kTextPropsOutline))
            c->SetValue(mModel.outline != 0);
        if (auto* b = ControlOf<ColourButton>(*this, kTextPropsStroke))
            b->SetColour(mModel.stroke);
        for (auto [id, choice] : {std::pair{kTextPropsWidth, &mModel.width}, {kTextPropsCharSpacing, &mModel.charSpacing},
                                  {kTextPropsWordSpacing, &mModel.wordSpacing}, {kTextPropsScaling, &mModel.scaling},
                                  {kTextPropsRise, &mModel.rise}})
            if (auto* c = ControlOf<wxChoice>(*this, id))
                c->SetSelection(choice->selection);
        // ReadControls ignores the outline's width and colour while the outline is off, so the
        // controls are disabled to match.
        for (int id : {kTextPropsWidth, kTextPropsStroke})
            if (wxWindow* w = Item(id))
                w->Enable(mModel.OutlineControlsEnabled());
        if (auto* t = ControlOf<wxStaticText>(*this, kTextPropsInfo))
            t->SetLabel(wxString::FromUTF8(mModel.info));
        if (auto* icon = ControlOf<wxStaticBitmap>(*this, kTextPropsIcon); icon && mModel.icon >= 0) {
            // Only 2 is a warning; 0 and 1, for system and embedded fonts, share the information
            // sign. A negative icon leaves the picture alone.
            const wxArtID art = mModel.icon == 2 ? wxART_WARNING : wxART_INFORMATION;
            icon->SetBitmap(wxArtProvider::GetBitmap(art, wxART_MESSAGE_BOX, icon->GetSize()));
        }
        mFilling = false;
    }

    TextPropertiesModel& mModel;
    bool mFilling = false;
};

}  // namespace

bool RunTextPropertiesWindow(TextPropertiesModel& model)
{
    // Without a wxWidgets application no window can be made; the caller gets the same result as
    // for Cancel.
    if (!wxTheApp)
        return false;
    CVqTextPropertiesDlg dialog(model);
    return dialog.RunModal(static_cast<wxWindow*>(plugshell::MainFrame())) == kIdOk;
}

}  // namespace v5objtool
