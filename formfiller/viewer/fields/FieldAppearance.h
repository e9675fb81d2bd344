#pragma once
// The appearances a field's widgets show for its value: text, combo and
// list boxes get a new normal appearance stream drawn in the field's DA font
// and size (from DR; size 0 fits the box), aligned by Q, turned as MK's R
// (else the old appearance's Matrix) says and clipped to the widget, inside
// the drawing the old appearance had around its marked text (else MK's
// background, border and a comb's cells); check boxes and radio buttons
// switch AS between the on and off appearances they have (drawn here only
// when a widget has none).

#include <string>

#include "core/hft/VqTypes.h"
#include "formfiller/viewer/fields/FormFields.h"

namespace vq::formfields::detail {

// Writes what `widget` shows for the value it was read with. Raises the
// core's exceptions.
void WriteWidgetAppearance(PDDoc doc, const FieldWidget& widget);

// A literal string of content syntax holding `bytes`: "(", ")" and "\"
// escaped, bytes outside printable ASCII as octal escapes.
std::string LiteralString(const std::string& bytes);

}  // namespace vq::formfields::detail
