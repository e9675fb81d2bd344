#pragma once
// Raising from the host: through the core's raise service, so the code becomes
// the core's last error as for any table service; before the core is bound
// the exception is thrown here with the same code.

#include <new>
#include <string>
#include <set>
#include <string>
#include <utility>

#include "core/hft/VqErrorCodes.h"
#include "core/hft/VqHFTCall.h"
#include "core/hft/VqTypes.h"

[[noreturn]] inline void VqAVRaise(ASErrorCode code)
{
    if (vq::hft::Slot(vq::hft::kServicesHFT, 1))
        vq::hft::VqASRaiseError(code);
    throw CVqException::FromCode(code);
}

// Body of a host table service: a CVqException leaves as raised, anything
// else is raised as the nearest code, so a plug-in sees only CVqException.
template <class Body>
auto VqAVService(Body&& body) -> decltype(body())
{
    try {
        return std::forward<Body>(body)();
    } catch (const CVqException&) {
        throw;
    } catch (const std::bad_alloc&) {
        VqAVRaise(kVqErrOutOfMemory);
    } catch (...) {
        VqAVRaise(kVqErrInternalError);
    }
}

// Calls into a plug-in's procedure: whatever it throws ends only that call.
template <class Call>
bool VqAVGuardedCall(Call&& call)
{
    try {
        std::forward<Call>(call)();
        return true;
    } catch (...) {
        return false;
    }
}

// Writes a failure the host carries on after to the core's error log, each
// kind once a run: a procedure that fails on every pointer move would
// otherwise fill the log.
inline void VqAVLogFailure(const char* what, ASErrorCode code)
{
    static std::set<std::pair<std::string, ASErrorCode>> logged;
    if (!vq::hft::Slot(vq::hft::kServicesHFT, 16))
        return;
    VqAVGuardedCall([&] {
        if (logged.emplace(what, code).second)
            vq::hft::VqASReportError(what, code, 0, __FILE__, __LINE__);
    });
}

// Calls into a plug-in's procedure while the host handles a window message:
// whatever it raises ends only that call, which answers fallback, and is
// logged with what, so the message is handled on as if the procedure had
// declined it.
template <class R, class Call>
R VqAVLoggedCall(const char* what, R fallback, Call&& call)
{
    try {
        return std::forward<Call>(call)();
    } catch (const CVqException& e) {
        VqAVLogFailure(what, e.Code());
    } catch (const std::bad_alloc&) {
        VqAVLogFailure(what, kVqErrOutOfMemory);
    } catch (...) {
        VqAVLogFailure(what, kVqErrInternalError);
    }
    return fallback;
}

// The text of the error being handled; empty when the error has none. The
// buffer holds the longest texts the core registers (a refusal naming the
// people a document is secured for), so none is cut.
inline std::string VqAVLastErrorText()
{
    try {
        char buffer[1024] = {};
        if (vq::hft::VqASGetErrorString(vq::hft::VqASGetLastErrorCode(), buffer, sizeof buffer))
            return buffer;
    } catch (...) {
    }
    return {};
}
