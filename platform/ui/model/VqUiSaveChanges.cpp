/*
 * Decides whether a document may close: the ask callback runs only when there are changes, and
 * save only on a Save answer, its result deciding.
 */
#include "platform/ui/model/VqUiSaveChanges.h"

namespace vq::ui {

std::string SaveChangesQuestion(const std::string& name) { return "Save changes to " + name + "?"; }

bool MayCloseChanged(bool changed, const std::function<SaveAnswer()>& ask, const std::function<bool()>& save)
{
    if (!changed)
        return true;
    switch (ask()) {
    case SaveAnswer::Save: return save();
    case SaveAnswer::Discard: return true;
    case SaveAnswer::Cancel: break;
    }
    return false;
}

}  // namespace vq::ui
