/*
 * Wraps, measures and paints two texts in a box. SetText measures each text in its own font, has
 * LayOutTextBox turn the two sizes into rectangles, and sizes the window to them; OnPaint later
 * draws from that stored layout. Measuring and painting both break lines through Lines, so a text
 * fills the rectangle that was measured for it.
 */
#include "host/viewer/ui/CVqAVPageViewTooltip.h"

#include <algorithm>
#include <vector>

#include <wx/dcclient.h>

#include "platform/ui/model/VqUiTextLayout.h"

namespace {

constexpr int kMeasureWidth = 300;
constexpr int kFontHeight = 14;
const wxColour kGround(252, 218, 164);
const wxColour kLines(80, 80, 80);

wxFont BoxFont(wxFontWeight weight)
{
    wxFont font(wxFontInfo(wxSize(0, kFontHeight)).FaceName("Arial"));
    font.SetWeight(weight);
    return font;
}

// Measures with the font currently selected in dc, so the caller sets the font first; another font
// would move the breaks.
std::vector<std::string> Lines(wxDC& dc, const std::string& text)
{
    return vq::ui::WrapText(text, kMeasureWidth, [&](std::string_view piece) {
        return dc.GetTextExtent(wxString::FromUTF8(piece.data(), piece.size())).x;
    });
}

void DrawLines(wxDC& dc, const std::string& text, const AVDevRect& rect)
{
    const int lineHeight = dc.GetCharHeight();
    int y = rect.top;
    for (const std::string& line : Lines(dc, text)) {
        dc.DrawText(wxString::FromUTF8(line), rect.left, y);
        y += lineHeight;
    }
}

}  // namespace

CVqAVPageViewTooltip::CVqAVPageViewTooltip(wxWindow* parent)
    : wxWindow(parent, wxID_ANY, wxPoint(0, 0), wxSize(0, 0)), mBold(BoxFont(wxFONTWEIGHT_BOLD)),
      mThin(BoxFont(wxFONTWEIGHT_THIN))
{
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &CVqAVPageViewTooltip::OnPaint, this);
}

AVDevSize CVqAVPageViewTooltip::Measure(const std::string& text, const wxFont& font)
{
    if (text.empty())
        return {};
    wxClientDC dc(this);
    dc.SetFont(font);
    const std::vector<std::string> lines = Lines(dc, text);
    int width = 0;
    for (const std::string& line : lines)
        width = std::max(width, dc.GetTextExtent(wxString::FromUTF8(line)).x);
    // Three lines at a character height of 16 give 48, the same step DrawLines takes down the box.
    return {width, static_cast<ASInt32>(lines.size()) * dc.GetCharHeight()};
}

void CVqAVPageViewTooltip::SetText(const std::string& title, const std::string& body)
{
    mTitle = title;
    mBody = body;
    mLayout = LayOutTextBox(Measure(title, mBold), Measure(body, mThin));
    if (title.empty() && body.empty())
        SetSize(0, 0, 0, 0);
    else
        SetSize(mLayout.size.cx, mLayout.size.cy);
    Refresh();
}

void CVqAVPageViewTooltip::OnPaint(wxPaintEvent&)
{
    wxPaintDC dc(this);
    const wxSize size = GetClientSize();
    dc.SetBackground(wxBrush(kGround));
    dc.Clear();
    dc.SetTextForeground(*wxBLACK);
    dc.SetFont(mBold);
    DrawLines(dc, mTitle, mLayout.title);
    dc.SetFont(mThin);
    DrawLines(dc, mBody, mLayout.body);
    // With one text missing there is nothing to separate. In a box 200 wide the line runs from x 3
    // to 196.
    if (!mTitle.empty() && !mBody.empty()) {
        dc.SetPen(wxPen(kLines, 2));
        dc.DrawLine(3, mLayout.title.bottom + 2, size.x - 4, mLayout.title.bottom + 2);
    }
    // The frame comes last, with a transparent brush, as a filled rectangle would cover the texts.
    dc.SetPen(wxPen(kLines, 1));
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.DrawRectangle(0, 0, size.x, size.y);
}
