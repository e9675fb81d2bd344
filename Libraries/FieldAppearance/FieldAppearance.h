#pragma once
// The appearances a field's widgets show for its value: text, combo and
// list boxes get a new normal appearance stream drawn in the field's DA font
// and size (from DR; size 0 fits the box; a character that font has no code
// for in the nearest installed face that has it, embedded as a subset and
// kept in the form's DR), aligned by Q, turned as MK's R
// (else the old appearance's Matrix) says and clipped to the widget, inside
// the drawing the old appearance had around its marked text (else MK's
// background, border and a comb's cells); check boxes and radio buttons
// switch AS between the on and off appearances they have (drawn here only
// when a widget has none).
//
// The same drawing serves readers: made in a document of its own, for a
// widget scrolled to its caret or one that carries no appearance, it leaves
// the form as it was.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Libraries/FieldAppearance/FieldWidget.h"
#include "core/hft/VqTypes.h"

namespace vq::formfields {

// Where the characters of a text field (or a combo box that takes typed
// text) stand in the appearance written for its value: in the appearance's
// own space, which toPage maps onto the page as readers fit it to Rect.
// Positions count code points of the value.
struct FieldTextLine {
    std::size_t first = 0;  // the line's first character
    std::size_t end = 0;    // one past its last; a line break belongs to no line
    double baseline = 0;
    std::vector<double> stops;  // x of the caret before character first + i: end - first + 1 of them
};

struct FieldTextLayout {
    std::vector<FieldTextLine> lines;
    FieldRect clip;            // the text's area inside the border
    double ascent = 0;         // above a baseline, at the size the text is drawn in
    double descent = 0;        // below it (negative)
    double toPage[6] = {1, 0, 0, 1, 0, 0};
    bool multiline = false;
    bool comb = false;

    // The page point of a point of the appearance's space.
    void ToPage(double x, double y, double* px, double* py) const;
    // The appearance's point of a page point; false when the field has no area.
    bool FromPage(double px, double py, double* x, double* y) const;
};

// The layout of the widget's value as its appearance draws it; nothing for
// other kinds of field, or when it cannot be read. The document is not
// changed.
std::optional<FieldTextLayout> LayOutFieldText(PDDoc doc, const FieldWidget& widget);

// A widget's appearance made in a document of its own, so nothing is
// written into the form; the document goes with this object.
class FieldDrawing {
public:
    // pdDoc, when not null, is the document cosDoc belongs to.
    FieldDrawing(PDDoc pdDoc, CosDoc cosDoc, CosObj form) : mPDDoc(pdDoc), mCosDoc(cosDoc), mForm(form) {}
    ~FieldDrawing();
    FieldDrawing(const FieldDrawing&) = delete;
    FieldDrawing& operator=(const FieldDrawing&) = delete;
    CosObj Form() const { return mForm; }

private:
    PDDoc mPDDoc;
    CosDoc mCosDoc;
    CosObj mForm;
};

// The widget's appearance with its text moved by (dx, dy) in the
// appearance's space (a field scrolled to its caret).
std::unique_ptr<FieldDrawing> DrawScrolledText(PDDoc doc, const FieldWidget& widget, double dx, double dy);

// What a field's widget annotation shows when it carries no normal
// appearance for its state: its field's value as WriteWidgetAppearance would
// draw it (a check box or radio button its mark when AS, or a check box's
// V, names a state other than Off), to be fitted to the widget's Rect as a
// normal appearance is. Null for an annotation of no field, a push button
// or a signature, or when the drawing cannot be made; never raises.
std::unique_ptr<FieldDrawing> DrawWidgetValue(CosObj annot);

// Whether readers draw the widget from its field's value (DrawWidgetValue)
// rather than from the appearance it carries: a text, combo or list field's
// widget in a form that asks them to (NeedAppearances true), whose
// appearances the program that wrote it may have left empty. Check boxes and
// radio buttons keep their states' appearances. Never raises.
bool DrawnFromValue(CosObj annot);

}  // namespace vq::formfields

namespace vq::formfields::detail {

// Writes what `widget` shows for the value it was read with. Raises the
// core's exceptions.
void WriteWidgetAppearance(PDDoc doc, const FieldWidget& widget);

// A literal string of content syntax holding `bytes`: "(", ")" and "\"
// escaped, bytes outside printable ASCII as octal escapes.
std::string LiteralString(const std::string& bytes);

}  // namespace vq::formfields::detail
