/*
 * Makes, reads and compares name objects, whose element holds either an atom in `value` or
 * ASAtomNull there and a string record's slot in `extra`. CosNewNameFromBytes tries CosNameAtomFor
 * first and falls back on CosNameKeepBytes, so a reader must look at the atom before the slot, as
 * CosNameGetBytes does. The VqCos functions wrap these as services that raise on failure.
 */
#include "core/cos/CVqCosObjName.h"

#include <cstring>

#include "core/as/CVqAtomManagement.h"
#include "core/as/CVqLibError.h"
#include "core/as/VqServiceGuard.h"
#include "core/cos/CVqCosManagement.h"
#include "core/cos/CVqCosObj.h"
#include "core/hft/VqServices.h"

ASBool CosNameGetValue(CosObj obj, ASAtom* value)
{
    CosObj target;
    const CosElement* element =
        CosObjTypedElement(obj, CosTypeBit(CosName), "Cannot get value from name object, due the preview error.",
                           "This cos object is not name type.", kVqErrCosExpectedName, &target);
    if (!element)
        return false;
    *value = static_cast<ASAtom>(element->value);
    return true;
}

ASBool CosNameSetValue(CosObj obj, ASAtom value)
{
    CosObj target;
    CosElement* element =
        CosObjTypedElement(obj, CosTypeBit(CosName), "Cannot set value to name object, due the preview error.",
                           "This cos object is not name type.", kVqErrCosExpectedName, &target);
    if (!element)
        return false;
    element->value = value;
    // Clearing the slot keeps the two forms apart. It also means that bytes must be kept after the
    // atom is set, never before.
    element->extra = 0;
    return CosObjMarkChanged(target);
}

// The element is written last, once the slot and the block are both there, so a failure leaves it
// as it was. An empty name gets a record with a null block and length 0. The bytes are stored
// without a terminating NUL, so the record's length is what bounds them.
bool CosNameKeepBytes(CVqCosManagement& store, CosElement* element, const char* bytes, std::size_t length)
{
    const ASUns32 slot = store.NewStringRecord();
    if (slot == 0)
        return false;
    void* block = nullptr;
    std::size_t granted = 0;
    if (length > 0) {
        block = store.AllocData(length, &granted);
        if (!block)
            return false;
        std::memcpy(block, bytes, length);
    }
    CosStringRecord* r = store.GetStringRecord(slot);
    r->bytes = static_cast<ASUns8*>(block);
    r->length = static_cast<ASInt32>(length);
    r->capacity = static_cast<ASUns32>(granted);
    r->hex = 0;
    r->encrypted = 0;
    element->value = ASAtomNull;
    element->extra = slot;
    return true;
}

std::string_view CosNameKeptBytes(CVqCosManagement& store, const CosElement& element)
{
    if (element.type != CosName || static_cast<ASAtom>(element.value) != ASAtomNull || element.extra == 0)
        return {};
    const CosStringRecord* r = store.GetStringRecord(element.extra);
    if (!r || !r->bytes || r->length <= 0)
        return {};
    return {reinterpret_cast<const char*>(r->bytes), static_cast<std::size_t>(r->length)};
}

// Slots can't be compared, since they belong to their own stores and the same bytes may lie in
// different ones. So unequal atoms settle it, an equal real atom settles it too, and only two
// names without atoms have their bytes compared.
bool CosNameSame(CVqCosManagement& storeA, const CosElement& a, CVqCosManagement& storeB, const CosElement& b)
{
    if (a.value != b.value)
        return false;
    if (static_cast<ASAtom>(a.value) != ASAtomNull)
        return true;
    return CosNameKeptBytes(storeA, a) == CosNameKeptBytes(storeB, b);
}

ASBool CosNameGetBytes(CosObj obj, std::string_view* bytes)
{
    CosObj target;
    const CosElement* element =
        CosObjTypedElement(obj, CosTypeBit(CosName), "Cannot get value from name object, due the preview error.",
                           "This cos object is not name type.", kVqErrCosExpectedName, &target);
    if (!element)
        return false;
    // The slot means something only in the store of the document holding the resolved name, hence
    // target.doc below.
    const auto atom = static_cast<ASAtom>(element->value);
    *bytes = atom != ASAtomNull ? CVqAtomManagement::Instance().Name(atom)
                                : CosNameKeptBytes(*CosDocStore(target.doc), *element);
    return true;
}

ASAtom CosNameAtomFor(std::string_view bytes)
{
    // The length test also guards the buffer below, which has room for the longest name and its
    // NUL. A NUL inside would end the C string early, so that the bytes A, NUL, B would be
    // interned as A.
    if (bytes.size() > CVqAtomManagement::kMaxNameLength || bytes.find('\0') != std::string_view::npos)
        return ASAtomNull;
    char text[CVqAtomManagement::kMaxNameLength + 1];
    std::memcpy(text, bytes.data(), bytes.size());
    text[bytes.size()] = '\0';
    return CVqAtomManagement::Instance().FromString(text);
}

CosObj CosNewNameFromBytes(CosDoc doc, ASBool indirect, std::string_view bytes)
{
    if (!CosDocStore(doc))
        VQ_COS_BAD_INPUT("Bad parameter in method VqCosNewNameFromBytes.", kVqErrBadParameter);
    const ASAtom atom = CosNameAtomFor(bytes);
    const CosObj obj = CosNewDirect(doc, CosName);
    if (!CosNameSetValue(obj, atom))
        CVqLibError::RaiseLast();
    // Runs after CosNameSetValue, which zeroes `extra` and would drop the slot set here.
    if (atom == ASAtomNull && !CosNameKeepBytes(*CosDocStore(doc), CosObjGetElement(obj), bytes.data(), bytes.size()))
        CVqLibError::RaiseLast();
    return CosFinishNew(doc, indirect, obj);
}

CosObj VqCosNewName(CosDoc doc, ASBool indirect, ASAtom value)
{
    return VQ_SERVICE("VqCosNewName", [&]() -> CosObj {
        if (!CosDocStore(doc))
            VQ_COS_BAD_INPUT("Bad parameter in method VqCosNewName.", kVqErrBadParameter);
        const CosObj obj = CosNewDirect(doc, CosName);
        if (!CosNameSetValue(obj, value))
            CVqLibError::RaiseLast();
        return CosFinishNew(doc, indirect, obj);
    });
}

// A name that keeps its bytes returns ASAtomNull without raising, so that result doesn't mean
// failure; VqCosNameGetBytes gives its text.
ASAtom VqCosNameValue(CosObj obj)
{
    return VQ_SERVICE("VqCosNameValue", [&]() -> ASAtom {
        ASAtom value = ASAtomNull;
        if (!CosNameGetValue(obj, &value))
            CVqLibError::RaiseLast();
        return value;
    });
}

CosObj VqCosNewNameFromBytes(CosDoc doc, ASBool indirect, const char* bytes, ASInt32 length)
{
    return VQ_SERVICE("VqCosNewNameFromBytes", [&]() -> CosObj {
        // Length 0 is accepted and makes an empty name, but the pointer must not be null even
        // then.
        if (!bytes || length < 0)
            VQ_BAD_PARAM("VqCosNewNameFromBytes");
        return CosNewNameFromBytes(doc, indirect, std::string_view(bytes, static_cast<std::size_t>(length)));
    });
}

// Kept bytes have no NUL after them, so the caller must go by *length and not treat the result as
// a C string.
const char* VqCosNameGetBytes(CosObj obj, ASInt32* length)
{
    return VQ_SERVICE("VqCosNameGetBytes", [&]() -> const char* {
        if (!length)
            VQ_BAD_PARAM("VqCosNameGetBytes");
        std::string_view bytes;
        if (!CosNameGetBytes(obj, &bytes))
            CVqLibError::RaiseLast();
        *length = static_cast<ASInt32>(bytes.size());
        // Never null, so a caller may take the pointer as it is.
        return bytes.empty() ? "" : bytes.data();
    });
}
