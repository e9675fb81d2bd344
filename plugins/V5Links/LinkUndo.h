#pragma once
// The undo steps of link edits: each a record of its own added with its
// undo, redo and free procedures to the active document's open undo group.
// Steps hold Cos objects and find the page and the link again every time,
// through the host's active viewer document.

#include "core/hft/VqTypes.h"

namespace v5links {

// What one change of the appearance tab changed.
enum LinkAppearanceChangeKind : ASInt32 {
    kLinkChangeHighlight = 0,
    kLinkChangeBorder = 1,
    kLinkChangeLineStyle = 2,
    kLinkChangeColor = 3,
};

// A link added to or taken from a page. index is its place in the page's
// Annots before it was taken (-2 for a new link: appended).
struct NewLinkStep {
    CosObj page;
    CosObj link;
    ASInt32 index;
};

// A link moved or resized: its Rect before and after.
struct MoveLinkStep {
    CosObj link;
    ASFixedRect oldRect;
    ASFixedRect newRect;
};

// The entries one appearance change rewrote (H; Border and BS; C), as they
// were before and after: a floating copy of each, or the null object when
// the link had none. Undo and redo put them back exactly.
inline constexpr int kModifyLinkKeyCount = 2;
struct ModifyLinkStep {
    CosObj link;
    ASInt32 kind;
    const char* keys[kModifyLinkKeyCount];
    CosObj before[kModifyLinkKeyCount];
    CosObj after[kModifyLinkKeyCount];
};

// The entries a change of kind rewrites (null after the last).
const char* const* ModifiedKeys(LinkAppearanceChangeKind kind);

// A step record: begun before the change (the entries as they are) and
// finished after it (the entries as they became).
ModifyLinkStep* BeginModifyLinkStep(CosObj link, LinkAppearanceChangeKind kind);
void FinishModifyLinkStep(ModifyLinkStep* step);

// Add a step to the group the caller opened (the host owns the record
// afterwards); false when the host refused it, the record then freed.
bool AddNewLinkStep(CosObj pageDict, CosObj link);
bool AddMoveLinkStep(CosObj link, const ASFixedRect& oldRect, const ASFixedRect& newRect);
bool AddModifyLinkStep(ModifyLinkStep* step);

// Takes the link from the page's Annots and records a "delete link" step
// that puts it back at the same place; false when the link is not there.
bool DeleteLinkWithStep(PDPage page, CosObj link);

// The procedures, for the host's undo manager and the tests.
ASBool UndoNewLink(void* step);
ASBool RedoNewLink(void* step);
ASBool UndoDeleteLink(void* step);
ASBool RedoDeleteLink(void* step);
ASBool UndoMoveLink(void* step);
ASBool RedoMoveLink(void* step);
ASBool UndoModifyLink(void* step);
ASBool RedoModifyLink(void* step);
void FreeNewLinkStep(void* step);
void FreeMoveLinkStep(void* step);
void FreeModifyLinkStep(void* step);

// Called after undo or redo changed a link's look, so a properties page
// showing that link shows it again; none by default.
using LinkLookChangedProc = void (*)(CosObj link);
void SetLinkLookChangedProc(LinkLookChangedProc proc);

// A page rectangle in view's device space, and a device rectangle of view
// redrawn now; for a link's rectangle with the border drawn over its edges.
AVDevRect DeviceRect(AVPageView view, const ASFixedRect& r);
void Repaint(AVPageView view, const AVDevRect& r);
void RepaintLink(AVPageView view, CosObj link, const AVDevRect& r);

}  // namespace v5links
