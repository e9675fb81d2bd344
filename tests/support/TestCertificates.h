#pragma once
// Certificates and keys for tests, made with the `openssl` command: self-signed
// RSA certificates whose subject (and so issuer) and serial number the test
// chooses. Keys take a moment to make, so each (name, serial) is made once per
// test binary and handed out again.

#include <cstdlib>
#include <map>
#include <string>
#include <utility>

#include "tests/support/TempDir.h"

namespace vqtest {

struct TestIdentity {
    std::string certPem;
    std::string keyPem;
};

inline bool OpenSslCommandAvailable()
{
    static const bool available = std::system("openssl version > /dev/null 2>&1") == 0;
    return available;
}

// A self-signed certificate with subject "/CN=<commonName>" and the serial
// (decimal, or hex with "0x"). With keyPem empty a new 2048-bit RSA key is
// made; otherwise the certificate is made for that key. Empty texts when the
// command fails.
inline TestIdentity MakeTestIdentity(const std::string& commonName, const std::string& serial,
                                     const std::string& keyPem = std::string())
{
    static std::map<std::pair<std::string, std::string>, TestIdentity> made;
    const auto slot = std::make_pair(commonName, serial + "|" + keyPem);
    if (auto it = made.find(slot); it != made.end())
        return it->second;

    TempDir dir("vqtest-cert");
    const std::string key = (dir.path() / "k.pem").string();
    const std::string cert = (dir.path() / "c.pem").string();
    std::string cmd = "openssl req -x509 -days 2 -subj '/CN=" + commonName + "' -set_serial " + serial +
                      " -out '" + cert + "' ";
    if (keyPem.empty()) {
        cmd += "-newkey rsa:2048 -nodes -keyout '" + key + "'";
    } else {
        dir.write("k.pem", keyPem);
        cmd += "-key '" + key + "'";
    }
    cmd += " > /dev/null 2>&1";
    TestIdentity id;
    if (std::system(cmd.c_str()) == 0) {
        id.certPem = ReadFile(cert);
        id.keyPem = ReadFile(key);
        made[slot] = id;
    }
    return id;
}

}  // namespace vqtest
