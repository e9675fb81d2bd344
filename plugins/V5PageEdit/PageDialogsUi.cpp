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
#include "plugins/V5PageEdit/PageRangeGroup.h"
#include "plugins/V5PageEdit/PageRequests.h"

namespace pageedit {

namespace {

using namespace vq::ui;

enum : int {
    kIdCheckDeleteAfter = 1004,
    kIdDirection = 1006,
    kIdRangeBox = 1009,
    kIdPageCount = 1020,
    kIdRangeGroup = 1046,
    kIdExtractRangeBox = 1047,
    kIdParity = 1048,
    kIdAll = 1090,
    kIdCurrent = 1091,
    kIdFirst = 1092,
    kIdLast = 1093,
    kIdSelection = 1094,
    kIdPages = 1095,
};

// The radio of each range choice code, 0 to 5.
constexpr int kChoiceRadios[] = {kIdAll, kIdFirst, kIdLast, kIdSelection, kIdCurrent, kIdPages};

constexpr ControlTemplate kDeleteControls[] = {
    {kIdRangeGroup, ControlKind::GroupBox, "Page range", {7, 7, 191, 62}, kStyleNone},
    {kIdCurrent, ControlKind::RadioButton, "&Current page", {14, 19, 64, 10}, kStyleGroup},
    {kIdSelection, ControlKind::RadioButton, "&Selection", {14, 32, 64, 10}, kStyleDisabled},
    {kIdFirst, ControlKind::RadioButton, "F&irst page", {96, 19, 64, 10}, kStyleNone},
    {kIdLast, ControlKind::RadioButton, "&Last page", {96, 32, 64, 10}, kStyleNone},
    {kIdPages, ControlKind::RadioButton, "&Pages:", {14, 50, 38, 10}, kStyleNone},
    {kIdRangeBox, ControlKind::Edit, "", {54, 48, 80, 13}, kStyleNone},
    {-1, ControlKind::Label, "of", {138, 50, 10, 8}, kStyleNone},
    {kIdPageCount, ControlKind::Label, "PageCount", {150, 50, 44, 8}, kStyleNone},
    {-1, ControlKind::Label, "&Delete:", {7, 80, 36, 8}, kStyleNone},
    {kIdParity, ControlKind::DropDownList, "", {46, 76, 152, 14}, kStyleNone},
    {kIdOk, ControlKind::DefaultButton, "Delete", {94, 100, 50, 14}, kStyleNone},
    {kIdCancel, ControlKind::Button, "Cancel", {148, 100, 50, 14}, kStyleNone},
};
constexpr DialogTemplate kDeleteTemplate = {132, "Delete Pages", "Tahoma", 8, 205, 121,
                                            kDialogModalFrame | kDialogSysMenu, kDeleteControls,
                                            std::size(kDeleteControls)};

constexpr ControlTemplate kExtractControls[] = {
    {kIdRangeGroup, ControlKind::GroupBox, "Page range", {7, 7, 185, 44}, kStyleNone},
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

constexpr ControlTemplate kRotateControls[] = {
    {-1, ControlKind::Label, "&Direction:", {7, 10, 40, 8}, kStyleNone},
    {kIdDirection, ControlKind::DropDownList, "", {50, 6, 142, 14}, kStyleNone},
    {kIdRangeGroup, ControlKind::GroupBox, "Page range", {7, 28, 185, 72}, kStyleNone},
    {kIdAll, ControlKind::RadioButton, "&All", {14, 40, 64, 10}, kStyleGroup},
    {kIdCurrent, ControlKind::RadioButton, "&Current page", {14, 53, 64, 10}, kStyleNone},
    {kIdSelection, ControlKind::RadioButton, "&Selection", {14, 66, 64, 10}, kStyleDisabled},
    {kIdFirst, ControlKind::RadioButton, "F&irst page", {96, 40, 64, 10}, kStyleNone},
    {kIdLast, ControlKind::RadioButton, "&Last page", {96, 53, 64, 10}, kStyleNone},
    {kIdPages, ControlKind::RadioButton, "&Pages:", {14, 82, 38, 10}, kStyleNone},
    {kIdRangeBox, ControlKind::Edit, "", {54, 80, 76, 13}, kStyleDisabled},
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

// A dialog with the page-range group: the window shows the group's state
// and collects it back; the dialog's own logic answers OK.
class CPageRangeDlg : public TemplateDialog {
public:
    CPageRangeDlg(const DialogTemplate& tmpl, PageDialog kind, ASCab request, int rangeBox)
        : TemplateDialog(tmpl), mKind(kind), mRequest(request), mRangeBox(rangeBox)
    {
    }

protected:
    bool OnInitDialog() override
    {
        const RangeGroupState g = InitRangeGroup(mKind, mRequest);
        if (auto* parity = dynamic_cast<wxChoice*>(Item(kIdParity))) {
            for (const char* item : {"Even and odd pages", "Odd pages", "Even pages"})
                parity->Append(wxString::FromUTF8(item));
            parity->SetSelection(g.parity);
        }
        if (wxWindow* count = Item(kIdPageCount))
            count->SetLabel(wxString::FromUTF8(g.pageCountLabel));
        if (wxWindow* selection = Item(kIdSelection))
            selection->Enable(g.selectionEnabled);
        for (int code = 0; code < 6; ++code)
            if (auto* radio = dynamic_cast<wxRadioButton*>(Item(kChoiceRadios[code])))
                radio->SetValue(code == g.choice);
        if (auto* box = dynamic_cast<wxTextCtrl*>(Item(mRangeBox)))
            box->ChangeValue(wxString::FromUTF8(g.rangeText));
        UpdateRangeBox();
        Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { UpdateRangeBox(); });
        return InitOwn();
    }

    // The dialog's own controls.
    virtual bool InitOwn() { return true; }
    virtual DialogAnswer Decide(const RangeGroupState& group) = 0;

    void OnOK() override
    {
        switch (Decide(Collect())) {
        case DialogAnswer::Ok: EndDialog(kIdOk); break;
        case DialogAnswer::Cancel: EndDialog(kIdCancel); break;
        case DialogAnswer::StayInRange:
            if (wxWindow* box = Item(mRangeBox))
                box->SetFocus();
            break;
        case DialogAnswer::StayOpen: break;
        }
    }

    ASCab Request() const { return mRequest; }

private:
    RangeGroupState Collect() const
    {
        RangeGroupState g;
        for (int code = 0; code < 6; ++code)
            if (auto* radio = dynamic_cast<wxRadioButton*>(Item(kChoiceRadios[code])); radio && radio->GetValue())
                g.choice = code;
        if (auto* parity = dynamic_cast<wxChoice*>(Item(kIdParity)))
            g.parity = std::max(0, parity->GetSelection());
        if (auto* box = dynamic_cast<wxTextCtrl*>(Item(mRangeBox)))
            g.rangeText = box->GetValue().utf8_string();
        return g;
    }
    void UpdateRangeBox()
    {
        auto* pages = dynamic_cast<wxRadioButton*>(Item(kIdPages));
        if (wxWindow* box = Item(mRangeBox))
            box->Enable(pages && pages->GetValue());
    }

    PageDialog mKind;
    ASCab mRequest;
    int mRangeBox;
};

class CPagesDeleteDlg : public CPageRangeDlg {
public:
    explicit CPagesDeleteDlg(ASCab request)
        : CPageRangeDlg(kDeleteTemplate, PageDialog::Delete, request, kIdRangeBox)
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
        if (auto* box = dynamic_cast<wxCheckBox*>(Item(kIdCheckDeleteAfter)))
            box->SetValue(vq::hft::VqASCabGetBool(Request(), kPageKeyDeleteAfterExtract, 0) != 0);
        return true;
    }
    DialogAnswer Decide(const RangeGroupState& group) override
    {
        auto* box = dynamic_cast<wxCheckBox*>(Item(kIdCheckDeleteAfter));
        return ExtractDialogOk(Request(), group, box && box->GetValue());
    }
};

class CPagesRotateDlg : public CPageRangeDlg {
public:
    explicit CPagesRotateDlg(ASCab request)
        : CPageRangeDlg(kRotateTemplate, PageDialog::Rotate, request, kIdRangeBox)
    {
    }

protected:
    bool InitOwn() override
    {
        if (auto* direction = dynamic_cast<wxChoice*>(Item(kIdDirection))) {
            for (const char* item : {"90 degrees", "180 degrees", "270 degrees"})
                direction->Append(wxString::FromUTF8(item));
            direction->SetSelection(RotateAngleIndex(Request()));
        }
        return true;
    }
    DialogAnswer Decide(const RangeGroupState& group) override
    {
        auto* direction = dynamic_cast<wxChoice*>(Item(kIdDirection));
        return RotateDialogOk(Request(), group, direction ? direction->GetSelection() : -1);
    }
};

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

bool AttachPageDialogHeader(wxWindow* dialog, ASUns32 title, ASUns32 description, const char* icon)
{
    return plugshell::AttachDialogHeader(dialog, PageEditString(title), PageEditString(description),
                                         plugshell::IconOf(PlugInIcon(icon)));
}

void FitWindowText(wxWindow* window)
{
    if (!window || !window->GetFont().IsOk())
        return;
    const int room = window->GetClientSize().GetWidth() - 5;
    wxString text = window->GetLabel();
    wxString shown = text;
    while (!text.empty() && window->GetTextExtent(shown).GetWidth() > room) {
        text.RemoveLast();
        shown = text + "...";
    }
    window->SetLabel(shown);
}

bool BrowseForFolder(std::string& path, wxWindow* owner) { return vq::ui::RunFolderDialog(owner, "", path); }

}  // namespace pageedit
