#pragma once
// Certificates going out and coming in: the certificate-exchange FDF (a
// small FDF file whose import dictionary carries one certificate's DER
// bytes, as PDF programs read it to add a contact), written and read
// through the core's Cos layer; the plug-in's private folder for the files
// it hands to the mail client; and reading a contact's certificate file.

#include <string>
#include <vector>

#include "platform/crypto/VqCryptoCertificate.h"

namespace setsecurity {

inline constexpr const char* kExchangeHeader = "%FDF-1.2";
inline constexpr const char* kPacketIdPrefix = "v5:certExport:";

// "D:" and the current UTC time as YYYYMMDDHHMMSS, then "Z" (17 characters).
std::string ExchangeTimeText();

// Writes the exchange FDF of a certificate under the contact name to path
// (replacing a file there only once the new one is whole). timeText is the
// M entry and, after the prefix, the PacketID. False when the core or the
// file refused; the core's reason is in the last error text (ExchangeError).
bool WriteExchangeFdf(const std::string& contact, const vq::crypto::Bytes& der, const std::string& path,
                      const std::string& timeText);
// The reason of the last failure of WriteExchangeFdf or ReadExchangeFdf.
const std::string& ExchangeError();

// The certificates of an exchange FDF: the Certs strings of each import
// dictionary of FDF > PPK > Import. False when the file is not an FDF the
// core opens or holds no certificate.
bool ReadExchangeFdf(const std::string& path, std::vector<vq::crypto::Certificate>& out);
// Whether a file begins as an FDF file does.
bool LooksLikeFdf(const std::string& path);

// Every certificate of a contact's file: PKCS#7 (".p7b", ".p7c"), a DER or
// PEM certificate (".cer"), or an exchange FDF. False, with the reason in
// the last error text, when it holds none.
bool ReadContactFile(const std::string& path, std::vector<vq::crypto::Certificate>& out, std::string& reason);

// A folder of the plug-in alone inside the process's private folder, made
// at first use, ending with '/'; empty when it cannot be made.
std::string PlugInTempFolder();
// Removes the plug-in's folder with what is in it (unload).
void RemovePlugInTempFolder();
// A file name made of text: separators and control characters replaced.
std::string SafeFileName(const std::string& text);

}  // namespace setsecurity
