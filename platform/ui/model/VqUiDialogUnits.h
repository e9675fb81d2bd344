#pragma once
// Dialog units: a horizontal unit is a quarter of the dialog font's average
// character width, a vertical unit an eighth of its height. The base units
// are measured once per font; the conversion itself needs no window.

#include "platform/ui/model/VqUiTemplate.h"

namespace vq::ui {

struct DialogBaseUnits {
    int x = 0;  // average character width in pixels
    int y = 0;  // character height in pixels
    bool operator==(const DialogBaseUnits&) const = default;
};

// The text whose width gives the average character width.
inline constexpr const char* kDialogUnitSample = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

// Base units from the sample's width and the font's height in pixels: the
// average width rounds half up. Widths or heights below 1 count as 1, so a
// font that cannot be measured still gives a usable dialog.
DialogBaseUnits BaseUnitsFromExtent(int sampleWidth, int fontHeight);

// Horizontal and vertical units to pixels, rounding half away from zero
// (a negative place stays negative).
int UnitsToPixelsX(int units, const DialogBaseUnits& base);
int UnitsToPixelsY(int units, const DialogBaseUnits& base);
Rect UnitsToPixels(const Rect& units, const DialogBaseUnits& base);

}  // namespace vq::ui
