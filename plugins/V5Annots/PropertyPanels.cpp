/*
 * Builds the pages of an annotation's properties sheet from control tables and ties their controls
 * to presenters. AddPropertyPages finds or makes the pages for a sheet, gives them the annotation
 * and hands them to the host. From then on a control's event goes to the presenter inside Guarded,
 * and Show or the enabling methods copy the presenter's state back to the controls. While an
 * appearance page loads, mLoading keeps the handlers that test it from taking loaded values for
 * edits. The pages are held by weak references in one process-wide Tabs, which DestroyPropertyTabs
 * empties.
 */
#include "plugins/V5Annots/PropertyPanels.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>

#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/clrpicker.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/weakref.h>

#include "Libraries/ZURid/Utilities/ui/CBPTabCtrl.h"
#include "core/hft/VqHFTCall.h"
#include "platform/ui/VqUiSpinArrows.h"
#include "plugins/Shared/PlugInShell.h"
#include "plugins/V5Annots/AnnotProperties.h"
#include "plugins/V5Annots/AnnotsHooks.h"
#include "platform/ui/VqUiIds.h"
#include "plugins/Shared/PlugInShellUi.h"

namespace v5annots {

namespace {

using namespace vq::ui;
using G = CVqObjPropsTabTextGeneralDlg;
using T = CVqObjPropsTabTextAppearanceDlg;
using S = CVqObjPropsTabShapeAppearanceDlg;

// Captions carry the id -1 because no code looks them up; a control that is filled, hidden or
// enabled later needs an id of its own. The last three rows start hidden and Show reveals them for
// an attachment.
constexpr ControlTemplate kGeneralControls[] = {
    {-1, ControlKind::Label, "&Author:", {10, 12, 50, 8}, kStyleNone},
    {G::kAuthor, ControlKind::Edit, "", {64, 10, 180, 12}, kStyleNone},
    {-1, ControlKind::Label, "&Subject:", {10, 32, 50, 8}, kStyleNone},
    {G::kSubject, ControlKind::Edit, "", {64, 30, 180, 12}, kStyleNone},
    {-1, ControlKind::Label, "&Modified:", {10, 52, 50, 8}, kStyleNone},
    {G::kModified, ControlKind::Label, "", {64, 52, 180, 8}, kStyleNone},
    {G::kName, ControlKind::Label, "&Name:", {10, 76, 234, 8}, kStyleHidden},
    {G::kDescriptionLabel, ControlKind::Label, "&Description:", {10, 94, 80, 8}, kStyleHidden},
    {G::kDescription, ControlKind::Edit, "", {10, 106, 234, 60}, kStyleHidden | kStyleMultiLine},
};
constexpr DialogTemplate kGeneralTemplate = {G::kTemplate, "", "Tahoma", 8, 259, 219, kDialogChild,
                                             kGeneralControls, std::size(kGeneralControls)};

// The rows from "Style:" down start hidden, and Show reveals them together when the presenter
// reports a border. Custom rows have no ready-made control: CreateCustomControl makes them, as
// spin arrows or a colour button according to the id.
constexpr ControlTemplate kTextControls[] = {
    {-1, ControlKind::Label, "&Color:", {10, 12, 60, 8}, kStyleNone},
    {T::kColor, ControlKind::Custom, "", {74, 9, 50, 14}, kStyleNone},
    {-1, ControlKind::Label, "&Opacity:", {10, 34, 60, 8}, kStyleNone},
    {T::kSlider, ControlKind::Slider, "", {72, 31, 120, 14}, kStyleNone},
    {T::kOpacity, ControlKind::Edit, "", {196, 32, 28, 12}, kStyleNumber},
    {-1, ControlKind::Label, "%", {228, 34, 10, 8}, kStyleNone},
    {T::kStyleLabel, ControlKind::Label, "Style:", {10, 58, 60, 8}, kStyleHidden},
    {T::kStyle, ControlKind::DropDownList, "", {74, 56, 100, 14}, kStyleHidden},
    {T::kThicknessLabel, ControlKind::Label, "&Thickness:", {10, 80, 60, 8}, kStyleHidden},
    {T::kThickness, ControlKind::Edit, "", {74, 78, 30, 12}, kStyleHidden | kStyleNumber},
    {T::kSpin, ControlKind::Custom, "", {105, 78, 24, 12}, kStyleHidden},
    {T::kBorderColorLabel, ControlKind::Label, "Border Color:", {10, 102, 60, 8}, kStyleHidden},
    {T::kBorderColor, ControlKind::Custom, "", {74, 99, 50, 14}, kStyleHidden},
};
constexpr DialogTemplate kTextTemplate = {T::kTemplate, "", "Tahoma", 8, 259, 219, kDialogChild, kTextControls,
                                          std::size(kTextControls)};

// The ink, line and square pages share one layout; each template has the
// rows of its kind.
constexpr ControlTemplate kInkControls[] = {
    {-1, ControlKind::Label, "&Thickness:", {10, 12, 60, 8}, kStyleNone},
    {S::kThickness, ControlKind::Edit, "", {74, 10, 30, 12}, kStyleNumber},
    {S::kSpin, ControlKind::Custom, "", {105, 10, 24, 12}, kStyleNone},
    {-1, ControlKind::Label, "&Color:", {10, 34, 60, 8}, kStyleNone},
    {S::kColor, ControlKind::Custom, "", {74, 31, 50, 14}, kStyleNone},
    {-1, ControlKind::Label, "&Opacity:", {10, 56, 60, 8}, kStyleNone},
    {S::kSlider, ControlKind::Slider, "", {72, 53, 120, 14}, kStyleNone},
    {S::kOpacity, ControlKind::Edit, "", {196, 54, 28, 12}, kStyleNumber},
    {-1, ControlKind::Label, "%", {228, 56, 10, 8}, kStyleNone},
};
// A row can be left out of a template without touching the page class, because its code tests each
// looked-up control for null. The ink table, for one, has no style list and no fill row.
constexpr ControlTemplate kSquareControls[] = {
    {-1, ControlKind::Label, "Style:", {10, 12, 60, 8}, kStyleNone},
    {S::kStyle, ControlKind::DropDownList, "", {74, 10, 100, 14}, kStyleNone},
    {-1, ControlKind::Label, "&Thickness:", {10, 34, 60, 8}, kStyleNone},
    {S::kThickness, ControlKind::Edit, "", {74, 32, 30, 12}, kStyleNumber},
    {S::kSpin, ControlKind::Custom, "", {105, 32, 24, 12}, kStyleNone},
    {-1, ControlKind::Label, "&Color:", {10, 56, 60, 8}, kStyleNone},
    {S::kColor, ControlKind::Custom, "", {74, 53, 50, 14}, kStyleNone},
    {S::kFill, ControlKind::CheckBox, "&Fill color:", {10, 78, 60, 10}, kStyleNone},
    {S::kFillColor, ControlKind::Custom, "", {74, 75, 50, 14}, kStyleNone},
    {-1, ControlKind::Label, "&Opacity:", {10, 100, 60, 8}, kStyleNone},
    {S::kSlider, ControlKind::Slider, "", {72, 97, 120, 14}, kStyleNone},
    {S::kOpacity, ControlKind::Edit, "", {196, 98, 28, 12}, kStyleNumber},
    {-1, ControlKind::Label, "%", {228, 100, 10, 8}, kStyleNone},
};
// The rows for the two line endings are found in this table alone; OnInitDialog fills both lists
// with the same labels.
constexpr ControlTemplate kLineControls[] = {
    {-1, ControlKind::Label, "Start:", {10, 12, 60, 8}, kStyleNone},
    {S::kStart, ControlKind::DropDownList, "", {74, 10, 100, 14}, kStyleNone},
    {-1, ControlKind::Label, "End:", {10, 32, 60, 8}, kStyleNone},
    {S::kEnd, ControlKind::DropDownList, "", {74, 30, 100, 14}, kStyleNone},
    {-1, ControlKind::Label, "Style:", {10, 52, 60, 8}, kStyleNone},
    {S::kStyle, ControlKind::DropDownList, "", {74, 50, 100, 14}, kStyleNone},
    {-1, ControlKind::Label, "&Thickness:", {10, 74, 60, 8}, kStyleNone},
    {S::kThickness, ControlKind::Edit, "", {74, 72, 30, 12}, kStyleNumber},
    {S::kSpin, ControlKind::Custom, "", {105, 72, 24, 12}, kStyleNone},
    {-1, ControlKind::Label, "&Color:", {10, 96, 60, 8}, kStyleNone},
    {S::kColor, ControlKind::Custom, "", {74, 93, 50, 14}, kStyleNone},
    {S::kFill, ControlKind::CheckBox, "&Fill color:", {10, 118, 60, 10}, kStyleNone},
    {S::kFillColor, ControlKind::Custom, "", {74, 115, 50, 14}, kStyleNone},
    {-1, ControlKind::Label, "&Opacity:", {10, 140, 60, 8}, kStyleNone},
    {S::kSlider, ControlKind::Slider, "", {72, 137, 120, 14}, kStyleNone},
    {S::kOpacity, ControlKind::Edit, "", {196, 138, 28, 12}, kStyleNumber},
    {-1, ControlKind::Label, "%", {228, 140, 10, 8}, kStyleNone},
};
// This number and the two below are written out because one class serves all three templates and
// so has no kTemplate constant as the text pages do.
constexpr DialogTemplate kLineTemplate = {1072, "", "Tahoma", 8, 259, 219, kDialogChild, kLineControls,
                                          std::size(kLineControls)};
constexpr DialogTemplate kSquareTemplate = {1073, "", "Tahoma", 8, 259, 219, kDialogChild, kSquareControls,
                                            std::size(kSquareControls)};
constexpr DialogTemplate kInkTemplate = {1074, "", "Tahoma", 8, 259, 219, kDialogChild, kInkControls,
                                         std::size(kInkControls)};

// ButtonColor holds red, green and blue, so an alpha value in a wxColour is dropped on the way
// back.
wxColour ToColour(ButtonColor c) { return wxColour(c.red, c.green, c.blue); }
ButtonColor FromColour(const wxColour& c) { return {c.Red(), c.Green(), c.Blue()}; }

// Serves the text page as well as the shape pages: kSpin is 1040 in both classes, so the one test
// against S::kSpin covers both. Any other custom id becomes a colour button, so a new kind of
// custom control needs its own branch before that. The parent window owns the result.
wxWindow* MakeCustom(wxWindow* parent, const ControlTemplate& control, const wxRect& rect, int spinMax)
{
    if (control.id == S::kSpin) {
        auto* spin = new vq::ui::SpinArrows(parent, WxId(control.id), rect.GetPosition(), rect.GetSize(), wxSP_VERTICAL);
        // The upper limit comes from the page: 12 for the text page's border, 40 for the shapes'
        // thickness.
        spin->SetRange(0, spinMax);
        return spin;
    }
    // The toolkit's colour button; its chooser offers further colours.
    return new wxColourPickerCtrl(parent, WxId(control.id), *wxBLACK, rect.GetPosition(), rect.GetSize());
}

using plugshell::ControlOf;

// Entries are added in the order of their style numbers, so a list position is the style itself
// and needs no table to translate it. Count must not exceed the styles that BorderStyleLabel
// knows.
void FillStyles(wxChoice* choice, int count)
{
    // The ink page has no style list and arrives here with null.
    if (!choice)
        return;
    for (int i = 0; i < count; ++i)
        choice->Append(wxString::FromUTF8(BorderStyleLabel(i)));
}

// Reads the leading decimal number: "12" gives 12, "12pt" also 12, while an empty box, plain
// letters or a missing control give 0. Callers therefore can't tell an empty box from a typed 0.
int IntOf(wxTextCtrl* edit)
{
    return edit ? static_cast<int>(std::strtol(edit->GetValue().utf8_string().c_str(), nullptr, 10)) : 0;
}

// Events reach the core; its errors end the event there, the page showing
// what it has.
template <class F>
void Guarded(F&& f)
{
    // Catches CVqException alone; an exception of another type still leaves the event handler. The
    // callers that refresh the page do so after this returns, so they run after a failure too.
    try {
        f();
    } catch (const CVqException&) {
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// General

bool CVqObjPropsTabTextGeneralDlg::Create() { return CreateFromTemplate(Parent(), kGeneralTemplate); }

// Binds the three edit boxes so that a text is handed over when its box loses the focus, not at
// each keystroke. The member pointer names the presenter method for the box, which lets one lambda
// serve all three.
bool CVqObjPropsTabTextGeneralDlg::OnInitDialog()
{
    auto onLeave = [this](int id, void (GeneralPagePresenter::*left)(const std::string&)) {
        if (auto* edit = ControlOf<wxTextCtrl>(*this, id))
            edit->Bind(wxEVT_KILL_FOCUS, [this, edit, left](wxFocusEvent& e) {
                // Lets the toolkit's own focus handling run as well; a text control needs it to
                // finish losing the focus.
                e.Skip();
                // With no annotation bound there is nothing to write to, so the typed text is not
                // passed on and the Show below puts the presenter's value back.
                if (vq::hft::VqCosObjGetType(mPresenter.Annot()) != CosNull)
                    Guarded([&] { (mPresenter.*left)(edit->GetValue().utf8_string()); });
                // Reloads the page from the presenter, so the boxes show what it holds after the
                // edit and not merely what was typed.
                Show();
            });
    };
    onLeave(kAuthor, &GeneralPagePresenter::AuthorLeft);
    onLeave(kSubject, &GeneralPagePresenter::SubjectLeft);
    onLeave(kDescription, &GeneralPagePresenter::DescriptionLeft);
    return true;
}

// Show stays outside the guard so that the page is refreshed even when the presenter fails part
// way.
void CVqObjPropsTabTextGeneralDlg::SetAnnot(CosObj annot)
{
    Guarded([&] { mPresenter.SetAnnot(annot); });
    Show();
}

// Copies the presenter's fields to the controls. ChangeValue is used since, unlike SetValue, it
// sends no text event.
void CVqObjPropsTabTextGeneralDlg::Show()
{
    const GeneralFields& f = mPresenter.Fields();
    // Tries the id as an edit box first and then as a label, so the caller needn't know that the
    // modified date and the name are labels.
    auto text = [this](int id, const std::string& value) {
        if (auto* edit = ControlOf<wxTextCtrl>(*this, id))
            edit->ChangeValue(wxString::FromUTF8(value));
        else if (auto* label = ControlOf<wxStaticText>(*this, id))
            label->SetLabel(wxString::FromUTF8(value));
    };
    text(kAuthor, f.author);
    text(kSubject, f.subject);
    text(kModified, f.modified);
    text(kName, f.name);
    text(kDescription, f.description);
    // The name and the description with its caption belong to attachments; for other annotations
    // the rows are hidden again, as the same page may have shown an attachment before.
    for (int id : {kName, kDescription, kDescriptionLabel})
        if (wxWindow* w = Item(id))
            w->Show(f.attachment);
    // The modified date is missing here because it is a label and takes no input.
    for (int id : {kAuthor, kSubject, kDescription})
        if (wxWindow* w = Item(id))
            w->Enable(mPresenter.Editable());
}

// Any value but zero makes the page editable. Show then reloads the texts too, so text typed but
// not yet handed over is replaced by the presenter's value.
void CVqObjPropsTabTextGeneralDlg::NotifyPanel(ASInt32 value)
{
    mPresenter.SetEditable(value != 0);
    Show();
}

// ---------------------------------------------------------------------------
// Text appearance

bool CVqObjPropsTabTextAppearanceDlg::Create() { return CreateFromTemplate(Parent(), kTextTemplate); }

// The limit of 12 applies to the arrows; a number typed into the thickness box goes to the
// presenter as it is.
wxWindow* CVqObjPropsTabTextAppearanceDlg::CreateCustomControl(wxWindow* parent, const ControlTemplate& control,
                                                               const wxRect& rect)
{
    return MakeCustom(parent, control, rect, 12);
}

// Wires the controls to the presenter once, when the page is made. The handlers read mPresenter at
// the time of the event, so they stay right when SetAnnot binds the page to another annotation.
bool CVqObjPropsTabTextAppearanceDlg::OnInitDialog()
{
    // Seven entries give the positions 0 to 6, the range to which Show clamps the style; change
    // both together.
    FillStyles(ControlOf<wxChoice>(*this, kStyle), 7);
    if (auto* slider = ControlOf<wxSlider>(*this, kSlider)) {
        slider->SetRange(0, 100);
        // This event comes when a move of the slider is finished, not at each step of a drag, so
        // one drag causes one change of opacity. Show then brings the number box in line.
        slider->Bind(wxEVT_SCROLL_CHANGED, [this, slider](wxScrollEvent&) {
            Guarded([&] { mPresenter.SliderReleased(slider->GetValue()); });
            Show();
        });
    }
    if (auto* opacity = ControlOf<wxTextCtrl>(*this, kOpacity))
        opacity->Bind(wxEVT_TEXT, [this, opacity](wxCommandEvent&) {
            // Show writes this same box, and the flag keeps such a write from being handled as
            // typing.
            if (mLoading)
                return;
            Guarded([&] { mPresenter.OpacityTextChanged(opacity->GetValue().utf8_string()); });
            Show();
        });
    // No Show is needed afterwards, as the button already displays the colour just picked.
    if (auto* color = ControlOf<wxColourPickerCtrl>(*this, kColor))
        color->Bind(wxEVT_COLOURPICKER_CHANGED, [this](wxColourPickerEvent& e) {
            Guarded([&] { mPresenter.ColorChanged(FromColour(e.GetColour())); });
        });
    if (auto* border = ControlOf<wxColourPickerCtrl>(*this, kBorderColor))
        border->Bind(wxEVT_COLOURPICKER_CHANGED, [this](wxColourPickerEvent& e) {
            Guarded([&] { mPresenter.BorderColorChanged(FromColour(e.GetColour())); });
        });
    // Style and thickness go to the presenter as a pair, so a change of either sends the current
    // state of both. The lambda captures just the page and is copied into the two handlers below.
    auto border = [this] {
        if (mLoading)
            return;
        auto* style = ControlOf<wxChoice>(*this, kStyle);
        Guarded([&] {
            // GetSelection gives -1 when nothing is selected; max turns that into style 0. A
            // missing list counts as 0 too.
            mPresenter.BorderChanged(style ? std::max(style->GetSelection(), 0) : 0,
                                     IntOf(ControlOf<wxTextCtrl>(*this, kThickness)));
        });
    };
    if (auto* style = ControlOf<wxChoice>(*this, kStyle))
        style->Bind(wxEVT_CHOICE, [border](wxCommandEvent&) { border(); });
    if (auto* thickness = ControlOf<wxTextCtrl>(*this, kThickness))
        thickness->Bind(wxEVT_TEXT, [border](wxCommandEvent&) { border(); });
    if (auto* spin = ControlOf<vq::ui::SpinArrows>(*this, kSpin))
        spin->Bind(wxEVT_SPIN, [this, spin](wxSpinEvent&) {
            // SetValue, not ChangeValue: the text event it sends runs the thickness handler above,
            // and that is how a click on the arrows reaches the presenter.
            if (auto* thickness = ControlOf<wxTextCtrl>(*this, kThickness))
                thickness->SetValue(wxString::Format("%d", spin->GetValue()));
        });
    return true;
}

void CVqObjPropsTabTextAppearanceDlg::SetAnnot(CosObj annot)
{
    Guarded([&] { mPresenter.SetAnnot(annot); });
    Show();
}

// Loads the presenter's fields into the controls with mLoading set, and finishes with the enabled
// state. It also runs in the middle of typing, from the opacity box's own handler, so it must
// disturb that box as little as possible.
void CVqObjPropsTabTextAppearanceDlg::Show()
{
    mLoading = true;
    const TextFields& f = mPresenter.Fields();
    if (auto* color = ControlOf<wxColourPickerCtrl>(*this, kColor))
        color->SetColour(ToColour(f.color));
    if (auto* slider = ControlOf<wxSlider>(*this, kSlider))
        slider->SetValue(f.opacity);
    // The text is replaced only when it differs, because replacing it would move the caret. If "5"
    // is typed and the presenter keeps "5", the box is left alone and the next digit lands behind
    // it.
    if (auto* opacity = ControlOf<wxTextCtrl>(*this, kOpacity); opacity && opacity->GetValue().utf8_string() != f.opacityText)
        opacity->ChangeValue(wxString::FromUTF8(f.opacityText));
    for (int id : {kStyleLabel, kThicknessLabel, kStyle, kThickness, kSpin, kBorderColorLabel, kBorderColor})
        if (wxWindow* w = Item(id))
            w->Show(f.borderShown);
    // Without a border the controls are hidden and keep their old contents; they are loaded again
    // the next time a border is shown.
    if (f.borderShown) {
        if (auto* style = ControlOf<wxChoice>(*this, kStyle))
            style->SetSelection(std::clamp(f.style, 0, 6));
        if (auto* thickness = ControlOf<wxTextCtrl>(*this, kThickness))
            thickness->ChangeValue(wxString::Format("%d", f.thickness));
        if (auto* spin = ControlOf<vq::ui::SpinArrows>(*this, kSpin))
            spin->SetValue(f.thickness);
        if (auto* border = ControlOf<wxColourPickerCtrl>(*this, kBorderColor))
            border->SetColour(ToColour(f.borderColor));
    }
    EnableInputs();
    mLoading = false;
}

void CVqObjPropsTabTextAppearanceDlg::EnableInputs()
{
    for (int id : {kSlider, kOpacity, kColor})
        if (wxWindow* w = Item(id))
            w->Enable(mPresenter.Editable());
}

// Switches the inputs without reloading the values, so what stands in the boxes remains.
void CVqObjPropsTabTextAppearanceDlg::NotifyPanel(ASInt32 value)
{
    mPresenter.SetEditable(value != 0);
    EnableInputs();
}

// ---------------------------------------------------------------------------
// Ink, line and square appearance

CVqObjPropsTabShapeAppearanceDlg::CVqObjPropsTabShapeAppearanceDlg(ShapePageKind kind, wxWindow* sheet)
    : CBPTabPanel(sheet), mPresenter(kind)
{
}

// Chooses the layout by the presenter's kind, so the kind has to be settled in the constructor.
// Square leaves the switch and takes the last return, which also gives the function a result on
// every path.
bool CVqObjPropsTabShapeAppearanceDlg::Create()
{
    switch (mPresenter.Kind()) {
    case ShapePageKind::Ink:
        return CreateFromTemplate(Parent(), kInkTemplate);
    case ShapePageKind::Line:
        return CreateFromTemplate(Parent(), kLineTemplate);
    case ShapePageKind::Square:
        break;
    }
    return CreateFromTemplate(Parent(), kSquareTemplate);
}

// The limit of 40 matches the clamp in ReadControls, so the arrows can't give a value that would
// be cut there.
wxWindow* CVqObjPropsTabShapeAppearanceDlg::CreateCustomControl(wxWindow* parent, const ControlTemplate& control,
                                                                const wxRect& rect)
{
    return MakeCustom(parent, control, rect, 40);
}

// Fills the lists and binds whichever controls the page's template has; lookups that find nothing
// are skipped. The square page offers nine styles, the line page seven, and the ink page has no
// list to fill.
bool CVqObjPropsTabShapeAppearanceDlg::OnInitDialog()
{
    FillStyles(ControlOf<wxChoice>(*this, kStyle), mPresenter.Kind() == ShapePageKind::Square ? 9 : 7);
    for (int id : {kStart, kEnd})
        if (auto* ending = ControlOf<wxChoice>(*this, id))
            for (int i = 0; i < kLineEndingCount; ++i)
                ending->Append(wxString::FromUTF8(LineEndingLabel(i)));

    // Every event reads the controls into the fields first.
    auto on = [this](wxWindow* w, auto type, void (ShapePagePresenter::*event)()) {
        // The handler takes its event by auto&, so one lambda serves text, choice, colour and
        // check box events. Controls are read before the presenter's method runs, since these
        // methods take no arguments and must find the new values in the fields. The enabled state
        // comes last because the event may have changed it, as ticking the fill box can.
        if (w)
            w->Bind(type, [this, event](auto&) {
                if (mLoading)
                    return;
                ReadControls();
                Guarded([&] { (mPresenter.*event)(); });
                EnableControls(false);
            });
    };
    on(Item(kThickness), wxEVT_TEXT, &ShapePagePresenter::ThicknessChanged);
    on(Item(kStyle), wxEVT_CHOICE, &ShapePagePresenter::StyleChanged);
    on(Item(kStart), wxEVT_CHOICE, &ShapePagePresenter::EndingsChanged);
    on(Item(kEnd), wxEVT_CHOICE, &ShapePagePresenter::EndingsChanged);
    on(Item(kColor), wxEVT_COLOURPICKER_CHANGED, &ShapePagePresenter::ColorChanged);
    on(Item(kFillColor), wxEVT_COLOURPICKER_CHANGED, &ShapePagePresenter::FillColorChanged);
    on(Item(kFill), wxEVT_CHECKBOX, &ShapePagePresenter::FillBoxClicked);
    // Bound apart from the others because its presenter method takes the number and answers
    // whether it was accepted.
    if (auto* opacity = ControlOf<wxTextCtrl>(*this, kOpacity))
        opacity->Bind(wxEVT_TEXT, [this, opacity](wxCommandEvent&) {
            if (mLoading)
                return;
            ReadControls();
            const int percent = IntOf(opacity);
            bool accepted = false;
            Guarded([&] { accepted = mPresenter.OpacityEdited(percent); });
            // The slider follows accepted numbers only. If the presenter throws, accepted is still
            // false and the slider stays where it was.
            if (auto* slider = ControlOf<wxSlider>(*this, kSlider); slider && accepted)
                slider->SetValue(percent);
        });
    if (auto* slider = ControlOf<wxSlider>(*this, kSlider)) {
        slider->SetRange(0, 100);
        // Pending contents of the other controls are read first. That takes the opacity from the
        // number box, still the old one, so the slider's value is passed to the presenter
        // afterwards, and Show then updates the box.
        slider->Bind(wxEVT_SCROLL_CHANGED, [this, slider](wxScrollEvent&) {
            ReadControls();
            Guarded([&] { mPresenter.SliderReleased(slider->GetValue()); });
            Show();
        });
    }
    if (auto* spin = ControlOf<vq::ui::SpinArrows>(*this, kSpin))
        spin->Bind(wxEVT_SPIN, [this, spin](wxSpinEvent&) {
            // The text event that SetValue sends leads to ThicknessChanged; the arrows have no
            // call to the presenter of their own.
            if (auto* thickness = ControlOf<wxTextCtrl>(*this, kThickness))
                thickness->SetValue(wxString::Format("%d", spin->GetValue()));
        });
    return true;
}

// Copies the controls into the presenter's fields without telling it of a change; the handlers do
// that next. Lists, colours and the fill box that the template lacks leave their fields untouched.
void CVqObjPropsTabShapeAppearanceDlg::ReadControls()
{
    ShapeFields& f = mPresenter.EditFields();
    // A typed 99 is stored as 40, a negative number or an empty box as 0. The box itself is not
    // rewritten here, so typing isn't interrupted.
    f.thickness = std::clamp(IntOf(ControlOf<wxTextCtrl>(*this, kThickness)), 0, 40);
    // As on the text page, an empty selection of -1 is stored as 0, here and for both line
    // endings.
    if (auto* style = ControlOf<wxChoice>(*this, kStyle))
        f.style = std::max(style->GetSelection(), 0);
    if (auto* start = ControlOf<wxChoice>(*this, kStart))
        f.start = std::max(start->GetSelection(), 0);
    if (auto* end = ControlOf<wxChoice>(*this, kEnd))
        f.end = std::max(end->GetSelection(), 0);
    if (auto* color = ControlOf<wxColourPickerCtrl>(*this, kColor))
        f.color = FromColour(color->GetColour());
    if (auto* fill = ControlOf<wxCheckBox>(*this, kFill))
        f.fill = fill->GetValue();
    if (auto* fillColor = ControlOf<wxColourPickerCtrl>(*this, kFillColor))
        f.fillColor = FromColour(fillColor->GetColour());
    const int opacity = IntOf(ControlOf<wxTextCtrl>(*this, kOpacity));
    // Typing 150 leaves the earlier opacity in the field, while an empty box reads as 0, which is
    // in range and is stored.
    if (opacity >= 0 && opacity <= 100)
        f.opacity = opacity;
}

void CVqObjPropsTabShapeAppearanceDlg::SetAnnot(CosObj annot)
{
    Guarded([&] { mPresenter.SetAnnot(annot); });
    Show();
}

// Loads the fields into the controls, with mLoading set so that handlers don't read a half-loaded
// page back into those same fields.
void CVqObjPropsTabShapeAppearanceDlg::Show()
{
    mLoading = true;
    const ShapeFields& f = mPresenter.Fields();
    if (auto* thickness = ControlOf<wxTextCtrl>(*this, kThickness))
        thickness->ChangeValue(wxString::Format("%d", f.thickness));
    if (auto* spin = ControlOf<vq::ui::SpinArrows>(*this, kSpin))
        spin->SetValue(f.thickness);
    // Caps the style at the last entry of this page's list: with seven entries a style of 8
    // selects position 6, with nine it selects 8.
    if (auto* style = ControlOf<wxChoice>(*this, kStyle))
        style->SetSelection(std::min<int>(f.style, static_cast<int>(style->GetCount()) - 1));
    if (auto* start = ControlOf<wxChoice>(*this, kStart))
        start->SetSelection(f.start);
    if (auto* end = ControlOf<wxChoice>(*this, kEnd))
        end->SetSelection(f.end);
    if (auto* color = ControlOf<wxColourPickerCtrl>(*this, kColor))
        color->SetColour(ToColour(f.color));
    if (auto* fill = ControlOf<wxCheckBox>(*this, kFill))
        fill->SetValue(f.fill);
    if (auto* fillColor = ControlOf<wxColourPickerCtrl>(*this, kFillColor))
        fillColor->SetColour(ToColour(f.fillColor));
    if (auto* opacity = ControlOf<wxTextCtrl>(*this, kOpacity))
        opacity->ChangeValue(wxString::Format("%d", f.opacity));
    if (auto* slider = ControlOf<wxSlider>(*this, kSlider))
        slider->SetValue(f.opacity);
    EnableControls(false);
    mLoading = false;
}

// The presenter decides from its own state and forceOff; this method merely applies the answer.
// The fill colour has a separate one, so its button can be off while the other inputs are on.
void CVqObjPropsTabShapeAppearanceDlg::EnableControls(bool forceOff)
{
    const ShapeEnabled enabled = mPresenter.Enabled(forceOff);
    for (int id : {kStart, kEnd, kStyle, kColor, kThickness, kSpin, kOpacity, kSlider, kFill})
        if (wxWindow* w = Item(id))
            w->Enable(enabled.inputs);
    if (wxWindow* w = Item(kFillColor))
        w->Enable(enabled.fillColor);
}

void CVqObjPropsTabShapeAppearanceDlg::NotifyPanel(ASInt32 value)
{
    mPresenter.SetEditable(value != 0);
    EnableControls(false);
}

// ---------------------------------------------------------------------------
// The pages the handlers keep

namespace {

// Weak references, because the sheet's windows own the pages: when a page is destroyed its
// reference turns null by itself and can't dangle.
struct Tabs {
    wxWeakRef<CVqObjPropsTabTextGeneralDlg> general;
    wxWeakRef<CVqObjPropsTabTextAppearanceDlg> text;
    wxWeakRef<CVqObjPropsTabShapeAppearanceDlg> shapes[3];  // square, line, ink
};

// Created at the first call and shared by all sheets of the process, so at most one page of each
// sort is kept at a time.
Tabs& Kept()
{
    static Tabs tabs;
    return tabs;
}

// A page made once inside the sheet; the sheet's window owns it, so a
// sheet that closes takes it along and the next use makes it again.
template <class P, class... A>
P* Ensure(wxWeakRef<P>& kept, wxWindow* sheet, A... args)
{
    // A kept page is reused if its top-level window is this sheet, however deep inside it the page
    // sits. The sheet passed in must therefore be a top-level window itself, or no page would ever
    // match.
    if (kept && kept->GetParent() && wxGetTopLevelParent(kept.get()) == sheet)
        return kept.get();
    // A page that still lives in another sheet is destroyed before its successor is made.
    if (kept)
        kept->Destroy();
    auto* page = new P(args..., sheet);
    if (!page->Create()) {
        // The reference is not set for a page whose controls could not be created, so the next
        // call tries again.
        page->Destroy();
        return nullptr;
    }
    kept = page;
    return page;
}

}  // namespace

// Page 0 is the text appearance, 1 square, 2 line and 3 ink. Pages are filled with the annotation
// before the host gets them, and one that could not be made is left out while the other is still
// added.
void AddPropertyPages(void* sheet, CosObj annot, ASInt32 appearancePage)
{
    // Pages are windows: without the toolkit running (a host without
    // windows) the sheet gets none.
    auto* window = static_cast<wxWindow*>(sheet);
    if (!plugshell::CanMakeWindow(window))
        return;
    Tabs& tabs = Kept();
    CVqObjPropsTabTextGeneralDlg* general = Ensure(tabs.general, window);
    CBPTabPanel* appearance = nullptr;
    if (appearancePage == 0) {
        if (auto* text = Ensure(tabs.text, window)) {
            text->SetAnnot(annot);
            appearance = text;
        }
    } else {
        static constexpr ShapePageKind kKinds[] = {ShapePageKind::Square, ShapePageKind::Line, ShapePageKind::Ink};
        // Numbers outside 1 to 3 are pulled to the nearest end: 7 gives index 2, the ink page, and
        // -1 gives index 0, the square page.
        const int index = std::clamp(appearancePage, 1, 3) - 1;
        if (auto* shape = Ensure(tabs.shapes[index], window, kKinds[index])) {
            shape->SetAnnot(annot);
            appearance = shape;
        }
    }
    // Added ahead of the appearance page, so "General" reaches the host first.
    if (general) {
        general->SetAnnot(annot);
        vq::hft::VqAVObjPropsDlgAddPage(sheet, static_cast<wxWindow*>(general), "General");
    }
    if (appearance)
        vq::hft::VqAVObjPropsDlgAddPage(sheet, static_cast<wxWindow*>(appearance), "Appearance");
}

// Reaches the shape pages alone and skips those not made. The inputs are judged afresh at the next
// EnableControls(false), for instance when SetAnnot shows an annotation.
void DisablePropertyPages()
{
    for (auto& shape : Kept().shapes)
        if (shape)
            shape->EnableControls(true);
}

void DestroyPropertyTabs()
{
    // The pages' code leaves with the plug-in, so they go now; the sheet
    // first lets go of its tabs, whose windows these are.
    auto drop = [](wxWindow* page) {
        // The page was never made or has gone with its sheet.
        if (!page)
            return;
        // The tabs must be released before the page is destroyed, or the control would keep a
        // panel that no longer exists.
        if (auto* notebook = dynamic_cast<ZURID_NS::CBPTabCtrl*>(page->GetParent()))
            notebook->RemoveAllPanels();
        page->Destroy();
    };
    // Each reference is read just before its own drop, so a page that went along with an earlier
    // one arrives as null and isn't destroyed twice.
    Tabs& tabs = Kept();
    drop(tabs.general.get());
    drop(tabs.text.get());
    for (auto& shape : tabs.shapes)
        drop(shape.get());
    tabs = Tabs{};
}

}  // namespace v5annots
