#pragma once
// The appearance streams the plug-in writes itself and the builders they
// share. Every appearance that carries an opacity is a nest of three Form
// XObjects: the outer form applies the ExtGState "R0" (the opacity and, for
// text markup, the blend mode Multiply) and draws the middle form "VQForm",
// a transparency group that draws the inner form "Form", which holds the
// drawing in its own coordinates. Objects are made in the annotation's
// (or the appearance dictionary's) Cos document: form streams indirect,
// their dictionaries direct.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/hft/VqTypes.h"

namespace v5annots {

inline constexpr ASFixedMatrix kIdentityMatrix = {ASFixedOne, 0, 0, ASFixedOne, 0, 0};

// An indirect Form XObject with BBox [left bottom right top], FormType 1,
// the matrix, Resources {ProcSet [/PDF]}, and the content, unfiltered.
CosObj BuildFormXObject(CosDoc doc, const ASFixedRect& bbox, const ASFixedMatrix& matrix, std::string_view content);

// Puts the three-level appearance of content (drawn in bbox under matrix)
// into apDict under key ("N" or "D"). R0 gets "BM" /Multiply unless noBlend,
// and "CA" and "ca" only when an opacity is given. Returns true; the core's
// errors reach the caller.
bool AnnotBuildOpacityForm(CosObj apDict, ASAtom key, const ASFixedRect& bbox, const ASFixedMatrix& matrix,
                           std::string_view content, bool noBlend, std::optional<double> opacity);

// Whether the form's Resources/ExtGState/R0 is a dictionary (an appearance
// this plug-in wrapped); false on errors.
bool HasOpacityExtGState(CosObj form);

// Sets the opacity of the annotation's N appearance: only R0's "CA" and "ca"
// when N is already wrapped, else N is wrapped as it is ("Form" under a
// "VqForm" middle level, placed at the origin of the new BBox). Any error
// leaves the appearance as it was: false then, or when there is no N.
bool AnnotSetAppearanceOpacity(CosObj annot, double opacity);

// The N or D appearance of a sticky note (20 by 18) or file attachment (9 by
// 18) icon in the annotation's colour (yellow without one), with the
// opacity; an appearance that is already wrapped only gets the opacity. For
// another subtype an unwrapped appearance is wrapped as it is, with the
// blend mode Multiply. False when the annotation has no such appearance
// entry, or the icon content cannot be made.
bool AnnotBuildIconAppearance(CosObj annot, ASAtom key, std::optional<double> opacity);

// The content of the normal and down appearances of a Text or
// FileAttachment icon; false for other subtypes.
bool BuildIconAppearanceContent(CosObj annot, std::string& normal, std::string& down);

// {R0: {AIS false, Type /ExtGState, CA, ca}} from the annotation's "CA".
CosObj BuildOpacityExtGState(CosObj annot);

// How a free-text box writes its text, from its entries. The box is filled
// with C (not filled without C). The text takes DA's colour, font and size
// and Q's alignment, except in the DA this program writes ("r g b rg
// /Arial 9 Tf", where the colour is the border's): black Arial 9 there.
struct FreeTextStyle {
    bool filled = true;
    double fill[3] = {1, 1, 0};
    std::string textColor = "0 g";
    std::string fontName = "Arial";  // DA's font resource name
    double fontSize = 9;
    double leading = 12;             // 12 for 9 points, in proportion
    ASInt32 quadding = 0;            // 0 left, 1 centred, 2 right
};
FreeTextStyle ReadFreeTextStyle(CosObj annot);

// What a free-text box shows, laid out the same way for the annotation's
// appearance and for the in-place editor: a box filled with fill when
// filled (and stroked when halfWidth is not 0) inside width × height, and
// the text operators from the upper left, in /Arial (the form's font) at
// the style's size, colour and leading.
struct FreeTextLayout {
    std::string_view stroke;  // stroke colour operators, may be empty
    double fill[3] = {1, 1, 0};
    bool filled = true;
    std::string_view border;  // width and dash operators, may be empty
    double halfWidth = 0.5;
    double width = 0;
    double height = 0;
    bool opacity = false;      // the box applies R0
    std::string_view textColor = "0 g";
    double fontSize = 9;
    double leading = 12;
    std::string_view text;     // the text operators
};
std::string FreeTextAppearanceContent(const FreeTextLayout& layout);
// The free-text form: BBox [0 0 width height], identity matrix, Resources
// {Font {Arial: fontDict}, ExtGState: extGState}; a null fontDict or
// extGState is left out.
CosObj BuildFreeTextForm(CosDoc doc, double width, double height, std::string_view content, CosObj fontDict,
                         CosObj extGState);
// The appearance form of a FreeText annotation around textOperators.
CosObj BuildFreeTextAppearance(CosObj annot, std::string_view textOperators, CosObj fontDict);

// The annotation's border: BS, else the Border array [h v width dashes].
// Its dashes apply only where the style says so: BS's S /D (D, or [3]
// without it), or a dash array in Border; a solid border beside an unused D
// is solid. width is 1 and hasWidth false without either entry or a width
// in it. An entry that cannot be read leaves what was read before it.
struct AnnotBorder {
    ASInt32 width = 1;
    bool hasWidth = false;
    std::vector<ASInt32> dashes;
};
AnnotBorder ReadAnnotBorder(CosObj annot);
// Its width ("%d w", when given) and dash ("[...] 0 d") operators, and half
// the border width.
std::string BorderStyleOperators(CosObj annot, double* halfWidth);

// The stroking colour of the annotation's DA: "r g b RG" with the numbers
// of its first "rg" as written, "0 G" for black; empty when DA has no
// string, no "rg", or fewer than three numbers before it. With rgb, also
// the colour packed as red | green << 8 | blue << 16 (each 0 to 255).
std::string AnnotDAColorAsStrokeOp(CosObj annot, ASUns32* rgb);

// DA = "r g b rg /Arial 9 Tf", then the did-change notice of "DA".
void SetFreeTextDefaultDA(CosObj annot, double r, double g, double b);

// A font dictionary in doc for the free-text font: the first system font
// whose name begins with "Arial", else Liberation Sans (the metric twin of
// Arial that Debian ships); the null object when neither is installed or
// on errors.
CosObj FindArialFontDict(CosDoc doc);

}  // namespace v5annots
