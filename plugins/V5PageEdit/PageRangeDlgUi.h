#pragma once
// The window of a page dialog with the page-range group (crop, rotate,
// delete, extract): it shows the group's state, collects it back, and lets
// the dialog's own logic answer OK.

#include <algorithm>

#include <wx/choice.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>

#include "platform/ui/VqUiDialog.h"
#include "platform/ui/VqUiIds.h"
#include "plugins/V5PageEdit/PageRangeGroup.h"

namespace pageedit {

// A dialog with the page-range group: the window shows the group's state
// and collects it back; the dialog's own logic answers OK.
class CPageRangeDlg : public vq::ui::TemplateDialog {
public:
    // The group's controls, alike in every dialog that has it.
    enum : int { kParity = 1048, kPageCount = 1020, kSelection = 1094, kPages = 1095 };
    // The radio of each range choice code, 0 to 5.
    static constexpr int kChoiceRadios[] = {1090, 1092, 1093, kSelection, 1091, kPages};

    CPageRangeDlg(const vq::ui::DialogTemplate& tmpl, PageDialog kind, ASCab request, int rangeBox)
        : TemplateDialog(tmpl), mKind(kind), mRequest(request), mRangeBox(rangeBox)
    {
    }

protected:
    bool OnInitDialog() override
    {
        const RangeGroupState g = InitRangeGroup(mKind, mRequest);
        if (auto* parity = dynamic_cast<wxChoice*>(Item(kParity))) {
            for (const char* item : {"Even and odd pages", "Odd pages", "Even pages"})
                parity->Append(wxString::FromUTF8(item));
            parity->SetSelection(g.parity);
        }
        if (wxWindow* count = Item(kPageCount))
            count->SetLabel(wxString::FromUTF8(g.pageCountLabel));
        if (wxWindow* selection = Item(kSelection))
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
        case DialogAnswer::Ok: EndDialog(vq::ui::kIdOk); break;
        case DialogAnswer::Cancel: EndDialog(vq::ui::kIdCancel); break;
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
        if (auto* parity = dynamic_cast<wxChoice*>(Item(kParity)))
            g.parity = std::max(0, parity->GetSelection());
        if (auto* box = dynamic_cast<wxTextCtrl*>(Item(mRangeBox)))
            g.rangeText = box->GetValue().utf8_string();
        return g;
    }
    void UpdateRangeBox()
    {
        auto* pages = dynamic_cast<wxRadioButton*>(Item(kPages));
        if (wxWindow* box = Item(mRangeBox))
            box->Enable(pages && pages->GetValue());
    }

    PageDialog mKind;
    ASCab mRequest;
    int mRangeBox;
};

}  // namespace pageedit
