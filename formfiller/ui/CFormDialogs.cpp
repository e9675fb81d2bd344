/*
 * Builds two small modal dialogs, one asking for a zoom number and one asking a yes or no
 * question. Both report through the ShowModal result, where wxID_OK means go ahead. The zoom
 * dialog checks its text in OnOk and stores the number just before it closes, so Value() has a
 * meaning only after wxID_OK. The question dialog needs no handlers, as its buttons carry
 * wxWidgets' standard ids.
 */
#include "formfiller/ui/CFormDialogs.h"

#include <algorithm>
#include <cstdlib>

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "formfiller/app/CFormFillerApp.h"
#include "platform/ui/VqUiIcons.h"
#include "platform/ui/VqUiMessageBox.h"

namespace {

std::string FdZoomText(double value)
{
    char text[32];
    // %g drops trailing zeros and keeps at most six significant digits: 100.0 shows as "100" and
    // 12.5 as "12.5".
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

}  // namespace

CFormZoomDlg::CFormZoomDlg(wxWindow* parent, double shown) : wxDialog(parent, wxID_ANY, "Set Zoom Level")
{
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(new wxStaticText(this, wxID_ANY, "&Zoom level:"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 8);
    mEdit = new wxTextCtrl(this, 1042, wxString::FromUTF8(FdZoomText(shown)), wxDefaultPosition, wxSize(90, -1));
    row->Add(mEdit, 1, wxALIGN_CENTER_VERTICAL);
    top->Add(row, 0, wxEXPAND | wxALL, 12);
    auto* ok = new wxButton(this, wxID_OK, "OK");
    ok->SetDefault();
    top->Add(ok, 0, wxALIGN_RIGHT | wxLEFT | wxRIGHT | wxBOTTOM, 12);
    SetSizerAndFit(top);
    // Wide enough for its title.
    SetSize(wxSize(std::max(GetSize().x, 280), GetSize().y));
    SetEscapeId(wxID_CANCEL);
    // The handler does not skip the event, so wxDialog's own treatment of wxID_OK, which would
    // close the dialog at once, does not run. Only OnOk decides.
    ok->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOk(); });
    mEdit->SetFocus();
    mEdit->SelectAll();
    CentreOnParent();
}

void CFormZoomDlg::OnOk()
{
    const std::string text = mEdit->GetValue().ToStdString();
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // strtod stops at the first character it cannot use. Blanks after the number are passed over,
    // so "150 " is taken, while "150%" stops at the percent sign and is refused.
    while (end && (*end == ' ' || *end == '\t'))
        ++end;
    if (text.empty() || !end || *end != '\0' || end == text.c_str()) {
        vq::ui::MessageBox(this, "Please enter a number.", CFormFillerApp::kTitle, vq::ui::kMbOk | vq::ui::kMbIconWarning);
        mEdit->SetFocus();
        // Without EndModal the dialog stays open with the typed text in place to be corrected.
        return;
    }
    mValue = value;
    EndModal(wxID_OK);
}

CCheckImport::CCheckImport(wxWindow* parent, const std::string& text) : wxDialog(parent, wxID_ANY, "Formwise")
{
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(new wxStaticBitmap(this, wxID_ANY, vq::ui::IconBitmap("alert-question", 32)), 0, wxALL, 12);
    auto* label = new wxStaticText(this, 1044, wxString::FromUTF8(text));
    // Wrapped before the sizer is fitted, so that the dialog's size follows the broken lines and
    // not one long line.
    label->Wrap(460);
    row->Add(label, 1, wxALL, 12);
    top->Add(row, 1, wxEXPAND);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    auto* yes = new wxButton(this, wxID_OK, "Yes");
    auto* no = new wxButton(this, wxID_CANCEL, "No");
    yes->SetDefault();
    buttons->Add(yes, 0, wxRIGHT, 8);
    buttons->Add(no, 0);
    top->Add(buttons, 0, wxALIGN_RIGHT | wxALL, 10);
    SetSizerAndFit(top);
    SetAffirmativeId(wxID_OK);
    // Escape and the title bar's close button act as No.
    SetEscapeId(wxID_CANCEL);
    yes->SetFocus();
    CentreOnParent();
}
