/*
 * Implements ordered lists of objects on top of 32-bit element indexes kept in a list record of
 * the document's store. The CosArray functions pass through Access, which resolves the handle and
 * finds the record. The changing ones then keep three things in step: the index list, the owner of
 * the object stored or removed, and the changed marks up the container chain. They report a
 * failure and return false, while the Vq services below them check parameters and turn that false
 * into a raise. Making a record may move the record table, so a record pointer has to be fetched
 * again after any step that can make one.
 */
#include "core/cos/CVqCosObjArray.h"

#include <cstring>

#include "core/as/CVqLibError.h"
#include "core/as/VqServiceGuard.h"
#include "core/cos/CVqCosObj.h"
#include "core/cos/CVqCosObjReference.h"
#include "core/hft/VqServices.h"

namespace {

// Positions stay below this so that the list's size in bytes fits in 32 bits.
constexpr ASInt32 kMaxPosition = 0x3FFFFFFE;

// An array, resolved, with its record (made when missing). The record
// pointer is valid until the next record of the store is made.
struct ArrayAccess {
    // The array itself, never the reference it was reached through, so owners and changed marks
    // are set on the real container.
    CosObj array;
    CVqCosManagement* store = nullptr;
    CosListRecord* record = nullptr;
};

// Resolves the handle, then follows the element's value word to its list record. A value of 0
// means that no list exists yet; one is made here even for a read, so an untouched array simply
// has a count of 0.
bool Access(CosObj obj, const char* resolveMessage, ArrayAccess* out)
{
    CosElement* element = CosObjTypedElement(obj, CosTypeBit(CosArray), resolveMessage,
                                             "This cos object is not array type.", kVqErrCosExpectedArray, &out->array);
    if (!element)
        return false;
    out->store = CosDocStore(out->array.doc);
    if (element->value == 0) {
        const ASUns32 slot = out->store->NewListRecord();
        if (slot == 0) {
            VQ_REPORT_PREVIOUS("Cannot allocate data to hold array.");
            return false;
        }
        // The element stays at its address while the record table may move, so writing through
        // this pointer after NewListRecord is sound.
        element->value = slot;
    }
    out->record = out->store->GetListRecord(element->value);
    return out->record != nullptr;
}

// Room for `count` entries; entries past the current count are zero.
bool Reserve(ArrayAccess& a, ASUns32 count)
{
    CosListRecord& r = *a.record;
    if (count <= r.capacity) {
        // Slots past the count can hold old indexes, because a removal shifts entries down without
        // clearing the last one. With 5, 7, 9 and the first removed, the slots read 7, 9, 9 with
        // count 2; a put at position 3 would bring the stale 9 back at position 2 if it were not
        // cleared here.
        if (count > r.count)
            std::memset(r.items + r.count, 0, (count - r.count) * sizeof(ASUns32));
        return true;
    }
    // Grow geometrically: building an array entry by entry costs amortised
    // constant time per entry.
    std::size_t wanted = r.capacity ? r.capacity : 4;
    // From capacity 4, a request for 9 entries doubles to 8 and then 16, so 64 bytes are asked
    // for.
    while (wanted < count)
        wanted *= 2;
    std::size_t granted = 0;
    void* moved = a.store->ResizeData(r.items, static_cast<std::size_t>(r.capacity) * sizeof(ASUns32),
                                      static_cast<std::size_t>(r.count) * sizeof(ASUns32), wanted * sizeof(ASUns32),
                                      &granted);
    if (!moved)
        return false;
    r.items = static_cast<ASUns32*>(moved);
    // Capacity follows what was granted, which may differ from what was asked. The count is left
    // to the caller, so a later failure leaves the list as long as it was.
    r.capacity = static_cast<ASUns32>(granted / sizeof(ASUns32));
    return true;
}

// What the array stores for `value`: the value itself, or a new reference
// element when the value is a reference that something holds already. The
// stored object is then contained by the array.
bool TakeValue(CosObj array, CosObj value, CosObj* stored)
{
    *stored = value;
    // The reference services raise, whereas this layer answers with false, so their exceptions are
    // turned into a report here.
    try {
        CosType type = CosNull;
        if (!CosObjGetOwnType(value, &type)) {
            VQ_REPORT_PREVIOUS("Cannot put new item to array object, due cannot set owner of inserted object.");
            return false;
        }
        // An anchor has owner -1, which also counts as held. Storing an indirect object therefore
        // puts a fresh reference with the same number and generation into the array and leaves the
        // anchor alone.
        if (type == CosReference && CosObjGetElement(value)->owner != 0) {
            ASUns32 number = 0;
            ASUns32 generation = 0;
            VqCosReferenceValue(value, &number, &generation);
            *stored = VqCosNewReference(array.doc, number, static_cast<ASUns16>(generation));
        }
    } catch (const CVqException&) {
        VQ_REPORT("Cannot put new item to array object, due cannot set owner of inserted object.",
                  VqASGetLastErrorCode(), 0);
        return false;
    }
    // Any other value that already has a container is refused here, as is one that would close an
    // owner chain into a cycle.
    if (!CosObjSetOwner(*stored, array)) {
        VQ_REPORT_PREVIOUS("Cannot put new item to array object, due cannot set owner of inserted object.");
        return false;
    }
    return true;
}

// Index 0 marks a gap. It must become the true null object, since a handle of 0 with a document
// fails every look-up.
CosObj ItemOf(CosObj array, ASUns32 index) { return index == 0 ? CosObj{} : CosObj{index, array.doc}; }

}  // namespace

// Reading may make the list record through Access, but it does not mark the array changed.
ASBool CosArrayGet(CosObj array, ASInt32 index, CosObj* item)
{
    ArrayAccess a;
    if (!Access(array, "Cannot get item from array object, due the preview error.", &a))
        return false;
    // The sign is tested before the cast; -1 would otherwise turn into a huge unsigned position.
    if (index < 0 || static_cast<ASUns32>(index) >= a.record->count) {
        VQ_REPORT("Index to array is out of bounds.", kVqErrCosArrayOutOfBounds, 0);
        return false;
    }
    *item = ItemOf(a.array, a.record->items[index]);
    return true;
}

// The new item is contained first and the old one released second, so a refused item leaves the
// existing entry in place.
ASBool CosArrayPut(CosObj array, ASInt32 index, CosObj item)
{
    ArrayAccess a;
    if (!Access(array, "Cannot put new item to array object, due the preview error.", &a))
        return false;
    // The highest position, 0x3FFFFFFE, needs 0x3FFFFFFF entries, which at 4 bytes each is
    // 0xFFFFFFFC bytes.
    if (index < 0 || index > kMaxPosition) {
        VQ_REPORT("Index to array is out of bounds.", kVqErrCosArrayOutOfBounds, 0);
        return false;
    }
    const auto position = static_cast<ASUns32>(index);
    if (position >= a.record->count && !Reserve(a, position + 1)) {
        VQ_REPORT_PREVIOUS("Cannot put new item to array object, due cannot reallocate memory to hold array.");
        return false;
    }
    CosObj stored;
    if (!TakeValue(a.array, item, &stored))
        return false;
    // Making a reference may have made a record: fetch it again.
    a.record = a.store->GetListRecord(CosObjGetElement(a.array)->value);
    if (position < a.record->count) {
        const CosObj old = ItemOf(a.array, a.record->items[position]);
        if (!CosObjSetOwner(old, CosObj{})) {
            VQ_REPORT_PREVIOUS("Cannot put new item to array object, due cannot reset owner of old object.");
            // The old object keeps its place, so the new one must be let go again or it would name
            // a container that does not list it.
            CosObjSetOwner(stored, CosObj{});
            return false;
        }
    }
    a.record->items[position] = stored.id;
    // With count 2 and a put at position 5, slots 2 to 4 stay 0 and read as null objects, and the
    // count becomes 6.
    if (position >= a.record->count)
        a.record->count = position + 1;
    return CosObjMarkChanged(a.array);
}

ASBool CosArrayInsert(CosObj array, ASInt32 index, CosObj item)
{
    ArrayAccess a;
    if (!Access(array, "Cannot insert new item to array object, due the preview error.", &a))
        return false;
    if (index < 0) {
        VQ_REPORT("Index to array is out of bounds.", kVqErrCosArrayOutOfBounds, 0);
        return false;
    }
    const ASUns32 count = a.record->count;
    const ASUns32 position = static_cast<ASUns32>(index) > count ? count : static_cast<ASUns32>(index);
    if (count >= static_cast<ASUns32>(kMaxPosition) || !Reserve(a, count + 1)) {
        VQ_REPORT_PREVIOUS("Cannot insert new item to array object, due cannot reallocate memory to hold array.");
        return false;
    }
    CosObj stored;
    if (!TakeValue(a.array, item, &stored))
        return false;
    // TakeValue may have made a record, so the reference below is bound only after this second
    // fetch.
    a.record = a.store->GetListRecord(CosObjGetElement(a.array)->value);
    CosListRecord& r = *a.record;
    // The ranges overlap, hence memmove. Inserting at position 1 of 3 moves two entries from slot
    // 1 to slot 2; an append moves none.
    std::memmove(r.items + position + 1, r.items + position, (r.count - position) * sizeof(ASUns32));
    r.items[position] = stored.id;
    ++r.count;
    return CosObjMarkChanged(a.array);
}

ASBool CosArrayRemoveNth(CosObj array, ASInt32 index)
{
    ArrayAccess a;
    if (!Access(array, "Cannot remove item from array object, due the preview error.", &a))
        return false;
    CosListRecord& r = *a.record;
    if (index < 0 || static_cast<ASUns32>(index) >= r.count) {
        VQ_REPORT("Index to array is out of bounds.", kVqErrCosArrayOutOfBounds, 0);
        return false;
    }
    const auto position = static_cast<ASUns32>(index);
    // Detaching comes before the shift, so a refusal leaves the list untouched. Once detached, the
    // object has no container and can be put into another one.
    if (!CosObjSetOwner(ItemOf(a.array, r.items[position]), CosObj{})) {
        VQ_REPORT_PREVIOUS("Cannot remove item from array object, due cannot remove owner of holded object.");
        return false;
    }
    // Removing position 1 of 4 moves two entries down by one slot; removing the last moves none.
    std::memmove(r.items + position, r.items + position + 1, (r.count - position - 1) * sizeof(ASUns32));
    --r.count;
    return CosObjMarkChanged(a.array);
}

ASBool CosArrayLength(CosObj array, ASInt32* length)
{
    ArrayAccess a;
    if (!Access(array, "Cannot get length of array object, due the preview error.", &a))
        return false;
    *length = static_cast<ASInt32>(a.record->count);
    return true;
}

ASBool CosArrayEnum(CosObj array, CosObjEnumProc proc, void* clientData, ASBool* completed)
{
    ArrayAccess a;
    if (!Access(array, "Cannot enum array object, due the preview error.", &a))
        return false;
    // The slot number is kept instead of the record pointer, because it still finds the list after
    // the table has moved.
    const ASUns32 slot = CosObjGetElement(a.array)->value;
    // The count is read anew before every call: the procedure may change the
    // array, and may make records that move the record table.
    for (ASUns32 i = 0;; ++i) {
        const CosListRecord* r = a.store->GetListRecord(slot);
        if (!r || i >= r->count)
            break;
        // Being stopped by the procedure is a success with completed set to 0. If the procedure
        // removes the current item, the next one slides into its position and is passed over.
        if (!proc(ItemOf(a.array, r->items[i]), CosObj{}, clientData)) {
            *completed = 0;
            return true;
        }
    }
    *completed = 1;
    return true;
}

// Table services.

CosObj VqCosNewArray(CosDoc doc, ASBool indirect, ASInt32 /*unused*/)
{
    return VQ_SERVICE("VqCosNewArray", [&]() -> CosObj {
        if (!CosDocStore(doc))
            VQ_COS_BAD_INPUT("Bad parameter in method VqCosNewArray.", kVqErrBadParameter);
        return CosFinishNew(doc, indirect, CosNewDirect(doc, CosArray));
    });
}

CosObj VqCosArrayGet(CosObj array, ASInt32 index)
{
    return VQ_SERVICE("VqCosArrayGet", [&]() -> CosObj {
        CosObj item;
        if (!CosArrayGet(array, index, &item))
            CVqLibError::RaiseLast();
        return item;
    });
}

void VqCosArrayPut(CosObj array, ASInt32 index, CosObj item)
{
    VQ_SERVICE("VqCosArrayPut", [&]() {
        // An array stores only the element index and drops the document. An item of another
        // document would later be read as an unrelated element of this one, so only the null
        // object may differ.
        if (index < 0 || (item.doc != array.doc && !CosObjIsNull(item)))
            VQ_COS_BAD_INPUT("Bad parameter in method VqCosArrayPut.", kVqErrBadParameter);
        if (!CosArrayPut(array, index, item))
            CVqLibError::RaiseLast();
    });
}

void VqCosArrayInsert(CosObj array, ASInt32 index, CosObj item)
{
    VQ_SERVICE("VqCosArrayInsert", [&]() {
        if (index < 0 || (item.doc != array.doc && !CosObjIsNull(item)))
            VQ_COS_BAD_INPUT("Bad parameter in method VqCosArrayInsert.", kVqErrBadParameter);
        if (!CosArrayInsert(array, index, item))
            CVqLibError::RaiseLast();
    });
}

// Removes every item equal to the given one. Equality goes by own type, so a reference matches by
// number and generation and is not compared through the object it names.
void VqCosArrayRemove(CosObj array, CosObj item)
{
    VQ_SERVICE("VqCosArrayRemove", [&]() {
        if (item.doc != array.doc && !CosObjIsNull(item))
            VQ_COS_BAD_INPUT("Bad parameter in method VqCosArrayRemove.", kVqErrBadParameter);
        ASInt32 length = 0;
        if (!CosArrayLength(array, &length))
            CVqLibError::RaiseLast();
        // After a removal the same position holds the next item.
        for (ASInt32 i = 0; i < length;) {
            CosObj at;
            ASBool equal = 0;
            if (!CosArrayGet(array, i, &at) || !CosObjEqual(at, item, &equal))
                CVqLibError::RaiseLast();
            // Removing 1 from the list 1, 2, 1 takes position 0, steps over the 2 now standing
            // there, then takes position 1, leaving one item.
            if (!equal) {
                ++i;
                continue;
            }
            if (!CosArrayRemoveNth(array, i))
                CVqLibError::RaiseLast();
            --length;
        }
    });
}

ASInt32 VqCosArrayLength(CosObj array)
{
    return VQ_SERVICE("VqCosArrayLength", [&]() -> ASInt32 {
        ASInt32 length = 0;
        if (!CosArrayLength(array, &length))
            CVqLibError::RaiseLast();
        return length;
    });
}

void VqCosArrayRemoveNth(CosObj array, ASInt32 index)
{
    VQ_SERVICE("VqCosArrayRemoveNth", [&]() {
        if (index < 0)
            VQ_COS_BAD_INPUT("Bad parameter in method VqCosArrayRemoveNth.", kVqErrBadParameter);
        if (!CosArrayRemoveNth(array, index))
            CVqLibError::RaiseLast();
    });
}
