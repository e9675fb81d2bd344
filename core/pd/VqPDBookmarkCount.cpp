#include "core/pd/VqPDBookmarkCount.h"

#include <algorithm>
#include <climits>
#include <set>
#include <utility>
#include <vector>

#include "core/as/CVqAtomManagement.h"
#include "core/cos/CVqCosObj.h"
#include "core/hft/VqServices.h"

namespace {

// An object as its document and element, references followed, to tell the
// items of a walk apart.
std::pair<CosDoc, ASUns32> CountItemKey(CosObj obj)
{
    CosObj direct;
    if (!CosObjResolve(obj, &direct))
        return {nullptr, 0};
    return {direct.doc, direct.id};
}

CosObj OutlineRoot(CosObj bookmark)
{
    return VqPDDocGetBookmarkRoot(VqPDDocFromCosDoc(VqCosObjGetDoc(bookmark)));
}

}  // namespace

ASBool PDBookmarkIsVisible(CosObj bookmark)
{
    const CosObj root = OutlineRoot(bookmark);
    std::set<std::pair<CosDoc, ASUns32>> seen{CountItemKey(bookmark)};
    CosObj current = bookmark;
    for (;;) {
        current = VqPDBookmarkGetParent(current);
        if (!VqPDBookmarkIsValid(current))
            return 0;
        if (VqPDBookmarkEqual(current, root))
            return 1;
        if (!VqPDBookmarkIsOpen(current) || !seen.insert(CountItemKey(current)).second)
            return 0;
    }
}

ASInt32 PDBookmarkCountVisibleDescendants(CosObj bookmark)
{
    if (!VqPDBookmarkIsOpen(bookmark))
        return 0;
    // An explicit stack of open items whose children are still to count: a
    // deep outline does not deepen the call stack.
    std::set<std::pair<CosDoc, ASUns32>> seen{CountItemKey(bookmark)};
    std::vector<CosObj> open{bookmark};
    ASInt32 total = 0;
    while (!open.empty()) {
        const CosObj item = open.back();
        open.pop_back();
        for (CosObj child = VqPDBookmarkGetFirstChild(item);
             VqPDBookmarkIsValid(child) && seen.insert(CountItemKey(child)).second; child = VqPDBookmarkGetNext(child)) {
            ++total;
            if (VqPDBookmarkIsOpen(child))
                open.push_back(child);
        }
    }
    return total;
}

void PDBookmarkAdjustRootCount(CosObj bookmark, ASBool add, ASBool descendantsOnly)
{
    if (!PDBookmarkIsVisible(bookmark))
        return;
    const CosObj root = OutlineRoot(bookmark);
    const ASInt32 amount = (descendantsOnly ? 0 : 1) + PDBookmarkCountVisibleDescendants(bookmark);
    const ASAtom countKey = VqAtom(VqPredefinedAtom::Count);
    const CosObj stored = VqCosDictGet(root, countKey);
    const ASInt64 value = VqCosObjGetType(stored) == CosInteger ? VqCosIntegerValue(stored) : 0;
    // A file's Count may already stand at either end of 32 bits.
    const ASInt64 moved = std::clamp<ASInt64>(add ? value + amount : value - amount, INT_MIN, INT_MAX);
    VqCosDictPut(root, countKey, VqCosNewInteger(VqCosObjGetDoc(bookmark), 0, static_cast<ASInt32>(moved)));
}
