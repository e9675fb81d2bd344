/*
 * Draws the drop-down lists that show line samples: dash styles, border widths and underlines.
 * CMarkLineCombo does the common part: it adds the items, paints the background and sets the
 * colours, then calls the derived class's DrawSample. The samples share StylePen and Line, which
 * leave their pen selected in the device context, and DrawEntry puts the former pen and brush back
 * afterwards. Widths go to and from indexes through one table, whose order the labels must follow.
 */
#include "plugins/marks/ui/LineCombos.h"

#include <wx/dc.h>
#include <wx/settings.h>

#include "platform/ui/VqUiIds.h"

namespace marks {

namespace {

// Index i here, in kWidthLabels and in the switch of CBorderWidthCombo::DrawSample means the same
// item, so a new width needs a change in all three.
constexpr double kWidths[kBorderWidthCount] = {0.1, 0.25, 0.5, 0.75, 1, 1.5, 2, 2.5, 3, 4, 5, 6};
const char* const kWidthLabels[kBorderWidthCount] = {"0.1", "0.25", "0.5", "0.75", "1", "1.5",
                                                     "2",   "2.5",  "3",   "4",    "5", "6"};

// Colours 0x00BBGGRR of the width samples.
const wxColour kLightGrey(0xC0, 0xC0, 0xC0);
const wxColour kGrey(0x7F, 0x7F, 0x7F);
const wxColour kBlack(0, 0, 0);

// The pen of a line style: 0 solid, 1 dash, 2 dot, 3 dash-dot, 4
// dash-dot-dot; no pen otherwise.
wxPen StylePen(int style, const wxColour& colour)
{
    // The dash arrays are static because wxPen keeps the pointer it is given, and the returned pen
    // outlives this call. The numbers alternate between drawn and blank lengths: 6 on, 3 off.
    static wxDash dash[] = {6, 3};
    static wxDash dot[] = {1, 2};
    static wxDash dashDot[] = {6, 3, 1, 3};
    static wxDash dashDotDot[] = {6, 3, 1, 3, 1, 3};
    wxPen pen(colour, 1, wxPENSTYLE_SOLID);
    switch (style) {
    case 0: return pen;
    case 1: pen.SetStyle(wxPENSTYLE_USER_DASH); pen.SetDashes(2, dash); return pen;
    case 2: pen.SetStyle(wxPENSTYLE_USER_DASH); pen.SetDashes(2, dot); return pen;
    case 3: pen.SetStyle(wxPENSTYLE_USER_DASH); pen.SetDashes(4, dashDot); return pen;
    case 4: pen.SetStyle(wxPENSTYLE_USER_DASH); pen.SetDashes(6, dashDotDot); return pen;
    default: return *wxTRANSPARENT_PEN;
    }
}

// wxDC leaves out the end point of a line, so the pixel at right itself is not drawn.
void Line(wxDC& dc, const wxPen& pen, int left, int right, int y)
{
    dc.SetPen(pen);
    dc.DrawLine(left, y, right, y);
}

}  // namespace

double BorderWidthOf(int index) { return index >= 0 && index < kBorderWidthCount ? kWidths[index] : 0; }

// Compares exactly, without a tolerance: 1.5 gives 5, while 1.2 gives 0. Index 0 needs no test, as
// it is also the answer for a miss.
int BorderWidthIndex(double width)
{
    for (int i = 1; i < kBorderWidthCount; ++i)
        if (kWidths[i] == width)
            return i;
    return 0;
}

// The number of items has to agree with what the derived DrawSample can draw. Nothing is selected
// here, so GetSelection gives -1 until the owner selects an item.
CMarkLineCombo::CMarkLineCombo(wxWindow* parent, int id, const wxPoint& position, const wxSize& size, int count)
    : wxOwnerDrawnComboBox(parent, vq::ui::WxId(id), wxEmptyString, position, size, 0, nullptr, wxCB_READONLY)
{
    for (int i = 0; i < count; ++i)
        Append(wxString::Format("%d", i));
}

void CMarkLineCombo::DrawEntry(wxDC& dc, const wxRect& rect, int item, bool selected) const
{
    if (!IsEnabled() || item < 0)
        return;
    const wxColour back = wxSystemSettings::GetColour(selected ? wxSYS_COLOUR_HIGHLIGHT : wxSYS_COLOUR_WINDOW);
    const wxColour fore =
        wxSystemSettings::GetColour(selected ? wxSYS_COLOUR_HIGHLIGHTTEXT : wxSYS_COLOUR_WINDOWTEXT);
    const wxBrush oldBrush = dc.GetBrush();
    const wxPen oldPen = dc.GetPen();
    dc.SetBrush(wxBrush(back));
    // The pen has the background's colour too, so the rectangle is filled up to its edge without a
    // visible frame.
    dc.SetPen(wxPen(back));
    dc.DrawRectangle(rect);
    // The text colours are not put back afterwards, unlike the pen and brush.
    dc.SetTextForeground(fore);
    dc.SetTextBackground(back);
    DrawSample(dc, rect, item, fore);
    dc.SetBrush(oldBrush);
    dc.SetPen(oldPen);
}

void CMarkLineCombo::OnDrawItem(wxDC& dc, const wxRect& rect, int item, int flags) const
{
    // The selected flag is passed on for the closed box as well, so its face can appear
    // highlighted.
    DrawEntry(dc, rect, item, (flags & wxODCB_PAINTING_SELECTED) != 0);
}

void CLineStyleCombo::DrawSample(wxDC& dc, const wxRect& rect, int item, const wxColour& colour) const
{
    const int middle = rect.y + rect.height / 2;
    // An item above 4 gets the transparent pen, so only its background shows.
    Line(dc, StylePen(item, colour), rect.x + 2, rect.GetRight() - 2, middle);
}

double CBorderWidthCombo::GetWidth() const { return BorderWidthOf(GetSelection()); }

// A width that is not in the list selects item 0, and GetWidth then returns 0.1 instead of the
// width asked for.
void CBorderWidthCombo::SelectWidth(double width)
{
    SetSelection(0);
    SetSelection(BorderWidthIndex(width));
}

void CBorderWidthCombo::DrawSample(wxDC& dc, const wxRect& r, int item, const wxColour& colour) const
{
    const wxRect rect(r.x + 2, r.y + 1, r.width - 4, r.height - 1);
    // Guards the label table and the switch against an index outside the list.
    if (item < 0 || item >= kBorderWidthCount)
        return;
    dc.SetTextForeground(colour);
    const wxString label = wxString::FromUTF8(kWidthLabels[item]);
    const wxSize text = dc.GetTextExtent(label);
    dc.DrawText(label, rect.x + 10, rect.y + (rect.height - text.y) / 2);
    const int left = rect.x + 40;
    const int right = rect.GetRight();
    const int middle = rect.y + rect.height / 2;
    const wxPen light(kLightGrey), grey(kGrey), black(kBlack);
    // The lines are one pixel high, so shades stand in for fractions: light grey for 0.1 and 0.25,
    // grey for 0.5 and 0.75, black for 1. These colours stay the same on a selected item; only the
    // label follows the colour passed in.
    switch (item) {
    case 0:
    case 1: Line(dc, light, left, right, middle); break;
    case 2:
    case 3: Line(dc, grey, left, right, middle); break;
    case 4: Line(dc, black, left, right, middle); break;
    // 1.5 is a black row with a grey one above it for the half; 2.5 below has two black rows and a
    // grey one.
    case 5:
        Line(dc, grey, left, right, middle);
        Line(dc, black, left, right, middle + 1);
        break;
    case 6:
        Line(dc, black, left, right, middle);
        Line(dc, black, left, right, middle + 1);
        break;
    case 7:
        Line(dc, grey, left, right, middle - 1);
        Line(dc, black, left, right, middle);
        Line(dc, black, left, right, middle + 1);
        break;
    default:
        for (int i = 0; i <= item - 4; ++i)
            Line(dc, black, left, right, middle + (item - 5) / 2 - i);
        break;
    }
}

void CUnderlineCombo::DrawSample(wxDC& dc, const wxRect& r, int item, const wxColour& colour) const
{
    const wxRect rect(r.x + 2, r.y, r.width - 4, r.height);
    const int middle = rect.y + rect.height / 2;
    if (item == 0) {
        const wxString none = wxString("(none)");
        const wxSize text = dc.GetTextExtent(none);
        dc.SetTextForeground(colour);
        dc.DrawText(none, rect.x, rect.y + 1 + (rect.height - 1 - text.y) / 2);
        return;
    }
    // Pen style for each item: single, double and thick are solid, and 4 to 6 are dash, dot and
    // dash-dot. An index outside 1 to 6 gets the transparent pen.
    static const int kStyles[] = {-1, 0, 0, 0, 1, 2, 3};
    const wxPen pen = StylePen(item >= 1 && item <= 6 ? kStyles[item] : -1, colour);
    // With the middle at row 10, double draws rows 9 and 11 and leaves 10 blank, while thick draws
    // 9, 10 and 11 as one bar.
    if (item != 2)
        Line(dc, pen, rect.x, rect.GetRight(), middle);
    if (item == 2 || item == 3) {
        Line(dc, pen, rect.x, rect.GetRight(), middle - 1);
        Line(dc, pen, rect.x, rect.GetRight(), middle + 1);
    }
}

}  // namespace marks
