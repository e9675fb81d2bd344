/*
 * Computes MD5 digests over data that may arrive in pieces of whatever size. MD5Init sets up the
 * context, MD5Update gathers bytes into 64-byte blocks and runs Transform on the full ones, and
 * MD5Final pads through MD5Update and writes out the state. Between calls the context's buffer
 * holds the bytes of an unfinished block, and how many there are is worked out from the bit count,
 * so the two must change together.
 */
#include "core/cos/security/VqMD5.h"

#include <cstring>
#include <utility>

namespace {

// floor(|sin(i + 1)| * 2^32), the constants of the four rounds.
constexpr ASUns32 kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};

constexpr int kShift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

// s must be 1 to 31, since a shift by 32 is undefined; the values in kShift run from 4 to 23.
constexpr ASUns32 Rotl(ASUns32 v, int s) { return (v << s) | (v >> (32 - s)); }

// One of the 64 steps, its round, word and shift known when compiled: a
// loop that chose them at run time took four times as long, and every
// save digests all it writes.
template <int I>
inline void Step(ASUns32& a, ASUns32 b, ASUns32 c, ASUns32 d, const ASUns32* X)
{
    constexpr int round = I / 16;
    // Each round takes the 16 words in its own order: step 16 reads word 81 % 16 = 1, step 17 word
    // 86 % 16 = 6, step 32 word 101 % 16 = 5.
    constexpr int k = round == 0 ? I : round == 1 ? (5 * I + 1) % 16 : round == 2 ? (3 * I + 5) % 16 : (7 * I) % 16;
    ASUns32 f;
    if constexpr (round == 0)
        f = d ^ (b & (c ^ d));
    else if constexpr (round == 1)
        f = c ^ (d & (b ^ c));
    else if constexpr (round == 2)
        f = b ^ c ^ d;
    else
        f = c ^ (b | ~d);
    a = b + Rotl(a + f + X[k] + kSine[I], kShift[round][I % 4]);
}

// Four steps, each on the word the one before it left behind.
template <int J>
inline void Steps(ASUns32& a, ASUns32& b, ASUns32& c, ASUns32& d, const ASUns32* X)
{
    // Step changes its first argument alone, so the names are rotated in the calls and no values
    // are moved; after four steps they are back in place.
    Step<4 * J>(a, b, c, d, X);
    Step<4 * J + 1>(d, a, b, c, X);
    Step<4 * J + 2>(c, d, a, b, X);
    Step<4 * J + 3>(b, c, d, a, X);
}

template <int... J>
inline void AllSteps(ASUns32& a, ASUns32& b, ASUns32& c, ASUns32& d, const ASUns32* X,
                     std::integer_sequence<int, J...>)
{
    (Steps<J>(a, b, c, d, X), ...);
}

void Transform(ASUns32 state[4], const ASUns8 block[64])
{
    ASUns32 X[16];
    // Words are put together low byte first by shifts, so neither the host's byte order nor the
    // block's alignment matters: 01 02 03 04 gives 0x04030201.
    for (int i = 0; i < 16; ++i)
        X[i] = static_cast<ASUns32>(block[4 * i]) | (static_cast<ASUns32>(block[4 * i + 1]) << 8) |
               (static_cast<ASUns32>(block[4 * i + 2]) << 16) | (static_cast<ASUns32>(block[4 * i + 3]) << 24);

    ASUns32 a = state[0], b = state[1], c = state[2], d = state[3];
    AllSteps(a, b, c, d, X, std::make_integer_sequence<int, 16>());
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

}  // namespace

void MD5Init(MD5Context* context)
{
    context->count[0] = 0;
    context->count[1] = 0;
    context->state[0] = 0x67452301;
    context->state[1] = 0xEFCDAB89;
    context->state[2] = 0x98BADCFE;
    context->state[3] = 0x10325476;
    std::memset(context->buffer, 0, sizeof(context->buffer));
}

void MD5Update(MD5Context* context, const ASUns8* bytes, ASInt64 length)
{
    if (length <= 0 || !bytes)
        return;
    const auto n = static_cast<ASUns64>(length);
    // Must be read before the count is raised below. After 70 bytes the count is 560 bits, and 70
    // & 0x3F = 6 bytes wait in the buffer.
    std::size_t used = (context->count[0] >> 3) & 0x3F;

    const ASUns64 bits = (static_cast<ASUns64>(context->count[1]) << 32 | context->count[0]) + (n << 3);
    context->count[0] = static_cast<ASUns32>(bits);
    context->count[1] = static_cast<ASUns32>(bits >> 32);

    std::size_t offset = 0;
    if (used) {
        const std::size_t room = 64 - used;
        if (n < room) {
            std::memcpy(context->buffer + used, bytes, n);
            return;
        }
        std::memcpy(context->buffer + used, bytes, room);
        Transform(context->state, context->buffer);
        offset = room;
    }
    // With 6 bytes waiting and 200 new ones, 58 fill the buffer, two blocks are digested straight
    // from the input, and the last 14 are kept for later.
    for (; offset + 64 <= n; offset += 64)
        Transform(context->state, bytes + offset);
    std::memcpy(context->buffer, bytes + offset, n - offset);
}

void MD5Final(MD5Context* context, ASUns8 digest[kMD5DigestLength])
{
    ASUns8 bitCount[8];
    // The count is saved before the padding goes in, because MD5Update would add the padding to
    // it.
    for (int i = 0; i < 4; ++i) {
        bitCount[i] = static_cast<ASUns8>(context->count[0] >> (8 * i));
        bitCount[4 + i] = static_cast<ASUns8>(context->count[1] >> (8 * i));
    }
    // 0x80, then zeros up to 56 bytes mod 64, then the bit count.
    static constexpr ASUns8 kPadding[64] = {0x80};
    const std::size_t used = (context->count[0] >> 3) & 0x3F;
    // Gives 1 to 64 bytes: 55 used need 1, while 56 used need 64, as the count no longer fits in
    // that block. The 8 count bytes then complete the last block and so set off its Transform.
    const std::size_t padLength = used < 56 ? 56 - used : 120 - used;
    MD5Update(context, kPadding, static_cast<ASInt64>(padLength));
    MD5Update(context, bitCount, 8);

    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            digest[4 * i + j] = static_cast<ASUns8>(context->state[i] >> (8 * j));
    std::memset(context, 0, sizeof(*context));
}
