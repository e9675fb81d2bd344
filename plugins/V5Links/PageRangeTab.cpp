/*
 * Lets the user choose all pages, the current page or a typed range, and keeps the choice in a cab
 * shared with the owner of the panel. ReadPageRangeTab, ValidatePageRange and ApplyPageRange do
 * the reading, checking and writing without a window; CBPPageRangeType4Dlg puts controls over
 * them. The cab must be set before Create, which takes the starting state from it.
 * ValidateAndApply writes to the cab after the check has passed and otherwise leaves the message
 * for GetErrorText.
 */
#include "plugins/V5Links/PageRangeTab.h"

#include <cstdio>
#include <iterator>

#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "Libraries/PageRange/CPageRangeList.h"
#include "core/hft/CVqException.h"
#include "core/hft/VqHFTCall.h"
#include "platform/ui/VqUiIds.h"
#include "plugins/V5Links/KeywordSettings.h"
#include "plugins/V5Links/LinksStrings.h"
#include "plugins/V5Links/WebLinks.h"

namespace v5links {

namespace {

using namespace vq::hft;

// The string for id is used as the format and arg fills its place; a result over 511 bytes is cut.
std::string RangeErrorText(ASUns32 id, const char* arg)
{
    char text[512];
    std::snprintf(text, sizeof text, LinksString(id), arg);
    return text;
}

}  // namespace

PageRangeTabStart ReadPageRangeTab(ASCab cab)
{
    PageRangeTabStart s;
    if (!cab)
        return s;
    s.pageCount = VqASCabGetInt(cab, "kPRCPagesCount", 0);
    // The presence of the key is what counts, not its value.
    s.currentOffered = VqASCabKnown(cab, "kPRCCrrentPage") != 0;
    int choice = VqASCabGetInt(cab, "kPRCPageRangeRB", 20022);
    if (!s.currentOffered && choice == 20022)
        choice = 0;
    // A stored 1 or 3 is kept; any other number, such as 2, becomes "All".
    s.choice = choice == kRangeCurrent || choice == kRangePages ? choice : kRangeAll;
    // A stored "Current Page" cannot be shown when that button is disabled, so it falls back to
    // "All".
    if (s.choice == kRangeCurrent && !s.currentOffered)
        s.choice = kRangeAll;
    return s;
}

// The message is the verdict: an empty one means valid. Each later check runs only while there is
// none, so the parser's own message comes before those about commas and characters. If the parser
// accepts "1,4-6,", the comma at the end is reported; a blank, as in "1, 3", counts as an illegal
// character.
bool ValidatePageRange(int choice, const std::string& text, int pageCount, std::string* error)
{
    std::string message;
    if (choice == kRangePages) {
        CPageRangeList list(pageCount, LinksRangeMessages());
        list.ClearMessage();
        list.ParseRanges(text.c_str());
        message = list.Message();
        if (message.empty() && !text.empty() && text.front() == ',')
            message = RangeErrorText(kStrRangeFirstNotValid, ",");
        if (message.empty() && !text.empty() && text.back() == ',')
            message = RangeErrorText(kStrRangeLastNotValid, ",");
        if (message.empty() && text.find_first_not_of("0123456789,-") != std::string::npos)
            message = LinksString(kStrRangeIllegalCharacter);
    }
    // Written on success too, which clears the text of an earlier failure.
    if (error)
        *error = message;
    return message.empty();
}

// Does nothing for -1, the answer of Choice when no button is set. The range text is written for
// "Pages:" alone, so a range stored earlier stays in the cab when another choice is applied.
void ApplyPageRange(ASCab cab, int choice, const std::string& text)
{
    if (!cab || choice < 0)
        return;
    VqASCabPutInt(cab, "kPRCPageRangeRB", choice);
    if (choice == kRangePages)
        VqASCabPutString(cab, "kPRCPageRange", CabText(text));
}

bool CBPPageRangeType4Dlg::Create(wxWindow* parent, int id, const wxRect& rect)
{
    if (!wxPanel::Create(parent, vq::ui::WxId(id), rect.GetPosition(), rect.GetSize()))
        return false;
    const PageRangeTabStart start = ReadPageRangeTab(mCab);
    auto* box = new wxStaticBoxSizer(wxVERTICAL, this, "Select pages");
    box->GetStaticBox()->SetId(vq::ui::WxId(kGroup));
    const char* labels[] = {"All", "Current Page", "Pages:"};
    // Same order as the labels and mRadios; the choice values are different numbers, 0, 1 and 3.
    const int ids[] = {kAll, kCurrent, kPages};
    auto* pagesRow = new wxBoxSizer(wxHORIZONTAL);
    for (int i = 0; i < 3; ++i) {
        mRadios[i] = new wxRadioButton(box->GetStaticBox(), vq::ui::WxId(ids[i]), labels[i], wxDefaultPosition,
                                       wxDefaultSize, i == 0 ? wxRB_GROUP : 0);
        // A click on a radio button is passed to the parent as a button event with the panel's id,
        // so the owner can follow changes without knowing the inner controls.
        mRadios[i]->Bind(wxEVT_RADIOBUTTON, [this, id](wxCommandEvent&) {
            UpdateRange();
            wxCommandEvent e(wxEVT_BUTTON, vq::ui::WxId(id));
            e.SetEventObject(this);
            GetParent()->ProcessWindowEvent(e);
        });
        // The third button shares a row with the range text and the page count, added below.
        if (i < 2)
            box->Add(mRadios[i], 0, wxALL, 3);
    }
    mRange = new wxTextCtrl(box->GetStaticBox(), vq::ui::WxId(kRange), "");
    char of[64];
    std::snprintf(of, sizeof of, LinksString(kStrRangeOfPages), start.pageCount);
    auto* count = new wxStaticText(box->GetStaticBox(), vq::ui::WxId(kCount), wxString::FromUTF8(of));
    pagesRow->Add(mRadios[2], 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    pagesRow->Add(mRange, 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    pagesRow->Add(count, 0, wxALIGN_CENTER_VERTICAL);
    box->Add(pagesRow, 0, wxEXPAND | wxALL, 3);
    SetSizer(box);
    mRadios[1]->Enable(start.currentOffered);
    // Turns the choice into an index, for example kRangePages (3) into 2. SetValue sends no event,
    // so UpdateRange has to be called afterwards.
    mRadios[start.choice == kRangeCurrent ? 1 : start.choice == kRangePages ? 2 : 0]->SetValue(true);
    UpdateRange();
    Layout();
    return true;
}

// Gives -1 before Create has made the buttons.
int CBPPageRangeType4Dlg::Choice() const
{
    if (mRadios[0] && mRadios[0]->GetValue())
        return kRangeAll;
    if (mRadios[1] && mRadios[1]->GetValue())
        return kRangeCurrent;
    if (mRadios[2] && mRadios[2]->GetValue())
        return kRangePages;
    return -1;
}

void CBPPageRangeType4Dlg::UpdateRange()
{
    if (mRange)
        mRange->Enable(Choice() == kRangePages);
}

bool CBPPageRangeType4Dlg::ValidateAndApply()
{
    const std::string text = mRange ? mRange->GetValue().utf8_string() : std::string();
    // The page count is read again at each check, so a count changed in the cab after Create is
    // respected.
    const int count = mCab ? VqASCabGetInt(mCab, "kPRCPagesCount", 0) : 0;
    if (!ValidatePageRange(Choice(), text, count, &mError)) {
        // The focus goes to the range text, the one input that can fail the check.
        if (mRange)
            mRange->SetFocus();
        return false;
    }
    ApplyPageRange(mCab, Choice(), text);
    return true;
}

}  // namespace v5links
