/*
 * Fills a read-only combo box with named colours and a custom entry, and draws each entry with its
 * colour. The strings live in the wx control and the colours in mColors, joined only by index, so
 * entries have to be added through AddColor. SelectColor moves the selection to a stored value,
 * and OnSelChange lets the user replace the custom entry's colour. Both the closed box and its
 * list are painted by DrawEntry.
 */
#include "plugins/marks/ui/CColorComboBox.h"

#include <wx/dc.h>
#include <wx/renderer.h>
#include <wx/settings.h>

#include "platform/ui/VqUiCommonDialogs.h"
#include "platform/ui/VqUiIds.h"
#include "plugins/marks/MarkColors.h"

namespace marks {

// Red is the lowest byte: 0x0000FF is pure red and 0xFF0000 pure blue.
wxColour ColourOf(ASInt32 color) { return wxColour(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF); }

CColorComboBox::CColorComboBox(wxWindow* parent, int id, const wxPoint& position, const wxSize& size)
    : wxOwnerDrawnComboBox(parent, vq::ui::WxId(id), wxEmptyString, position, size, 0, nullptr, wxCB_READONLY)
{
    for (int i = 0; i < kNamedColorCount; ++i)
        AddColor(kNamedColors[i].name, kNamedColors[i].color);
    // Must stay the last entry, because SelectColor stores unlisted colours in the last place.
    AddColor(kCustomColorName, kCustomColorDefault);
    SetSelection(0);
}

void CColorComboBox::AddColor(const char* name, ASInt32 color)
{
    Append(wxString::FromUTF8(name));
    mColors.push_back(color);
}

ASInt32 CColorComboBox::GetItemColor(int index) const
{
    return index >= 0 && index < static_cast<int>(mColors.size()) ? mColors[index] : -1;
}

void CColorComboBox::SetItemColor(int index, ASInt32 color)
{
    if (index >= 0 && index < static_cast<int>(mColors.size()))
        mColors[index] = color;
    // Repaints the closed box, which may be showing the changed entry.
    Refresh();
}

ASInt32 CColorComboBox::GetSelColor() const { return GetItemColor(GetSelection()); }

void CColorComboBox::SelectColor(ASInt32 color)
{
    const int count = static_cast<int>(mColors.size());
    // Starts at 1 so that the colour stored with the first entry is never taken for a match. The
    // custom entry is searched too, and among equal colours the first wins.
    for (int i = 1; i < count; ++i)
        if (mColors[i] == color) {
            SetSelection(i);
            return;
        }
    if (count == 0)
        return;
    // No entry has the colour, so the custom one takes it over and loses what it held before.
    SetItemColor(count - 1, color);
    SetSelection(count - 1);
}

void CColorComboBox::OnSelChange()
{
    const int index = GetSelection();
    // The custom entry is recognised by its text here, not by its position.
    if (index < 0 || GetString(index).utf8_string() != kCustomColorName)
        return;
    // A colour chosen as 0x112233 is stored as 0x332211. If the chooser returns false, the entry
    // keeps its old colour.
    std::uint32_t rgb = 0;
    if (!vq::ui::ChooseColour(this, rgb))
        return;
    // The chooser speaks 0xRRGGBB, the settings 0x00BBGGRR.
    SetItemColor(index, static_cast<ASInt32>(((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF)));
}

void CColorComboBox::DrawEntry(wxDC& dc, const wxRect& rect, int item, bool selected, bool focused) const
{
    const wxColour window = wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW);
    const wxColour windowText = wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT);
    wxColour text = windowText;
    dc.SetPen(*wxTRANSPARENT_PEN);
    if (selected) {
        dc.SetBrush(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT)));
        // Selected text is the inverse of the normal window text, so black turns white; it is not
        // the system's highlight text colour.
        text = wxColour(255 - windowText.Red(), 255 - windowText.Green(), 255 - windowText.Blue());
    } else {
        dc.SetBrush(wxBrush(window));
    }
    dc.DrawRectangle(rect);
    if (focused)
        wxRendererNative::Get().DrawFocusRect(const_cast<CColorComboBox*>(this), dc, rect);
    // Background and focus frame are already drawn, so a box without a selection is still cleared.
    if (item < 0 || item >= static_cast<int>(GetCount()))
        return;
    const bool enabled = IsEnabled();
    // Overrides the selected colour as well, and also fills the swatch below in place of the
    // entry's own colour.
    if (!enabled)
        text = wxSystemSettings::GetColour(wxSYS_COLOUR_INACTIVECAPTIONTEXT);
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    dc.SetTextForeground(text);
    // The left quarter holds the swatch and the label follows. At a width of 120 the swatch starts
    // at 2 and is 26 wide, with the label at 32. At a width of 16 nothing is left for the swatch
    // and it is skipped.
    const int quarter = rect.width / 4;
    const wxString label = GetString(item);
    if (item == 0) {
        dc.DrawText(label, rect.x + 2, rect.y + 2);
        return;
    }
    dc.DrawText(label, rect.x + quarter + 2, rect.y + 2);
    const wxRect swatch(rect.x + 2, rect.y + 2, quarter - 2 - 2, rect.height - 4);
    if (swatch.width <= 0 || swatch.height <= 0)
        return;
    dc.SetBrush(wxBrush(enabled ? ColourOf(GetItemColor(item)) : text));
    dc.SetPen(*wxBLACK_PEN);
    dc.DrawRectangle(swatch);
}

void CColorComboBox::OnDrawItem(wxDC& dc, const wxRect& rect, int item, int flags) const
{
    // The control's own face shows the entry like the list does, unselected.
    const bool inList = (flags & wxODCB_PAINTING_CONTROL) == 0;
    DrawEntry(dc, rect, item, inList && (flags & wxODCB_PAINTING_SELECTED) != 0, false);
}

// Labels start 2 pixels down, which leaves 4 below a line of text.
wxCoord CColorComboBox::OnMeasureItem(size_t) const { return GetCharHeight() + 6; }

}  // namespace marks
