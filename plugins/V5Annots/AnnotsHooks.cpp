/*
 * Takes down the two shape-appearance registrations when notification 1002 arrives, then the
 * registration of 1002 itself.
 */
#include "plugins/V5Annots/AnnotsHooks.h"

#include "core/hft/VqHFTCall.h"
#include "plugins/V5Annots/AnnotsPlugIn.h"
#include "plugins/V5Annots/ShapeAppearance.h"

namespace v5annots {

void UnregisterShapeAnnotNotifications(void*)
{
    // Number, owner and procedure repeat what RegisterEarlyNotifications passed at start-up, so a
    // change there has to be made here too.
    void* owner = PlugInIdentity();
    vq::hft::VqAVAppUnregisterNotification(26, owner, reinterpret_cast<VqAVNotificationProc>(&AnnotRectWillChange),
                                           nullptr);
    vq::hft::VqAVAppUnregisterNotification(27, owner, reinterpret_cast<VqAVNotificationProc>(&ShapeAnnotDidChange),
                                           nullptr);
    vq::hft::VqAVAppUnregisterNotification(
        1002, owner, reinterpret_cast<VqAVNotificationProc>(&UnregisterShapeAnnotNotifications), nullptr);
}

}  // namespace v5annots
