#pragma once
// Secrets of the certificate stores kept in the desktop's keyring (the
// Secret Service on the session bus, through libsecret, opened at its first
// use). An item of the program's own schema names its certificate by the
// store and the certificate's fingerprint, as the store names its files.
//
// The keyring is only used when it answers at once: a session bus must be
// named in DBUS_SESSION_BUS_ADDRESS (a bus is never started for it), the
// default collection must be unlocked (a locked keyring counts as none, and
// nothing here ever asks to unlock one), and each call gives up after a few
// seconds. A keyring that failed once is not asked again in the run.
// VELTOPDF_NO_KEYRING set to anything but empty turns the keyring off.

#include <optional>
#include <string>

#include "platform/crypto/VqCryptoCertificate.h"

namespace vq::crypto {

// Keeps secret in the keyring for the certificate of the store, in place of
// one kept before. False when no keyring answers or it refused.
bool KeepSecretInKeyring(const std::string& store, const Certificate& cert, const std::string& secret);
// The secret kept for the certificate; nothing when none is kept, its item
// is locked, or no keyring answers.
std::optional<std::string> SecretFromKeyring(const std::string& store, const Certificate& cert);
// Forgets the secret kept for the certificate; true when none is left (also
// when no keyring answers, as nothing can be kept then).
bool ForgetSecretInKeyring(const std::string& store, const Certificate& cert);

}  // namespace vq::crypto
