// Beads of article threads: {Type Bead, P page, R rectangle, N next, V
// previous}, linked through N and V into a ring. A bead whose N or V is
// missing or null is alone: a ring of one.
//
// The operations report their failures and give their failure value; none
// raises on its own account.

#include "core/as/CVqAtomManagement.h"
#include "core/as/CVqLibError.h"
#include "core/as/VqServiceGuard.h"
#include "core/cos/CVqCosObj.h"
#include "core/hft/VqServices.h"
#include "core/pd/CVqPDDoc.h"
#include "core/pd/CVqPDThread.h"

namespace {

ASAtom KeyN() { return VqAtom(VqPredefinedAtom::N); }
ASAtom KeyV() { return VqASAtomFromString("V"); }
ASAtom KeyP() { return VqAtom(VqPredefinedAtom::P); }
ASAtom KeyR() { return VqASAtomFromString("R"); }
ASAtom KeyT() { return VqAtom(VqPredefinedAtom::T); }
ASAtom KeyF() { return VqAtom(VqPredefinedAtom::F); }

// Puts key = value, removing an old entry first.
void Replace(CosObj dict, ASAtom key, CosObj value)
{
    if (VqCosDictKnown(dict, key))
        VqCosDictRemove(dict, key);
    VqCosDictPut(dict, key, value);
}

bool IsBeadDict(CosObj obj) { return CosObjIsValid(obj) && VqCosObjGetType(obj) == CosDict; }

// A neighbour read from N or V, or the bead itself when it has none.
CosObj Neighbour(PDBead bead, PDBead link)
{
    return VqCosObjGetType(link) == CosDict ? link : bead;
}

// The rectangle in the field order of ASFixedRect.
void PutRect(CosDoc doc, CosObj array, const ASFixedRect& rect)
{
    const ASFixed fields[4] = {rect.left, rect.top, rect.right, rect.bottom};
    for (ASInt32 i = 0; i < 4; ++i)
        VqCosArrayPut(array, i, VqCosNewFixed(doc, 0, fields[i]));
}

bool ThreadFirstIs(CosObj thread, PDBead bead)
{
    return IsBeadDict(thread) && VqCosDictKnown(thread, KeyF()) && VqCosObjEqual(VqCosDictGet(thread, KeyF()), bead);
}

// The thread whose F names `bead`: the bead's T, else one of the catalog's
// Threads; the null object when no thread enters the ring here.
CosObj ThreadEnteredAt(PDBead bead)
{
    if (VqCosDictKnown(bead, KeyT())) {
        const CosObj thread = VqCosDictGet(bead, KeyT());
        if (ThreadFirstIs(thread, bead))
            return thread;
    }
    const CosObj root = VqCosDocGetRoot(VqCosObjGetDoc(bead));
    if (!IsBeadDict(root))
        return CosObj{};
    const CosObj threads = VqCosDictGet(root, VqAtom(VqPredefinedAtom::Threads));
    if (VqCosObjGetType(threads) != CosArray)
        return CosObj{};
    for (ASInt32 i = 0, n = VqCosArrayLength(threads); i < n; ++i) {
        const CosObj thread = VqCosArrayGet(threads, i);
        if (ThreadFirstIs(thread, bead))
            return thread;
    }
    return CosObj{};
}

// A thread must not keep F on a bead that goes: F (and T with it) moves to
// the next bead, or the thread is emptied when the bead was alone.
void MoveThreadEntry(PDBead bead, CosObj next)
{
    const CosObj thread = ThreadEnteredAt(bead);
    if (CosObjIsNull(thread))
        return;
    VqCosDictRemove(thread, KeyF());
    if (VqCosDictKnown(bead, KeyT()))
        VqCosDictRemove(bead, KeyT());
    if (VqCosObjEqual(next, bead))
        return;
    VqCosDictPut(thread, KeyF(), next);
    if (VqCosObjIsIndirect(thread))
        Replace(next, KeyT(), thread);
}

PDBead Link(PDBead bead, ASAtom key, const char* message)
{
    try {
        if (!VqCosDictKnown(bead, key))
            return CosObj{};
        return VqCosDictGet(bead, key);
    } catch (const CVqException& e) {
        VQ_REPORT(message, e.Code(), 0);
        return CosObj{};
    }
}

}  // namespace

ASBool VqPDBeadIsValid(PDBead bead)
{
    return ThreadObjIsValid(bead, "This bead is not valid cos object.", "This bead is not valid cos dict.");
}

PDBead VqPDBeadGetNext(PDBead bead)
{
    return Link(bead, KeyN(), "Error in VqPDBeadGetNext(): Cannot get next child bead from parent bead.");
}

PDBead VqPDBeadGetPrev(PDBead bead)
{
    return Link(bead, KeyV(), "Error in VqPDBeadGetPrev(): Cannot get parent bead of child bead.");
}

// Table services.

PDBead VqPDBeadNew(PDPage page, const ASFixedRect* rect)
{
    return VQ_SERVICE("VqPDBeadNew", [&]() -> PDBead {
        try {
            if (!rect)
                VQ_BAD_PARAM("VqPDBeadNew");
            const CosDoc doc = VqPDDocGetCosDoc(VqPDPageGetDoc(page));
            const CosObj bead = VqCosNewDict(doc, 1, 5);
            const CosObj r = VqCosNewArray(doc, 0, 4);
            PutRect(doc, r, *rect);
            VqCosDictPut(bead, KeyP(), VqPDPageGetCosObj(page));
            VqCosDictPut(bead, KeyR(), r);
            VqCosDictPut(bead, VqAtom(VqPredefinedAtom::Type), VqCosNewName(doc, 0, VqASAtomFromString("Bead")));
            VqCosDictPut(bead, KeyN(), CosObj{});
            VqCosDictPut(bead, KeyV(), CosObj{});
            return bead;
        } catch (const CVqException& e) {
            VQ_REPORT("Error in VqPDBeadNew(): cannot to create new bead.", e.Code(), 0);
            return CosObj{};
        }
    });
}

void VqPDBeadDestroy(PDBead bead)
{
    VQ_SERVICE("VqPDBeadDestroy", [&]() {
        try {
            const CosObj prev = Neighbour(bead, VqPDBeadGetPrev(bead));
            const CosObj next = Neighbour(bead, VqPDBeadGetNext(bead));
            if (!VqCosObjEqual(next, bead)) {
                Replace(prev, KeyN(), next);
                Replace(next, KeyV(), prev);
            }
            MoveThreadEntry(bead, next);
            VqCosObjDestroy(bead);
        } catch (const CVqException& e) {
            VQ_REPORT("Error in VqPDBeadDestroy()", e.Code(), 0);
        }
    });
}

void VqPDBeadInsert(PDBead bead, PDBead newNext)
{
    VQ_SERVICE("VqPDBeadInsert", [&]() {
        try {
            // A fresh bead (N null) is a ring of one: newNext closes it.
            const CosObj next = Neighbour(bead, VqPDBeadGetNext(bead));
            Replace(newNext, KeyN(), next);
            Replace(newNext, KeyV(), bead);
            Replace(next, KeyV(), newNext);
            Replace(bead, KeyN(), newNext);
        } catch (const CVqException& e) {
            VQ_REPORT("Error in VqPDBeadInsert()", e.Code(), 0);
        }
    });
}

void VqPDBeadSetPage(PDBead bead, PDPage page)
{
    VQ_SERVICE("VqPDBeadSetPage", [&]() {
        if (!VqCosDictKnown(bead, KeyP())) {
            VQ_REPORT("Error in VqPDBeadSetPage(): bead has not a page key.", 0, 0);
            return;
        }
        try {
            const CosObj pageDict = VqPDPageGetCosObj(page);
            VqCosDictRemove(bead, KeyP());
            VqCosDictPut(bead, KeyP(), pageDict);
        } catch (const CVqException& e) {
            VQ_REPORT("Error in VqPDBeadSetPage(): cannot set a new page for bead", e.Code(), 0);
        }
    });
}

void VqPDBeadSetRect(PDBead bead, const ASFixedRect* rect)
{
    VQ_SERVICE("VqPDBeadSetRect", [&]() {
        if (!VqCosDictKnown(bead, KeyR()))
            return;
        try {
            if (!rect)
                VQ_BAD_PARAM("VqPDBeadSetRect");
            const CosObj r = VqCosDictGet(bead, KeyR());
            const CosDoc doc = VqCosObjGetDoc(bead);
            for (int i = 0; i < 4; ++i)
                VqCosArrayRemoveNth(r, 0);
            // R is changed where it stands: putting it back would give the
            // array a second container.
            PutRect(doc, r, *rect);
        } catch (const CVqException& e) {
            VQ_REPORT("Error in VqPDBeadSetRect(): Error in  process of putting new rectangle for bead.", e.Code(),
                      0);
        }
    });
}

ASBool VqPDBeadEqual(PDBead a, PDBead b) { return VqCosObjEqual(a, b); }

CosObj VqPDBeadGetCosObj(PDBead bead)
{
    return VQ_SERVICE("VqPDBeadGetCosObj", [&]() -> CosObj { return VqPDBeadIsValid(bead) ? bead : CosObj{}; });
}

PDBead VqPDBeadFromCosObj(CosObj obj) { return obj; }
