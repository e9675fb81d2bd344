/*
 * Keeps the overlay shapes in the order they were added, with toggling built on Remove and an
 * append.
 */
#include "platform/ui/model/VqUiOverlay.h"

#include <algorithm>

namespace vq::ui {

bool OverlayList::Toggle(const OverlayShape& shape)
{
    if (Remove(shape))
        return false;
    mShapes.push_back(shape);
    return true;
}

void OverlayList::Add(const OverlayShape& shape) { mShapes.push_back(shape); }

bool OverlayList::Remove(const OverlayShape& shape)
{
    // Equality covers every field, points and untilRepaint included; when several shapes are
    // equal, the earliest goes.
    const auto it = std::find(mShapes.begin(), mShapes.end(), shape);
    if (it == mShapes.end())
        return false;
    mShapes.erase(it);
    return true;
}

void OverlayList::Clear() { mShapes.clear(); }

bool OverlayList::DropUntilRepaint()
{
    return std::erase_if(mShapes, [](const OverlayShape& s) { return s.untilRepaint; }) > 0;
}

}  // namespace vq::ui
