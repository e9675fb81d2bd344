#pragma once
// The root of every page content object: a type code, a reference count and
// a list of tags. A new object has count 0 and one owner; every further holder
// acquires it, and each holder gives its reference back with ReleaseRef (the
// table's VqPDERelease), which deletes the object at the release that finds
// the count at 0.

#include <new>
#include <vector>

#include "core/as/CVqLibError.h"
#include "core/hft/VqTypes.h"
#include "core/hft/VqErrorCodes.h"

class CVqPDEObject {
public:
    // Type codes; 13 and 24 to 29 belong to no kind.
    static constexpr ASInt32 kContent = 0;
    static constexpr ASInt32 kText = 1;
    static constexpr ASInt32 kPath = 2;
    static constexpr ASInt32 kImage = 3;
    static constexpr ASInt32 kForm = 4;
    static constexpr ASInt32 kPostScript = 5;
    static constexpr ASInt32 kXObject = 6;
    static constexpr ASInt32 kClip = 7;
    static constexpr ASInt32 kFont = 8;
    static constexpr ASInt32 kColorSpace = 9;
    static constexpr ASInt32 kExtGState = 10;
    static constexpr ASInt32 kPlace = 11;
    static constexpr ASInt32 kContainer = 12;
    static constexpr ASInt32 kPattern = 14;
    static constexpr ASInt32 kDeviceNColors = 15;
    static constexpr ASInt32 kShading = 16;
    static constexpr ASInt32 kGroup = 17;
    static constexpr ASInt32 kUnknown = 18;
    static constexpr ASInt32 kBeginContainer = 19;
    static constexpr ASInt32 kEndContainer = 20;
    static constexpr ASInt32 kBeginGroup = 21;
    static constexpr ASInt32 kEndGroup = 22;
    static constexpr ASInt32 kXGroup = 23;
    static constexpr ASInt32 kTextItem = 30;
    // Accepted by the type check for any code from 0 to 30.
    static constexpr ASInt32 kAnyType = 31;
    // The most references the table's VqPDEAcquire gives out.
    static constexpr ASInt32 kMaxRefCount = 0xFFFF;
    // The most the library's own holders take: every element and saved
    // state of a page holds the page's shared colour spaces and clip, and
    // a page of maps or inline images has far more than 65535 of them.
    static constexpr ASInt32 kMaxHeldCount = 1 << 24;

    explicit CVqPDEObject(ASInt32 type) : type_(type) {}
    CVqPDEObject(const CVqPDEObject&) = delete;
    CVqPDEObject& operator=(const CVqPDEObject&) = delete;

    virtual ASBool IsValid();
    virtual ~CVqPDEObject();

    // False, reported, at kMaxHeldCount; the count is then unchanged.
    ASBool Acquire();
    // False, changing nothing, when the count is already 0: the caller then
    // deletes the object.
    ASBool Release();
    ASInt32 GetRefCount() const { return refCount_; }
    ASInt32 GetType() const { return type_; }

    // A keyed store for callers. The first nonzero value of a key wins; a
    // key added with 0 keeps that entry first, so later values of the key
    // are appended behind it and never found.
    ASBool AddTag(ASInt32 keyA, ASInt32 keyB, ASInt32 value);
    // value is 0 for an absent key; success either way.
    ASBool GetTag(ASInt32 keyA, ASInt32 keyB, ASInt32* value) const;
    // An absent key is success.
    ASBool RemoveTag(ASInt32 keyA, ASInt32 keyB);

    // Gives back one counted reference to `object` (null allowed): deletes it
    // when the count was already 0.
    static void ReleaseRef(CVqPDEObject* object);
    // Makes `field` a counted reference to `value` (null allowed): acquires
    // the new object before it releases the old, so the same object survives.
    // False, with the field unchanged, when the new one cannot be acquired.
    template <class Handle>
    static bool ReplaceRef(Handle& field, Handle value)
    {
        // Every kind starts with its CVqPDEObject part; the handle's class
        // need not be complete here.
        auto* object = reinterpret_cast<CVqPDEObject*>(value);
        if (object && !object->Acquire())
            return false;
        ReleaseRef(reinterpret_cast<CVqPDEObject*>(field));
        field = value;
        return true;
    }

private:
    struct Tag {
        ASInt32 keyA;
        ASInt32 keyB;
        ASInt32 value;
    };
    // The first entry with this key, or end.
    std::vector<Tag>::const_iterator FindTag(ASInt32 keyA, ASInt32 keyB) const;

    ASInt32 refCount_ = 0;
    ASInt32 type_;
    // In insertion order.
    std::vector<Tag> tags_;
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

// A new object of a table's creation slot: raises kVqErrOutOfMemory when it cannot
// be allocated; when `init` (called with the new object) answers false the
// object is deleted and the recorded error raised. The caller owns the
// object it returns (count 0).
template <class Kind, class Init>
Kind* VqPDENewObject(Init&& init)
{
    auto* object = new (std::nothrow) Kind();
    if (!object) {
        VQ_REPORT("Out of memory.", kVqErrOutOfMemory, 0);
        VqRaise(kVqErrOutOfMemory);
    }
    if (!init(object)) {
        delete object;
        CVqLibError::RaiseLast();
    }
    return object;
}
