#pragma once
// The watermark design dialogs' drop-down lists that show a drawn sample in place of
// a word: the border's dash style, the border's width and the text's
// underline. Each item's text is its index; the index is what the mark's
// settings store, except for the width list, which maps it to points.

#include <wx/odcombo.h>

namespace marks {

// The border widths of the width list, in points, by index.
inline constexpr int kBorderWidthCount = 12;
double BorderWidthOf(int index);
// The index whose width is exactly width; 0 for any other value.
int BorderWidthIndex(double width);

class CMarkLineCombo : public wxOwnerDrawnComboBox {
public:
    CMarkLineCombo(wxWindow* parent, int id, const wxPoint& position, const wxSize& size, int count);
    // What one entry draws on any device (tests draw into a bitmap); a
    // disabled list draws nothing.
    void DrawEntry(wxDC& dc, const wxRect& rect, int item, bool selected) const;

protected:
    void OnDrawItem(wxDC& dc, const wxRect& rect, int item, int flags) const override;
    wxCoord OnMeasureItem(size_t item) const override { return 10; }
    // The sample of item in rect with colour (the text colour of the item).
    virtual void DrawSample(wxDC& dc, const wxRect& rect, int item, const wxColour& colour) const = 0;
};

// 0 solid, 1 dash, 2 dot, 3 dash-dot, 4 dash-dot-dot.
class CLineStyleCombo : public CMarkLineCombo {
public:
    CLineStyleCombo(wxWindow* parent, int id, const wxPoint& position, const wxSize& size)
        : CMarkLineCombo(parent, id, position, size, 5)
    {
    }

protected:
    void DrawSample(wxDC& dc, const wxRect& rect, int item, const wxColour& colour) const override;
};

class CBorderWidthCombo : public CMarkLineCombo {
public:
    CBorderWidthCombo(wxWindow* parent, int id, const wxPoint& position, const wxSize& size)
        : CMarkLineCombo(parent, id, position, size, kBorderWidthCount)
    {
    }
    // The selected item's width; 0 when none is selected.
    double GetWidth() const;
    // Item 0, or the item of exactly width.
    void SelectWidth(double width);

protected:
    void DrawSample(wxDC& dc, const wxRect& rect, int item, const wxColour& colour) const override;
};

// 0 none ("(none)" written), 1 single, 2 double, 3 thick, 4 dash, 5 dot,
// 6 dash-dot.
class CUnderlineCombo : public CMarkLineCombo {
public:
    CUnderlineCombo(wxWindow* parent, int id, const wxPoint& position, const wxSize& size)
        : CMarkLineCombo(parent, id, position, size, 7)
    {
    }

protected:
    void DrawSample(wxDC& dc, const wxRect& rect, int item, const wxColour& colour) const override;
};

}  // namespace marks
