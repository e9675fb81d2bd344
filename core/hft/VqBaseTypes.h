#pragma once
// Scalar types shared by every module across the function tables. Widths are
// fixed so that a record means the same thing to every module that reads it.

#include <cstddef>
#include <cstdint>

#if defined(__GNUC__)
#define VQ_VISIBLE __attribute__((visibility("default")))
#else
#define VQ_VISIBLE
#endif

using ASInt8 = std::int8_t;
using ASUns8 = std::uint8_t;
using ASInt16 = std::int16_t;
using ASUns16 = std::uint16_t;
using ASInt32 = std::int32_t;
using ASUns32 = std::uint32_t;
using ASInt64 = std::int64_t;
using ASUns64 = std::uint64_t;

// Booleans and atoms are 16-bit across the tables.
using ASBool = ASUns16;
using ASAtom = ASUns16;
inline constexpr ASAtom ASAtomNull = 0xFFFF;

// A 16.16 fixed-point number.
using ASFixed = ASInt32;

// A 32-bit error code: severity in bits 28-31, system in 16-23, code in 0-15.
using ASErrorCode = ASInt32;

// Sizes handed across a table. Memory blocks are sized in 32 bits as the
// tables define them; larger requests are refused by the services.
using ASSize_t = ASUns32;

// Untyped client data passed back to callbacks.
using ASClientData = void*;
