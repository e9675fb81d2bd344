/*
 * Keeps the tag and property dictionary of marked content and offers them as table services. A
 * service checks the element's type through BeginContainerOf, then hands the work to the element,
 * which keeps its data in a PDEMarkedContentInfo. The methods report a failure and return false,
 * and the services run them inside VQ_SERVICE.
 */
#include "core/pde/CVqPDEBeginContainer.h"

#include <new>

#include "core/as/CVqLibError.h"
#include "core/as/VqServiceGuard.h"
#include "core/cos/CVqCosObjName.h"
#include "core/hft/VqServices.h"

ASBool CVqPDEMarkedContent::SetMCTagBytes(std::string_view tag)
{
    SetMCTag(CosNameAtomFor(tag));
    // The bytes are kept in longTag only when no atom came back for them, so a reader should look
    // at the atom first.
    if (info_.tag != ASAtomNull)
        return true;
    try {
        info_.longTag.assign(tag);
    } catch (const std::bad_alloc&) {
        VQ_REPORT("Out of memory.", kVqErrOutOfMemory, 0);
        return false;
    }
    return true;
}

ASBool PDEMarkedContentInfo::SetContainerDict(const CosObj* dictionary, ASBool inlineFlag)
{
    SetPlaceDict(dictionary, inlineFlag);
    try {
        // A null object counts as no dictionary: whatever flag was passed, the content ends up
        // inline and without one. The comparison may throw, and the values stored by SetPlaceDict
        // then remain although the call fails.
        if (VqCosObjEqual(dict, VqCosNewNull())) {
            isInline = 1;
            hasDict = 0;
        }
    } catch (const CVqException&) {
        VQ_REPORT("Cannot set the Marked Content.", kVqErrPDEWrongType, 0);
        return false;
    }
    return true;
}

void PDEMarkedContentInfo::SetPlaceDict(const CosObj* dictionary, ASBool inlineFlag)
{
    isInline = inlineFlag;
    hasDict = dictionary ? 1 : 0;
    // The object is copied, so the caller's variable need not outlive the call.
    dict = dictionary ? *dictionary : CosObj{};
}

ASBool PDEMarkedContentInfo::GetDict(CosObj* dictionary, ASBool* inlineFlag) const
{
    // Either output may be null when the caller does not want it. The result, not the output
    // object, tells whether there is a dictionary.
    if (dictionary)
        *dictionary = dict;
    if (inlineFlag)
        *inlineFlag = isInline;
    return hasDict;
}

ASBool CVqPDEBeginContainer::Init(ASAtom tag, const CosObj* dictionary, ASBool inlineFlag)
{
    // A failed tag skips the dictionary; a failed dictionary leaves the tag set.
    return SetMCTag(tag) && SetDict(dictionary, inlineFlag);
}

ASBool CVqPDEBeginContainer::SetDict(const CosObj* dictionary, ASBool inlineFlag)
{
    return info_.SetContainerDict(dictionary, inlineFlag);
}

// Table services.

namespace {

CVqPDEBeginContainer* BeginContainerOf(PDEBeginContainer element)
{
    VqPDECheckType(element, CVqPDEObject::kBeginContainer);
    return element;
}

}  // namespace

PDEBeginContainer VqPDEBeginContainerCreate(ASAtom tag, const CosObj* dictionary, ASBool isInline)
{
    return VQ_SERVICE("VqPDEBeginContainerCreate", [&]() {
        return VqPDENewObject<CVqPDEBeginContainer>(
            [&](CVqPDEBeginContainer* b) { return b->Init(tag, dictionary, isInline); });
    });
}

ASAtom VqPDEBeginContainerGetMCTag(PDEBeginContainer element)
{
    return VQ_SERVICE("VqPDEBeginContainerGetMCTag", [&]() { return BeginContainerOf(element)->GetMCTag(); });
}

ASBool VqPDEBeginContainerGetDict(PDEBeginContainer element, CosObj* dictionary, ASBool* isInline)
{
    return VQ_SERVICE("VqPDEBeginContainerGetDict",
                      [&]() { return BeginContainerOf(element)->Info().GetDict(dictionary, isInline); });
}

ASBool VqPDEBeginContainerSetMCTag(PDEBeginContainer element, ASAtom tag)
{
    return VQ_SERVICE("VqPDEBeginContainerSetMCTag", [&]() { return BeginContainerOf(element)->SetMCTag(tag); });
}

ASBool VqPDEBeginContainerSetDict(PDEBeginContainer element, const CosObj* dictionary, ASBool isInline)
{
    return VQ_SERVICE("VqPDEBeginContainerSetDict", [&]() -> ASBool {
        // SetDict only reports its failure and returns false, so the recorded error is raised here
        // to reach the service's caller.
        if (!BeginContainerOf(element)->SetDict(dictionary, isInline))
            CVqLibError::RaiseLast();
        return true;
    });
}
