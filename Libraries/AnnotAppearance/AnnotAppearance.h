#pragma once
// What an annotation shows on a page, whoever draws it (the page view for
// the kinds no plug-in handles, the annotations plug-in's handlers, the
// print job, the form filler): whether its flags let it show on the screen
// or on paper, its normal appearance (the stream of the state AS names
// when it has several), and, for the kinds viewers draw from their entries
// when a file carries no appearance, a drawing made from those entries;
// a form field's widget without one shows its field's value as the form
// filler draws it (vq::formfields).
//
// Nothing is written into the annotation's document: a drawing is put into
// a Cos document of its own (ScratchForm) for the renderer to draw. Every
// call goes through the core's tables, so any module that has bound them
// can use it; none needs a window.

#include <memory>
#include <optional>
#include <string>

#include "core/hft/VqTypes.h"
#include "render/VqRenderApi.h"

namespace vq::formfields {
class FieldDrawing;
}

namespace vq::appearance {

enum class AnnotShownOn { Screen, Paper };

// Annotation flags that decide where an annotation shows.
inline constexpr ASInt32 kAnnotFlagHidden = 2;
inline constexpr ASInt32 kAnnotFlagPrint = 4;
inline constexpr ASInt32 kAnnotFlagNoView = 32;

// On the screen unless Hidden or NoView is set; on paper only with Print
// set and Hidden clear.
bool AnnotFlagsShow(ASInt32 flags, AnnotShownOn where);

// The normal appearance stream: AP's N when it is a stream; when it is a
// dictionary of states, the state AS names, else its Off state (a check box
// without AS shows unchecked). The null object when there is none, an entry
// cannot be read, or the widget is drawn from its field's value
// (vq::formfields::DrawnFromValue: a form that asks readers to draw its
// fields).
CosObj NormalAppearance(CosObj annot);

// A drawing of an annotation made from its entries, in page space.
struct SynthesizedAppearance {
    std::string content;
    // What the drawing covers, left, top, right, bottom (top above bottom).
    ASFixedRect box{};
    // CA: the opacity of everything drawn.
    double opacity = 1;
    // Highlights mix with the page under them.
    bool multiply = false;
};

// The drawing of a Square, Circle, Polygon, PolyLine, Line, Ink, Text or
// FileAttachment (the note's or the attachment's icon at the upper left
// corner of Rect), Highlight, Underline, StrikeOut or Squiggly annotation
// from its entries: colour C (none with an empty C; black without C for
// shapes and lines, yellow for icons and text markup), interior colour IC, border width and dashes (BS, else Border),
// cloudy borders (BE), RD, line endings (LE), leader lines (LL, LLE),
// vertices, ink lists and quadrilaterals. Nothing for another subtype, or
// when the entries leave nothing to draw. Entries that cannot be read
// count as absent; nothing raises.
std::optional<SynthesizedAppearance> SynthesizeAppearance(CosObj annot);

// A form XObject of a drawing (BBox its box, identity Matrix, the opacity
// and blend mode as the ExtGState R0) in a Cos document made for it and
// closed with this object; or a field widget's drawing, which fills the
// widget's Rect.
class ScratchForm {
public:
    // Raises the core's errors.
    explicit ScratchForm(const SynthesizedAppearance& drawing);
    ScratchForm(std::unique_ptr<vq::formfields::FieldDrawing> field, const ASFixedRect& rect);
    ~ScratchForm();
    ScratchForm(const ScratchForm&) = delete;
    ScratchForm& operator=(const ScratchForm&) = delete;

    CosObj Form() const { return form_; }
    // The page rectangle the form fills.
    const ASFixedRect& Box() const { return box_; }

private:
    CosDoc doc_ = nullptr;
    std::unique_ptr<vq::formfields::FieldDrawing> field_;
    CosObj form_{};
    ASFixedRect box_{};
};

// What an annotation without a normal appearance shows, in a document of
// its own: a field's widget its value (vq::formfields::DrawWidgetValue),
// another kind its drawing from its entries (SynthesizeAppearance). Null
// when there is nothing to draw. Raises the core's errors.
std::unique_ptr<ScratchForm> MakeScratchAppearance(CosObj annot);

// The renderer's entry points that draw forms.
struct FormRenderer {
    VFR_LoadDocumentProc loadDocument = nullptr;
    VFR_CloseDocumentProc closeDocument = nullptr;
    VFR_LoadFormProc loadForm = nullptr;
    VFR_RenderFormProc renderForm = nullptr;
    VFR_CloseFormProc closeForm = nullptr;
};

// A form's BBox (required) and Matrix (the identity when absent); false
// when the BBox cannot be read.
bool ReadFormBox(CosObj form, ASDoubleRect& box, ASDoubleMatrix& matrix);

// The matrix to hand the renderer (which applies the form's own Matrix
// first) so that the form's BBox, through its Matrix, fills rect (page
// space; that box's lower left corner on the rectangle's, each axis scaled
// alone), and page space then goes through pageToDevice; false when the
// form has no box or the box no area. The page view places appearances
// the same way.
bool FormInRectMatrix(CosObj form, const ASDoubleRect& rect, const ASDoubleMatrix& pageToDevice, ASDoubleMatrix& out);
bool FormInRectMatrix(CosObj form, const ASFixedRect& rect, const ASDoubleMatrix& pageToDevice, ASDoubleMatrix& out);

// Draws form filling rect as FormInRectMatrix says. rdoc is the renderer's
// document of the form's Cos document, or null to load one for the call.
// Raises the core's and the renderer's errors; false when nothing was drawn.
bool DrawFormInRect(const FormRenderer& renderer, VFRDocument rdoc, CosObj form, const ASDoubleRect& rect,
                    cairo_t* cr, const ASDoubleMatrix& pageToDevice);
bool DrawFormInRect(const FormRenderer& renderer, VFRDocument rdoc, CosObj form, const ASFixedRect& rect,
                    cairo_t* cr, const ASDoubleMatrix& pageToDevice);

// Draws an annotation as a viewer without its handler draws it: nothing
// when its flags keep it off the screen or paper, else its normal
// appearance in its Rect, else what MakeScratchAppearance makes. rdoc as
// above, for the annotation's document. Raises the core's and the
// renderer's errors; false when nothing was drawn.
bool DrawAnnotAppearance(const FormRenderer& renderer, VFRDocument rdoc, CosObj annot, AnnotShownOn where,
                         cairo_t* cr, const ASDoubleMatrix& pageToDevice);

}  // namespace vq::appearance
