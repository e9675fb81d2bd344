#pragma once
// Large streams in the stream tests: bytes of a fixed noise, and a running
// digest of bytes, so that tens of megabytes are compared without holding
// them twice.

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/hft/VqServices.h"

namespace vqtest {

// The next byte of a xorshift sequence from the state x.
inline char NoiseByte(std::uint32_t& x)
{
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return static_cast<char>(x);
}

struct ByteDigest {
    std::size_t total = 0;
    std::uint32_t hash = 0;

    void Add(const char* data, std::size_t n)
    {
        for (std::size_t i = 0; i < n; ++i)
            hash = hash * 31 + static_cast<unsigned char>(data[i]);
        total += n;
    }
    bool operator==(const ByteDigest&) const = default;
};

// The digest of what an open stream reads to its end, in reads of `block`
// bytes; the stream is closed.
inline ByteDigest DigestToEnd(VqASStm stm, std::size_t block)
{
    std::string buffer(block, '\0');
    ByteDigest digest;
    for (ASUns32 n; (n = VqASStmRead(buffer.data(), 1, static_cast<ASUns32>(buffer.size()), stm)) != 0;)
        digest.Add(buffer.data(), n);
    VqASStmClose(stm);
    return digest;
}

}  // namespace vqtest
