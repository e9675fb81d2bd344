#pragma once
// The exception that crosses the function tables. Header-only with default
// visibility, so that every module (each built with hidden visibility) shares
// one type and catches what another module throws.

#include "core/hft/VqBaseTypes.h"

class VQ_VISIBLE CVqException {
public:
    ASUns16 severity = 0;
    ASUns16 system = 0;
    ASUns16 code = 0;

    // The full 32-bit code with bits 24-27 dropped, as a raise stores it.
    static CVqException FromCode(ASErrorCode full)
    {
        const auto u = static_cast<ASUns32>(full);
        CVqException e;
        e.severity = static_cast<ASUns16>((u >> 28) & 0xF);
        e.system = static_cast<ASUns16>((u >> 16) & 0xFF);
        e.code = static_cast<ASUns16>(u & 0xFFFF);
        return e;
    }

    ASErrorCode Code() const
    {
        return static_cast<ASErrorCode>((static_cast<ASUns32>(severity) << 28) |
                                        (static_cast<ASUns32>(system) << 16) | code);
    }
};
