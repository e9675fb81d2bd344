#include "plugins/Shared/AnnotUndo.h"

#include "core/hft/VqHFTCall.h"

namespace plugshell {

namespace {

using namespace vq::hft;

// The host's step for an annotation leaving its page (a reserved service
// an older host lacks).
constexpr int kAnnotRemovedStep = 30;

}  // namespace

bool RemoveAnnotAsUndoStep(PDPage page, CosObj annot, const char* title, bool* group)
{
    const ASInt32 index = VqPDPageGetAnnotIndex(page, annot);
    if (index < 0)
        return false;
    const bool joinGroup = group && *group;
    bool grouped = false;
    if (Slot(kReservedHFT, kAnnotRemovedStep)) {
        if (joinGroup) {
            VqAVDocAddUndoAnnotRemovedStep(page, annot);
        } else if (VqAVDocBeginUndoGroup(title)) {
            grouped = VqAVDocAddUndoAnnotRemovedStep(page, annot) != 0;
            if (!grouped)
                VqAVDocCancelUndoGroup();
        }
    }
    if (group)
        *group = *group || grouped;
    try {
        VqPDPageRemoveAnnot(page, index);
    } catch (...) {
        // The group goes (its step finds the annotation still on the page
        // and has nothing to put back); a step of a joined group stays, as
        // harmless.
        if (grouped) {
            VqAVDocCancelUndoGroup();
            if (group)
                *group = false;
        }
        throw;
    }
    return true;
}

bool RecordAnnotAddedStep(PDPage page, CosObj annot, const char* title)
{
    if (!VqAVDocBeginUndoGroup(title))
        return false;
    if (VqAVDocAddUndoPageStep(page, -2, annot))
        return true;
    VqAVDocCancelUndoGroup();
    return false;
}

void AddAnnotAsUndoStep(PDPage page, ASInt32 addAfter, CosObj annot, const char* title)
{
    bool grouped = false;
    if (VqAVDocBeginUndoGroup(title)) {
        grouped = VqAVDocAddUndoPageStep(page, addAfter, annot) != 0;
        if (!grouped)
            VqAVDocCancelUndoGroup();
    }
    try {
        VqPDPageAddAnnot(page, addAfter, annot);
    } catch (...) {
        // Its step would take off an annotation that never came.
        if (grouped)
            VqAVDocCancelUndoGroup();
        throw;
    }
}

}  // namespace plugshell
