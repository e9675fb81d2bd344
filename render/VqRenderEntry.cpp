// The renderer's exported entry points. Each checks its handles against the
// registries, runs its body through Guard and raises CVqException, recorded
// with the core, on failure.

#include <cairo.h>

#include <memory>

#include "core/hft/VqPageDrawnBox.h"
#include "render/CVqPageDrawer.h"
#include "render/CVqRenderHandles.h"
#include "render/VqRenderApi.h"
#include "render/VqRenderCore.h"

using namespace vq::render;

namespace {

// Binds on demand, so an entry point works even if VFR_InitLibrary was not called or failed
// earlier. Once bound, this costs one flag test.
void RequireCore()
{
    if (!BindCore())
        Raise(Failure::NoCore);
}

// A cairo context that has entered an error state stays in it and ignores drawing calls. Testing
// it up front reports the failure where the page would otherwise silently stay blank.
void RequireContext(cairo_t* cr)
{
    if (!cr)
        Raise(Failure::BadParameter);
    if (cairo_status(cr) != CAIRO_STATUS_SUCCESS)
        Raise(Failure::NoSurface);
}

}  // namespace

extern "C" {

ASInt32 VFR_InitLibrary(void)
{
    // The result is informative only, so nothing may escape.
    try {
        return BindCore() ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

void VFR_ExitLibrary(void)
{
    try {
        // Destroying the documents drops their fonts, so this comes before the font cache itself
        // is released.
        CloseAll();
        ReleaseFontCache();
    } catch (...) {
    }
}

VFRDocument VFR_LoadDocument(CosDoc cosDoc)
{
    return Guard([&] {
        RequireCore();
        if (!cosDoc)
            Raise(Failure::BadParameter);
        // The core checks the handle against its own registry and raises for
        // an unknown one.
        vq::hft::VqCosDocGetRoot(cosDoc);
        // A second load of the same Cos document returns the existing handle with its count
        // raised.
        return reinterpret_cast<VFRDocument>(OpenDocument(cosDoc));
    });
}

void VFR_CloseDocument(VFRDocument handle)
{
    // Closing does not ask for the core: the handle is looked up in the registry alone, and null
    // returns before that.
    Guard([&] {
        if (!handle)
            return;
        VqRenderDocument* doc = FindDocument(handle);
        if (!doc)
            Raise(Failure::BadParameter);
        CloseDocument(doc);
    });
}

VFRPage VFR_LoadPage(VFRDocument, ASInt32)
{
    // The return type is spelled out because the body never returns a value; it would be deduced
    // as void, which the function could not return.
    return Guard([&]() -> VFRPage {
        RequireCore();
        RaiseCode(kVqErrNotImplemented);
    });
}

VFRPage VFR_LoadPageEx(VFRDocument handle, PDPage page)
{
    return Guard([&] {
        RequireCore();
        VqRenderDocument* doc = FindDocument(handle);
        if (!doc || !page)
            Raise(Failure::BadParameter);
        auto rp = std::make_unique<VqRenderPage>();
        rp->doc = doc;
        // Our own reference, so the page outlives a caller that releases its own first.
        PDDoc pdDoc = vq::hft::VqPDPageGetDoc(page);
        // A page of another document is refused, since the renderer page is tied to this
        // document's caches and load count.
        if (vq::hft::VqPDDocGetCosDoc(pdDoc) != doc->cosDoc)
            Raise(Failure::BadParameter);
        // The page is acquired again by its number, and the dictionary, box and rotation below are
        // read through that new reference, not the caller's.
        rp->page = vq::hft::VqPDDocAcquirePage(pdDoc, vq::hft::VqPDPageGetNumber(page));
        rp->pageDict = vq::hft::VqPDPageGetCosObj(rp->page);
        vq::PageDrawnBox(rp->page, &rp->cropBox);
        rp->rotate = vq::hft::VqPDPageGetRotate(rp->page);
        return reinterpret_cast<VFRPage>(AddPage(std::move(rp)));
    });
}

void VFR_ClosePage(VFRPage handle)
{
    Guard([&] {
        if (!handle)
            return;
        VqRenderPage* page = FindPage(handle);
        if (!page)
            Raise(Failure::BadParameter);
        RemovePage(page);
    });
}

void VFR_RenderPage(cairo_t* cr, VFRPage handle, ASInt32 left, ASInt32 top, ASInt32 width, ASInt32 height,
                    ASInt32 quarterTurns, ASInt32)
{
    Guard([&] {
        RequireCore();
        VqRenderPage* page = FindPage(handle);
        if (!page)
            Raise(Failure::BadParameter);
        RequireContext(cr);
        // Checked after the handle and the context, so a bad handle is reported even for an empty
        // rectangle. A width of 0 or -5 draws nothing and counts as success; negative sizes do not
        // mirror.
        if (width <= 0 || height <= 0)
            return;
        DrawPage(cr, *page, left, top, width, height, quarterTurns);
    });
}

VFRForm VFR_LoadForm(VFRDocument handle, const CosObj* form)
{
    return Guard([&] {
        RequireCore();
        VqRenderDocument* doc = FindDocument(handle);
        if (!doc || !form)
            Raise(Failure::BadParameter);
        // The type is tested before the owner is asked for. A form of another document gets the
        // same failure as an object that is no form, while null is a bad parameter.
        if (!IsFormXObject(*form) || vq::hft::VqCosObjGetDoc(*form) != doc->cosDoc)
            Raise(Failure::FormUnreadable);
        auto rf = std::make_unique<VqRenderForm>();
        rf->doc = doc;
        // The CosObj is copied, so the caller's variable need not outlive this call.
        rf->form = *form;
        return reinterpret_cast<VFRForm>(AddForm(std::move(rf)));
    });
}

void VFR_RenderForm(cairo_t* cr, VFRForm handle, const float m[6])
{
    Guard([&] {
        RequireCore();
        VqRenderForm* form = FindForm(handle);
        if (!form || !m)
            Raise(Failure::BadParameter);
        RequireContext(cr);
        DrawFormAt(cr, *form, m);
    });
}

void VFR_CloseForm(VFRForm handle)
{
    Guard([&] {
        if (!handle)
            return;
        VqRenderForm* form = FindForm(handle);
        if (!form)
            Raise(Failure::BadParameter);
        // Also gives up the form's hold on its document, which is destroyed here if this was the
        // last one.
        RemoveForm(form);
    });
}

}  // extern "C"
