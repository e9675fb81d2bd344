#include "Libraries/ZURid/Utilities/ui/CBPDialogHeader.h"

#include <algorithm>

#include <wx/dcclient.h>
#include <wx/settings.h>

#include "platform/ui/VqUiDialog.h"
#include "platform/ui/model/VqUiTextLayout.h"

namespace ZURID_NS {
namespace {

// Draws text word-wrapped inside box with an ellipsis at the end of what
// does not fit; only whole lines that fit are drawn, except that a box lower
// than one line still shows its first line, clipped.
void DrawWrapped(wxDC& dc, const std::string& text, const wxRect& box, ASInt32 alignment)
{
    if (text.empty() || box.width <= 0)
        return;
    const int lineHeight = std::max(1, dc.GetCharHeight());
    const int maxLines = std::max(1, box.height / lineHeight);
    const auto measure = [&dc](std::string_view piece) {
        return dc.GetTextExtent(wxString::FromUTF8(piece.data(), piece.size())).x;
    };
    const std::vector<std::string> lines = vq::ui::WrapTextWithEllipsis(text, box.width, maxLines, measure);
    wxDCClipper clip(dc, box);
    int y = box.y;
    for (const std::string& line : lines) {
        const wxString w = wxString::FromUTF8(line);
        int x = box.x;
        const int width = dc.GetTextExtent(w).x;
        if (alignment == CBPDialogHeader::kAlignCenter)
            x += (box.width - width) / 2;
        else if (alignment == CBPDialogHeader::kAlignRight)
            x += box.width - width;
        dc.DrawText(w, x, y);
        y += lineHeight;
    }
}

}  // namespace

CBPDialogHeader::CBPDialogHeader() : mBackground(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW))
{
    const int iconX = wxSystemSettings::GetMetric(wxSYS_ICON_X);
    const int iconY = wxSystemSettings::GetMetric(wxSYS_ICON_Y);
    if (iconX > 0)
        mIconWidth = iconX;
    if (iconY > 0)
        mIconHeight = iconY;
}

CBPDialogHeader::~CBPDialogHeader() = default;

void CBPDialogHeader::AttachToDialog(wxWindow* dialog)
{
    if (!dialog || !dialog->GetHandle() || GetHandle())
        return;
    CalcHeight(mHeaderHeight);
    // The client area grows by the header: the window's outer size holds
    // the manager's frame, whose size the toolkit only guesses before the
    // window shows, and a wrong guess cut the dialog's bottom row off.
    const wxSize client = dialog->GetClientSize();
    Redraw();
    dialog->SetClientSize(client.x, client.y + mHeaderHeight);
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    if (!Create(dialog, 0, wxDefaultPosition, wxSize(client.x, mHeaderHeight), wxTAB_TRAVERSAL))
        return;
    // (-1, -1) is the toolkit's "default place" unless asked for literally.
    SetSize(-1, -1, client.x, mHeaderHeight, wxSIZE_ALLOW_MINUS_ONE);
    Bind(wxEVT_PAINT, &CBPDialogHeader::OnPaint, this);
    Bind(wxEVT_ERASE_BACKGROUND, [](wxEraseEvent&) {});
    Show();
}

void CBPDialogHeader::ShiftDialogControls(wxWindow* dialog)
{
    if (!dialog || !dialog->GetHandle())
        return;
    // Window places are taken relative to the header's origin, so every
    // control moves by the header's offset as well as its height.
    const wxPoint origin = GetHandle() ? GetPosition() : wxPoint(-1, -1);
    for (wxWindow* child : dialog->GetChildren()) {
        if (child == this || child->IsTopLevel())
            continue;
        const wxPoint p = child->GetPosition() - origin;
        child->SetSize(p.x, p.y + mHeaderHeight, wxDefaultCoord, wxDefaultCoord,
                       wxSIZE_ALLOW_MINUS_ONE | wxSIZE_USE_EXISTING);
    }
}

void CBPDialogHeader::SetTitle(const std::string& text)
{
    mTitle = text;
    Redraw();
}

void CBPDialogHeader::SetDescription(const std::string& text)
{
    mDescription = text;
    Redraw();
}

void CBPDialogHeader::SetIcon(const wxIcon& icon)
{
    mIcon = icon;
    Redraw();
}

void CBPDialogHeader::SetBackgroundColor(const wxColour& colour)
{
    mBackground = colour;
    Redraw();
}

void CBPDialogHeader::SetIconPosition(ASInt32 left, ASInt32 top)
{
    mIconLeft = std::max<ASInt32>(left, 2);
    mIconTop = std::max<ASInt32>(top, 2);
    Redraw();
}

void CBPDialogHeader::SetTextPosition(ASInt32 left, ASInt32 second)
{
    mTextLeft = std::max<ASInt32>(left, 2);
    mTextSecond = std::max<ASInt32>(second, 2);
    Redraw();
}

void CBPDialogHeader::SetAlignment(ASInt32 alignment)
{
    mAlignment = (alignment >= kAlignLeft && alignment <= kAlignRight) ? alignment : kAlignLeft;
    Redraw();
}

void CBPDialogHeader::SetFontHeights(ASInt32 title, ASInt32 description)
{
    mTitleHeight = std::max<ASInt32>(title, 10);
    mDescriptionHeight = std::max<ASInt32>(description, 10);
    Redraw();
}

void CBPDialogHeader::CalcHeight(ASInt32 minimum)
{
    const ASInt32 iconNeed = mIconHeight + 2 * mIconTop;
    const ASInt32 textNeed = mTitleHeight + mDescriptionHeight + 2 * mIconTop + 2;
    mHeaderHeight = std::max({minimum, iconNeed, textNeed});
    Redraw();
}

void CBPDialogHeader::Redraw()
{
    if (GetHandle())
        Refresh(true);
}

void CBPDialogHeader::CreateHeaderFont(wxFont& font, ASInt32 weight, ASInt32 height)
{
    font = vq::ui::MakeFont("Tahoma", height, weight);
}

void CBPDialogHeader::OnPaint(wxPaintEvent&)
{
    wxPaintDC dc(this);
    Paint(dc);
}

void CBPDialogHeader::Paint(wxDC& dc)
{
    CreateHeaderFont(mTitleFont, 700, mTitleHeight);
    CreateHeaderFont(mDescriptionFont, 400, mDescriptionHeight);
    const wxRect client(wxPoint(0, 0), GetClientSize());
    dc.SetBrush(wxBrush(mBackground));
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.DrawRectangle(client);
    if (mIcon.IsOk())
        dc.DrawIcon(mIcon, mIconLeft, mIconTop);
    dc.SetTextForeground(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT));
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);

    const int left = client.x + TextRectLeft();
    const int right = client.GetRight() + 1 - mIconTop;
    const int top = client.y + mIconTop;
    // The title box is one title line tall: a wrapped title shows its first line.
    const int titleBottom = top + mTitleHeight;
    dc.SetFont(mTitleFont);
    DrawWrapped(dc, mTitle, wxRect(left, top, right - left, titleBottom - top), mAlignment);
    dc.SetFont(mDescriptionFont);
    const int descTop = titleBottom + 10;
    DrawWrapped(dc, mDescription, wxRect(left, descTop, right - left, client.GetBottom() + 1 - descTop),
                mAlignment);

    // A one-pixel rectangle rather than a line: an antialiased line would
    // straddle two rows.
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(wxColour(200, 200, 200)));
    dc.DrawRectangle(1, client.GetBottom(), client.width - 1, 1);
}

}  // namespace ZURID_NS
