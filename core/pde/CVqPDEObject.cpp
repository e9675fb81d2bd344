#include "core/pde/CVqPDEObject.h"

#include "core/as/CVqLibError.h"
#include "core/hft/VqServiceGuard.h"
#include "core/hft/VqServices.h"

ASBool CVqPDEObject::IsValid() { return true; }

CVqPDEObject::~CVqPDEObject() = default;

ASBool CVqPDEObject::Acquire()
{
    if (refCount_ >= kMaxRefCount) {
        VQ_REPORT("Cannot increment a reference count for this PDEObject.", kVqErrInternalError, 0);
        return false;
    }
    ++refCount_;
    return true;
}

ASBool CVqPDEObject::Release()
{
    if (refCount_ == 0)
        return false;
    --refCount_;
    return true;
}

void VqPDECheckType(PDEObject object, ASInt32 type)
{
    if (!object)
        VqRaise(kVqErrBadParameter);
    const ASInt32 actual = object->GetType();
    const bool matches = type == CVqPDEObject::kAnyType ? actual >= 0 && actual <= 30 : actual == type;
    if (!matches)
        VqRaise(kVqErrPDEWrongType);
}

// Table services.

void VqPDERelease(PDEObject object)
{
    VQ_SERVICE("VqPDERelease", [&]() {
        VqPDECheckType(object, CVqPDEObject::kAnyType);
        if (!object->Release())
            delete object;
    });
}
