/*
 * Takes, moves and gives back one counted reference.
 */
#include "Libraries/ZURid/Utilities/pdf/BPPDEReference.h"

#include "core/hft/VqHFTCall.h"

namespace ZURID_NS {

BPPDEReference& BPPDEReference::operator=(BPPDEReference&& other) noexcept
{
    // A self-move would otherwise release the object it is to keep.
    if (this != &other) {
        Reset();
        mObject = std::exchange(other.mObject, nullptr);
    }
    return *this;
}

BPPDEReference::~BPPDEReference()
{
    Reset();
}

BPPDEReference BPPDEReference::AcquireObject(PDEObject object)
{
    if (object)
        vq::hft::VqPDEAcquire(object);
    return BPPDEReference(object);
}

void BPPDEReference::Reset()
{
    // Cleared before the release, so a raise cannot lead to a second one.
    const PDEObject object = std::exchange(mObject, nullptr);
    try {
        if (object)
            vq::hft::VqPDERelease(object);
    } catch (const CVqException&) {
    }
}

}  // namespace ZURID_NS
