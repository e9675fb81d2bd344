// Small services of the viewer table: which grab handle of a rectangle lies
// under a point, and the release of a view definition.

#include "host/app/VqAVRaise.h"
#include "host/app/VqAVServices.h"
#include "host/viewer/CVqAVPageView.h"

namespace {

// Right and bottom edges lie outside, as for a window rectangle.
bool PtInRect(const AVDevRect& r, ASInt32 x, ASInt32 y)
{
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

}  // namespace

ASInt16 VqAVRectGetGrabHandle(const AVDevRect* rect, ASBool midpoints, ASInt32 x, ASInt32 y)
{
    return VqAVService([&]() -> ASInt16 {
        if (!rect)
            VqAVRaise(kVqErrViewerBadRecord);
        const AVDevRect r = *rect;
        constexpr ASInt32 kHandle = 6;
        struct Handle {
            AVDevRect area;
            ASInt16 code;
        };
        // The first hit decides, corners before middles: a rectangle smaller
        // than a handle answers the bottom-left one everywhere.
        const Handle corners[] = {
            {{r.left, r.bottom - kHandle, r.left + kHandle, r.bottom}, 4},
            {{r.right - kHandle, r.bottom - kHandle, r.right, r.bottom}, 3},
            {{r.left, r.top, r.left + kHandle, r.top + kHandle}, 1},
            {{r.right - kHandle, r.top, r.right, r.top + kHandle}, 2},
        };
        for (const Handle& h : corners)
            if (PtInRect(h.area, x, y))
                return h.code;
        if (midpoints) {
            const ASInt32 cx = (r.right - r.left) / 2 + r.left;
            const ASInt32 cy = (r.bottom - r.top) / 2 + r.top;
            const Handle middles[] = {
                {{cx - 3, r.bottom - kHandle, cx + 3, r.bottom}, 7},
                {{cx - 3, r.top, cx + 3, r.top + kHandle}, 5},
                {{r.right - kHandle, cy - 3, r.right, cy + 3}, 6},
                {{r.left, cy - 3, r.left + kHandle, cy + 3}, 8},
            };
            for (const Handle& h : middles)
                if (PtInRect(h.area, x, y))
                    return h.code;
        }
        if (PtInRect({r.left - 1, r.top - 1, r.right + 1, r.bottom + 1}, x, y))
            return 0;
        return -1;
    });
}

void VqAVViewDefRelease(PageViewDef* viewDef)
{
    VqAVService([&] { CVqAVPageView::ReleaseViewDef(viewDef); });
}
