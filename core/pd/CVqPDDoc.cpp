#include "core/pd/CVqPDDoc.h"

#include "core/as/CVqLibError.h"

namespace {
constexpr ASErrorCode kGeneralFailure = 0x40000001;
}

ASBool CVqPDDoc::IncrementRefCount()
{
    if (refCount_ >= kMaxRefCount) {
        VQ_REPORT("Cannot increment reference count in PDDoc.", kGeneralFailure, 0);
        return false;
    }
    ++refCount_;
    return true;
}

ASBool CVqPDDoc::DecrementRefCount()
{
    if (refCount_ <= 0) {
        VQ_REPORT("Cannot decrement reference count in PDDoc.", kGeneralFailure, 0);
        return false;
    }
    --refCount_;
    return true;
}
