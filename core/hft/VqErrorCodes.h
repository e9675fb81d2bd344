#pragma once
// The error codes of the core, by name. A code is severity << 28 |
// system << 16 | code; the names follow the message each code has in the
// message table (kVqErrCos... for system 1, kVqErrSyntax... for system 2,
// kVqErrPD... for system 3, and so on). The list is VqErrorCodes.def.

#include "core/hft/VqBaseTypes.h"

#define VQ_ERROR_CODE(name, code) inline constexpr ASErrorCode name = static_cast<ASErrorCode>(code);
#define VQ_OTHER_CODE(name, code) inline constexpr ASErrorCode name = static_cast<ASErrorCode>(code);
#define VQ_ERROR_ALIAS(name, other) inline constexpr ASErrorCode name = other;
#include "core/hft/VqErrorCodes.def"
#undef VQ_ERROR_CODE
#undef VQ_OTHER_CODE
#undef VQ_ERROR_ALIAS

// The code of a Windows error number: severity 4, system 13, the number in
// the low 16 bits.
constexpr ASErrorCode VqErrSystem(ASUns32 sysErr)
{
    return static_cast<ASErrorCode>(0x400D0000u | (sysErr & 0xFFFFu));
}
