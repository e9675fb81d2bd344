#include "platform/crypto/VqCryptoError.h"

#include "platform/crypto/VqCryptoOpenSsl.h"

namespace vq::crypto {

namespace {

std::string& LastError()
{
    static std::string text;
    return text;
}

}  // namespace

const std::string& LastErrorText()
{
    return LastError();
}

void ClearLastError()
{
    LastError().clear();
    ERR_clear_error();
}

bool CryptoAvailable()
{
    return LibContext() != nullptr;
}

bool Fail(const std::string& what)
{
    std::string text = what;
    // The earliest queued error is the cause; the later ones only say which
    // callers passed it on.
    const unsigned long code = ERR_get_error();
    if (code != 0) {
        char buf[256];
        ERR_error_string_n(code, buf, sizeof buf);
        text += ": ";
        text += buf;
    }
    ERR_clear_error();
    LastError() = text;
    return false;
}

}  // namespace vq::crypto
