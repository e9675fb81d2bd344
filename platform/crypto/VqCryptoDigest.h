#pragma once
// SHA-1, incremental and in one call; other digests in one call.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace vq::crypto {

using Sha1Digest = std::array<std::uint8_t, 20>;

// An incremental SHA-1. Each step fails (false, LastErrorText) rather than
// throw; a failed hash stays failed, so one check of Final covers the run.
class Sha1 {
public:
    Sha1();
    ~Sha1();
    Sha1(const Sha1&) = delete;
    Sha1& operator=(const Sha1&) = delete;

    // False when the hash object could not be made.
    bool IsValid() const;
    bool Update(const void* data, std::size_t n);
    // Gives the digest; the object cannot be updated afterwards.
    bool Final(Sha1Digest& out);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

bool Sha1Of(const void* data, std::size_t n, Sha1Digest& out);

// A digest of the layer's providers by name ("MD5", "SHA1", "SHA256") in one
// call; false (LastErrorText) when the algorithm is not there.
bool DigestOf(const char* algorithm, const void* data, std::size_t n, std::vector<std::uint8_t>& out);

}  // namespace vq::crypto
