/*
 * Shows the scan windows with wxWidgets: settings, the question after a page, where to insert
 * pages, scanner options and a page's progress. Each dialog is laid out by a template and works on
 * a model or struct of the caller held by reference, so answers land there and the run functions
 * mostly return just whether OK ended the dialog. In the settings and the question after a page, a
 * control event goes to the model or callback and the resulting view is written back to the
 * controls. ProgramWindows holds weak references to the settings and progress windows, so that a
 * running scan can hide, end or update them through later calls.
 */
#include "plugins/V5Scan2PDF/ScanDialogs.h"

#include <algorithm>
#include <deque>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/gauge.h>
#include <wx/utils.h>
#include <wx/choice.h>
#include <wx/radiobut.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/weakref.h>

#include "platform/ui/VqUiDialog.h"
#include "platform/ui/VqUiIds.h"
#include "core/hft/VqHFTCall.h"
#include "plugins/PlugInIcons.h"
#include "plugins/Shared/PlugInShell.h"
#include "plugins/Shared/PlugInShellUi.h"
#include "plugins/V5Scan2PDF/ScanMessages.h"
#include "plugins/V5Scan2PDF/ScanRun.h"

namespace v5scan2pdf {

namespace {

using namespace vq::ui;
using plugshell::ControlOf;

// ---- Settings ------------------------------------------------------------

constexpr ControlTemplate kSettingsControls[] = {
    {-1, ControlKind::GroupBox, "Options", {7, 7, 244, 92}, kStyleNone},
    {-1, ControlKind::Label, "&Scanner:", {14, 22, 60, 8}, kStyleNone},
    {kIdScanScanner, ControlKind::DropDownList, "", {78, 20, 166, 60}, kStyleNone},
    {-1, ControlKind::Label, "S&heets:", {14, 39, 60, 8}, kStyleNone},
    {kIdScanSheets, ControlKind::DropDownList, "", {78, 37, 166, 60}, kStyleNone},
    {-1, ControlKind::Label, "&Destination:", {14, 56, 60, 8}, kStyleNone},
    {kIdScanDestination, ControlKind::DropDownList, "", {78, 54, 166, 60}, kStyleNone},
    {-1, ControlKind::Label, "File:", {14, 74, 60, 8}, kStyleNone},
    {kIdScanFile, ControlKind::Edit, "", {78, 72, 166, 13}, kStyleReadOnly},
    {-1, ControlKind::GroupBox, "Image compression", {7, 104, 244, 98}, kStyleNone},
    {-1, ControlKind::Label, "C&olor/Grayscale:", {14, 119, 60, 8}, kStyleNone},
    {kIdScanColor, ControlKind::DropDownList, "", {78, 117, 166, 60}, kStyleNone},
    {-1, ControlKind::Label, "&Monochrome:", {14, 136, 60, 8}, kStyleNone},
    {kIdScanMonochrome, ControlKind::DropDownList, "", {78, 134, 166, 60}, kStyleNone},
    {-1, ControlKind::Label, "High compression", {14, 156, 66, 8}, kStyleNone},
    {kIdScanSlider, ControlKind::Slider, "", {82, 152, 94, 16}, kStyleNone},
    {-1, ControlKind::Label, "Low compression", {180, 156, 66, 8}, kStyleNone},
    {-1, ControlKind::Label, "(Low quality)", {14, 166, 66, 8}, kStyleNone},
    {-1, ControlKind::Label, "(High quality)", {180, 166, 66, 8}, kStyleNone},
    {kIdScanLevel, ControlKind::Edit, "", {110, 182, 26, 13}, kStyleNumber},
    {-1, ControlKind::Label, "%", {139, 184, 10, 8}, kStyleNone},
    {kIdScanOpen, ControlKind::CheckBox, "O&pen the PDF file after creation", {7, 207, 244, 10}, kStyleNone},
    {kIdScanStart, ControlKind::DefaultButton, "&Scan", {146, 221, 50, 14}, kStyleNone},
    {kIdCancel, ControlKind::Button, "&Cancel", {201, 221, 50, 14}, kStyleNone},
};
// The sizes follow from the controls: 7 + 244 + 7 = 258 wide, and the buttons end at 221 + 14 =
// 235, which leaves 4 units below them. A control added lower down means moving the buttons and
// raising the height as well.
constexpr DialogTemplate kSettingsTemplate = {kDialogSettings, kTextCaption, "Tahoma", 8, 258, 239,
                                              kDialogModalFrame | kDialogSysMenu, kSettingsControls,
                                              std::size(kSettingsControls)};

// Keeps no settings itself. A handler reports the user's action to the model and then calls
// ShowView, which copies the whole view back, so a choice that alters or disables other controls
// shows at once.
class ScanSettingsDlg : public TemplateDialog {
public:
    // Only a reference to the model is kept, so it has to outlive the dialog.
    explicit ScanSettingsDlg(ScanSettingsModel& model) : TemplateDialog(kSettingsTemplate), mModel(model) {}

    // Hidden while a source works: the modal loop keeps running, as the
    // toolkit's dialog would end it when hidden the usual way.
    void ShowRun(bool show)
    {
        // The qualified name is what bypasses the virtual override; a plain Show(false) would make
        // RunSettings return in the middle of a scan.
        wxTopLevelWindow::Show(show);
        if (show)
            Raise();
    }
    // Makes the RunModal call in RunSettings return. This works while the dialog is hidden too,
    // because ShowRun leaves that loop running.
    void EndRun(int result) { EndDialog(result); }

protected:
    // The order matters: the lists get their entries before ShowView selects in them by index, and
    // the model is opened before its scanner names are read.
    bool OnInitDialog() override
    {
        // The slider runs over 0 to 100 so that its position is the percentage shown in the number
        // field, with no conversion between them.
        if (auto* slider = ControlOf<wxSlider>(*this, kIdScanSlider)) {
            slider->SetRange(0, 100);
            slider->SetLineSize(1);
            slider->SetTickFreq(10);
        }
        // The handlers pass on the bare index of an entry, so the order of these texts is part of
        // the agreement with the model. JPEG, for instance, is 1 in the colour list but 2 in the
        // monochrome list; reordering the texts would change what is chosen without any compile
        // error.
        plugshell::AppendChoices(ControlOf<wxChoice>(*this, kIdScanSheets), {"Fronts", "Fronts & backs"});
        plugshell::AppendChoices(ControlOf<wxChoice>(*this, kIdScanDestination),
                                 {"New document", "Append to current document", "Append to existing document"});
        plugshell::AppendChoices(ControlOf<wxChoice>(*this, kIdScanColor), {"None", "JPEG"});
        plugshell::AppendChoices(ControlOf<wxChoice>(*this, kIdScanMonochrome),
                                 {"None", "JBIG2", "JPEG", "CCITT Group 4"});
        mModel.Open();
        if (auto* scanners = ControlOf<wxChoice>(*this, kIdScanScanner))
            for (const std::string& name : mModel.View().scanners)
                scanners->Append(wxString::FromUTF8(name));
        // Binds one list to one model call and redraws afterwards. The handler is moved into the
        // bound lambda, because this helper and its argument are gone by the time an event
        // arrives; the captured control is a child of the dialog and lives as long as it does.
        auto onChoice = [this](int id, std::function<void(int)> handler) {
            if (auto* choice = ControlOf<wxChoice>(*this, id))
                choice->Bind(wxEVT_CHOICE, [this, choice, handler = std::move(handler)](wxCommandEvent&) {
                    handler(choice->GetSelection());
                    ShowView();
                });
        };
        onChoice(kIdScanScanner, [this](int i) { mModel.ScannerChanged(i); });
        onChoice(kIdScanSheets, [this](int i) { mModel.SheetsChanged(i); });
        onChoice(kIdScanDestination, [this](int i) { mModel.DestinationChanged(i); });
        onChoice(kIdScanColor, [this](int i) { mModel.ColorChanged(i); });
        onChoice(kIdScanMonochrome, [this](int i) { mModel.MonochromeChanged(i); });
        if (auto* box = ControlOf<wxCheckBox>(*this, kIdScanOpen))
            box->Bind(wxEVT_CHECKBOX, [this, box](wxCommandEvent&) {
                mModel.OpenClicked(box->GetValue());
                ShowView();
            });
        if (auto* slider = ControlOf<wxSlider>(*this, kIdScanSlider))
            slider->Bind(wxEVT_SLIDER, [this, slider](wxCommandEvent&) {
                // The ShowView that follows carries the new level into the number field.
                mModel.LevelChanged(slider->GetValue());
                ShowView();
            });
        if (auto* level = ControlOf<wxTextCtrl>(*this, kIdScanLevel))
            level->Bind(wxEVT_TEXT, [this, level](wxCommandEvent&) {
                // Typing updates the model and the slider but does not call ShowView, which could
                // rewrite the text under the caret. Replacing 80 by 65 may pass through "8", "",
                // "6" and "65": the model gets 8, 6 and 65, while the empty text fails ToLong and
                // leaves the level as it was.
                long value = 0;
                if (level->GetValue().ToLong(&value)) {
                    mModel.LevelChanged(static_cast<int>(value));
                    if (auto* slider = ControlOf<wxSlider>(*this, kIdScanSlider))
                        slider->SetValue(mModel.View().level);
                }
            });
        // StartScan hides the dialog, or ends it on failure.
        Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { mModel.Scan(); }, WxId(kIdScanStart));
        // Gives the controls their first state from the opened model, once every list has its
        // entries.
        ShowView();
        plugshell::AttachDialogHeader(this, kTextHeaderTitle, kTextHeaderDescription,
                                      plugshell::IconOf(PlugInIcon("scan-header")));
        return true;
    }

    void OnCancel() override
    {
        // The model may refuse, and then the dialog stays open.
        if (mModel.Cancel())
            EndDialog(kIdCancel);
    }

private:
    // Writes the complete view to the controls rather than just what changed, so handlers need not
    // know which settings depend on each other.
    void ShowView()
    {
        const SettingsView& view = mModel.View();
        auto select = [this](int id, int index, bool enabled = true) {
            if (auto* choice = ControlOf<wxChoice>(*this, id)) {
                plugshell::SelectOrFirst(choice, index);
                choice->Enable(enabled);
            }
        };
        select(kIdScanScanner, view.scanner);
        select(kIdScanSheets, view.sheets);
        select(kIdScanDestination, view.destination);
        select(kIdScanColor, view.color);
        select(kIdScanMonochrome, view.monochrome);
        // ChangeValue, unlike SetValue, sends no text event.
        if (auto* file = ControlOf<wxTextCtrl>(*this, kIdScanFile))
            file->ChangeValue(wxString::FromUTF8(view.file));
        if (auto* slider = ControlOf<wxSlider>(*this, kIdScanSlider)) {
            slider->SetValue(view.level);
            slider->Enable(view.compressionEnabled);
        }
        if (auto* level = ControlOf<wxTextCtrl>(*this, kIdScanLevel)) {
            // The text is replaced only when it differs, since replacing it would disturb the
            // caret. ChangeValue matters here: a text event would run the level handler as if the
            // user had typed the number.
            const wxString text = std::to_string(view.level);
            if (level->GetValue() != text)
                level->ChangeValue(text);
            level->Enable(view.compressionEnabled);
        }
        if (auto* box = ControlOf<wxCheckBox>(*this, kIdScanOpen)) {
            box->SetValue(view.openChecked);
            box->Enable(view.openEnabled);
        }
        if (auto* scan = ControlOf<wxButton>(*this, kIdScanStart))
            scan->Enable(view.scanEnabled);
    }

    // Owned by the caller of RunSettings.
    ScanSettingsModel& mModel;
};

// ---- Scan complete -------------------------------------------------------

constexpr ControlTemplate kFrontsPromptControls[] = {
    {-1, ControlKind::GroupBox, "Scan complete", {7, 7, 170, 46}, kStyleNone},
    {kIdPromptFinish, ControlKind::RadioButton, "&Finish", {16, 20, 150, 10}, kStyleGroup},
    {kIdPromptFront, ControlKind::RadioButton, "&Scan front of sheet", {16, 35, 150, 10}, kStyleNone},
    {kIdOk, ControlKind::DefaultButton, "OK", {127, 60, 50, 14}, kStyleNone},
};
// For runs that scan fronts only. Its front button has a different id from the one in the duplex
// template, which is why ShowView has to pick between the two.
constexpr DialogTemplate kFrontsPromptTemplate = {kDialogFrontsPrompt, kTextCaption, "Tahoma", 8, 184, 81,
                                                  kDialogModalFrame | kDialogSysMenu, kFrontsPromptControls,
                                                  std::size(kFrontsPromptControls)};
constexpr ControlTemplate kDuplexPromptControls[] = {
    {-1, ControlKind::GroupBox, "Scan complete", {7, 7, 170, 60}, kStyleNone},
    {kIdPromptFinish, ControlKind::RadioButton, "&Finish scanning", {16, 20, 150, 10}, kStyleGroup},
    {kIdPromptDuplexFront, ControlKind::RadioButton, "&Scan front of sheet", {16, 35, 150, 10}, kStyleNone},
    {kIdPromptBack, ControlKind::RadioButton, "S&can back of sheet", {16, 50, 150, 10}, kStyleNone},
    {kIdOk, ControlKind::DefaultButton, "OK", {127, 74, 50, 14}, kStyleNone},
};
// The third choice costs 14 units throughout: the box grows from 46 to 60, the OK button moves
// from 60 to 74 and the height goes from 81 to 95.
constexpr DialogTemplate kDuplexPromptTemplate = {kDialogDuplexPrompt, kTextCaption, "Tahoma", 8, 184, 95,
                                                  kDialogModalFrame | kDialogSysMenu, kDuplexPromptControls,
                                                  std::size(kDuplexPromptControls)};

// Asks what to do after a page. Each click passes through the callback, whose answer replaces the
// caller's view, so after OK the choice is found in that view and not in the dialog's result.
class ScanCompleteDlg : public TemplateDialog {
public:
    // The template is chosen from the parameter because the base class is built before mView is
    // bound. Both arguments are kept by reference and must live until the dialog has closed.
    ScanCompleteDlg(PromptView& view, const std::function<PromptView(PromptChoice)>& select)
        : TemplateDialog(view.duplex ? kDuplexPromptTemplate : kFrontsPromptTemplate), mView(view), mSelect(select)
    {
    }

protected:
    bool OnInitDialog() override
    {
        // The choice is copied into each lambda, since the list that Radios returns no longer
        // exists when a button is clicked.
        for (const auto& [id, choice] : Radios())
            if (auto* radio = ControlOf<wxRadioButton>(*this, id))
                radio->Bind(wxEVT_RADIOBUTTON, [this, choice = choice](wxCommandEvent&) {
                    // Assigning through the reference overwrites the caller's view. The new view
                    // has to keep the same duplex value: the template was fixed at construction,
                    // and Radios would otherwise look for ids of the other one.
                    mView = mSelect(choice);
                    ShowView();
                });
        ShowView();
        CentreOnParent();
        return true;
    }

private:
    // Pairs the buttons of the template in use with their meaning. Binding and display both go
    // through this list, so a new choice has to be added here as well as to the template.
    std::vector<std::pair<int, PromptChoice>> Radios() const
    {
        if (mView.duplex)
            return {{kIdPromptFinish, PromptChoice::kFinish},
                    {kIdPromptDuplexFront, PromptChoice::kFront},
                    {kIdPromptBack, PromptChoice::kBack}};
        return {{kIdPromptFinish, PromptChoice::kFinish}, {kIdPromptFront, PromptChoice::kFront}};
    }

    // Replaces the template's front and back labels with the view's texts and then marks the
    // selected choice, so a selection changed by the callback is shown too.
    void ShowView()
    {
        const int front = mView.duplex ? kIdPromptDuplexFront : kIdPromptFront;
        if (auto* radio = ControlOf<wxRadioButton>(*this, front)) {
            radio->SetLabel(wxString::FromUTF8(mView.frontText));
            radio->Enable(mView.frontEnabled);
        }
        // No test for duplex is needed: the fronts template has no control with this id, so the
        // block is skipped.
        if (auto* radio = ControlOf<wxRadioButton>(*this, kIdPromptBack)) {
            radio->SetLabel(wxString::FromUTF8(mView.backText));
            radio->Enable(mView.backEnabled);
        }
        for (const auto& [id, choice] : Radios())
            if (auto* radio = ControlOf<wxRadioButton>(*this, id))
                radio->SetValue(choice == mView.selected);
    }

    // The caller's object, which serves as both input and result.
    PromptView& mView;
    const std::function<PromptView(PromptChoice)>& mSelect;
};

// ---- Insert Scanned Pages ------------------------------------------------

constexpr ControlTemplate kInsertControls[] = {
    {-1, ControlKind::Label, "L&ocation:", {7, 9, 40, 8}, kStyleNone},
    {kIdInsertLocation, ControlKind::DropDownList, "", {50, 7, 80, 40}, kStyleNone},
    {1050, ControlKind::GroupBox, "Page", {7, 26, 186, 58}, kStyleNone},
    {kIdInsertFirst, ControlKind::RadioButton, "&First", {16, 38, 60, 10}, kStyleGroup},
    {kIdInsertLast, ControlKind::RadioButton, "&Last", {16, 52, 60, 10}, kStyleNone},
    {kIdInsertPage, ControlKind::RadioButton, "&Page:", {16, 66, 40, 10}, kStyleNone},
    {kIdInsertNumber, ControlKind::Edit, "", {58, 64, 36, 13}, kStyleNumber},
    {1044, ControlKind::Label, "of", {99, 66, 12, 8}, kStyleNone},
    {kIdInsertCount, ControlKind::Label, "", {114, 66, 40, 8}, kStyleNone},
    {kIdOk, ControlKind::DefaultButton, "OK", {88, 90, 50, 14}, kStyleNone},
    {kIdCancel, ControlKind::Button, "Cancel", {143, 90, 50, 14}, kStyleNone},
};
// The height is the buttons' 90 + 14 plus a 7-unit margin, 111; the width is 7 + 186 + 7 = 200.
constexpr DialogTemplate kInsertTemplate = {kDialogInsert, "Insert Scanned Pages", "Tahoma", 8, 200, 111,
                                            kDialogModalFrame | kDialogSysMenu, kInsertControls,
                                            std::size(kInsertControls)};

// Takes the page count from the caller's choice and leaves the place in it: a location of 0 for
// after or 1 for before, and which page, 0 for first, 1 for last or 2 for the numbered one.
class InsertScannedPagesDlg : public TemplateDialog {
public:
    explicit InsertScannedPagesDlg(InsertChoice& choice) : TemplateDialog(kInsertTemplate), mChoice(choice) {}

protected:
    bool OnInitDialog() override
    {
        plugshell::AppendChoices(ControlOf<wxChoice>(*this, kIdInsertLocation), {"After", "Before"});
        plugshell::SelectOrFirst(ControlOf<wxChoice>(*this, kIdInsertLocation), 0);
        // Everything but the page count is reset to the state the controls start in: after the
        // last page, with number 1. A cancelled dialog therefore leaves these defaults and not the
        // earlier values.
        mChoice = InsertChoice{0, 1, 1, mChoice.pageCount};
        if (auto* count = ControlOf<wxStaticText>(*this, kIdInsertCount))
            count->SetLabel(std::to_string(mChoice.pageCount));
        if (auto* number = ControlOf<wxTextCtrl>(*this, kIdInsertNumber))
            number->ChangeValue("1");
        if (auto* last = ControlOf<wxRadioButton>(*this, kIdInsertLast))
            last->SetValue(true);
        // All three buttons are bound because the number field must also be disabled when the user
        // moves away from Page, and the button that loses its mark sends no event of its own.
        for (int id : {kIdInsertFirst, kIdInsertLast, kIdInsertPage})
            if (auto* radio = ControlOf<wxRadioButton>(*this, id))
                radio->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { EnableNumber(); });
        // Comes after Last has been marked, so the number field starts disabled.
        EnableNumber();
        CentreOnParent();
        return true;
    }

    void ExchangeData(DataExchange& dx) override
    {
        // Loading needs nothing here, since OnInitDialog has already filled the controls.
        if (!dx.Saving())
            return;
        dx.Selection(kIdInsertLocation, mChoice.location);
        // Becomes the index of the marked button in the group that starts at First; a negative
        // index, for no mark, counts as Last. With Page marked and 12 pages, the number is checked
        // against 1 to 12. For First and Last the field is not read, and the number stays 1.
        int which = 1;
        dx.Radio(kIdInsertFirst, which);
        mChoice.which = which < 0 ? 1 : which;
        // The page number must name a page of the target.
        if (mChoice.which == 2)
            dx.IntegerRange(kIdInsertNumber, mChoice.number, 1, mChoice.pageCount);
    }

private:
    void EnableNumber()
    {
        auto* page = ControlOf<wxRadioButton>(*this, kIdInsertPage);
        if (auto* number = ControlOf<wxTextCtrl>(*this, kIdInsertNumber)) {
            // A missing Page button counts as not marked.
            const bool on = page && page->GetValue();
            number->Enable(on);
            number->SetEditable(on);
        }
    }

    InsertChoice& mChoice;
};

// ---- Source options ------------------------------------------------------

// The options dialog's template, made for the entries of one model.
struct OptionsLayout {
    // Builds one row per entry and then the buttons. The template points into texts and controls
    // of this same object, so the layout must outlive the dialog made from it, and a copy would
    // still point into the object it was copied from.
    explicit OptionsLayout(const vq::scan::OptionsModel& model)
    {
        const auto& entries = model.Entries();
        // Rows are 17 units apart. Three entries sit at 7, 24 and 41 and leave y at 58, so the
        // buttons go to 62, end at 76 and the dialog is 58 + 25 = 83 high, with a margin of 7.
        // Without entries the buttons are at 11 and the height is 32.
        int y = 7;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const auto& e = entries[i];
            // A title "Resolution" with the unit "dpi" gives "Resolution (dpi):", and without a
            // unit "Resolution:".
            texts.push_back(e.title + (e.unit.empty() ? ":" : " (" + e.unit + "):"));
            controls.push_back({-1, ControlKind::Label, texts.back().c_str(), {7, y + 2, 90, 8}, kStyleNone});
            const bool list = e.kind == vq::scan::OptionEntry::Kind::kList;
            // The id carries the entry's index, and ScanOptionsDlg finds the control by the same
            // sum. The order of the entries must therefore not change between building the layout
            // and closing the dialog.
            controls.push_back({kIdOptionFirst + static_cast<int>(i), list ? ControlKind::DropDownList : ControlKind::Edit,
                                "", {100, y, 110, list ? 80 : 13}, kStyleNone});
            y += 17;
        }
        controls.push_back({kIdOk, ControlKind::DefaultButton, "Scan", {105, y + 4, 50, 14}, kStyleNone});
        controls.push_back({kIdCancel, ControlKind::Button, "Cancel", {160, y + 4, 50, 14}, kStyleNone});
        // Filled last, because the array may move each time a control is added and the pointer
        // taken here has to stay valid.
        dialog = DialogTemplate{kDialogOptions, "Scanner Options", "Tahoma", 8, 217, y + 25,
                                kDialogModalFrame | kDialogSysMenu, controls.data(), controls.size()};
    }
    std::deque<std::string> texts;  // stable addresses for the template's texts
    // Must not grow once dialog has been filled.
    std::vector<ControlTemplate> controls;
    DialogTemplate dialog{};
};

// Shows the entries of the scanner's option model in the controls laid out for them and hands
// changed values back on OK.
class ScanOptionsDlg : public TemplateDialog {
public:
    ScanOptionsDlg(const OptionsLayout& layout, vq::scan::OptionsModel& model)
        : TemplateDialog(layout.dialog), mModel(model)
    {
    }

protected:
    bool OnInitDialog() override
    {
        auto& entries = mModel.Entries();
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const int id = kIdOptionFirst + static_cast<int>(i);
            // The type of the control found decides how the value is shown, so this follows the
            // layout without testing the entry's kind again.
            if (auto* choice = ControlOf<wxChoice>(*this, id)) {
                for (const std::string& v : entries[i].values)
                    choice->Append(wxString::FromUTF8(v));
                // With the values 75, 150 and 300, a current value of 150 selects index 1. A value
                // not in the list, such as 200, selects the first entry; OK then sees 75 as a
                // change and sends it to the model.
                const auto at = std::find(entries[i].values.begin(), entries[i].values.end(), entries[i].value);
                choice->SetSelection(at == entries[i].values.end() ? 0 : static_cast<int>(at - entries[i].values.begin()));
            } else if (auto* edit = ControlOf<wxTextCtrl>(*this, id)) {
                edit->ChangeValue(wxString::FromUTF8(entries[i].value));
            }
        }
        CentreOnParent();
        return true;
    }

    // Works through the entries in order and stops at the first one refused. Values the model took
    // before that are not undone here.
    void ExchangeData(DataExchange& dx) override
    {
        if (!dx.Saving())
            return;
        auto& entries = mModel.Entries();
        for (std::size_t i = 0; i < entries.size() && !dx.Failed(); ++i) {
            const int id = kIdOptionFirst + static_cast<int>(i);
            std::string text;
            if (ControlOf<wxChoice>(*this, id))
                dx.ComboText(id, text);
            else
                dx.Text(id, text);
            // An untouched entry is not sent, so the model is asked only about values that differ
            // from its own.
            if (text == entries[i].value)
                continue;
            // The note names the refused text and the entry, and for a numeric range also its
            // limits. Fail then ends the loop, so one press of OK brings up at most one note.
            if (!mModel.Set(entries[i].name, text)) {
                std::string message = "The scanner does not take \"" + text + "\" for " + entries[i].title + ".";
                if (entries[i].kind == vq::scan::OptionEntry::Kind::kRange)
                    message += " Please enter a number between " + vq::scan::FormatOptionNumber(entries[i].minimum) +
                               " and " + vq::scan::FormatOptionNumber(entries[i].maximum) + ".";
                plugshell::AlertNote(message);
                dx.Fail(id);
            }
        }
    }

private:
    vq::scan::OptionsModel& mModel;
};

// ---- A page coming in ----------------------------------------------------

enum : int { kIdTransferText = 1301, kIdTransferBar = 1302 };

constexpr ControlTemplate kTransferControls[] = {
    {kIdTransferText, ControlKind::Label, "", {7, 7, 200, 8}, kStyleNone},
    {kIdTransferBar, ControlKind::Progress, "", {7, 20, 200, 12}, kStyleNone},
    {kIdCancel, ControlKind::DefaultButton, "Cancel", {157, 38, 50, 14}, kStyleNone},
};
// The one template here without kDialogSysMenu. The height is 38 + 14 + 7 = 59.
constexpr DialogTemplate kTransferTemplate = {kDialogTransfer, kTextCaption, "Tahoma", 8, 214, 59,
                                              kDialogModalFrame, kTransferControls, std::size(kTransferControls)};

// The page's progress with its Cancel, over every other window of the
// program, which stays disabled while the page comes in.
class ScanTransferDlg : public TemplateDialog {
public:
    // Shown without a modal loop of its own: the transfer is the loop, and ShowTransfer updates
    // this window and reads Cancelled once per call.
    ScanTransferDlg() : TemplateDialog(kTransferTemplate) {}
    // Stays true once set, so every transfer needs a new dialog.
    bool Cancelled() const { return mCancelled; }
    void ShowProgress(int page, std::uint64_t received, std::uint64_t expected)
    {
        // The label is written only when the page number changes, which spares a repaint for each
        // slice of data.
        const wxString text = wxString::Format("Scanning page %d...", page);
        if (wxWindow* label = Item(kIdTransferText); label && label->GetLabel() != text)
            label->SetLabel(text);
        if (auto* bar = dynamic_cast<wxGauge*>(Item(kIdTransferBar))) {
            // A page of unknown length (a hand scanner) only shows that it moves.
            if (expected == 0) {
                bar->Pulse();
            } else {
                // Multiplying first keeps the fraction: 3,000,000 of 8,000,000 bytes gives 37,
                // where dividing first would give 0. More data than expected, say 5 of 4, gives
                // 125 and is held at 100.
                const int percent = static_cast<int>(std::min<std::uint64_t>(100, received * 100 / expected));
                if (bar->GetValue() != percent)
                    bar->SetValue(percent);
            }
        }
    }

protected:
    // Cancel and Escape stop the device at its next slice; the window goes
    // when the transfer ends.
    void OnCancel() override
    {
        // Only a flag is set; ShowTransfer reports it to the caller as false. Disabling the button
        // shows that the click was taken while the device is still stopping.
        mCancelled = true;
        if (wxWindow* button = Item(kIdCancel))
            button->Enable(false);
    }

private:
    bool mCancelled = false;
};

// ---- The windows ---------------------------------------------------------

class ProgramWindows : public ScanWindows {
public:
    // Returns 1 when the dialog ended with OK, and 0 when it was cancelled or could not be made.
    int RunSettings(ScanSettingsModel& model) override
    {
        void* frame = plugshell::MainFrame();
        if (!plugshell::CanMakeWindow(frame))
            return 0;
        ScanSettingsDlg dialog(model);
        auto* parent = static_cast<wxWindow*>(frame);
        if (!dialog.CreateFromTemplate(parent))
            return 0;
        // Set before the modal loop starts, because ShowSettings and EndSettings are called from
        // inside it, and cleared afterwards, since the dialog is a local object. Outside that span
        // both calls do nothing.
        mSettings = &dialog;
        const int result = dialog.RunModal(parent);
        mSettings = nullptr;
        return result == kIdOk ? 1 : 0;
    }
    void ShowSettings(bool show) override
    {
        if (mSettings)
            mSettings->ShowRun(show);
    }
    void EndSettings(int result) override
    {
        // The reverse of the mapping in RunSettings: 1 becomes OK there again as 1, and any other
        // result counts as cancelled.
        if (mSettings)
            mSettings->EndRun(result == 1 ? kIdOk : kIdCancel);
    }
    // Runs f on a later pass of the event loop, which may be the settings dialog's own, and not
    // before this returns. Anything f refers to must live until then. Without an application
    // object f is dropped.
    void Post(std::function<void()> f) override
    {
        if (wxTheApp)
            wxTheApp->CallAfter(std::move(f));
    }
    // True only for OK; the choice itself comes back in view.
    bool RunPrompt(PromptView& view, const std::function<PromptView(PromptChoice)>& select) override
    {
        ScanCompleteDlg dialog(view, select);
        return dialog.RunModal(Parent()) == kIdOk;
    }
    bool RunInsert(InsertChoice& choice) override
    {
        InsertScannedPagesDlg dialog(choice);
        return dialog.RunModal(Parent()) == kIdOk;
    }
    bool RunOptions(vq::scan::OptionsModel& model) override
    {
        // Declared before the dialog so that it is destroyed after it, as the dialog is built from
        // pointers into the layout.
        const OptionsLayout layout(model);
        ScanOptionsDlg dialog(layout, model);
        return dialog.RunModal(Parent()) == kIdOk;
    }
    // Called again and again while a page arrives; false asks the caller to stop. The window is
    // made on the first call, and if that fails the scan goes on without it and the next call
    // tries again.
    bool ShowTransfer(int page, std::uint64_t received, std::uint64_t expected) override
    {
        if (!mTransfer) {
            // Allocated on the heap because a window shown this way is deleted through Destroy.
            auto* dialog = new ScanTransferDlg();
            if (!dialog->CreateFromTemplate(Parent())) {
                dialog->Destroy();
                return true;
            }
            mTransfer = dialog;
            dialog->CentreOnParent();
            dialog->Show();
            // Disables the program's other top-level windows for as long as the object exists, so
            // no second scan or edit can start from the events handled below.
            mDisabler = std::make_unique<wxWindowDisabler>(dialog);
        }
        mTransfer->ShowProgress(page, received, expected);
        // Painting is forced at once, and pending events are then handled so that a click on
        // Cancel gets through. Those events may also close the window, which is why the weak
        // reference is tested again; a window that has gone does not count as cancelled.
        mTransfer->Update();
        plugshell::PumpPendingEvents();
        return !mTransfer || !mTransfer->Cancelled();
    }
    // The other windows are enabled before this one is hidden; in the opposite order no enabled
    // window of the program would be left to take the focus, and another program could come to the
    // front. Without a transfer window the call does no harm.
    void EndTransfer() override
    {
        mDisabler.reset();
        // Hidden at once: destroyed later, it would hand the focus to the
        // frame over the prompt that follows.
        if (mTransfer) {
            mTransfer->Hide();
            mTransfer->Destroy();
        }
        // Destroy may delete the window later, so the reference is cleared now and the next page
        // gets a new dialog with its cancel flag unset.
        mTransfer = nullptr;
    }
    PagesAnswer AskScannedPages(int pages) override
    {
        const std::string text = pages == 1 ? std::string("One page has been scanned in this run. Keep it, or "
                                                          "discard it?")
                                            : std::to_string(pages) +
                                                  " pages have been scanned in this run. Keep them, or discard them?";
        // Closed without an answer, the dialog stays, so nothing is lost.
        ASInt32 answer = 3;
        plugshell::Quietly([&] { answer = vq::hft::VqAVAlert(4, text.c_str(), "&Keep", "&Discard", "Cancel", 0); });
        // Only the first two buttons decide anything; every other answer, including the initial 3,
        // means stay.
        return answer == 1 ? PagesAnswer::kKeep : answer == 2 ? PagesAnswer::kDiscard : PagesAnswer::kStay;
    }

private:
    // While a scan has the settings hidden, later dialogs belong to the main frame, so they are
    // centred on a window the user can see.
    wxWindow* Parent() const
    {
        if (mSettings && mSettings->IsShown())
            return mSettings.get();
        return static_cast<wxWindow*>(plugshell::MainFrame());
    }

    // Weak references turn null when their window is destroyed. Neither owns it: the settings
    // dialog is a local of RunSettings, and the progress window goes through Destroy.
    wxWeakRef<ScanSettingsDlg> mSettings;
    wxWeakRef<ScanTransferDlg> mTransfer;
    // Resetting it is what enables the other windows again.
    std::unique_ptr<wxWindowDisabler> mDisabler;
};

}  // namespace

ScanWindows* ProgramScanWindows()
{
    // Created on the first call and shared by all callers, who must not delete it; the references
    // to open windows have to survive from one call to the next.
    static ProgramWindows windows;
    return &windows;
}

}  // namespace v5scan2pdf
