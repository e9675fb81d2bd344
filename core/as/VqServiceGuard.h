#pragma once
// The one converter at the core's table boundary: every table service runs its
// body through VQ_SERVICE.
//
// Who raises and who catches:
// - A table service may raise CVqException through its table: that is how it
//   reports failure (after recording a report). Callers in the host and in
//   plug-ins catch it around each operation and read the code with
//   VqASGetLastErrorCode. A service that is specified to return a failure
//   value instead does so itself and never raises.
// - No other C++ exception crosses a table: std::bad_alloc becomes a report
//   and a raise of kVqErrOutOfMemory, anything else kVqErrInternalError.
// - Inside the core, internal methods catch CVqException from their callees,
//   report and return false; only table services raise.
// - The exports (InitializeApp, ProvideCoreHFT, TerminateApp) are called by
//   programs that expect no exception at all: they catch everything and
//   return their failure value (0 or null).

#include <new>
#include <string>
#include <utility>

#include "core/as/CVqLibError.h"
#include "core/hft/VqErrorCodes.h"
#include "core/hft/VqTypes.h"

namespace vq::hft {

template <class Body>
decltype(auto) RunService(const char* outOfMemory, const char* otherFailure, const char* sourceFile, ASInt32 line,
                          Body&& body)
{
    try {
        return std::forward<Body>(body)();
    } catch (const CVqException&) {
        throw;
    } catch (const std::bad_alloc&) {
        // Raised by value: without memory the report may not have been kept.
        CVqLibError::Report(outOfMemory, kVqErrOutOfMemory, 0, sourceFile, line);
        VqRaise(kVqErrOutOfMemory);
    } catch (...) {
        CVqLibError::Report(otherFailure, kVqErrInternalError, 0, sourceFile, line);
        VqRaise(kVqErrInternalError);
    }
}

}  // namespace vq::hft

// Runs a table service's body (a lambda) through the boundary converter; the
// report of a converted exception names the service (a string literal) and
// the calling source.
#define VQ_SERVICE(serviceName, body)                                                                 \
    ::vq::hft::RunService("Out of memory in function " serviceName ".",                            \
                          "Unexpected failure in function " serviceName ".", __FILE__, __LINE__, (body))
