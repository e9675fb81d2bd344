// Link annotations: what a click does (an action under A, or a destination
// under Dest) and the frame (Border and the border style BS). A link holds
// one of A and Dest; setting an action takes Dest away, so that a link never
// ends up with both.

#include <algorithm>

#include "core/as/CVqAtomManagement.h"
#include "core/as/CVqLibError.h"
#include "core/as/VqServiceGuard.h"
#include "core/cos/CVqCosObj.h"
#include "core/hft/VqServices.h"
#include "core/pd/CVqPDAnnot.h"
#include "core/as/VqCoreHelpers.h"

namespace {

using vq::core::Atom;
// These keys are looked up at each call, so nothing here needs the atom table during static
// initialisation.
ASAtom ActionKey() { return Atom("A"); }
ASAtom DestKey() { return VqAtom(VqPredefinedAtom::Dest); }
ASAtom BorderKey() { return Atom("Border"); }
ASAtom StyleKey() { return Atom("BS"); }

// Removes one key between its own pair of notifications.
void RemoveAnnounced(PDLinkAnnot link, ASAtom key)
{
    // The presence test runs inside the callback, so a missing key also goes through
    // VqPDAnnotChangeKey and simply removes nothing.
    VqPDAnnotChangeKey(link, key, [&]() {
        if (VqCosDictKnown(link, key))
            VqCosDictRemove(link, key);
    });
}

// Writes the same border twice, as the Border array and as the BS dictionary. Width 2 with dashes
// 3 and 1 and no radii gives Border [0 0 2 [3 1]] and a BS with W 2, S D and D [3 1]. The corner
// radii go into Border alone.
void PutBorder(PDLinkAnnot link, const PDLinkAnnotBorder& border)
{
    const CosDoc doc = VqCosObjGetDoc(link);
    // A longer count is cut to kPDLinkMaxDashes, which bounds the reads from dashArray. Zero or a
    // negative count means a solid line: three array elements and style S.
    const ASInt32 dashes = std::min(border.dashArrayLen, kPDLinkMaxDashes);
    const CosObj array = VqCosNewArray(doc, 0, dashes > 0 ? 4 : 3);
    const CosObj style = VqCosNewDict(doc, 0, 4);
    VqCosDictPut(style, VqAtom(VqPredefinedAtom::Type), VqCosNewName(doc, 0, BorderKey()));
    VqCosArrayPut(array, 0, VqCosNewInteger(doc, 0, border.hCornerRadius));
    VqCosArrayPut(array, 1, VqCosNewInteger(doc, 0, border.vCornerRadius));
    VqCosDictPut(style, Atom("W"), VqCosNewInteger(doc, 0, border.width));
    VqCosArrayPut(array, 2, VqCosNewInteger(doc, 0, border.width));
    if (dashes > 0) {
        const CosObj dash = VqCosNewArray(doc, 0, dashes);
        for (ASInt32 i = 0; i < dashes; ++i)
            VqCosArrayPut(dash, i, VqCosNewFixed(doc, 0, border.dashArray[i]));
        VqCosDictPut(style, VqAtom(VqPredefinedAtom::D), dash);
        // The dash array already belongs to the style dictionary, so Border receives a copy and
        // the two entries do not share one object.
        VqCosArrayPut(array, 3, VqCosObjCopy(dash, doc, 0));
        VqCosDictPut(style, Atom("S"), VqCosNewName(doc, 0, VqAtom(VqPredefinedAtom::D)));
    } else {
        VqCosDictPut(style, Atom("S"), VqCosNewName(doc, 0, Atom("S")));
    }
    // The link is touched only once both objects are complete, so a failure while building them
    // puts no half-filled entry into it.
    VqCosDictPut(link, BorderKey(), array);
    VqCosDictPut(link, StyleKey(), style);
}

}  // namespace

// Reads Border alone; BS is not consulted, so a link that has only BS reports the default border.
void VqPDLinkAnnotGetBorder(PDLinkAnnot link, PDLinkAnnotBorder* border)
{
    VQ_SERVICE("VqPDLinkAnnotGetBorder", [&]() {
        if (!border)
            VQ_BAD_PARAM("VqPDLinkAnnotGetBorder");
        *border = PDLinkAnnotBorder{};
        // This width stands when Border is missing or has fewer than three elements; a longer
        // array overwrites it, also with 0.
        border->width = 1;
        const CosObj array = VqCosDictGet(link, BorderKey());
        if (CosObjIsNull(array))
            return;
        const ASInt32 length = VqCosArrayLength(array);
        if (length > 2) {
            border->hCornerRadius = VqCosIntegerValue(VqCosArrayGet(array, 0));
            border->vCornerRadius = VqCosIntegerValue(VqCosArrayGet(array, 1));
            border->width = VqCosIntegerValue(VqCosArrayGet(array, 2));
        }
        // Dashes are read only from an array of exactly four elements; otherwise the null object
        // fails the type test and the border stays without dashes.
        const CosObj dash = length == 4 ? VqCosArrayGet(array, 3) : CosObj{};
        if (VqCosObjGetType(dash) == CosArray) {
            // The cap keeps the loop within the fixed dashArray of the caller's record; further
            // dashes in the file are dropped.
            border->dashArrayLen = std::min(VqCosArrayLength(dash), kPDLinkMaxDashes);
            for (ASInt32 i = 0; i < border->dashArrayLen; ++i)
                border->dashArray[i] = VqCosFixedValue(VqCosArrayGet(dash, i));
        }
    });
}

// Replaces the border, or with a null border only removes the present one. Both keys are announced
// before the first change and closed after the last, because they are changed together.
void VqPDLinkAnnotSetBorder(PDLinkAnnot link, const PDLinkAnnotBorder* border)
{
    VQ_SERVICE("VqPDLinkAnnotSetBorder", [&]() {
        CVqCoreNotifications& notify = CVqCoreNotifications::Instance();
        notify.Raise(kVqNotifyAnnotWillChange, link, BorderKey());
        notify.Raise(kVqNotifyAnnotWillChange, link, StyleKey());
        try {
            if (VqCosDictKnown(link, BorderKey())) {
                VqCosDictRemove(link, BorderKey());
                if (VqCosDictKnown(link, StyleKey()))
                    VqCosDictRemove(link, StyleKey());
            }
            if (border)
                PutBorder(link, *border);
        } catch (const CVqException& e) {
            // Each announced change is closed on failure as well, this time with the error code,
            // before the exception goes on to the service guard.
            notify.Raise(kVqNotifyAnnotDidChange, link, BorderKey(), e.Code());
            notify.Raise(kVqNotifyAnnotDidChange, link, StyleKey(), e.Code());
            throw;
        }
        notify.Raise(kVqNotifyAnnotDidChange, link, BorderKey(), 0);
        notify.Raise(kVqNotifyAnnotDidChange, link, StyleKey(), 0);
    });
}

void VqPDLinkAnnotSetAction(PDLinkAnnot link, PDAction action)
{
    VQ_SERVICE("VqPDLinkAnnotSetAction", [&]() {
        // Fetched before any notification goes out, so a failure here leaves the link as it was.
        const CosObj value = VqPDActionGetCosObj(action);
        // The action is stored before Dest is removed; if storing it raises, the old destination
        // is still there.
        VqPDAnnotChangeKey(link, ActionKey(), [&]() { VqCosDictPut(link, ActionKey(), value); });
        // The new action replaces what a destination did; left in place, the
        // two together would make the link's action unreadable.
        if (VqCosDictKnown(link, DestKey()))
            RemoveAnnounced(link, DestKey());
    });
}

PDAction VqPDLinkAnnotGetAction(PDLinkAnnot link)
{
    return VQ_SERVICE("VqPDLinkAnnotGetAction", [&]() -> PDAction {
        const bool hasAction = VqCosDictKnown(link, ActionKey());
        const bool hasDest = VqCosDictKnown(link, DestKey());
        // With both keys present there is no rule for which one wins, so the call raises instead
        // of choosing.
        if (hasAction && hasDest)
            VqRaise(kVqErrSys4BadAction);
        if (hasAction)
            return VqPDActionFromCosObj(VqCosDictGet(link, ActionKey()));
        // A destination goes through the same conversion as an action, so callers get a PDAction
        // either way; a link with neither key yields the null object.
        if (hasDest)
            return VqPDActionFromCosObj(VqCosDictGet(link, DestKey()));
        return CosObj{};
    });
}

void VqPDLinkAnnotRemoveAction(PDLinkAnnot link)
{
    VQ_SERVICE("VqPDLinkAnnotRemoveAction", [&]() {
        // A link that holds both is repaired by removing both; otherwise the
        // action is read first, with its failures.
        const bool both = VqCosDictKnown(link, ActionKey()) && VqCosDictKnown(link, DestKey());
        // VqPDLinkAnnotGetAction raises when both keys exist, so it is called only when they do
        // not.
        if (!both) {
            const PDAction action = VqPDLinkAnnotGetAction(link);
            // A link with nothing to remove returns here, before any notification is sent.
            if (CosObjIsNull(action))
                return;
            // A single entry that is not a valid action raises and stays in the link; nothing has
            // been removed yet.
            if (!VqPDActionIsValid(action))
                VqRaise(kVqErrSys4BadAction);
        }
        // Both keys are passed on even when only one is present; RemoveAnnounced tests for each.
        RemoveAnnounced(link, ActionKey());
        RemoveAnnounced(link, DestKey());
    });
}
