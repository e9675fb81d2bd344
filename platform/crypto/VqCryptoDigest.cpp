/*
 * Computes message digests through OpenSSL's EVP interface, with the algorithm fetched from this
 * layer's library context. The incremental hash is set up by its constructor, fed by Update and
 * ended by one Final; a shared failed flag carries an error forward, so later steps return false.
 * DigestOf runs the same sequence in a single call for an algorithm given by name.
 */
#include "platform/crypto/VqCryptoDigest.h"

#include "platform/crypto/VqCryptoOpenSsl.h"

namespace vq::crypto {

struct Sha1::Impl {
    EVP_MD* md = nullptr;
    EVP_MD_CTX* ctx = nullptr;
    bool failed = false;
    ~Impl()
    {
        EVP_MD_CTX_free(ctx);
        EVP_MD_free(md);
    }
};

Sha1::Sha1() : impl_(std::make_unique<Impl>())
{
    OSSL_LIB_CTX* lib = LibContext();
    impl_->md = lib ? EVP_MD_fetch(lib, "SHA1", nullptr) : nullptr;
    impl_->ctx = impl_->md ? EVP_MD_CTX_new() : nullptr;
    if (!impl_->ctx || EVP_DigestInit_ex(impl_->ctx, impl_->md, nullptr) != 1) {
        impl_->failed = true;
        Fail("cannot create a SHA-1 hash");
    }
}

Sha1::~Sha1() = default;

bool Sha1::IsValid() const
{
    // The flag is also set by a failed Update and by Final, so this turns false after those too.
    return !impl_->failed;
}

bool Sha1::Update(const void* data, std::size_t n)
{
    if (impl_->failed)
        return false;
    if (n > 0 && EVP_DigestUpdate(impl_->ctx, data, n) != 1) {
        impl_->failed = true;
        return Fail("SHA-1 hashing failed");
    }
    return true;
}

bool Sha1::Final(Sha1Digest& out)
{
    if (impl_->failed)
        return false;
    unsigned int len = 0;
    // Finishing twice is refused here, where OpenSSL would give a wrong digest.
    impl_->failed = true;
    if (EVP_DigestFinal_ex(impl_->ctx, out.data(), &len) != 1 || len != out.size())
        return Fail("cannot retrieve the SHA-1 digest");
    return true;
}

bool Sha1Of(const void* data, std::size_t n, Sha1Digest& out)
{
    Sha1 hash;
    // A failed constructor needs no check here, as Update then returns false even for n == 0.
    return hash.Update(data, n) && hash.Final(out);
}

bool DigestOf(const char* algorithm, const void* data, std::size_t n, std::vector<std::uint8_t>& out)
{
    out.clear();
    OSSL_LIB_CTX* lib = LibContext();
    EVP_MD* md = lib ? EVP_MD_fetch(lib, algorithm, nullptr) : nullptr;
    EVP_MD_CTX* ctx = md ? EVP_MD_CTX_new() : nullptr;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    // Empty input skips the update, so data may be null then, and the result is the digest of no
    // bytes.
    const bool ok = ctx && EVP_DigestInit_ex(ctx, md, nullptr) == 1 &&
                    (n == 0 || EVP_DigestUpdate(ctx, data, n) == 1) && EVP_DigestFinal_ex(ctx, digest, &len) == 1;
    EVP_MD_CTX_free(ctx);
    EVP_MD_free(md);
    if (!ok)
        return Fail(std::string("cannot make a ") + algorithm + " digest");
    out.assign(digest, digest + len);
    return true;
}

}  // namespace vq::crypto
