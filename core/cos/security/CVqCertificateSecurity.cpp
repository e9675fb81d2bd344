/*
 * Encrypts documents for holders of certificates: the file key is a hash over a random seed and
 * the recipients' envelopes, each of which carries that seed. On reading, OpenEncryptDict collects
 * the envelopes, OpenEnvelope or Authorize recovers the seed and the permissions, and GetCryptKey
 * or GetObjectKey derive keys from them. On saving, SetSecurityData and SetCertificates set the
 * terms, and FillEncryptDict makes the envelopes when needed and writes the dictionary. Envelopes
 * read and envelopes built are held apart, and KeyRecipients and KeySeed choose a matching pair.
 * The key is cached in key_, so methods that change its inputs call ForgetKey.
 */
#include "core/cos/security/CVqCertificateSecurity.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string>
#include <string_view>

#include "core/as/CVqLibError.h"
#include "core/cos/CVqCosDoc.h"
#include "core/cos/CVqCosObj.h"
#include "core/cos/security/VqCosCrypt.h"
#include "core/cos/security/VqStandardSecurityAlgorithms.h"
#include "core/hft/VqServices.h"
#include "platform/crypto/VqCryptoDigest.h"
#include "platform/crypto/VqCryptoEnvelope.h"
#include "platform/crypto/VqCryptoError.h"
#include "platform/sys/VqSysRandom.h"
#include "core/as/VqCoreHelpers.h"

namespace {

// The lowest document version SetSecurityData accepts, with 1 in the high 16 bits and 3 in the low
// ones.
constexpr ASUns32 kVersion13 = 0x00010003;
// n when the dictionary gives no Length.
constexpr ASInt32 kDefaultKeyLength = 16;
// R when the dictionary gives none.
constexpr ASInt32 kDefaultRevision = 3;
// The revision EnvelopData sets: recipients with crypt filters.
constexpr ASInt32 kEnvelopedRevision = 4;
// The size of a SHA-1 digest. KeyLength uses it as its upper bound, so ComputeSeedKey cannot copy
// past the end of the digest.
constexpr std::size_t kDigestLength = 20;
constexpr std::size_t kObjectKeyBlock = 48;
// Hashed last when the metadata stays unencrypted, so that the same seed and recipients give a
// different key from the one with encrypted metadata.
constexpr ASUns8 kMetadataInPlain[4] = {0xFF, 0xFF, 0xFF, 0xFF};

using vq::core::Atom;

// The report must come first, since nothing after VqRaise runs. As this does not return, callers
// carry on below it without a return of their own.
[[noreturn]] void Raise(const char* message, ASErrorCode code)
{
    VQ_REPORT(message, code, 0);
    VqRaise(code);
}

ASInt32 LittleEndian32(const ASUns8* p)
{
    // Each byte is widened to unsigned before its shift: a top byte of 0x80 or more shifted by 24
    // would overflow a signed int. The bytes FC FF FF FF give 0xFFFFFFFC, which is -4.
    return static_cast<ASInt32>(static_cast<ASUns32>(p[0]) | static_cast<ASUns32>(p[1]) << 8 |
                                static_cast<ASUns32>(p[2]) << 16 | static_cast<ASUns32>(p[3]) << 24);
}

void PutLittleEndian32(ASUns8* p, ASInt32 value)
{
    // Shifting the unsigned copy gives the same bytes for negative values on any host: -4 is
    // stored as FC FF FF FF, which LittleEndian32 turns back into -4.
    const auto v = static_cast<ASUns32>(value);
    p[0] = static_cast<ASUns8>(v);
    p[1] = static_cast<ASUns8>(v >> 8);
    p[2] = static_cast<ASUns8>(v >> 16);
    p[3] = static_cast<ASUns8>(v >> 24);
}

// The strings of a Recipients array, in order; anything else in it is passed
// over. Raises "Access error" when the array is missing and "No recipients
// defined" when it is null or empty.
std::vector<std::vector<ASUns8>> ReadRecipientStrings(CosObj holder)
{
    // Tested before the value is fetched, so that a missing key and a null value raise different
    // messages.
    if (!VqCosDictKnown(holder, Atom("Recipients")))
        Raise("Access error", kVqErrInternalError);
    const CosObj array = VqCosDictGet(holder, Atom("Recipients"));
    const CosType type = VqCosObjGetType(array);
    if (type == CosNull || (type == CosArray && VqCosArrayLength(array) == 0))
        Raise("No recipients defined", kVqErrInternalError);
    std::vector<std::vector<ASUns8>> strings;
    // A value of any other type is no error here: the list stays empty, and OpenEnvelope then
    // reports that nothing opened.
    if (type != CosArray)
        return strings;
    const ASInt32 count = VqCosArrayLength(array);
    for (ASInt32 i = 0; i < count; ++i) {
        const CosObj item = VqCosArrayGet(array, i);
        if (VqCosObjGetType(item) != CosString)
            continue;
        ASInt32 length = 0;
        const char* bytes = VqCosStringValue(item, &length);
        const auto* p = reinterpret_cast<const ASUns8*>(bytes);
        // The bytes are copied, so the list does not depend on the string object. A negative
        // length is taken as 0, which keeps the range valid, and an empty string still takes a
        // place in the list.
        strings.emplace_back(p, p + std::max(length, 0));
    }
    return strings;
}

// The boolean under key, when the dictionary has one.
void ReadBoolean(CosObj dict, const char* key, bool& value)
{
    const CosObj entry = VqCosDictGet(dict, Atom(key));
    // Anything but a boolean leaves value as it was. OpenEncryptDict relies on this when it asks
    // three nested dictionaries in turn: the innermost one that has the entry wins.
    if (VqCosObjGetType(entry) == CosBoolean)
        value = VqCosBooleanValue(entry) != 0;
}

CosObj RecipientsArray(CosDoc doc, const std::vector<std::vector<ASUns8>>& envelopes)
{
    // The array keeps the order of the envelopes, because ComputeSeedKey hashes them in that order
    // and a reader must arrive at the same digest.
    const CosObj array = VqCosNewArray(doc, 0, static_cast<ASInt32>(envelopes.size()));
    ASInt32 i = 0;
    for (const auto& envelope : envelopes)
        VqCosArrayPut(array, i++,
                      VqCosNewString(doc, 0, reinterpret_cast<const char*>(envelope.data()),
                                     static_cast<ASInt32>(envelope.size())));
    return array;
}

void RemoveKeys(CosObj dict, std::initializer_list<const char*> keys)
{
    for (const char* key : keys)
        if (VqCosDictKnown(dict, Atom(key)))
            VqCosDictRemove(dict, Atom(key));
}

// The handler's state as bytes (SaveState) and back (LoadState).
constexpr ASUns8 kStateMagic[4] = {'V', 'Q', 'C', 'S'};

// Appends fields to one growing buffer without tags or names, so the order of the calls is the
// format. StateReader has to be called in the same order with the same sizes.
class StateWriter {
public:
    void Bytes(const void* p, std::size_t n)
    {
        const auto* b = static_cast<const ASUns8*>(p);
        out_.insert(out_.end(), b, b + n);
    }
    void U32(ASUns32 v)
    {
        ASUns8 b[4];
        PutLittleEndian32(b, static_cast<ASInt32>(v));
        Bytes(b, 4);
    }
    void Blocks(const std::vector<std::vector<ASUns8>>& blocks)
    {
        // A count, then a length before each block: two blocks of 3 and 5 bytes take 4 + (4 + 3) +
        // (4 + 5) = 20 bytes.
        U32(static_cast<ASUns32>(blocks.size()));
        for (const auto& block : blocks) {
            U32(static_cast<ASUns32>(block.size()));
            Bytes(block.data(), block.size());
        }
    }
    // Moves the buffer out, so it is the last call on a writer.
    std::vector<ASUns8> Take() { return std::move(out_); }

private:
    std::vector<ASUns8> out_;
};

// A cursor over bytes it does not own; they must outlive the reader. A failed call may already
// have consumed part of the input, so the caller gives up at the first false.
class StateReader {
public:
    StateReader(const ASUns8* p, std::size_t n) : p_(p), left_(n) {}
    bool Bytes(void* out, std::size_t n)
    {
        // Comparing with the count left, rather than adding n to the pointer, cannot overflow
        // however large n is.
        if (n > left_)
            return false;
        // A null pointer is not allowed in memcpy even for 0 bytes, and both an empty vector and
        // an empty input may supply one.
        if (n > 0)
            std::memcpy(out, p_, n);
        p_ += n;
        left_ -= n;
        return true;
    }
    bool U32(ASUns32* v)
    {
        ASUns8 b[4];
        if (!Bytes(b, 4))
            return false;
        *v = static_cast<ASUns32>(LittleEndian32(b));
        return true;
    }
    // Every count and length is checked against the bytes left before
    // anything is allocated.
    bool Blocks(std::vector<std::vector<ASUns8>>& blocks)
    {
        ASUns32 count = 0;
        // Each block needs at least the 4 bytes of its length: with 40 bytes left, a count above
        // 10 cannot be true and is refused.
        if (!U32(&count) || count > left_ / 4)
            return false;
        blocks.assign(count, {});
        for (auto& block : blocks) {
            ASUns32 length = 0;
            if (!U32(&length) || length > left_)
                return false;
            block.resize(length);
            if (!Bytes(block.data(), length))
                return false;
        }
        return true;
    }
    // LoadState asks this last, so that a state with surplus bytes is refused as well.
    bool AtEnd() const { return left_ == 0; }
    std::size_t Left() const { return left_; }

private:
    const ASUns8* p_;
    std::size_t left_;
};

}  // namespace

CVqCertificateSecurity::CVqCertificateSecurity()
{
    // Clears the whole record, so that fields not set below start at 0. SaveState later copies the
    // record out byte for byte.
    std::memset(&data_, 0, sizeof(data_));
    data_.size = sizeof(StdSecurityData);
    data_.keyLength = kDefaultKeyLength;
    data_.revision = kDefaultRevision;
    data_.encryptMetadata = 1;
    data_.cryptMethod = kVqCryptRC4;
    if (!vq::crypto::CryptoAvailable())
        Raise("Certificate security: cannot initialize cryptoghrapic provider", kVqErrInternalError);
    if (!my_.Open(vq::crypto::kStoreMy) || !trusted_.Open(vq::crypto::kStoreTrusted))
        Raise("Certificate security: Cannot obtain storage of certificates", kVqErrInternalError);
    // The seed is the key material: it must be unguessable.
    if (!vq::sys::SecureRandomBytes(seed_.data(), seed_.size()))
        Raise("Certificate security: cannot draw a random seed", kVqErrInternalError);
}

// Reading.

void CVqCertificateSecurity::OpenEncryptDict(const ASUns8*, ASInt32, CosObj dict)
{
    // Without a dictionary the settings and recipients stay as they are.
    if (CosObjIsNull(dict))
        return;
    const CosObj length = VqCosDictGet(dict, Atom("Length"));
    // Length is in bits and the key length in bytes: 128 gives 16 and 40 gives 5. The value is
    // stored as read; KeyLength brings it into range when it is used.
    const ASInt32 n = VqCosObjGetType(length) != CosNull ? VqCosIntegerValue(length) / 8 : kDefaultKeyLength;
    const CosObj revision = VqCosDictGet(dict, Atom("R"));
    const ASInt32 R = VqCosObjGetType(revision) != CosNull ? VqCosIntegerValue(revision) : kDefaultRevision;
    bool encryptMetadata = true;
    ReadBoolean(dict, "EncryptMetadata", encryptMetadata);
    // The present method is the fallback for a CF entry without a usable DefaultCryptFilter or
    // CFM. In that case no recipients are collected either.
    ASInt32 method = data_.cryptMethod;
    std::vector<std::vector<ASUns8>> recipients;

    const CosObj cf = VqCosDictGet(dict, Atom("CF"));
    if (VqCosObjGetType(cf) != CosNull) {
        if (VqCosObjGetType(cf) == CosDict) {
            ReadBoolean(cf, "EncryptMetadata", encryptMetadata);
            const CosObj filter = VqCosDictGet(cf, Atom("DefaultCryptFilter"));
            if (VqCosObjGetType(filter) == CosDict) {
                // The crypt filter is where the standard keeps EncryptMetadata
                // for public-key security, and where this handler writes it.
                ReadBoolean(filter, "EncryptMetadata", encryptMetadata);
                const CosObj cfm = VqCosDictGet(filter, Atom("CFM"));
                if (VqCosObjGetType(cfm) != CosNull) {
                    // Just the name AESV2 selects AES; any other CFM value, of whatever type,
                    // counts as RC4.
                    method = VqCosObjGetType(cfm) == CosName && VqCosNameValue(cfm) == Atom("AESV2") ? kVqCryptAES
                                                                                                       : kVqCryptRC4;
                    recipients = ReadRecipientStrings(filter);
                }
            }
        }
    } else {
        // Without crypt filters the recipients stand in the encryption dictionary itself, and the
        // method is RC4.
        recipients = ReadRecipientStrings(dict);
        method = kVqCryptRC4;
    }

    // The members are set after all reading is done, so an error raised by ReadRecipientStrings
    // leaves the handler as it was.
    data_.keyLength = n;
    data_.revision = R;
    data_.encryptMetadata = encryptMetadata ? 1 : 0;
    data_.cryptMethod = method;
    readRecipients_ = std::move(recipients);
    ForgetKey();
}

ASBool CVqCertificateSecurity::OpenEnvelope()
{
    if (readRecipients_.empty())
        return 0;
    // In this state success is reported without trying an envelope, and envelopeOpen_ keeps its
    // value.
    if (keepPasswords_ == 1)
        return 1;
    ASBool opened = 0;
    std::vector<vq::crypto::DigitalId> ids;
    if (my_.ListDigitalIds(ids) && !ids.empty()) {
        for (const auto& recipient : readRecipients_) {
            vq::crypto::Bytes content;
            // Shorter content than a seed and permissions is not an envelope
            // of this handler: passed over like one that does not open.
            if (!vq::crypto::OpenEnvelope(recipient, ids, content) || content.size() < kEnvelopeContentLength)
                continue;
            // The content is the seed, then four bytes of permissions, as EnvelopData lays it out.
            // This copy is kept apart from seed_ because SetCertificates draws a new seed there,
            // while the recipients that were read still need the old one.
            std::copy_n(content.begin(), kEnvelopeContentLength, openedEnvelope_.begin());
            std::copy_n(content.begin(), kSeedLength, seed_.begin());
            // The permissions come from the envelope that opened, so two recipients of one file
            // can hold different rights.
            data_.permissions = LittleEndian32(content.data() + kSeedLength);
            permissions_ = data_.permissions;
            opened = 1;
            ForgetKey();
            // The first envelope that opens settles the matter; later ones are not tried.
            break;
        }
    }
    // A failed attempt also clears the flag, which makes NeedsKeyPassword look for locked keys
    // again.
    envelopeOpen_ = opened;
    return opened;
}

std::vector<vq::crypto::Certificate> CVqCertificateSecurity::LockedRecipients() const
{
    // Matches the certificates with locked keys against the recipients named in the envelopes. The
    // result holds each certificate once, even if several envelopes name it.
    std::vector<vq::crypto::Certificate> locked, named;
    if (readRecipients_.empty() || !my_.ListLocked(locked) || locked.empty())
        return {};
    for (const auto& recipient : readRecipients_) {
        std::vector<vq::crypto::EnvelopeRecipient> recipients;
        // An envelope whose recipients cannot be listed is passed over, so it does not hide the
        // others.
        if (!vq::crypto::EnvelopeRecipients(recipient, recipients))
            continue;
        for (const vq::crypto::EnvelopeRecipient& r : recipients)
            for (const vq::crypto::Certificate& cert : locked)
                if (r.identifier != 0 && vq::crypto::CertificateIdentifier(cert) == r.identifier &&
                    std::find(named.begin(), named.end(), cert) == named.end())
                    named.push_back(cert);
    }
    return named;
}

bool CVqCertificateSecurity::NeedsKeyPassword() const
{
    // True just when a password could help: nothing is open yet, and a locked key belongs to a
    // named recipient.
    return !envelopeOpen_ && !LockedRecipients().empty();
}

ASInt32 CVqCertificateSecurity::Authorize(CosDoc, ASInt32, const char* password)
{
    if (envelopeOpen_ || keepPasswords_ == 1)
        return 1;
    // Limits the unlocking to keys that this file can use, so the password is not tried on
    // unrelated ones.
    const std::vector<vq::crypto::Certificate> locked = LockedRecipients();
    if (locked.empty() || my_.UnlockKeys(password ? password : "", locked) == 0)
        return 0;
    // Unlocking alone proves nothing about the file: access is granted if an envelope now opens
    // with the keys that became available.
    return OpenEnvelope() ? 1 : 0;
}

std::vector<std::string> CVqCertificateSecurity::RecipientNames() const
{
    std::vector<vq::crypto::Certificate> listed;
    // If the stores cannot be read, the list is emptied and recipients fall back to the names of
    // their issuers.
    if (!vq::crypto::ListCertificates({&my_, &trusted_}, listed))
        listed.clear();
    // The people the stores know first, then those named by their issuers,
    // each group in alphabetical order (the file's order follows the
    // identifiers, which mean nothing to a reader).
    std::vector<std::string> known, issued;
    for (const auto& recipient : readRecipients_) {
        std::vector<vq::crypto::EnvelopeRecipient> named;
        if (!vq::crypto::EnvelopeRecipients(recipient, named))
            continue;
        for (const vq::crypto::EnvelopeRecipient& r : named) {
            vq::crypto::Certificate cert;
            if (r.identifier != 0 &&
                vq::crypto::FindCertificate(r.identifier, listed, cert) == vq::crypto::LookupResult::Found)
                known.push_back(cert.DisplayName());
            else if (!r.issuerName.empty())
                issued.push_back("a digital ID issued by " + r.issuerName);
        }
    }
    std::vector<std::string> names;
    for (std::vector<std::string>* group : {&known, &issued}) {
        std::sort(group->begin(), group->end());
        // Duplicates are dropped across both groups, and the first stays. Known names "Cy", "Ann",
        // "Cy" and one issuer X give "Ann", "Cy", "a digital ID issued by X".
        for (std::string& name : *group)
            if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end())
                names.push_back(std::move(name));
    }
    return names;
}

StdSecurityData* CVqCertificateSecurity::NewSecurityData(CosDoc, CosObj encryptDict)
{
    // Ownership differs by path: with no dictionary the caller gets a newly allocated record,
    // otherwise a pointer to this handler's own member, which must not be freed.
    if (CosObjIsNull(encryptDict)) {
        auto* blank = static_cast<StdSecurityData*>(VqASMemAlloc(sizeof(StdSecurityData)));
        if (!blank)
            return nullptr;
        blank->size = sizeof(StdSecurityData);
        return blank;
    }
    // OpenEnvelope has to run first, as NeedsKeyPassword reads the flag it sets. The record is
    // also returned while a password is still needed, before any envelope has supplied
    // permissions; null means neither way is open.
    return OpenEnvelope() || NeedsKeyPassword() ? &data_ : nullptr;
}

// Setting security for the next save.

void CVqCertificateSecurity::SetSecurityData(CosDoc doc, const StdSecurityData* data)
{
    if (!data)
        VQ_BAD_PARAM("CVqCertificateSecurity::SetSecurityData");
    if (VqCosDocGetPDFVersion(doc) < kVersion13)
        Raise("Certificate security: unsupported version of pdf", kVqErrCosEncryptionNotSupported);
    // The checks and corrections work on a copy, so a record refused for its key length leaves
    // data_ untouched.
    StdSecurityData incoming = *data;
    // A blank record asks for the usual key; the ciphers take keys of 5 or 16
    // bytes only, and a key of any other length would make a file that no
    // reader opens.
    if (incoming.keyLength == 0)
        incoming.keyLength = kDefaultKeyLength;
    if (incoming.keyLength != 5 && incoming.keyLength != 16)
        Raise("Security: Encyption kay must be 16 or 5 bytes.", kVqErrPDBadKeyLength);
    // Any method value other than AES is stored as RC4, so later comparisons have two cases to
    // deal with.
    if (incoming.cryptMethod != kVqCryptAES)
        incoming.cryptMethod = kVqCryptRC4;
    data_ = incoming;
    data_.size = sizeof(StdSecurityData);
    NormalizePermissions();
    ForgetKey();
}

void CVqCertificateSecurity::SetCertificates(ASCab certificates)
{
    if (!certificates)
        VQ_BAD_PARAM("CVqCertificateSecurity::SetCertificates");
    // The callback has no captures, so that it can be passed as a plain function pointer; the list
    // reaches it through clientData.
    struct Collect {
        std::vector<Recipient> list;
    } collect;
    VqASCabEnum(
        certificates,
        [](ASCab cab, const char* key, ASCabValueType, void* clientData) -> ASBool {
            auto* c = static_cast<Collect*>(clientData);
            const std::string_view text = key ? std::string_view(key) : std::string_view();
            ASUns32 identifier = 0;
            // The whole key must be a decimal number that fits the identifier. "123" is taken;
            // "12a" stops before the end, "-1" does not parse as unsigned, and an empty key is
            // refused separately.
            const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), identifier);
            if (text.empty() || ec != std::errc() || end != text.data() + text.size()) {
                const std::string message = "Certificate security: the recipient \"" + std::string(text) +
                                            "\" is left out, due it is not a certificate identifier.";
                VQ_REPORT(message.c_str(), kVqWarnInternalError, 0);
                return 1;
            }
            // The value under the key is the recipient's permissions; the default of -1 has every
            // bit set.
            c->list.push_back({identifier, VqASCabGetInt(cab, key, -1)});
            return 1;
        },
        &collect);
    // Sorting makes the order of the envelopes, and so the input of the key hash, independent of
    // the order in which the cabinet lists its keys.
    std::sort(collect.list.begin(), collect.list.end(),
              [](const Recipient& a, const Recipient& b) { return a.identifier < b.identifier; });
    recipients_ = std::move(collect.list);
    // With no built envelopes, KeyRecipients and KeySeed go back to what was read, until
    // EnvelopData runs for the new list.
    builtEnvelopes_.clear();
    envelopesStale_ = true;
    // The old recipients know the old seed, and the key is public apart from
    // it: a new list must not reuse it. The read recipients keep the seed of
    // the opened envelope (KeySeed).
    if (!vq::sys::SecureRandomBytes(seed_.data(), seed_.size()))
        Raise("Certificate security: cannot draw a random seed", kVqErrInternalError);
    ForgetKey();
}

bool CVqCertificateSecurity::EnvelopData()
{
    // Cleared before anything can fail, so a false result leaves no envelopes from an earlier run
    // behind.
    builtEnvelopes_.clear();
    if (recipients_.empty())
        return false;
    data_.revision = kEnvelopedRevision;
    std::vector<std::vector<ASUns8>> built;
    // Both stores read once for all recipients; a store that cannot be read
    // leaves every recipient out, as a look-up of each would.
    std::vector<vq::crypto::Certificate> listed;
    std::string unreadable;
    if (!vq::crypto::ListCertificates({&my_, &trusted_}, listed))
        unreadable = vq::crypto::LastErrorText();
    // Each recipient gets an envelope of its own, because the permissions inside it are individual
    // while the seed is common to all.
    for (const Recipient& recipient : recipients_) {
        vq::crypto::Certificate cert;
        const vq::crypto::LookupResult found = vq::crypto::FindCertificate(recipient.identifier, listed, cert);
        if (found != vq::crypto::LookupResult::Found) {
            const std::string message = "Certificate security: the recipient " + std::to_string(recipient.identifier) +
                                        " is left out, due " +
                                        (unreadable.empty() ? vq::crypto::LastErrorText() : unreadable) + ".";
            VQ_REPORT(message.c_str(), kVqWarnInternalError, 0);
            // A certificate that cannot be found costs that recipient alone; an envelope that
            // cannot be made, below, ends the whole run.
            continue;
        }
        vq::crypto::Bytes content(kEnvelopeContentLength);
        std::copy(seed_.begin(), seed_.end(), content.begin());
        // Written right after the seed, where OpenEnvelope reads it back.
        PutLittleEndian32(content.data() + kSeedLength, recipient.permissions);
        vq::crypto::Bytes envelope;
        if (!vq::crypto::MakeEnvelope(content, {cert}, envelope)) {
            const std::string message = "Certificate security: cannot make the envelope of the recipient " +
                                        std::to_string(recipient.identifier) + ", due " +
                                        vq::crypto::LastErrorText() + ".";
            VQ_REPORT(message.c_str(), kVqErrInternalError, 0);
            return false;
        }
        built.push_back(std::move(envelope));
    }
    // Recipients that were all left out would make a file nobody opens.
    if (built.empty())
        return false;
    // Stored once the loop has succeeded for the entire list, so a partial set is never used. The
    // key hashes the envelope bytes, so new envelopes call for a new key even when the seed is
    // unchanged.
    builtEnvelopes_ = std::move(built);
    envelopesStale_ = false;
    ForgetKey();
    return true;
}

void CVqCertificateSecurity::FillEncryptDict(CosDoc, CosObj dict)
{
    if (!recipients_.empty()) {
        // Envelopes already made for the current list are used again, which keeps the key the same
        // across repeated calls.
        if (envelopesStale_ || builtEnvelopes_.empty()) {
            if (!EnvelopData())
                Raise("Certificate security: calling of EnvelopData() failed", 0);
        }
    } else if (readRecipients_.empty() || !builtEnvelopes_.empty()) {
        // With no recipients set, saving is possible just with the envelopes that were read;
        // having none of those, or built ones without a list, is refused.
        Raise("Undefined operation on document", kVqErrInternalError);
    }
    // Done before the first entry is written, so a failure to make the key leaves the dictionary
    // unchanged.
    ComputeSeedKey();

    const CosDoc doc = dict.doc;
    auto name = [&](const char* text) { return VqCosNewName(doc, 0, Atom(text)); };
    auto integer = [&](ASInt32 value) { return VqCosNewInteger(doc, 0, value); };
    const bool aes = data_.cryptMethod == kVqCryptAES;
    // Back from bytes to bits: 16 becomes 128 and 5 becomes 40. KeyLength is used so that the
    // entry agrees with the key actually cut from the digest.
    VqCosDictPut(dict, Atom("Length"), integer(KeyLength() * 8));
    VqCosDictPut(dict, Atom("Filter"), name("Adobe.PubSec"));
    VqCosDictPut(dict, Atom("SubFilter"), name(aes ? "adbe.pkcs7.s5" : "adbe.pkcs7.s4"));
    VqCosDictPut(dict, Atom("R"), integer(kWrittenRevision));
    // V 4 announces crypt filters, which AES needs; V 2 is RC4 with a key length given by Length.
    VqCosDictPut(dict, Atom("V"), integer(aes ? 4 : 2));
    // A dictionary written before by the other method must not keep its entries.
    if (!aes) {
        RemoveKeys(dict, {"CF", "StrF", "StmF"});
        VqCosDictPut(dict, Atom("Recipients"), RecipientsArray(doc, KeyRecipients()));
        // RC4 writes this entry for both values. The AES branch writes it just for false, since
        // OpenEncryptDict assumes true when it is absent.
        VqCosDictPut(dict, Atom("EncryptMetadata"), VqCosNewBoolean(doc, 0, data_.encryptMetadata ? 1 : 0));
        return;
    }
    RemoveKeys(dict, {"Recipients", "EncryptMetadata"});
    VqCosDictPut(dict, Atom("StrF"), name("DefaultCryptFilter"));
    VqCosDictPut(dict, Atom("StmF"), name("DefaultCryptFilter"));
    const CosObj filter = VqCosNewDict(doc, 0, 3);
    VqCosDictPut(filter, Atom("CFM"), name("AESV2"));
    // This must be the list that was hashed into the key, hence KeyRecipients in both branches.
    VqCosDictPut(filter, Atom("Recipients"), RecipientsArray(doc, KeyRecipients()));
    // The key leaves the metadata out of its hash: a reader must be told, or
    // it makes another key and opens nothing.
    if (!data_.encryptMetadata)
        VqCosDictPut(filter, Atom("EncryptMetadata"), VqCosNewBoolean(doc, 0, 0));
    const CosObj cf = VqCosNewDict(doc, 0, 1);
    VqCosDictPut(cf, Atom("DefaultCryptFilter"), filter);
    VqCosDictPut(dict, Atom("CF"), cf);
}

// Keys.

const std::vector<std::vector<ASUns8>>& CVqCertificateSecurity::KeyRecipients() const
{
    // Built envelopes take precedence over those read from the file. KeySeed tests the same
    // condition, so that seed and list belong together.
    return builtEnvelopes_.empty() ? readRecipients_ : builtEnvelopes_;
}

const ASUns8* CVqCertificateSecurity::KeySeed() const
{
    // The seed of the opened envelope goes with the recipients that were read. In the other cases,
    // with built envelopes or nothing opened, seed_ is used.
    return builtEnvelopes_.empty() && envelopeOpen_ ? openedEnvelope_.data() : seed_.data();
}

ASInt32 CVqCertificateSecurity::KeyLength() const
{
    // Keeps the length between 1 and the 20 bytes of the digest: a Length of 256 bits, stored as
    // 32, yields 20, and 0 yields 1.
    return std::clamp<ASInt32>(data_.keyLength, 1, static_cast<ASInt32>(kDigestLength));
}

const std::vector<ASUns8>& CVqCertificateSecurity::ComputeSeedKey()
{
    // KeyLength is at least 1, so a computed key is never empty and an empty key_ reliably means
    // that none has been made.
    if (!key_.empty())
        return key_;
    const auto& recipients = KeyRecipients();
    if (recipients.empty())
        Raise("Certificate security: you must call EvelopData as first.", kVqErrInternalError);
    vq::crypto::Sha1 hash;
    if (!hash.IsValid())
        Raise("Certificate security: cannot create a hash object", kVqErrInternalError);
    const ASUns8* seed = KeySeed();
    if (!hash.Update(seed, kSeedLength))
        Raise("Certificate security: error during hashing", kVqErrInternalError);
    const bool built = !builtEnvelopes_.empty();
    // The order of hashing is fixed: seed, envelopes in list order, then the metadata mark. Any
    // other order gives a key that does not fit the file.
    for (const auto& recipient : recipients) {
        if (!hash.Update(recipient.data(), recipient.size()))
            Raise(built ? "Ceritifcate security: error during hashing" : "Certificate security: error during hashing",
                  kVqErrInternalError);
    }
    if (!data_.encryptMetadata && !hash.Update(kMetadataInPlain, sizeof kMetadataInPlain))
        Raise("Certificate security: error during hashing", kVqErrInternalError);
    vq::crypto::Sha1Digest digest{};
    if (!hash.Final(digest))
        Raise("Certificate security: error during retrieving a hash", kVqErrInternalError);
    // The key is the front of the digest: for a key length of 5, the first 5 of its 20 bytes.
    key_.assign(digest.begin(), digest.begin() + KeyLength());
    return key_;
}

void CVqCertificateSecurity::GetCryptKey(CosDoc, const ASUns8** key, ASInt32* length, ASInt32* method)
{
    const std::vector<ASUns8>& fileKey = ComputeSeedKey();
    if (data_.cryptMethod != kVqCryptAES)
        data_.cryptMethod = kVqCryptRC4;
    // The pointer leads into key_ and is not a copy, so it must not be freed, nor used after the
    // key has been dropped or made again. Each of the three results may be left out by passing
    // null.
    if (key)
        *key = fileKey.data();
    if (length)
        *length = static_cast<ASInt32>(fileKey.size());
    // The method alone decides: the revision read from a file is 0x2001D, and
    // an AES dictionary saved with RC4 strings would open to garbage.
    if (method)
        *method = data_.cryptMethod == kVqCryptAES ? 4 : 3;
}

ASUns8* CVqCertificateSecurity::GetObjectKey(ASUns32 number, ASUns32 generation, ASInt32 method)
{
    const vq::stdsec::Digest digest = vq::stdsec::ComputeObjectKey(ComputeSeedKey(), number, generation,
                                                                   method == kVqCryptAES);
    // The block is larger than the digest, which fills its front, and it passes to the caller.
    // Null means the allocation failed.
    auto* block = static_cast<ASUns8*>(VqASMemAlloc(kObjectKeyBlock));
    if (!block)
        return nullptr;
    std::memcpy(block, digest.data(), digest.size());
    return block;
}

ASInt32 CVqCertificateSecurity::GetKeyLength() { return KeyLength(); }

ASInt32 CVqCertificateSecurity::GetCryptMethod() { return data_.cryptMethod; }

// Permissions.

void CVqCertificateSecurity::NormalizePermissions()
{
    // -1 means that every bit is set and is kept as it is; other values go through the standard
    // rules.
    if (data_.permissions != -1)
        data_.permissions = vq::stdsec::NormalizePermissions(data_.permissions);
    // GetPermissions and CheckPermission read this copy, so it has to follow each change of
    // data_.permissions.
    permissions_ = data_.permissions;
}

// The lowest bit is set for everyone and the next one for the owner as well: permissions of -4
// become -1 for the owner and -3 for others.
ASInt32 CVqCertificateSecurity::GetPermissions() { return permissions_ | (owner_ ? 3 : 1); }

ASInt16 CVqCertificateSecurity::CheckPermission(ASInt32 objectType, ASInt32 operation)
{
    const bool hasPasswords = data_.hasUserPassword != 0 || data_.hasOwnerPassword != 0;
    return vq::stdsec::CheckPermission(permissions_, data_.revision, hasPasswords, objectType, operation);
}

ASAtom CVqCertificateSecurity::GetHandlerName() { return Atom("PubSec"); }

// Gives the live record. A change made through it neither updates permissions_ nor drops the
// cached key; SetSecurityData does both.
StdSecurityData* CVqCertificateSecurity::GetSecurityData() { return &data_; }

// The state copied out and put back by the document services.

std::vector<ASUns8> CVqCertificateSecurity::SaveState() const
{
    // The order of the fields below is the format that LoadState expects, so the two methods must
    // change together. The file key is left out, as it can be computed again.
    StateWriter w;
    w.Bytes(kStateMagic, sizeof kStateMagic);
    w.U32(decrypt_);
    w.U32(owner_);
    w.U32(keepPasswords_);
    w.U32(envelopeOpen_);
    w.U32(static_cast<ASUns32>(permissions_));
    // Copied as raw memory, so the state can be read back just where StdSecurityData has the same
    // size and layout.
    w.Bytes(&data_, sizeof data_);
    // The seed is written as it is, which makes the saved state key material to be guarded like
    // the key itself.
    w.Bytes(seed_.data(), seed_.size());
    w.Bytes(openedEnvelope_.data(), openedEnvelope_.size());
    w.U32(envelopesStale_ ? 1 : 0);
    w.U32(static_cast<ASUns32>(recipients_.size()));
    for (const Recipient& r : recipients_) {
        w.U32(r.identifier);
        w.U32(static_cast<ASUns32>(r.permissions));
    }
    w.Blocks(readRecipients_);
    w.Blocks(builtEnvelopes_);
    return w.Take();
}

bool CVqCertificateSecurity::LoadState(const ASUns8* bytes, std::size_t size)
{
    // A null pointer counts as empty input, whatever size says, and fails at the first read.
    StateReader r(bytes, bytes ? size : 0);
    ASUns8 magic[sizeof kStateMagic] = {};
    ASUns32 decrypt = 0, owner = 0, keep = 0, open = 0, permissions = 0, stale = 0, count = 0;
    // Everything is read into locals first, so a state that is refused halfway leaves the handler
    // unchanged.
    StdSecurityData data;
    std::array<ASUns8, kSeedLength> seed{};
    std::array<ASUns8, kEnvelopeContentLength> opened{};
    std::vector<Recipient> recipients;
    std::vector<std::vector<ASUns8>> readRecipients, built;
    // The chain stops at the first failure and reads strictly from left to right, in the order
    // SaveState wrote. A recipient takes 8 bytes, so with 80 bytes left a count above 10 is
    // refused before the loop starts.
    bool ok = r.Bytes(magic, sizeof magic) && std::memcmp(magic, kStateMagic, sizeof magic) == 0 && r.U32(&decrypt) &&
              r.U32(&owner) && r.U32(&keep) && r.U32(&open) && r.U32(&permissions) && r.Bytes(&data, sizeof data) &&
              r.Bytes(seed.data(), seed.size()) && r.Bytes(opened.data(), opened.size()) && r.U32(&stale) &&
              r.U32(&count) && count <= r.Left() / 8;
    for (ASUns32 i = 0; ok && i < count; ++i) {
        Recipient rec;
        ASUns32 p = 0;
        ok = r.U32(&rec.identifier) && r.U32(&p);
        rec.permissions = static_cast<ASInt32>(p);
        recipients.push_back(rec);
    }
    ok = ok && r.Blocks(readRecipients) && r.Blocks(built) && r.AtEnd();
    if (!ok) {
        VQ_REPORT("Cannot set security object, due it is not the state of a certificate security handler.",
                  kVqErrBadParameter, 0);
        return false;
    }
    decrypt_ = static_cast<ASBool>(decrypt);
    owner_ = static_cast<ASBool>(owner);
    keepPasswords_ = static_cast<ASBool>(keep);
    envelopeOpen_ = static_cast<ASBool>(open);
    permissions_ = static_cast<ASInt32>(permissions);
    data_ = data;
    seed_ = seed;
    openedEnvelope_ = opened;
    envelopesStale_ = stale != 0;
    recipients_ = std::move(recipients);
    readRecipients_ = std::move(readRecipients);
    builtEnvelopes_ = std::move(built);
    // A key computed before belongs to the replaced seed and recipients.
    ForgetKey();
    return true;
}
