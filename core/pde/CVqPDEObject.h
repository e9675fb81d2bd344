#pragma once
// The root of every page content object: a type code and a reference count.
// A new object has count 0 and one owner; every further holder acquires it,
// and each holder gives its reference back with VqPDERelease, which deletes
// the object at the release that finds the count at 0.

#include "core/hft/VqTypes.h"

class CVqPDEObject {
public:
    // Type codes of the kinds built so far.
    static constexpr ASInt32 kColorSpace = 9;
    // Accepted by the type check for any code from 0 to 30.
    static constexpr ASInt32 kAnyType = 31;
    static constexpr ASInt32 kMaxRefCount = 0xFFFF;

    explicit CVqPDEObject(ASInt32 type) : type_(type) {}
    CVqPDEObject(const CVqPDEObject&) = delete;
    CVqPDEObject& operator=(const CVqPDEObject&) = delete;

    virtual ASBool IsValid();
    virtual ~CVqPDEObject();

    // False, reported, at kMaxRefCount; the count is then unchanged.
    ASBool Acquire();
    // False, changing nothing, when the count is already 0: the caller then
    // deletes the object.
    ASBool Release();
    ASInt32 GetRefCount() const { return refCount_; }
    ASInt32 GetType() const { return type_; }

private:
    ASInt32 refCount_ = 0;
    ASInt32 type_;
};

// Raises kVqErrBadParameter for a null object and kVqErrPDEWrongType for an object of
// another type (kAnyType accepts 0 to 30).
void VqPDECheckType(PDEObject object, ASInt32 type);

// The PDEObject part of a handle of any kind.
template <class Handle>
PDEObject VqPDEObjectOf(Handle handle)
{
    return reinterpret_cast<PDEObject>(handle);
}
