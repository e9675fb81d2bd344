#pragma once
// Certificate stores: a store is a folder of the data folder,
// certificates/<name>/, holding one PEM certificate per file ("*.pem"). A
// certificate's private key, where the store keeps one, is the file beside it
// with the same stem and the extension ".key" (mode 0600), encrypted under
// the digital ID's password: a copy of the folder gives nobody the key. Where
// the desktop's keyring answers (VqCryptoKeyring.h), it keeps that password,
// so keys open with no question; elsewhere, or where it does not give the
// password, a key is opened with its password once a run. The keyring is
// never the only way in: every key opens with its ID's password. An opened
// key is at hand in this process until it ends. The folders are read at
// each query, so certificates added by another program are seen.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/crypto/VqCryptoCertificate.h"

namespace vq::crypto {

// The user's own certificates, with their private keys.
inline constexpr const char* kStoreMy = "MY";
// Certificates of other people that the user trusts.
inline constexpr const char* kStoreTrusted = "Velto5Trusted";

// DataFolder()/certificates/<name>/, ending with '/'.
std::string StoreFolder(const std::string& name);

enum class LookupResult {
    Found,
    NotFound,
    // Two different certificates have the identifier: neither is chosen.
    Ambiguous,
};

class CertificateStore {
public:
    CertificateStore() = default;

    // Opens the named store, creating its folder (mode 0700) when missing. The
    // name is a single folder name: no separators, not "." or "..". A key
    // file of the store that others may read is made its owner's alone.
    bool Open(const std::string& name);
    bool IsOpen() const { return !folder_.empty(); }
    const std::string& Name() const { return name_; }
    const std::string& Folder() const { return folder_; }

    // Every certificate of the store in file-name order; a file that holds
    // no certificate is passed over.
    bool List(std::vector<Certificate>& out) const;
    // The digital IDs whose private key is at hand without a question: opened
    // in this run (UnlockKeys, added in it, or by the keyring's secret), or
    // kept in the clear by an
    // older version and not yet protected (ListClearKeys). A key that does
    // not belong to its certificate is passed over.
    bool ListDigitalIds(std::vector<DigitalId>& out) const;
    // The certificates whose key is kept under a password not given in this
    // run yet.
    bool ListLocked(std::vector<Certificate>& out) const;
    // Whether the store holds this certificate (the same bytes).
    bool Contains(const Certificate& cert) const;
    // Whether the store keeps a private key for the certificate, opened or
    // not.
    bool HasPrivateKey(const Certificate& cert) const;
    // The private key of the certificate: the one at hand or opened by the
    // keyring, else the kept one opened with password (which the keyring,
    // where one answers, then keeps). False when there is none or the
    // password does not open it.
    bool FindPrivateKey(const Certificate& cert, const std::string& password, PrivateKey& out) const;
    // Tries password on every locked key (of the certificates in only, when
    // given); each it opens is at hand for the rest of the run, and its
    // password is kept in the keyring where one answers. The number of keys
    // it opened.
    int UnlockKeys(const std::string& password, const std::vector<Certificate>& only = {}) const;

    // Adds a certificate as <fingerprint>.pem; adding one the store already
    // holds changes nothing.
    bool Add(const Certificate& cert);
    // Adds a certificate with its private key, which must match it; the key
    // is written encrypted under password and is at hand for the rest of the
    // run; where the keyring answers, the password is kept there.
    bool Add(const Certificate& cert, const PrivateKey& key, const std::string& password);

    // The certificates whose keys an older version wrote in the clear.
    bool ListClearKeys(std::vector<Certificate>& out) const;
    // The certificates whose keys an older version sealed under a secret it
    // made and kept in the desktop's keyring alone, so that no password of
    // the person opens them; found as the keyring opens them (where none
    // answers, none is found).
    bool ListKeyringSealedKeys(std::vector<Certificate>& out) const;
    // Writes a key that no password of the person opens (in the clear, or
    // sealed under a secret of the keyring alone) again encrypted under
    // password, which becomes its ID's password: the keyring, where one
    // answers, keeps it in place of the secret. Nothing changes for a key
    // already under a password. False, with the key file left as it was,
    // when that fails.
    bool ProtectKey(const Certificate& cert, const std::string& password);

    // Takes the certificate and its private key, when one is kept, out of
    // the store, and has the keyring forget the key's secret; false when the
    // store does not hold it.
    bool Remove(const Certificate& cert);
    // Records that the person chose to keep the digital ID in a PKCS#12
    // file, and which: the path goes beside the certificate ("<stem>.p12path")
    // and leaves with it. False when the store does not hold the certificate
    // or the record cannot be written.
    bool SetKeptInFile(const Certificate& cert, const std::string& path);
    // The file SetKeptInFile recorded; empty when none.
    std::string KeptInFile(const Certificate& cert) const;

    // Adds every certificate of a file (ReadCertificates); `added` gets them
    // in the file's order, those already held included. False, with nothing
    // added, when the file cannot be read or holds no certificate.
    bool Import(const std::string& path, std::vector<Certificate>& added);

    // The one certificate of this store with the identifier.
    LookupResult Find(std::uint32_t identifier, Certificate& out) const;

private:
    struct Entry {
        std::string stem;  // folder + file name without ".pem"
        Certificate cert;
    };
    bool Entries(std::vector<Entry>& out) const;
    struct KeyEntry {
        std::string path;  // the ".key" file
        std::string pem;
        Certificate cert;
    };
    // The certificates that have a key file, with its text.
    bool Keys(std::vector<KeyEntry>& out) const;

    std::string name_;
    std::string folder_;
};

// Forgets the keys opened in this process, as the end of a run does: each is
// asked for again.
void ForgetOpenedKeys();

// Writes the certificate's DER bytes to path, through a temporary file of
// the same folder; an old file there is replaced only once the new one is
// whole.
bool ExportCertificate(const Certificate& cert, const std::string& path);

// Looks an identifier up across stores. A certificate that several stores
// hold counts once; two different certificates with the identifier, in one
// store or in two, make the look-up Ambiguous, so the caller never picks the
// wrong person. A store that cannot be read fails the look-up (NotFound with
// LastErrorText).
LookupResult FindCertificate(std::uint32_t identifier, std::initializer_list<const CertificateStore*> stores,
                             Certificate& out);

// The same over certificates already read (ListCertificates): many
// look-ups, one for each recipient of a document, read and parse each
// store once instead of once a look-up.
bool ListCertificates(std::initializer_list<const CertificateStore*> stores, std::vector<Certificate>& out);
LookupResult FindCertificate(std::uint32_t identifier, const std::vector<Certificate>& listed, Certificate& out);

}  // namespace vq::crypto
