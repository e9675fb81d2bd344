/*
 * Builds two modal dialogs wholly in their constructors, from nested box sizers. Neither binds a
 * handler: the buttons carry the standard ids wxID_OK and wxID_CANCEL, so the toolkit itself ends
 * the dialog with the pressed id. Each constructor fits the window to its content first and
 * centres it last, when the final size is known.
 */
#include "formfiller/ui/CFormwiseDialogs.h"

#include <wx/button.h>
#include <wx/hyperlink.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include "formfiller/app/CFormFillerApp.h"
#include "formfiller/app/CFormwiseFrameRules.h"
#include "platform/ui/VqUiIcons.h"

CAboutDlg::CAboutDlg(wxWindow* parent) : wxDialog(parent, wxID_ANY, "About Formwise")
{
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(new wxStaticBitmap(this, wxID_ANY, vq::ui::IconPicture("about-banner", wxSize(110, 280))), 0,
             wxALL, 10);
    auto* texts = new wxBoxSizer(wxVERTICAL);
    texts->AddSpacer(60);
    texts->Add(new wxStaticText(this, wxID_ANY, "Formwise: fill in and save PDF forms"), 0, wxBOTTOM, 14);
    mVersion = new wxStaticText(this, wxID_ANY, "Version: " + CFormFillerApp::GetProgramVersion());
    texts->Add(mVersion, 0, wxBOTTOM, 14);
    texts->Add(new wxStaticText(this, wxID_ANY, "Part of the Velto PDF suite by BOLM PDF"), 0, wxBOTTOM, 14);
    texts->Add(new wxHyperlinkCtrl(this, 1041, "www.bolmpdf.example", "https://www.bolmpdf.example/"), 0);
    texts->AddStretchSpacer();
    auto* ok = new wxButton(this, wxID_OK, "OK");
    ok->SetDefault();
    texts->Add(ok, 0, wxALIGN_RIGHT | wxTOP, 20);
    row->Add(texts, 1, wxEXPAND | wxALL, 14);
    SetSizerAndFit(row);
    // The fit above makes the content's size the smallest one allowed. These two calls put 560 by
    // 380 in its place, and the stretch spacer takes up the spare height, so OK stays at the
    // bottom.
    SetMinSize(wxSize(560, 380));
    SetSize(wxSize(560, 380));
    ok->SetFocus();
    CentreOnParent();
}

CNotFormDlg::CNotFormDlg(wxWindow* parent) : wxDialog(parent, wxID_ANY, "Formwise")
{
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(new wxStaticBitmap(this, wxID_ANY, vq::ui::IconBitmap("alert-question", 32)), 0, wxALL, 12);
    row->Add(new wxStaticText(this, 1045, kFormwiseNotFormText), 1, wxALL, 12);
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
    // Escape and the title bar's close box now count as No.
    SetEscapeId(wxID_CANCEL);
    yes->SetFocus();
    CentreOnParent();
}
