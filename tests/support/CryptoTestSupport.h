#pragma once
// Shared set-up of the crypto layer's tests: a data folder of the test's own,
// and certificates and keys parsed from the `openssl` command's output.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/crypto/VqCryptoCertificate.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestCertificates.h"

namespace vqtest {

// Points VELTOPDF_DATA_DIR at a fresh folder for one test and puts the old
// value back afterwards, so stores start empty.
class CryptoStoreTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (!OpenSslCommandAvailable())
            GTEST_SKIP() << "the openssl command is not installed";
        const char* old = std::getenv("VELTOPDF_DATA_DIR");
        hadOld_ = old != nullptr;
        old_ = old ? old : "";
        setenv("VELTOPDF_DATA_DIR", data_.str().c_str(), 1);
    }
    void TearDown() override
    {
        if (hadOld_)
            setenv("VELTOPDF_DATA_DIR", old_.c_str(), 1);
        else
            unsetenv("VELTOPDF_DATA_DIR");
    }

    TempDir data_{"vqtest-data"};

private:
    bool hadOld_ = false;
    std::string old_;
};

struct ParsedIdentity {
    vq::crypto::Certificate cert;
    vq::crypto::PrivateKey key;
    vq::crypto::DigitalId Id() const { return {cert, key}; }
};

inline ParsedIdentity Identity(const std::string& commonName, const std::string& serial,
                               const std::string& reuseKeyPem = std::string())
{
    const TestIdentity made = MakeTestIdentity(commonName, serial, reuseKeyPem);
    ParsedIdentity id;
    EXPECT_TRUE(vq::crypto::Certificate::FromPem(made.certPem, id.cert)) << commonName << " " << serial;
    EXPECT_TRUE(vq::crypto::PrivateKey::FromPem(made.keyPem, id.key)) << commonName << " " << serial;
    return id;
}

}  // namespace vqtest
