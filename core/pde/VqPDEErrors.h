#pragma once
// The error codes the page content layer reports and raises, in one place.

#include "core/hft/VqBaseTypes.h"

namespace vq::pde {
inline constexpr ASErrorCode kGeneralFailure = 0x40000001;
inline constexpr ASErrorCode kNoMemory = 0x40000002;
inline constexpr ASErrorCode kBadParameter = 0x40000003;
inline constexpr ASErrorCode kCannotCopyGState = 0x40010001;
inline constexpr ASErrorCode kInvalidMarkedContent = 0x40010017;
inline constexpr ASErrorCode kUnknownColorSpace = 0x40100001;
inline constexpr ASErrorCode kWrongType = 0x40100002;
inline constexpr ASErrorCode kStackEmpty = 0x40100004;
}  // namespace vq::pde
