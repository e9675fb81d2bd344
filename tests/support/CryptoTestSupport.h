#pragma once
// Shared set-up of the crypto layer's tests: a data folder of the test's own,
// and certificates and keys parsed from the `openssl` command's output.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "platform/crypto/VqCryptoCertificate.h"
#include "platform/crypto/VqCryptoKeyring.h"
#include "platform/crypto/VqCryptoStore.h"
#include "tests/support/CommandOutput.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestCertificates.h"

namespace vqtest {

// Points VELTOPDF_DATA_DIR at a fresh folder while it lives and puts the old
// value back afterwards, so certificate stores start empty.
class ScopedDataFolder {
public:
    ScopedDataFolder()
    {
        const char* old = std::getenv("VELTOPDF_DATA_DIR");
        hadOld_ = old != nullptr;
        old_ = old ? old : "";
        setenv("VELTOPDF_DATA_DIR", dir_.str().c_str(), 1);
    }
    ~ScopedDataFolder()
    {
        if (hadOld_)
            setenv("VELTOPDF_DATA_DIR", old_.c_str(), 1);
        else
            unsetenv("VELTOPDF_DATA_DIR");
    }
    ScopedDataFolder(const ScopedDataFolder&) = delete;
    ScopedDataFolder& operator=(const ScopedDataFolder&) = delete;

    const TempDir& Dir() const { return dir_; }

private:
    TempDir dir_{"vqtest-data"};
    bool hadOld_ = false;
    std::string old_;
};

// A test with a data folder of its own; skipped where the openssl command,
// which makes the test certificates, is missing.
class CryptoStoreTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (!OpenSslCommandAvailable())
            GTEST_SKIP() << "the openssl command is not installed";
    }

    ScopedDataFolder folder_;
    const TempDir& data_ = folder_.Dir();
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

// The identity of a person by common name (serial 1), made once per test
// program, since each takes a key from the openssl command.
inline const ParsedIdentity& Person(const char* name)
{
    static std::map<std::string, ParsedIdentity> people;
    auto it = people.find(name);
    if (it == people.end())
        it = people.emplace(name, Identity(name, "1")).first;
    return it->second;
}

// A digital ID of the store as an older version left it, as cy.pem and
// cy.key: its key in the clear, or sealed under a secret of that version's
// own making that the desktop's keyring alone keeps. False when the keyring
// did not keep the secret.
inline bool OlderVersionsId(const vq::crypto::CertificateStore& store, const ParsedIdentity& id, bool keyringSealed)
{
    std::ofstream(store.Folder() + "cy.pem") << id.cert.Pem();
    if (!keyringSealed) {
        std::ofstream(store.Folder() + "cy.key") << id.key.Pem();
        return true;
    }
    const std::string secret(64, 'a');
    std::ofstream(store.Folder() + "cy.key") << id.key.EncryptedPem(secret);
    return vq::crypto::KeepSecretInKeyring(store.Name(), id.cert, secret);
}

// Every file under folder that holds a private key the openssl command
// reads without a password, or an unencrypted PEM key.
inline std::vector<std::string> ClearKeysUnder(const std::filesystem::path& folder)
{
    std::vector<std::string> clear;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file())
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::string quoted = "'";
        for (char c : entry.path().string())
            quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
        quoted += "'";
        if (text.find("-----BEGIN PRIVATE KEY-----") != std::string::npos ||
            text.find("-----BEGIN RSA PRIVATE KEY-----") != std::string::npos ||
            CommandSucceeds("openssl pkey -noout -passin pass: -in " + quoted + " 2>/dev/null"))
            clear.push_back(entry.path().string());
    }
    return clear;
}

}  // namespace vqtest
