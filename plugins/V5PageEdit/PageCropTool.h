#pragma once
// The crop tool "CropPage": the user drags the area to keep on a page,
// moves or resizes it by its handles within the page's crop box, and
// double-clicks inside it to open the crop dialog with the margins the
// rectangle leaves; OK crops and gives the document the default tool back.
// One rectangle per viewer document, shown only on the page it was drawn on.

#include "core/hft/VqTypes.h"

namespace pageedit {

// Registers the tool, its drawing procedure and its notifications (once,
// from init).
void RegisterCropTool();
// Takes the tool's notifications and drawing procedure back (at exit).
void UnregisterCropTool();
// The registered tool record.
AVTool CropTool();
// The ribbon button: the crop tool becomes the active document's tool.
void ActivateCropTool(void* data = nullptr);

// The document's rectangle (page space) and the page it lies on; false
// when it has none.
bool CropToolRect(AVDoc doc, ASFixedRect* rect, ASInt32* page);

// The tool's callbacks, for the tests that drive them as the host does.
ASBool CropToolClick(AVTool tool, AVPageView view, ASInt32 x, ASInt32 y, ASInt16 modifiers, ASInt16 clickCount);
ASBool CropToolAdjustCursor(AVTool tool, AVPageView view, ASInt32 x, ASInt32 y);

// Forgets every rectangle and registration, as a fresh load (tests).
void ResetCropTool();

}  // namespace pageedit
