/*
 * Keeps the reference count and the tags of a PDE object, and provides the type check that table
 * services run on their arguments. The count drives lifetime: Acquire and Release only move it,
 * and ReleaseRef deletes the object when Release finds nothing left to give up. The services here
 * check the type, call the method and raise the last reported error if it returns false.
 */
#include "core/pde/CVqPDEObject.h"

#include "core/as/VqServiceGuard.h"
#include "core/hft/VqServices.h"

ASBool CVqPDEObject::IsValid() { return true; }

CVqPDEObject::~CVqPDEObject() = default;

ASBool CVqPDEObject::Acquire()
{
    if (refCount_ >= kMaxHeldCount) {
        VQ_REPORT("Cannot increment a reference count for this PDEObject.", kVqErrInternalError, 0);
        return false;
    }
    ++refCount_;
    return true;
}

// The count holds the references beyond the last one, so 0 still means one holder. From a count of
// 1, the first release returns true and leaves 0; the second returns false, which tells ReleaseRef
// to delete.
ASBool CVqPDEObject::Release()
{
    if (refCount_ == 0)
        return false;
    --refCount_;
    return true;
}

void CVqPDEObject::ReleaseRef(CVqPDEObject* object)
{
    if (object && !object->Release())
        delete object;
}

std::vector<CVqPDEObject::Tag>::const_iterator CVqPDEObject::FindTag(ASInt32 keyA, ASInt32 keyB) const
{
    for (auto it = tags_.begin(); it != tags_.end(); ++it)
        if (it->keyA == keyA && it->keyB == keyB)
            return it;
    return tags_.end();
}

// A pair that was never added reads as 0, the same as a stored 0, and is no error.
ASBool CVqPDEObject::GetTag(ASInt32 keyA, ASInt32 keyB, ASInt32* value) const
{
    *value = 0;
    const auto it = FindTag(keyA, keyB);
    if (it != tags_.end())
        *value = it->value;
    return true;
}

ASBool CVqPDEObject::AddTag(ASInt32 keyA, ASInt32 keyB, ASInt32 value)
{
    ASInt32 existing = 0;
    if (!GetTag(keyA, keyB, &existing))
        return false;
    // A nonzero value already there is kept and the call succeeds: adding 5 and then 7 under one
    // pair leaves 5. Remove the tag first to change it.
    if (existing != 0)
        return true;
    try {
        tags_.push_back(Tag{keyA, keyB, value});
    } catch (const std::bad_alloc&) {
        VQ_REPORT("AddTag error.", kVqErrInternalError, 0);
        return false;
    }
    return true;
}

// Removing a pair that is not there succeeds and changes nothing.
ASBool CVqPDEObject::RemoveTag(ASInt32 keyA, ASInt32 keyB)
{
    const auto it = FindTag(keyA, keyB);
    if (it != tags_.end())
        tags_.erase(it);
    return true;
}

void VqPDECheckType(PDEObject object, ASInt32 type)
{
    if (!object)
        VqRaise(kVqErrBadParameter);
    const ASInt32 actual = object->GetType();
    // Any type means a number from 0 to 30, both included, so a new type beyond 30 needs this
    // bound raised.
    const bool matches = type == CVqPDEObject::kAnyType ? actual >= 0 && actual <= 30 : actual == type;
    if (!matches)
        VqRaise(kVqErrPDEWrongType);
}

// Table services.

ASInt32 VqPDEGetType(PDEObject object)
{
    return VQ_SERVICE("VqPDEGetType", [&]() {
        VqPDECheckType(object, CVqPDEObject::kAnyType);
        return object->GetType();
    });
}

ASBool VqPDEAcquire(PDEObject object)
{
    return VQ_SERVICE("VqPDEAcquire", [&]() -> ASBool {
        VqPDECheckType(object, CVqPDEObject::kAnyType);
        // Outside callers are held to kMaxRefCount, while Acquire itself stops at kMaxHeldCount,
        // the limit that ReplaceRef and other direct callers meet.
        if (object->GetRefCount() >= CVqPDEObject::kMaxRefCount) {
            VQ_REPORT("Cannot increment a reference count for this PDEObject.", kVqErrInternalError, 0);
            CVqLibError::RaiseLast();
        }
        if (!object->Acquire())
            CVqLibError::RaiseLast();
        return true;
    });
}

void VqPDERelease(PDEObject object)
{
    VQ_SERVICE("VqPDERelease", [&]() {
        VqPDECheckType(object, CVqPDEObject::kAnyType);
        // The object may be gone after this, so it must not be used again here.
        CVqPDEObject::ReleaseRef(object);
    });
}

ASBool VqPDEAddTag(PDEObject object, ASInt32 keyA, ASInt32 keyB, ASInt32 value)
{
    return VQ_SERVICE("VqPDEAddTag", [&]() -> ASBool {
        VqPDECheckType(object, CVqPDEObject::kAnyType);
        if (!object->AddTag(keyA, keyB, value))
            CVqLibError::RaiseLast();
        return true;
    });
}

ASInt32 VqPDEGetTag(PDEObject object, ASInt32 keyA, ASInt32 keyB)
{
    return VQ_SERVICE("VqPDEGetTag", [&]() {
        VqPDECheckType(object, CVqPDEObject::kAnyType);
        ASInt32 value = 0;
        if (!object->GetTag(keyA, keyB, &value))
            CVqLibError::RaiseLast();
        return value;
    });
}

ASBool VqPDERemoveTag(PDEObject object, ASInt32 keyA, ASInt32 keyB)
{
    return VQ_SERVICE("VqPDERemoveTag", [&]() -> ASBool {
        VqPDECheckType(object, CVqPDEObject::kAnyType);
        if (!object->RemoveTag(keyA, keyB))
            CVqLibError::RaiseLast();
        return true;
    });
}
