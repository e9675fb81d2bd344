#pragma once
// RC4 stream cipher: the key-scheduling and pseudo-random generation
// algorithms as commonly specified. The state is owned by the caller
// (usually on the stack) and never allocates.

#include <cstddef>

#include "core/hft/VqTypes.h"

struct RC4State {
    ASUns8 x;
    ASUns8 y;
    ASUns8 S[256];
};
static_assert(sizeof(RC4State) == 258);

// Keys the state with keyLength bytes of key (keyLength at least 1; a null
// key or a length of 0 leaves the identity permutation).
void RC4Init(RC4State* state, const ASUns8* key, std::size_t keyLength);

// XORs length bytes of the key stream into source, writing destination; the
// state carries on to the next call. source and destination may be the same
// buffer.
void RC4Crypt(RC4State* state, const ASUns8* source, ASUns8* destination, std::size_t length);
