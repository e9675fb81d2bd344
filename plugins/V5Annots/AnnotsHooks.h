#pragma once
// What start-up and shut-down call of the parts of the plug-in that are not
// built yet: the annotation handlers, the comment tools, the free-text
// editor, the Review tab's elements and tool commands, the context menus,
// the properties tabs and the notification procedures of the comments pane
// and the shape appearances. Each keeps the name start-up registers it
// under and does the least that start-up needs (nothing, mostly), so the
// issue that builds a part fills its hook in place.

#include "core/hft/VqTypes.h"

namespace v5annots {

// Init step 3 (never unregistered by unload).
// 27: rewrites the appearance of shape and ink annotations (ShapeAppearance.cpp).
void ShapeAnnotDidChange(PDAnnot annot, ASAtom key, ASErrorCode error, void* clientData);
// 1002: unregisters ShapeAnnotDidChange and itself.
void UnregisterShapeAnnotNotifications(void* clientData);
// 1015: keeps the vertex editor in step with the view (VertexEditor.cpp).
void VertexEditorPageViewDidChange(AVPageView view, ASUns32 flags, void* clientData);

// Init step 4 (the handlers of step 5 are AnnotHandlers.h's, the tools of
// step 6 CommentTools.h's).
void RegisterFreeTextSelectionServer();

// The Migrate button's and menu's commands: comments exported to and
// imported from an FDF file.
void ExportComments(void* clientData);
void ImportComments(void* clientData);

// Init step 16, in the order they are registered; unload unregisters them.
void OnDocumentOpened(AVDoc doc, void* clientData);                                // 1005
void OnDocumentClosing(AVDoc doc, void* clientData);                               // 1008
void OnDocumentActivated(AVDoc doc, void* clientData);                             // 1003
void OnAnnotDidChange(PDAnnot annot, ASAtom key, ASErrorCode error, void* clientData);  // 27
void OnFocusAnnotChanged(CosObj annot, ASUns32 losing, void* clientData);          // 1028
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

// Init step 17: the context menus, in this order.
void BuildMarkupMenu();
void BuildAttachmentMenu();
void BuildFreeTextMenu();

// The "General" page and the appearance page (text 0, square 1, line 2,
// ink 3) of the properties sheet, bound to the annotation.
void AddPropertyPages(void* sheet, CosObj annot, ASInt32 appearancePage);
// Unload: the properties tabs the annotation handlers made on first use.
void DestroyPropertyTabs();

}  // namespace v5annots
