/*
 * Shows the two modeless windows of the bookmark builder: one lists five levels with the build
 * options, the other edits one level. ShowBuilderDialog opens the first on the preference section,
 * and its Level buttons store the options, open the second on a copy of the cab and hide the
 * first. OK copies the edited cab back and reloads the builder; when the level window goes, its
 * destructor shows the builder again. While a level is edited, a rectangle tool may deliver an
 * example word from the page. Weak references hold at most one window of each kind, and a build
 * pumps messages, so a window can go while its own method runs.
 */
#include "plugins/V5Bookmarks/BuilderDialogs.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <string>

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/clrpicker.h>
#include <wx/combobox.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/utils.h>
#include <wx/weakref.h>

#include "Libraries/ZURid/Utilities/ui/BPEscapeFlag.h"
#include "core/hft/CVqException.h"
#include "core/hft/VqHFTCall.h"
#include "platform/ui/VqUiDialog.h"
#include "platform/ui/VqUiIds.h"
#include "platform/ui/VqUiMessageBox.h"
#include "platform/ui/VqUiSpinArrows.h"
#include "platform/ui/model/VqUiDataExchange.h"
#include "plugins/PlugInIcons.h"
#include "plugins/Shared/PlugInShell.h"
#include "plugins/Shared/PlugInShellUi.h"
#include "plugins/V5Bookmarks/BookmarkBuilder.h"
#include "plugins/V5Bookmarks/BookmarksPlugIn.h"
#include "plugins/V5Bookmarks/BuilderDialogModel.h"
#include "plugins/V5Bookmarks/RectangleTool.h"

namespace bookmarks {

namespace {

using plugshell::AppendChoices;
using plugshell::ControlOf;

using namespace vq::ui;
using namespace vq::hft;

// ---- Build Bookmarks -----------------------------------------------------

enum : int {
    // The level, clear and summary ids are bases: row n uses base + n - 1, so each needs five free
    // numbers in a row.
    kIdExport = 1002,
    kIdImport = 1003,
    kIdLevel1 = 1009,      // to 1013
    kIdView = 1020,
    kIdZoom = 1022,
    kIdBuild = 1069,
    kIdClear1 = 1059,      // to 1063
    kIdSummary1 = 1064,    // to 1068
    kIdClose = 1130,
    kIdInsertion = 1132,
    kIdCollapse = 1133,
    kIdExactText = 1161,
};

// Each row's three controls take the ids base + 0 to base + 4, which OnInitDialog and
// UpdateBuilderControls count through. A row added or removed here must go with kBuilderLevels.
constexpr ControlTemplate kBuilderControls[] = {
    {-1, ControlKind::GroupBox, "Bookmark levels", {7, 7, 306, 98}, kStyleNone},
    {kIdLevel1, ControlKind::Button, "Level &1...", {14, 19, 50, 14}, kStyleNone},
    {kIdSummary1, ControlKind::Edit, "", {68, 19, 196, 14}, kStyleReadOnly},
    {kIdClear1, ControlKind::Button, "Clear", {268, 19, 38, 14}, kStyleNone},
    {kIdLevel1 + 1, ControlKind::Button, "Level &2...", {14, 36, 50, 14}, kStyleNone},
    {kIdSummary1 + 1, ControlKind::Edit, "", {68, 36, 196, 14}, kStyleReadOnly},
    {kIdClear1 + 1, ControlKind::Button, "Clear", {268, 36, 38, 14}, kStyleNone},
    {kIdLevel1 + 2, ControlKind::Button, "Level &3...", {14, 53, 50, 14}, kStyleNone},
    {kIdSummary1 + 2, ControlKind::Edit, "", {68, 53, 196, 14}, kStyleReadOnly},
    {kIdClear1 + 2, ControlKind::Button, "Clear", {268, 53, 38, 14}, kStyleNone},
    {kIdLevel1 + 3, ControlKind::Button, "Level &4...", {14, 70, 50, 14}, kStyleNone},
    {kIdSummary1 + 3, ControlKind::Edit, "", {68, 70, 196, 14}, kStyleReadOnly},
    {kIdClear1 + 3, ControlKind::Button, "Clear", {268, 70, 38, 14}, kStyleNone},
    {kIdLevel1 + 4, ControlKind::Button, "Level &5...", {14, 87, 50, 14}, kStyleNone},
    {kIdSummary1 + 4, ControlKind::Edit, "", {68, 87, 196, 14}, kStyleReadOnly},
    {kIdClear1 + 4, ControlKind::Button, "Clear", {268, 87, 38, 14}, kStyleNone},
    {-1, ControlKind::GroupBox, "Options", {7, 111, 306, 66}, kStyleNone},
    {-1, ControlKind::Label, "&Magnification:", {14, 126, 56, 8}, kStyleNone},
    {kIdView, ControlKind::DropDownList, "", {72, 123, 90, 14}, kStyleNone},
    {kIdZoom, ControlKind::Edit, "", {168, 123, 32, 14}, kStyleNumber},
    {-1, ControlKind::Label, "%", {203, 126, 10, 8}, kStyleNone},
    {-1, ControlKind::Label, "I&nsertion:", {14, 144, 56, 8}, kStyleNone},
    {kIdInsertion, ControlKind::DropDownList, "", {72, 141, 90, 14}, kStyleNone},
    {kIdCollapse, ControlKind::CheckBox, "Colla&pse bookmarks", {14, 161, 120, 10}, kStyleNone},
    {kIdExactText, ControlKind::CheckBox, "B&ookmark exact text only", {150, 161, 150, 10}, kStyleNone},
    {kIdImport, ControlKind::Button, "&Import...", {7, 185, 50, 14}, kStyleNone},
    {kIdExport, ControlKind::Button, "&Export...", {61, 185, 50, 14}, kStyleNone},
    {kIdBuild, ControlKind::DefaultButton, "Build", {209, 185, 50, 14}, kStyleNone},
    {kIdClose, ControlKind::Button, "&Close", {263, 185, 50, 14}, kStyleNone},
};
constexpr DialogTemplate kBuilderTemplate = {1001, "Build Bookmarks", "Tahoma", 8, 320, 206,
                                             kDialogModalFrame | kDialogSysMenu, kBuilderControls,
                                             std::size(kBuilderControls)};

// ---- Select Bookmark Attributes ------------------------------------------

enum : int {
    // These ids are looked up inside their own dialog, so they may repeat a number of the
    // builder's, as kIdUnit does with kIdView.
    kIdSize = 1014,
    kIdSizeTolerance = 1015,
    kIdLeft = 1016,
    kIdMask = 1017,
    kIdKeywords = 1018,
    kIdColour = 1019,
    kIdUnit = 1020,
    kIdFontName = 1070,
    kIdLeftTolerance = 1074,
    kIdIsSize = 1101,
    kIdIsFontName = 1102,
    kIdIsColour = 1103,
    kIdSizeToleranceLabel = 1105,
    kIdIsLeft = 1106,
    kIdIsMask = 1107,
    kIdIsKeywords = 1109,
    kIdRefresh = 1110,
    kIdSizeSpin = 1120,
    kIdSizeToleranceSpin = 1121,
    kIdLeftSpin = 1122,
    kIdLeftToleranceSpin = 1123,
    kIdUnitName = 1124,
    kIdInclude = 1142,
    kIdExclude = 1143,
    kIdKeywordFile = 1144,
    kIdIgnoreRepeated = 1159,
    kIdMultiline = 1160,
    kIdLeadingNumbers = 1162,
};

// Entries of kind Custom are made in CreateCustomControl, chosen by id. The two radio buttons must
// stay side by side, Include first, as ExchangeData takes their position as the value.
constexpr ControlTemplate kAttributeControls[] = {
    {kIdIsFontName, ControlKind::CheckBox, "&Font name:", {10, 10, 74, 10}, kStyleNone},
    {kIdFontName, ControlKind::ComboBox, "", {86, 8, 194, 14}, kStyleNone},
    {kIdRefresh, ControlKind::Button, "&Refresh", {284, 8, 52, 14}, kStyleNone},
    {kIdIsSize, ControlKind::CheckBox, "Font si&ze:", {10, 29, 74, 10}, kStyleNone},
    {kIdSize, ControlKind::Edit, "", {86, 27, 34, 14}, kStyleNone},
    {kIdSizeSpin, ControlKind::Custom, "", {121, 27, 32, 14}, kStyleNone},
    {kIdSizeToleranceLabel, ControlKind::Label, "with tolerance", {158, 30, 52, 8}, kStyleNone},
    {kIdSizeTolerance, ControlKind::Edit, "", {212, 27, 34, 14}, kStyleNone},
    {kIdSizeToleranceSpin, ControlKind::Custom, "", {247, 27, 32, 14}, kStyleNone},
    {kIdIsColour, ControlKind::CheckBox, "Font &color:", {10, 48, 74, 10}, kStyleNone},
    {kIdColour, ControlKind::Custom, "", {86, 46, 50, 14}, kStyleNone},
    {kIdIsLeft, ControlKind::CheckBox, "&Left indentation:", {10, 67, 74, 10}, kStyleNone},
    {kIdLeft, ControlKind::Edit, "", {86, 65, 34, 14}, kStyleNone},
    {kIdLeftSpin, ControlKind::Custom, "", {121, 65, 32, 14}, kStyleNone},
    {kIdUnit, ControlKind::DropDownList, "", {158, 65, 44, 14}, kStyleNone},
    {-1, ControlKind::Label, "with tolerance", {206, 68, 52, 8}, kStyleNone},
    {kIdLeftTolerance, ControlKind::Edit, "", {260, 65, 30, 14}, kStyleNone},
    {kIdLeftToleranceSpin, ControlKind::Custom, "", {291, 65, 32, 14}, kStyleNone},
    {kIdUnitName, ControlKind::Label, "", {326, 68, 14, 8}, kStyleNone},
    {kIdIsMask, ControlKind::CheckBox, "Text &mask:", {10, 86, 74, 10}, kStyleNone},
    {kIdMask, ControlKind::Edit, "", {86, 84, 250, 14}, kStyleNone},
    {kIdIsKeywords, ControlKind::CheckBox, "&Keyword list:", {10, 105, 74, 10}, kStyleNone},
    {kIdInclude, ControlKind::RadioButton, "I&nclude", {86, 105, 46, 10}, kStyleGroup},
    {kIdExclude, ControlKind::RadioButton, "E&xclude", {136, 105, 46, 10}, kStyleNone},
    {kIdKeywords, ControlKind::Edit, "", {86, 118, 222, 30}, kStyleMultiLine | kStyleVScroll},
    {kIdKeywordFile, ControlKind::Button, "...", {312, 118, 24, 14}, kStyleNone},
    {kIdIgnoreRepeated, ControlKind::CheckBox, "&Ignore repeated headings", {10, 156, 130, 10}, kStyleNone},
    {kIdMultiline, ControlKind::CheckBox, "M&ulti-lined headings", {150, 156, 130, 10}, kStyleNone},
    {-1, ControlKind::Label, "L&eading numbers:", {10, 174, 74, 8}, kStyleNone},
    {kIdLeadingNumbers, ControlKind::DropDownList, "", {86, 171, 90, 14}, kStyleNone},
    {kIdOk, ControlKind::DefaultButton, "OK", {232, 192, 50, 14}, kStyleNone},
    {kIdCancel, ControlKind::Button, "Cancel", {286, 192, 50, 14}, kStyleNone},
};
constexpr DialogTemplate kAttributesTemplate = {1043, "Select Bookmark Attributes", "Tahoma", 8, 344, 213,
                                                kDialogModalFrame | kDialogSysMenu, kAttributeControls,
                                                std::size(kAttributeControls)};

// The fourteen standard PDF fonts, offered when there are no document fonts to list.
constexpr const char* kStandardFonts[] = {
    "Courier",      "Courier-Bold",  "Courier-BoldOblique",   "Courier-Oblique",  "Helvetica",
    "Helvetica-Bold", "Helvetica-BoldOblique", "Helvetica-Oblique", "Symbol",    "Times-Bold",
    "Times-BoldItalic", "Times-Italic", "Times-Roman",         "ZapfDingbats"};

// The filter as the program's file dialog reads it: without the trailing
// bars that end the list.
std::string FilterPairs(std::string filter)
{
    // "Text files (*.txt)|*.txt||" becomes "Text files (*.txt)|*.txt"; the bar between the name
    // and the pattern stays.
    while (!filter.empty() && filter.back() == '|')
        filter.pop_back();
    return filter;
}

// The program's file dialog; empty when cancelled.
std::string ChooseFile(bool save, const char* filter, const char* extension)
{
    // The record holds a pointer into this string, so it must live until the dialog has returned.
    const std::string pairs = FilterPairs(filter);
    AVFileDialogRec dialog{sizeof(AVFileDialogRec), static_cast<ASBool>(save), static_cast<ASBool>(!save),
                           static_cast<ASBool>(save), nullptr, nullptr, pairs.c_str()};
    dialog.defaultExtension = extension;
    try {
        char* chosen = VqAVAppChooseFile(&dialog);
        if (!chosen)
            return {};
        // The path is copied out before the program's memory is given back.
        std::string path = chosen;
        VqASMemFree(chosen);
        return path;
    } catch (const CVqException&) {
        // A failure reads as a cancel, so callers have one empty case to handle.
        return {};
    }
}

// The alert's icons and button sets (AVAlertParams).
constexpr ASInt32 kAlertError = 1, kAlertWarning = 2;
constexpr ASInt16 kButtonsOk = 1, kButtonsYesNo = 3;

// The program's alert, which tests answer: the button pressed (1 the
// first), 0 when it could not be shown.
ASInt32 Alert(ASInt32 icon, const char* title, const std::string& message, ASInt16 buttons)
{
    // Zeroed, so the fields not set below carry nothing stray.
    AVAlertParams params{};
    params.title = title;
    params.iconType = icon;
    params.message = message.c_str();
    params.buttonSet = buttons;
    try {
        return VqAVAlertWithParams(&params);
    } catch (const CVqException&) {
        // Callers that ask a question compare with 1, so an alert that could not be shown counts
        // as no consent.
        return 0;
    }
}

void ShowError(const std::string& text) { Alert(kAlertError, "Build Bookmarks", text, kButtonsOk); }

class CBuildBookmarksDlg;
class CBookmarkAttributesDlg;
// These turn null by themselves when the window is destroyed, so a test of the reference also
// tells whether the window still exists.
wxWeakRef<CBuildBookmarksDlg> gBuilder;
wxWeakRef<CBookmarkAttributesDlg> gAttributes;

// The spin button beside an edit: its arrows step the edit's number.
vq::ui::SpinArrows* MakeSpin(wxWindow* parent, int id, const wxRect& rect, int low, int high)
{
    auto* spin = new vq::ui::SpinArrows(parent, WxId(id), rect.GetPosition(), rect.GetSize(), wxSP_VERTICAL | wxSP_ARROW_KEYS);
    // The range limits the arrows, not the edit, which has its own check in ExchangeData.
    spin->SetRange(low, high);
    return spin;
}

// Ties the two controls both ways. The edit must already hold its value, because the spin takes
// its first position from it here.
void BindSpin(TemplateDialog& dialog, int spinId, int editId)
{
    auto* spin = ControlOf<vq::ui::SpinArrows>(dialog, spinId);
    auto* edit = ControlOf<wxTextCtrl>(dialog, editId);
    if (!spin || !edit)
        return;
    auto follow = [spin, edit] {
        double value = 0;
        // Text that is not a number leaves the spin where it was. The fraction is dropped, so 12.7
        // puts the spin at 12 and the next step up writes 13. With a range of 1 to 100, a typed
        // 250 stays in the edit while the spin rests at 100.
        if (edit->GetValue().ToCDouble(&value))
            spin->SetValue(std::clamp(static_cast<int>(value), spin->GetMin(), spin->GetMax()));
    };
    follow();
    edit->Bind(wxEVT_TEXT, [follow](wxCommandEvent& e) {
        follow();
        // Skipped so that other handlers of the text event still run.
        e.Skip();
    });
    // ChangeValue sends no text event, so the step does not come back through follow.
    spin->Bind(wxEVT_SPIN, [edit](wxSpinEvent& e) { edit->ChangeValue(wxString::Format("%d", e.GetPosition())); });
}

class CBuildBookmarksDlg : public TemplateDialog {
public:
    explicit CBuildBookmarksDlg(ASCab cab) : TemplateDialog(kBuilderTemplate), mCab(cab)
    {
        // Without a preference section the dialog works on a cab of its own, whose settings last
        // as long as the window. A cab passed in stays the caller's and is not destroyed.
        if (!mCab) {
            mCab = VqASCabNew();
            mOwnsCab = true;
        }
    }
    ~CBuildBookmarksDlg() override
    {
        // A destructor must not let an exception out, so a failed call ends the clean-up quietly.
        try {
            VqAVAppUnregisterDialogWindow(static_cast<wxWindow*>(this));
            if (mOwnsCab)
                VqASCabDestroy(mCab);
        } catch (const CVqException&) {
        }
    }

    // The attributes dialog writes its result into this cab on OK.
    ASCab Cab() const { return mCab; }
    // DestroyBuilderDialogs asks this to know whether a build must be stopped first.
    bool Building() const { return mBuilding; }

    // Fills the window from the cab: fields first, then the controls, the summaries, and last what
    // is enabled. It replaces what is on the screen, so options not yet stored are lost unless
    // StoreBuilderDialog ran before.
    void LoadBuilderDialog()
    {
        const BuilderOptions o = LoadBuilderOptions(mCab);
        mView = o.view;
        mZoom = o.zoom;
        mInsertion = o.insertion;
        mCollapse = o.collapse ? 1 : 0;
        mExactText = o.exactText ? 1 : 0;
        UpdateData(false);
        for (int n = 1; n <= kBuilderLevels; ++n)
            if (auto* summary = ControlOf<wxTextCtrl>(*this, kIdSummary1 + n - 1))
                summary->ChangeValue(wxString::FromUTF8(LevelSummary(mCab, n)));
        UpdateBuilderControls();
    }

protected:
    bool OnInitDialog() override
    {
        SetName(kBuilderWindowName);
        try {
            VqAVAppRegisterDialogWindow(static_cast<wxWindow*>(this));
        } catch (const CVqException&) {
        }
        // The lists must be filled before LoadBuilderDialog selects in them. The position is the
        // stored value, so the order must stay; entry 1, "Zoom", is also tested in
        // UpdateBuilderControls.
        AppendChoices(ControlOf<wxChoice>(*this, kIdView), {"Inherit zoom", "Zoom", "Fit width", "Fit height", "Fit page", "Fit visible"});
        AppendChoices(ControlOf<wxChoice>(*this, kIdInsertion), {"Overwrite", "After", "Before"});
        LoadBuilderDialog();
        // Writes the loaded options straight back, so that clamped values and defaults are in the
        // cab from the start.
        StoreBuilderDialog();
        for (int n = 0; n < kBuilderLevels; ++n) {
            // The row number is captured by value, as the loop variable is gone when the button is
            // pressed.
            Bind(wxEVT_BUTTON, [this, n](wxCommandEvent&) { EditLevel(n + 1); }, WxId(kIdLevel1 + n));
            Bind(wxEVT_BUTTON, [this, n](wxCommandEvent&) { Clear(n + 1); }, WxId(kIdClear1 + n));
        }
        Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { UpdateBuilderControls(); }, WxId(kIdView));
        // The zoom is corrected on leaving the field, not at each key: on the way to "150" the
        // first "1" would already turn into 12. The event is skipped because the native control
        // needs it as well.
        if (auto* zoom = ControlOf<wxTextCtrl>(*this, kIdZoom))
            zoom->Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& e) {
                UpdateBuilderControls();
                e.Skip();
            });
        Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Build(); }, WxId(kIdBuild));
        Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Close(); }, WxId(kIdClose));
        Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Import(); }, WxId(kIdImport));
        Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Export(); }, WxId(kIdExport));
        plugshell::AttachDialogHeader(this, "Automatically generating bookmarks",
                                      "To start, click the Level 1 button, and then with your pointer select an "
                                      "example of the text in your document that you want to become a bookmark.",
                                      plugshell::IconOf(PlugInIcon("bookmark-large")));
        return true;
    }

    // Runs in both directions: UpdateData(false) shows the members and UpdateData(true) reads them
    // back. A zoom outside 12 to 1600 makes the reading fail.
    void ExchangeData(DataExchange& dx) override
    {
        dx.Selection(kIdView, mView);
        dx.IntegerRange(kIdZoom, mZoom, kMinZoom, kMaxZoom);
        dx.Selection(kIdInsertion, mInsertion);
        dx.Check(kIdCollapse, mCollapse);
        dx.Check(kIdExactText, mExactText);
    }

    // The dialog's own cancel (Escape, the close box): a running build is
    // asked to stop and the dialog stays; otherwise it goes.
    void OnCancel() override
    {
        if (mBuilding) {
            StopBuild();
            return;
        }
        // The window is modeless, so Destroy is used rather than ending a modal loop. wxWidgets
        // defers the deletion of a top-level window, so the handler can still return through it.
        Destroy();
    }

private:
    // False means a field was refused and nothing was stored. A cab that fails to take the values
    // does not count as refusal.
    bool StoreBuilderDialog()
    {
        if (!UpdateData(true))
            return false;
        BuilderOptions o;
        // A list with nothing selected gives -1, which is stored as the first entry.
        o.view = mView < 0 ? 0 : mView;
        o.zoom = mZoom;
        o.insertion = mInsertion < 0 ? 0 : mInsertion;
        // The check values are integers for the data exchange; 1 is checked.
        o.collapse = mCollapse == 1;
        o.exactText = mExactText == 1;
        try {
            StoreBuilderOptions(mCab, o);
        } catch (const CVqException&) {
        }
        return true;
    }

    // Sets what can be pressed from the view, the cab's valid levels and mBuilding. Call it after
    // a change to any of them.
    void UpdateBuilderControls()
    {
        auto* view = ControlOf<wxChoice>(*this, kIdView);
        auto* zoom = ControlOf<wxTextCtrl>(*this, kIdZoom);
        if (zoom) {
            zoom->Enable(!mBuilding && view && view->GetSelection() == 1);
            long percent = 0;
            // Clamps a readable number in place. Empty or other text is left for the range check
            // in ExchangeData.
            if (zoom->GetValue().ToLong(&percent))
                zoom->ChangeValue(wxString::Format("%d", ClampZoom(static_cast<int>(percent))));
        }
        // Starts as all false, so if the cab can't be read only the Level 1 button of the rows
        // stays on.
        std::array<bool, 5> valid{};
        try {
            valid = ValidLevels(mCab);
        } catch (const CVqException&) {
        }
        for (int n = 1; n <= kBuilderLevels; ++n) {
            const bool on = valid[static_cast<std::size_t>(n - 1)] && !mBuilding;
            Item(kIdSummary1 + n - 1)->Enable(on);
            Item(kIdClear1 + n - 1)->Enable(on);
            // A valid level opens the button of the next one. With only level 1 valid, Level 1 and
            // Level 2 can be pressed and Level 3 to 5 can't.
            if (n < kBuilderLevels)
                Item(kIdLevel1 + n)->Enable(on);
        }
        Item(kIdLevel1)->Enable(!mBuilding);
        Item(kIdBuild)->Enable(valid[0] && !mBuilding);
    }

    void EditLevel(int level);

    void Clear(int level)
    {
        try {
            // Later levels turn invalid as well, since ValidLevels stops at the first unused one.
            // Their settings stay in the cab and count again once this level is stored anew.
            ClearLevel(mCab, level);
        } catch (const CVqException&) {
        }
        UpdateBuilderControls();
    }

    void Build()
    {
        // The options are stored before the build reads them from the cab, and a refused field
        // ends it here. The other two tests keep a second build from starting inside the first,
        // which is possible because messages are handled during a build.
        if (!StoreBuilderDialog() || mBuilding || !BuilderIdle())
            return;
        try {
            // Without an open document there is nothing to build for, and the controls have not
            // been disabled yet.
            if (!VqAVAppGetActiveDoc())
                return;
        } catch (const CVqException&) {
            return;
        }
        // The messages pumped below may destroy this dialog, so its members may be touched after
        // the build only when this reference still holds.
        wxWeakRef<CBuildBookmarksDlg> self(this);
        // Set before any message is pumped, so that Close and Escape stop the build instead of
        // destroying the window.
        mBuilding = true;
        // Close is left on as the way to stop, and the labels keep their normal look.
        for (wxWindow* child : GetChildren())
            if (child->GetId() != WxId(kIdClose) && !dynamic_cast<wxStaticText*>(child))
                child->Disable();
        Item(kIdClose)->Enable();
        Item(kIdClose)->SetFocus();
        {
            // Stop stays pressable; the program's windows wait, so that no
            // one closes or changes the document between pages.
            wxWindowDisabler others(this);
            // Clears the flag first, so that an Escape left from earlier does not end this build
            // at its first step.
            const ASInt16 clear = 0;
            BPSetEscapeFlag(&clear);
            try {
                // The builder calls back as it goes on. Pumping there is what lets the Close
                // button work and the window repaint while the build holds the thread.
                BuildForActiveDocument(mCab, [](ASInt32, ASInt32) {
                    if (BPPumpMessagesCheckEscape())
                        StopBuild();
                });
            } catch (const CVqException&) {
            }
        }
        // Uses nothing of the dialog, so it runs before the test whether the dialog still exists.
        // By now the scope above has ended and the other windows are enabled again.
        RefillActiveTree();
        if (!self)
            return;
        mBuilding = false;
        // Enables everything first, then lets UpdateBuilderControls take away what the levels do
        // not allow. The other way round, invalid rows would end up enabled.
        for (wxWindow* child : GetChildren())
            child->Enable();
        UpdateBuilderControls();
        if (Item(kIdBuild)->IsEnabled())
            Item(kIdBuild)->SetFocus();
    }

    // "Close": a running build stops; otherwise the options are kept and
    // the dialog goes.
    void Close()
    {
        // During a build the cab is in use and the fields are disabled, so nothing is stored then.
        // A refused field does not keep the window open.
        if (!mBuilding)
            StoreBuilderDialog();
        OnCancel();
    }

    void Import()
    {
        const std::string path = ChooseFile(false, kSettingsFilter, kSettingsExtension);
        // The question comes after the file is chosen, and only the first button, Yes, goes on.
        if (!path.empty() &&
            Alert(kAlertWarning, "Replace Bookmarks", "All bookmark levels will be replaced. Continue?", kButtonsYesNo) == 1) {
            std::string message;
            if (!ImportSettings(mCab, path, &message))
                ShowError(message);
        }
        LoadBuilderDialog();
    }

    void Export()
    {
        // The file gets the cab, not the screen, so the options shown must be stored first.
        if (!StoreBuilderDialog())
            return;
        const std::string path = ChooseFile(true, kSettingsFilter, kSettingsExtension);
        if (path.empty())
            return;
        std::string message;
        if (!ExportSettings(mCab, path, &message))
            ShowError(message);
    }

    ASCab mCab;
    // True only for the cab made in the constructor; it decides whether the destructor destroys
    // mCab.
    bool mOwnsCab = false;
    bool mBuilding = false;
    // Kept as integers for ExchangeData: list positions, a percentage, and checks where 1 is
    // checked.
    int mView = 1, mZoom = 100, mInsertion = 0, mCollapse = 1, mExactText = 0;
};

class CBookmarkAttributesDlg : public TemplateDialog {
public:
    // Works on a copy of the builder's cab, so Cancel needs no undoing: the copy is simply
    // destroyed.
    CBookmarkAttributesDlg(int level, ASCab from)
        : TemplateDialog(kAttributesTemplate), mLevel(level), mCab(VqASCabNew())
    {
        if (from)
            VqASCabCopy(from, mCab);
        mValues = LoadLevel(mCab, mLevel);
    }
    ~CBookmarkAttributesDlg() override
    {
        // Taken away first, so that no example from the page can arrive while the window is being
        // torn down.
        SetExampleReceiver({});
        try {
            VqAVAppUnregisterDialogWindow(static_cast<wxWindow*>(this));
            // Gives the pointer back its usual tool in place of the rectangle tool set in
            // OnInitDialog.
            if (!mBatch)
                VqAVAppSetActiveTool(VqAVAppGetDefaultTool(), 1);
            VqASCabDestroy(mCab);
        } catch (const CVqException&) {
        }
        // The builder was hidden by EditLevel and comes back here, whether by OK, Cancel or the
        // close box. When the builder itself is being deleted it must not be shown again.
        if (gBuilder && !gBuilder->IsBeingDeleted()) {
            gBuilder->Show();
            gBuilder->Raise();
        }
    }

    // The example the rectangle tool picked: font name, size, colour and
    // left edge; the condition switches stay.
    void FillFromExample(PDWordFinder finder, PDWord word, ASFixed left)
    {
        // Reads the fields first, so that what was typed elsewhere, such as a mask, is not
        // overwritten by older values when everything is shown again.
        UpdateData(true);
        // The qualified name reaches the model's function; the method of the same name would hide
        // it.
        bookmarks::FillFromExample(mValues, finder, word, left);
        UpdateData(false);
        ShowColour();
        UpdateAttributeControls();
    }

protected:
    wxWindow* CreateCustomControl(wxWindow* parent, const ControlTemplate& control, const wxRect& rect) override
    {
        switch (control.id) {
        // The spins step whole numbers. Their ranges are for the arrows and may be narrower than
        // the edit's: the size field takes 0 to 1000.
        case kIdSizeSpin: return MakeSpin(parent, control.id, rect, 1, 100);
        case kIdSizeToleranceSpin: return MakeSpin(parent, control.id, rect, 0, 100);
        case kIdLeftSpin: return MakeSpin(parent, control.id, rect, -10000, 10000);
        case kIdLeftToleranceSpin: return MakeSpin(parent, control.id, rect, 0, 10000);
        default:
            // Any other Custom entry becomes a colour picker, so a new kind of custom control
            // needs its own case above.
            return new wxColourPickerCtrl(parent, WxId(control.id), *wxBLACK, rect.GetPosition(), rect.GetSize());
        }
    }

    bool OnInitDialog() override
    {
        SetName(kAttributesWindowName);
        try {
            VqAVAppRegisterDialogWindow(static_cast<wxWindow*>(this));
        } catch (const CVqException&) {
        }
        // The fonts the headings can be in are the document's: a list of
        // other fonts would offer names no word of it matches.
        ListFonts(false);
        // The positions are the ShownUnit values, and ChangeUnitTo passes the selection on as the
        // unit. The order must match the enum.
        AppendChoices(ControlOf<wxChoice>(*this, kIdUnit), {"mm", "cm", "inch", "points"});
        AppendChoices(ControlOf<wxChoice>(*this, kIdLeadingNumbers), {"Leave as is", "Add", "Remove"});
        // After the lists are filled, so the selections find their entries, and before BindSpin,
        // which reads the edits.
        UpdateData(false);
        // The unit is no part of ExchangeData, as it belongs to the plug-in and not to the level,
        // so it is selected by hand.
        if (auto* unit = ControlOf<wxChoice>(*this, kIdUnit))
            unit->SetSelection(CurrentLengthUnit());
        ShowUnitName();
        ShowColour();
        BindSpin(*this, kIdSizeSpin, kIdSize);
        BindSpin(*this, kIdSizeToleranceSpin, kIdSizeTolerance);
        BindSpin(*this, kIdLeftSpin, kIdLeft);
        BindSpin(*this, kIdLeftToleranceSpin, kIdLeftTolerance);
        UpdateAttributeControls();
        for (int id : {kIdIsFontName, kIdIsSize, kIdIsColour, kIdIsLeft, kIdIsMask, kIdIsKeywords})
            Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { UpdateAttributeControls(); }, WxId(id));
        Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { ChangeUnitTo(); }, WxId(kIdUnit));
        // The colour goes straight into mValues when picked; ExchangeData does not carry it. Red
        // is packed into the low byte, as PickColour expects.
        Bind(wxEVT_COLOURPICKER_CHANGED, [this](wxColourPickerEvent& e) {
            const wxColour c = e.GetColour();
            PickColour(mValues, static_cast<ASUns32>(c.Red()) | (static_cast<ASUns32>(c.Green()) << 8) |
                                    (static_cast<ASUns32>(c.Blue()) << 16));
        }, WxId(kIdColour));
        Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { ListFonts(true); }, WxId(kIdRefresh));
        Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { ChooseKeywordFile(); }, WxId(kIdKeywordFile));
        if (!mBatch) {
            try {
                // With the rectangle tool active, the user can drag over an example at once. If
                // the tool is not found, the active tool stays and the values can still be typed.
                if (const AVTool tool = VqAVAppGetToolByType(VqASAtomFromString(kRectangleToolType)))
                    VqAVAppSetActiveTool(tool, 1);
            } catch (const CVqException&) {
            }
        }
        // The receiver goes through gAttributes and not through this, so a call after the window
        // has gone does nothing. EditLevel sets the reference once the window is made.
        SetExampleReceiver([](PDWordFinder finder, PDWord word, ASFixed left) {
            if (gAttributes)
                gAttributes->FillFromExample(finder, word, left);
        });
        plugshell::AttachDialogHeader(
            this, "Refining the font attributes to use",
            "Use the options below to control precisely what text becomes a bookmark. Generally, the more options "
            "you use, the more accurate your set of bookmarks will be. ",
            plugshell::IconOf(PlugInIcon("bookmark-build")));
        return true;
    }

    // Moves the level's values to and from the controls. The colour and the unit are handled
    // elsewhere.
    void ExchangeData(DataExchange& dx) override
    {
        if (!dx.Saving()) {
            // Shown to the hundredth, as the summaries show them: lengths
            // come back from points with a trace of rounding ("5", not
            // "5.000000000000001") and an example's size is "18", not
            // "18.001099".
            for (double* v : {&mValues.size, &mValues.sizeTolerance, &mValues.left, &mValues.leftTolerance})
                *v = std::round(*v * 100) / 100;
        }
        // The exchange works on integers, so the flags go through copies. Both arrays and the
        // assignments below must keep one order, or a check box would set another condition.
        int is[6] = {mValues.isFontName, mValues.isFontSize, mValues.isColor,
                     mValues.isLeft,     mValues.isMask,     mValues.isKeywords};
        const int ids[6] = {kIdIsFontName, kIdIsSize, kIdIsColour, kIdIsLeft, kIdIsMask, kIdIsKeywords};
        for (int i = 0; i < 6; ++i)
            dx.Check(ids[i], is[i]);
        if (dx.Saving()) {
            mValues.isFontName = is[0] == 1, mValues.isFontSize = is[1] == 1, mValues.isColor = is[2] == 1;
            mValues.isLeft = is[3] == 1, mValues.isMask = is[4] == 1, mValues.isKeywords = is[5] == 1;
        }
        dx.Text(kIdFontName, mValues.fontName);
        dx.RealRange(kIdSize, mValues.size, 0, 1000);
        dx.RealRange(kIdSizeTolerance, mValues.sizeTolerance, 0, 10000);
        dx.RealRange(kIdLeft, mValues.left, -10000, 10000);
        dx.RealRange(kIdLeftTolerance, mValues.leftTolerance, 0, 10000);
        dx.Text(kIdMask, mValues.mask, kMaxTextLength);
        // The radio group gives a position: 0 for Include and 1 for Exclude. With neither chosen
        // the level counts as Include.
        int exclude = mValues.include ? 0 : 1;
        dx.Radio(kIdInclude, exclude);
        if (dx.Saving())
            mValues.include = exclude != 1;
        // A list of several lines: the edit takes no length limit of its
        // own, so the length is checked here.
        std::string keywords = mValues.keywords;
        // Read into a copy, so a list that is too long never reaches mValues.
        dx.Text(kIdKeywords, keywords);
        // After an earlier field has failed its own message was the one to show, so this check
        // stays quiet.
        if (dx.Saving() && !dx.Failed()) {
            const ExchangeCheck check = CheckMaxChars(keywords, kMaxTextLength);
            if (!check.ok) {
                MessageBox(this, check.message, "", kMbOk | kMbIconWarning);
                // Marks the exchange as failed, which makes UpdateData answer false and keeps OnOK
                // from storing.
                dx.Fail(kIdKeywords);
            } else {
                mValues.keywords = keywords;
            }
        }
        int ignore = mValues.ignoreRepeated, multiline = mValues.multiline;
        dx.Check(kIdIgnoreRepeated, ignore);
        dx.Check(kIdMultiline, multiline);
        dx.Selection(kIdLeadingNumbers, mValues.leadingNumbers);
        if (dx.Saving()) {
            mValues.ignoreRepeated = ignore == 1;
            mValues.multiline = multiline == 1;
            // Nothing selected gives -1, which is kept as "Leave as is".
            if (mValues.leadingNumbers < 0)
                mValues.leadingNumbers = 0;
        }
    }

    // "OK": the level is written into the builder's settings. A value out
    // of its range shows its message and keeps the dialog open.
    void OnOK() override
    {
        if (!UpdateData(true))
            return;
        try {
            // The level goes into this dialog's copy first, then the whole copy replaces the
            // builder's settings. That works because EditLevel stored the builder's options before
            // the copy was made.
            StoreLevel(mCab, mLevel, mValues);
            // If the builder is gone there is nowhere to write, and the window just closes.
            if (gBuilder) {
                VqASCabCopy(mCab, gBuilder->Cab());
                gBuilder->LoadBuilderDialog();
            }
        } catch (const CVqException&) {
        }
        Destroy();
    }
    void OnCancel() override { Destroy(); }

private:
    void UpdateAttributeControls()
    {
        // A control that can't be found counts as not checked.
        auto on = [this](int id) {
            auto* box = ControlOf<wxCheckBox>(*this, id);
            return box && box->GetValue();
        };
        const bool name = on(kIdIsFontName), size = on(kIdIsSize), colour = on(kIdIsColour), left = on(kIdIsLeft),
                   mask = on(kIdIsMask), keywords = on(kIdIsKeywords);
        for (int id : {kIdFontName, kIdRefresh})
            Item(id)->Enable(name);
        for (int id : {kIdSize, kIdSizeTolerance, kIdSizeToleranceLabel, kIdSizeSpin, kIdSizeToleranceSpin})
            Item(id)->Enable(size);
        Item(kIdColour)->Enable(colour);
        for (int id : {kIdLeft, kIdUnit, kIdLeftTolerance, kIdLeftSpin, kIdLeftToleranceSpin})
            Item(id)->Enable(left);
        Item(kIdMask)->Enable(mask);
        for (int id : {kIdKeywords, kIdInclude, kIdExclude, kIdKeywordFile})
            Item(id)->Enable(keywords);
        // A level needs at least one condition, so OK stays off until one is checked.
        Item(kIdOk)->Enable(name || size || colour || left || mask || keywords);
    }

    void ShowColour()
    {
        // The packing is the one PickColour reads, with red in the low byte, so a colour shown and
        // picked again stays the same.
        const ASUns32 rgb = ButtonColour(mValues);
        if (auto* picker = ControlOf<wxColourPickerCtrl>(*this, kIdColour))
            picker->SetColour(wxColour(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF));
    }

    void ShowUnitName()
    {
        if (auto* label = ControlOf<wxStaticText>(*this, kIdUnitName))
            label->SetLabel(wxString::FromUTF8(ShownUnitName(CurrentLengthUnit())));
    }

    void ChangeUnitTo()
    {
        auto* unit = ControlOf<wxChoice>(*this, kIdUnit);
        if (!unit || unit->GetSelection() == wxNOT_FOUND)
            return;
        // Takes in what was typed while it still counts in the old unit. ChangeUnit then converts
        // it and the last call shows it: 25.4 with mm becomes 1 with inch.
        UpdateData(true);
        ChangeUnit(mValues, unit->GetSelection());
        ShowUnitName();
        UpdateData(false);
    }

    // The document's fonts by their names, in the order the core lists them;
    // Refresh picks the first, the opening keeps the level's own name. With
    // no document, or none listed, the standard fonts are offered.
    void ListFonts(bool pickFirst)
    {
        auto* fonts = ControlOf<wxComboBox>(*this, kIdFontName);
        if (!fonts)
            return;
        // Kept aside because Clear also empties the text of a combo box.
        const wxString typed = fonts->GetValue();
        PDDoc doc = nullptr;
        try {
            const AVDoc active = VqAVAppGetActiveDoc();
            doc = active ? VqAVDocGetPDDoc(active) : nullptr;
        } catch (const CVqException&) {
        }
        if (!doc) {
            // Without a document the list is filled once, so a further Refresh does not add the
            // same names again.
            if (fonts->IsListEmpty()) {
                for (const char* font : kStandardFonts)
                    fonts->Append(font);
                fonts->ChangeValue(typed);
            }
            return;
        }
        wxBusyCursor busy;
        fonts->Clear();
        try {
            // The enumeration takes the first and last page, so with no pages it is skipped; the
            // last would be -1.
            const ASInt32 pages = VqPDDocGetNumPages(doc);
            if (pages > 0)
                VqPDDocEnumFonts(
                    doc, 0, pages - 1,
                    [](PDFont font, void*, void* data) -> ASBool {
                        // Zeroed before the call, so the name is empty text if nothing is written
                        // to it.
                        char name[254] = {};
                        VqPDFontGetName(font, name, sizeof name);
                        static_cast<wxComboBox*>(data)->Append(wxString::FromUTF8(name));
                        // A nonzero answer asks for the next font.
                        return 1;
                    },
                    fonts, nullptr, nullptr);
        } catch (const CVqException&) {
            // The list keeps what was found before the failure.
        }
        // Pages that take their resources from the page tree's nodes (as
        // groff and office suites write them) have no fonts of their own
        // for the core's list; their inherited fonts are added here.
        try {
            // The whole document is walked, page by page, under the busy cursor set above.
            const ASInt32 pages = VqPDDocGetNumPages(doc);
            for (ASInt32 n = 0; n < pages; ++n) {
                const PDPage page = VqPDDocAcquirePage(doc, n);
                // A page whose resources can't be read is passed over. The inner try also makes
                // sure the release below is reached, so no acquired page stays held.
                try {
                    // The resource dictionary or its "Font" entry may be missing or of another
                    // type, so the type is tested at both steps before going deeper.
                    const CosObj resources = VqPDPageGetResources(page);
                    const CosObj dict = VqCosObjGetType(resources) == CosDict
                                            ? VqCosDictGet(resources, VqASAtomFromString("Font"))
                                            : CosObj{};
                    if (VqCosObjGetType(dict) == CosDict)
                        VqCosObjEnum(
                            dict,
                            [](CosObj, CosObj value, void* data) -> ASBool {
                                char name[254] = {};
                                if (const PDFont font = PDFontFromCosObj(value))
                                    VqPDFontGetName(font, name, sizeof name);
                                auto* list = static_cast<wxComboBox*>(data);
                                const wxString shown = wxString::FromUTF8(name);
                                // Many pages share their fonts, and the first pass may have listed
                                // them already. The comparison heeds case, and entries without a
                                // name are left out.
                                if (name[0] && list->FindString(shown, true) == wxNOT_FOUND)
                                    list->Append(shown);
                                return 1;
                            },
                            fonts);
                } catch (const CVqException&) {
                }
                VqPDPageRelease(page);
            }
        } catch (const CVqException&) {
        }
        // A document without usable fonts still gets the standard list, so the box is not left
        // empty.
        if (fonts->GetCount() == 0)
            for (const char* font : kStandardFonts)
                fonts->Append(font);
        // Otherwise the text saved at the start goes back, even when the list does not contain it.
        if (pickFirst && fonts->GetCount() > 0)
            fonts->SetSelection(0);
        else
            fonts->ChangeValue(typed);
    }

    void ChooseKeywordFile()
    {
        const std::string path = ChooseFile(false, "Text files (*.txt)|*.txt||", "txt");
        // The path itself becomes the text of the keyword field, in place of what was there. The
        // file is not read here.
        if (!path.empty())
            if (auto* keywords = ControlOf<wxTextCtrl>(*this, kIdKeywords))
                keywords->ChangeValue(wxString::FromUTF8(path));
    }

    int mLevel;
    ASCab mCab;
    // What is being edited, with lengths in the current unit. The cab's level stays as loaded
    // until OnOK stores these.
    LevelValues mValues;
    bool mBatch = false;
};

// Defined here because it needs the whole attributes class, which comes after the builder's.
void CBuildBookmarksDlg::EditLevel(int level)
{
    // Must come before the copy made for the new dialog: OK copies that cab back and reloads the
    // window, which would undo options still only on the screen.
    if (!StoreBuilderDialog())
        return;
    // A window already open keeps the level it was made for and is only brought forward.
    if (!gAttributes) {
        auto* dialog = new CBookmarkAttributesDlg(level, mCab);
        if (!dialog->CreateFromTemplate(this)) {
            dialog->Destroy();
            return;
        }
        // Set after the creation has succeeded, so the reference never names a window that was
        // given up.
        gAttributes = dialog;
    }
    gAttributes->Show();
    gAttributes->Raise();
    // Hidden, not destroyed: the cab and the options live in it, and the other dialog's destructor
    // shows it again.
    Hide();
}

}  // namespace

void ShowBuilderDialog()
{
    if (!gBuilder) {
        void* frame = plugshell::MainFrame();
        // With no frame to hang the window on, nothing is opened.
        if (!plugshell::CanMakeWindow(frame))
            return;
        // Stays null when the section can't be had; the dialog then makes its own cab.
        ASCab section = nullptr;
        try {
            section = VqAVAppGetPreferenceSection(kBuilderSection);
        } catch (const CVqException&) {
        }
        auto* dialog = new CBuildBookmarksDlg(section);
        if (!dialog->CreateFromTemplate(static_cast<wxWindow*>(frame))) {
            dialog->Destroy();
            return;
        }
        gBuilder = dialog;
    }
    // While a level is edited the builder stays hidden behind its dialog.
    if (gAttributes) {
        gAttributes->Raise();
        return;
    }
    gBuilder->Show();
    gBuilder->Raise();
}

void DestroyBuilderDialogs()
{
    // A running build is asked to stop before its window is deleted. Build's own weak reference
    // then tells it not to touch the dialog any more.
    if (gBuilder && gBuilder->Building())
        StopBuild();
    // The level's window goes first: it was created as a child of the builder, and its destructor
    // still calls the builder. Deleted directly, not by Destroy, so that both are gone when this
    // returns.
    if (gAttributes)
        delete gAttributes.get();
    if (gBuilder)
        delete gBuilder.get();
}

}  // namespace bookmarks
