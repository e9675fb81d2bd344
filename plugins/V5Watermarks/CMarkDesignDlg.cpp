/*
 * Runs the modeless window in which a text, image or PDF mark is designed, and the modal windows
 * that ask for a link destination. The design model loads the mark into plain fields, ShowFields
 * puts these into the controls, and Save collects them again, has the model validate them and only
 * then stores them. The profiles model is then told whether the mark was added, edited or
 * cancelled. List choices travel as indexes, so the order of each list is part of the data.
 * Message boxes take their parent from a shared setting that each window sets while it is open.
 */
#include "plugins/V5Watermarks/CMarkDesignDlg.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>

#include "core/hft/VqHFTCall.h"
#include "platform/ui/VqUiDialog.h"
#include "platform/ui/VqUiIds.h"
#include "platform/ui/VqUiSpinArrows.h"
#include "plugins/V5Watermarks/CProfilesDlg.h"
#include "plugins/V5Watermarks/MarkDesignModel.h"
#include "plugins/V5Watermarks/ProfilesModel.h"
#include "plugins/V5Watermarks/WatermarkEngine.h"
#include "plugins/V5Watermarks/WatermarkStrings.h"
#include "plugins/marks/CMarkEngine.h"
#include "plugins/marks/CMarkFontWriter.h"
#include "plugins/marks/DynamicText.h"
#include "plugins/marks/ui/CColorComboBox.h"
#include "plugins/marks/ui/LineCombos.h"
#include "plugins/marks/ui/MarkDialogBase.h"
#include "plugins/marks/ui/MarkDialogs.h"
#include "plugins/V5Watermarks/MarkDesignIds.h"

namespace watermarks {

namespace {

using namespace vq::ui;

// The position in this array is the unit index kept in the model's fields, and the same words
// label the two offset fields.
constexpr const char* kUnits[] = {"inch", "cm", "mm"};

// The layout, pages, border and action controls both dialogs share,
// placed from the top y given.
std::vector<ControlTemplate> SharedControls(int y)
{
    // Only the vertical position moves: the units list sits at y + 12, so at 152 in the text
    // window (y = 140) and at 90 in the file window (y = 78). Controls with id -1 are not looked
    // up later. A radio button with kStyleGroup starts a new group, so the buttons that exclude
    // each other must follow it directly.
    return {
        {-1, ControlKind::GroupBox, "Layout", {7, y, 210, 96}, kStyleNone},
        {-1, ControlKind::Label, "&Units:", {14, y + 14, 40, 8}, kStyleNone},
        {kIdUnit, ControlKind::DropDownList, "", {56, y + 12, 50, 14}, kStyleNone},
        {-1, ControlKind::Label, "&Horizontal:", {14, y + 31, 40, 8}, kStyleNone},
        {kIdHorizontal, ControlKind::Edit, "", {56, y + 29, 32, 13}, kStyleNone},
        {kIdHorizontalSpin, ControlKind::Custom, "", {88, y + 29, 30, 13}, kStyleNone},
        {kIdHorizontalUnit, ControlKind::Label, "", {120, y + 31, 18, 8}, kStyleNone},
        {kIdHorizontalFrom, ControlKind::DropDownList, "", {140, y + 29, 72, 14}, kStyleNone},
        {-1, ControlKind::Label, "&Vertical:", {14, y + 48, 40, 8}, kStyleNone},
        {kIdVertical, ControlKind::Edit, "", {56, y + 46, 32, 13}, kStyleNone},
        {kIdVerticalSpin, ControlKind::Custom, "", {88, y + 46, 30, 13}, kStyleNone},
        {kIdVerticalUnit, ControlKind::Label, "", {120, y + 48, 18, 8}, kStyleNone},
        {kIdVerticalFrom, ControlKind::DropDownList, "", {140, y + 46, 72, 14}, kStyleNone},
        {-1, ControlKind::Label, "&Rotation:", {14, y + 65, 40, 8}, kStyleNone},
        {kIdRotation, ControlKind::Edit, "", {56, y + 63, 32, 13}, kStyleNone},
        {kIdRotationSpin, ControlKind::Custom, "", {88, y + 63, 30, 13}, kStyleNone},
        {-1, ControlKind::Label, "degrees clockwise", {120, y + 65, 70, 8}, kStyleNone},
        {-1, ControlKind::Label, "&Opacity:", {14, y + 82, 40, 8}, kStyleNone},
        {kIdOpacity, ControlKind::Edit, "", {56, y + 80, 32, 13}, kStyleNumber},
        {kIdOpacitySpin, ControlKind::Custom, "", {88, y + 80, 30, 13}, kStyleNone},
        {-1, ControlKind::Label, "%", {120, y + 82, 10, 8}, kStyleNone},
        {kIdOverlay, ControlKind::RadioButton, "Over&lay", {130, y + 80, 38, 10}, kStyleGroup},
        {kIdUnderlay, ControlKind::RadioButton, "Underla&y", {168, y + 80, 46, 10}, kStyleNone},

        {-1, ControlKind::GroupBox, "Pages", {221, y, 195, 60}, kStyleNone},
        {kIdApplyOn, ControlKind::RadioButton, "&Apply on:", {228, y + 14, 50, 10}, kStyleGroup},
        {kIdPagesRadio, ControlKind::RadioButton, "&Pages:", {228, y + 30, 50, 10}, kStyleNone},
        {kIdFromRadio, ControlKind::RadioButton, "Fro&m page:", {228, y + 46, 50, 10}, kStyleNone},
        {kIdStampOn, ControlKind::DropDownList, "", {280, y + 12, 130, 14}, kStyleNone},
        {kIdPagesText, ControlKind::Edit, "", {280, y + 28, 130, 13}, kStyleNone},
        {kIdFromPage, ControlKind::Edit, "", {280, y + 44, 30, 13}, kStyleNumber},
        {kIdEveryLabel, ControlKind::Label, "every", {314, y + 46, 22, 8}, kStyleNone},
        {kIdEvery, ControlKind::Edit, "", {338, y + 44, 30, 13}, kStyleNumber},
        {kIdPagesLabel, ControlKind::Label, "pages", {372, y + 46, 24, 8}, kStyleNone},

        {-1, ControlKind::GroupBox, "Border and action", {221, y + 62, 195, 70}, kStyleNone},
        {-1, ControlKind::Label, "&Color:", {228, y + 76, 30, 8}, kStyleNone},
        {kIdBorderColor, ControlKind::Custom, "", {260, y + 74, 70, 14}, kStyleNone},
        {kIdWeightLabel, ControlKind::Label, "W&eight:", {334, y + 76, 28, 8}, kStyleNone},
        {kIdWeight, ControlKind::Custom, "", {362, y + 74, 48, 14}, kStyleNone},
        {kIdDashedLabel, ControlKind::Label, "&Dashed:", {228, y + 94, 30, 8}, kStyleNone},
        {kIdDashed, ControlKind::Custom, "", {260, y + 92, 70, 14}, kStyleNone},
        {-1, ControlKind::Label, "&Type:", {228, y + 112, 30, 8}, kStyleNone},
        {kIdAction, ControlKind::DropDownList, "", {260, y + 110, 150, 14}, kStyleNone},
    };
}

std::vector<ControlTemplate> TextControls()
{
    // The standard and the system font lists share one rectangle. The system list and its Embed
    // box start hidden, and UpdateControls swaps them when the font type changes.
    std::vector<ControlTemplate> c = {
        {kIdTextNameLabel, ControlKind::Label, "Watermark name:", {7, 9, 76, 8}, kStyleNone},
        {kIdName, ControlKind::Edit, "", {86, 7, 180, 13}, kStyleNone},
        {-1, ControlKind::GroupBox, "Text", {7, 24, 409, 112}, kStyleNone},
        {-1, ControlKind::Label, "Te&xt:", {14, 36, 30, 8}, kStyleNone},
        {kIdText, ControlKind::Edit, "", {14, 46, 236, 46}, kStyleMultiLine | kStyleVScroll},
        {-1, ControlKind::Label, "Dynamic text:", {256, 36, 60, 8}, kStyleNone},
        {kIdDynamicText, ControlKind::DropDownList, "", {256, 46, 110, 14}, kStyleNone},
        {kIdInsert, ControlKind::Button, "&Insert", {370, 45, 40, 14}, kStyleNone},
        {-1, ControlKind::Label, "Line &spacing:", {256, 64, 50, 8}, kStyleNone},
        {kIdLineSpacing, ControlKind::DropDownList, "", {310, 62, 56, 14}, kStyleNone},
        {kIdWordWrap, ControlKind::CheckBox, "Word Wrap", {256, 80, 60, 10}, kStyleNone},
        {-1, ControlKind::Label, "Type:", {14, 100, 24, 8}, kStyleNone},
        {kIdFontType, ControlKind::DropDownList, "", {40, 98, 56, 14}, kStyleNone},
        {-1, ControlKind::Label, "Si&ze:", {100, 100, 18, 8}, kStyleNone},
        {kIdFontSize, ControlKind::Edit, "", {120, 98, 22, 13}, kStyleNumber},
        {kIdSizeSpin, ControlKind::Custom, "", {142, 98, 30, 13}, kStyleNone},
        {kIdStandardFont, ControlKind::DropDownList, "", {176, 98, 110, 14}, kStyleNone},
        {kIdSystemFont, ControlKind::DropDownList, "", {176, 98, 110, 14}, kStyleHidden},
        {kIdEmbed, ControlKind::CheckBox, "Embed", {290, 100, 36, 10}, kStyleHidden},
        {-1, ControlKind::Label, "Color:", {14, 118, 24, 8}, kStyleNone},
        {kIdFontColor, ControlKind::Custom, "", {40, 116, 70, 14}, kStyleNone},
        {-1, ControlKind::Label, "Underline:", {114, 118, 36, 8}, kStyleNone},
        {kIdUnderline, ControlKind::Custom, "", {150, 116, 60, 14}, kStyleNone},
        {-1, ControlKind::Label, "Fill color:", {216, 118, 34, 8}, kStyleNone},
        {kIdFillColor, ControlKind::Custom, "", {252, 116, 70, 14}, kStyleNone},
        {kIdOutline, ControlKind::CheckBox, "Outline font", {328, 118, 60, 10}, kStyleNone},
    };
    // The shared block ends 132 units below its top, here at 272, which leaves room for the
    // buttons at 284.
    for (const ControlTemplate& s : SharedControls(140))
        c.push_back(s);
    c.push_back({kIdOk, ControlKind::DefaultButton, "Save", {312, 284, 50, 14}, kStyleNone});
    c.push_back({kIdCancel, ControlKind::Button, "Cancel", {366, 284, 50, 14}, kStyleNone});
    return c;
}

std::vector<ControlTemplate> FileControls()
{
    // This layout serves both image and PDF marks. The page number controls are in it for both,
    // and OnInitDialog hides them for an image.
    std::vector<ControlTemplate> c = {
        {kIdFileNameLabel, ControlKind::Label, "Watermark name:", {7, 9, 76, 8}, kStyleNone},
        {kIdName, ControlKind::Edit, "", {86, 7, 180, 13}, kStyleNone},
        {-1, ControlKind::GroupBox, "Source", {7, 24, 409, 50}, kStyleNone},
        {-1, ControlKind::Label, "Select &file:", {14, 38, 44, 8}, kStyleNone},
        {kIdPath, ControlKind::Edit, "", {60, 36, 290, 13}, kStyleNone},
        {kIdBrowse, ControlKind::Button, "Browse...", {354, 35, 56, 14}, kStyleNone},
        {-1, ControlKind::Label, "Si&ze:", {14, 56, 44, 8}, kStyleNone},
        {kIdSize, ControlKind::Edit, "", {60, 54, 32, 13}, kStyleNumber},
        {kIdSizeSpin, ControlKind::Custom, "", {92, 54, 30, 13}, kStyleNone},
        {-1, ControlKind::Label, "%", {124, 56, 10, 8}, kStyleNone},
        {kIdPageNumberLabel, ControlKind::Label, "Page &number:", {150, 56, 50, 8}, kStyleNone},
        {kIdPageNumber, ControlKind::Edit, "", {202, 54, 32, 13}, kStyleNumber},
        {kIdPageSpin, ControlKind::Custom, "", {234, 54, 30, 13}, kStyleNone},
    };
    // Starting at 78, the shared block ends at 210, above the buttons at 220.
    for (const ControlTemplate& s : SharedControls(78))
        c.push_back(s);
    c.push_back({kIdOk, ControlKind::DefaultButton, "Save", {312, 220, 50, 14}, kStyleNone});
    c.push_back({kIdCancel, ControlKind::Button, "Cancel", {366, 220, 50, 14}, kStyleNone});
    return c;
}

// The two templates below keep raw pointers into these vectors. The vectors must therefore be
// defined first, since objects of one source file are built in order of definition, and they must
// not be resized afterwards.
const std::vector<ControlTemplate> kTextControls = TextControls();
const std::vector<ControlTemplate> kFileControls = FileControls();
const DialogTemplate kTextTemplate = {124, "Design Your Text Watermark", "Tahoma", 8, 423, 305,
                                      kDialogModalFrame | kDialogSysMenu, kTextControls.data(), kTextControls.size()};
const DialogTemplate kFileTemplate = {105, "Design Your PDF Watermark", "Tahoma", 8, 423, 241,
                                      kDialogModalFrame | kDialogSysMenu, kFileControls.data(), kFileControls.size()};

// The number fields both layouts have, with the range of their arrows. The size and page number
// arrows are bound in OnInitDialog instead, because their controls and ranges depend on the kind
// of mark.
constexpr struct {
    int spin;
    int edit;
    int low;
    int high;
} kSpins[] = {
    {kIdHorizontalSpin, kIdHorizontal, -99999, 99999}, {kIdVerticalSpin, kIdVertical, -99999, 99999},
    {kIdRotationSpin, kIdRotation, -360, 360},         {kIdOpacitySpin, kIdOpacity, 0, 100},
};

// The mark dialogs' base with the calls only this plug-in's dialogs make.
class CMarkDialogBase : public marks::MarkDialogBase {
public:
    using MarkDialogBase::MarkDialogBase;

protected:
    // A refused value: its message, and the focus on its field.
    void Refuse(const DesignCheck& check)
    {
        // An exception from the host's alert is swallowed, so the focus still moves to the refused
        // field.
        if (check.alert) {
            try {
                vq::hft::VqAVAlertNote(check.message.c_str());
            } catch (const CVqException&) {
            }
        } else {
            marks::ShowDialogError(check.message);
        }
        // The message comes first and the focus after it, so the user lands on the field once the
        // box is closed. Selecting the whole text lets the next keystroke replace the bad value; a
        // field that is not a text control only gets the focus.
        if (wxWindow* w = Item(check.focus)) {
            w->SetFocus();
            if (auto* edit = dynamic_cast<wxTextCtrl*>(w))
                edit->SelectAll();
        }
    }
    wxWindow* MakeSpin(wxWindow* parent, const ControlTemplate& control, const wxRect& rect)
    {
        return new vq::ui::SpinArrows(parent, WxId(control.id), rect.GetPosition(), rect.GetSize(),
                                wxSP_VERTICAL | wxSP_ARROW_KEYS);
    }
};

// ---- The design dialog -------------------------------------------------

class CMarkDesignDlg : public CMarkDialogBase {
public:
    // The mark is dereferenced while the base class is being built, to pick the layout, so the
    // caller must have checked both it and its Mark() for null. Stamp type 0 takes the text layout
    // and every other type the file layout.
    CMarkDesignDlg(wxWindow* parent, CProfilesModel& profiles, CMarkItem* mark, bool isNew)
        : CMarkDialogBase(mark->Mark()->GetStampType() == 0 ? kTextTemplate : kFileTemplate),
          mParent(parent),
          mProfiles(profiles),
          mNew(isNew),
          mModel(mark->Mark(), mark->Mark()->GetStampType())
    {
    }
    ~CMarkDesignDlg() override
    {
        // An exception must not leave a destructor, as that would end the program. This also runs
        // for a window whose Open failed and which was therefore not registered.
        try {
            vq::hft::VqAVAppUnregisterDialogWindow(this);
        } catch (const CVqException&) {
        }
        // The shared message parent would otherwise keep pointing at a destroyed window.
        marks::SetMessageParent(nullptr);
    }

    // Shows the window without waiting for it to close. On false the caller still owns the window
    // and has to destroy it.
    bool Open()
    {
        if (!CreateFromTemplate(mParent))
            return false;
        // Registering with the host is not essential here: if it fails, the window is shown all
        // the same.
        try {
            vq::hft::VqAVAppRegisterDialogWindow(this);
        } catch (const CVqException&) {
        }
        Show();
        Raise();
        return true;
    }

protected:
    wxWindow* CreateCustomControl(wxWindow* parent, const ControlTemplate& control, const wxRect& rect) override
    {
        // Arrows are the default case, so a new custom control of another sort needs a case of its
        // own or it turns into a spin control.
        switch (control.id) {
        case kIdBorderColor:
        case kIdFontColor:
        case kIdFillColor:
            return new marks::CColorComboBox(parent, control.id, rect.GetPosition(), rect.GetSize());
        case kIdWeight: return new marks::CBorderWidthCombo(parent, control.id, rect.GetPosition(), rect.GetSize());
        case kIdDashed: return new marks::CLineStyleCombo(parent, control.id, rect.GetPosition(), rect.GetSize());
        case kIdUnderline: return new marks::CUnderlineCombo(parent, control.id, rect.GetPosition(), rect.GetSize());
        default: return MakeSpin(parent, control, rect);
        }
    }

    bool OnInitDialog() override
    {
        // Done before the steps below, so that a message raised while the mark loads already
        // belongs to this window.
        marks::SetMessageParent(this);
        // Watermarks and headers or footers share this window; the flag changes only the title and
        // the label of the name field.
        const bool header = GetProfileKind() == kHeaderProfiles;
        const int kind = mModel.Kind();
        for (const auto& s : kSpins)
            marks::BindNumberSpin(*this, s.spin, s.edit, s.low, s.high);
        // All lists are filled before ShowFields runs, because it selects their entries by index.
        Fill(kIdUnit, {std::begin(kUnits), std::end(kUnits)});
        Fill(kIdHorizontalFrom, {"From left", "From right", "From center"});
        Fill(kIdVerticalFrom, {"From top", "From bottom", "From center"});
        Fill(kIdStampOn, {"All pages", "Odd pages", "Even pages", "First page", "Last page"});
        // Also fills mActionTypes, which ShowFields searches for the mark's action.
        FillActions();
        if (kind == 0) {
            // The system font list is filled from mFonts in the same order, so a selected index
            // can be used on mFonts directly.
            mFonts = marks::CMarkFontWriter::SystemFontNames();
            Fill(kIdSystemFont, mFonts);
            Fill(kIdStandardFont, {std::begin(marks::kStandardFontNames), std::end(marks::kStandardFontNames)});
            // Entry 0 is None and entry i + 1 shows the string with id kStrFirstDynamicTextName +
            // i. The ids of the token names must therefore stay consecutive and in the order of
            // the tokens.
            std::vector<std::string> tokens = {WatermarkString(kStrNone)};
            for (int i = 0; i < marks::kDynamicTokenCount; ++i)
                tokens.push_back(WatermarkString(kStrFirstDynamicTextName + i));
            Fill(kIdDynamicText, tokens);
            Fill(kIdFontType, {"Standard", "System"});
            Fill(kIdLineSpacing, {"Single", "1 1/2", "Double"});
            marks::BindNumberSpin(*this, kIdSizeSpin, kIdFontSize, 6, 72);
            SetTitle(wxString::FromUTF8(WatermarkString(header ? kStrDesignTextHeader : kStrDesignTextWatermark)));
            if (wxWindow* label = Item(kIdTextNameLabel))
                label->SetLabel(wxString::FromUTF8(WatermarkString(header ? kStrHeaderFooterName : kStrWatermarkName)));
            // A multi-line edit takes no length limit here: Save checks it.
        } else {
            // The size here is a percentage, unlike the font size of 6 to 72 in the text window.
            marks::BindNumberSpin(*this, kIdSizeSpin, kIdSize, 1, 4800);
            // The page count is not known yet, so the upper limit is only a very large number;
            // CheckPageNumber narrows it to the count of the chosen file.
            marks::BindNumberSpin(*this, kIdPageSpin, kIdPageNumber, 1, 1000000000);
            const int title = kind == 1 ? (header ? kStrDesignImageHeader : kStrDesignImageWatermark)
                                        : (header ? kStrDesignPdfHeader : kStrDesignPdfWatermark);
            SetTitle(wxString::FromUTF8(WatermarkString(title)));
            if (wxWindow* label = Item(kIdFileNameLabel))
                label->SetLabel(wxString::FromUTF8(WatermarkString(header ? kStrHeaderFooterName : kStrWatermarkName)));
            // An image has no pages to choose from, so the field, its arrows and its label are all
            // hidden.
            if (kind == 1)
                for (int id : {kIdPageSpin, kIdPageNumber, kIdPageNumberLabel})
                    ShowItem(id, false);
            if (auto* path = Get<wxTextCtrl>(kIdPath))
                path->SetMaxLength(256);
        }
        if (auto* name = Get<wxTextCtrl>(kIdName))
            name->SetMaxLength(256);

        // Both callbacks are set before LoadFromCab, so that the model can already use them while
        // it loads. They capture or serve this window, and the model is a member of it, so they do
        // not outlive it.
        mModel.error = [](const std::string& text) { marks::ShowDialogError(text); };
        mModel.enableDialog = [this](bool on) { Enable(on); };
        // The order matters: loading fills the model's fields, ShowFields copies them to the
        // controls, and UpdateControls then enables controls by what those show.
        mModel.LoadFromCab(mFonts);
        ShowFields();
        UpdateControls();

        // The handlers are bound after the first filling, so setting the initial values does not
        // run them.
        for (int id : {kIdApplyOn, kIdPagesRadio, kIdFromRadio})
            if (wxWindow* w = Item(id))
                w->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { UpdateControls(); });
        for (int id : {kIdUnit, kIdDynamicText, kIdFontType})
            if (wxWindow* w = Item(id))
                w->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { UpdateControls(); });
        if (wxWindow* w = Item(kIdWordWrap))
            w->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { UpdateControls(); });
        for (int id : {kIdBorderColor, kIdFontColor, kIdFillColor})
            if (auto* color = Get<marks::CColorComboBox>(id))
                color->Bind(wxEVT_COMBOBOX, [this, color](wxCommandEvent&) {
                    // The combo handles the change first, because UpdateControls then reads its
                    // selection.
                    color->OnSelChange();
                    UpdateControls();
                });
        if (wxWindow* w = Item(kIdAction))
            w->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { OnActionTypeChange(); });
        Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { InsertToken(); }, WxId(kIdInsert));
        Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Browse(); }, WxId(kIdBrowse));
        // Runs at each change of the text, including changes made by CheckPageNumber itself, which
        // is why that method has a guard.
        if (kind == 2)
            if (wxWindow* w = Item(kIdPageNumber))
                w->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { CheckPageNumber(); });
        return true;
    }

    void OnOK() override
    {
        // The controls are read into the model before validation, since Validate looks at the
        // fields and not at the window. A refused value leaves the window open with nothing
        // stored, and the next Save collects everything again.
        CollectFields();
        const DesignCheck check = mModel.Validate();
        if (!check.ok) {
            Refuse(check);
            return;
        }
        // The mark is stored before the profiles model hears of it, so whatever it does in
        // response works with the new values.
        mModel.SaveToCab();
        if (mNew)
            mProfiles.OnMarkAdded();
        else
            mProfiles.OnMarkEdited();
        Finish();
    }

    void OnCancel() override
    {
        // Destroy deletes a top-level window later, from the event loop, so a close request can
        // still arrive after Finish. Without this test a saved mark could then be reported as
        // cancelled.
        if (mClosed)
            return;
        if (mNew)
            mProfiles.OnMarkAddCancelled();
        else
            mProfiles.OnMarkEditCancelled();
        Finish();
    }

private:
    void Finish()
    {
        mClosed = true;
        // The parent is copied to a local so that nothing after Destroy needs a member of this
        // object.
        wxWindow* parent = mParent;
        Hide();
        Destroy();
        DesignDialogClosed(parent);
    }

    void FillActions()
    {
        // The types and the shown names are built in step, so one index serves both. Entry 0 is
        // None, with an empty type.
        mActionTypes = {""};
        std::vector<std::string> names = {WatermarkString(kStrNone)};
        struct Collect {
            std::vector<std::string>* types;
            std::vector<std::string>* names;
        } collect{&mActionTypes, &names};
        // The callback is a plain function pointer and cannot capture, so both vectors travel
        // through the data pointer. If the host throws part of the way, the entries gathered until
        // then are kept.
        try {
            vq::hft::VqAVAppEnumActionHandlers(
                [](ASAtom type, const char* displayName, void* data) -> ASBool {
                    auto* c = static_cast<Collect*>(data);
                    const std::string t = vq::hft::VqASAtomGetString(type);
                    // Left out of both vectors, which keeps their indexes equal. Returning 1 goes
                    // on to the next handler.
                    if (t == "Trans")
                        return 1;
                    c->types->push_back(t);
                    // Two types get fixed names; the others show the host's name, or the type
                    // itself when the host gives none.
                    c->names->push_back(t == "GoTo"    ? "Go To View"
                                        : t == "GoToR" ? "Go To Remote View"
                                                       : std::string(displayName ? displayName : t.c_str()));
                    return 1;
                },
                &collect);
        } catch (const CVqException&) {
        }
        // Go To View works without the host's handlers.
        if (std::find(mActionTypes.begin(), mActionTypes.end(), "GoTo") == mActionTypes.end()) {
            mActionTypes.push_back("GoTo");
            names.push_back("Go To View");
        }
        Fill(kIdAction, names);
    }

    void ShowFields()
    {
        const MarkDesignFields& f = mModel.f;
        SetText(kIdName, f.name);
        Select(kIdUnit, f.unit);
        SetText(kIdHorizontal, f.horizontal);
        Select(kIdHorizontalFrom, f.horizontalFrom);
        SetText(kIdVertical, f.vertical);
        Select(kIdVerticalFrom, f.verticalFrom);
        SetText(kIdRotation, f.rotation);
        SetText(kIdOpacity, f.opacity);
        SetChecked(f.overlay ? kIdOverlay : kIdUnderlay, true);
        // The page choice is 0 for Apply on, 1 for Pages and 2 for From page. CollectFields turns
        // the buttons back into the same numbers, so both places must change together.
        SetChecked(f.pages == 1 ? kIdPagesRadio : f.pages == 2 ? kIdFromRadio : kIdApplyOn, true);
        Select(kIdStampOn, f.stampOn);
        SetText(kIdPagesText, f.pagesText);
        SetText(kIdFromPage, f.fromPage);
        SetText(kIdEvery, f.every);
        SelectColor(kIdBorderColor, f.borderColor);
        Select(kIdWeight, f.weightIndex);
        Select(kIdDashed, f.dashed);
        const ASAtom type = mModel.ActionType();
        int action = 0;
        // The search starts at 1 to skip None. A type that is not in the list leaves the index at
        // 0, so None is shown.
        for (std::size_t i = 1; i < mActionTypes.size(); ++i)
            if (type != ASAtomNull && vq::hft::VqASAtomFromString(mActionTypes[i].c_str()) == type)
                action = static_cast<int>(i);
        Select(kIdAction, action);
        if (mModel.Kind() == 0) {
            SetText(kIdText, f.text);
            Select(kIdLineSpacing, f.lineSpacing);
            SetChecked(kIdWordWrap, f.wordWrap);
            Select(kIdDynamicText, f.dynamicText);
            Select(kIdFontType, f.fontType);
            SetText(kIdFontSize, f.fontSize);
            Select(kIdStandardFont, f.standardFont);
            // The field holds the font by name, and the list needs its index. A name missing from
            // mFonts selects the first font.
            const auto font = std::find(mFonts.begin(), mFonts.end(), f.systemFont);
            Select(kIdSystemFont, font == mFonts.end() ? 0 : static_cast<int>(font - mFonts.begin()));
            SetChecked(kIdEmbed, f.embed);
            SelectColor(kIdFontColor, f.fontColor);
            Select(kIdUnderline, f.underline);
            SelectColor(kIdFillColor, f.fillColor);
            SetChecked(kIdOutline, f.outline);
        } else {
            SetText(kIdPath, f.path);
            SetText(kIdSize, f.size);
            SetText(kIdPageNumber, f.pageNumber);
        }
    }

    void SelectColor(int id, ASInt32 color)
    {
        if (auto* combo = Get<marks::CColorComboBox>(id)) {
            // A colour below zero means no colour and stays on entry 0. Resetting first also
            // clears an earlier choice when none is set.
            combo->SetSelection(0);
            if (color >= 0)
                combo->SelectColor(color);
        }
    }
    ASInt32 ColorOf(int id) const
    {
        auto* combo = Get<marks::CColorComboBox>(id);
        // The reverse of SelectColor: entry 0, no selection or a missing combo all give -1.
        return combo && combo->GetSelection() > 0 ? combo->GetSelColor() : -1;
    }

    void CollectFields()
    {
        // Numbers stay text as typed, so that Validate can judge them. A list without a selection
        // reports a negative index, which max turns into the first entry.
        MarkDesignFields& f = mModel.f;
        f.name = Text(kIdName);
        f.unit = std::max(0, Selection(kIdUnit));
        f.horizontal = Text(kIdHorizontal);
        f.horizontalFrom = std::max(0, Selection(kIdHorizontalFrom));
        f.vertical = Text(kIdVertical);
        f.verticalFrom = std::max(0, Selection(kIdVerticalFrom));
        f.rotation = Text(kIdRotation);
        f.opacity = Text(kIdOpacity);
        f.overlay = Checked(kIdOverlay);
        f.pages = Checked(kIdPagesRadio) ? 1 : Checked(kIdFromRadio) ? 2 : 0;
        f.stampOn = std::max(0, Selection(kIdStampOn));
        f.pagesText = Text(kIdPagesText);
        f.fromPage = Text(kIdFromPage);
        f.every = Text(kIdEvery);
        f.borderColor = ColorOf(kIdBorderColor);
        f.weightIndex = std::max(0, Selection(kIdWeight));
        f.dashed = std::max(0, Selection(kIdDashed));
        // Only the fields of the current layout are read; those of the other one keep the values
        // they had in the model.
        if (mModel.Kind() == 0) {
            f.text = Text(kIdText);
            f.lineSpacing = std::max(0, Selection(kIdLineSpacing));
            f.wordWrap = Checked(kIdWordWrap);
            f.dynamicText = std::max(0, Selection(kIdDynamicText));
            f.fontType = std::max(0, Selection(kIdFontType));
            f.fontSize = Text(kIdFontSize);
            f.standardFont = std::max(0, Selection(kIdStandardFont));
            // The index is checked against mFonts, so an empty font list or a missing selection
            // gives an empty name and no read outside the vector.
            const int system = Selection(kIdSystemFont);
            f.systemFont = system >= 0 && system < static_cast<int>(mFonts.size()) ? mFonts[system] : std::string();
            f.embed = Checked(kIdEmbed);
            f.fontColor = ColorOf(kIdFontColor);
            f.underline = std::max(0, Selection(kIdUnderline));
            f.fillColor = ColorOf(kIdFillColor);
            f.outline = Checked(kIdOutline);
        } else {
            f.path = Text(kIdPath);
            f.size = Text(kIdSize);
            f.pageNumber = Text(kIdPageNumber);
        }
    }

    void UpdateControls()
    {
        // Each page field follows its own radio button, so just the fields of the chosen option
        // can be edited.
        EnableItem(kIdStampOn, Checked(kIdApplyOn));
        EnableItem(kIdPagesText, Checked(kIdPagesRadio));
        for (int id : {kIdFromPage, kIdEveryLabel, kIdEvery, kIdPagesLabel})
            EnableItem(id, Checked(kIdFromRadio));
        // Entry 0 of the colour list stands for no border, and without a border its weight and
        // dashes have no use.
        const bool border = Selection(kIdBorderColor) > 0;
        for (int id : {kIdDashedLabel, kIdDashed, kIdWeightLabel, kIdWeight})
            EnableItem(id, border);
        const int unit = Selection(kIdUnit);
        for (int id : {kIdHorizontalUnit, kIdVerticalUnit})
            if (wxWindow* w = Item(id))
                w->SetLabel(wxString::FromUTF8(unit >= 0 && unit < 3 ? kUnits[unit] : ""));
        // The controls below exist only in the text layout.
        if (mModel.Kind() != 0)
            return;
        EnableItem(kIdInsert, Selection(kIdDynamicText) > 0);
        // Outline and fill depend on the border colour too, so choosing no border disables both.
        EnableItem(kIdOutline, border);
        EnableItem(kIdFillColor, border);
        // Font type 1 is System. The two font lists lie on the same spot, so exactly one must be
        // shown at a time, and Embed goes with the system list.
        const bool system = Selection(kIdFontType) == 1;
        ShowItem(kIdStandardFont, !system);
        EnableItem(kIdStandardFont, !system);
        ShowItem(kIdSystemFont, system);
        EnableItem(kIdSystemFont, system);
        ShowItem(kIdEmbed, system);
        EnableItem(kIdEmbed, system);
    }

    void InsertToken()
    {
        // The list index selects the token; an empty token, as when there is nothing to insert,
        // leaves the text alone.
        const std::string token = DynamicTextToken(Selection(kIdDynamicText));
        if (token.empty())
            return;
        if (auto* text = Get<wxTextCtrl>(kIdText)) {
            // WriteText inserts at the caret, so a token can be placed in the middle of existing
            // text.
            text->WriteText(wxString::FromUTF8(token));
            text->SetFocus();
        }
        UpdateControls();
    }

    void Browse()
    {
        const bool image = mModel.Kind() == 1;
        // Each filter is a description and its patterns, divided by bars and closed by a double
        // bar; several patterns are separated by semicolons.
        const char* filter = image ? "All supported Images ( *.bmp; *.gif; *.jpg; *.tif; *.png)|*.bmp;*.gif;*.jpg;*.jpeg;*.tif;*.tiff;*.png||" : "Adobe PDF Files ( *.pdf;)|*.pdf||";
        const AVFileDialogRec dialog{sizeof(AVFileDialogRec), 0, 1, 0, nullptr, nullptr, filter};
        std::string path;
        try {
            // The returned name belongs to the caller, so it is copied and then freed with the
            // host's own function. A null result or an exception leaves path empty, and the field
            // keeps its old text.
            if (char* chosen = vq::hft::VqAVAppChooseFile(&dialog)) {
                path = chosen;
                vq::hft::VqASMemFree(chosen);
            }
        } catch (const CVqException&) {
        }
        if (path.empty())
            return;
        SetText(kIdPath, path);
        // A new file can have fewer pages than the old one, so the number is checked against it at
        // once. For an image the call returns without doing anything.
        CheckPageNumber();
    }

    void CheckPageNumber()
    {
        // Writing the corrected number below can raise the text event that calls this method. The
        // flag stops that second call from starting another check.
        if (mModel.Kind() != 2 || mChecking)
            return;
        mChecking = true;
        // Only the two values the check needs are copied; the other fields wait for CollectFields.
        mModel.f.path = Text(kIdPath);
        mModel.f.pageNumber = Text(kIdPageNumber);
        const ASInt32 count = mModel.CheckPageNumber();
        // Without a usable page count both the arrows' range and the typed number stay as they
        // are.
        if (count > 0) {
            if (auto* spin = Get<vq::ui::SpinArrows>(kIdPageSpin))
                spin->SetRange(1, count);
            // The model may have changed the number. The text is written only if it differs, so
            // that ordinary typing does not lose the caret position.
            if (Text(kIdPageNumber) != mModel.f.pageNumber)
                SetText(kIdPageNumber, mModel.f.pageNumber);
        }
        mChecking = false;
    }

    void OnActionTypeChange()
    {
        const int index = Selection(kIdAction);
        // None and an index outside the list both pass an empty type to the model.
        const std::string type = index > 0 && index < static_cast<int>(mActionTypes.size()) ? mActionTypes[index] : "";
        // The two callbacks let the model ask for a destination without knowing about windows.
        // Each runs a modal window on top of this one and returns true only if it was closed with
        // OK.
        mModel.ChooseActionType(
            type, [this](CosObj action, PDDoc doc) { return RunGoToPageDialog(this, action, doc); },
            [this](CosObj action, PDDoc doc) { return RunGoToRemoteDialog(this, action, doc); });
        // The list shows the action the mark now has.
        int shown = 0;
        // The mark's action is read back from the model because it need not be the type just
        // picked, for instance after a destination was not confirmed.
        const ASAtom now = mModel.ActionType();
        for (std::size_t i = 1; i < mActionTypes.size(); ++i)
            if (now != ASAtomNull && vq::hft::VqASAtomFromString(mActionTypes[i].c_str()) == now)
                shown = static_cast<int>(i);
        Select(kIdAction, shown);
        if (wxWindow* w = Item(kIdAction); w && w->IsEnabled())
            w->SetFocus();
    }

    // Not owned; handed to DesignDialogClosed when the window finishes.
    wxWindow* mParent;
    // Held by reference, so the profiles model must outlive this window, which stays open after
    // OpenMarkDesignDialog has returned.
    CProfilesModel& mProfiles;
    // Decides which pair of calls the profiles model gets: added or add cancelled, or else edited
    // or edit cancelled.
    bool mNew;
    CMarkDesignModel mModel;
    std::vector<std::string> mFonts;
    // The action type behind each entry of the action list, with an empty string for None at index
    // 0.
    std::vector<std::string> mActionTypes;
    bool mClosed = false;
    bool mChecking = false;
};

// ---- The destination dialogs -------------------------------------------

const char* const kFitNames[] = {"Inherit zoom", "Zoom",          "Fit width",          "Fit height",
                                 "Fit page",     "Fit visible",   "Fit rectangle",      "Fit bounding width",
                                 "Fit bounding height"};

// The list and zoom ids are the same as in the remote layout, so one class can handle both; only
// the page field has an id of its own in each.
constexpr ControlTemplate kGoToControls[] = {
    {-1, ControlKind::Label, "&Page number:", {7, 9, 56, 8}, kStyleNone},
    {kIdDestPage, ControlKind::Edit, "", {66, 7, 40, 13}, kStyleNumber},
    {-1, ControlKind::Label, "&Magnification:", {7, 27, 56, 8}, kStyleNone},
    {kIdDestFit, ControlKind::DropDownList, "", {66, 25, 90, 14}, kStyleNone},
    {kIdDestZoom, ControlKind::Edit, "", {160, 25, 30, 13}, kStyleNone},
    {-1, ControlKind::Label, "%", {193, 27, 10, 8}, kStyleNone},
    {kIdOk, ControlKind::DefaultButton, "OK", {100, 48, 50, 14}, kStyleNone},
    {kIdCancel, ControlKind::Button, "Cancel", {154, 48, 50, 14}, kStyleNone},
};
constexpr DialogTemplate kGoToTemplate = {120, "Go To Page", "Tahoma", 8, 212, 68, kDialogModalFrame | kDialogSysMenu,
                                          kGoToControls, std::size(kGoToControls)};

// The file row pushes everything below it down by 18 units: the page field goes from 7 to 25, the
// buttons from 48 to 66 and the height from 68 to 86.
constexpr ControlTemplate kRemoteControls[] = {
    {-1, ControlKind::Label, "&Filename:", {7, 9, 56, 8}, kStyleNone},
    {kIdDestFile, ControlKind::Edit, "", {66, 7, 120, 13}, kStyleNone},
    {kIdDestBrowse, ControlKind::Button, "...", {190, 6, 16, 14}, kStyleNone},
    {-1, ControlKind::Label, "&Page number:", {7, 27, 56, 8}, kStyleNone},
    {kIdDestRemotePage, ControlKind::Edit, "", {66, 25, 40, 13}, kStyleNumber},
    {-1, ControlKind::Label, "&Magnification:", {7, 45, 56, 8}, kStyleNone},
    {kIdDestFit, ControlKind::DropDownList, "", {66, 43, 90, 14}, kStyleNone},
    {kIdDestZoom, ControlKind::Edit, "", {160, 43, 30, 13}, kStyleNone},
    {-1, ControlKind::Label, "%", {193, 45, 10, 8}, kStyleNone},
    {kIdOk, ControlKind::DefaultButton, "OK", {100, 66, 50, 14}, kStyleNone},
    {kIdCancel, ControlKind::Button, "Cancel", {154, 66, 50, 14}, kStyleNone},
};
constexpr DialogTemplate kRemoteTemplate = {121, "Go To Remote", "Tahoma", 8, 212, 86,
                                            kDialogModalFrame | kDialogSysMenu, kRemoteControls,
                                            std::size(kRemoteControls)};

// Edits the destination of one action, in this document or in another file. The action is read
// when the window opens and written only on OK, so Cancel leaves it as it was.
class CDestinationDlg : public CMarkDialogBase {
public:
    CDestinationDlg(bool remote, CosObj action, PDDoc doc)
        : CMarkDialogBase(remote ? kRemoteTemplate : kGoToTemplate), mRemote(remote), mAction(action), mDoc(doc)
    {
    }
    // Gives messages back to the window that was their parent before, normally the design window
    // this one was opened from.
    ~CDestinationDlg() override { marks::SetMessageParent(mPreviousParent); }

protected:
    bool OnInitDialog() override
    {
        // The old parent must be saved before it is replaced, or the destructor could not restore
        // it.
        mPreviousParent = marks::GetMessageParent();
        marks::SetMessageParent(this);
        Fill(kIdDestFit, {std::begin(kFitNames), std::end(kFitNames)});
        mFields = ReadDestination(mAction, mDoc, mRemote);
        SetText(mRemote ? kIdDestRemotePage : kIdDestPage, mFields.page);
        Select(kIdDestFit, mFields.fit);
        SetText(kIdDestZoom, mFields.zoom);
        if (mRemote)
            SetText(kIdDestFile, mFields.file);
        // Entry 1 of the list is Zoom, the only one that uses a percentage, so the zoom field is
        // open for that entry alone. The line after the binding sets the same state for the value
        // first shown.
        if (wxWindow* w = Item(kIdDestFit))
            w->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { EnableItem(kIdDestZoom, Selection(kIdDestFit) == 1); });
        EnableItem(kIdDestZoom, mFields.fit == 1);
        // The local layout has no such button, so there the handler is never called.
        Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Browse(); }, WxId(kIdDestBrowse));
        return true;
    }

    void OnOK() override
    {
        mFields.page = Text(mRemote ? kIdDestRemotePage : kIdDestPage);
        mFields.fit = std::max(0, Selection(kIdDestFit));
        mFields.zoom = Text(kIdDestZoom);
        if (mRemote)
            mFields.file = Text(kIdDestFile);
        // Checks and writes in one call. If it refuses, the window stays open with the focus on
        // the bad field, and mFields is collected anew on the next OK.
        const DesignCheck check = WriteDestination(mFields, mAction, mDoc, mRemote);
        if (!check.ok) {
            Refuse(check);
            return;
        }
        // The two Run functions compare the modal result with this id to tell OK from Cancel.
        EndDialog(kIdOk);
    }

private:
    void Browse()
    {
        const AVFileDialogRec dialog{sizeof(AVFileDialogRec), 0, 1, 0, nullptr, nullptr, "PDF files (*.pdf)|*.pdf||"};
        try {
            // The name is put into the field before its memory is released; a cancelled choice
            // returns null and changes nothing.
            if (char* chosen = vq::hft::VqAVAppChooseFile(&dialog)) {
                SetText(kIdDestFile, chosen);
                vq::hft::VqASMemFree(chosen);
            }
        } catch (const CVqException&) {
        }
    }

    bool mRemote;
    CosObj mAction;
    PDDoc mDoc;
    DestinationFields mFields;
    wxWindow* mPreviousParent = nullptr;
};

}  // namespace

void OpenMarkDesignDialog(wxWindow* parent, CProfilesModel& model, CMarkItem* mark, bool isNew)
{
    // Without a mark to edit or a running wx application nothing opens, and the profiles model is
    // not told anything.
    if (!mark || !mark->Mark() || !wxTheApp)
        return;
    // No one keeps this pointer once the window is open: Finish destroys the window after Save or
    // Cancel.
    auto* dialog = new CMarkDesignDlg(parent, model, mark, isNew);
    // If the window cannot be created, the edit is reported as cancelled, so the profiles model
    // does not wait for an answer that would never come.
    if (!dialog->Open()) {
        dialog->Destroy();
        if (isNew)
            model.OnMarkAddCancelled();
        else
            model.OnMarkEditCancelled();
    }
}

bool RunGoToPageDialog(wxWindow* parent, CosObj action, PDDoc doc)
{
    // Being modal, the window can live on the stack; when the function returns, its destructor
    // restores the message parent.
    CDestinationDlg dialog(false, action, doc);
    return dialog.RunModal(parent) == kIdOk;
}

bool RunGoToRemoteDialog(wxWindow* parent, CosObj action, PDDoc doc)
{
    // The first argument selects the layout with the file name, and with it the remote form in
    // which the destination is read and written.
    CDestinationDlg dialog(true, action, doc);
    return dialog.RunModal(parent) == kIdOk;
}

}  // namespace watermarks
