#pragma once
// Drawing a page, or one appearance form, into any device context (a cairo
// context: an image surface for previews, a PDF or PostScript surface for
// printing) through the renderer, with the printable annotations on top.
// Output stays vector on a vector surface. The viewer table's services
// (VqAVPageDrawToDC, VqAVPageDrawToDCEx, VqAVDrawAnnotAppearanceToDC) swallow
// errors as plug-ins expect; printing calls DrawPageToDevice, which reports
// a page that could not be drawn.

#include <string>

#include "core/hft/VqTypes.h"

class CVqAVRenderer;
class CVqAVRegistries;

namespace vq::print {

// Annotation flags that decide printing.
constexpr ASInt32 kAnnotFlagHidden = 2;
constexpr ASInt32 kAnnotFlagPrint = 4;
// The filter entry that stands for an annotation without a subtype.
constexpr ASAtom kNoSubtypeAtom = 0xFFFF;

// A page of a document acquired for one call and released on every way
// out; acquiring raises as the core does.
class PageHold {
public:
    PageHold(PDDoc doc, ASInt32 n);
    ~PageHold();
    PageHold(const PageHold&) = delete;
    PageHold& operator=(const PageHold&) = delete;
    PDPage Get() const { return mPage; }

private:
    PDPage mPage;
};

// m2 applied after m1 (a point goes through m1 first).
ASDoubleMatrix Then(const ASDoubleMatrix& m1, const ASDoubleMatrix& m2);
void Transform(const ASDoubleMatrix& m, double x, double y, double& outX, double& outY);

// Page space to the destination rectangle: the crop box turned clockwise by
// the page's Rotate plus rotation (degrees, quarter turns) fills dest
// exactly, each axis scaled on its own; dest is y down.
ASDoubleMatrix PageToDestination(const ASFixedRect& crop, ASInt32 pageRotate, ASInt32 rotation,
                                 const AVDevRect& dest);

// Whether the draw services draw an annotation with these flags: hidden
// ones only when they also ask to be printed.
bool AnnotFlagsPrint(ASInt32 flags);

// Whose annotations a page drawing shows: the draw services' (plug-ins'
// previews), or paper's (the print job and its preview), where only
// annotations flagged Print and not Hidden show.
enum class AnnotsFor { DrawService, Paper };
// Whether subtype passes a filter of count atoms (a null filter passes all).
bool AnnotPassesFilter(ASAtom subtype, const ASAtom* subtypes, ASInt32 count);

// Draws page pageNum of doc into dest of dc turned by rotation degrees on
// top of its Rotate, then its annotations that pass the filter and show
// for `annots`: each one's print appearance from its handler, else its
// normal appearance, else a drawing of its entries (nothing is written into
// the document). An annotation that fails is passed over; false, with the
// reason in error, when the page itself could not be drawn.
bool DrawPageToDevice(CVqAVRenderer& renderer, const CVqAVRegistries* handlers, PDDoc doc, ASInt32 pageNum,
                      cairo_t* dc, const AVDevRect& dest, ASInt32 rotation, const ASAtom* subtypes, ASInt32 count,
                      std::string* error, AnnotsFor annots = AnnotsFor::DrawService);

}  // namespace vq::print
