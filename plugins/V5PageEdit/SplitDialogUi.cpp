/*
 * Shows the split options in a window and gives the user's choices back through the request. The
 * control table describes the layout, and the dialog class fills the controls from
 * InitSplitDialog, gathers them into a SplitDialogState with Collect, and leaves each decision on
 * enabling and checking to that state and to SplitDialogOk. Collect serves both the enabling of
 * controls and the "Split" button, so the two always work from the same reading of the window. The
 * dialog ends with the OK code only after the request has been written.
 */
#include "plugins/V5PageEdit/SplitDialogUi.h"

#include <iterator>

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>

#include "core/hft/VqHFTCall.h"
#include "platform/ui/VqUiDialog.h"
#include "platform/ui/VqUiIds.h"
#include "plugins/PlugInIcons.h"
#include "plugins/Shared/PlugInShell.h"
#include "plugins/Shared/PlugInShellUi.h"
#include "plugins/V5PageEdit/PageDialogsUi.h"
#include "plugins/V5PageEdit/PageEditStrings.h"
#include "plugins/V5PageEdit/SplitDialog.h"

namespace pageedit {

namespace {

using namespace vq::ui;

// These numbers tie a row of the control table to the code that looks the control up, so each must
// stay unique within the dialog.
enum : int {
    kIdUpdateTitle = 1000,
    kIdShowProgress = 1001,
    kIdRangeBox = 1009,
    kIdSameFolder = 1010,
    kIdOtherFolder = 1011,
    kIdFolderBox = 1012,
    kIdBrowse = 1013,
    kIdPagesBox = 1030,
    kIdUpdateNavigation = 1032,
    kIdFastWebView = 1037,
    kIdPageByPage = 1039,
    kIdBaseName = 1040,
    kIdLevelsTo = 1042,
    kIdLowerLevel = 1051,
    kIdUpperLevel = 1052,
    kIdNameOption = 1063,
    kIdFirstNumber = 1064,
    kIdBookmarkState = 1067,
    kIdUseFileName = 1077,
    kIdByPages = 1080,
    kIdByBookmarks = 1081,
    kIdByRange = 1082,
};

// A row holds the id, kind, caption, rectangle as left, top, width and height, and style. Rows
// with id -1 are never looked up by the code. kStyleGroup starts a new set of radio buttons: the
// three methods form one set and the two folder choices another, so a radio button added between
// them joins the set above it.
constexpr ControlTemplate kSplitControls[] = {
    {-1, ControlKind::GroupBox, "Splitting method", {7, 7, 262, 82}, kStyleNone},
    {kIdByPages, ControlKind::RadioButton, "&Into files of", {14, 21, 60, 10}, kStyleGroup},
    {kIdByBookmarks, ControlKind::RadioButton, "By b&ookmarks starting at level:", {14, 37, 116, 10}, kStyleNone},
    {kIdByRange, ControlKind::RadioButton, "By &page range (e.g. 1,4-6; 8-9):", {14, 53, 116, 10}, kStyleNone},
    {kIdPagesBox, ControlKind::Edit, "", {130, 19, 30, 13}, kStyleNumber},
    {-1, ControlKind::Label, "pages", {164, 21, 30, 8}, kStyleNone},
    {kIdLowerLevel, ControlKind::Edit, "", {130, 35, 24, 13}, kStyleNumber},
    {kIdLevelsTo, ControlKind::Label, "to", {158, 37, 10, 8}, kStyleNone},
    {kIdUpperLevel, ControlKind::Edit, "", {170, 35, 24, 13}, kStyleNumber},
    {kIdRangeBox, ControlKind::Edit, "", {130, 51, 132, 13}, kStyleNone},
    {-1, ControlKind::Label, "(Comma to separate page ranges; Semicolon to separate files.)", {26, 70, 236, 8},
     kStyleNone},
    {-1, ControlKind::GroupBox, "Options", {7, 94, 262, 86}, kStyleNone},
    {kIdFastWebView, ControlKind::CheckBox, "Enable fast &Web View", {14, 107, 120, 10}, kStyleNone},
    {kIdUpdateNavigation, ControlKind::CheckBox, "&Update navigational elements", {14, 121, 120, 10}, kStyleNone},
    {kIdShowProgress, ControlKind::CheckBox, "&Show progress report (slow)", {140, 107, 124, 10},
     kStyleHidden | kStyleDisabled},
    {kIdPageByPage, ControlKind::CheckBox, "Support identical &form fields (slow)", {14, 135, 150, 10}, kStyleNone},
    {kIdUpdateTitle, ControlKind::CheckBox, "Update &title using output filename", {14, 149, 150, 10}, kStyleNone},
    {-1, ControlKind::Label, "Bookma&rks:", {14, 164, 44, 8}, kStyleNone},
    {kIdBookmarkState, ControlKind::DropDownList, "", {60, 161, 100, 14}, kStyleNone},
    {-1, ControlKind::GroupBox, "Output files", {7, 185, 262, 112}, kStyleNone},
    {-1, ControlKind::Label, "Base f&ilename:", {14, 200, 56, 8}, kStyleNone},
    {kIdBaseName, ControlKind::Edit, "", {72, 198, 130, 13}, kStyleNone},
    {kIdUseFileName, ControlKind::CheckBox, "Use filen&ame", {204, 200, 60, 10}, kStyleNone},
    {-1, ControlKind::Label, "Ma&ke the target filename by adding:", {14, 218, 130, 8}, kStyleNone},
    {kIdNameOption, ControlKind::DropDownList, "", {14, 229, 150, 14}, kStyleNone},
    {-1, ControlKind::Label, "Numb&er:", {172, 232, 30, 8}, kStyleNone},
    {kIdFirstNumber, ControlKind::Edit, "", {204, 229, 40, 13}, kStyleNumber},
    {-1, ControlKind::Label, "Destination folder:", {14, 249, 100, 8}, kStyleNone},
    {kIdSameFolder, ControlKind::RadioButton, "&Same as source folder", {14, 261, 120, 10}, kStyleGroup},
    {kIdOtherFolder, ControlKind::RadioButton, "I&n:", {14, 277, 24, 10}, kStyleNone},
    {kIdFolderBox, ControlKind::Edit, "", {40, 275, 168, 13}, kStyleNone},
    {kIdBrowse, ControlKind::Button, "&Browse...", {212, 274, 50, 14}, kStyleNone},
    {kIdOk, ControlKind::DefaultButton, "Split", {164, 306, 50, 14}, kStyleNone},
    {kIdCancel, ControlKind::Button, "Cancel", {219, 306, 50, 14}, kStyleNone},
};
// The size leaves a margin of 7 at the right and the bottom: the group boxes end at 7 + 262 = 269
// of 276, and the buttons at 306 + 14 = 320 of 327.
constexpr DialogTemplate kSplitTemplate = {116, "Split Pages", "Tahoma", 8, 276, 327,
                                           kDialogModalFrame | kDialogSysMenu, kSplitControls,
                                           std::size(kSplitControls)};

// Holds the window side of the dialog; the request is read as it opens and written through
// SplitDialogOk.
class CPagesSplitFile_Dlg : public TemplateDialog {
public:
    explicit CPagesSplitFile_Dlg(ASCab request) : TemplateDialog(kSplitTemplate), mRequest(request) {}

protected:
    // The lists are filled before an entry is selected in them, and the controls are all set
    // before UpdateControls, which reads them back to decide what is enabled. The handlers are
    // bound last, when there is a complete state to collect.
    bool OnInitDialog() override
    {
        const SplitDialogState s = InitSplitDialog(mRequest);
        if (auto* list = Choice(kIdBookmarkState)) {
            // The position in the list is the stored value, so the order of these texts must match
            // the bookmark states; state 0 is "as source".
            for (ASUns32 id : {kStrBookmarksAsSource, kStrBookmarksExpandAll, kStrBookmarksCollapseAll,
                               kStrBookmarksExpandLocal})
                list->Append(wxString::FromUTF8(PageEditString(id)));
            // A stored value outside the list selects nothing instead of an entry that is not
            // there.
            list->SetSelection(s.bookmarkState >= 0 && s.bookmarkState < 4 ? s.bookmarkState : wxNOT_FOUND);
        }
        if (auto* list = Choice(kIdNameOption)) {
            // Here too the index is the stored option: 0 adds nothing and 2 and 3 are the numbered
            // forms, the two for which NumberEnabled is true.
            for (ASUns32 id : {kStrNameNothing, kStrNamePageRange, kStrNameNumber, kStrNamePadded, kStrNameLetters})
                list->Append(wxString::FromUTF8(PageEditString(id)));
            list->SetSelection(s.nameOption >= 0 && s.nameOption < 5 ? s.nameOption : wxNOT_FOUND);
        }
        Radio(kIdByPages, s.method == 0);
        Radio(kIdByBookmarks, s.method == 2);
        Radio(kIdByRange, s.method == 3);
        Text(kIdPagesBox, s.pagesBox);
        Text(kIdLowerLevel, s.lowerBox);
        Text(kIdUpperLevel, s.upperBox);
        Text(kIdRangeBox, s.rangeBox);
        Check(kIdFastWebView, s.fastWebView);
        Check(kIdUpdateNavigation, s.updateNavigation);
        Check(kIdPageByPage, s.pageByPage);
        Check(kIdUpdateTitle, s.updateTitle);
        Check(kIdShowProgress, s.showProgress);
        Check(kIdUseFileName, s.useFileName);
        Text(kIdBaseName, s.baseName);
        Text(kIdFirstNumber, s.firstNumber);
        Radio(kIdOtherFolder, s.otherFolder);
        Radio(kIdSameFolder, !s.otherFolder);
        Text(kIdFolderBox, s.folder);
        // Set ahead of UpdateControls, as Collect falls back on this value when no method button
        // is on.
        mMethod = s.method;
        UpdateControls();
        // Bound without an id, so the method buttons and the folder buttons both lead here.
        Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { UpdateControls(); });
        Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { UpdateControls(); }, WxId(kIdUseFileName));
        Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { UpdateControls(); }, WxId(kIdNameOption));
        Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Browse(); }, WxId(kIdBrowse));
        plugshell::AttachDialogHeader(this, PageEditString(kStrSplitHeaderTitle),
                                      PageEditString(kStrSplitHeaderDescription),
                                      plugshell::IconOf(PlugInIcon("split")));
        return true;
    }

    // Closes the window only on Ok. After a refusal it stays open with what the user typed, and
    // the focus goes to the control the answer names.
    void OnOK() override
    {
        switch (SplitDialogOk(mRequest, Collect())) {
        case SplitAnswer::Ok: EndDialog(kIdOk); break;
        case SplitAnswer::FocusNameList: Focus(kIdNameOption); break;
        case SplitAnswer::FocusFolder: Focus(kIdFolderBox); break;
        case SplitAnswer::FocusPages: Focus(kIdPagesBox); break;
        case SplitAnswer::Stay: break;
        }
    }

private:
    // The cast gives null when the id is absent or belongs to another kind of control. The helpers
    // below do the same: setters then do nothing, and getters return false or an empty text.
    wxChoice* Choice(int id) const { return dynamic_cast<wxChoice*>(Item(id)); }
    void Radio(int id, bool on)
    {
        if (auto* r = dynamic_cast<wxRadioButton*>(Item(id)))
            r->SetValue(on);
    }
    bool RadioOn(int id) const
    {
        auto* r = dynamic_cast<wxRadioButton*>(Item(id));
        return r && r->GetValue();
    }
    void Check(int id, bool on)
    {
        if (auto* c = dynamic_cast<wxCheckBox*>(Item(id)))
            c->SetValue(on);
    }
    bool Checked(int id) const
    {
        auto* c = dynamic_cast<wxCheckBox*>(Item(id));
        return c && c->GetValue();
    }
    void Text(int id, const std::string& text)
    {
        // ChangeValue sends no text event, unlike SetValue.
        if (auto* t = dynamic_cast<wxTextCtrl*>(Item(id)))
            t->ChangeValue(wxString::FromUTF8(text));
    }
    std::string TextOf(int id) const
    {
        auto* t = dynamic_cast<wxTextCtrl*>(Item(id));
        return t ? t->GetValue().utf8_string() : std::string();
    }
    void Enable(int id, bool on)
    {
        if (wxWindow* w = Item(id))
            w->Enable(on);
    }
    void Focus(int id)
    {
        if (wxWindow* w = Item(id))
            w->SetFocus();
    }

    // Enables controls from the state just collected, so it must run again after each change of a
    // button, check box or list that one of the Enabled methods depends on.
    void UpdateControls()
    {
        SplitDialogState s = Collect();
        Enable(kIdPagesBox, s.PagesEnabled());
        Enable(kIdLowerLevel, s.LevelsEnabled());
        Enable(kIdUpperLevel, s.LevelsEnabled());
        Enable(kIdRangeBox, s.RangeEnabled());
        Enable(kIdBaseName, s.BaseNameEnabled());
        // With no entry selected the number box keeps the state it has.
        if (s.nameOption >= 0)
            Enable(kIdFirstNumber, s.NumberEnabled());
        Enable(kIdFolderBox, s.FolderEnabled());
        Enable(kIdBrowse, s.FolderEnabled());
    }

    // Not const, since it also brings mMethod up to date. When none of the three buttons is on,
    // the last known method stays, which may be -1.
    SplitDialogState Collect()
    {
        SplitDialogState s;
        if (RadioOn(kIdByPages))
            mMethod = 0;
        else if (RadioOn(kIdByBookmarks))
            mMethod = 2;
        else if (RadioOn(kIdByRange))
            mMethod = 3;
        s.method = mMethod;
        s.pagesBox = TextOf(kIdPagesBox);
        s.lowerBox = TextOf(kIdLowerLevel);
        s.upperBox = TextOf(kIdUpperLevel);
        s.rangeBox = TextOf(kIdRangeBox);
        s.fastWebView = Checked(kIdFastWebView);
        s.updateNavigation = Checked(kIdUpdateNavigation);
        s.showProgress = Checked(kIdShowProgress);
        s.pageByPage = Checked(kIdPageByPage);
        s.updateTitle = Checked(kIdUpdateTitle);
        s.bookmarkState = Choice(kIdBookmarkState) ? Choice(kIdBookmarkState)->GetSelection() : 0;
        s.baseName = TextOf(kIdBaseName);
        s.useFileName = Checked(kIdUseFileName);
        // An empty selection comes back as -1, the same value the state uses for "nothing
        // selected".
        s.nameOption = Choice(kIdNameOption) ? Choice(kIdNameOption)->GetSelection() : -1;
        s.firstNumber = TextOf(kIdFirstNumber);
        // Taken from the "same folder" button alone, so if neither button is on the folder box
        // counts as the target.
        s.otherFolder = !RadioOn(kIdSameFolder);
        s.folder = TextOf(kIdFolderBox);
        return s;
    }

    // The text of the box goes in as the folder and is replaced only when the folder dialog
    // reports success; after a cancel the typed text stays.
    void Browse()
    {
        std::string folder = TextOf(kIdFolderBox);
        if (BrowseForFolder(folder, this))
            Text(kIdFolderBox, folder);
    }

    // Not owned: the caller's cab must outlive the dialog.
    ASCab mRequest;
    ASInt32 mMethod = 0;
};

}  // namespace

// Matches the SplitDialog function type, so it can be installed with SetSplitDialog. A result
// other than kIdOk means that the request was not written, because SplitDialogOk writes it only in
// the call that then ends the dialog with that code.
bool RunSplitDialog(ASCab request)
{
    if (!request)
        return false;
    CPagesSplitFile_Dlg dialog(request);
    return dialog.RunModal(static_cast<wxWindow*>(plugshell::MainFrame())) == kIdOk;
}

}  // namespace pageedit
