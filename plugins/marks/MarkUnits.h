#pragma once
// Lengths in the measurement units of mark settings, and fitting a page into
// a preview rectangle. Unit codes: 0 inches, 1 centimetres, 2 millimetres,
// anything else points. The conversions only multiply (by 72, 2.54, 0.1, 10
// and the reciprocals 1/72 and 1/2.54), so a result may differ from the
// matching division in the last bit.

#include "core/hft/VqTypes.h"

namespace marks {

double ToPoints(int unit, double length);
double FromPoints(int unit, double points);
// Codes 1, 2 and 3 convert; any other code (0 included) keeps the length.
double ToInches(int unit, double length);
double FromInches(int unit, double inches);
// 0 to 3 as they are, anything else 0.
int UnitCode(int unit);

// Fits page `pageIndex` of doc, measured as displayed (its Rotate applied),
// centred into rect and returns the scale in percent. The rectangle is
// overwritten with an offset and a size: left and top the offsets, right the
// width and bottom the height the page takes. 20 when the page cannot be read.
double FitPageInRect(PDDoc doc, ASInt32 pageIndex, AVDevRect* rect);

}  // namespace marks
