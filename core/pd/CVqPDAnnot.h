#pragma once
// The change of one key of an annotation, shared by the annotation and link
// services: notification 26, the change, notification 27 with the error code
// (0 on success); a failure is announced and raised again, nothing restored.

#include "core/as/CVqCoreNotifications.h"
#include "core/hft/VqTypes.h"

inline constexpr ASInt32 kVqNotifyAnnotWillChange = 26;
inline constexpr ASInt32 kVqNotifyAnnotDidChange = 27;

template <class Change>
void VqPDAnnotChangeKey(PDAnnot annot, ASAtom key, Change&& change)
{
    CVqCoreNotifications& notify = CVqCoreNotifications::Instance();
    notify.Raise(kVqNotifyAnnotWillChange, annot, key);
    try {
        change();
    } catch (const CVqException& e) {
        notify.Raise(kVqNotifyAnnotDidChange, annot, key, e.Code());
        throw;
    }
    notify.Raise(kVqNotifyAnnotDidChange, annot, key, 0);
}

// Copies the annotation, with its link's action when that may be copied,
// into a new record of the caller's, which VqPDAnnotDestroyCopy frees. Every
// entry but A and P is copied. Raises for a null page or an invalid
// annotation.
PDAnnotCopy VqPDAnnotCopy(PDPage page, PDAnnot annot);
