#pragma once
// The look of a link annotation and the default look of new links. A
// link's look is carried by Border (width, dashes), BS (W, S: "S" solid,
// "D" dashed, "U" underline), H (highlight while pressed: N, I, O, P) and
// C (RGB colour). The defaults live in the cab "kDefaultProperties" of the
// plug-in's preference section: H, S (one letter), W (int) and RedValue,
// GreenValue, BlueValue (doubles 0 to 1).

#include "core/hft/VqTypes.h"

namespace v5links {

inline constexpr const char* kDefaultPropertiesKey = "kDefaultProperties";

// The highlight mode of the link: the first letter of H when H is a name,
// else 'I' (the mode PDF gives a link without H).
char HighlightMode(CosObj link);

// True when BS is a dictionary whose S is the name U; any failure while
// reading counts as not underlined.
bool IsUnderlined(CosObj link);

// The default cab in section, made when missing, with every missing key
// put to its default (H "N", S "S", W 1, blue); keys present stay.
ASCab EnsureDefaultProperties(ASCab section);

// Gives a new link the default look: colour, border (one dash of 3 when S is
// "D"), H, then BS S ("U" underlines whatever the dashes).
void ApplyDefaultAppearance(CosObj link, ASCab defaults);

// Copies the link's look into the defaults in the order W, H, S, colour; the
// first entry that cannot be read (no BS, a W that is no integer, no H or S,
// no C) ends the copy, the keys before it already written.
void MakeDefaultFromLink(CosObj link, ASCab defaults);

// A double of the cab as ASFixed, rounding half away from zero.
ASFixed FixedOf(double value);

}  // namespace v5links
