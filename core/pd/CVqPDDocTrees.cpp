// The document's trees under the catalog: the page label ranges of the
// PageLabels number tree, and new name trees under the Names dictionary.
// Failures of the Cos layer pass to the caller.

#include <set>

#include "core/as/CVqAtomManagement.h"
#include "core/as/CVqLibError.h"
#include "core/as/VqServiceGuard.h"
#include "core/cos/CVqCosObj.h"
#include "core/hft/VqServices.h"
#include "core/pd/CVqPDDoc.h"
#include "core/pd/CVqPDDocManagement.h"
#include "core/as/VqCoreHelpers.h"

namespace {

// Number trees read from files may share or loop their Kids: a node is
// walked at most once per lookup, and no deeper than this.
constexpr int kMaxNumTreeDepth = 256;

using vq::core::Atom;

// The catalog as the document keeps it, read again when the kept object
// went stale.
CosObj CachedCatalog(PDDoc doc)
{
    CosObj& catalog = doc->CatalogCache();
    if (CosObjIsNull(catalog) || !CosObjIsValid(catalog))
        catalog = VqCosDocGetRoot(VqPDDocGetCosDoc(doc));
    return catalog;
}

struct NumTreeWalk {
    ASInt32 pageIndex = 0;
    ASInt32* firstPage = nullptr;
    ASInt32* lastPage = nullptr;
    std::set<ASUns32> seen;
};

// The value of the greatest key not above the page, starting from `current`;
// *lastPage becomes the first key above the page met on the way. A node seen
// before in this walk, or too deep, is passed over.
CosObj NumTreeLookup(CosObj node, CosObj current, NumTreeWalk& walk, int depth)
{
    CosObj direct;
    if (depth > kMaxNumTreeDepth || !CosObjResolve(node, &direct) || !walk.seen.insert(direct.id).second)
        return current;
    const CosObj limits = VqCosDictGet(node, Atom("Limits"));
    const bool atEnd = !CosObjIsNull(limits) && VqCosIntegerValue(VqCosArrayGet(limits, 1)) < walk.pageIndex;
    const CosObj nums = VqCosDictGet(node, Atom("Nums"));
    if (!CosObjIsNull(nums)) {
        const ASInt32 length = VqCosArrayLength(nums);
        for (ASInt32 i = atEnd ? length - 2 : 0; i < length; i += 2) {
            const ASInt32 key = VqCosIntegerValue(VqCosArrayGet(nums, i));
            if (walk.pageIndex < key) {
                if (*walk.lastPage == -1)
                    *walk.lastPage = key;
                return current;
            }
            *walk.firstPage = key;
            current = VqCosArrayGet(nums, i + 1);
        }
    }
    const CosObj kids = VqCosDictGet(node, VqAtom(VqPredefinedAtom::Kids));
    if (!CosObjIsNull(kids)) {
        const ASInt32 count = VqCosArrayLength(kids);
        for (ASInt32 i = atEnd ? count - 1 : 0; i < count; ++i)
            current = NumTreeLookup(VqCosArrayGet(kids, i), current, walk, depth + 1);
    }
    return current;
}

}  // namespace

// Table services.

CosObj VqPDDocGetPageLabel(PDDoc doc, ASInt32 pageIndex, ASInt32* firstPage, ASInt32* lastPage)
{
    return VQ_SERVICE("VqPDDocGetPageLabel", [&]() -> CosObj {
        if (!CVqPDDocManagement::Instance().IsValidDoc(doc) || !firstPage || !lastPage)
            VQ_BAD_PARAM("VqPDDocGetPageLabel");
        *firstPage = -1;
        *lastPage = -1;
        CosObj& tree = doc->PageLabelsTreeCache();
        if (!CosObjIsValid(tree) || VqCosObjGetType(tree) == CosNull) {
            const CosObj catalog = VqCosDocGetRoot(VqPDDocGetCosDoc(doc));
            if (CosObjIsNull(catalog) || !VqCosDictKnown(catalog, Atom("PageLabels")))
                return CosObj{};
            tree = VqCosDictGet(catalog, Atom("PageLabels"));
        }
        NumTreeWalk walk;
        walk.pageIndex = pageIndex;
        walk.firstPage = firstPage;
        walk.lastPage = lastPage;
        const CosObj label = NumTreeLookup(tree, CosObj{}, walk, 0);
        if (*lastPage == -1)
            *lastPage = VqPDDocGetNumPages(doc);
        return label;
    });
}

CosObj VqPDDocCreateNameTree(PDDoc doc, ASAtom kind)
{
    return VQ_SERVICE("VqPDDocCreateNameTree", [&]() -> CosObj {
        if (!CVqPDDocManagement::Instance().IsValidDoc(doc))
            VQ_BAD_PARAM("VqPDDocCreateNameTree");
        const CosObj catalog = CachedCatalog(doc);
        if (CosObjIsNull(catalog))
            return CosObj{};
        const CosDoc cosDoc = VqPDDocGetCosDoc(doc);
        const ASAtom namesKey = VqAtom(VqPredefinedAtom::Names);
        if (VqCosDictKnown(catalog, namesKey)) {
            const CosObj names = VqCosDictGet(catalog, namesKey);
            // A tree already there keeps its names: callers ask for a tree
            // to put into, never to empty one.
            const CosObj existing = VqCosDictGet(names, kind);
            if (VqCosObjGetType(existing) == CosDict)
                return existing;
            const CosObj tree = VqCosNewDict(cosDoc, 1, 0);
            VqCosDictPut(names, kind, tree);
            return tree;
        }
        const CosObj tree = VqCosNewDict(cosDoc, 1, 0);
        const CosObj names = VqCosNewDict(cosDoc, 1, 1);
        VqCosDictPut(names, kind, tree);
        VqCosDictPut(catalog, namesKey, names);
        return tree;
    });
}
