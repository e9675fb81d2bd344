#include "plugins/V5Annots/AnnotsHooks.h"

#include "core/hft/VqHFTCall.h"
#include "plugins/V5Annots/AnnotsPlugIn.h"

namespace v5annots {

void UnregisterShapeAnnotNotifications(void*)
{
    void* owner = PlugInIdentity();
    vq::hft::VqAVAppUnregisterNotification(27, owner, reinterpret_cast<VqAVNotificationProc>(&ShapeAnnotDidChange),
                                           nullptr);
    vq::hft::VqAVAppUnregisterNotification(
        1002, owner, reinterpret_cast<VqAVNotificationProc>(&UnregisterShapeAnnotNotifications), nullptr);
}

void OnDocumentOpened(AVDoc, void*) {}
void OnDocumentClosing(AVDoc, void*) {}
void OnDocumentActivated(AVDoc, void*) {}
void OnAnnotDidChange(PDAnnot, ASAtom, ASErrorCode, void*) {}
void OnFocusAnnotChanged(CosObj, ASUns32, void*) {}
void OnAnnotAdded(PDPage, PDAnnot, ASErrorCode, void*) {}
void OnAnnotWillBeRemoved(PDPage, ASInt32, void*) {}
void OnAnnotRemoved(PDPage, ASInt32, ASErrorCode, void*) {}
void OnDocumentDeactivated(AVDoc, void*) {}
void OnDocumentActivatedAgain(AVDoc, void*) {}
void OnPagesWillBeDeleted(PDDoc, ASInt32, ASInt32, void*) {}
void OnPagesInserted(PDDoc, ASInt32, PDDoc, ASInt32, ASInt32, ASErrorCode, void*) {}
void OnDocumentSaved(PDDoc, ASErrorCode, void*) {}
void OnDocumentWillBeSaved(PDDoc, void*) {}

}  // namespace v5annots
