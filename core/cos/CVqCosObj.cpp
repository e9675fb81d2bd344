/*
 * Turns the small handle of an element id and a document into the element in that document's
 * store, and builds on that look-up the operations common to all kinds of object: type, equality,
 * change flags, owners, resolving of references and deep copy. The inner functions report an error
 * and return false or null, while the Vq services run them inside VQ_SERVICE and raise the last
 * error. Owners form a chain from an object up through its containers, and change marking climbs
 * it. Deep copy walks containers with an explicit stack and follows references from a work list,
 * with a map from source numbers to destination numbers shared by all its steps.
 */
#include "core/cos/CVqCosObj.h"

#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/as/CVqLibError.h"
#include "core/as/VqServiceGuard.h"
#include "core/cos/CVqCosDoc.h"
#include "core/cos/CVqCosDocManagement.h"
#include "core/cos/CVqCosObjArray.h"
#include "core/cos/CVqCosObjDict.h"
#include "core/cos/CVqCosObjName.h"
#include "core/cos/CVqCosObjReference.h"
#include "core/cos/CVqCosObjString.h"
#include "core/cos/CVqXRef.h"
#include "core/hft/VqServices.h"

namespace {

// The store of an object's document, for walks that stay inside one store
// after the first look-up succeeded.
CVqCosManagement* StoreOf(CosObj obj) { return CosDocStore(obj.doc); }

}  // namespace

// The report is filed before the raise, so the raised code already has its message and the
// caller's file and line behind it.
void CosRaiseBadInput(const char* message, ASErrorCode code, const char* sourceFile, ASInt32 line)
{
    CVqLibError::Report(message, code, 0, sourceFile, line);
    VqRaise(code);
}

// Gives null for a null document and for one that is not open, without reporting anything, so
// callers that fail on it must file their own report. Holds has to come before GetStore, because
// GetStore reads through the pointer.
CVqCosManagement* CosDocStore(CosDoc doc)
{
    if (!doc || !CVqCosDocManagement::Holds(doc))
        return nullptr;
    return doc->GetStore();
}

// Each failure leaves a report and gives null. Null objects fail here too, so functions that
// accept null test CosObjIsNull before they call this one.
CosElement* CosObjGetElement(CosObj obj)
{
    if (!obj.doc) {
        VQ_REPORT("Cannot get cos obj element, due cos object don't have associated document.",
                  kVqErrCosOperationNotPossible, 0);
        return nullptr;
    }
    // The document is looked up by address before anything reads through it:
    // a handle of a closed document must not touch freed memory.
    if (!CVqCosDocManagement::Holds(obj.doc)) {
        VQ_REPORT("Cannot get cos obj element, due its document is not open.", kVqErrCosOperationNotPossible, 0);
        return nullptr;
    }
    CVqCosManagement* store = obj.doc->GetStore();
    if (!store) {
        VQ_REPORT("Cos manager was not previously created.", kVqErrInternalError, 0);
    } else {
        CosElement* element = store->GetElementData(obj);
        // A slot whose type is CosNull counts as no object at all, so a caller that gets an
        // element back never sees that type in it.
        if (element && element->type != CosNull)
            return element;
        VQ_REPORT("Cos obj element data are not valid.", kVqErrCosSyntaxError, 0);
    }
    VQ_REPORT("Cannot get cos obj element, due the preview error.", kVqErrCosOperationNotPossible, 0);
    return nullptr;
}

// Gives the type of the handle itself: a reference answers CosReference and is not followed.
// VqCosObjGetType is the variant that resolves first.
ASBool CosObjGetOwnType(CosObj obj, CosType* type)
{
    if (CosObjIsNull(obj)) {
        *type = CosNull;
        return true;
    }
    const CosElement* element = CosObjGetElement(obj);
    if (!element) {
        VQ_REPORT_PREVIOUS("Cannot get type of cos object, due the preview error.");
        return false;
    }
    *type = element->type;
    return true;
}

// The return value says whether the comparison could be made, and the answer goes to *equal.
// References are not followed, so a reference to the integer 5 and a direct integer 5 differ
// already by type.
ASBool CosObjEqual(CosObj a, CosObj b, ASBool* equal)
{
    CosType ta = CosNull;
    CosType tb = CosNull;
    if (!CosObjGetOwnType(a, &ta) || !CosObjGetOwnType(b, &tb)) {
        VQ_REPORT_PREVIOUS("Cannot determine equality of cos objects, due cannot get type of cos object.");
        return false;
    }
    if (ta != tb) {
        *equal = false;
        return true;
    }
    switch (ta) {
    // The stored values are compared without regard to the documents, so equal integers of two
    // documents are equal.
    case CosInteger:
    case CosBoolean:
        *equal = CosObjGetElement(a)->value == CosObjGetElement(b)->value;
        return true;
    // The comparison is exact, with no tolerance. An integer 1 and a fixed 1.0 do not get this
    // far, as their types differ.
    case CosFixed:
        *equal = CosElementReal(*CosObjGetElement(a)) == CosElementReal(*CosObjGetElement(b));
        return true;
    // Both stores are passed along because a name without an atom keeps its bytes in the store of
    // its own document.
    case CosName:
        *equal = CosNameSame(*CosDocStore(a.doc), *CosObjGetElement(a), *CosDocStore(b.doc), *CosObjGetElement(b));
        return true;
    case CosReference: {
        ASUns32 na = 0, ga = 0, nb = 0, gb = 0;
        if (!CosReferenceGetValue(a, &na, &ga) || !CosReferenceGetValue(b, &nb, &gb)) {
            VQ_REPORT_PREVIOUS("Cannot determine equality of cos objects, due cannot get type of cos object.");
            return false;
        }
        // The same numbers in another document name another object.
        *equal = na == nb && ga == gb && a.doc == b.doc;
        return true;
    }
    case CosNull:
        *equal = a.id == b.id;
        return true;
    default:
        // Strings, containers and streams: the same element. Element indexes
        // are per document, so the document must be the same too.
        *equal = a.id == b.id && a.doc == b.doc;
        return true;
    }
}

// Null has no element to hold a flag, so it reads as 0 here, and the setter accepts it without
// doing anything.
ASBool CosObjGetChangeState(CosObj obj, ASUns16* changed)
{
    if (CosObjIsNull(obj)) {
        *changed = 0;
        return true;
    }
    const CosElement* element = CosObjGetElement(obj);
    if (!element) {
        VQ_REPORT_PREVIOUS("Cannot determine change state of cos objects, due cannot get cos object element struct.");
        return false;
    }
    *changed = element->changed;
    return true;
}

// Writes the flag of this one element. It neither climbs to the owners nor notes an edit in the
// store; CosObjMarkChanged does both.
ASBool CosObjSetChangeState(CosObj obj, ASUns16 changed)
{
    if (CosObjIsNull(obj))
        return true;
    CosElement* element = CosObjGetElement(obj);
    if (!element) {
        VQ_REPORT_PREVIOUS("Cannot set change state of cos objects, due cannot get cos object element struct.");
        return false;
    }
    element->changed = changed;
    return true;
}

ASBool CosObjGetOwner(CosObj obj, CosObj* owner)
{
    if (CosObjIsNull(obj)) {
        *owner = CosObj{};
        return true;
    }
    const CosElement* element = CosObjGetElement(obj);
    if (!element) {
        VQ_REPORT_PREVIOUS("Cannot get owner of cos object, due the preview error.");
        return false;
    }
    // An object without an owner and an anchor both answer null, so the caller cannot tell them
    // apart here. Otherwise the element holds just the owner's id, and the handle is completed
    // with the document of obj: owner 7 becomes element 7 of the same document.
    if (element->owner == 0 || element->owner == kCosAnchorOwner)
        *owner = CosObj{};
    else
        *owner = CosObj{element->owner, obj.doc};
    return true;
}

// A null owner releases the object, kCosAnchorOwner marks it as an anchor, and any other id puts
// it under that element. Only the id is stored, so the owner must belong to the same document as
// obj.
ASBool CosObjSetOwner(CosObj obj, CosObj owner)
{
    if (CosObjIsNull(obj))
        return true;
    CosElement* element = CosObjGetElement(obj);
    if (!element) {
        VQ_REPORT_PREVIOUS("Cannot set owner of cos object, due the preview error.");
        return false;
    }
    const bool reset = CosObjIsNull(owner);
    // An object has one owner at most. Moving it to another container means releasing it with a
    // null owner first, and the anchor marker counts as an owner as well.
    if (element->owner != 0 && !reset) {
        VQ_REPORT("Cannot set owner of cos object, due cos object already have owner.", kVqErrCosHasContainer, 0);
        return false;
    }
    if (reset) {
        // A release leaves the anchor marker in place, yet reports success. An anchor therefore
        // stays one and cannot be given a container afterwards.
        if (element->owner != kCosAnchorOwner)
            element->owner = 0;
        return true;
    }
    if (owner.id != kCosAnchorOwner) {
        // Change marking climbs the owner chain, so the chain must never
        // close: refuse a container that is the object or lies inside it.
        // The chain is acyclic, hence no longer than the store's elements.
        CVqCosManagement* store = StoreOf(obj);
        const ASUns32 limit = store ? store->GetElementCount() : 0;
        // The climb starts at the new owner itself, which also catches an object put into itself.
        // For example, putting 3 into 9, where 9 lies in 5 and 5 in 3, visits 9, 5 and 3, and is
        // refused at 3.
        ASUns32 p = owner.id;
        for (ASUns32 steps = 0; p != 0 && p != kCosAnchorOwner && steps <= limit; ++steps) {
            if (p == obj.id) {
                VQ_REPORT("Cannot set owner of cos object, due cos object would contain itself.",
                          kVqErrCosOperationNotPossible, 0);
                return false;
            }
            const CosElement* up = store->GetElement(p);
            if (!up)
                break;
            p = up->owner;
        }
    }
    element->owner = owner.id;
    return true;
}

// Flags the object and the owners above it, so that a container shows that something below it was
// edited. Unlike CosObjSetChangeState it has no case for null, which fails in the look-up.
ASBool CosObjMarkChanged(CosObj obj)
{
    CosElement* element = CosObjGetElement(obj);
    if (!element)
        return false;
    element->changed = 1;
    CVqCosManagement* store = StoreOf(obj);
    // The store needs no test here, since the element has just been fetched from it.
    store->NoteEdit();
    // Every put refuses a container inside the object, so the owner chain
    // ends; the bound only guards against a damaged store.
    const ASUns32 limit = store->GetElementCount();
    ASUns32 p = element->owner;
    // With object 12 in array 8, array 8 in dictionary 4, and 4 owned by its anchor 2, the loop
    // flags 8, 4 and 2 and stops at the marker that 2 has as owner.
    for (ASUns32 steps = 0; p != 0 && p != kCosAnchorOwner && steps <= limit; ++steps) {
        CosElement* up = store->GetElement(p);
        if (!up || up->type == CosNull)
            break;
        up->changed = 1;
        p = up->owner;
    }
    return true;
}

// Null counts as valid. A false answer also leaves the reports of the failed look-up behind.
ASBool CosObjIsValid(CosObj obj) { return CosObjIsNull(obj) || CosObjGetElement(obj) != nullptr; }

// The raising form of CosObjGetChangeState, for callers that want the flag as the return value;
// CosObjSetChanged pairs with the setter in the same way.
ASUns16 CosObjIsChanged(CosObj obj)
{
    ASUns16 changed = 0;
    if (!CosObjGetChangeState(obj, &changed))
        CVqLibError::RaiseLast();
    return changed;
}

void CosObjSetChanged(CosObj obj, ASUns16 changed)
{
    if (!CosObjSetChangeState(obj, changed))
        CVqLibError::RaiseLast();
}

// Gives the element id within the store, not the object number a reference carries; VqCosObjGetID
// gives that one. The document is tested for null but not looked up among the open ones.
ASUns32 VqCosObjGetManagerID(CosObj obj)
{
    if (!obj.doc)
        VQ_COS_BAD_INPUT("Bad input parameter in function VqCosObjGetManagerID.", kVqErrCosOperationNotPossible);
    return obj.id;
}

// A direct object or null resolves to itself. *direct is written on success only, so a caller must
// not read it after a failure.
ASBool CosObjResolve(CosObj obj, CosObj* direct)
{
    // A reference may name an object that is itself a reference; a file can
    // make such chains circular, so they are followed a bounded number of steps.
    CosObj at = obj;
    // Step k looks at the object reached after k references. A chain of exactly
    // kCosMaxReferenceChain references still resolves, because its direct object is seen in the
    // last step, and one more reference makes it fail.
    for (int step = 0; step <= kCosMaxReferenceChain; ++step) {
        CosType type = CosNull;
        if (!CosObjGetOwnType(at, &type))
            return false;
        if (type != CosReference) {
            *direct = at;
            return true;
        }
        if (!CosReferenceGetDirect(at, &at))
            return false;
    }
    VQ_REPORT("Cannot get direct object, due the chain of references is too long.", kVqErrSyntaxBadReference, 0);
    return false;
}

// Raises instead of returning a handle that cannot be used. The new object has no number and no
// anchor yet; CosFinishNew adds them where an indirect object is wanted.
CosObj CosNewDirect(CosDoc doc, CosType type)
{
    CVqCosManagement* store = CosDocStore(doc);
    CosObj obj;
    // CosDocStore is silent when it fails, so the error is reported here to give RaiseLast
    // something to raise.
    if (!store) {
        VQ_REPORT("Cos manager was not previously created.", kVqErrInternalError, 0);
        CVqLibError::RaiseLast();
    }
    if (!store->NewObject(&obj, type))
        CVqLibError::RaiseLast();
    return obj;
}

// Takes an object just made and either returns it as it is or gives it a number in the document
// and returns a reference to it.
CosObj CosFinishNew(CosDoc doc, ASBool indirect, CosObj direct)
{
    // Just the value 1 asks for an indirect object; any other value gives the direct one back.
    if (indirect != 1)
        return direct;
    const ASUns32 number = CosDocNewObjectNumber(doc);
    if (number == 0)
        CVqLibError::RaiseLast();
    const CosObj anchor = VqCosNewReference(doc, number, 0);
    if (!CosDocSetObject(doc, number, 0, direct))
        CVqLibError::RaiseLast();
    // The owner chain now runs from the direct object to its anchor and ends at the marker. As the
    // direct object has an owner from here on, CosObjSetOwner refuses to put it into a container,
    // which must hold a reference to it instead.
    if (!CosObjSetOwner(anchor, CosObj{kCosAnchorOwner, doc}) || !CosObjSetOwner(direct, anchor))
        CVqLibError::RaiseLast();
    return anchor;
}

// Deep copy.

namespace {

// Serves one copy operation. The map belongs to the caller and may outlive the copier, so that
// several copies agree on numbers, whereas the list of pending objects lives and ends with the
// copier.
class CosCopier {
public:
    CosCopier(CosDoc destination, ASBool followReferences, CosCopyMap& map)
        : dst_(destination), follow_(followReferences == 1), flag_(followReferences), map_(map)
    {
    }

    // The copy of `source`, then of every object it reaches through the
    // references it numbered.
    bool Copy(CosObj source, CosObj* out)
    {
        if (!CopyAny(source, out))
            return false;
        // Indexed on purpose: CopyPending can append to the list while it is being walked, which
        // would invalidate iterators. A cycle ends by itself. If 5 refers to 6 and 6 back to 5,
        // the second meeting with 5 finds its number in the map and queues nothing.
        for (std::size_t k = 0; k < pending_.size(); ++k)
            if (!CopyPending(pending_[k]))
                return false;
        return true;
    }

    // One object: a leaf, or the tree of direct containers under it.
    bool CopyAny(CosObj source, CosObj* out)
    {
        CosType type = CosNull;
        if (!CosObjGetOwnType(source, &type)) {
            VQ_REPORT_PREVIOUS("Cannot copy cos object, due cannot get type of cos object.");
            return false;
        }
        // A stream goes the way of the leaves although it has a dictionary, because its record
        // copies that along with the rest.
        if (type == CosDict || type == CosArray)
            return CopyTree(source, type, out);
        return CopyLeaf(source, type, out);
    }

private:
    // An object number the copy gave out, whose direct object is copied
    // after the tree that met it: references are followed from a work list,
    // not by recursion, so a long chain of objects needs no deep stack.
    struct Pending {
        CosObj source;  // the reference met in the source
        // The number in the destination document. It is in the map from the moment the job is
        // queued, so references may carry it before an object is set under it.
        ASUns32 number;
    };

    // A container being copied: its source, its copy and the next entry.
    struct Frame {
        CosObj source;
        CosType type;
        CosObj copy;
        // Counts entries, not items: a dictionary entry takes up two items, its key and its value.
        ASUns32 next;
        CosObj keyInParent;  // the key copy it goes under when its parent is a dictionary
    };

    // Looks the destination store up again on each call and reports if the document has none or is
    // no longer open.
    bool NewObject(CosType type, CosObj* out)
    {
        CVqCosManagement* store = CosDocStore(dst_);
        if (!store) {
            VQ_REPORT("Cos manager was not previously created.", kVqErrInternalError, 0);
            return false;
        }
        return store->NewObject(out, type);
    }

    // Must not be given a dictionary or an array, which would end in the default case as an
    // unknown type. A null needs no element in the destination, so its copy is simply a null
    // handle.
    bool CopyLeaf(CosObj source, CosType type, CosObj* out)
    {
        switch (type) {
        case CosNull:
            *out = CosObj{};
            return true;
        case CosInteger:
        case CosFixed:
        case CosBoolean:
        case CosName:
            return CopyScalar(source, type, out);
        case CosString:
            return CopyString(source, out);
        case CosStream:
            return CopyStream(source, out);
        case CosReference:
            if (CopyReference(source, out))
                return true;
            VQ_REPORT_PREVIOUS("Cannot copy indirect CosObj, due the preview error.");
            return false;
        default:
            VQ_REPORT("Cannot copy CosObj, due cannot recognize it type.", kVqErrInternalError, 0);
            return false;
        }
    }

    bool CopyScalar(CosObj source, CosType type, CosObj* out)
    {
        const char* failure = nullptr;
        const CosElement* from = CosObjGetElement(source);
        CosObj copy;
        if (!from) {
            failure = "Cannot copy scalar cos object, cannot get element struct of source cos object.";
        } else if (!NewObject(type, &copy)) {
            failure = "Cannot copy scalar cos object, due cannot create new cos object.";
        } else if (CosElement* to = CosObjGetElement(copy)) {
            // The destination element is filled in place, and *out is written only once nothing
            // can fail any more.
            to->value = from->value;
            if (type == CosFixed)
                to->extra = from->extra;
            // A name without an atom takes its bytes along.
            const std::string_view bytes =
                type == CosName ? CosNameKeptBytes(*CosDocStore(source.doc), *from) : std::string_view{};
            if (!bytes.empty() && !CosNameKeepBytes(*CosDocStore(copy.doc), CosObjGetElement(copy), bytes.data(),
                                                      bytes.size())) {
                failure = "Cannot copy scalar cos object, due cannot keep the bytes of its name.";
            } else {
                *out = copy;
                return true;
            }
        } else {
            failure = "Cannot copy scalar cos object, cannot get element struct of destination cos object.";
        }
        VQ_REPORT_PREVIOUS(failure);
        VQ_REPORT_PREVIOUS("Cannot scalar CosObj, due the preview error.");
        return false;
    }

    bool CopyString(CosObj source, CosObj* out)
    {
        const char* failure = nullptr;
        CosObj copy;
        const char* bytes = nullptr;
        ASInt32 length = 0;
        ASBool hex = 0;
        // Each step runs only if those before it succeeded, so failure is still null at the end
        // exactly when both the value and the hex flag have reached the copy.
        if (!NewObject(CosString, &copy))
            failure = "Cannot copy string cos object, due cannot create new cos object.";
        else if (!CosStringGetValue(source, &bytes, &length))
            failure = "Cannot copy string cos object, due cannot get value from source cos object.";
        else if (!CosStringSetValue(copy, bytes, length))
            failure = "Cannot copy string cos object, due cannot set value to destination cos object.";
        else if (!CosStringGetHexFlag(source, &hex))
            failure = "Cannot copy string cos object, due cannot get hex flag from source cos object.";
        else if (!CosStringSetHexFlag(copy, hex))
            failure = "Cannot copy string cos object, due cannot set hex flag to destination cos object.";
        if (!failure) {
            *out = copy;
            return true;
        }
        VQ_REPORT_PREVIOUS(failure);
        VQ_REPORT_PREVIOUS("Cannot copy string CosObj, due the preview error.");
        return false;
    }

    bool CopyStream(CosObj source, CosObj* out)
    {
        CosElement* element = CosObjGetElement(source);
        CVqCosManagement* store = StoreOf(source);
        CVqCosStreamRecord* record = element && store ? store->GetStreamRecord(element) : nullptr;
        if (!record) {
            VQ_REPORT("Cannot copy stream CosObj, due cannot copy it dictionary.", kVqErrInternalError, 0);
        } else if (record->CopyInto(source, dst_, flag_, map_, out)) {
            // The record gets the same map, so a reference in the stream's dictionary can be
            // matched with numbers already given out. It also gets the flag as the caller passed
            // it, not reduced to a bool.
            return true;
        }
        VQ_REPORT_PREVIOUS("Cannot copy stream CosObj, due the preview error.");
        return false;
    }

    // Makes a new reference element on each call, even for a number used before: an element can
    // have one owner only, so two containers cannot share it. The generation is 0, matching the
    // one the copies are set under.
    bool NewReference(ASUns32 number, CosObj* out)
    {
        if (!NewObject(CosReference, out)) {
            VQ_REPORT_PREVIOUS("Cannot copy reference cos object, due cannot create new cos object.");
            return false;
        }
        if (!CosReferenceSetValue(*out, number, 0)) {
            VQ_REPORT_PREVIOUS("Cannot copy reference cos object, due cannot set value to destination cos object.");
            return false;
        }
        return true;
    }

    // Copies no object itself. It settles the number in the destination, queues the object behind
    // the reference if that number is new, and returns a reference to it.
    bool CopyReference(CosObj source, CosObj* out)
    {
        ASUns32 number = 0;
        ASUns32 generation = 0;
        if (!CosReferenceGetValue(source, &number, &generation)) {
            VQ_REPORT_PREVIOUS("Cannot copy reference cos object, due cannot get value from source cos object.");
            return false;
        }
        // Number 5 with generation 2 gives 5 * 4294967296 + 2 = 21474836482. The cast has to
        // precede the shift, which would not be defined on 32 bits. The key says nothing about the
        // document, so one map may serve one source document and one destination only.
        const ASUns64 key = (static_cast<ASUns64>(number) << 32) | generation;
        if (auto it = map_.find(key); it != map_.end()) {
            // A map kept from an earlier copy may name a copy the document
            // has since let go of (numbers are never given out twice): that
            // one is made again.
            if (InUse(it->second))
                return NewReference(it->second, out);
            map_.erase(it);
        }

        // The number enters the map before the object is copied, so a
        // reference back to it, or a second one, gets the same number.
        const ASUns32 fresh = CosDocNewObjectNumber(dst_);
        if (fresh == 0) {
            VQ_REPORT("Cannot copy reference cos object, due cannot get new free major ID in destination doc.",
                      kVqErrTooComplex, 0);
            return false;
        }
        try {
            map_.emplace(key, fresh);
            pending_.push_back(Pending{source, fresh});
        } catch (const std::bad_alloc&) {
            VQ_REPORT("Cannot copy reference cos object, due cannot allocate memory for relationship between old and "
                      "new reference.",
                      kVqErrOutOfMemory, 0);
            return false;
        }
        return NewReference(fresh, out);
    }

    // Whether the number still stands for an object here: one given out by
    // a copy that has not set it yet counts.
    bool InUse(ASUns32 number) const
    {
        CVqXRef* xref = dst_->GetXRef();
        // The count is tested first, so IsUsed is not asked about a number beyond the table.
        return xref && number < xref->GetCount() && xref->IsUsed(number);
    }

    // The job is taken by value because CopyAny may append to pending_ and move its storage, which
    // would leave a reference into the list dangling.
    bool CopyPending(const Pending job)
    {
        CosObj direct;
        CosType type = CosNull;
        CosObj copy;
        const char* failure = nullptr;
        // This goes one step along the chain. If number 5 holds a reference to 6, a following copy
        // stores under the new 5 a reference to the new 6 and queues 6; without following, null is
        // stored there.
        if (!CosReferenceGetDirect(job.source, &direct))
            failure = "Cannot copy reference cos object, due cannot get direct cos object.";
        else if (!CosObjGetOwnType(direct, &type))
            failure = "Cannot copy reference cos object, due cannot get type of direct cos object.";
        else if (type == CosReference && !follow_)
            copy = CosObj{};
        else if (!CopyAny(direct, &copy))
            failure = "Cannot copy reference cos object, due cannot copy it direct object.";
        // A null copy is set under its number like any other, but it has no element and so gets no
        // anchor below.
        if (!failure && !CosDocSetObject(dst_, job.number, 0, copy))
            failure = "Cannot copy reference cos object, due cannot set copyed direct object under new major and "
                      "minor ID.";
        // The copy gets its anchor, as an object loaded from the file or
        // made indirect does: reached as itself (a font through its
        // dictionary), it still names its number, so a writer refers to it
        // rather than numbering a copy of it. The reference handed back
        // stays free for a container.
        if (!failure && copy.id != 0 && !Anchor(job.number, copy))
            failure = "Cannot copy reference cos object, due cannot set owner of copyed direct object.";
        if (!failure)
            return true;
        VQ_REPORT_PREVIOUS(failure);
        VQ_REPORT_PREVIOUS("Cannot copy indirect CosObj, due the preview error.");
        return false;
    }

    bool Anchor(ASUns32 number, CosObj direct)
    {
        CosObj anchor;
        if (!NewReference(number, &anchor))
            return false;
        // Builds the same chain as CosFinishNew: the direct object, its anchor, then the marker at
        // which climbs stop.
        return CosObjSetOwner(anchor, CosObj{kCosAnchorOwner, dst_}) && CosObjSetOwner(direct, anchor);
    }

    // A tree of direct arrays and dictionaries, with an explicit stack: each
    // container is filled before it goes into its parent, so no put has an
    // owner chain to climb.
    bool CopyTree(CosObj source, CosType type, CosObj* out)
    {
        std::vector<Frame> stack;
        CosObj root;
        if (!NewContainer(source, type, CosObj{}, stack, &root))
            return false;
        // For a dictionary with key A and value [1], the dictionary is pushed, then the array
        // together with its copy of the key A. The 1 goes into the array, the array is popped and
        // put under A, and the dictionary is popped last as the root.
        while (!stack.empty()) {
            const std::size_t top = stack.size() - 1;
            // Copied, not referenced, since NewContainer pushes onto the same vector and may move
            // its frames.
            const Frame frame = stack[top];
            const bool isDict = frame.type == CosDict;
            const CosListRecord* record = ListOf(frame.source);
            if (!record) {
                ReportContainer(isDict, "cannot get their cos object element.");
                return false;
            }
            // All entries are done, so the finished container goes into its parent, which is now
            // on top of the stack. The root has no parent and is returned through out.
            if (frame.next >= record->count) {
                stack.pop_back();
                if (!stack.empty() && !PutIntoParent(stack.back(), frame.copy, frame.keyInParent))
                    return false;
                continue;
            }
            // The position moves on before the entry is handled. A parent left for a child, or an
            // entry that is skipped, thus resumes at the entry after it.
            stack[top].next = frame.next + 1;
            const ASUns32 i = frame.next;
            // A dictionary keeps key and value side by side: entry 3 has its key in items[6] and
            // its value in items[7]. An array has one item for each entry.
            const CosObj value = ItemHandle(frame.source, isDict ? record->items[2 * i + 1] : record->items[i]);
            const CosObj key = isDict ? CosObj{record->items[2 * i], frame.source.doc} : CosObj{};
            CosType valueType = CosNull;
            if (!CosObjGetOwnType(value, &valueType)) {
                ReportContainer(isDict, "cannot get type of value.");
                return false;
            }
            // Without following, the entry is left out and not replaced by null: an array of 1, a
            // reference and 2 is copied as 1 and 2, and a dictionary loses the key.
            if (valueType == CosReference && !follow_)
                continue;
            CosObj keyCopy;
            // The key is copied before the value is looked into, because a child container has to
            // carry its key until it is complete.
            if (isDict && !CopyLeaf(key, CosName, &keyCopy)) {
                ReportContainer(true, "cannot copy key.");
                return false;
            }
            // The child is only pushed here. The loop turns to it next, and the parent receives it
            // once it has been filled.
            if (valueType == CosDict || valueType == CosArray) {
                CosObj child;
                if (!NewContainer(value, valueType, keyCopy, stack, &child))
                    return false;
                continue;
            }
            CosObj valueCopy;
            if (!CopyLeaf(value, valueType, &valueCopy)) {
                ReportContainer(isDict, "cannot copy value.");
                return false;
            }
            // stack[top] is still this frame: the one path that pushes has already gone on to the
            // next round.
            if (!PutIntoParent(stack[top], valueCopy, keyCopy))
                return false;
        }
        *out = root;
        return true;
    }

    // The key is null for the root and for children of arrays, which have no use for it.
    bool NewContainer(CosObj source, CosType type, CosObj keyInParent, std::vector<Frame>& stack, CosObj* copy)
    {
        if (!NewObject(type, copy)) {
            ReportContainer(type == CosDict, "cannot create new cos object.");
            return false;
        }
        try {
            stack.push_back(Frame{source, type, *copy, 0, keyInParent});
        } catch (const std::bad_alloc&) {
            VQ_REPORT("Cannot copy cos object, due out of memory.", kVqErrOutOfMemory, 0);
            return false;
        }
        return true;
    }

    bool PutIntoParent(const Frame& parent, CosObj value, CosObj key)
    {
        if (parent.type == CosDict) {
            if (CosDictPutKeyObject(parent.copy, key, value))
                return true;
            ReportContainer(true, "cannot insert value to dictionary.");
            return false;
        }
        // Appends at the current length instead of using the source index, since references left
        // out make the copy shorter than its source. The order of the remaining entries is kept.
        ASInt32 length = 0;
        if (CosArrayLength(parent.copy, &length) && CosArrayInsert(parent.copy, length, value))
            return true;
        ReportContainer(false, "cannot insert value to array.");
        return false;
    }

    static void ReportContainer(bool isDict, const char* what)
    {
        std::string message = isDict ? "Cannot copy dictionary cos object, due " : "Cannot copy array cos object, due ";
        message += what;
        VQ_REPORT_PREVIOUS(message.c_str());
        VQ_REPORT_PREVIOUS(isDict ? "Cannot copy dict CosObj, due the preview error."
                                  : "Cannot copy array CosObj, due the preview error.");
    }

    // The record of a source container (reached through its element; a
    // container without a record yet is empty).
    static const CosListRecord* ListOf(CosObj container)
    {
        // Static because its address is returned to the caller. A null result is thus left to mean
        // one thing, that the element itself could not be had.
        static const CosListRecord kEmpty{};
        const CosElement* element = CosObjGetElement(container);
        if (!element)
            return nullptr;
        if (element->value == 0)
            return &kEmpty;
        const CosListRecord* record = StoreOf(container)->GetListRecord(element->value);
        return record ? record : &kEmpty;
    }

    static CosObj ItemHandle(CosObj container, ASUns32 index)
    {
        // Index 0 in a record stands for a null entry, which has no element; any other index
        // belongs to the container's own document.
        return index == 0 ? CosObj{} : CosObj{index, container.doc};
    }

    CosDoc dst_;
    // True for the value 1 only, while flag_ keeps what the caller passed, for the stream records.
    bool follow_;
    ASBool flag_;
    CosCopyMap& map_;
    // Grows while Copy is walking it, so nothing may hold a reference into it across a call that
    // copies.
    std::vector<Pending> pending_;
};

}  // namespace

// Passing the same map to several calls lets them share the objects copied earlier. Running out of
// memory becomes a report and a false result. A failed copy is not undone: numbers already given
// out stay in the map.
ASBool CosObjCopyInto(CosObj source, CosDoc destination, ASBool followReferences, CosCopyMap& map, CosObj* copy)
{
    try {
        CosCopier copier(destination, followReferences, map);
        return copier.Copy(source, copy);
    } catch (const std::bad_alloc&) {
        VQ_REPORT("Cannot copy cos object, due out of memory.", kVqErrOutOfMemory, 0);
        return false;
    }
}

namespace {

// Rebuilds direct arrays and dictionaries but hands references back unchanged, so the objects
// behind them are shared and not copied. Such a reference keeps its own document, so the value
// should come from doc.
CosObj CopyKeepingReferencesAt(CosObj value, CosDoc doc, int depth)
{
    if (VqCosObjIsIndirect(value))
        return value;
    const CosType type = VqCosObjGetType(value);
    // Leaves and streams go to the plain copy, and so does a container nested deeper than the
    // limit, which bounds the recursion. Direct containers copied that way lose the entries that
    // are references, because following is off.
    if (depth > kCosMaxKeptReferenceDepth || (type != CosArray && type != CosDict))
        return VqCosObjCopy(value, doc, 0);
    if (type == CosArray) {
        const ASInt32 length = VqCosArrayLength(value);
        const CosObj copy = VqCosNewArray(doc, 0, length);
        for (ASInt32 i = 0; i < length; ++i)
            VqCosArrayPut(copy, i, CopyKeepingReferencesAt(VqCosArrayGet(value, i), doc, depth + 1));
        return copy;
    }
    // The entries are gathered first, so no nested copy or put runs while the enumeration is under
    // way.
    const std::vector<std::pair<ASAtom, CosObj>> entries = CosDictEntries(value);
    const CosObj copy = VqCosNewDict(doc, 0, static_cast<ASInt32>(entries.size()));
    for (const auto& [key, item] : entries)
        VqCosDictPut(copy, key, CopyKeepingReferencesAt(item, doc, depth + 1));
    return copy;
}

}  // namespace

std::vector<std::pair<ASAtom, CosObj>> CosDictEntries(CosObj dict)
{
    std::vector<std::pair<ASAtom, CosObj>> entries;
    // The list travels through the client data because the lambda captures nothing. VqCosObjEnum
    // resolves references and turns to the dictionary of a stream, so dict may be either of these
    // as well.
    VqCosObjEnum(
        dict,
        [](CosObj key, CosObj value, void* data) -> ASBool {
            static_cast<std::vector<std::pair<ASAtom, CosObj>>*>(data)->emplace_back(VqCosNameValue(key), value);
            return 1;
        },
        &entries);
    return entries;
}

CosObj CosObjCopyKeepingReferences(CosObj value, CosDoc doc) { return CopyKeepingReferencesAt(value, doc, 0); }

// Table services.

ASBool VqCosObjEqual(CosObj a, CosObj b)
{
    return VQ_SERVICE("VqCosObjEqual", [&]() -> ASBool {
        ASBool equal = 0;
        // A false return means that there is no answer, not that the objects differ, so it is
        // raised and never passed on as a result.
        if (!CosObjEqual(a, b, &equal))
            CVqLibError::RaiseLast();
        return equal;
    });
}

CosType VqCosObjGetType(CosObj obj)
{
    return VQ_SERVICE("VqCosObjGetType", [&]() -> CosType {
        CosObj direct;
        CosType type = CosNull;
        // A reference answers with the type of the object at the end of its chain, so callers do
        // not see CosReference here.
        if (!CosObjResolve(obj, &direct) || !CosObjGetOwnType(direct, &type))
            CVqLibError::RaiseLast();
        return type;
    });
}

ASBool VqCosObjIsIndirect(CosObj obj)
{
    return VQ_SERVICE("VqCosObjIsIndirect", [&]() -> ASBool {
        CosType type = CosNull;
        // Judges the handle alone. A direct object that has a number in the document still answers
        // no when it is reached as itself.
        if (!CosObjGetOwnType(obj, &type))
            CVqLibError::RaiseLast();
        return type == CosReference;
    });
}

ASBool VqCosObjEnum(CosObj obj, CosObjEnumProc proc, void* clientData)
{
    return VQ_SERVICE("VqCosObjEnum", [&]() -> ASBool {
        if (!proc)
            VQ_COS_BAD_INPUT("Bad input parameter in function VqCosObjEnum.", kVqErrBadParameter);
        CosObj target = obj;
        CosType type = CosNull;
        if (!CosObjGetOwnType(obj, &type))
            CVqLibError::RaiseLast();
        // Only a reference needs resolving, and the type is then read anew from the object it
        // leads to.
        if (type == CosReference && (!CosObjResolve(obj, &target) || !CosObjGetOwnType(target, &type)))
            CVqLibError::RaiseLast();
        if (type == CosStream) {
            CosElement* element = CosObjGetElement(target);
            CVqCosManagement* store = StoreOf(target);
            const CVqCosStreamRecord* record = element && store ? store->GetStreamRecord(element) : nullptr;
            // A stream without a record has nothing to enumerate and counts as completed.
            if (!record)
                return 1;
            target = record->dict;
            type = CosDict;
        }
        // Stays 1 for numbers, strings, names and null, for which proc is not called. For
        // containers the enumeration sets it, apart from its own success or failure.
        ASBool completed = 1;
        if (type == CosDict && !CosDictEnum(target, proc, clientData, &completed))
            CVqLibError::RaiseLast();
        if (type == CosArray && !CosArrayEnum(target, proc, clientData, &completed))
            CVqLibError::RaiseLast();
        return completed;
    });
}

CosDoc VqCosObjGetDoc(CosObj obj)
{
    return VQ_SERVICE("VqCosObjGetDoc", [&]() -> CosDoc {
        // The handle's document is returned as it stands; it is tested for null but not for being
        // open.
        if (!obj.doc)
            VQ_COS_BAD_INPUT("Bad input param in function VqCosObjGetDoc.", kVqErrCosOperationNotPossible);
        return obj.doc;
    });
}

CosObj VqCosNewNull()
{
    return VQ_SERVICE("VqCosNewNull", []() -> CosObj { return CosObj{}; });
}

void VqCosObjDestroy(CosObj obj)
{
    VQ_SERVICE("VqCosObjDestroy", [&]() {
        // Destroying null does nothing, and this test comes first because a null handle need not
        // have a document.
        if (CosObjIsNull(obj))
            return;
        CVqCosManagement* store = CosDocStore(obj.doc);
        if (!store)
            VQ_COS_BAD_INPUT("Bad input parameter in function VqCosObjDestroy.", kVqErrCosOperationNotPossible);
        if (!store->DestroyObject(obj))
            CVqLibError::RaiseLast();
    });
}

ASUns32 VqCosObjGetID(CosObj obj)
{
    return VQ_SERVICE("VqCosObjGetID", [&]() -> ASUns32 {
        ASUns32 number = 0;
        ASUns32 generation = 0;
        // The number comes from the reference, not from the store. A reference to object 12 that
        // is held in element 40 gives 12 here and 40 from VqCosObjGetManagerID.
        VqCosReferenceValue(obj, &number, &generation);
        return number;
    });
}

ASUns16 VqCosObjGetGeneration(CosObj obj)
{
    return VQ_SERVICE("VqCosObjGetGeneration", [&]() -> ASUns16 {
        ASUns32 number = 0;
        ASUns32 generation = 0;
        VqCosReferenceValue(obj, &number, &generation);
        // The generation is read as 32 bits, and the low 16 are returned.
        return static_cast<ASUns16>(generation);
    });
}

CosObj VqCosObjCopy(CosObj source, CosDoc destination, ASBool followReferences)
{
    return VQ_SERVICE("VqCosObjCopy", [&]() -> CosObj {
        if (!destination || !CVqCosDocManagement::Holds(destination))
            VQ_COS_BAD_INPUT("Bad input parameter in function VqCosObjCopy.", kVqErrBadParameter);
        // The map is new for each call, so two calls that reach the same object through references
        // each make their own copy of it. CosObjCopyInto with a kept map avoids that.
        CosCopyMap map;
        CosObj copy;
        if (!CosObjCopyInto(source, destination, followReferences, map, &copy))
            CVqLibError::RaiseLast();
        return copy;
    });
}

ASInt32 VqCosObjCompare(CosObj a, CosObj b)
{
    return VQ_SERVICE("VqCosObjCompare", [&]() -> ASInt32 {
        ASBool equal = 0;
        if (!CosObjEqual(a, b, &equal))
            CVqLibError::RaiseLast();
        if (equal)
            return 0;
        // Unequal objects are ordered by element id and not by value: an integer 9 in element 3
        // comes before an integer 1 in element 8.
        return a.id < b.id ? -1 : 1;
    });
}

CosObj VqCosObjGetOwner(CosObj obj)
{
    return VQ_SERVICE("VqCosObjGetOwner", [&]() -> CosObj {
        CosObj owner;
        if (!CosObjGetOwner(obj, &owner))
            CVqLibError::RaiseLast();
        return owner;
    });
}

// Gives the element of an object that must be of one of the accepted types, following a reference
// first. *target receives the handle the element belongs to, so that callers go on with the object
// itself and not with the reference to it.
CosElement* CosObjTypedElement(CosObj obj, ASUns32 acceptMask, const char* resolveMessage, const char* typeMessage,
                               ASErrorCode typeCode, CosObj* target)
{
    CosElement* element = CosObjGetElement(obj);
    if (!element) {
        VQ_REPORT_PREVIOUS("This cos object is not contained in cos manager.");
        return nullptr;
    }
    *target = obj;
    if (element->type == CosReference) {
        // Both parts are needed: a chain can resolve and still end in null, which has no element.
        // Either failure is reported with the caller's resolveMessage.
        if (!CosObjResolve(obj, target) || !(element = CosObjGetElement(*target))) {
            VQ_REPORT_PREVIOUS(resolveMessage);
            return nullptr;
        }
    }
    // The mask has one bit for each accepted type. With the bits of CosDict and CosStream set,
    // either passes, and an array is reported with the caller's message and code.
    if ((acceptMask & CosTypeBit(element->type)) == 0) {
        VQ_REPORT(typeMessage, typeCode, 0);
        return nullptr;
    }
    return element;
}
