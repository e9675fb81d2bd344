// Dialogs built from templates: ids and places of the controls, the modal
// run's results, and data exchange in both directions with its rejections.

#include "platform/ui/VqUiDialog.h"

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>

#include "platform/ui/VqUiMessageBox.h"
#include "platform/ui/VqUiServices.h"
#include "tests/gui/GuiTestSupport.h"

namespace {

using namespace vq::ui;

// The order of entries matters: kUntitledTemplate reuses the last two by offset, so OK and Cancel
// must stay at indexes 7 and 8. The group style on 1045 starts the radio group that 1046
// continues.
constexpr ControlTemplate kZoomControls[] = {
    {1000, ControlKind::Label, "&Zoom:", {7, 9, 30, 8}, kStyleNone},
    {1042, ControlKind::Edit, "", {40, 7, 60, 14}, kStyleNone},
    {1043, ControlKind::Edit, "", {40, 24, 60, 14}, kStyleNone},
    {1044, ControlKind::CheckBox, "&Keep", {7, 42, 60, 10}, kStyleNone},
    {1045, ControlKind::RadioButton, "&One", {7, 55, 40, 10}, kStyleGroup},
    {1046, ControlKind::RadioButton, "&Two", {50, 55, 40, 10}, kStyleNone},
    {1047, ControlKind::DropDownList, "", {7, 68, 60, 40}, kStyleNone},
    {kIdOk, ControlKind::DefaultButton, "OK", {20, 90, 50, 14}, kStyleNone},
    {kIdCancel, ControlKind::Button, "Cancel", {76, 90, 50, 14}, kStyleNone},
};
constexpr DialogTemplate kZoomTemplate = {290, "Set Zoom Level", "MS Shell Dlg", 8, 134, 110,
                                          kDialogModalFrame, kZoomControls, std::size(kZoomControls)};

class ZoomTemplateDialog : public TemplateDialog {
public:
    ZoomTemplateDialog() : TemplateDialog(kZoomTemplate) {}

    // These start values are chosen to show up in the controls: choice 1 marks the second radio
    // button, and size 2 lies just past the two list items, so nothing gets selected.
    double zoom = 100;
    int steps = 4;
    int keep = 1;
    int choice = 1;
    int size = 2;

protected:
    bool OnInitDialog() override
    {
        // The list has to be filled before UpdateData(false) copies the values into the controls,
        // because a selection can only name an item that is already there.
        auto* list = static_cast<wxChoice*>(Item(1047));
        list->Append("small");
        list->Append("large");
        UpdateData(false);
        return true;
    }
    // One routine serves both directions, and the dx object decides whether values go to the
    // controls or come back. The order of calls is also the order of checking: a bad zoom is
    // reported before the steps are looked at, and fields after a refusal keep their old values.
    void ExchangeData(DataExchange& dx) override
    {
        dx.RealRange(1042, zoom, 1, 6400);
        dx.IntegerRange(1043, steps, 0, 40);
        dx.Check(1044, keep);
        dx.Radio(1045, choice);
        dx.Selection(1047, size);
    }
};

using TemplateDialogTest = guitest::GuiTest;

TEST_F(TemplateDialogTest, ControlsTakeTheirIdsAndPlacesFromTheTemplate)
{
    auto* dialog = new ZoomTemplateDialog;
    ASSERT_TRUE(dialog->CreateFromTemplate(nullptr));
    // The expected pixels are worked out from the dialog's own base units, so the comparison holds
    // whatever font size the platform gives.
    const DialogBaseUnits base = dialog->BaseUnits();
    EXPECT_GT(base.x, 2);
    EXPECT_GT(base.y, 8);
    EXPECT_EQ(dialog->GetClientSize(), wxSize(UnitsToPixelsX(134, base), UnitsToPixelsY(110, base)));
    for (const ControlTemplate& c : kZoomControls) {
        SCOPED_TRACE(c.id);
        wxWindow* w = dialog->Item(c.id);
        ASSERT_NE(w, nullptr);
        const Rect px = UnitsToPixels(c.units, base);
        if (c.kind != ControlKind::Edit && c.kind != ControlKind::DropDownList)
            EXPECT_EQ(w->GetRect(), wxRect(px.x, px.y, px.width, px.height));
        else
            EXPECT_EQ(w->GetPosition(), wxPoint(px.x, px.y));  // the toolkit may keep a minimum height
    }
    EXPECT_EQ(dialog->GetTitle(), "Set Zoom Level");
}

TEST_F(TemplateDialogTest, ModalRunExchangesTheValuesBothWays)
{
    auto* dialog = new ZoomTemplateDialog;
    ASSERT_TRUE(dialog->CreateFromTemplate(nullptr));
    // The values are already in place before RunModal, so creating the dialog has run OnInitDialog
    // and its exchange.
    EXPECT_EQ(static_cast<wxTextCtrl*>(dialog->Item(1042))->GetValue(), "100");
    EXPECT_TRUE(static_cast<wxCheckBox*>(dialog->Item(1044))->GetValue());
    EXPECT_TRUE(static_cast<wxRadioButton*>(dialog->Item(1046))->GetValue());
    EXPECT_EQ(static_cast<wxChoice*>(dialog->Item(1047))->GetSelection(), wxNOT_FOUND) << "2 is no item";

    // Queued now but run only once the modal loop inside RunModal handles events. RunModal blocks,
    // so the user's part has to be scheduled before the call.
    dialog->CallAfter([dialog] {
        // The surrounding spaces must be ignored when the number is read. The 40 below is the top
        // of the range 0 to 40, so the limit itself is accepted.
        static_cast<wxTextCtrl*>(dialog->Item(1042))->SetValue(" 250.5 ");
        static_cast<wxTextCtrl*>(dialog->Item(1043))->SetValue("40");
        static_cast<wxCheckBox*>(dialog->Item(1044))->SetValue(false);
        static_cast<wxRadioButton*>(dialog->Item(1045))->SetValue(true);
        static_cast<wxChoice*>(dialog->Item(1047))->SetSelection(0);
        guitest::Press(dialog, kIdOk);
    });
    EXPECT_EQ(dialog->RunModal(nullptr), kIdOk);
    EXPECT_DOUBLE_EQ(dialog->zoom, 250.5);
    EXPECT_EQ(dialog->steps, 40);
    EXPECT_EQ(dialog->keep, 0);
    // A radio value is the position within the group and not an id: 1045 is 0 and 1046 is 1.
    EXPECT_EQ(dialog->choice, 0);
    EXPECT_EQ(dialog->size, 0);
    EXPECT_TRUE(messages.empty());
}

TEST_F(TemplateDialogTest, RejectedValueShowsItsMessageAndKeepsTheDialogOpen)
{
    struct Case {
        const char* name;
        const char* zoom;
        const char* steps;
        const char* message;
        int focusId;
    } const cases[] = {
        {"zoom not a number", "abc", "4", "Please enter a number.", 1042},
        {"zoom below range", "0.5", "4", "Please enter a number between 1 and 6400.", 1042},
        {"steps not an integer", "100", "4.5", "Please enter an integer.", 1043},
        {"steps above range", "100", "41", "Please enter an integer between 0 and 40.", 1043},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The list is compared as a whole, so a message left from the previous case would fail
        // this one.
        messages.clear();
        auto* dialog = new ZoomTemplateDialog;
        ASSERT_TRUE(dialog->CreateFromTemplate(nullptr));
        bool stayedOpen = false;
        // The case and stayedOpen are captured by reference, which holds because RunModal runs
        // this callback before the loop body ends.
        dialog->CallAfter([&, dialog] {
            static_cast<wxTextCtrl*>(dialog->Item(1042))->SetValue(c.zoom);
            static_cast<wxTextCtrl*>(dialog->Item(1043))->SetValue(c.steps);
            guitest::Press(dialog, kIdOk);
            // Sampled between the two presses, since after RunModal returns it could no longer be
            // told whether OK or Cancel ended the run. The Cancel that follows is needed to leave
            // the modal loop at all.
            stayedOpen = dialog->IsModal() && dialog->IsShown();
            guitest::Press(dialog, kIdCancel);
        });
        EXPECT_EQ(dialog->RunModal(nullptr), kIdCancel);
        EXPECT_TRUE(stayedOpen);
        EXPECT_EQ(messages, std::vector<std::string>{c.message});
        // For "0.5" this shows that a number outside the range is not stored even though it could
        // be read. In the two steps cases the typed zoom is 100 as well, so there the check on
        // steps carries the weight.
        EXPECT_DOUBLE_EQ(dialog->zoom, 100) << "a refused OK stores nothing after the refusal";
        EXPECT_EQ(dialog->steps, 4);
        dialog->Destroy();
    }
}

// Skips the first seven entries of kZoomControls and takes two, leaving a dialog with just OK and
// Cancel. The null title is what the test is about.
constexpr DialogTemplate kUntitledTemplate = {161, nullptr, "MS Shell Dlg", 8, 100, 40, kDialogModalFrame,
                                              kZoomControls + 7, 2};

// A box or dialog that names no title of its own carries the program's name
// (a refused number's box had an empty title bar); a title given is kept.
TEST_F(TemplateDialogTest, BoxesAndDialogsWithoutATitleCarryTheProgramsName)
{
    // The program name is shared by the whole process, so it is kept here and put back at the end
    // for the tests that follow.
    const std::string kept = ProgramName();
    SetProgramName("Velto PDF Professional");
    std::vector<std::string> captions;
    // Records the caption each box would carry and answers OK at once, so no box waits for a user.
    SetMessageBoxHook([&](const std::string&, const std::string& caption, unsigned) {
        captions.push_back(caption);
        return kIdOk;
    });

    auto* zoom = new ZoomTemplateDialog;
    ASSERT_TRUE(zoom->CreateFromTemplate(nullptr));
    zoom->CallAfter([zoom] {
        // "abc" is refused by the zoom exchange, which opens a box without naming a title. That
        // box gives the first caption in the list below.
        static_cast<wxTextCtrl*>(zoom->Item(1042))->SetValue("abc");
        guitest::Press(zoom, kIdOk);
        guitest::Press(zoom, kIdCancel);
    });
    EXPECT_EQ(zoom->RunModal(nullptr), kIdCancel);
    EXPECT_EQ(zoom->GetTitle(), "Set Zoom Level");
    zoom->Destroy();
    MessageBox(nullptr, "A box of its own", "Bookmarks", kMbOk);
    MessageBox(nullptr, "A box naming none", "", kMbOk);
    // In order: the refused number's box, the box with its own title, and the box given an empty
    // one. Only the middle one keeps what it was given.
    EXPECT_EQ(captions, (std::vector<std::string>{"Velto PDF Professional", "Bookmarks", "Velto PDF Professional"}));

    auto* untitled = new TemplateDialog(kUntitledTemplate);
    ASSERT_TRUE(untitled->CreateFromTemplate(nullptr));
    EXPECT_EQ(untitled->GetTitle(), "Velto PDF Professional");
    untitled->Destroy();
    SetProgramName(kept);
}

constexpr ControlTemplate kMixedControls[] = {
    {1050, ControlKind::ComboBox, "", {7, 7, 80, 40}, kStyleNone},
    {1051, ControlKind::Label, "label", {7, 30, 80, 8}, kStyleNone},
    {1052, ControlKind::Edit, "", {7, 45, 80, 14}, kStyleNone},
};
constexpr DialogTemplate kMixedTemplate = {300, "Mixed", "MS Shell Dlg", 8, 100, 70, kDialogModalFrame,
                                           kMixedControls, std::size(kMixedControls)};

// Exchanges that name a control of another kind than they expect: text of a
// combo box and a label, a check box or radio group on an edit.
class MixedDialog : public TemplateDialog {
public:
    MixedDialog() : TemplateDialog(kMixedTemplate) {}
    std::string combo = "75%";
    std::string typed = "75%";
    std::string label = "page 3";
    int check = 1;
    int radio = 0;

protected:
    void ExchangeData(DataExchange& dx) override
    {
        // Two variables are tied to the same combo box, so one read checks both Text and ComboText
        // against it.
        dx.Text(1050, combo);
        dx.ComboText(1050, typed);
        dx.Text(1051, label);
        // The edit 1052 is neither a check box nor a radio button, so this exchange and the next
        // must leave their variables as they were and still let UpdateData succeed.
        dx.Check(1052, check);
        dx.Radio(1052, radio);
        // label is tied to two controls, 1051 and this edit, so the test makes no claim about its
        // value after reading back.
        dx.ComboText(1052, label);
    }
};

TEST_F(TemplateDialogTest, ExchangeWithControlsOfOtherKinds)
{
    auto* dialog = new MixedDialog;
    ASSERT_TRUE(dialog->CreateFromTemplate(nullptr));
    EXPECT_EQ(static_cast<wxComboBox*>(dialog->Item(1050))->GetValue(), "75%");
    EXPECT_EQ(dialog->Item(1051)->GetLabel(), "page 3");
    // The combo box has no list items, so "200%" can only come from its text field and not from a
    // selection.
    static_cast<wxComboBox*>(dialog->Item(1050))->SetValue("200%");
    ASSERT_TRUE(dialog->UpdateData(true));
    EXPECT_EQ(dialog->combo, "200%");
    EXPECT_EQ(dialog->typed, "200%") << "an editable combo box gives what was typed, not its selected item";
    EXPECT_EQ(dialog->check, 1) << "an edit is no check box";
    EXPECT_EQ(dialog->radio, 0) << "nor a radio group";
}

TEST_F(TemplateDialogTest, EscapeEndsTheRunWithCancel)
{
    auto* dialog = new ZoomTemplateDialog;
    ASSERT_TRUE(dialog->CreateFromTemplate(nullptr));
    dialog->CallAfter([dialog] {
        // The character hook is the event wxWidgets sends ahead of normal key handling, and
        // dialogs act on Escape there. It is queued through CallAfter because the modal run must
        // already be going for Escape to end it.
        wxKeyEvent escape(wxEVT_CHAR_HOOK);
        escape.m_keyCode = WXK_ESCAPE;
        escape.SetEventObject(dialog);
        dialog->GetEventHandler()->ProcessEvent(escape);
    });
    EXPECT_EQ(dialog->RunModal(nullptr), kIdCancel);
}

}  // namespace
