/*
 * Converts between hexadecimal text and byte vectors so that tests can state keys, hashes and
 * ciphertext as readable strings and compare results as lower-case hex.
 */
#pragma once
// Hexadecimal test vectors as byte vectors.

#include <string>
#include <string_view>
#include <vector>

#include "core/hft/VqTypes.h"

namespace vqtest {

// Pairs digits through `high`, which is -1 while no half byte is waiting, so "5c 1e" gives 0x5c,
// 0x1e. Other characters are skipped even inside a pair, and an odd last digit is dropped without
// an error.
inline std::vector<ASUns8> Hex(std::string_view text)
{
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    std::vector<ASUns8> out;
    int high = -1;
    for (char c : text) {
        const int v = nibble(c);
        if (v < 0)
            continue;  // spaces between groups
        if (high < 0) {
            high = v;
        } else {
            out.push_back(static_cast<ASUns8>(high << 4 | v));
            high = -1;
        }
    }
    return out;
}

inline std::string ToHex(const ASUns8* bytes, std::size_t n)
{
    static const char* kDigits = "0123456789abcdef";
    std::string s;
    for (std::size_t i = 0; i < n; ++i) {
        s += kDigits[bytes[i] >> 4];
        s += kDigits[bytes[i] & 15];
    }
    return s;
}

inline std::string ToHex(const std::vector<ASUns8>& v) { return ToHex(v.data(), v.size()); }

inline std::vector<ASUns8> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

}  // namespace vqtest
