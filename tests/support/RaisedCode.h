#pragma once
// The code a call raises, for tests of the internal classes and of the
// tables alike: CVqException is the one type that crosses every module.

#include "core/hft/CVqException.h"

namespace vqtest {

// Runs a call that may raise; the raised code, or 0 when it returned.
template <class Call>
ASErrorCode RaisedCode(Call&& call)
{
    try {
        call();
    } catch (const CVqException& e) {
        return e.Code();
    }
    return 0;
}

}  // namespace vqtest
