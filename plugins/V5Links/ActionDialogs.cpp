/*
 * Runs the modal dialogs in which a user picks what a link leads to: a page or named destination
 * in this or another PDF, or a web address. The dialog classes fill their controls in OnInitDialog
 * and check the input in OnOK, where returning without EndDialog keeps the window open. The Run
 * functions copy the result out after kIdOk and otherwise leave the caller's values alone. The
 * "More..." entry of both destination lists leads through OnNamePicked to RunNamedDestDialog, a
 * second modal dialog above the first. WindowActionDialogs packs the dialogs as callbacks bound to
 * one parent window.
 */
#include "plugins/Shared/PlugInShellUi.h"
#include "plugins/V5Links/ActionDialogs.h"

#include <cstdio>
#include <iterator>
#include <vector>

#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/listbox.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>

#include "core/hft/CVqException.h"
#include "core/hft/VqHFTCall.h"
#include "platform/sys/VqSysText.h"
#include "platform/ui/VqUiDialog.h"
#include "platform/ui/VqUiIds.h"
#include "plugins/V5Links/LinkStyleAction.h"
#include "plugins/V5Links/LinksStrings.h"

namespace v5links {

namespace {

using plugshell::ControlOf;

using namespace vq::ui;
using namespace vq::hft;

wxString Wx(const std::string& s) { return wxString::FromUTF8(s.c_str()); }
std::string Utf8(const wxString& s) { return s.utf8_string(); }

// Text that is not a whole number gives 0: " 12 " is 12, "12a" and an empty field are 0. Pages
// count from 1 here, so the range checks in OnOK refuse that 0 like any other wrong page. The text
// is taken by value because Trim changes it.
int IntOf(wxString text)
{
    long v = 0;
    return text.Trim().Trim(false).ToLong(&v) ? static_cast<int>(v) : 0;
}

void Alert(const std::string& text)
{
    // A failed alert is ignored, so the caller still gets to put the focus on the wrong field.
    try {
        VqAVAlertNote(text.c_str());
    } catch (const CVqException&) {
    }
}

std::string NoPageText(int page)
{
    // snprintf cuts a longer message at 159 bytes instead of running past the buffer.
    char text[160];
    std::snprintf(text, sizeof text, LinksString(kStrNoPageNumber), page);
    return text;
}

// A drop-down list of named destinations: its last item "More..." opens
// the picker, whose choice takes its place before "More...".
void FillNames(wxItemContainer* list, PDDoc doc)
{
    // The caller passes the result of a control lookup, so a null list is accepted and left
    // unfilled.
    if (!list)
        return;
    list->Clear();
    for (const std::string& name : NamedDestChoices(doc))
        list->Append(Wx(name));
    // Selecting item 0 of an empty list would be invalid, so nothing is selected when there are no
    // names.
    if (list->GetCount())
        list->SetSelection(0);
}

// Acts when the chosen item is the last one and also reads "More...", ignoring case. The place
// alone would not do, as a list without that entry ends in an ordinary name; the text alone could
// match a destination that happens to be called so.
void OnNamePicked(wxWindow* dialog, wxItemContainer* list, PDDoc doc, std::string& name)
{
    const int at = list->GetSelection();
    if (at < 0 || at != static_cast<int>(list->GetCount()) - 1 ||
        vq::sys::FoldCase(Utf8(list->GetString(at))) != vq::sys::FoldCase(LinksString(kStrMore)))
        return;
    // The picker works on a copy, so cancelling it leaves the name as it was.
    std::string picked = name;
    if (!RunNamedDestDialog(dialog, doc, picked))
        return;
    name = picked;
    // In a list kept in insertion order this pushes "More..." one place down: with "More..." at
    // 200, the picked name takes 200 and "More..." moves to 201. It stays last, so it can be
    // chosen again.
    list->Insert(Wx(picked), static_cast<unsigned>(at));
    list->SetSelection(at);
}

// ---- Go to Page in This Document

constexpr int kGoToPageRadio = 1137, kGoToPage = 1138, kGoToOf = 1141, kGoToNamedRadio = 1139, kGoToNames = 1140;
// The ids are those that the dialog class looks up, and -1 marks controls it never asks for.
// kStyleGroup on the first radio button starts the group in which the two exclude each other.
constexpr ControlTemplate kGoToControls[] = {
    {-1, ControlKind::GroupBox, "Options", {7, 7, 226, 62}, kStyleNone},
    {kGoToPageRadio, ControlKind::RadioButton, "&Page number:", {14, 22, 80, 10}, kStyleGroup},
    {kGoToPage, ControlKind::Edit, "", {100, 20, 50, 14}, kStyleNumber},
    {kGoToOf, ControlKind::Label, "", {156, 22, 70, 8}, kStyleNone},
    {kGoToNamedRadio, ControlKind::RadioButton, "&Named destination:", {14, 44, 80, 10}, kStyleNone},
    {kGoToNames, ControlKind::ComboBox, "", {100, 42, 126, 14}, kStyleVScroll},
    {1, ControlKind::DefaultButton, "OK", {128, 76, 50, 14}, kStyleNone},
    {2, ControlKind::Button, "Cancel", {183, 76, 50, 14}, kStyleNone},
};
constexpr DialogTemplate kGoToTemplate = {1017, "Go to Page in This Document", "Tahoma", 8, 240, 97,
                                          kDialogModalFrame | kDialogSysMenu, kGoToControls, std::size(kGoToControls)};

// Starts from the settings in the cab, which may be null, and checks the page against the count
// given by the caller. The active document is needed for the names alone.
class CActionGoToDlg : public TemplateDialog {
public:
    CActionGoToDlg(ASCab cab, int pageCount) : TemplateDialog(kGoToTemplate), mCab(cab), mPageCount(pageCount) {}
    // OnOK fills the page and the name whichever option is on, so a reader has to look at
    // pageChosen first to know which one counts.
    GoToAnswer answer;

protected:
    bool OnInitDialog() override
    {
        // When the active document cannot be had, mDoc stays null and the dialog still opens,
        // since the page option does not use it.
        try {
            const AVDoc av = VqAVAppGetActiveDoc();
            mDoc = av ? VqAVDocGetPDDoc(av) : nullptr;
        } catch (const CVqException&) {
        }
        const bool named = mCab && VqASCabGetBool(mCab, kKeyNamedDest, 0);
        ControlOf<wxRadioButton>(*this, kGoToNamedRadio)->SetValue(named);
        ControlOf<wxRadioButton>(*this, kGoToPageRadio)->SetValue(!named);
        // The cab counts pages from 0 and the dialog from 1: a stored 4 is shown as 5. A missing
        // cab or key shows 1.
        const int page = mCab ? VqASCabGetInt(mCab, kKeyActionPage, 0) + 1 : 1;
        ControlOf<wxTextCtrl>(*this, kGoToPage)->ChangeValue(wxString::Format("%d", named ? 1 : page));
        FillNames(ControlOf<wxComboBox>(*this, kGoToNames), mDoc);
        // Has to follow FillNames, which selects the first name; the stored one then replaces it.
        if (named && VqASCabGetString(mCab, kKeyActionName))
            ControlOf<wxComboBox>(*this, kGoToNames)->SetValue(Wx(VqASCabGetString(mCab, kKeyActionName)));
        // Radio button events travel up to the dialog, so one handler serves both buttons.
        Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { Enable(); });
        ControlOf<wxComboBox>(*this, kGoToNames)->Bind(wxEVT_COMBOBOX, [this](wxCommandEvent&) {
            OnNamePicked(this, ControlOf<wxComboBox>(*this, kGoToNames), mDoc, answer.name);
        });
        // Setting a radio button from code sends no event, so the first state of the fields has to
        // be set by hand.
        Enable();
        return true;
    }
    void OnOK() override
    {
        answer.pageChosen = ControlOf<wxRadioButton>(*this, kGoToPageRadio)->GetValue();
        answer.page = IntOf(ControlOf<wxTextCtrl>(*this, kGoToPage)->GetValue());
        answer.name = Utf8(ControlOf<wxComboBox>(*this, kGoToNames)->GetValue());
        if (answer.pageChosen) {
            // With 10 pages, 1 to 10 close the dialog; 0 and 11 bring the alert and put the focus
            // back on the field.
            if (answer.page >= 1 && answer.page <= mPageCount) {
                EndDialog(kIdOk);
                return;
            }
            Alert(NoPageText(answer.page));
            Item(kGoToPage)->SetFocus();
            return;
        }
        // An empty name is refused without a message: the focus moves to the list and the dialog
        // stays open.
        if (answer.name.empty()) {
            Item(kGoToNames)->SetFocus();
            return;
        }
        EndDialog(kIdOk);
    }

private:
    // Leaves just the field of the chosen option usable. Both radio buttons are covered by reading
    // one, as exactly one of the pair is on.
    void Enable()
    {
        const bool page = ControlOf<wxRadioButton>(*this, kGoToPageRadio)->GetValue();
        Item(kGoToPage)->Enable(page);
        Item(kGoToNames)->Enable(!page);
    }
    ASCab mCab;
    int mPageCount;
    PDDoc mDoc = nullptr;
};

// ---- Go to Page in Another Document

constexpr int kRFile = 1014, kRPageRadio = 1054, kRPage = 1057, kROf = 1016, kRNamedRadio = 1055, kRNames = 1058;
constexpr ControlTemplate kGoToRControls[] = {
    {-1, ControlKind::Label, "File:", {7, 9, 20, 8}, kStyleNone},
    {kRFile, ControlKind::Edit, "", {30, 7, 203, 14}, kStyleReadOnly},
    {-1, ControlKind::GroupBox, "Options", {7, 26, 226, 62}, kStyleNone},
    {kRPageRadio, ControlKind::RadioButton, "&Page number:", {14, 41, 80, 10}, kStyleGroup},
    {kRPage, ControlKind::Edit, "", {100, 39, 50, 14}, kStyleNumber},
    {kROf, ControlKind::Label, "", {156, 41, 70, 8}, kStyleNone},
    {kRNamedRadio, ControlKind::RadioButton, "&Named destination:", {14, 63, 80, 10}, kStyleNone},
    {kRNames, ControlKind::ComboBox, "", {100, 61, 126, 14}, kStyleVScroll | kStyleSorted},
    {1, ControlKind::DefaultButton, "OK", {128, 95, 50, 14}, kStyleNone},
    {2, ControlKind::Button, "Cancel", {183, 95, 50, 14}, kStyleNone},
};
constexpr DialogTemplate kGoToRTemplate = {1018, "Go to Page in Another Document", "Tahoma", 8, 240, 116,
                                           kDialogModalFrame | kDialogSysMenu, kGoToRControls,
                                           std::size(kGoToRControls)};

// Carries the path in answer from the start and opens that file while the dialog is set up. The
// file stays open as long as the dialog object lives, because the page check and the name picker
// need it.
class CActionGoToRDlg : public TemplateDialog {
public:
    explicit CActionGoToRDlg(const std::string& path) : TemplateDialog(kGoToRTemplate) { answer.path = path; }
    GoToRAnswer answer;

protected:
    bool OnInitDialog() override
    {
        ControlOf<wxRadioButton>(*this, kRPageRadio)->SetValue(true);
        if (!mOther.Open(answer.path)) {
            answer.path.clear();
            // The dialog is still being set up here, so its end is put off until events are
            // handled after OnInitDialog has returned. The caller then sees a cancel.
            CallAfter([this] { EndDialog(kIdCancel); });
            return true;
        }
        ControlOf<wxTextCtrl>(*this, kRFile)->ChangeValue(Wx(answer.path));
        ControlOf<wxTextCtrl>(*this, kRPage)->ChangeValue("1");
        char of[64];
        std::snprintf(of, sizeof of, LinksString(kStrOfPages), mOther.PageCount());
        Item(kROf)->SetLabel(Wx(of));
        // The names come from the other file, not from the active document.
        FillNames(ControlOf<wxComboBox>(*this, kRNames), mOther.Doc());
        Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { Enable(); });
        ControlOf<wxComboBox>(*this, kRNames)->Bind(wxEVT_COMBOBOX, [this](wxCommandEvent&) {
            OnNamePicked(this, ControlOf<wxComboBox>(*this, kRNames), mOther.Doc(), answer.name);
        });
        Enable();
        return true;
    }
    void OnOK() override
    {
        // Reads the chosen side alone: with a name chosen, answer.page is not updated, so named
        // has to be looked at first.
        answer.named = ControlOf<wxRadioButton>(*this, kRNamedRadio)->GetValue();
        if (answer.named) {
            answer.name = Utf8(ControlOf<wxComboBox>(*this, kRNames)->GetValue());
            if (answer.name.empty()) {
                Item(kRNames)->SetFocus();
                return;
            }
            EndDialog(kIdOk);
            return;
        }
        answer.page = IntOf(ControlOf<wxTextCtrl>(*this, kRPage)->GetValue());
        // The limit is the page count of the other file, taken when it was opened. Text that is no
        // number arrives as 0 and is refused too.
        if (answer.page < 1 || answer.page > mOther.PageCount()) {
            Alert(NoPageText(answer.page));
            Item(kRPage)->SetFocus();
            return;
        }
        EndDialog(kIdOk);
    }

private:
    void Enable()
    {
        const bool doc = mOther.Doc() != nullptr;
        const bool page = ControlOf<wxRadioButton>(*this, kRPageRadio)->GetValue();
        // Id 1 is the OK button. Without an open document neither option can be answered, so it is
        // disabled together with the radio buttons.
        for (int id : {kRPageRadio, kRNamedRadio, 1})
            Item(id)->Enable(doc);
        Item(kRPage)->Enable(doc && page);
        Item(kROf)->Enable(doc && page);
        Item(kRNames)->Enable(doc && !page);
    }
    OtherDocument mOther;  // closed with the dialog
};

// ---- Edit URL

constexpr int kUriBox = 1052;
constexpr ControlTemplate kUriControls[] = {
    {-1, ControlKind::Label, "Enter a &URL for this link:", {7, 7, 200, 8}, kStyleNone},
    {kUriBox, ControlKind::ComboBox, "", {7, 18, 246, 14}, kStyleVScroll},
    {1, ControlKind::DefaultButton, "OK", {148, 40, 50, 14}, kStyleNone},
    {2, ControlKind::Button, "Cancel", {203, 40, 50, 14}, kStyleNone},
};
constexpr DialogTemplate kUriTemplate = {1019, "Edit URL", "Tahoma", 8, 260, 61, kDialogModalFrame | kDialogSysMenu,
                                         kUriControls, std::size(kUriControls)};

// Edits one address and keeps the list of earlier ones. The list travels as a single text, split
// on the way in and joined again in OnOK.
class CActionURIDlg : public TemplateDialog {
public:
    explicit CActionURIDlg(ASCab cab) : TemplateDialog(kUriTemplate), mCab(cab) {}
    UriAnswer answer;

protected:
    bool OnInitDialog() override
    {
        // Without a cab, or without its keys, the address and the list start empty.
        if (mCab) {
            if (const char* a = VqASCabGetString(mCab, kKeyUrl))
                answer.address = a;
            if (const char* s = VqASCabGetString(mCab, kKeyStoredUrls))
                answer.stored = s;
        }
        mList = SplitStoredUrls(answer.stored);
        auto* box = ControlOf<wxComboBox>(*this, kUriBox);
        for (const std::string& item : mList)
            box->Append(Wx(item));
        // Set after the items are added, so that the box shows the current address whether or not
        // the list holds it.
        box->SetValue(Wx(answer.address));
        return true;
    }
    void OnOK() override
    {
        answer.address = Utf8(ControlOf<wxComboBox>(*this, kUriBox)->GetValue());
        // Emptiness is the one thing checked: the form of the address is not looked at.
        if (answer.address.empty()) {
            Item(kUriBox)->SetFocus();
            return;
        }
        // The list changes on OK alone, so an address typed and then cancelled is not remembered.
        AddUrlToList(mList, answer.address);
        answer.stored = JoinStoredUrls(mList);
        EndDialog(kIdOk);
    }

private:
    ASCab mCab;
    std::vector<std::string> mList;
};

// ---- Choose Destination

constexpr int kDestList = 1070;
constexpr ControlTemplate kDestControls[] = {
    {-1, ControlKind::Label, "Select a destination:", {7, 7, 180, 8}, kStyleNone},
    {kDestList, ControlKind::ListBox, "", {7, 18, 186, 120}, kStyleVScroll},
    {1, ControlKind::DefaultButton, "OK", {88, 144, 50, 14}, kStyleNone},
    {2, ControlKind::Button, "Cancel", {143, 144, 50, 14}, kStyleNone},
};
constexpr DialogTemplate kDestTemplate = {1029, "Choose Destination", "Tahoma", 8, 200, 165,
                                          kDialogModalFrame | kDialogSysMenu, kDestControls, std::size(kDestControls)};

// The member name works both ways: it comes in as the name to highlight and goes out as the one
// picked.
class CNamedDestDlg : public TemplateDialog {
public:
    CNamedDestDlg(PDDoc doc, const std::string& name) : TemplateDialog(kDestTemplate), mDoc(doc), name(name) {}

protected:
    bool OnInitDialog() override
    {
        // Stays 0, the first item, unless AllNamedDests sets the place of the current name.
        int selected = 0;
        auto* list = ControlOf<wxListBox>(*this, kDestList);
        for (const std::string& n : AllNamedDests(mDoc, name, &selected))
            list->Append(Wx(n));
        // An empty list has no item that could be selected.
        if (list->GetCount())
            list->SetSelection(selected);
        return true;
    }
    void OnOK() override
    {
        // Without names there is nothing to take: the name stays as it came.
        auto* list = ControlOf<wxListBox>(*this, kDestList);
        if (list->GetSelection() >= 0)
            name = Utf8(list->GetString(list->GetSelection()));
        EndDialog(kIdOk);
    }

private:
    PDDoc mDoc;

public:
    std::string name;
};

}  // namespace

bool OtherDocument::Open(const std::string& path)
{
    // Closing first keeps an object that is opened twice from losing hold of its earlier document.
    Close();
    try {
        const VqASPathName name =
            VqASFileSysCreatePathName(nullptr, VqASAtomFromString("Cstring"), path.c_str(), nullptr);
        // The inner handler turns a failed open into a null document, so the path name is still
        // released below.
        try {
            mDoc = VqPDDocOpen(name, nullptr, nullptr, 0);
        } catch (const CVqException&) {
            mDoc = nullptr;
        }
        VqASFileSysReleasePath(nullptr, name);
        // A failed open counts as 1 page, the same value the object has before any open and after
        // Close.
        mPages = mDoc ? VqPDDocGetNumPages(mDoc) : 1;
    } catch (const CVqException&) {
        mPages = 1;
    }
    return mDoc != nullptr;
}

void OtherDocument::Close()
{
    // Makes a second call harmless, which matters because the destructor calls Close again after
    // an explicit one.
    if (!mDoc)
        return;
    try {
        VqPDDocClose(mDoc);
    } catch (const CVqException&) {
    }
    // Cleared even when the closing failed, so that the same document is not closed again later.
    mDoc = nullptr;
    mPages = 1;
}

bool RunGoToDialog(wxWindow* parent, ASCab cab, int pageCount, GoToAnswer& answer)
{
    CActionGoToDlg dialog(cab, pageCount);
    if (dialog.RunModal(parent) != kIdOk)
        return false;
    answer = dialog.answer;
    return true;
}

// A cancel and a failure both give an empty path, so the caller cannot tell them apart.
std::string ChooseOtherPdf(const std::string& initial)
{
    static constexpr const char* kFilter = "PDF Documents (*.pdf)|*.pdf";
    // The values are matched to the record's members by position, so their order matters. The
    // record borrows the text of initial, which outlives the call below.
    const AVFileDialogRec dialog{sizeof(AVFileDialogRec), 0, 1, 0, nullptr,
                                 initial.empty() ? nullptr : initial.c_str(), kFilter};
    try {
        char* chosen = VqAVAppChooseFile(&dialog);
        if (!chosen)
            return {};
        // The path is copied before the buffer is given back, as chosen must not be read after
        // VqASMemFree.
        std::string path = chosen;
        VqASMemFree(chosen);
        return path;
    } catch (const CVqException&) {
        return {};
    }
}

bool RunGoToRDialog(wxWindow* parent, const std::string& path, GoToRAnswer& answer)
{
    CActionGoToRDlg dialog(path);
    if (dialog.RunModal(parent) != kIdOk)
        return false;
    answer = dialog.answer;
    return true;
}

bool RunUriDialog(wxWindow* parent, ASCab cab, UriAnswer& answer)
{
    CActionURIDlg dialog(cab);
    if (dialog.RunModal(parent) != kIdOk)
        return false;
    answer = dialog.answer;
    return true;
}

// name is both the starting choice and the result. OnNamePicked calls this with its own dialog as
// the parent.
bool RunNamedDestDialog(wxWindow* parent, PDDoc doc, std::string& name)
{
    CNamedDestDlg dialog(doc, name);
    if (dialog.RunModal(parent) != kIdOk)
        return false;
    name = dialog.name;
    return true;
}

// The callbacks hold the bare parent pointer, so the window has to outlive the returned object.
// The file chooser takes no parent.
ActionDialogs WindowActionDialogs(wxWindow* parent)
{
    ActionDialogs d;
    d.goTo = [parent](ASCab cab, int pages, GoToAnswer& a) { return RunGoToDialog(parent, cab, pages, a); };
    d.chooseFile = [](const std::string& initial) { return ChooseOtherPdf(initial); };
    d.goToR = [parent](const std::string& path, GoToRAnswer& a) { return RunGoToRDialog(parent, path, a); };
    d.uri = [parent](ASCab cab, UriAnswer& a) { return RunUriDialog(parent, cab, a); };
    return d;
}

}  // namespace v5links
