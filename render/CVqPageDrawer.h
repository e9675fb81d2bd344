#pragma once
// Drawing a page or a form of the core's content into a cairo context.

#include "core/hft/VqCosTypes.h"
#include "render/CVqRenderHandles.h"

typedef struct _cairo cairo_t;

namespace vq::render {

// Draws the crop box turned by the page's Rotate plus quarterTurns, scaled to
// fill the rectangle. Raises when the page's content cannot be read at all;
// a broken part of it is passed over.
void DrawPage(cairo_t* cr, const VqRenderPage& page, int left, int top, int width, int height, int quarterTurns);
// Draws the form with m = {a b c d h v} from form space to the context's space.
void DrawFormAt(cairo_t* cr, const VqRenderForm& form, const float m[6]);
// True for a stream whose Subtype is Form.
bool IsFormXObject(CosObj obj);
// Drops the loaded fonts (at exit).
void ReleaseFontCache();

}  // namespace vq::render
