#pragma once
// An undo step that changed one value of a page (its rotation, its crop
// box): undo and redo set the value before or after through Set, a
// callable of (PDPage, Value). The page stays acquired by the step until it
// is freed.

#include "core/hft/VqHFTCall.h"

namespace pageedit {

template <class Value, class Set>
struct PageValueStep {
    PDPage page;
    Value before;
    Value after;

    static ASBool Undo(void* data) { return Apply(data, true); }
    static ASBool Redo(void* data) { return Apply(data, false); }
    static void Free(void* data)
    {
        auto* step = static_cast<PageValueStep*>(data);
        try {
            vq::hft::VqPDPageRelease(step->page);
        } catch (...) {
        }
        delete step;
    }

private:
    static ASBool Apply(void* data, bool undo)
    {
        try {
            const auto* step = static_cast<const PageValueStep*>(data);
            Set{}(step->page, undo ? step->before : step->after);
            return 1;
        } catch (...) {
            return 0;
        }
    }
};

}  // namespace pageedit
