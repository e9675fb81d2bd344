#include "core/cos/CVqCosObjName.h"

#include <cstring>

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
    element->extra = 0;
    return CosObjMarkChanged(target);
}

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

bool CosNameSame(CVqCosManagement& storeA, const CosElement& a, CVqCosManagement& storeB, const CosElement& b)
{
    if (a.value != b.value)
        return false;
    if (static_cast<ASAtom>(a.value) != ASAtomNull)
        return true;
    return CosNameKeptBytes(storeA, a) == CosNameKeptBytes(storeB, b);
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

ASAtom VqCosNameValue(CosObj obj)
{
    return VQ_SERVICE("VqCosNameValue", [&]() -> ASAtom {
        ASAtom value = ASAtomNull;
        if (!CosNameGetValue(obj, &value))
            CVqLibError::RaiseLast();
        return value;
    });
}
