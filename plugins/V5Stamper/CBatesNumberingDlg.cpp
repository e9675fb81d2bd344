/*
 * Shows a modal dialog, laid out from a constant control table, for editing the Bates settings
 * held in a cab. mFields carries the data both ways: it is loaded from the cab and put into the
 * controls at opening, then collected from the controls on Apply, checked, and written back once
 * the checks pass. In between, edits refresh the preview and decide which controls are enabled or
 * shown, without touching mFields or the cab. Cancel does not reach the code that writes the cab.
 */
#include "plugins/V5Stamper/CBatesNumberingDlg.h"

#include <algorithm>
#include <climits>
#include <iterator>

#include <wx/app.h>
#include <wx/bmpbndl.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>

#include "core/hft/CVqException.h"
#include "core/hft/VqHFTCall.h"
#include "platform/ui/VqUiDialog.h"
#include "platform/ui/VqUiIds.h"
#include "platform/ui/VqUiSpinArrows.h"
#include "plugins/PlugInIcons.h"
#include "plugins/V5Stamper/BatesDialogModel.h"
#include "plugins/V5Stamper/StamperStrings.h"
#include "plugins/marks/CMarkEngine.h"
#include "plugins/marks/MarkColors.h"
#include "plugins/marks/ui/CColorComboBox.h"
#include "plugins/marks/ui/MarkDialogBase.h"
#include "plugins/marks/ui/MarkDialogs.h"
#include "plugins/Shared/PlugInShell.h"

namespace stamper {

namespace {

using namespace vq::ui;

// Drop-down lists are as tall as their closed box; the radio buttons of
// the Pages group come one after another, as the toolkit groups them so;
// the toolkit's spin buttons lie side by side and need the room of two.
constexpr ControlTemplate kControls[] = {
    {-1, ControlKind::GroupBox, "Bates settings", {7, 7, 200, 104}, kStyleNone},
    {-1, ControlKind::Label, "&Prefix:", {14, 22, 44, 8}, kStyleNone},
    {kIdPrefix, ControlKind::Edit, "", {60, 19, 140, 13}, kStyleNone},
    {-1, ControlKind::Label, "&Start at:", {14, 38, 44, 8}, kStyleNone},
    {kIdStartAt, ControlKind::Edit, "", {60, 35, 140, 13}, kStyleNumber},
    {-1, ControlKind::Label, "Suffi&x:", {14, 54, 44, 8}, kStyleNone},
    {kIdSuffix, ControlKind::Edit, "", {60, 51, 140, 13}, kStyleNone},
    {-1, ControlKind::Label, "Previe&w:", {14, 70, 44, 8}, kStyleNone},
    {kIdPreview, ControlKind::Edit, "", {60, 67, 140, 13}, kStyleReadOnly},
    {kIdCounter, ControlKind::CheckBox, "Maintain counter across all documents", {14, 88, 186, 10}, kStyleHidden},

    {-1, ControlKind::GroupBox, "Font", {7, 115, 200, 84}, kStyleNone},
    {-1, ControlKind::Label, "&Type:", {14, 130, 44, 8}, kStyleNone},
    {kIdType, ControlKind::DropDownList, "", {60, 127, 60, 14}, kStyleNone},
    {-1, ControlKind::Label, "Si&ze:", {124, 130, 18, 8}, kStyleNone},
    {kIdSize, ControlKind::Edit, "", {142, 127, 20, 13}, kStyleNumber},
    {kIdSizeSpin, ControlKind::Custom, "", {162, 127, 38, 13}, kStyleNone},
    {-1, ControlKind::Label, "Styl&e:", {14, 148, 44, 8}, kStyleNone},
    {kIdStandardFont, ControlKind::DropDownList, "", {60, 145, 140, 14}, kStyleNone},
    {kIdSystemFont, ControlKind::DropDownList, "", {60, 145, 140, 14}, kStyleHidden},
    {kIdEmbed, ControlKind::CheckBox, "Embed", {60, 163, 60, 10}, kStyleHidden},
    {-1, ControlKind::Label, "&Color:", {14, 181, 44, 8}, kStyleNone},
    {kIdColor, ControlKind::Custom, "", {60, 178, 90, 14}, kStyleNone},

    {-1, ControlKind::GroupBox, "Layout", {213, 7, 240, 104}, kStyleNone},
    {-1, ControlKind::Label, "&Units:", {220, 22, 44, 8}, kStyleNone},
    {kIdUnit, ControlKind::DropDownList, "", {264, 19, 72, 14}, kStyleNone},
    {-1, ControlKind::Label, "&Horizontal:", {220, 40, 44, 8}, kStyleNone},
    {kIdHorizontal, ControlKind::Edit, "", {264, 37, 32, 13}, kStyleNone},
    {kIdHorizontalSpin, ControlKind::Custom, "", {296, 37, 40, 13}, kStyleNone},
    {kIdHorizontalUnit, ControlKind::Label, "", {338, 40, 20, 8}, kStyleNone},
    {kIdHorizontalFrom, ControlKind::DropDownList, "", {360, 37, 86, 14}, kStyleNone},
    {-1, ControlKind::Label, "&Vertical:", {220, 58, 44, 8}, kStyleNone},
    {kIdVertical, ControlKind::Edit, "", {264, 55, 32, 13}, kStyleNone},
    {kIdVerticalSpin, ControlKind::Custom, "", {296, 55, 40, 13}, kStyleNone},
    {kIdVerticalUnit, ControlKind::Label, "", {338, 58, 20, 8}, kStyleNone},
    {kIdVerticalFrom, ControlKind::DropDownList, "", {360, 55, 86, 14}, kStyleNone},
    {-1, ControlKind::Label, "&Rotation:", {220, 76, 44, 8}, kStyleNone},
    {kIdRotation, ControlKind::Edit, "", {264, 73, 32, 13}, kStyleNone},
    {kIdRotationSpin, ControlKind::Custom, "", {296, 73, 40, 13}, kStyleNone},
    {-1, ControlKind::Label, "degrees clockwise", {338, 76, 80, 8}, kStyleNone},
    {-1, ControlKind::Label, "&Opacity:", {220, 94, 44, 8}, kStyleNone},
    {kIdOpacity, ControlKind::Edit, "", {264, 91, 32, 13}, kStyleNumber},
    {kIdOpacitySpin, ControlKind::Custom, "", {296, 91, 40, 13}, kStyleNone},
    {-1, ControlKind::Label, "%", {338, 94, 10, 8}, kStyleNone},
    {kIdUnderlay, ControlKind::CheckBox, "Underla&y", {360, 93, 60, 10}, kStyleNone},

    {-1, ControlKind::GroupBox, "Pages", {213, 115, 240, 84}, kStyleNone},
    {kIdStampOnRadio, ControlKind::RadioButton, "Sta&mp on:", {220, 130, 58, 10}, kStyleGroup},
    {kIdPagesRadio, ControlKind::RadioButton, "Pa&ges:", {220, 150, 58, 10}, kStyleNone},
    {kIdFromPageRadio, ControlKind::RadioButton, "&From page:", {220, 170, 58, 10}, kStyleNone},
    {kIdStampOn, ControlKind::DropDownList, "", {282, 127, 164, 14}, kStyleNone},
    {kIdPagesText, ControlKind::Edit, "", {282, 148, 164, 13}, kStyleNone},
    {kIdFromPage, ControlKind::Edit, "", {282, 168, 30, 13}, kStyleNumber},
    {kIdEveryLabel, ControlKind::Label, "every", {316, 171, 22, 8}, kStyleNone},
    {kIdEvery, ControlKind::Edit, "", {340, 168, 30, 13}, kStyleNumber},
    {kIdPagesLabel, ControlKind::Label, "pages", {374, 171, 24, 8}, kStyleNone},

    {kIdOk, ControlKind::DefaultButton, "Apply", {349, 206, 50, 14}, kStyleNone},
    {kIdCancel, ControlKind::Button, "Cancel", {403, 206, 50, 14}, kStyleNone},
};
// The control table uses the same units as this 460 x 226 size. Its outermost controls are the
// buttons, whose right edge is 403 + 50 = 453 and whose bottom is 206 + 14 = 220, so a control
// placed further out needs a larger dialog here too.
constexpr DialogTemplate kTemplate = {1008, "Bates Numbering", "Tahoma", 8, 460, 226,
                                      kDialogModalFrame | kDialogSysMenu, kControls, std::size(kControls)};

// The position in this array is the unit number kept in BatesFields and the position in the Units
// list. UpdateControls tests the selection against 3, so a further unit has to be added there as
// well.
constexpr const char* kUnits[] = {"inch", "cm", "mm"};

// Each spin button with its edit and range.
constexpr struct {
    int spin;
    int edit;
    // This range is handed to the arrows. For rotation and opacity ExchangeData tests the typed
    // text against the same numbers, so a change to those two rows belongs in both places.
    int low;
    int high;
} kSpins[] = {
    {kIdHorizontalSpin, kIdHorizontal, -99999, 99999}, {kIdVerticalSpin, kIdVertical, -99999, 99999},
    {kIdRotationSpin, kIdRotation, -360, 360},         {kIdOpacitySpin, kIdOpacity, 0, 100},
    {kIdSizeSpin, kIdSize, 6, 72},
};

// The base class builds the controls from the template and calls back into the overrides. Opening
// runs OnInitDialog; Apply runs OnOK, then Validate, whose UpdateData(true) leads to ExchangeData
// and CollectFields, and at last GetUserData.
class CBatesNumberingDlg : public marks::MarkDialogBase {
public:
    explicit CBatesNumberingDlg(ASCab cab) : MarkDialogBase(kTemplate), mCab(cab)
    {
        // With no cab given the dialog works on one it makes itself. The destructor destroys that
        // cab, so settings applied to it go with the dialog.
        if (!mCab) {
            mCab = vq::hft::VqASCabNew();
            mOwnsCab = true;
        }
    }
    ~CBatesNumberingDlg() override
    {
        // OnInitDialog made this window the parent of the marks messages. Taking that back keeps
        // later messages from being parented to a window that is gone.
        marks::SetMessageParent(nullptr);
        if (!mOwnsCab)
            return;
        // An exception leaving a destructor would end the program, so a failed destroy is reported
        // and dropped.
        try {
            vq::hft::VqASCabDestroy(mCab);
        } catch (const CVqException&) {
            Report("Error: ~CBatesNumberingDlg", __LINE__);
        }
    }

protected:
    wxWindow* CreateCustomControl(wxWindow* parent, const ControlTemplate& control, const wxRect& rect) override
    {
        // The colour box is the one Custom entry of the table that is not a spin button. A further
        // Custom control needs its own branch here, or it is built as spin arrows. The parent
        // window owns what is returned, as usual in wxWidgets.
        if (control.id == kIdColor)
            return new marks::CColorComboBox(parent, control.id, rect.GetPosition(), rect.GetSize());
        return new vq::ui::SpinArrows(parent, WxId(control.id), rect.GetPosition(), rect.GetSize(),
                                wxSP_VERTICAL | wxSP_ARROW_KEYS);
    }

    bool OnInitDialog() override
    {
        // The order of the steps below matters. The font names come first because both the list
        // and LoadBatesFields need them, the lists are filled before SetUserData because a
        // selection needs its entries, and the event handlers are bound last, so that putting the
        // loaded values into the controls does not set them off.
        marks::SetMessageParent(this);
        mFonts = InstalledFontNames();
        Fill(kIdSystemFont, mFonts);
        Fill(kIdStandardFont, {std::begin(marks::kStandardFontNames), std::end(marks::kStandardFontNames)});
        // BatesFields keeps list positions, not texts: type 1 is System, horizontalFrom 2 is From
        // center, stampOn 3 is First page. Moving an entry in one of these lists would change the
        // meaning of settings already saved.
        Fill(kIdType, {"Standard", "System"});
        Fill(kIdUnit, {std::begin(kUnits), std::end(kUnits)});
        Fill(kIdHorizontalFrom, {"From left", "From right", "From center"});
        Fill(kIdVerticalFrom, {"From top", "From bottom", "From center"});
        Fill(kIdStampOn, {"All pages", "Odd pages", "Even pages", "First page", "Last page"});
        Limit(kIdPrefix, 255);
        Limit(kIdStartAt, 32);
        Limit(kIdSuffix, 255);
        Limit(kIdPreview, 4000);
        for (const auto& s : kSpins)
            marks::BindNumberSpin(*this, s.spin, s.edit, s.low, s.high);
        if (wxWindow* counter = Item(kIdCounter))
            counter->Show(mShowCounter);
        SetUserData();
        // The handlers are not bound yet, so the dependent controls are brought in line with the
        // loaded values by this direct call.
        UpdateControls();
        AttachHeader();

        // These three texts are what UpdatePreview reads live, so typing in one of them redraws
        // the preview at once.
        for (int id : {kIdPrefix, kIdStartAt, kIdSuffix})
            if (wxWindow* w = Item(id))
                w->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { UpdatePreview(); });
        for (int id : {kIdUnit, kIdType})
            if (wxWindow* w = Item(id))
                w->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { UpdateControls(); });
        if (auto* color = Get<marks::CColorComboBox>(kIdColor))
            color->Bind(wxEVT_COMBOBOX, [this, color](wxCommandEvent&) {
                color->OnSelChange();
                UpdateControls();
            });
        for (int id : {kIdStampOnRadio, kIdPagesRadio, kIdFromPageRadio})
            if (wxWindow* w = Item(id))
                w->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { UpdateControls(); });
        return true;
    }

    void ExchangeData(DataExchange& dx) override
    {
        // Loading does not go through the exchange: ShowFields fills the controls. Here there is
        // work only when values travel from the controls to mFields.
        if (!dx.Saving())
            return;
        CollectFields();
        // The range checks below read mFields, so the controls have to be collected first.
        ASInt32 color = -1;
        marks::DDXColorCombo(dx, kIdColor, color);
        // The exchanged colour is taken over only for the custom entry; for a palette entry
        // colorIndex alone tells the choice.
        if (mFields.colorIndex == marks::kCustomColorIndex)
            mFields.customColor = color;
        // A text that is no number is out of every range.
        auto value = [](const std::string& text) {
            long long v = LLONG_MIN;
            // LONG_MIN lies below every range tested here, so text such as "abc" is refused. The
            // comparison with the limits of long matters where long has 32 bits: there 4294967297
            // would shrink to 1 in the cast and pass as a page number.
            return ReadIntField(text, &v) && v >= LONG_MIN && v <= LONG_MAX ? static_cast<long>(v) : LONG_MIN;
        };
        marks::DDVIntRange(dx, kIdRotation, value(mFields.rotation), -360, 360);
        marks::DDVIntRange(dx, kIdOpacity, value(mFields.opacity), 0, 100);
        marks::DDVIntRange(dx, kIdFromPage, value(mFields.fromPage), 1, 1000000000);
        marks::DDVIntRange(dx, kIdEvery, value(mFields.every), 1, 1000000000);
    }

    void OnOK() override
    {
        // Validate has already filled mFields from the controls, so GetUserData just stores them.
        // When it fails, the dialog stays open with the user's input still in place.
        if (!Validate())
            return;
        GetUserData();
        EndDialog(kIdOk);
    }

private:
    static void Report(const char* what, int line)
    {
        // This runs inside catch blocks and in the destructor, so a reporting call that fails
        // itself must not throw any further.
        try {
            vq::hft::VqASReportError(what, vq::hft::VqASGetLastErrorCode(), 0, "CBatesNumberingDlg", line);
        } catch (const CVqException&) {
        }
    }

    void Limit(int id, unsigned long chars)
    {
        if (auto* edit = Get<wxTextCtrl>(id))
            edit->SetMaxLength(chars);
    }
    // The spin beside an edit rests on the whole part of its number.
    void SetSpin(int spinId, const std::string& text)
    {
        // The cast cuts toward zero: "12.75" rests the spin on 12 and "-0.5" on 0. Text that is no
        // number leaves the spin where it was.
        double v = 0;
        if (auto* spin = Get<vq::ui::SpinArrows>(spinId); spin && ReadDecimalField(text, &v))
            spin->SetValue(static_cast<int>(v));
    }

    void SetUserData()
    {
        // ShowFields stands outside the try block, so after a failed load the controls are still
        // filled, from whatever mFields holds.
        try {
            mFields = LoadBatesFields(mCab, mFonts);
        } catch (const CVqException&) {
            Report("Error: CBatesNumberingDlg::SetUserData", __LINE__);
        }
        ShowFields();
    }

    void ShowFields()
    {
        const BatesFields& f = mFields;
        SetText(kIdPrefix, f.prefix);
        SetText(kIdStartAt, f.startAt);
        SetText(kIdSuffix, f.suffix);
        SetChecked(kIdCounter, f.counter);
        Select(kIdType, f.type);
        SetText(kIdSize, f.size);
        SetSpin(kIdSizeSpin, f.size);
        Select(kIdStandardFont, f.standardFont);
        // A saved font that is no longer installed matches nothing, and the list then rests on its
        // first entry.
        int system = 0;
        for (std::size_t i = 0; i < mFonts.size(); ++i)
            if (mFonts[i] == f.systemFont) {
                system = static_cast<int>(i);
                break;
            }
        Select(kIdSystemFont, system);
        SetChecked(kIdEmbed, f.embed);
        if (auto* color = Get<marks::CColorComboBox>(kIdColor)) {
            // Entry 0 is selected first as the fallback; SelectColor then moves the selection for
            // a setting with a higher index.
            color->SetSelection(0);
            if (f.colorIndex > 0)
                color->SelectColor(BatesFieldColor(f));
        }
        Select(kIdUnit, f.unit);
        SetText(kIdHorizontal, f.horizontal);
        SetSpin(kIdHorizontalSpin, f.horizontal);
        Select(kIdHorizontalFrom, f.horizontalFrom);
        SetText(kIdVertical, f.vertical);
        SetSpin(kIdVerticalSpin, f.vertical);
        Select(kIdVerticalFrom, f.verticalFrom);
        SetText(kIdRotation, f.rotation);
        SetSpin(kIdRotationSpin, f.rotation);
        SetText(kIdOpacity, f.opacity);
        SetSpin(kIdOpacitySpin, f.opacity);
        SetChecked(kIdUnderlay, f.underlay);
        // pages is 1 for a page list, 2 for a start page with a step, and any other value falls to
        // the "Stamp on" button. CollectFields maps the buttons back the same way, with 0 for
        // "Stamp on".
        SetChecked(f.pages == 1 ? kIdPagesRadio : f.pages == 2 ? kIdFromPageRadio : kIdStampOnRadio, true);
        Select(kIdStampOn, f.stampOn);
        SetText(kIdPagesText, f.pagesText);
        SetText(kIdFromPage, f.fromPage);
        SetText(kIdEvery, f.every);
        UpdatePreview();
    }

    void CollectFields()
    {
        BatesFields& f = mFields;
        f.prefix = Text(kIdPrefix);
        f.startAt = Text(kIdStartAt);
        f.suffix = Text(kIdSuffix);
        f.counter = Checked(kIdCounter);
        // A list without a selection reports a negative position; max turns that into the first
        // entry, here and for the lists below, so that no negative index reaches the cab.
        f.type = std::max(0, Selection(kIdType));
        f.size = Text(kIdSize);
        f.standardFont = std::max(0, Selection(kIdStandardFont));
        const int system = Selection(kIdSystemFont);
        // The list was filled from mFonts in the same order, so the position finds the name. The
        // bounds test covers a list with no selection or no fonts.
        f.systemFont = system >= 0 && system < static_cast<int>(mFonts.size()) ? mFonts[system] : std::string();
        f.embed = Checked(kIdEmbed);
        if (auto* color = Get<marks::CColorComboBox>(kIdColor)) {
            f.colorIndex = color->GetSelection();
            // The custom colour is read whichever entry is selected, so it is kept even when the
            // user picks another one.
            f.customColor = color->GetItemColor(marks::kCustomColorIndex);
        }
        f.unit = std::max(0, Selection(kIdUnit));
        f.horizontal = Text(kIdHorizontal);
        f.horizontalFrom = std::max(0, Selection(kIdHorizontalFrom));
        f.vertical = Text(kIdVertical);
        f.verticalFrom = std::max(0, Selection(kIdVerticalFrom));
        f.rotation = Text(kIdRotation);
        f.opacity = Text(kIdOpacity);
        f.underlay = Checked(kIdUnderlay);
        f.pages = Checked(kIdPagesRadio) ? 1 : Checked(kIdFromPageRadio) ? 2 : 0;
        f.stampOn = std::max(0, Selection(kIdStampOn));
        f.pagesText = Text(kIdPagesText);
        f.fromPage = Text(kIdFromPage);
        f.every = Text(kIdEvery);
        // Built last, because the preview is made from the fields gathered above.
        f.preview = BatesPreview(f);
    }

    void GetUserData()
    {
        try {
            SaveBatesFields(mFields, mCab);
        } catch (const CVqException&) {
            Report("Error: CBatesNumberingDlg::GetUserData", __LINE__);
        }
    }

    void UpdatePreview()
    {
        // The work is done on a copy, so mFields keeps the loaded or last collected values while
        // the user types. Prefix, start and suffix are read live; the other fields come from
        // mFields.
        BatesFields f = mFields;
        f.prefix = Text(kIdPrefix);
        f.startAt = Text(kIdStartAt);
        f.suffix = Text(kIdSuffix);
        SetText(kIdPreview, BatesPreview(f));
    }

    void UpdateControls()
    {
        // Each radio button is listed with the controls that make sense only while it is chosen.
        // With "From page" on, its two edits and the two labels around them are enabled, while the
        // page list and the "Stamp on" list are greyed.
        const struct {
            int radio;
            std::initializer_list<int> follow;
        } groups[] = {{kIdStampOnRadio, {kIdStampOn}},
                      {kIdPagesRadio, {kIdPagesText}},
                      {kIdFromPageRadio, {kIdFromPage, kIdEveryLabel, kIdEvery, kIdPagesLabel}}};
        for (const auto& g : groups)
            for (int id : g.follow)
                if (wxWindow* w = Item(id))
                    w->Enable(Checked(g.radio));
        const int unit = Selection(kIdUnit);
        // With no unit selected the position is negative and the labels beside the distances go
        // blank.
        const wxString unitText = wxString::FromUTF8(unit >= 0 && unit < 3 ? kUnits[unit] : "");
        for (int id : {kIdHorizontalUnit, kIdVerticalUnit})
            if (wxWindow* w = Item(id))
                w->SetLabel(unitText);
        // The two font lists occupy the same rectangle in the template, so one has to be hidden
        // whenever the other shows. The Embed box goes with the system fonts.
        const bool system = Selection(kIdType) > 0;
        if (wxWindow* w = Item(kIdStandardFont))
            w->Show(!system);
        if (wxWindow* w = Item(kIdSystemFont))
            w->Show(system);
        if (wxWindow* w = Item(kIdEmbed)) {
            w->Show(system);
            w->Enable(system);
        }
    }

    bool Validate()
    {
        // A decimal comma is accepted: "12,5" becomes "12.5". The text is put back into the edit
        // before UpdateData because CollectFields reads it from there.
        for (int id : {kIdHorizontal, kIdVertical}) {
            std::string text = Text(id);
            for (char& c : text)
                if (c == ',')
                    c = '.';
            SetText(id, text);
        }
        if (!UpdateData(true))
            return false;
        // mFields is current only after UpdateData succeeded, so this check cannot move ahead of
        // it.
        const BatesCheck check = CheckBatesFields(mFields, ActiveDocPageCount());
        if (check.ok)
            return true;
        marks::ShowDialogError(check.message);
        // The edit is set to the start value as mFields holds it after the check, so the user
        // corrects the text that was judged.
        if (check.focus == kIdStartAt)
            SetText(kIdStartAt, mFields.startAt);
        // A focus id that names no text edit gives a null pointer, and then the message alone is
        // shown.
        if (auto* edit = Get<wxTextCtrl>(check.focus)) {
            edit->SetFocus();
            if (check.selectAll)
                edit->SelectAll();
        }
        return false;
    }

    void AttachHeader()
    {
        wxIcon icon;
        // The picture is optional: without SVG data the icon stays empty and the header is still
        // attached with its two texts.
        if (const AVIcon image = PlugInIcon("bates-large"); image && image->svg)
            icon.CopyFromBitmap(wxBitmapBundle::FromSVG(image->svg, wxSize(32, 32)).GetBitmap(wxSize(32, 32)));
        marks::AttachMarkDialogHeader(this, StamperString(kStrBatesHeaderTitle),
                                      StamperString(kStrBatesHeaderDescription), icon);
    }

    // Borrowed from the caller unless mOwnsCab is set, so a borrowed cab has to outlive the
    // dialog.
    ASCab mCab;
    bool mOwnsCab = false;
    // Shows the counter check box; its state is loaded and saved either way.
    bool mShowCounter = false;
    // Positions in the system font list are indices into this vector, so it must not change after
    // OnInitDialog filled the list.
    std::vector<std::string> mFonts;
    BatesFields mFields;
};

}  // namespace

bool RunBatesDialog(ASCab cab)
{
    // Without a running wxWidgets application no window can be made, and the answer is the same as
    // for Cancel.
    if (!wxTheApp)
        return false;
    CBatesNumberingDlg dialog(cab);
    return dialog.RunModal(static_cast<wxWindow*>(plugshell::MainFrame())) == kIdOk;
}

}  // namespace stamper
