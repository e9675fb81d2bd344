#pragma once
// A painted strip across the top of a dialog: background, optional icon, a
// bold title line, a description paragraph and a grey line at the bottom.
// Attaching it makes the dialog taller by the header's height; the dialog
// then moves its controls down below it.

#include <string>

#include <wx/colour.h>
#include <wx/dc.h>
#include <wx/font.h>
#include <wx/icon.h>
#include <wx/window.h>

#include "core/hft/VqBaseTypes.h"

namespace ZURID_NS {

class CBPDialogHeader : public wxWindow {
public:
    enum Alignment : ASInt32 { kAlignLeft = 0, kAlignCenter = 1, kAlignRight = 2 };

    CBPDialogHeader();
    ~CBPDialogHeader() override;

    // Grows dialog by the header's height (same width, same place) and
    // creates the header across its top at (-1, -1), so its first row and
    // column lie under the dialog's edge. Nothing happens without a dialog
    // window.
    void AttachToDialog(wxWindow* dialog);
    // Moves every other child of dialog down by the header's height; each
    // ends one pixel right of and height + 1 pixels below its template place.
    void ShiftDialogControls(wxWindow* dialog);

    void SetTitle(const std::string& text);
    void SetDescription(const std::string& text);
    // The icon is shared, not copied.
    void SetIcon(const wxIcon& icon);
    void SetBackgroundColor(const wxColour& colour);
    // Values below 2 become 2.
    void SetIconPosition(ASInt32 left, ASInt32 top);
    // Values below 2 become 2; only left is used.
    void SetTextPosition(ASInt32 left, ASInt32 second);
    // Any value but 0, 1 or 2 becomes 0.
    void SetAlignment(ASInt32 alignment);
    // Values below 10 become 10; the fonts follow at the next paint.
    void SetFontHeights(ASInt32 title, ASInt32 description);
    // The header height becomes the largest of minimum and what the icon and
    // the two text lines need.
    void CalcHeight(ASInt32 minimum);
    void Redraw();
    // Replaces font by the header face (an installed sans font standing for
    // "Tahoma") with the cell height in pixels and the weight.
    static void CreateHeaderFont(wxFont& font, ASInt32 weight, ASInt32 height);

    ASInt32 HeaderHeight() const { return mHeaderHeight; }
    ASInt32 TitleFontHeight() const { return mTitleHeight; }
    ASInt32 DescriptionFontHeight() const { return mDescriptionHeight; }
    ASInt32 IconLeft() const { return mIconLeft; }
    ASInt32 IconTop() const { return mIconTop; }
    ASInt32 IconWidth() const { return mIconWidth; }
    ASInt32 TextLeft() const { return mTextLeft; }
    ASInt32 GetAlignment() const { return mAlignment; }
    const std::string& Title() const { return mTitle; }
    const std::string& Description() const { return mDescription; }
    // Left edge of the text in client pixels: the icon's area stays free
    // whether or not an icon is set.
    ASInt32 TextRectLeft() const { return mTextLeft + mIconLeft + mIconWidth; }

    // What a paint draws, on any device (the client area's size).
    void Paint(wxDC& dc);

private:
    void OnPaint(wxPaintEvent& event);

    ASInt32 mTitleHeight = 15;
    ASInt32 mDescriptionHeight = 13;
    ASInt32 mHeaderHeight = 80;
    ASInt32 mIconWidth = 32;
    ASInt32 mIconHeight = 32;
    ASInt32 mIconLeft = 16;
    ASInt32 mIconTop = 12;  // also the top and right margins of the text
    ASInt32 mTextLeft = 16;
    ASInt32 mTextSecond = 12;  // kept, not used
    ASInt32 mAlignment = kAlignLeft;
    wxIcon mIcon;
    wxFont mTitleFont;
    wxFont mDescriptionFont;
    std::string mTitle;
    std::string mDescription;
    wxColour mBackground;
};

}  // namespace ZURID_NS

using ZURID_NS::CBPDialogHeader;
