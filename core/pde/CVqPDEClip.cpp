/*
 * Keeps a clip's members as an ordered child list and offers it to callers through handle-based
 * services. A service given a clip checks the handle's type, calls the class, and turns a false
 * answer into a raise of the last reported error. CopyElements reads its source back through those
 * same services, so it can leave by an exception as well as by false.
 */
#include "core/pde/CVqPDEClip.h"

#include "core/as/VqServiceGuard.h"
#include "core/hft/VqServices.h"

// Members appended before a failure stay in this clip; VqPDEClipCopy deals with that by dropping
// the whole copy.
ASBool CVqPDEClip::CopyElements(CVqPDEClip* other)
{
    // Taken once, before anything is appended, so the loop ends even if the source is this clip
    // itself.
    const ASInt32 count = VqPDEClipGetNumElems(other);
    for (ASInt32 i = 0; i < count; ++i) {
        if (!InsertChild(kLastIndex, VqPDEClipGetElem(other, i))) {
            VQ_REPORT("Cannot copy the element array.", kVqErrInternalError, 0);
            return false;
        }
    }
    return true;
}

// Two answers that must not be mixed up: the return value says whether the members could be read,
// and result carries what proc said. A proc that stops the walk with 0 still makes this return
// true.
ASBool CVqPDEClip::EnumElements(PDEClipEnumProc proc, void* clientData, ASBool* result)
{
    *result = 0;
    // The count is read again on each pass, so the bound follows the list if proc changes it.
    for (ASInt32 i = 0; i < OwnChildCount(); ++i) {
        CVqPDEElement* member = GetChild(i);
        if (!member) {
            VQ_REPORT("Cannot enum a clip array.", kVqErrInternalError, 0);
            return false;
        }
        *result = proc(member, clientData);
        if (*result == 0)
            break;
    }
    return true;
}

// Table services.

PDEClip VqPDEClipCreate()
{
    return VQ_SERVICE("VqPDEClipCreate", [&]() { return VqPDENewObject<CVqPDEClip>([](CVqPDEClip* c) { return c->Init(); }); });
}

PDEClip VqPDEClipCopy(PDEClip source)
{
    // A null source is accepted and gives an empty clip.
    return VQ_SERVICE("VqPDEClipCopy", [&]() {
        if (source)
            VqPDECheckType(source, CVqPDEObject::kClip);
        CVqPDEClip* copy = VqPDENewObject<CVqPDEClip>([](CVqPDEClip* c) { return c->Init(); });
        try {
            if (source && !copy->CopyElements(source))
                CVqLibError::RaiseLast();
        } catch (...) {
            // Nobody else holds the new clip yet, so it is released here whatever was thrown, and
            // the exception goes on to the service guard.
            CVqPDEObject::ReleaseRef(copy);
            throw;
        }
        return copy;
    });
}

ASBool VqPDEClipAddElem(PDEClip clip, ASInt32 afterIndex, PDEElement element)
{
    return VQ_SERVICE("VqPDEClipAddElem", [&]() -> ASBool {
        if (!element)
            VQ_BAD_PARAM("VqPDEClipAddElem");
        VqPDECheckType(clip, CVqPDEObject::kClip);
        CVqPDEElement* member = VqPDEElementOf(element);
        if (!clip->InsertChild(CVqPDEElement::PositionAfter(afterIndex), member))
            CVqLibError::RaiseLast();
        return true;
    });
}

ASBool VqPDEClipRemoveElems(PDEClip clip, ASInt32 index, ASInt32 count)
{
    return VQ_SERVICE("VqPDEClipRemoveElems", [&]() -> ASBool {
        VqPDECheckType(clip, CVqPDEObject::kClip);
        if (!clip->RemoveChildren(index, count))
            CVqLibError::RaiseLast();
        return true;
    });
}

ASInt32 VqPDEClipGetNumElems(PDEClip clip)
{
    return VQ_SERVICE("VqPDEClipGetNumElems", [&]() {
        VqPDECheckType(clip, CVqPDEObject::kClip);
        ASInt32 count = 0;
        if (!clip->GetChildCount(&count))
            CVqLibError::RaiseLast();
        return count;
    });
}

PDEElement VqPDEClipGetElem(PDEClip clip, ASInt32 index)
{
    return VQ_SERVICE("VqPDEClipGetElem", [&]() {
        VqPDECheckType(clip, CVqPDEObject::kClip);
        CVqPDEElement* member = clip->GetChild(index);
        if (!member)
            CVqLibError::RaiseLast();
        return member;
    });
}

// Answers proc's last result. An empty clip also gives 0, which a caller cannot tell from a proc
// that stopped.
ASBool VqPDEClipEnumElems(PDEClip clip, PDEClipEnumProc proc, void* clientData)
{
    return VQ_SERVICE("VqPDEClipEnumElems", [&]() -> ASBool {
        if (!proc)
            VQ_BAD_PARAM("VqPDEClipEnumElems");
        VqPDECheckType(clip, CVqPDEObject::kClip);
        ASBool result = 0;
        if (!clip->EnumElements(proc, clientData, &result))
            CVqLibError::RaiseLast();
        return result;
    });
}
