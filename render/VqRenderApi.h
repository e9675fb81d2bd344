#pragma once
// The renderer's entry points (libvprender.so), found by name with dlsym.
//
// The device context is a cairo_t*: the page view hands the context of an
// image surface, printing that of a PDF or PostScript surface. Rectangles and
// matrices are in the context's user space.
//
// A failing call records the error with the core (VqASGetLastErrorCode and
// VqASGetErrorString give its text) and raises CVqException. A page that is
// only partly broken draws everything it can and raises nothing.

#include "core/hft/VqCosTypes.h"
#include "core/hft/VqPDTypes.h"

typedef struct _cairo cairo_t;

extern "C" {

// Opaque handles; null means none.
typedef struct VFRDocumentRec* VFRDocument;
typedef struct VFRPageRec* VFRPage;
typedef struct VFRFormRec* VFRForm;

// Once after binding; the result (1 when the core's tables were found) is
// informative only.
typedef ASInt32 (*VFR_InitLibraryProc)(void);
// Once at exit: drops the caches.
typedef void (*VFR_ExitLibraryProc)(void);
// A renderer document over a Cos document. Two loads of one Cos document give
// the same handle, counted: each load needs its close.
typedef VFRDocument (*VFR_LoadDocumentProc)(CosDoc cosDoc);
// Accepts null.
typedef void (*VFR_CloseDocumentProc)(VFRDocument doc);
// Not offered: pages come from the core through VFR_LoadPageEx. Raises
// kVqErrNotImplemented.
typedef VFRPage (*VFR_LoadPageProc)(VFRDocument doc, ASInt32 pageIndex);
// A renderer page over a core page; it reads the page's content at each
// drawing, so a page whose content changed is reloaded by close and load.
typedef VFRPage (*VFR_LoadPageExProc)(VFRDocument doc, PDPage page);
// Accepts null.
typedef void (*VFR_ClosePageProc)(VFRPage page);
// Draws the crop box turned by the page's Rotate plus quarterTurns (taken
// modulo 4, negative turns counted backwards), scaled to fill the rectangle.
// reserved is not read.
typedef void (*VFR_RenderPageProc)(cairo_t* cr, VFRPage page, ASInt32 left, ASInt32 top,
                                   ASInt32 width, ASInt32 height, ASInt32 quarterTurns,
                                   ASInt32 reserved);
// A form XObject (its 8-byte CosObj) of the document.
typedef VFRForm (*VFR_LoadFormProc)(VFRDocument doc, const CosObj* form);
// Draws the form; m = {a b c d h v} maps form space to the context's space.
typedef void (*VFR_RenderFormProc)(cairo_t* cr, VFRForm form, const float m[6]);
// Accepts null.
typedef void (*VFR_CloseFormProc)(VFRForm form);

#ifdef VQ_BUILDING_VPRENDER
#define VFR_EXPORT __attribute__((visibility("default")))
ASInt32 VFR_EXPORT VFR_InitLibrary(void);
void VFR_EXPORT VFR_ExitLibrary(void);
VFRDocument VFR_EXPORT VFR_LoadDocument(CosDoc cosDoc);
void VFR_EXPORT VFR_CloseDocument(VFRDocument doc);
VFRPage VFR_EXPORT VFR_LoadPage(VFRDocument doc, ASInt32 pageIndex);
VFRPage VFR_EXPORT VFR_LoadPageEx(VFRDocument doc, PDPage page);
void VFR_EXPORT VFR_ClosePage(VFRPage page);
void VFR_EXPORT VFR_RenderPage(cairo_t* cr, VFRPage page, ASInt32 left, ASInt32 top, ASInt32 width,
                               ASInt32 height, ASInt32 quarterTurns, ASInt32 reserved);
VFRForm VFR_EXPORT VFR_LoadForm(VFRDocument doc, const CosObj* form);
void VFR_EXPORT VFR_RenderForm(cairo_t* cr, VFRForm form, const float m[6]);
void VFR_EXPORT VFR_CloseForm(VFRForm form);
#endif

}  // extern "C"
