#pragma once
// The library error values of the classes over the core's objects, documents
// and images. A failure inside them is thrown as a 16-bit signed integer, not
// as CVqException; a message for the user goes separately into gBPErrors.
// Callers catch BPLibError around each operation (and CVqException for the
// core's raises that a class lets pass).

#include "core/hft/VqBaseTypes.h"

#ifndef ZURID_NS
#error "ZURID_NS must name the namespace of this copy of the utility library"
#endif

namespace ZURID_NS {

using BPLibError = ASInt16;

enum : BPLibError {
    kBPErrNotFound = 8000,      // a key or element is missing, or a search ran to the end
    kBPErrStreamOpen = 8002,    // the core did not open a stream
    kBPErrCreate = -1,          // an object could not be made or stored, or memory ran out
    kBPErrRemove = -2,          // a key could not be removed
    kBPErrImageData = 1,        // image data that the subsampler cannot handle
};

[[noreturn]] inline void BPThrow(BPLibError value)
{
    throw value;
}

// Rethrows the core's last error as a library error value (its low 16 bits).
[[noreturn]] void BPThrowLastCoreError();

}  // namespace ZURID_NS

using ZURID_NS::BPLibError;
using ZURID_NS::BPThrow;
