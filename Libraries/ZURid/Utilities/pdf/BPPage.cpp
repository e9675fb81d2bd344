/*
 * Gives back a held page, and finds the Resources a page has or inherits.
 */
#include "Libraries/ZURid/Utilities/pdf/BPPage.h"

#include <set>

#include "core/hft/VqHFTCall.h"

namespace ZURID_NS {

namespace hft = vq::hft;

BPPageHolder::~BPPageHolder()
{
    try {
        if (mPage)
            hft::VqPDPageRelease(mPage);
    } catch (const CVqException&) {
    }
}

CosObj BPFindPageResources(CosObj pageDict)
{
    const ASAtom resourcesKey = hft::VqASAtomFromString("Resources");
    const ASAtom parentKey = hft::VqASAtomFromString("Parent");
    CosObj found = hft::VqCosDictGet(pageDict, resourcesKey);
    CosObj node = pageDict;
    // IDs of the indirect nodes passed: a Parent chain that loops back to one ends the search.
    std::set<ASUns32> visited;
    if (hft::VqCosObjIsIndirect(node))
        visited.insert(hft::VqCosObjGetID(node));
    // The nearest Resources wins: the page's own, then its parent's, and so on upwards.
    while (hft::VqCosObjGetType(found) == CosNull) {
        if (!hft::VqCosDictKnown(node, parentKey))
            break;
        node = hft::VqCosDictGet(node, parentKey);
        if (hft::VqCosObjGetType(node) != CosDict)
            break;
        if (hft::VqCosObjIsIndirect(node) && !visited.insert(hft::VqCosObjGetID(node)).second)
            break;
        found = hft::VqCosDictGet(node, resourcesKey);
    }
    // The null object also stands for a chain that ended without any.
    return hft::VqCosObjGetType(found) == CosNull ? CosObj{} : found;
}

}  // namespace ZURID_NS
