#include "platform/crypto/VqCryptoOpenSsl.h"

#include <dlfcn.h>

namespace vq::crypto {

void* OpenSslSymbol(const char* name)
{
    // The major version find_package asked for names the library.
    static void* const library = ::dlopen("libcrypto.so.3", RTLD_NOW | RTLD_LOCAL);
    return library ? ::dlsym(library, name) : nullptr;
}

namespace {

struct Context {
    OSSL_LIB_CTX* ctx = nullptr;
    OSSL_PROVIDER* defaults = nullptr;
    OSSL_PROVIDER* legacy = nullptr;

    Context()
    {
        ctx = OSSL_LIB_CTX_new();
        if (!ctx)
            return;
        defaults = OSSL_PROVIDER_load(ctx, "default");
        if (!defaults) {
            OSSL_LIB_CTX_free(ctx);
            ctx = nullptr;
            return;
        }
        // Without it only RC4 envelopes fail; everything else still works.
        legacy = OSSL_PROVIDER_load(ctx, "legacy");
        ERR_clear_error();
    }
    ~Context()
    {
        if (legacy)
            OSSL_PROVIDER_unload(legacy);
        if (defaults)
            OSSL_PROVIDER_unload(defaults);
        OSSL_LIB_CTX_free(ctx);
    }
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;
};

Context& TheContext()
{
    // Made on first use, after OpenSSL has set up its own exit handler, so it
    // is torn down before OpenSSL is.
    static Context context;
    return context;
}

}  // namespace

OSSL_LIB_CTX* LibContext()
{
    return TheContext().ctx;
}

bool LegacyAvailable()
{
    return TheContext().legacy != nullptr;
}

std::string BioText(BIO* bio)
{
    char* data = nullptr;
    const long n = BIO_get_mem_data(bio, &data);
    return n > 0 ? std::string(data, static_cast<std::size_t>(n)) : std::string();
}

}  // namespace vq::crypto
