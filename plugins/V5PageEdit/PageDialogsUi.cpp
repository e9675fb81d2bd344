/*
 * Shows the dialogs that delete, extract, rotate, insert and replace pages, each laid out by a
 * constant template. Delete, Extract and Rotate share the page-range handling of CPageRangeDlg and
 * add their own controls and their OK decision; Insert and Replace stand directly on
 * TemplateDialog. The dialogs move values between the controls and a request cab, while functions
 * and a model outside the window classes judge the input and answer whether a dialog may close.
 * The Run functions near the end open them modally and return true for OK. Two helpers follow, one
 * that shortens text to its window and one that asks for a folder.
 */
#include "plugins/V5PageEdit/PageDialogsUi.h"

#include <algorithm>
#include <iterator>

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "core/hft/VqHFTCall.h"
#include "platform/ui/VqUiCommonDialogs.h"
#include "platform/ui/VqUiDialog.h"
#include "platform/ui/VqUiIds.h"
#include "plugins/PlugInIcons.h"
#include "plugins/Shared/PlugInShell.h"
#include "plugins/Shared/PlugInShellUi.h"
#include "plugins/V5PageEdit/PageEditStrings.h"
#include "plugins/V5PageEdit/PageRangeDlgUi.h"
#include "plugins/V5PageEdit/PageRangeGroup.h"
#include "plugins/V5PageEdit/PageRequests.h"
#include "plugins/V5PageEdit/PageSourceDialogs.h"
#include "plugins/V5PageEdit/PageTransfer.h"

namespace pageedit {

namespace {

using namespace vq::ui;

// An id has to be unique within one template, not across the dialogs: kIdPagesRangeGroup and
// kIdParity serve the three page-range dialogs alike. The range edit box is the exception, with
// one id in Delete and Rotate and another in Extract, so each class passes its own to the base.
enum : int {
    kIdBrowseInsert = 1001,
    kIdLocation = 1003,
    kIdCheckDeleteAfter = 1004,
    kIdDirection = 1006,
    kIdPagesRangeBox = 1009,
    kIdPageCount = 1020,
    kIdPagesRangeGroup = 1046,
    kIdExtractRangeBox = 1047,
    kIdParity = 1048,
    kIdAll = 1090,
    kIdCurrent = 1091,
    kIdFirst = 1092,
    kIdLast = 1093,
    kIdSelection = 1094,
    kIdPages = 1095,
    kIdDestPageBox = 1010,
    kIdDestCount = 1011,
    kIdSourceCountInsert = 1012,
    kIdFromBox = 1036,
    kIdToBox = 1037,
    kIdSourceNameInsert = 1055,
    kIdDestFirst = 1100,
    kIdDestLast = 1101,
    kIdDestPage = 1102,
    kIdReplaceFirst = 1016,
    kIdReplaceLast = 1017,
    kIdDocumentName = 1018,
    kIdReplacementFirst = 1019,
    kIdSourceCountReplace = 1022,
    kIdReplacementLast = 1030,
    kIdDocumentCount = 1031,
    kIdBrowseReplace = 1051,
    kIdSourceNameReplace = 1054,
};

// There is no "All" button here, so the radio group starts at "Current page", which carries
// kStyleGroup. If another button is put first, the style has to move to it.
constexpr ControlTemplate kDeleteControls[] = {
    {kIdPagesRangeGroup, ControlKind::GroupBox, "Page range", {7, 7, 191, 62}, kStyleNone},
    {kIdCurrent, ControlKind::RadioButton, "&Current page", {14, 19, 64, 10}, kStyleGroup},
    {kIdSelection, ControlKind::RadioButton, "&Selection", {14, 32, 64, 10}, kStyleDisabled},
    {kIdFirst, ControlKind::RadioButton, "F&irst page", {96, 19, 64, 10}, kStyleNone},
    {kIdLast, ControlKind::RadioButton, "&Last page", {96, 32, 64, 10}, kStyleNone},
    {kIdPages, ControlKind::RadioButton, "&Pages:", {14, 50, 38, 10}, kStyleNone},
    {kIdPagesRangeBox, ControlKind::Edit, "", {54, 48, 80, 13}, kStyleNone},
    {-1, ControlKind::Label, "of", {138, 50, 10, 8}, kStyleNone},
    {kIdPageCount, ControlKind::Label, "PageCount", {150, 50, 44, 8}, kStyleNone},
    {-1, ControlKind::Label, "&Delete:", {7, 80, 36, 8}, kStyleNone},
    {kIdParity, ControlKind::DropDownList, "", {46, 76, 152, 14}, kStyleNone},
    {kIdOk, ControlKind::DefaultButton, "Delete", {94, 100, 50, 14}, kStyleNone},
    {kIdCancel, ControlKind::Button, "Cancel", {148, 100, 50, 14}, kStyleNone},
};
// The size leaves an edge of 7 units around the controls: the Cancel button ends at 148 + 50 = 198
// and 100 + 14 = 114, which gives 205 by 121. Moving the bottom row means changing the size too.
constexpr DialogTemplate kDeleteTemplate = {132, "Delete Pages", "Tahoma", 8, 205, 121,
                                            kDialogModalFrame | kDialogSysMenu, kDeleteControls,
                                            std::size(kDeleteControls)};

// Only "Current page" and "Pages" are offered here, so a lookup of the other range buttons finds
// no control in this dialog.
constexpr ControlTemplate kExtractControls[] = {
    {kIdPagesRangeGroup, ControlKind::GroupBox, "Page range", {7, 7, 185, 44}, kStyleNone},
    {kIdCurrent, ControlKind::RadioButton, "&Current page", {14, 19, 70, 10}, kStyleGroup},
    {kIdPages, ControlKind::RadioButton, "&Pages:", {14, 33, 38, 10}, kStyleNone},
    {kIdExtractRangeBox, ControlKind::Edit, "", {54, 31, 76, 13}, kStyleNone},
    {-1, ControlKind::Label, "of", {134, 33, 10, 8}, kStyleNone},
    {kIdPageCount, ControlKind::Label, "PageCount", {146, 33, 42, 8}, kStyleNone},
    {-1, ControlKind::Label, "&Extract:", {7, 61, 36, 8}, kStyleNone},
    {kIdParity, ControlKind::DropDownList, "", {46, 57, 146, 14}, kStyleNone},
    {kIdCheckDeleteAfter, ControlKind::CheckBox, "&Delete pages after extraction", {7, 79, 185, 10}, kStyleNone},
    {kIdOk, ControlKind::DefaultButton, "Extract", {88, 98, 50, 14}, kStyleNone},
    {kIdCancel, ControlKind::Button, "Cancel", {142, 98, 50, 14}, kStyleNone},
};
constexpr DialogTemplate kExtractTemplate = {130, "Extract Pages", "Tahoma", 8, 199, 119,
                                             kDialogModalFrame | kDialogSysMenu, kExtractControls,
                                             std::size(kExtractControls)};

// The direction list is empty in the template and gets its three items in
// CPagesRotateDlg::InitOwn. The range box starts disabled, unlike the one in the Delete dialog.
constexpr ControlTemplate kRotateControls[] = {
    {-1, ControlKind::Label, "&Direction:", {7, 10, 40, 8}, kStyleNone},
    {kIdDirection, ControlKind::DropDownList, "", {50, 6, 142, 14}, kStyleNone},
    {kIdPagesRangeGroup, ControlKind::GroupBox, "Page range", {7, 28, 185, 72}, kStyleNone},
    {kIdAll, ControlKind::RadioButton, "&All", {14, 40, 64, 10}, kStyleGroup},
    {kIdCurrent, ControlKind::RadioButton, "&Current page", {14, 53, 64, 10}, kStyleNone},
    {kIdSelection, ControlKind::RadioButton, "&Selection", {14, 66, 64, 10}, kStyleDisabled},
    {kIdFirst, ControlKind::RadioButton, "F&irst page", {96, 40, 64, 10}, kStyleNone},
    {kIdLast, ControlKind::RadioButton, "&Last page", {96, 53, 64, 10}, kStyleNone},
    {kIdPages, ControlKind::RadioButton, "&Pages:", {14, 82, 38, 10}, kStyleNone},
    {kIdPagesRangeBox, ControlKind::Edit, "", {54, 80, 76, 13}, kStyleDisabled},
    {-1, ControlKind::Label, "of", {134, 82, 10, 8}, kStyleNone},
    {kIdPageCount, ControlKind::Label, "PageCount", {146, 82, 42, 8}, kStyleNone},
    {-1, ControlKind::Label, "R&otate:", {7, 110, 36, 8}, kStyleNone},
    {kIdParity, ControlKind::DropDownList, "", {50, 106, 142, 14}, kStyleNone},
    {kIdOk, ControlKind::DefaultButton, "Rotate", {88, 127, 50, 14}, kStyleNone},
    {kIdCancel, ControlKind::Button, "Cancel", {142, 127, 50, 14}, kStyleNone},
};
constexpr DialogTemplate kRotateTemplate = {1002, "Rotate Pages", "MS Shell Dlg", 8, 199, 148,
                                            kDialogModalFrame | kDialogSysMenu, kRotateControls,
                                            std::size(kRotateControls)};

// Two separate radio groups share this dialog, the source pages and the destination, and each
// starts with a button that carries kStyleGroup. Without the second mark, choosing a destination
// could clear the choice of source pages. The access letters differ too, as in "&Page from:" and
// "Pa&ge:".
constexpr ControlTemplate kInsertControls[] = {
    {-1, ControlKind::Label, "Insert file:", {7, 9, 40, 8}, kStyleNone},
    {kIdSourceNameInsert, ControlKind::Edit, "", {50, 7, 106, 13}, kStyleReadOnly},
    {kIdBrowseInsert, ControlKind::Button, "&Browse...", {160, 6, 50, 14}, kStyleNone},
    {-1, ControlKind::GroupBox, "Page range", {7, 26, 203, 50}, kStyleNone},
    {kIdAll, ControlKind::RadioButton, "&All", {14, 38, 60, 10}, kStyleGroup},
    {kIdPages, ControlKind::RadioButton, "&Page from:", {14, 56, 50, 10}, kStyleNone},
    {kIdFromBox, ControlKind::Edit, "", {66, 54, 30, 13}, kStyleNumber},
    {-1, ControlKind::Label, "to", {100, 56, 10, 8}, kStyleNone},
    {kIdToBox, ControlKind::Edit, "", {112, 54, 30, 13}, kStyleNumber},
    {-1, ControlKind::Label, "of", {146, 56, 10, 8}, kStyleNone},
    {kIdSourceCountInsert, ControlKind::Label, "", {158, 56, 44, 8}, kStyleNone},
    {-1, ControlKind::GroupBox, "Place at", {7, 82, 203, 76}, kStyleNone},
    {-1, ControlKind::Label, "L&ocation:", {14, 96, 40, 8}, kStyleNone},
    {kIdLocation, ControlKind::DropDownList, "", {56, 93, 80, 40}, kStyleNone},
    {kIdDestFirst, ControlKind::RadioButton, "&First page", {14, 112, 60, 10}, kStyleGroup},
    {kIdDestLast, ControlKind::RadioButton, "&Last page", {14, 126, 60, 10}, kStyleNone},
    {kIdDestPage, ControlKind::RadioButton, "Pa&ge:", {14, 141, 40, 10}, kStyleNone},
    {kIdDestPageBox, ControlKind::Edit, "", {56, 139, 30, 13}, kStyleNumber},
    {-1, ControlKind::Label, "of", {90, 141, 10, 8}, kStyleNone},
    {kIdDestCount, ControlKind::Label, "", {102, 141, 44, 8}, kStyleNone},
    {kIdOk, ControlKind::DefaultButton, "Insert", {106, 165, 50, 14}, kStyleNone},
    {kIdCancel, ControlKind::Button, "Cancel", {160, 165, 50, 14}, kStyleNone},
};
constexpr DialogTemplate kInsertTemplate = {129, "Insert Pages", "Tahoma", 8, 216, 185,
                                            kDialogModalFrame | kDialogSysMenu, kInsertControls,
                                            std::size(kInsertControls)};

// Three page numbers can be typed: the first and last page to replace and the first replacement
// page. The last replacement page is a label, because the model works it out and ShowEnd writes
// it.
constexpr ControlTemplate kReplaceControls[] = {
    {-1, ControlKind::GroupBox, "Select pages to replace", {7, 7, 244, 36}, kStyleNone},
    {-1, ControlKind::Label, "&Replace pages:", {14, 22, 54, 8}, kStyleNone},
    {kIdReplaceFirst, ControlKind::Edit, "", {70, 20, 28, 13}, kStyleNumber},
    {-1, ControlKind::Label, "to:", {102, 22, 12, 8}, kStyleNone},
    {kIdReplaceLast, ControlKind::Edit, "", {116, 20, 28, 13}, kStyleNumber},
    {-1, ControlKind::Label, "of", {148, 22, 10, 8}, kStyleNone},
    {kIdDocumentCount, ControlKind::Label, "", {160, 22, 20, 8}, kStyleNone},
    {-1, ControlKind::Label, "in", {182, 22, 8, 8}, kStyleNone},
    {kIdDocumentName, ControlKind::Label, "Original File Name", {192, 22, 56, 8}, kStyleNone},
    {-1, ControlKind::GroupBox, "Select replacement pages", {7, 48, 244, 62}, kStyleNone},
    {-1, ControlKind::Label, "Select file:", {14, 63, 44, 8}, kStyleNone},
    {kIdSourceNameReplace, ControlKind::Edit, "", {60, 61, 132, 13}, kStyleReadOnly},
    {kIdBrowseReplace, ControlKind::Button, "Browse...", {196, 60, 50, 14}, kStyleNone},
    {-1, ControlKind::Label, "Replace &with pages:", {14, 88, 72, 8}, kStyleNone},
    {kIdReplacementFirst, ControlKind::Edit, "", {88, 86, 28, 13}, kStyleNumber},
    {-1, ControlKind::Label, "to:", {120, 88, 12, 8}, kStyleNone},
    {kIdReplacementLast, ControlKind::Label, "to page", {134, 88, 28, 8}, kStyleNone},
    {-1, ControlKind::Label, "of", {164, 88, 10, 8}, kStyleNone},
    {kIdSourceCountReplace, ControlKind::Label, "", {176, 88, 40, 8}, kStyleNone},
    {kIdOk, ControlKind::DefaultButton, "Replace", {146, 117, 50, 14}, kStyleNone},
    {kIdCancel, ControlKind::Button, "Cancel", {201, 117, 50, 14}, kStyleNone},
};
constexpr DialogTemplate kReplaceTemplate = {131, "Replace Pages", "Tahoma", 8, 258, 138,
                                             kDialogModalFrame | kDialogSysMenu, kReplaceControls,
                                             std::size(kReplaceControls)};

// Adds no controls beyond the page range, so only the OK decision is its own.
class CPagesDeleteDlg : public CPageRangeDlg {
public:
    explicit CPagesDeleteDlg(ASCab request)
        : CPageRangeDlg(kDeleteTemplate, PageDialog::Delete, request, kIdPagesRangeBox)
    {
    }

protected:
    DialogAnswer Decide(const RangeGroupState& group) override { return DeleteDialogOk(Request(), group); }
};

class CPagesExtractDlg : public CPageRangeDlg {
public:
    explicit CPagesExtractDlg(ASCab request)
        : CPageRangeDlg(kExtractTemplate, PageDialog::Extract, request, kIdExtractRangeBox)
    {
    }

protected:
    bool InitOwn() override
    {
        // The box starts with the choice held in the request; without one the default of 0 leaves
        // it unticked.
        if (auto* box = dynamic_cast<wxCheckBox*>(Item(kIdCheckDeleteAfter)))
            box->SetValue(vq::hft::VqASCabGetBool(Request(), kPageKeyDeleteAfterExtract, 0) != 0);
        return true;
    }
    DialogAnswer Decide(const RangeGroupState& group) override
    {
        auto* box = dynamic_cast<wxCheckBox*>(Item(kIdCheckDeleteAfter));
        // A missing check box counts as unticked, so pages are not deleted by accident of the
        // layout.
        return ExtractDialogOk(Request(), group, box && box->GetValue());
    }
};

class CPagesRotateDlg : public CPageRangeDlg {
public:
    explicit CPagesRotateDlg(ASCab request)
        : CPageRangeDlg(kRotateTemplate, PageDialog::Rotate, request, kIdPagesRangeBox)
    {
    }

protected:
    bool InitOwn() override
    {
        if (auto* direction = dynamic_cast<wxChoice*>(Item(kIdDirection))) {
            // The order of the items matters, because the request's angle is turned into an index
            // here and OK hands an index back, not degrees: "180 degrees" is index 1. A reordered
            // list would need the same change in RotateAngleIndex and RotateDialogOk.
            for (const char* item : {"90 degrees", "180 degrees", "270 degrees"})
                direction->Append(wxString::FromUTF8(item));
            direction->SetSelection(RotateAngleIndex(Request()));
        }
        return true;
    }
    DialogAnswer Decide(const RangeGroupState& group) override
    {
        auto* direction = dynamic_cast<wxChoice*>(Item(kIdDirection));
        // The value -1 stands for no choice, which is also what wxChoice returns when nothing is
        // selected. A missing list and an empty selection therefore look alike to RotateDialogOk.
        return RotateDialogOk(Request(), group, direction ? direction->GetSelection() : -1);
    }
};

// Takes edit boxes and labels alike and ignores null, so callers can pass the result of Item
// unchecked. ChangeValue sends no text event, so filling a box from code does not run the handlers
// meant for typing.
void SetText(wxWindow* window, const std::string& text)
{
    if (auto* box = dynamic_cast<wxTextCtrl*>(window))
        box->ChangeValue(wxString::FromUTF8(text));
    else if (window)
        window->SetLabel(wxString::FromUTF8(text));
}

// The counterpart of SetText: a null window gives an empty string, so a missing box reads like an
// empty one.
std::string TextOf(wxWindow* window)
{
    if (auto* box = dynamic_cast<wxTextCtrl*>(window))
        return box->GetValue().utf8_string();
    return window ? window->GetLabel().utf8_string() : std::string();
}

// A null window or one that is no radio button counts as not set.
bool RadioSet(wxWindow* window)
{
    auto* radio = dynamic_cast<wxRadioButton*>(window);
    return radio && radio->GetValue();
}

void SetRadio(wxWindow* window, bool on)
{
    if (auto* radio = dynamic_cast<wxRadioButton*>(window))
        radio->SetValue(on);
}

// The source's name in its box, shortened to fit, the whole name in the
// box's tooltip.
void ShowSourceName(wxWindow* box, const std::string& name)
{
    if (!box)
        return;
    // The whole text goes in before the fitting, because FitWindowText shortens what the window
    // holds at that moment. Afterwards the box may hold only the start of the name and dots, so
    // the name must not be read back from it; the tooltip still has it in full.
    box->SetToolTip(wxString::FromUTF8(name));
    SetText(box, name);
    FitWindowText(box);
}

// The controls are filled once from an InsertDialogState, and on OK Collect builds a new one from
// them. The chosen source file stays in the request cab and is not part of what Collect reads.
class CPagesInsertDlg : public TemplateDialog {
public:
    explicit CPagesInsertDlg(ASCab request) : TemplateDialog(kInsertTemplate), mRequest(request) {}

protected:
    bool OnInitDialog() override
    {
        const InsertDialogState s = InitInsertDialog(mRequest);
        if (auto* location = dynamic_cast<wxChoice*>(Item(kIdLocation))) {
            // The index carries the meaning: 0 is "After" and 1 is "Before". Collect relies on the
            // same order.
            location->Append("After");
            location->Append("Before");
            location->SetSelection(s.before ? 1 : 0);
        }
        ShowSource(s);
        SetText(Item(kIdDestCount), s.destCount);
        SetText(Item(kIdFromBox), s.fromText);
        SetText(Item(kIdToBox), s.toText);
        SetText(Item(kIdDestPageBox), s.destText);
        SetRadio(Item(kIdAll), !s.someSourcePages);
        SetRadio(Item(kIdPages), s.someSourcePages);
        SetRadio(Item(kIdDestFirst), s.destination == kDestFirst);
        SetRadio(Item(kIdDestLast), s.destination == kDestLast);
        SetRadio(Item(kIdDestPage), s.destination == kDestPage);
        // Setting a radio button from code sends no event, so the boxes are enabled or disabled
        // once by hand after the buttons have their state.
        UpdateControls();
        // Radio events travel up from the buttons to the dialog, so this one binding serves both
        // groups. UpdateControls reads all the buttons it needs and does not care which one was
        // pressed.
        Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { UpdateControls(); });
        Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Browse(); }, WxId(kIdBrowseInsert));
        return true;
    }

    void OnOK() override
    {
        switch (InsertDialogOk(mRequest, Collect())) {
        case DialogAnswer::Ok: EndDialog(kIdOk); break;
        // The answer concerns the destination page, so the focus goes to its box. This answer and
        // the default branch both leave the dialog open.
        case DialogAnswer::StayInRange:
            if (wxWindow* box = Item(kIdDestPageBox))
                box->SetFocus();
            break;
        default: break;
        }
    }

private:
    void ShowSource(const InsertDialogState& s)
    {
        ShowSourceName(Item(kIdSourceNameInsert), s.sourceName);
        SetText(Item(kIdSourceCountInsert), s.sourceCount);
    }
    void Browse()
    {
        // When no file is chosen, the dialog keeps the source it shows.
        if (!ChooseSourceFile(mRequest))
            return;
        // Only the name and page count are taken from this fresh state. The typed page numbers and
        // the destination keep what the user entered, even if the new source has fewer pages.
        InsertDialogState s;
        ShowInsertSource(mRequest, s);
        ShowSource(s);
    }
    void UpdateControls()
    {
        // A number box can be used only while its own radio button is set: the destination box
        // with "Page", the from and to boxes with "Page from".
        if (wxWindow* box = Item(kIdDestPageBox))
            box->Enable(RadioSet(Item(kIdDestPage)));
        const bool some = RadioSet(Item(kIdPages));
        for (int id : {kIdFromBox, kIdToBox})
            if (wxWindow* box = Item(id))
                box->Enable(some);
    }
    InsertDialogState Collect() const
    {
        InsertDialogState s;
        auto* location = dynamic_cast<wxChoice*>(Item(kIdLocation));
        s.before = location && location->GetSelection() == 1;
        s.someSourcePages = RadioSet(Item(kIdPages));
        // The texts are taken even from disabled boxes and are not checked here. The
        // someSourcePages flag and the destination tell InsertDialogOk which of them count.
        s.fromText = TextOf(Item(kIdFromBox));
        s.toText = TextOf(Item(kIdToBox));
        // With none of the three buttons set the destination falls back to the last page.
        s.destination = RadioSet(Item(kIdDestFirst)) ? kDestFirst
                        : RadioSet(Item(kIdDestPage)) ? kDestPage
                                                      : kDestLast;
        s.destText = TextOf(Item(kIdDestPageBox));
        return s;
    }

    ASCab mRequest;
};

// The page numbers are kept in a ReplaceDialogModel, which is told of every edit at once, so the
// computed end page follows the typing. The model and the file chooser work on the same request
// cab.
class CPagesReplaceDlg : public TemplateDialog {
public:
    explicit CPagesReplaceDlg(ASCab request) : TemplateDialog(kReplaceTemplate), mModel(request), mRequest(request)
    {
    }

protected:
    bool OnInitDialog() override
    {
        SetText(Item(kIdDocumentName), mModel.DocumentName());
        SetText(Item(kIdDocumentCount), mModel.DocumentCountLabel());
        // Pairs each edit box with the model setter that takes its text, so one loop fills and
        // binds all three. A further number box needs only another pair here, besides its place in
        // the template.
        const std::pair<int, void (ReplaceDialogModel::*)(const std::string&)> boxes[] = {
            {kIdReplacementFirst, &ReplaceDialogModel::SetFirstReplacement},
            {kIdReplaceFirst, &ReplaceDialogModel::SetFirstToReplace},
            {kIdReplaceLast, &ReplaceDialogModel::SetLastToReplace}};
        for (const auto& [id, set] : boxes) {
            // The box and the model are set separately, since filling the box from code sends no
            // text event and the model would not hear of the "1".
            SetText(Item(id), "1");
            (mModel.*set)("1");
            // The id and the setter are copied into the handler by name, because they are
            // structured bindings, which cannot be captured plainly before C++20, and because the
            // handler outlives the loop.
            Bind(wxEVT_TEXT, [this, id = id, set = set](wxCommandEvent&) {
                (mModel.*set)(TextOf(Item(id)));
                ShowEnd();
            }, WxId(id));
        }
        ShowSource();
        ShowEnd();
        Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Browse(); }, WxId(kIdBrowseReplace));
        plugshell::AttachDialogHeader(this, PageEditString(kStrReplaceHeaderTitle),
                                      PageEditString(kStrReplaceHeaderDescription),
                                      plugshell::IconOf(PlugInIcon("replace")));
        return true;
    }

    void OnOK() override
    {
        if (mModel.Ok() == DialogAnswer::Ok)
            EndDialog(kIdOk);
        else
            ShowEnd();
    }

private:
    void Browse()
    {
        // The model is told the outcome even when no file was chosen, and the labels are refreshed
        // either way. The insert dialog differs here: it returns at once without a file.
        mModel.SourceChosen(ChooseSourceFile(mRequest));
        ShowSource();
        ShowEnd();
    }
    void ShowSource()
    {
        ShowSourceName(Item(kIdSourceNameReplace), mModel.SourceName());
        SetText(Item(kIdSourceCountReplace), mModel.SourceCountLabel());
    }
    void ShowEnd() { SetText(Item(kIdReplacementLast), mModel.EndLabel()); }

    ReplaceDialogModel mModel;
    ASCab mRequest;
};

// Serves every dialog class here that can be built from a cab alone. The result is true only when
// the dialog ended with the OK id, so closing or cancelling it gives false.
template <class Dialog>
bool Run(ASCab request)
{
    // Without a request the dialog keeps its choices in a cab of its own.
    const bool own = !request;
    if (own)
        request = vq::hft::VqASCabNew();
    Dialog dialog(request);
    const bool ok = dialog.RunModal(static_cast<wxWindow*>(plugshell::MainFrame())) == kIdOk;
    if (own)
        vq::hft::VqASCabDestroy(request);
    return ok;
}

}  // namespace

bool RunDeleteDialog(ASCab request) { return Run<CPagesDeleteDlg>(request); }
bool RunExtractDialog(ASCab request) { return Run<CPagesExtractDlg>(request); }
bool RunRotateDialog(ASCab request) { return Run<CPagesRotateDlg>(request); }
bool RunReplaceDialog(ASCab request) { return Run<CPagesReplaceDlg>(request); }

bool RunInsertDialog(ASCab request)
{
    // The dialog opens only on a source that passed the checks.
    if (!request || !ChooseSourceFile(request))
        return false;
    // Both the path and the name of the source must be in the cab before the dialog opens; if
    // either is missing, the result is false as for a cancel.
    if (!vq::hft::VqASCabKnown(request, kPageKeySourceFilePath) ||
        !vq::hft::VqASCabKnown(request, kPageKeySourceFileName))
        return false;
    return Run<CPagesInsertDlg>(request);
}

void FitWindowText(wxWindow* window)
{
    // Without a valid font the text cannot be measured, so it is left as it is.
    if (!window || !window->GetFont().IsOk())
        return;
    // Five pixels of the inner width are kept free, so a window 100 pixels wide has room for 95.
    const int room = window->GetClientSize().GetWidth() - 5;
    auto* box = dynamic_cast<wxTextCtrl*>(window);
    wxString text = box ? box->GetValue() : window->GetLabel();
    wxString shown = text;
    // The characters come off the text without dots, and the dots are added anew each time, so
    // they never pile up: "Plan.pdf" becomes "Plan.pd...", then "Plan.p...". Text that fits at
    // once is left whole. The loop ends when the text is used up, so a very narrow window shows
    // just the dots, even if they do not fit.
    while (!text.empty() && window->GetTextExtent(shown).GetWidth() > room) {
        text.RemoveLast();
        shown = text + "...";
    }
    if (box)
        box->ChangeValue(shown);
    else
        window->SetLabel(shown);
}

bool BrowseForFolder(std::string& path, wxWindow* owner)
{
    // The program shows the dialog when it offers one: this module's copy of
    // the window layer is not the program's.
    if (vq::hft::Slot(vq::hft::kReservedHFT, 13)) {
        char* chosen = nullptr;
        try {
            chosen = vq::hft::VqAVAppChooseFolder("", path.c_str());
        } catch (...) {
            // An exception from the program's dialog is reported like a cancel, and path keeps its
            // old value.
            return false;
        }
        if (!chosen)
            return false;
        // The text is copied before its memory is given back through the host's own free function,
        // which must match the allocator that made it.
        path = chosen;
        vq::hft::VqASMemFree(chosen);
        return true;
    }
    // Used only when the program offers no dialog of its own; this is also the only branch in
    // which the owner window matters.
    return vq::ui::RunFolderDialog(owner, "", path);
}

}  // namespace pageedit
