/*
 * Builds the small controls of a status bar and passes what the user does in them to the owner
 * through SendCommand, under the program's command ids. Values set by the owner go the other way
 * and send no command, so an update cannot come back as a request. PageBox and ZoomSlider each
 * note their state before they send, because the handler may read it or cause further events. The
 * progress windows only show values: ProgressPane lays out a text and a ProgressBar, which keeps
 * its value within its range and paints itself.
 */
#include "platform/ui/VqUiStatusPanes.h"

#include <algorithm>

#include <wx/bmpbuttn.h>
#include <wx/button.h>
#include <wx/dcclient.h>
#include <wx/settings.h>
#include <wx/menu.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "platform/ui/VqUiIcons.h"
#include "platform/ui/VqUiIds.h"
#include "platform/ui/VqUiMainFrame.h"

namespace vq::ui {

PageBox::PageBox(wxWindow* parent, int commandId)
    : wxPanel(parent, WxId(commandId)), mCommand(commandId)
{
    mEntry = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                            wxTE_PROCESS_ENTER | wxTE_CENTRE);
    mCount = new wxStaticText(this, wxID_ANY, wxEmptyString);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(mEntry, 1, wxALIGN_CENTER_VERTICAL);
    row->Add(mCount, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 4);
    SetSizer(row);
    // Send clears mEdited, so leaving the box after Enter does not send the same page again.
    mEntry->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { Send(false); });
    mEntry->Bind(wxEVT_TEXT, [this](wxCommandEvent& e) {
        mEdited = true;
        e.Skip();
    });
    // A click into the box puts the caret into the text it shows ("1 of
    // 20"), where a typed page would merge with it and be refused: taking
    // the focus selects the whole text, so what is typed replaces it. After
    // the click has placed its caret.
    mEntry->Bind(wxEVT_SET_FOCUS, [this](wxFocusEvent& e) {
        e.Skip();
        CallAfter([this] { mEntry->SelectAll(); });
    });
    mEntry->Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& e) {
        // Only a typed number is a request; moving the focus through the bar
        // is not.
        if (mEdited)
            Send(true);
        e.Skip();
    });
}

void PageBox::Send(bool focusLost)
{
    // Cleared before sending: the command's handler may move the focus, and the focus loss would
    // otherwise send a second command.
    mEdited = false;
    SendCommand(this, mCommand, focusLost ? 1 : 0, 0, mEntry->GetValue());
}

void PageBox::SetPageText(const std::string& text)
{
    // ChangeValue, unlike SetValue, raises no text event, so a page shown by the owner does not
    // count as an edit. An edit not yet sent is dropped with its text.
    mEntry->ChangeValue(wxString::FromUTF8(text));
    mEdited = false;
}

std::string PageBox::GetPageText() const { return mEntry->GetValue().utf8_string(); }

void PageBox::SetPageCount(int count)
{
    // The label's width changes with the count, so the row is laid out again.
    mCount->SetLabel(count >= 1 ? wxString::Format("of %d", count) : wxString());
    Arrange();
}

std::string PageBox::GetCountText() const { return mCount->GetLabel().utf8_string(); }

void PageBox::Arrange()
{
    // The toolkit caches the best size; without this the parent's next layout would use the width
    // of the old count. Layout itself only places the children within the panel's present size.
    InvalidateBestSize();
    Layout();
}

ZoomSlider::ZoomSlider(wxWindow* parent, int commandId)
    : wxPanel(parent, WxId(commandId)), mCommand(commandId)
{
    mDown = new wxButton(this, wxID_ANY, "-", wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT | wxBORDER_NONE);
    // The thumb starts in the middle, at 500 of 1000.
    mSlider = new wxSlider(this, wxID_ANY, kRange / 2, 0, kRange);
    mUp = new wxButton(this, wxID_ANY, "+", wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT | wxBORDER_NONE);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(mDown, 0, wxALIGN_CENTER_VERTICAL);
    row->Add(mSlider, 1, wxEXPAND);
    row->Add(mUp, 0, wxALIGN_CENTER_VERTICAL);
    SetSizer(row);
    // The buttons' events travel up to this panel and are told apart by their ids. They are not
    // skipped, so they end here and only the command from Send goes on.
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Send(kZoomSliderStepDown); }, mDown->GetId());
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Send(kZoomSliderStepUp); }, mUp->GetId());
    mSlider->Bind(wxEVT_SLIDER, [this](wxCommandEvent&) { Send(kZoomSliderThumb); });
}

int ZoomSlider::GetSliderPos() const { return mSlider->GetValue(); }

void ZoomSlider::SetSliderPos(int position)
{
    // The owner may set the position often; an unchanged one costs no repaint.
    if (position == mSlider->GetValue())
        return;
    mSlider->SetValue(position);
    // The toolkit may paint the thumb before it places it anew and then
    // paint it no more: it is painted once again after the change is laid
    // out, or it shows the value before.
    CallAfter([this] { mSlider->Refresh(); });
}

void ZoomSlider::SetTrackLength(int pixels)
{
    // The zoom-in button's width stands for both buttons. With a track of 100, a slider whose best
    // width is 20 and a button 24 wide, the minimum is 100 + 20 + 48 = 168. The height stays open
    // (-1).
    SetMinSize(wxSize(pixels + mSlider->GetBestSize().x + mUp->GetBestSize().x * 2, -1));
}

void ZoomSlider::Send(int part)
{
    // Stored before the command goes out, so its handler can ask PressedPart. A step button does
    // not move the thumb: the position sent is the present one, and the new one is up to the
    // owner.
    mPressedPart = part;
    SendCommand(this, mCommand, part, mSlider->GetValue());
}

NavigationGroup::NavigationGroup(wxWindow* parent, const NavigationCommands& commands, int pageBoxWidth)
    : wxPanel(parent, wxID_ANY)
{
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(StatusCommandButton(this, commands.first, "page-first", "First Page"), 0, wxALIGN_CENTER_VERTICAL);
    row->Add(StatusCommandButton(this, commands.previous, "page-previous", "Previous Page"), 0,
             wxALIGN_CENTER_VERTICAL);
    mBox = new PageBox(this, commands.pageBox);
    mBox->SetPageCount(0);
    // The minimum goes on the entry, not on the whole box, so the "of N" text takes its room
    // beside it and does not squeeze the number.
    mBox->Entry()->SetMinSize(wxSize(pageBoxWidth, -1));
    row->Add(mBox, 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, 2);
    row->Add(StatusCommandButton(this, commands.next, "page-next", "Next Page"), 0, wxALIGN_CENTER_VERTICAL);
    row->Add(StatusCommandButton(this, commands.last, "page-last", "Last Page"), 0, wxALIGN_CENTER_VERTICAL);
    row->Add(StatusCommandButton(this, commands.previousView, "view-back", "Previous View"), 0,
             wxALIGN_CENTER_VERTICAL | wxLEFT, 4);
    row->Add(StatusCommandButton(this, commands.nextView, "view-forward", "Next View"), 0, wxALIGN_CENTER_VERTICAL);
    SetSizer(row);
}

// The menu is built anew from the rows at each press, so the key texts are those in force at that
// moment. The rows move into the handler and live as long as the button, but their icon names are
// plain pointers, which must stay valid just as long. A null icon or tip is left out.
wxButton* StatusMenuButton(wxWindow* parent, int command, const wxString& label, const char* icon, const char* tip,
                           std::vector<StatusMenuRow> rows)
{
    auto* button = new wxButton(parent, WxId(command), label, wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
    if (icon)
        button->SetBitmap(IconBundle(icon));
    if (tip)
        button->SetToolTip(tip);
    // The event is not skipped, so pressing the button only opens the menu and does not travel on
    // as a command of its own.
    button->Bind(wxEVT_BUTTON, [button, rows = std::move(rows)](wxCommandEvent&) {
        wxMenu menu;
        for (const StatusMenuRow& row : rows) {
            if (row.command == 0) {
                menu.AppendSeparator();
            } else if (row.command < 0) {
                // Every negative command counts as a plain label, with an id of the toolkit's
                // choosing.
                menu.Append(wxID_ANY, wxString::FromUTF8(row.text))->Enable(false);
            } else if (row.check) {
                // A check item shows neither the row's icon nor a key.
                menu.AppendCheckItem(WxId(row.command), wxString::FromUTF8(row.text));
            } else {
                const wxString label =
                    MenuLabelWithKey(wxString::FromUTF8(row.text), FrameKeyText(button, row.command));
                // The picture goes on before the item joins the menu: the
                // toolkit makes an item that can show one only then.
                auto* item = new wxMenuItem(&menu, WxId(row.command), label);
                if (row.icon)
                    item->SetBitmap(IconBundle(row.icon));
                menu.Append(item);
                if (row.icon)
                    ShowMenuImage(item);
            }
        }
        // The place is relative to the button: its left edge, just below its height. The call
        // returns once the menu is closed, so the local menu outlives its use.
        button->PopupMenu(&menu, 0, button->GetSize().y);
    });
    return button;
}

wxBitmapButton* StatusCommandButton(wxWindow* parent, int command, const char* icon, const char* tip)
{
    auto* button = new wxBitmapButton(parent, WxId(command), IconBundle(icon), wxDefaultPosition, wxDefaultSize,
                                      wxBU_EXACTFIT | wxBORDER_NONE);
    button->SetToolTip(tip);
    // The button's own event ends here, so the frame gets the command once.
    button->Bind(wxEVT_BUTTON, [button, command](wxCommandEvent&) { SendCommand(button, command); });
    return button;
}

ProgressBar::ProgressBar(wxWindow* parent) : wxWindow(parent, wxID_ANY)
{
    // The toolkit then clears nothing before a paint, so OnPaint has to cover the whole client
    // area itself.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &ProgressBar::OnPaint, this);
}

void ProgressBar::SetRange(int range)
{
    // A range of at least 1 keeps the division in OnPaint from dividing by zero and the limits in
    // SetValue in order.
    range = std::max(range, 1);
    if (range == mRange)
        return;
    mRange = range;
    // A smaller range pulls the value down with it: 80 of 100 becomes 50 of 50, a full bar.
    mValue = std::min(mValue, mRange);
    Refresh();
}

void ProgressBar::SetValue(int value)
{
    value = std::clamp(value, 0, mRange);
    if (value == mValue)
        return;
    mValue = value;
    Refresh();
}

wxSize ProgressBar::DoGetBestSize() const { return FromDIP(wxSize(100, 8)); }

void ProgressBar::OnPaint(wxPaintEvent&)
{
    wxPaintDC dc(this);
    const wxSize size = GetClientSize();
    dc.SetBackground(wxBrush(GetParent()->GetBackgroundColour()));
    dc.Clear();
    // A trough as tall as the toolkit's, centred, the done part in the
    // selection colour, whether or not the window takes input.
    const int high = std::min(size.y, FromDIP(6));
    const wxRect trough(0, (size.y - high) / 2, size.x, high);
    dc.SetPen(wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW)));
    dc.SetBrush(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW)));
    dc.DrawRectangle(trough);
    // Multiplied in 64 bits, as a large value times the width can pass the range of int:
    // 50,000,000 times 100 does. The result rounds down, so 1 of 300 on a width of 100 gives 0 and
    // draws no fill.
    const int done = static_cast<int>(static_cast<long long>(trough.width) * mValue / mRange);
    if (done > 0) {
        const wxColour fill = wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT);
        dc.SetPen(wxPen(fill));
        dc.SetBrush(wxBrush(fill));
        dc.DrawRectangle(trough.x, trough.y, done, trough.height);
    }
}

ProgressPane::ProgressPane(wxWindow* parent, int commandId) : wxPanel(parent, WxId(commandId))
{
    mGauge = new ProgressBar(this);
    // With wxST_NO_AUTORESIZE the label does not fit itself to a new text; SetText sets its size
    // instead.
    mText = new wxStaticText(this, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, wxST_NO_AUTORESIZE);
    mText->Hide();
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(mText, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 4);
    row->Add(mGauge, 1, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, 4);
    auto* column = new wxBoxSizer(wxVERTICAL);
    // Equal spacers above and below keep the row centred in a taller pane.
    column->AddStretchSpacer();
    column->Add(row, 0, wxEXPAND);
    column->AddStretchSpacer();
    SetSizer(column);
}

void ProgressPane::SetProgress(int maximum, int value)
{
    // The range goes first, because SetValue limits to the range in force: with the old range of
    // 100, a call with 500 and 300 would stop at 100. The new range stays for later SetValue
    // calls, where 50 is then a tenth of the bar.
    mGauge->SetRange(maximum);
    mGauge->SetValue(value);
}

void ProgressPane::SetText(const std::string& text, bool textOnly)
{
    mText->SetLabel(wxString::FromUTF8(text));
    // Gives the text exactly the width it needs, and the bar takes the rest of the row.
    mText->SetMinSize(mText->GetTextExtent(mText->GetLabel()));
    mText->Show(!text.empty());
    // An empty text together with textOnly hides both and leaves the pane blank.
    mGauge->Show(!textOnly);
    // Comes last, since the sizer gives hidden windows no room and must see both new states.
    Layout();
}

std::string ProgressPane::GetText() const { return mText->GetLabel().utf8_string(); }

}  // namespace vq::ui
