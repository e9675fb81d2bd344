#include "core/pd/CVqPDDoc.h"

#include "core/as/CVqLibError.h"

namespace {
constexpr ASErrorCode kGeneralFailure = 0x40000001;
}

ASBool CVqPDDoc::IncrementRefCount()
{
    if (mRefCount >= kMaxRefCount) {
        VQ_REPORT("Cannot increment reference count in PDDoc.", kGeneralFailure, 0);
        return false;
    }
    ++mRefCount;
    return true;
}

ASBool CVqPDDoc::DecrementRefCount()
{
    if (mRefCount <= 0) {
        VQ_REPORT("Cannot decrement reference count in PDDoc.", kGeneralFailure, 0);
        return false;
    }
    --mRefCount;
    return true;
}
