#pragma once
// MD5 message digest as RFC 1321 gives it, over a caller-owned context.

#include "core/hft/VqTypes.h"

struct MD5Context {
    ASUns32 count[2];  // message length in bits, low word first
    ASUns32 state[4];  // A, B, C, D
    ASUns8 buffer[64];
};

inline constexpr int kMD5DigestLength = 16;

void MD5Init(MD5Context* context);
// A length of 0 or below adds nothing.
void MD5Update(MD5Context* context, const ASUns8* bytes, ASInt64 length);
// Pads, appends the bit count and writes A, B, C, D low byte first. The
// context must be initialised again before further use.
void MD5Final(MD5Context* context, ASUns8 digest[kMD5DigestLength]);
