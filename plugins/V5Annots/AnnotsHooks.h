#pragma once
// The procedures start-up and shut-down register or call, by the step that
// does it, each named where it is defined: the shape appearances and the
// vertex editor, the free-text editor's selection server, the comments
// pane's notification procedures, the context menus and the properties
// tabs.

#include "core/hft/VqTypes.h"

namespace v5annots {

// Init step 3 (never unregistered by unload).
// 27: rewrites the appearance of shape and ink annotations (ShapeAppearance.cpp).
void ShapeAnnotDidChange(PDAnnot annot, ASAtom key, ASErrorCode error, void* clientData);
// 1002: unregisters ShapeAnnotDidChange, ShapeAppearance.h's
// AnnotRectWillChange (26) and itself.
void UnregisterShapeAnnotNotifications(void* clientData);
// 1015: keeps the vertex editor in step with the view (VertexEditor.cpp).
void VertexEditorPageViewDidChange(AVPageView view, ASUns32 flags, void* clientData);

// Init step 4 (the handlers of step 5 are AnnotHandlers.h's, the tools of
// step 6 CommentTools.h's): the selection server of typing into a FreeText
// (FreeTextEditor.cpp).
void RegisterFreeTextSelectionServer();

// Init step 16, in the order they are registered; unload unregisters them.
void OnDocumentOpened(AVDoc doc, void* clientData);                                // 1005
void OnDocumentClosing(AVDoc doc, void* clientData);                               // 1008
void OnDocumentActivated(AVDoc doc, void* clientData);                             // 1003
void OnAnnotDidChange(PDAnnot annot, ASAtom key, ASErrorCode error, void* clientData);  // 27
void OnFocusAnnotChanged(AVPageView view, CosObj annot, ASInt16 lost, void* clientData);  // 1028
void OnAnnotAdded(PDPage page, PDAnnot annot, ASErrorCode error, void* clientData);     // 22
void OnAnnotWillBeRemoved(PDPage page, ASInt32 index, void* clientData);           // 23
void OnAnnotRemoved(PDPage page, ASInt32 index, ASErrorCode error, void* clientData);   // 24
void OnDocumentDeactivated(AVDoc doc, void* clientData);                           // 1007
void OnDocumentActivatedAgain(AVDoc doc, void* clientData);                        // 1006
void OnPagesWillBeDeleted(PDDoc doc, ASInt32 first, ASInt32 last, void* clientData);    // 7
void OnPagesInserted(PDDoc doc, ASInt32 position, PDDoc source, ASInt32 first, ASInt32 end, ASErrorCode error,
                     void* clientData);                                            // 2
void OnDocumentSaved(PDDoc doc, ASErrorCode error, void* clientData);              // 19
void OnDocumentWillBeSaved(PDDoc doc, void* clientData);                           // 18

// Init step 17: the context menus, in this order (all but the polygon
// tool's are CommentMenus.cpp's).
void BuildMarkupMenu();
void BuildAttachmentMenu();
void BuildFreeTextMenu();

// The "General" page and the appearance page (text 0, square 1, line 2,
// ink 3) of the properties sheet, bound to the annotation
// (PropertyPanels.cpp).
void AddPropertyPages(void* sheet, CosObj annot, ASInt32 appearancePage);
// Losing the focus: the ink, line and square pages turn their inputs off,
// so nothing is written into a comment that is no longer chosen.
void DisablePropertyPages();
// Unload: the properties tabs the annotation handlers made on first use.
void DestroyPropertyTabs();

}  // namespace v5annots
