/*
 * Takes the widgets of given pages out of the form's field tree and can put them back.
 * BPRemovePageFormFields gathers the object numbers of the widgets from the pages' Annots, then
 * Pruning walks Fields and the nested Kids, removes what matches and logs each removal. The log
 * becomes the returned BPRemovedFormFields, whose Restore replays it backwards. The pages must
 * still be there at the start, since their Annots are what identifies the widgets.
 */
#include "Libraries/ZURid/Utilities/pdf/BPPageFormFields.h"

#include <algorithm>
#include <set>

#include "Libraries/ZURid/Utilities/pdf/BPPage.h"
#include "core/hft/VqHFTCall.h"

namespace ZURID_NS {

namespace hft = vq::hft;

namespace {

// Field trees from files may be deep or loop; this is as deep as a form's
// names go in practice.
constexpr int kMaxFieldTreeDepth = 32;

// Anything but a dictionary yields an empty object, so lookups can be chained without a check at
// each step.
CosObj Entry(CosObj dict, const char* key)
{
    if (hft::VqCosObjGetType(dict) != CosDict)
        return CosObj{};
    return hft::VqCosDictGet(dict, hft::VqASAtomFromString(key));
}

bool IsArray(CosObj obj) { return hft::VqCosObjGetType(obj) == CosArray; }

struct Pruning {
    const std::set<ASUns32>& widgets;
    std::set<ASUns32> walked;
    std::vector<std::pair<CosObj, std::pair<ASInt32, CosObj>>> removed;

    void Take(CosObj array, ASInt32 index, CosObj node)
    {
        hft::VqCosArrayRemoveNth(array, index);
        removed.push_back({array, {index, node}});
    }

    // From the end down, so the places recorded stay true as nodes go.
    void Prune(CosObj array, int depth)
    {
        for (ASInt32 i = hft::VqCosArrayLength(array); i-- > 0;) {
            const CosObj node = hft::VqCosArrayGet(array, i);
            // Widgets are matched by object number, which a direct object does not have, so direct
            // nodes stay.
            if (hft::VqCosObjGetType(node) != CosDict || !hft::VqCosObjIsIndirect(node))
                continue;
            const ASUns32 id = hft::VqCosObjGetID(node);
            // Tested before Kids, so a field that is one dictionary with its widget goes at once.
            if (widgets.count(id)) {
                Take(array, i, node);
                continue;
            }
            const CosObj kids = Entry(node, "Kids");
            // The insert marks the node before the descent, so a Kids chain that leads back to it
            // stops here.
            if (!IsArray(kids) || depth >= kMaxFieldTreeDepth || !walked.insert(id).second)
                continue;
            // The count tells a field emptied by this walk from one whose Kids was empty already;
            // the latter stays.
            const ASInt32 before = hft::VqCosArrayLength(kids);
            Prune(kids, depth + 1);
            // A field whose every widget went goes with them.
            if (before > 0 && hft::VqCosArrayLength(kids) == 0)
                Take(array, i, node);
        }
    }
};

}  // namespace

void BPRemovedFormFields::Restore()
{
    // Each index holds only for the array as it was at that removal, so the order must be
    // reversed. With B and C taken from [A, B, C], the log is C at 2, B at 1: B goes back first,
    // then C lands at 2 again. A field likewise returns before the kids taken from it.
    for (auto r = mRemoved.rbegin(); r != mRemoved.rend(); ++r) {
        const ASInt32 length = hft::VqCosArrayLength(r->array);
        bool there = false;
        for (ASInt32 i = 0; i < length && !there; ++i)
            there = hft::VqCosObjEqual(hft::VqCosArrayGet(r->array, i), r->node);
        if (!there)
            hft::VqCosArrayInsert(r->array, std::min(r->index, length), r->node);
    }
    mRemoved.clear();
}

BPRemovedFormFields BPRemovePageFormFields(PDDoc doc, const std::vector<ASInt32>& pages)
{
    BPRemovedFormFields result;
    const CosObj fields = Entry(Entry(hft::VqCosDocGetRoot(hft::VqPDDocGetCosDoc(doc)), "AcroForm"), "Fields");
    if (!IsArray(fields))
        return result;
    std::set<ASUns32> widgets;
    const ASInt32 count = hft::VqPDDocGetNumPages(doc);
    for (const ASInt32 index : pages) {
        if (index < 0 || index >= count)
            continue;
        const BPPageHolder page(hft::VqPDDocAcquirePage(doc, index));
        const CosObj annots = Entry(hft::VqPDPageGetCosObj(page.Get()), "Annots");
        for (ASInt32 i = 0, n = IsArray(annots) ? hft::VqCosArrayLength(annots) : 0; i < n; ++i) {
            const CosObj annot = hft::VqCosArrayGet(annots, i);
            const CosObj subtype = Entry(annot, "Subtype");
            if (hft::VqCosObjIsIndirect(annot) && hft::VqCosObjGetType(subtype) == CosName &&
                hft::VqCosNameValue(subtype) == hft::VqASAtomFromString("Widget"))
                widgets.insert(hft::VqCosObjGetID(annot));
        }
    }
    if (widgets.empty())
        return result;
    Pruning pruning{widgets, {}, {}};
    pruning.Prune(fields, 0);
    for (const auto& [array, place] : pruning.removed)
        result.mRemoved.push_back({array, place.first, place.second});
    return result;
}

}  // namespace ZURID_NS
