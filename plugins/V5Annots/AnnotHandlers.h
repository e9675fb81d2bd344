#pragma once
// The annotation handler family: one record of procedures per subtype the
// plug-in draws and edits, registered with the host at start-up (a record
// replaces one registered before for its subtype), each subtype's
// preference sections and their missing defaults, and the procedures the
// records share in kind: the properties sheet, storing an annotation's
// properties as its type's defaults and the double click that opens or
// closes the pop-up. Of the other subtypes only Caret gets a record, which
// draws its appearance and nothing more.

#include <cstddef>

#include "core/hft/VqTypes.h"

namespace v5annots {

// The appearance page the properties sheet shows beside "General".
enum class PropertyPage { Text, Square, Line, Ink };

// How MakeDefault stores an annotation's properties.
enum class DefaultKind { Shape, Colour, Note, FreeText };

struct AnnotHandlerSpec {
    const char* subtype;
    const char* caption;  // the properties sheet's type
    PropertyPage page;
    DefaultKind kind;
    const char* section;  // the section (shapes) or sub-section MakeDefault writes
};

// The thirteen subtypes in the order they are registered.
inline constexpr std::size_t kAnnotHandlerCount = 13;
const AnnotHandlerSpec& AnnotHandlerSpecAt(std::size_t index);
// The plug-in's record of the subtype; null for a subtype it has none for.
AVAnnotHandler AnnotHandlerRecord(const char* subtype);

// Writes the sections' missing defaults and registers the thirteen records,
// then the Caret's (the registration of init); raises what the host raises.
void RegisterAnnotHandlers();

// Record slots every handler shares.
ASAtom AnnotHandlerGetType(AVAnnotHandler handler);
void AnnotShowProperties(AVAnnotHandler handler, CosObj annot, AVPageView view);
void AnnotMakeDefault(AVAnnotHandler handler, CosObj annot);

// The click of the shapes, notes and stamps until their own
// editing takes the single click: a double click toggles the pop-up (also
// on a locked annotation) and is handled; 0 for an invalid annotation.
ASBool AnnotClickTogglePopup(AVAnnotHandler handler, CosObj annot, AVPageView view, AVMouseEvent event);
// Text markup and notes: the plain pointer, and the markup menu after
// giving the annotation the focus again.
ASBool MarkupAdjustCursor(AVAnnotHandler handler, CosObj annot, AVPageView view, ASInt32 x, ASInt32 y);
ASBool MarkupRightClick(AVAnnotHandler handler, CosObj annot, AVPageView view, AVMouseEvent event);
ASBool FreeTextRightClick(AVAnnotHandler handler, CosObj annot, AVPageView view, AVMouseEvent event);

}  // namespace v5annots
