#pragma once
// The mark dialogs' colour combo box: the named colours, then "Custom...",
// which opens the desktop's colour chooser and keeps what it chose. Each
// entry carries its colour (0x00BBGGRR); the box draws a swatch beside
// every entry but the first ("(none)").

#include <vector>

#include <wx/odcombo.h>

#include "core/hft/VqTypes.h"

namespace marks {

class CColorComboBox : public wxOwnerDrawnComboBox {
public:
    // A read-only box at the place given, filled with the named colours and
    // "Custom..." (white), item 0 selected.
    CColorComboBox(wxWindow* parent, int id, const wxPoint& position, const wxSize& size);

    void AddColor(const char* name, ASInt32 color);
    // Colour of an entry; -1 outside the list.
    ASInt32 GetItemColor(int index) const;
    void SetItemColor(int index, ASInt32 color);
    // Colour of the selected entry; -1 when none is selected.
    ASInt32 GetSelColor() const;
    // The first entry from 1 on with that colour, else "Custom..." given it.
    void SelectColor(ASInt32 color);
    // After the selection changed: "Custom..." asks the colour chooser
    // (opened on black) and keeps the chosen colour. Dialogs call it from
    // their own selection handlers.
    void OnSelChange();

    // What one entry draws, on any device (tests draw into a bitmap).
    void DrawEntry(wxDC& dc, const wxRect& rect, int item, bool selected, bool focused) const;

protected:
    void OnDrawItem(wxDC& dc, const wxRect& rect, int item, int flags) const override;
    wxCoord OnMeasureItem(size_t item) const override;

private:
    std::vector<ASInt32> mColors;
};

// Colour of a 0x00BBGGRR value.
wxColour ColourOf(ASInt32 color);

}  // namespace marks
