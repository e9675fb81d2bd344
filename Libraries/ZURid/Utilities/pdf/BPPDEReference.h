#pragma once
// One counted reference to a page-content object (an element, a colour
// space, ...), given back when the holder goes.

#include <utility>

#include "core/hft/VqPDETypes.h"

#ifndef ZURID_NS
#error "ZURID_NS must name the namespace of this copy of the utility library"
#endif

namespace ZURID_NS {

class BPPDEReference {
public:
    BPPDEReference() = default;
    // Takes over a reference the caller holds (null holds nothing).
    template <class T>
    static BPPDEReference Adopt(T* object)
    {
        return BPPDEReference(reinterpret_cast<PDEObject>(object));
    }
    // Takes a reference of its own; the core's raise passes.
    template <class T>
    static BPPDEReference Acquire(T* object)
    {
        return AcquireObject(reinterpret_cast<PDEObject>(object));
    }
    BPPDEReference(BPPDEReference&& other) noexcept : mObject(std::exchange(other.mObject, nullptr)) {}
    BPPDEReference& operator=(BPPDEReference&& other) noexcept;
    BPPDEReference(const BPPDEReference&) = delete;
    BPPDEReference& operator=(const BPPDEReference&) = delete;
    // Releases; a failing release is dropped.
    ~BPPDEReference();

    PDEObject Get() const { return mObject; }

private:
    explicit BPPDEReference(PDEObject object) : mObject(object) {}
    static BPPDEReference AcquireObject(PDEObject object);
    void Reset();

    PDEObject mObject = nullptr;
};

}  // namespace ZURID_NS

using ZURID_NS::BPPDEReference;
