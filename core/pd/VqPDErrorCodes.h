/*
 * Holds constants only; being inline constexpr, they can be included by any number of sources
 * without duplicate definitions, and their values are usable at compile time.
 */
#pragma once
// The error codes the document services raise, in one place.

#include "core/hft/VqBaseTypes.h"

namespace vq::pd {

inline constexpr ASErrorCode kGeneralFailure = 0x40000001;
inline constexpr ASErrorCode kNoMemory = 0x40000002;
inline constexpr ASErrorCode kBadParameter = 0x40000003;
inline constexpr ASErrorCode kDocAcquired = 0x40030026;
inline constexpr ASErrorCode kAuthorization = 0x40030027;
inline constexpr ASErrorCode kUnknownHandler = 0x40030029;
inline constexpr ASErrorCode kNoHandler = 0x40030034;
inline constexpr ASErrorCode kNoPDDocForCosDoc = 0x40030044;
inline constexpr ASErrorCode kReopenFailed = 0x20030039;
inline constexpr ASErrorCode kNeedsFullSave = 0x4001001A;

}  // namespace vq::pd
