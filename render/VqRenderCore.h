#pragma once
// The renderer reaches the core only through its function tables, as a
// plug-in does: it finds libvpdf.so beside itself, takes the base table from
// ProvideCoreHFT and binds the call helpers of core/hft/VqHFTCall.h.

#include <new>

#include "core/hft/CVqException.h"
#include "core/hft/VqErrorCodes.h"
#include "core/hft/VqHFTCall.h"

namespace vq::render {

// Binds the call helpers once; true when the core's tables are reachable.
bool BindCore();
bool CoreBound();

// Failures the renderer reports itself, each with its text registered with
// the core so that VqASGetErrorString gives it.
enum class Failure {
    BadParameter,    // a null or unknown handle
    NoCore,          // the core's tables could not be found
    PageUnreadable,  // the page's content cannot be read at all
    FormUnreadable,  // not a form XObject
    NoSurface,       // the device context is in an error state
};

// Records the failure with the core and raises CVqException through it.
[[noreturn]] void Raise(Failure failure);
// Raises a code the core already knows (out of memory, internal error).
[[noreturn]] void RaiseCode(ASErrorCode code);

// Runs an entry point's body: CVqException passes, anything else becomes a
// recorded out-of-memory or internal error.
template <class Body>
decltype(auto) Guard(Body&& body)
{
    try {
        return body();
    } catch (const CVqException&) {
        throw;
    } catch (const std::bad_alloc&) {
        RaiseCode(kVqErrOutOfMemory);
    } catch (...) {
        RaiseCode(kVqErrInternalError);
    }
}

}  // namespace vq::render
