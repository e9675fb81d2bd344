/*
 * Makes, reads, changes and resolves reference objects, whose element holds the object number in
 * `value` and the generation in `extra`. Access goes through ReferenceElement, and resolving hands
 * both numbers to CosDocLoadObject for the reference's own document.
 */
#include "core/cos/CVqCosObjReference.h"

#include "core/as/CVqLibError.h"
#include "core/cos/CVqCosDoc.h"
#include "core/cos/CVqCosObj.h"

namespace {

// Takes the element of obj itself; CosObjTypedElement would follow the reference and give the
// object it names.
CosElement* ReferenceElement(CosObj obj)
{
    CosElement* element = CosObjGetElement(obj);
    if (!element) {
        VQ_REPORT_PREVIOUS("This cos object is not contained in cos manager.");
        return nullptr;
    }
    if (element->type != CosReference) {
        VQ_REPORT("This cos object is not reference type.", kVqErrCosExpectedIndirect, 0);
        return nullptr;
    }
    return element;
}

}  // namespace

ASBool CosReferenceGetValue(CosObj obj, ASUns32* number, ASUns32* generation)
{
    const CosElement* element = ReferenceElement(obj);
    if (!element)
        return false;
    *number = element->value;
    *generation = element->extra;
    return true;
}

ASBool CosReferenceSetValue(CosObj obj, ASUns32 number, ASUns16 generation)
{
    CosElement* element = ReferenceElement(obj);
    if (!element)
        return false;
    element->value = number;
    element->extra = generation;
    // Marks the reference itself as changed, not the object it names.
    return CosObjMarkChanged(obj);
}

ASBool CosReferenceGetDirect(CosObj obj, CosObj* direct)
{
    ASUns32 number = 0;
    ASUns32 generation = 0;
    if (!CosReferenceGetValue(obj, &number, &generation))
        return false;
    // The cast matches CosReferenceSetValue, which takes a generation of 16 bits.
    if (!CosDocLoadObject(obj.doc, number, static_cast<ASUns16>(generation), direct)) {
        VQ_REPORT_PREVIOUS("Cannot get direct object, due the preview error.");
        return false;
    }
    return true;
}

CosObj CosReferenceResolve(CosObj obj)
{
    CosObj direct;
    if (!CosReferenceGetDirect(obj, &direct))
        CVqLibError::RaiseLast();
    return direct;
}

// The number isn't looked up here, so a reference can be made before its object exists.
CosObj VqCosNewReference(CosDoc doc, ASUns32 number, ASUns16 generation)
{
    if (!CosDocStore(doc))
        VQ_COS_BAD_INPUT("Bad parameter in method VqCosNewReference.", kVqErrBadParameter);
    const CosObj obj = CosNewDirect(doc, CosReference);
    if (!CosReferenceSetValue(obj, number, generation))
        CVqLibError::RaiseLast();
    return obj;
}

void VqCosReferenceValue(CosObj obj, ASUns32* number, ASUns32* generation)
{
    // Both pointers are needed, as the getter writes through each without a test.
    if (!number || !generation)
        VQ_COS_BAD_INPUT("Bad parameter in method VqCosReferenceValue.", kVqErrBadParameter);
    if (!CosReferenceGetValue(obj, number, generation))
        CVqLibError::RaiseLast();
}
