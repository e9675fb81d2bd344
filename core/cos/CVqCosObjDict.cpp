/*
 * Implements dictionaries as a flat list of index pairs, a name element followed by its value,
 * searched from the front. Access resolves the handle and finds the list, Find locates a key, and
 * Put and RemoveEntryAt change the entries together with the owners of key and value and the
 * changed marks. Keys are compared by atom, and names that have no atom by their bytes. Storing a
 * direct null value removes the entry. The Vq services first pass their object through DictOf, so
 * that a stream stands for its attribute dictionary, and raise where the inner functions return
 * false.
 */
#include "core/cos/CVqCosObjDict.h"

#include <cstring>
#include <string>

#include "core/as/CVqAtomManagement.h"
#include "core/as/CVqLibError.h"
#include "core/as/VqServiceGuard.h"
#include "core/cos/CVqCosObj.h"
#include "core/cos/CVqCosObjName.h"
#include "core/cos/CVqCosObjReference.h"
#include "core/hft/VqServices.h"

namespace {

// A dictionary, resolved, with its record (made when missing). Entries are
// (key index, value index) pairs. The record pointer is valid until the next
// record of the store is made.
struct DictAccess {
    CosObj dict;
    CVqCosManagement* store = nullptr;
    // Kept beside the pointer because the number still finds the list after the record table has
    // moved.
    ASUns32 slot = 0;
    CosListRecord* record = nullptr;

    // Has to be called after any step that may make a record, such as creating a key name or a
    // reference, before the record is used again.
    CosListRecord* Refresh() { return record = store->GetListRecord(slot); }
};

bool Access(CosObj obj, const char* resolveMessage, DictAccess* out)
{
    CosElement* element = CosObjTypedElement(obj, CosTypeBit(CosDict), resolveMessage,
                                             "This cos object is not dictionary type.", kVqErrCosExpectedDict,
                                             &out->dict);
    if (!element)
        return false;
    out->store = CosDocStore(out->dict.doc);
    // A value word of 0 means no entry list exists yet. It is made here for reads too, which gives
    // an empty dictionary instead of an error.
    if (element->value == 0) {
        const ASUns32 slot = out->store->NewListRecord();
        if (slot == 0) {
            VQ_REPORT_PREVIOUS("Cannot allocate data to hold dictionary.");
            return false;
        }
        element->value = slot;
    }
    out->slot = element->value;
    return out->Refresh() != nullptr;
}

// The position of `key` among the entries, by atom; -1 when absent. A name
// without an atom matches by its bytes: `keyElement` (of `keyStore`) then
// names it.
bool Find(DictAccess& d, ASAtom key, ASInt32* index, const CosElement* keyElement = nullptr,
          CVqCosManagement* keyStore = nullptr)
{
    *index = -1;
    const CosListRecord& r = *d.record;
    for (ASUns32 i = 0; i < r.count; ++i) {
        // The key of entry i sits at word 2 * i and its value at the word after it, so entry 3
        // uses words 6 and 7.
        const CosElement* name = d.store->GetElement(r.items[2 * i]);
        // A key that is not a name fails the whole search when it is reached; a match in an
        // earlier entry returns before that.
        if (!name || name->type != CosName) {
            VQ_REPORT("Cannot find index based on key to dictionary object, due cannot get value from key.",
                      kVqErrCosSyntaxError, 0);
            return false;
        }
        bool same = static_cast<ASAtom>(name->value) == key;
        // All names without an atom share ASAtomNull, so equal atoms prove nothing here. With a
        // key element the bytes decide; without one, only a name that keeps no bytes matches.
        if (same && key == ASAtomNull)
            same = keyElement ? CosNameSame(*d.store, *name, *keyStore, *keyElement)
                              : CosNameKeptBytes(*d.store, *name).empty();
        if (same) {
            *index = static_cast<ASInt32>(i);
            return true;
        }
    }
    return true;
}

// Room for one more entry.
bool ReserveEntry(DictAccess& d)
{
    CosListRecord& r = *d.record;
    // Capacity is counted in words, two for each entry. With 4 entries in 8 words, the next needs
    // 10, and doubling asks for 16.
    const std::size_t neededWords = 2 * (static_cast<std::size_t>(r.count) + 1);
    if (neededWords <= r.capacity)
        return true;
    std::size_t wanted = r.capacity ? r.capacity : 8;
    while (wanted < neededWords)
        wanted *= 2;
    std::size_t granted = 0;
    void* moved = d.store->ResizeData(r.items, static_cast<std::size_t>(r.capacity) * sizeof(ASUns32),
                                      2 * static_cast<std::size_t>(r.count) * sizeof(ASUns32),
                                      wanted * sizeof(ASUns32), &granted);
    if (!moved) {
        VQ_REPORT_PREVIOUS("Cannot put value to dictionary, due cannot reallocate memory to hold dictionary.");
        return false;
    }
    r.items = static_cast<ASUns32*>(moved);
    r.capacity = static_cast<ASUns32>(granted / sizeof(ASUns32));
    return true;
}

// What the dictionary stores for `value`: the value itself, or a new
// reference element when the value is a reference something holds already.
// The stored object is then contained by the dictionary.
bool TakeDictValue(CosObj dict, CosObj value, CosObj* stored)
{
    *stored = value;
    try {
        const CosElement* element = CosObjGetElement(value);
        // An anchor's owner of -1 counts as held, so putting an indirect object stores a new
        // reference to it and leaves the anchor as it is. A reference without an owner is stored
        // itself.
        if (element && element->type == CosReference && element->owner != 0) {
            ASUns32 number = 0;
            ASUns32 generation = 0;
            VqCosReferenceValue(value, &number, &generation);
            *stored = VqCosNewReference(dict.doc, number, static_cast<ASUns16>(generation));
        }
    } catch (const CVqException&) {
        VQ_REPORT("Cannot put new item to dictionary object, due cannot set owner of inserted object.",
                  VqASGetLastErrorCode(), 0);
        return false;
    }
    if (!CosObjSetOwner(*stored, dict)) {
        VQ_REPORT_PREVIOUS("Cannot put new item to dictionary object, due cannot set owner of inserted object.");
        return false;
    }
    return true;
}

// Declared ahead because Put removes by position when a null value meets a key that has no atom.
bool RemoveEntryAt(DictAccess& d, ASInt32 index);

// The common body of the two puts. With `keyObject` null, a new key name
// object is made for `key` when the key is new.
bool Put(CosObj obj, ASAtom key, CosObj keyObject, CosObj value, const char* resolveMessage)
{
    DictAccess d;
    if (!Access(obj, resolveMessage, &d))
        return false;
    // References are not followed for this test, so a reference is stored as an entry even when
    // the object it names is null.
    CosType valueType = CosNull;
    if (!CosObjGetOwnType(value, &valueType)) {
        VQ_REPORT_PREVIOUS("Cannot put new item to dictionary object, due the preview error.");
        return false;
    }
    ASInt32 index = -1;
    const CosElement* keyElement = CosObjIsNull(keyObject) ? nullptr : CosObjGetElement(keyObject);
    // CosDictRemove knows the key by its atom alone, which is not enough for a name without one.
    // That case goes on to Find, which also gets the key element.
    if (valueType == CosNull && !(key == ASAtomNull && keyElement))
        return CosDictRemove(d.dict, key);
    if (!Find(d, key, &index, keyElement, keyElement ? CosDocStore(keyObject.doc) : nullptr)) {
        VQ_REPORT_PREVIOUS("Cannot put new item to dictionary object, due the preview error.");
        return false;
    }
    // Removing a key that is absent succeeds and marks nothing as changed.
    if (valueType == CosNull)
        return index < 0 || RemoveEntryAt(d, index);
    CosObj newKey;
    if (index < 0) {
        // Room is made before the key gets its owner, so a failure here leaves nothing to undo.
        if (!ReserveEntry(d))
            return false;
        if (CosObjIsNull(keyObject)) {
            try {
                newKey = VqCosNewName(d.dict.doc, 0, key);
            } catch (const CVqException&) {
                VQ_REPORT("Cannot put value to dictionary, due the preview error.", VqASGetLastErrorCode(), 0);
                return false;
            }
        } else {
            // The caller's key object is taken over only for a new entry. When the key is already
            // present, the stored name stays and the one passed in gets no owner.
            newKey = keyObject;
        }
        if (!CosObjSetOwner(newKey, d.dict)) {
            VQ_REPORT_PREVIOUS("Cannot put new item to dictionary object, due cannot set owner of inserted key.");
            return false;
        }
    }
    CosObj stored;
    if (!TakeDictValue(d.dict, value, &stored)) {
        // Only a new entry has given its key an owner in this call; the key of an existing entry
        // must keep the one it has.
        if (index < 0)
            CosObjSetOwner(newKey, CosObj{});
        return false;
    }
    // Making the key name or a reference may have moved the record table, so the pointer obtained
    // by Access cannot be used from here on.
    CosListRecord& r = *d.Refresh();
    if (index >= 0) {
        const CosObj old{r.items[2 * index + 1], d.dict.doc};
        // The old value is released only after the new one has been contained. If the release is
        // refused, the new value is detached again and the entry stays as it was.
        if (!CosObjSetOwner(old, CosObj{})) {
            VQ_REPORT_PREVIOUS("Cannot put new item to dictionary object, due cannot reset owner of old object.");
            CosObjSetOwner(stored, CosObj{});
            return false;
        }
        r.items[2 * index + 1] = stored.id;
    } else {
        r.items[2 * r.count] = newKey.id;
        r.items[2 * r.count + 1] = stored.id;
        // The count goes up after both words are written, so the list never includes a half-filled
        // pair.
        ++r.count;
    }
    return CosObjMarkChanged(d.dict);
}

}  // namespace

// The index is written only when the key is found; otherwise the caller's variable keeps its
// former content.
ASBool CosDictFindKey(CosObj dict, ASAtom key, ASInt32* index, ASBool* found)
{
    DictAccess d;
    if (!Access(dict, "Cannot find index based on key to dictionary object, due the preview error.", &d))
        return false;
    ASInt32 at = -1;
    if (!Find(d, key, &at))
        return false;
    *found = at >= 0;
    if (at >= 0)
        *index = at;
    return true;
}

// An absent key is a success that yields the null object. Put never stores a direct null, so the
// two cases need no telling apart.
ASBool CosDictGet(CosObj dict, ASAtom key, CosObj* value)
{
    DictAccess d;
    if (!Access(dict, "Cannot get item from dictionary object, due the preview error.", &d))
        return false;
    ASInt32 index = -1;
    if (!Find(d, key, &index)) {
        VQ_REPORT_PREVIOUS("Cannot get item from dictionary object, due the preview error.");
        return false;
    }
    *value = index < 0 ? CosObj{} : CosObj{d.record->items[2 * index + 1], d.dict.doc};
    return true;
}

ASBool CosDictGetByName(CosObj dict, std::string_view name, CosObj* value)
{
    ASAtom atom = ASAtomNull;
    // The atom table is asked with a terminated string, so a name holding a zero byte would be cut
    // short: A, zero, B would be looked up as plain A. Such names, and those too long for the
    // buffer, are compared by bytes further down.
    if (name.size() <= CVqAtomManagement::kMaxNameLength && name.find('\0') == std::string_view::npos) {
        // A name no atom was ever made for is no key of any dictionary.
        *value = CosObj{};
        char text[CVqAtomManagement::kMaxNameLength + 1];
        std::memcpy(text, name.data(), name.size());
        text[name.size()] = '\0';
        // Without an atom the answer is the null object and the dictionary is not examined, so a
        // handle of the wrong type is not reported in that case.
        return !CVqAtomManagement::Instance().ExistsForString(text, &atom) || CosDictGet(dict, atom, value);
    }
    DictAccess d;
    if (!Access(dict, "Cannot get item from dictionary object, due the preview error.", &d))
        return false;
    *value = CosObj{};
    const CosListRecord& r = *d.record;
    for (ASUns32 i = 0; i < r.count; ++i) {
        const CosElement* key = d.store->GetElement(r.items[2 * i]);
        // This walk skips a key that is not a name, where Find would fail.
        if (key && key->type == CosName && CosNameKeptBytes(*d.store, *key) == name) {
            *value = CosObj{r.items[2 * i + 1], d.dict.doc};
            break;
        }
    }
    return true;
}

ASBool CosDictPutByName(CosObj dict, std::string_view name, CosObj value)
{
    // A name that gets an atom takes the ordinary path. For the rest a name object is built from
    // the bytes and serves as the key itself, since an atom could not tell such names apart.
    const ASAtom atom = CosNameAtomFor(name);
    if (atom != ASAtomNull)
        return CosDictPut(dict, atom, value);
    CosObj key;
    try {
        key = CosNewNameFromBytes(dict.doc, 0, name);
    } catch (const CVqException&) {
        VQ_REPORT_PREVIOUS("Cannot put new item to dictionary object, due the preview error.");
        return false;
    }
    return CosDictPutKeyObject(dict, key, value);
}

ASBool CosDictKnown(CosObj dict, ASAtom key, ASBool* found)
{
    ASInt32 index = -1;
    if (!CosDictFindKey(dict, key, &index, found)) {
        VQ_REPORT_PREVIOUS(
            "Cannot determine if the value is presented in dictionary at the key, due the preview error.");
        return false;
    }
    return true;
}

ASBool CosDictPut(CosObj dict, ASAtom key, CosObj value)
{
    return Put(dict, key, CosObj{}, value, "Cannot put new item to dictionary object, due the preview error.");
}

// The key object becomes part of the dictionary when its name is new there, so it must not have a
// container yet; CosObjSetOwner refuses it otherwise.
ASBool CosDictPutKeyObject(CosObj dict, CosObj key, CosObj value)
{
    ASAtom atom = ASAtomNull;
    if (!CosNameGetValue(key, &atom)) {
        VQ_REPORT_PREVIOUS("Cannot remove item from dictionary, due the preview error.");
        return false;
    }
    return Put(dict, atom, key, value, "Cannot put new item to dictionary object, due the preview error.");
}

ASBool CosDictRemove(CosObj dict, ASAtom key)
{
    DictAccess d;
    if (!Access(dict, "Cannot remove item from dictionary object, due the preview error.", &d))
        return false;
    ASInt32 index = -1;
    if (!Find(d, key, &index)) {
        VQ_REPORT_PREVIOUS("Cannot remove item from dictionary object, due the preview error.");
        return false;
    }
    return index < 0 || RemoveEntryAt(d, index);
}

namespace {

// Detaches key and value, then closes the gap. The caller must pass a current record and an index
// that Find has just returned, because neither is checked here.
bool RemoveEntryAt(DictAccess& d, ASInt32 index)
{
    CosListRecord& r = *d.record;
    const CosObj keyObj{r.items[2 * index], d.dict.doc};
    const CosObj valueObj{r.items[2 * index + 1], d.dict.doc};
    if (!CosObjSetOwner(keyObj, CosObj{})) {
        VQ_REPORT_PREVIOUS(
            "Cannot remove item from dictionary object, due cannot, due cannot remove owner of holded key.");
        return false;
    }
    if (!CosObjSetOwner(valueObj, CosObj{})) {
        VQ_REPORT_PREVIOUS(
            "Cannot remove item from dictionary object, due cannot, due cannot remove owner of holded object.");
        // The entry stays in the list when its value cannot be released, so the key has to be
        // given back its owner.
        CosObjSetOwner(keyObj, d.dict);
        return false;
    }
    const auto position = static_cast<ASUns32>(index);
    // Removing entry 1 of 4 moves the two later pairs, 4 words, from word 4 to word 2. Removing
    // the last entry moves nothing.
    std::memmove(r.items + 2 * position, r.items + 2 * (position + 1),
                 2 * (r.count - position - 1) * sizeof(ASUns32));
    --r.count;
    return CosObjMarkChanged(d.dict);
}

}  // namespace

ASBool CosDictEnum(CosObj dict, CosObjEnumProc proc, void* clientData, ASBool* completed)
{
    DictAccess d;
    if (!Access(dict, "Cannot enum dictionary object, due the preview error.", &d))
        return false;
    // The count is read anew before every call: the procedure may change the
    // dictionary, and may make records that move the record table.
    for (ASUns32 i = 0;; ++i) {
        const CosListRecord* r = d.Refresh();
        if (!r || i >= r->count)
            break;
        // If the procedure removes the current entry, the next pair slides into its place and is
        // passed over; CosDictEntries, which takes the entries first, suits walks that change the
        // dictionary. A stop by the procedure still returns true, with completed set to 0.
        if (!proc(CosObj{r->items[2 * i], d.dict.doc}, CosObj{r->items[2 * i + 1], d.dict.doc}, clientData)) {
            *completed = 0;
            return true;
        }
    }
    *completed = 1;
    return true;
}

namespace {

// The dictionary a service works on: a stream's attribute dictionary when
// the object (or what it refers to) is a stream.
CosObj DictOf(CosObj obj)
{
    CosObj target;
    CosType type = CosNull;
    if (!CosObjResolve(obj, &target) || !CosObjGetOwnType(target, &type))
        CVqLibError::RaiseLast();
    // Anything but a stream goes back unresolved and unjudged. Access follows the reference again
    // later and reports a type that is not a dictionary.
    if (type != CosStream)
        return obj;
    CVqCosManagement* store = CosDocStore(target.doc);
    const CVqCosStreamRecord* record = store->GetStreamRecord(CosObjGetElement(target));
    return record ? record->dict : CosObj{};
}

}  // namespace

void VqCosDictPutEx(CosObj dict, CosObj key, CosObj value)
{
    // Entries hold only element indexes, so the document of a value is lost on storing. A value
    // from another document would then name an unrelated element of this one; the null object is
    // exempt because it has no document.
    if (value.doc != dict.doc && !CosObjIsNull(value))
        VQ_COS_BAD_INPUT("Bad parameter in method VqCosDictPutEx.", kVqErrBadParameter);
    CosType keyType = CosNull;
    // The own type is tested, so a reference to a name is refused as a key, and so is a name from
    // another document.
    if (key.doc != dict.doc || !CosObjGetOwnType(key, &keyType) || keyType != CosName)
        VQ_COS_BAD_INPUT("Bad parameter in method VqCosDictPutEx.", kVqErrBadParameter);
    if (!CosDictPutKeyObject(DictOf(dict), key, value))
        CVqLibError::RaiseLast();
}

// Table services.

CosObj VqCosNewDict(CosDoc doc, ASBool indirect, ASInt32 /*expectedEntries*/)
{
    return VQ_SERVICE("VqCosNewDict", [&]() -> CosObj {
        if (!CosDocStore(doc))
            VQ_COS_BAD_INPUT("Bad parameter in method VqCosNewDict.", kVqErrBadParameter);
        return CosFinishNew(doc, indirect, CosNewDirect(doc, CosDict));
    });
}

// Raises when the look-up fails, but not for an absent key, which gives the null object.
CosObj VqCosDictGet(CosObj dict, ASAtom key)
{
    return VQ_SERVICE("VqCosDictGet", [&]() -> CosObj {
        CosObj value;
        if (!CosDictGet(DictOf(dict), key, &value))
            CVqLibError::RaiseLast();
        return value;
    });
}

void VqCosDictPut(CosObj dict, ASAtom key, CosObj value)
{
    VQ_SERVICE("VqCosDictPut", [&]() {
        if (value.doc != dict.doc && !CosObjIsNull(value))
            VQ_COS_BAD_INPUT("Bad parameter in method VqCosDictPut.", kVqErrBadParameter);
        if (!CosDictPut(DictOf(dict), key, value))
            CVqLibError::RaiseLast();
    });
}

CosObj VqCosDictGetByName(CosObj dict, const char* name, ASInt32 length)
{
    return VQ_SERVICE("VqCosDictGetByName", [&]() -> CosObj {
        // The length is tested before it becomes a size; -1 would turn into the largest possible
        // length. The name is taken by length, so it may hold zero bytes and needs no terminator.
        if (!name || length < 0)
            VQ_BAD_PARAM("VqCosDictGetByName");
        CosObj value;
        if (!CosDictGetByName(DictOf(dict), std::string_view(name, static_cast<std::size_t>(length)), &value))
            CVqLibError::RaiseLast();
        return value;
    });
}

void VqCosDictPutByName(CosObj dict, const char* name, ASInt32 length, CosObj value)
{
    VQ_SERVICE("VqCosDictPutByName", [&]() {
        if (!name || length < 0)
            VQ_BAD_PARAM("VqCosDictPutByName");
        if (value.doc != dict.doc && !CosObjIsNull(value))
            VQ_COS_BAD_INPUT("Bad parameter in method VqCosDictPutByName.", kVqErrBadParameter);
        // A null value removes the entry of that name, as it does for the puts by atom.
        if (!CosDictPutByName(DictOf(dict), std::string_view(name, static_cast<std::size_t>(length)), value))
            CVqLibError::RaiseLast();
    });
}

// A key that is not present is no error: the call returns quietly and the dictionary is not marked
// changed.
void VqCosDictRemove(CosObj dict, ASAtom key)
{
    VQ_SERVICE("VqCosDictRemove", [&]() {
        if (!CosDictRemove(DictOf(dict), key))
            CVqLibError::RaiseLast();
    });
}

// The answer 0 means the search ran and found nothing; a search that could not be carried out
// raises instead.
ASBool VqCosDictKnown(CosObj dict, ASAtom key)
{
    return VQ_SERVICE("VqCosDictKnown", [&]() -> ASBool {
        ASBool found = 0;
        if (!CosDictKnown(DictOf(dict), key, &found))
            CVqLibError::RaiseLast();
        return found;
    });
}
