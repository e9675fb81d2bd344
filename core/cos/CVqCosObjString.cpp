/*
 * Keeps the bytes and flags of string objects in records of the document's store, through inner
 * functions that report and return false and table services that raise. A string element's value
 * is the slot of its record, which is made on first use. Reads go through CosStringGetValue, which
 * first replaces bytes still encrypted by their plain form, using the number and generation of the
 * object that holds the string. Setting a value reuses the record's block when it is large enough
 * and clears both flags. Pointers given out lead into the record, so they last only until the
 * bytes change.
 */
#include "core/cos/CVqCosObjString.h"

#include <cstring>
#include <string>
#include <vector>

#include "core/as/CVqAtomManagement.h"
#include "core/as/CVqLibError.h"
#include "core/as/VqServiceGuard.h"
#include "core/cos/CVqCosDoc.h"
#include "core/cos/CVqCosObj.h"
#include "core/cos/CVqCosObjDict.h"
#include "core/cos/CVqCosObjReference.h"
#include "core/cos/security/CVqSecurity.h"
#include "core/hft/VqServices.h"

namespace {

// CosObjTypedElement takes a set of accepted types; this set holds strings alone, so another type
// ends in kVqErrCosExpectedString.
constexpr ASUns32 kStrings = CosTypeBit(CosString);

// The record of a string element, made (empty) when it has none yet. The
// pointer is valid until the next record of the store is made.
CosStringRecord* StringRecordOf(CosObj target, CosElement* element)
{
    CVqCosManagement* store = CosDocStore(target.doc);
    if (!store)
        return nullptr;
    // Slot 0 stands for "no record", so a 0 from NewStringRecord can only mean failure. An element
    // without a record is a string whose value was not set yet, and it reads as empty.
    if (element->value == 0) {
        const ASUns32 slot = store->NewStringRecord();
        if (slot == 0) {
            VQ_REPORT_PREVIOUS("Cannot allocate data to hold string.");
            return nullptr;
        }
        element->value = slot;
    }
    return store->GetStringRecord(element->value);
}

// The number and generation of the indirect object that holds a string: the
// anchor at the top of its owner chain, or 0 when the string is in no
// indirect object (the trailer's strings, for one).
bool HoldingObject(CosObj string, ASUns32* number, ASUns32* generation)
{
    *number = 0;
    *generation = 0;
    // The climb asks for each element's own type and does not resolve references, because the
    // anchor it looks for is itself a reference element.
    CosObj at = string;
    CVqCosManagement* store = CosDocStore(string.doc);
    // A chain of distinct elements cannot be longer than the element count, so this limit ends the
    // climb even when owners form a loop; number and generation are then still 0.
    const ASUns32 limit = store ? store->GetElementCount() : 0;
    for (ASUns32 steps = 0; steps <= limit; ++steps) {
        CosType type = CosNull;
        if (!CosObjGetOwnType(at, &type))
            return false;
        if (type == CosNull)
            return true;
        if (type == CosReference)
            return CosReferenceGetValue(at, number, generation);
        if (!CosObjGetOwner(at, &at))
            return false;
    }
    return true;
}

}  // namespace

// Settles the encrypted flag in two steps: first whether the string was encrypted at all, then the
// decryption. The flag is cleared only when a step succeeds, so after a failed read the bytes are
// still known to be encrypted and a later call tries again.
ASBool CosStringGetValue(CosObj obj, const char** bytes, ASInt32* length)
{
    CosObj target;
    CosElement* element = CosObjTypedElement(obj, kStrings, "Cannot get value from string object, due the preview error.",
                                             "This cos object is not string type.", kVqErrCosExpectedString, &target);
    if (!element)
        return false;
    CosStringRecord* record = StringRecordOf(target, element);
    if (!record)
        return false;
    if (record->encrypted) {
        ASUns32 number = 0;
        ASUns32 generation = 0;
        if (!HoldingObject(target, &number, &generation)) {
            VQ_REPORT("Exception during find out major and minor number", 0, 0);
            return false;
        }
        // Strings outside indirect objects and those of the encryption
        // dictionary were never encrypted.
        if (number == 0 || number == target.doc->GetEncryptObjectNumber())
            record->encrypted = 0;
    }
    if (record->encrypted) {
        // Decryption belongs to the document's security handler; a document
        // without one cannot give these bytes out as plain text. The plain
        // bytes replace the stored ones (never longer), once.
        CVqSecurity* handler = target.doc->GetSecurity();
        if (!handler) {
            VQ_REPORT("Cannot get value from string object, due the document has no security handler.",
                      kVqErrInternalError, 0);
            return false;
        }
        // With any other flag value the stored bytes are taken as they are and only the mark is
        // dropped.
        if (handler->GetDecryptFlag() == 1) {
            // Without the document's key the bytes would come out as noise.
            if (!handler->OpensContent()) {
                VQ_REPORT("Cannot get value from string object, due the document was opened without its password.",
                          kVqErrPDNeedsAuthentication, 0);
                return false;
            }
            ASUns32 number = 0;
            ASUns32 generation = 0;
            HoldingObject(target, &number, &generation);
            // Decrypting into a separate buffer leaves the record untouched on failure. The result
            // is copied back into the same block, so one longer than the stored bytes is refused
            // before it could run past the end.
            std::vector<ASUns8> plain;
            if (!handler->DecryptObjectData(number, generation, record->bytes, record->length, plain) ||
                plain.size() > static_cast<std::size_t>(record->length)) {
                VQ_REPORT_PREVIOUS("Cannot get value from string object, due cannot decrypt it.");
                return false;
            }
            if (!plain.empty())
                std::memcpy(record->bytes, plain.data(), plain.size());
            // Only the length shrinks. The capacity stays that of the block, so CosStringSetValue
            // can still use all of it.
            record->length = static_cast<ASInt32>(plain.size());
        }
        record->encrypted = 0;
    }
    *bytes = record->bytes ? reinterpret_cast<const char*>(record->bytes) : "";
    *length = record->length;
    return true;
}

// Until the new bytes are copied, a failure leaves the old bytes, length and flags in place. A
// length of 0 keeps the block for a later value.
ASBool CosStringSetValue(CosObj obj, const char* bytes, ASInt32 length)
{
    if (length < 0 || (length > 0 && !bytes)) {
        VQ_REPORT("Cannot set new value to string object, due bad parameter.", kVqErrBadParameter, 0);
        return false;
    }
    CosObj target;
    CosElement* element = CosObjTypedElement(obj, kStrings, "Cannot set value to string object, due the preview error.",
                                             "This cos object is not string type.", kVqErrCosExpectedString, &target);
    if (!element)
        return false;
    CosStringRecord* record = StringRecordOf(target, element);
    if (!record)
        return false;
    CVqCosManagement* store = CosDocStore(target.doc);
    const auto newLength = static_cast<std::size_t>(length);
    // The new bytes may lie in the old block (a string set from its own
    // value): a resize may move and recycle that block.
    std::string aliased;
    const char* source = bytes;
    const char* block = reinterpret_cast<const char*>(record->bytes);
    // Only the start of the new bytes matters here: with a block of 16 bytes at address 1000, a
    // source at 1000 to 1015 is copied aside first.
    if (block && bytes >= block && bytes < block + record->capacity) {
        aliased.assign(bytes, newLength);
        source = aliased.data();
    }
    if (newLength > record->capacity) {
        std::size_t granted = 0;
        // The new block is taken before the old one is given back, so the string keeps its value
        // when the allocation fails.
        void* moved = store->AllocData(newLength, &granted);
        if (!moved) {
            VQ_REPORT_PREVIOUS("Cannot set new value to string object, due cannot allocate memory to hold string.");
            return false;
        }
        store->ReleaseData(record->bytes, record->capacity);
        record->bytes = static_cast<ASUns8*>(moved);
        // The store may grant more than was asked. Keeping the granted size lets later values up
        // to that size reuse the block, and it is the size handed to ReleaseData.
        record->capacity = static_cast<ASUns32>(granted);
    }
    if (newLength > 0)
        std::memmove(record->bytes, source, newLength);
    record->length = length;
    // Both flags described the old bytes. A caller who wants hex form must therefore set the hex
    // flag after the value, not before it.
    record->hex = 0;
    record->encrypted = 0;
    return CosObjMarkChanged(target);
}

// Looks at the record alone: encrypted bytes stay encrypted, and no security handler is needed.
ASBool CosStringGetHexFlag(CosObj obj, ASBool* hex)
{
    CosObj target;
    CosElement* element =
        CosObjTypedElement(obj, kStrings, "Cannot get hex flag from string object, due the preview error.",
                           "This cos object is not string type.", kVqErrCosExpectedString, &target);
    if (!element)
        return false;
    const CosStringRecord* record = StringRecordOf(target, element);
    if (!record)
        return false;
    *hex = record->hex;
    return true;
}

ASBool CosStringSetHexFlag(CosObj obj, ASBool hex)
{
    CosObj target;
    CosElement* element = CosObjTypedElement(obj, kStrings, "Cannot set hex flag to string object, due the preview error.",
                                             "This cos object is not string type.", kVqErrCosExpectedString, &target);
    if (!element)
        return false;
    CosStringRecord* record = StringRecordOf(target, element);
    if (!record)
        return false;
    record->hex = hex;
    return CosObjMarkChanged(target);
}

// Changes the mark and never the bytes. Set on plain bytes, it would make the next
// CosStringGetValue try to decrypt them.
ASBool CosStringSetEncrypted(CosObj obj, ASBool encrypted)
{
    CosObj target;
    CosElement* element = CosObjTypedElement(obj, kStrings, "Cannot set value to string object, due the preview error.",
                                             "This cos object is not string type.", kVqErrCosExpectedString, &target);
    if (!element)
        return false;
    CosStringRecord* record = StringRecordOf(target, element);
    if (!record)
        return false;
    record->encrypted = encrypted;
    return CosObjMarkChanged(target);
}

// Climbs from the string to its direct owner, which must be a dictionary; a string that is an
// indirect object of its own has its anchor as owner and does not qualify. The owner must be set
// already, so the parser asks only once the dictionary is built.
bool CosStringIsSignatureContents(CosObj string)
{
    CosType type = CosNull;
    CosObj dict;
    if (!CosObjGetOwnType(string, &type) || type != CosString || !CosObjGetOwner(string, &dict) ||
        !CosObjGetOwnType(dict, &type) || type != CosDict)
        return false;
    CosObj contents;
    // Comparing ids rules out a string that the same dictionary holds under another key.
    if (!CosDictGet(dict, VqAtom(VqPredefinedAtom::Contents), &contents) || contents.id != string.id)
        return false;
    // Names never read are not interned, and no dictionary can hold them.
    CVqAtomManagement& atoms = CVqAtomManagement::Instance();
    CosObj kind;
    if (!CosDictGet(dict, VqAtom(VqPredefinedAtom::Type), &kind))
        return false;
    if (CosObjIsNull(kind)) {
        // Type is optional for a signature; its ByteRange marks it then.
        ASAtom byteRange = ASAtomNull;
        ASBool known = 0;
        return atoms.ExistsForString("ByteRange", &byteRange) && CosDictKnown(dict, byteRange, &known) && known;
    }
    if (!CosObjGetOwnType(kind, &type) || type != CosName)
        return false;
    // A name element's value is its atom, so the comparisons below need no text.
    const auto name = static_cast<ASAtom>(CosObjGetElement(kind)->value);
    ASAtom sig = ASAtomNull;
    ASAtom stamp = ASAtomNull;
    return (atoms.ExistsForString("Sig", &sig) && name == sig) ||
           (atoms.ExistsForString("DocTimeStamp", &stamp) && name == stamp);
}

// Table services.

CosObj VqCosNewString(CosDoc doc, ASBool indirect, const char* bytes, ASInt32 length)
{
    return VQ_SERVICE("VqCosNewString", [&]() -> CosObj {
        if (!CosDocStore(doc) || length < 0 || (length > 0 && !bytes))
            VQ_COS_BAD_INPUT("Bad parameter in method VqCosNewString.", kVqErrBadParameter);
        const CosObj obj = CosNewDirect(doc, CosString);
        // The string gets its value while still direct, so CosFinishNew receives a complete
        // object.
        if (!CosStringSetValue(obj, bytes, length))
            CVqLibError::RaiseLast();
        return CosFinishNew(doc, indirect, obj);
    });
}

// The bytes have no terminator, so callers must go by the length. They belong to the record;
// VqCosStringValueCopy gives a copy that outlives a change of the string.
const char* VqCosStringValue(CosObj obj, ASInt32* length)
{
    return VQ_SERVICE("VqCosStringValue", [&]() -> const char* {
        if (!length)
            VQ_COS_BAD_INPUT("Bad parameter in method VqCosStringValue.", kVqErrBadParameter);
        const char* bytes = nullptr;
        if (!CosStringGetValue(obj, &bytes, length))
            CVqLibError::RaiseLast();
        return bytes;
    });
}

void VqCosStringSetHexFlag(CosObj obj, ASBool hex)
{
    VQ_SERVICE("VqCosStringSetHexFlag", [&]() {
        if (!CosStringSetHexFlag(obj, hex))
            CVqLibError::RaiseLast();
    });
}

ASBool VqCosStringGetHexFlag(CosObj obj)
{
    return VQ_SERVICE("VqCosStringGetHexFlag", [&]() -> ASBool {
        ASBool hex = 0;
        if (!CosStringGetHexFlag(obj, &hex))
            CVqLibError::RaiseLast();
        return hex;
    });
}

// The block comes from VqASMemAlloc and belongs to the caller. Unlike in VqCosStringValue, length
// may be null here.
char* VqCosStringValueCopy(CosObj obj, ASInt32* length)
{
    return VQ_SERVICE("VqCosStringValueCopy", [&]() -> char* {
        const char* bytes = nullptr;
        ASInt32 size = 0;
        if (!CosStringGetValue(obj, &bytes, &size))
            CVqLibError::RaiseLast();
        // Two zero bytes follow the value, so it reads as narrow or wide text.
        auto* copy = static_cast<char*>(VqASMemAlloc(static_cast<ASSize_t>(size) + 2));
        if (!copy) {
            VQ_REPORT("Cannot copy value of string object, due cannot allocate memory.", kVqErrOutOfMemory, 0);
            VqRaise(kVqErrOutOfMemory);
        }
        if (size > 0)
            std::memcpy(copy, bytes, static_cast<std::size_t>(size));
        if (length)
            *length = size;
        return copy;
    });
}

char* VqCosStringValueSafe(CosObj obj, char* buffer, ASInt32 bufferSize, ASInt32* length)
{
    return VQ_SERVICE("VqCosStringValueSafe", [&]() -> char* {
        if (bufferSize < 0 || !length)
            VQ_COS_BAD_INPUT("Bad parameter in method VqCosStringValueSafe.", kVqErrBadParameter);
        const char* bytes = nullptr;
        ASInt32 size = 0;
        if (!CosStringGetValue(obj, &bytes, &size))
            CVqLibError::RaiseLast();
        *length = size;
        // A size of 0 promises a buffer that holds the whole value.
        if (buffer) {
            // A value of 10 bytes with a bufferSize of 4 copies 4 bytes but still gives a length
            // of 10, which is how a caller notices the cut. No terminator is written, and a null
            // buffer asks for the length only.
            const ASInt32 n = bufferSize > 0 && bufferSize < size ? bufferSize : size;
            if (n > 0)
                std::memcpy(buffer, bytes, static_cast<std::size_t>(n));
        }
        return buffer;
    });
}
