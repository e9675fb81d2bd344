/*
 * Draws a page or a single appearance form into a cairo context through the application's table of
 * renderer functions. DrawPageToDevice has the renderer paint the page, works out the matrix from
 * page space to the destination, then passes the annotations one by one to DrawAnnot. That
 * function drops those the flags or the subtype filter exclude, finds a form to show and draws it
 * through the same matrix, so annotations land on the page beneath them. The exported services at
 * the end take the current application's renderer and give up quietly without one.
 */
#include "host/dialogs/CVqAVDeviceDraw.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "Libraries/AnnotAppearance/AnnotAppearance.h"
#include "core/hft/VqHFTCall.h"
#include "host/app/CVqAVApp.h"
#include "host/app/CVqAVCoreBinding.h"
#include "host/app/CVqAVRegistries.h"
#include "host/app/VqAVRaise.h"
#include "host/app/VqAVServices.h"

using namespace vq::hft;

namespace vq::print {
namespace {

// ASFixed holds 16 fraction bits: 98304 becomes 1.5.
double ToDouble(ASFixed v) { return v / 65536.0; }

struct Box {
    double left, bottom, right, top;
    double Width() const { return right - left; }
    double Height() const { return top - bottom; }
};

// Corners may come in either order: left 612 and right 0 give left 0 and right 612, so Width and
// Height are not negative.
Box Normalised(const ASFixedRect& r)
{
    const double x0 = ToDouble(r.left), x1 = ToDouble(r.right);
    const double y0 = ToDouble(r.bottom), y1 = ToDouble(r.top);
    return {std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)};
}

// A renderer object closed on every way out.
template <class Handle, class Close>
class Closing {
public:
    Closing(Handle h, Close close) : mHandle(h), mClose(close) {}
    // The close call is guarded because an exception leaving a destructor would end the program. A
    // null handle or a missing close function is skipped.
    ~Closing()
    {
        if (mHandle && mClose)
            VqAVGuardedCall([&] { mClose(mHandle); });
    }
    // A copy would close the same handle a second time.
    Closing(const Closing&) = delete;
    Closing& operator=(const Closing&) = delete;
    Handle Get() const { return mHandle; }

private:
    Handle mHandle;
    Close mClose;
};

vq::appearance::FormRenderer FormProcs(const CVqAVRenderer& renderer)
{
    // Filled by position, so this order must follow the fields of FormRenderer.
    return {renderer.loadDocument, renderer.closeDocument, renderer.loadForm, renderer.renderForm,
            renderer.closeForm};
}

// The form that prints for annot and the page rectangle it fills: its
// handler's print appearance, else its normal appearance in Rect; false
// when there is none.
bool PrintAppearance(const CVqAVRegistries* handlers, PDAnnot annot, ASAtom subtype, CosObj& form,
                     ASFixedRect& rect)
{
    // handlers may be null; the annotation's own normal appearance is then the only source.
    if (handlers) {
        AVAnnotHandler handler = handlers->GetAnnotHandlerByType(subtype);
        if (handler && handler->GetPrintAppearance) {
            const auto proc = reinterpret_cast<AVAnnotGetPrintAppearanceProc>(handler->GetPrintAppearance);
            return proc(handler, annot, &form, &rect) != 0;
        }
    }
    form = vq::appearance::NormalAppearance(VqPDAnnotGetCosObj(annot));
    // A form is a stream object, so any other type here means there is no usable normal
    // appearance.
    if (VqCosObjGetType(form) != CosStream)
        return false;
    VqPDAnnotGetRect(annot, &rect);
    return true;
}

void DrawAnnot(CVqAVRenderer& renderer, const CVqAVRegistries* handlers, VFRDocument rdoc, PDPage page,
               ASInt32 index, cairo_t* dc, const ASDoubleMatrix& pageToDest, const ASAtom* subtypes,
               ASInt32 count, AnnotsFor annots)
{
    const PDAnnot annot = VqPDPageGetAnnot(page, index);
    if (!VqPDAnnotIsValid(annot))
        return;
    const ASInt32 flags = VqPDAnnotGetFlags(annot);
    // The two audiences differ on an annotation with no flags set: AnnotFlagsPrint lets it through
    // for the draw services, while paper wants the Print flag.
    if (annots == AnnotsFor::Paper ? !vq::appearance::AnnotFlagsShow(flags, vq::appearance::AnnotShownOn::Paper)
                                   : !AnnotFlagsPrint(flags))
        return;
    const ASAtom subtype = VqPDAnnotGetSubtype(annot);
    if (!AnnotPassesFilter(subtype, subtypes, count))
        return;
    CosObj form{};
    ASFixedRect fixedRect{};
    std::unique_ptr<vq::appearance::ScratchForm> scratch;
    // scratch is declared outside this block because it owns the form it hands out and has to live
    // until DrawFormInRect is done.
    if (!PrintAppearance(handlers, annot, subtype, form, fixedRect)) {
        scratch = vq::appearance::MakeScratchAppearance(VqPDAnnotGetCosObj(annot));
        if (!scratch)
            return;
        form = scratch->Form();
        fixedRect = scratch->Box();
    }
    // The page's renderer document draws forms of the page's document; a
    // form of another is drawn through one of its own.
    const bool own = VqCosObjGetDoc(form) == VqCosObjGetDoc(VqPDAnnotGetCosObj(annot));
    vq::appearance::DrawFormInRect(FormProcs(renderer), own ? rdoc : nullptr, form, fixedRect, dc, pageToDest);
}

CVqAVRenderer* CurrentRenderer()
{
    CVqAVApp* app = CVqAVApp::Current();
    return app ? &app->Renderer() : nullptr;
}

}  // namespace

PageHold::PageHold(PDDoc doc, ASInt32 n) : mPage(VqPDDocAcquirePage(doc, n)) {}

PageHold::~PageHold()
{
    if (mPage)
        VqAVGuardedCall([&] { VqPDPageRelease(mPage); });
}

// Points are row vectors, so the order matters: a move by 10 followed by a scale of 2 takes x = 1
// to 22, while the reverse order gives 12.
ASDoubleMatrix Then(const ASDoubleMatrix& m1, const ASDoubleMatrix& m2)
{
    return {m1.a * m2.a + m1.b * m2.c,        m1.a * m2.b + m1.b * m2.d,        m1.c * m2.a + m1.d * m2.c,
            m1.c * m2.b + m1.d * m2.d,        m1.h * m2.a + m1.v * m2.c + m2.h, m1.h * m2.b + m1.v * m2.d + m2.v};
}

// x and y come by value, so outX and outY may be the very variables the caller passed in.
void Transform(const ASDoubleMatrix& m, double x, double y, double& outX, double& outY)
{
    outX = m.a * x + m.c * y + m.h;
    outY = m.b * x + m.d * y + m.v;
}

ASDoubleMatrix PageToDestination(const ASFixedRect& crop, ASInt32 pageRotate, ASInt32 rotation,
                                 const AVDevRect& dest)
{
    const Box c = Normalised(crop);
    // An empty crop box counts as one unit wide or high, which keeps the divisions below defined.
    const double cw = c.Width() > 0 ? c.Width() : 1;
    const double ch = c.Height() > 0 ? c.Height() : 1;
    const double dw = dest.right - dest.left;
    const double dh = dest.bottom - dest.top;
    // Wraps the sum into 0 to 359 and cuts it down to a quarter turn: 270 + 180 gives 90, -90
    // gives 270, and 135 gives 90.
    const ASInt32 q = (((pageRotate + rotation) % 360) + 360) % 360 / 90 * 90;
    ASDoubleMatrix turn{};
    switch (q) {
    // With a 612 by 792 crop and a 792 by 612 destination both factors are 1: the page's top left
    // corner (0, 792) goes to (792, 0), the top right of the destination.
    case 90: turn = {0, dh / cw, dw / ch, 0, 0, 0}; break;
    case 180: turn = {-dw / cw, 0, 0, dh / ch, dw, 0}; break;
    case 270: turn = {0, -dh / cw, -dw / ch, 0, dw, dh}; break;
    // The negative y factor with the offset dh flips the axis: the top edge, y = ch, lands on 0.
    default: turn = {dw / cw, 0, 0, -dh / ch, 0, dh}; break;
    }
    const ASDoubleMatrix fromCorner{1, 0, 0, 1, -c.left, -c.bottom};
    const ASDoubleMatrix toDest{1, 0, 0, 1, static_cast<double>(dest.left), static_cast<double>(dest.top)};
    return Then(Then(fromCorner, turn), toDest);
}

bool AnnotFlagsPrint(ASInt32 flags)
{
    // Only Hidden without Print is refused: flags 2 fail, while 0, 4 and 6 pass.
    return !((flags & kAnnotFlagHidden) && !(flags & kAnnotFlagPrint));
}

bool AnnotPassesFilter(ASAtom subtype, const ASAtom* subtypes, ASInt32 count)
{
    // Only a null pointer means no filter; a filter with a count of 0 passes nothing.
    if (!subtypes)
        return true;
    for (ASInt32 i = 0; i < count; ++i)
        if (subtypes[i] == subtype)
            return true;
    return false;
}

bool DrawPageToDevice(CVqAVRenderer& renderer, const CVqAVRegistries* handlers, PDDoc doc, ASInt32 pageNum,
                      cairo_t* dc, const AVDevRect& dest, ASInt32 rotation, const ASAtom* subtypes, ASInt32 count,
                      std::string* error, AnnotsFor annots)
{
    auto fail = [&](const std::string& why) {
        if (error)
            *error = why;
        return false;
    };
    if (!dc || !doc)
        return fail("Nothing to draw on.");
    // Only the entries called directly below are required; Closing copes with missing close
    // functions.
    if (!renderer.loadDocument || !renderer.loadPageEx || !renderer.renderPage)
        return fail("The page renderer is not loaded.");
    try {
        // The order of these three objects matters: they are destroyed in reverse, so the
        // renderer's page closes before its document, and the core page is released last.
        PageHold page(doc, pageNum);
        Closing<VFRDocument, VFR_CloseDocumentProc> rdoc(renderer.loadDocument(VqPDDocGetCosDoc(doc)),
                                                         renderer.closeDocument);
        Closing<VFRPage, VFR_ClosePageProc> rpage(renderer.loadPageEx(rdoc.Get(), page.Get()), renderer.closePage);
        // Counts quarter turns from 0 to 3, so -90 gives 3. This covers the added rotation only;
        // the page's own Rotate is added where the matrix is built.
        const ASInt32 turns = (((rotation % 360) + 360) % 360) / 90;
        renderer.renderPage(dc, rpage.Get(), dest.left, dest.top, dest.right - dest.left, dest.bottom - dest.top,
                            turns, 0);
        ASFixedRect crop{};
        VqPDPageGetCropBox(page.Get(), &crop);
        const ASDoubleMatrix toDest =
            PageToDestination(crop, ((VqPDPageGetRotate(page.Get()) % 360) + 360) % 360, rotation, dest);
        const ASInt32 n = VqPDPageGetNumAnnots(page.Get());
        for (ASInt32 i = 0; i < n; ++i) {
            // One annotation that fails is passed over; the others still print.
            VqAVGuardedCall(
                [&] { DrawAnnot(renderer, handlers, rdoc.Get(), page.Get(), i, dc, toDest, subtypes, count, annots); });
        }
        return true;
    } catch (...) {
        // Page numbers start at 0 in the code and at 1 in the message, so a failure on page 0
        // reads "Page 1 could not be drawn".
        const std::string why = VqAVLastErrorText();
        return fail("Page " + std::to_string(pageNum + 1) + " could not be drawn" + (why.empty() ? "." : ": " + why));
    }
}

}  // namespace vq::print

void VqAVPageDrawToDCEx(PDDoc doc, ASInt32 pageNum, cairo_t* dc, AVDevRect dest, ASInt16 rotation, ASInt16,
                        const ASAtom* subtypes, ASInt32 count)
{
    // Plug-ins draw previews with it: a failure leaves the rectangle as the
    // renderer left it and is not reported.
    CVqAVRenderer* renderer = vq::print::CurrentRenderer();
    if (!renderer)
        return;
    // Not tested for null again: CurrentRenderer gives a renderer only when there is an
    // application.
    CVqAVApp* app = CVqAVApp::Current();
    vq::print::DrawPageToDevice(*renderer, &app->Registries(), doc, pageNum, dc, dest, rotation, subtypes, count,
                                nullptr);
}

void VqAVPageDrawToDC(PDDoc doc, ASInt32 pageNum, cairo_t* dc, AVDevRect dest, ASInt16 rotation, ASInt16 reserved)
{
    VqAVPageDrawToDCEx(doc, pageNum, dc, dest, rotation, reserved, nullptr, 0);
}

void VqAVDrawAnnotAppearanceToDC(CosObj form, cairo_t* dc, ASInt32 left, ASInt32 top, ASInt32 right, ASInt32 bottom)
{
    CVqAVRenderer* renderer = vq::print::CurrentRenderer();
    if (!renderer || !dc)
        return;
    // The form's box fills a rectangle of its own size placed, y down, on
    // the device rectangle: the placement every page drawing uses.
    const ASDoubleRect box{0, static_cast<double>(bottom) - top, static_cast<double>(right) - left, 0};
    // For left 10, top 20, right 110 and bottom 70 the box is 100 wide and 50 high; its corner (0,
    // 0) goes to (10, 70) and (100, 50) goes to (110, 20).
    const ASDoubleMatrix toDevice{1, 0, 0, -1, static_cast<double>(left), static_cast<double>(bottom)};
    VqAVGuardedCall([&] {
        vq::appearance::DrawFormInRect(vq::print::FormProcs(*renderer), nullptr, form, box, dc, toDevice);
    });
}
