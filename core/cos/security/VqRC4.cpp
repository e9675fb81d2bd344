/*
 * Keys an RC4 state and XORs its key stream into data; one routine serves both directions, and
 * successive calls continue the same stream.
 */
#include "core/cos/security/VqRC4.h"

#include <utility>

void RC4Init(RC4State* state, const ASUns8* key, std::size_t keyLength)
{
    for (int i = 0; i < 256; ++i)
        state->S[i] = static_cast<ASUns8>(i);
    state->x = 0;
    state->y = 0;
    if (!key || keyLength == 0)
        return;
    ASUns8 j = 0;
    for (std::size_t i = 0; i < 256; ++i) {
        // The sum wraps at 256, and a short key is repeated to cover the table.
        j = static_cast<ASUns8>(j + state->S[i] + key[i % keyLength]);
        std::swap(state->S[i], state->S[j]);
    }
}

void RC4Crypt(RC4State* state, const ASUns8* source, ASUns8* destination, std::size_t length)
{
    ASUns8 x = state->x;
    ASUns8 y = state->y;
    ASUns8* S = state->S;
    for (std::size_t i = 0; i < length; ++i) {
        x = static_cast<ASUns8>(x + 1);
        y = static_cast<ASUns8>(y + S[x]);
        std::swap(S[x], S[y]);
        // source[i] is read before destination[i] is written, which makes in-place use work.
        destination[i] = static_cast<ASUns8>(source[i] ^ S[static_cast<ASUns8>(S[x] + S[y])]);
    }
    state->x = x;
    state->y = y;
}
