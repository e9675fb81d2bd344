/*
 * Turns an encryption dictionary and a password into the file key of a PDF, and turns newly chosen
 * passwords back into a dictionary. On opening, the dictionary is read into an EncryptValues and
 * applied to the working record data_, and authorization tests a password by recomputing U and
 * comparing it with the stored one. When new security is set, SetSecurityData derives O, the file
 * key and U in that order, and FillEncryptDict writes them out. Both paths share data_,
 * paddedUser_ and id_, from which GetFileKey makes the key that object keys build on. SaveState
 * and LoadState carry that state between handlers.
 */
#include "core/cos/security/CVqStandardSecurity.h"

#include <algorithm>
#include <cstring>

#include "core/as/CVqLibError.h"
#include "core/cos/CVqCosDoc.h"
#include "core/cos/CVqCosObj.h"
#include "core/cos/CVqCosObjInteger.h"
#include "core/cos/security/VqCosCrypt.h"
#include "core/hft/VqServices.h"
#include "platform/sys/VqSysRandom.h"
#include "core/as/VqCoreHelpers.h"

using vq::stdsec::Block32;

namespace {

// One less than the 256-byte slot SaveState writes, so the text there keeps a closing zero.
constexpr std::size_t kMaxPasswordText = 255;
constexpr ASUns32 kVersion14 = 0x00010004;
constexpr ASUns32 kVersion16 = 0x00010006;
// A document ID made by the handler: two 16-byte halves.
constexpr std::size_t kNewIDLength = 32;
constexpr std::size_t kIDElementLength = 16;

using vq::core::Atom;

// A field filled to its last byte has no closing zero, so the scan stops at the field size.
std::string_view FieldText(const char* field, std::size_t size) { return {field, strnlen(field, size)}; }

// A password as given: null is the empty password.
std::string_view PasswordOf(const char* password) { return password ? std::string_view(password) : std::string_view(); }

// Clears the whole field, then copies at most 32 bytes: a 48-byte O keeps its first 32, and a
// 20-byte one is followed by zeros. StoredO and StoredU can therefore take 32 bytes whatever the
// dictionary held.
void Store32(char* field, std::size_t fieldSize, const ASUns8* bytes, std::size_t length)
{
    std::memset(field, 0, fieldSize);
    // An empty O or U of a hostile file comes without bytes at all.
    if (length > 0)
        std::memcpy(field, bytes, std::min(length, std::min<std::size_t>(fieldSize, 32)));
}

// Lets a unique_ptr give a block back to the VqASMem allocator instead of calling delete on it.
struct StandardMemFree {
    void operator()(char* block) const { VqASMemFree(block); }
};

}  // namespace

// The size goes in after the clearing, which would wipe it, and before the copy, so that both
// records carry it.
CVqStandardSecurity::CVqStandardSecurity()
{
    std::memset(&data_, 0, sizeof(data_));
    data_.size = sizeof(StdSecurityData);
    readData_ = data_;
}

// Reading the encryption dictionary.

CVqStandardSecurity::EncryptValues CVqStandardSecurity::ReadEncryptDict(CosObj dict)
{
    EncryptValues v;
    // An absent Length stays nullopt, distinct from any number: KeyLengthFor then falls back to 5
    // bytes and OtherKeyLengthFor offers no second length.
    const CosObj length = VqCosDictGet(dict, Atom("Length"));
    if (VqCosObjGetType(length) != CosNull)
        v.lengthBits = VqCosIntegerValue(length);
    // Missing or not integers: the integer service raises.
    v.R = VqCosIntegerValue(VqCosDictGet(dict, Atom("R")));
    v.V = VqCosIntegerValue(VqCosDictGet(dict, Atom("V")));
    // P is a 32-bit word whichever way it is written: -4, 4294967292 or a
    // number beyond 32 bits all key the file by their low 32 bits.
    ASUns32 bits = 0;
    if (!CosIntegerGetLowBits(VqCosDictGet(dict, Atom("P")), &bits))
        CVqLibError::RaiseLast();
    // For 4294967292 the low bits are 0xFFFFFFFC, which become -4 here, the same P as a file that
    // writes -4.
    v.P = static_cast<ASInt32>(bits);
    const CosObj metadata = VqCosDictGet(dict, Atom("EncryptMetadata"));
    if (VqCosObjGetType(metadata) != CosNull)
        v.encryptMetadata = VqCosBooleanValue(metadata) != 0;

    // Without a CF dictionary holding a StdCF dictionary, method and efOpen keep the defaults of
    // EncryptValues. Wrong types on this path are passed over rather than raised, unlike R, V and
    // P.
    const CosObj cf = VqCosDictGet(dict, Atom("CF"));
    if (VqCosObjGetType(cf) == CosDict) {
        const CosObj stdcf = VqCosDictGet(cf, Atom("StdCF"));
        if (VqCosObjGetType(stdcf) == CosDict) {
            const CosObj cfm = VqCosDictGet(stdcf, Atom("CFM"));
            if (VqCosObjGetType(cfm) == CosName)
                v.method = VqCosNameValue(cfm) == Atom("AESV2") ? kVqCryptAES : kVqCryptRC4;
            const CosObj event = VqCosDictGet(stdcf, Atom("AuthEvent"));
            v.efOpen = VqCosObjGetType(event) == CosName && VqCosNameValue(event) == Atom("EFOpen");
        }
    }

    // Keeps a missing string apart from an empty one. ApplyEncryptValues leaves the stored field
    // alone for nullopt, but clears it for an empty string.
    auto readString = [&](const char* key) -> std::optional<std::vector<ASUns8>> {
        const CosObj s = VqCosDictGet(dict, Atom(key));
        if (VqCosObjGetType(s) == CosNull)
            return std::nullopt;
        ASInt32 n = 0;
        const char* bytes = VqCosStringValue(s, &n);
        return std::vector<ASUns8>(bytes, bytes + std::max(n, 0));
    };
    v.O = readString("O");
    v.U = readString("U");
    return v;
}

// Gives bytes, while Length is in bits. With V 2 and R 3, a Length of 128 gives 16 and a Length of
// 56 gives 7; with R 2, the same 128 gives 5.
ASInt32 CVqStandardSecurity::KeyLengthFor(const EncryptValues& v)
{
    // Writers put Length where the revision leaves no choice (128 over
    // revision 2, 40 over crypt filters, none at all) and readers key such
    // files by the revision: so do we, or the empty password fails.
    if (v.R == 2 || v.V <= 1)
        return 5;
    if (v.V == 4)
        return 16;
    if (!v.lengthBits)
        return 5;
    // A Length no writer could mean (41, 127, 1, 256) keys the file with 128
    // bits, as qpdf reads it.
    const ASInt32 bits = *v.lengthBits;
    return bits % 8 == 0 && bits >= 40 && bits <= 128 ? bits / 8 : 16;
}

ASInt32 CVqStandardSecurity::OtherKeyLengthFor(const EncryptValues& v)
{
    // Poppler takes the whole bytes of such a Length: a file made that way
    // opens too.
    if (v.R == 2 || v.V <= 1 || v.V == 4 || !v.lengthBits)
        return 0;
    // Length 127 clamps to 127 and gives 15, which differs from the 16 of KeyLengthFor, so 15 is
    // offered. Length 41 gives 5 against 16. Length 256 clamps to 128 and gives 16 on both sides,
    // so the answer is 0.
    const ASInt32 other = std::clamp<ASInt32>(*v.lengthBits, 40, 128) / 8;
    return other != KeyLengthFor(v) ? other : 0;
}

// Copies the values into the working record without making a key. The two callers take readData_
// from data_ right afterwards, so that copy shows the dictionary before authorization or new
// settings alter data_.
void CVqStandardSecurity::ApplyEncryptValues(const EncryptValues& v)
{
    data_.keyLength = KeyLengthFor(v);
    otherKeyLength_ = OtherKeyLengthFor(v);
    data_.revision = v.R;
    V_ = static_cast<ASInt16>(v.V);
    // Keeps the full V as read, while V_ is narrowed to 16 bits and is recomputed by
    // SetSecurityData.
    Vread_ = v.V;
    data_.permissions = v.P;
    permissions_ = v.P;
    data_.encryptMetadata = v.encryptMetadata ? 1 : 0;
    data_.cryptMethod = v.method;
    data_.efOpen = v.efOpen ? 1 : 0;
    if (v.O)
        Store32(data_.ownerPassword, sizeof(data_.ownerPassword), v.O->data(), v.O->size());
    if (v.U) {
        Store32(data_.userPassword, sizeof(data_.userPassword), v.U->data(), v.U->size());
        decrypt_ = 1;
    }
}

void CVqStandardSecurity::OpenEncryptDict(const ASUns8* id, ASInt32 idLength, CosObj encryptDict)
{
    // A null dictionary leaves the handler exactly as it was, including its ID.
    if (CosObjIsNull(encryptDict))
        return;
    OpenEncryptValues(id, idLength, ReadEncryptDict(encryptDict));
}

void CVqStandardSecurity::OpenEncryptValues(const ASUns8* id, ASInt32 idLength, const EncryptValues& values)
{
    ApplyEncryptValues(values);
    // A null or empty ID clears the old one, because id_ is hashed into the key and a leftover
    // from another document would give a wrong key.
    if (id && idLength > 0)
        id_.assign(id, id + idLength);
    else
        id_.clear();
    readData_ = data_;
}

StdSecurityData* CVqStandardSecurity::NewSecurityData(CosDoc, CosObj encryptDict)
{
    // The two results differ in ownership: without a dictionary the caller gets a newly allocated
    // block, otherwise a pointer to data_ inside the handler, which must not be freed and lives as
    // long as the handler.
    if (CosObjIsNull(encryptDict)) {
        hasRead_ = 0;
        auto* blank = static_cast<StdSecurityData*>(VqASMemAlloc(sizeof(StdSecurityData)));
        if (!blank)
            return nullptr;
        blank->size = sizeof(StdSecurityData);
        return blank;
    }
    ApplyEncryptValues(ReadEncryptDict(encryptDict));
    readData_ = data_;
    hasRead_ = 1;
    return &data_;
}

// Setting security for the next save.

void CVqStandardSecurity::SetSecurityData(CosDoc doc, const StdSecurityData* data)
{
    if (!data)
        VQ_BAD_PARAM("CVqStandardSecurity::SetSecurityData");
    // Copied first: the caller may pass this handler's own record.
    const StdSecurityData incoming = *data;
    // On entry the two password fields hold text, and at the end of this method they hold the
    // computed U and O. The text is read from incoming, which stays as the caller gave it.
    data_ = incoming;

    if (data_.keyLength == 0)
        data_.keyLength = 5;
    if (data_.revision == 0)
        data_.revision = 2;
    // R 3 with 5 bytes gives V 1, R 3 with 16 bytes gives V 2, and R 4 gives V 4 for either
    // length. R 2 with 16 bytes also gives V 2, a pair refused further down.
    const ASInt32 n = data_.keyLength;
    const ASInt32 R = data_.revision;
    // V follows the new key length and revision, never a dictionary read
    // before: a stale V 1 with a 16-byte key, or V 4 without crypt filters,
    // would make the saved file unreadable.
    V_ = static_cast<ASInt16>(R == 4 ? 4 : (n == 5 ? 1 : 2));
    // Only revision 4 names a crypt filter; below it the strings are RC4.
    if (R != 4 || data_.cryptMethod != kVqCryptAES)
        data_.cryptMethod = kVqCryptRC4;

    if (R < 2 || R > 4) {
        VQ_REPORT("Security:Only revisions 2, 3 and 4 are supported.", kVqErrCosEncryptionNotSupported, 0);
        VqRaise(kVqErrCosEncryptionNotSupported);
    }
    // V 1 with R 2 leaves the document version alone. Anything newer lifts a version below 1.4 to
    // 1.6.
    if ((V_ > 1 || R > 2) && VqCosDocGetPDFVersion(doc) < kVersion14)
        VqCosDocSetPDFVersion(doc, kVersion16);
    if (n != 5 && n != 16) {
        VQ_REPORT("Security: Encyption kay must be 16 or 5 bytes.", kVqErrPDBadKeyLength, 0);
        VqRaise(kVqErrPDBadKeyLength);
    }
    if (V_ == 2 && R == 2 && n > 5) {
        VQ_REPORT("Security: Combination V2, R2, key=16 are not allowed. for 16bytes keys user R3",
                  kVqErrCosEncryptionNotSupported, 0);
        VqRaise(kVqErrCosEncryptionNotSupported);
    }

    const bool userChanged = incoming.userPasswordChanged != 0;
    const bool ownerChanged = incoming.ownerPasswordChanged != 0;
    const std::string_view userText = FieldText(incoming.userPassword, sizeof(incoming.userPassword));
    const std::string_view ownerText = FieldText(incoming.ownerPassword, sizeof(incoming.ownerPassword));
    auto takeUser = [&] {
        const Block32 padded = vq::stdsec::PadPassword(userText);
        std::memcpy(paddedUser_, padded.data(), 32);
    };
    // The buffer is cleared first so that a shorter password leaves no tail of the previous one. A
    // password of 32 bytes or more fills it without a closing zero, hence the bounded read when O
    // is computed.
    auto takeOwner = [&] {
        std::memset(ownerPassword_, 0, sizeof(ownerPassword_));
        std::memcpy(ownerPassword_, ownerText.data(), std::min<std::size_t>(ownerText.size(), 32));
    };
    // With keepPasswords_ set, a password not marked as changed keeps the value the handler
    // already holds, and if neither is marked both stay. Without it, both are taken from the
    // record whatever the flags say.
    if (!keepPasswords_ || (userChanged && ownerChanged)) {
        takeUser();
        takeOwner();
    } else if (userChanged) {
        takeUser();
    } else if (ownerChanged) {
        takeOwner();
    }

    // The ID and the final permissions must be settled before any key is made, since both are
    // inputs of the file key. Changing either afterwards would leave a U that no longer matches.
    SetDocumentID(doc);
    NormalizePermissions();

    // The order is fixed by what each value needs: O comes from the two passwords, the file key
    // from the user password and O, and U from the file key.
    Block32 paddedUser;
    std::memcpy(paddedUser.data(), paddedUser_, 32);
    const Block32 O = vq::stdsec::ComputeOwnerValue(FieldText(reinterpret_cast<const char*>(ownerPassword_), 32),
                                                    paddedUser, R, n);
    // O is passed directly because data_ does not hold it yet. keyInputs_ is not updated here, so
    // unless the inputs equal the remembered ones, the next GetFileKey makes the key again, from
    // the same values.
    key_ = FileKeyFor(paddedUser, O);
    const Block32 U = vq::stdsec::ComputeUserValue(key_, R, id_.data(), id_.size());
    Store32(data_.userPassword, sizeof(data_.userPassword), U.data(), U.size());
    Store32(data_.ownerPassword, sizeof(data_.ownerPassword), O.data(), O.size());
}

bool CVqStandardSecurity::ReadDocumentID(CosDoc doc, std::vector<ASUns8>* id)
{
    char* first = nullptr;
    ASInt32 length = 0;
    if (!VqCosDocGetID(doc, nullptr, &first, nullptr, &length))
        return false;
    // Takes over the buffer from VqCosDocGetID at once, so it is released even if the copy below
    // throws.
    const std::unique_ptr<char, StandardMemFree> owned(first);
    const auto* bytes = reinterpret_cast<const ASUns8*>(first);
    // On success id is replaced, possibly by an empty one. When the document has no ID, the
    // earlier return leaves it untouched.
    id->assign(bytes, bytes + std::max(length, 0));
    return true;
}

void CVqStandardSecurity::SetDocumentID(CosDoc doc)
{
    try {
        // An ID the document already has is kept and used for the key, so nothing is written to
        // the trailer.
        if (ReadDocumentID(doc, &id_))
            return;
        // A fresh ID, never one kept from another document.
        id_.clear();
        MakeDocumentID();
        const CosObj array = VqCosNewArray(doc, 0, 2);
        // The 32 random bytes are split in two: bytes 0 to 15 become the first ID string and bytes
        // 16 to 31 the second.
        for (ASInt32 half = 0; half < 2; ++half) {
            const CosObj s = VqCosNewString(doc, 0, reinterpret_cast<const char*>(id_.data()) + half * 16,
                                            static_cast<ASInt32>(kIDElementLength));
            VqCosStringSetHexFlag(s, 1);
            VqCosArrayPut(array, half, s);
        }
        VqCosDictPut(CosDocGetTrailer(doc), Atom("ID"), array);
        // Authorize later hashes the first ID string alone, so the second half must be dropped
        // before the key is made, or the saved file would not open.
        id_.resize(kIDElementLength);
    } catch (const CVqException&) {
        // Whatever failed inside, the caller sees this one message; a more specific report may
        // have been made before it.
        VQ_REPORT("Error during generating and setting a new ID of PDF document", 0, 0);
        VqRaise(0);
    }
}

void CVqStandardSecurity::MakeDocumentID()
{
    // An ID already held is kept, which is why SetDocumentID clears id_ before calling.
    if (!id_.empty())
        return;
    // Filled in a local buffer first, so a failing generator leaves id_ empty rather than half
    // made.
    std::vector<ASUns8> id(kNewIDLength);
    if (!vq::sys::SecureRandomBytes(id.data(), id.size())) {
        VQ_REPORT("Cannot make a document ID, due the secure random generator failed.", kVqErrInternalError, 0);
        VqRaise(kVqErrInternalError);
    }
    id_ = std::move(id);
}

void CVqStandardSecurity::NormalizePermissions()
{
    // Updates both copies together: data_.permissions is what the key hashes and the dictionary
    // stores, permissions_ is what GetPermissions answers from.
    data_.permissions = vq::stdsec::NormalizePermissions(data_.permissions);
    permissions_ = data_.permissions;
}

// Writing the encryption dictionary.

void CVqStandardSecurity::FillEncryptDict(CosDoc, CosObj dict)
{
    // Makes the key if there is none yet, so that GetCryptKey can be called after this method.
    if (key_.empty())
        GetFileKey();
    const CosDoc doc = dict.doc;
    auto name = [&](const char* text) { return VqCosNewName(doc, 0, Atom(text)); };
    auto integer = [&](ASInt32 value) { return VqCosNewInteger(doc, 0, value); };
    // O and U are binary and may contain zero bytes, so they are written with a fixed length of 32
    // instead of as C strings.
    auto string32 = [&](const char* field) { return VqCosNewString(doc, 0, field, 32); };
    const ASInt32 n = data_.keyLength;

    VqCosDictPut(dict, Atom("Filter"), name("Standard"));
    VqCosDictPut(dict, Atom("O"), string32(data_.ownerPassword));
    VqCosDictPut(dict, Atom("U"), string32(data_.userPassword));
    VqCosDictPut(dict, Atom("R"), integer(data_.revision));
    VqCosDictPut(dict, Atom("V"), integer(V_));
    VqCosDictPut(dict, Atom("P"), integer(data_.permissions));
    // This Length is in bits, while the one in the StdCF dictionary below is in bytes: a 16-byte
    // key writes 128 here and 16 there.
    VqCosDictPut(dict, Atom("Length"), integer(n * 8));
    if (data_.revision == 4) {
        const CosObj stdcf = VqCosNewDict(doc, 0, 3);
        VqCosDictPut(stdcf, Atom("Length"), integer(n));
        VqCosDictPut(stdcf, Atom("AuthEvent"), name("DocOpen"));
        VqCosDictPut(stdcf, Atom("CFM"), name(data_.cryptMethod == kVqCryptAES ? "AESV2" : "V2"));
        const CosObj cf = VqCosNewDict(doc, 0, 1);
        VqCosDictPut(cf, Atom("StdCF"), stdcf);
        VqCosDictPut(dict, Atom("CF"), cf);
        VqCosDictPut(dict, Atom("StrF"), name("StdCF"));
        VqCosDictPut(dict, Atom("StmF"), name("StdCF"));
        VqCosDictPut(dict, Atom("EncryptMetadata"), VqCosNewBoolean(doc, 0, data_.encryptMetadata ? 1 : 0));
    } else {
        // A dictionary reused from a revision 4 save must not keep its filters.
        for (const char* key : {"CF", "StrF", "StmF", "EncryptMetadata"})
            if (VqCosDictKnown(dict, Atom(key)))
                VqCosDictRemove(dict, Atom(key));
    }
}

// The key returned is a pointer into key_, not a copy, so it holds only until the key is remade or
// the handler is destroyed. Each output may be null when the caller does not want it.
void CVqStandardSecurity::GetCryptKey(CosDoc, const ASUns8** key, ASInt32* length, ASInt32* method)
{
    if (key_.empty()) {
        VQ_REPORT("Need to call FillEncryptDict first.", kVqErrInternalError, 0);
        VqRaise(kVqErrInternalError);
    }
    if (data_.cryptMethod != kVqCryptAES)
        data_.cryptMethod = kVqCryptRC4;
    if (key)
        *key = key_.data();
    if (length)
        *length = static_cast<ASInt32>(key_.size());
    // The answer is 4 for AES under revision 4 and 3 for everything else. These numbers are not
    // the kVqCrypt values that GetObjectKey compares its method with.
    if (method)
        *method = data_.revision == 4 && data_.cryptMethod == kVqCryptAES ? 4 : 3;
}

// Keys.

Block32 CVqStandardSecurity::StoredO() const
{
    // The ownerPassword field holds the 32 bytes of O once a dictionary was read or
    // SetSecurityData finished, not the password text.
    Block32 b;
    std::memcpy(b.data(), data_.ownerPassword, 32);
    return b;
}

Block32 CVqStandardSecurity::StoredU() const
{
    Block32 b;
    std::memcpy(b.data(), data_.userPassword, 32);
    return b;
}

// Takes O as an argument rather than from data_, because SetSecurityData needs the key before it
// stores O. The other inputs come from data_ and id_, so those must be set first.
std::vector<ASUns8> CVqStandardSecurity::FileKeyFor(const Block32& paddedUser, const Block32& O)
{
    const vq::stdsec::KeyInputs in{&O,
                                   data_.permissions,
                                   id_.data(),
                                   id_.size(),
                                   data_.revision,
                                   data_.keyLength,
                                   data_.encryptMetadata != 0};
    return vq::stdsec::ComputeFileKey(paddedUser, in);
}

void CVqStandardSecurity::ComputeFileKey(const ASUns8* O, const ASUns8* paddedPassword, const ASUns8* id,
                                         ASInt32 idLength, ASInt32 n, std::vector<ASUns8>* key)
{
    // Works on the ID and key length given, not on id_ or data_.keyLength, and leaves key_ alone.
    // O and paddedPassword must each point to 32 bytes; a negative ID length counts as no ID.
    Block32 o;
    Block32 padded;
    std::memcpy(o.data(), O, 32);
    std::memcpy(padded.data(), paddedPassword, 32);
    const vq::stdsec::KeyInputs in{&o,   data_.permissions, id, static_cast<std::size_t>(std::max(idLength, 0)),
                                   data_.revision, n,       data_.encryptMetadata != 0};
    *key = vq::stdsec::ComputeFileKey(padded, in);
}

const ASUns8* CVqStandardSecurity::GetFileKey()
{
    // The key depends on nothing but these inputs; the same inputs give the
    // same key, so it is made again only when one of them changed.
    std::vector<ASUns8> inputs(paddedUser_, paddedUser_ + 32);
    inputs.insert(inputs.end(), data_.ownerPassword, data_.ownerPassword + 32);
    const ASInt32 words[4] = {data_.permissions, data_.revision, data_.keyLength, data_.encryptMetadata};
    const auto* w = reinterpret_cast<const ASUns8*>(words);
    inputs.insert(inputs.end(), w, w + sizeof(words));
    // The ID goes last because it is the one part of varying length, so two different sets of
    // inputs cannot run together into equal bytes. A 16-byte ID makes 32 + 32 + 16 + 16 = 96
    // bytes.
    inputs.insert(inputs.end(), id_.begin(), id_.end());
    if (key_.empty() || inputs != keyInputs_) {
        Block32 paddedUser;
        std::memcpy(paddedUser.data(), paddedUser_, 32);
        key_ = FileKeyFor(paddedUser, StoredO());
        keyInputs_ = std::move(inputs);
    }
    // The pointer stays valid until a later call finds changed inputs and replaces key_.
    return key_.data();
}

ASUns8* CVqStandardSecurity::GetObjectKey(ASUns32 number, ASUns32 generation, ASInt32 method)
{
    // Brings key_ up to date first, since the password, P or key length may have changed since it
    // was made.
    GetFileKey();
    const vq::stdsec::Digest digest = vq::stdsec::ComputeObjectKey(key_, number, generation, method == kVqCryptAES);
    // The caller owns this block. The digest fills its beginning and the bytes after it are not
    // set.
    auto* block = static_cast<ASUns8*>(VqASMemAlloc(48));
    if (!block)
        return nullptr;
    std::memcpy(block, digest.data(), digest.size());
    return block;
}

// Authorization.

bool CVqStandardSecurity::CandidateMatches(const Block32& paddedUser, bool shortCompare)
{
    // Runs the whole chain for one candidate: password to file key, file key to U, then a
    // comparison with the stored U. Nothing in the handler changes, so a failed guess leaves no
    // trace.
    const std::vector<ASUns8> key = FileKeyFor(paddedUser, StoredO());
    const Block32 U = vq::stdsec::ComputeUserValue(key, data_.revision, id_.data(), id_.size());
    return vq::stdsec::UserValueMatches(U, StoredU(), data_.keyLength, shortCompare);
}

ASInt32 CVqStandardSecurity::Authorize(CosDoc doc, ASInt32, const char* password)
{
    // With a null or invalid document, the ID from OpenEncryptValues or an earlier call stays in
    // use.
    if (doc && CosDocIsValid(doc)) {
        std::vector<ASUns8> id;
        if (ReadDocumentID(doc, &id))
            id_ = std::move(id);
    }
    return AuthorizePassword(password);
}

ASInt32 CVqStandardSecurity::AuthorizePassword(const char* password)
{
    const ASInt32 granted = AuthorizeWithKeyLength(password);
    // Zero means refused. The second length is tried when the dictionary left one open: for Length
    // 127, first 16 bytes, then 15.
    if (granted != 0 || otherKeyLength_ == 0)
        return granted;
    // No password opens the file with the key length Length gave: the other
    // length it may mean is tried, and kept when it opens the file.
    const StdSecurityData before = data_;
    data_.keyLength = otherKeyLength_;
    const ASInt32 other = AuthorizeWithKeyLength(password);
    if (other == 0) {
        data_ = before;
        return 0;
    }
    // Once the length is settled there is nothing left to try, and readData_ is brought into line
    // with it.
    otherKeyLength_ = 0;
    readData_.keyLength = data_.keyLength;
    return other;
}

// Returns 0 when refused, -1 for full access, and P with its lowest bit set for user access. That
// bit keeps a grant apart from a refusal: P 0 returns 1, and P -4 returns -3.
ASInt32 CVqStandardSecurity::AuthorizeWithKeyLength(const char* password)
{
    const std::string_view pw = PasswordOf(password);
    // Dropped before any test, so a refused password leaves no earlier text behind for
    // GetPasswordText.
    passwordText_.clear();
    decrypt_ = 1;
    const ASInt32 P = data_.permissions;
    const ASInt32 R = data_.revision;
    const ASInt32 n = data_.keyLength;
    const Block32 O = StoredO();
    const Block32 padded = vq::stdsec::PadPassword(pw);
    auto storeUser = [&](const Block32& b) { std::memcpy(paddedUser_, b.data(), 32); };
    auto storeOwner = [&] {
        std::memset(ownerPassword_, 0, sizeof(ownerPassword_));
        std::memcpy(ownerPassword_, pw.data(), std::min<std::size_t>(pw.size(), 32));
    };
    auto keepText = [&] { passwordText_.assign(pw.substr(0, kMaxPasswordText)); };

    if (data_.efOpen) {
        // Only embedded files are secured: the document itself opens.
        permissions_ = P | 1;
        decrypt_ = 0;
        // An empty password is tried directly as the user password. Any other is taken as the
        // owner password, from which the user password is recovered through O. A mismatch still
        // returns user access, because the document itself is not locked.
        const Block32 candidate = pw.empty() ? padded : vq::stdsec::RecoverUserPassword(padded, O, R, n);
        if (!CandidateMatches(candidate, false))
            return P | 1;
        storeUser(candidate);
        storeOwner();
        permissions_ = -1;
        owner_ = 1;
        return -1;
    }

    // The password is tried as the user password first, then as the owner password.
    if (!CandidateMatches(padded, true)) {
        // If the empty password fails, the file must have a user password. The flags set here feed
        // CheckPermission.
        if (pw.empty())
            data_.hasUserPassword = 1;
        const Block32 candidate = pw.empty() ? padded : vq::stdsec::RecoverUserPassword(padded, O, R, n);
        if (!CandidateMatches(candidate, true)) {
            if (pw.empty())
                data_.hasOwnerPassword = 1;
            return 0;
        }
        // The owner password: the user password it recovered keys the file.
        storeUser(candidate);
        storeOwner();
        keepText();
        permissions_ = -1;
        owner_ = 1;
        data_.hasOwnerPassword = pw.empty() ? 0 : 1;
        return -1;
    }

    // The user password. It also grants full access when the owner password
    // is the same; the test must not disturb the user password just stored,
    // which keys the file.
    keepText();
    // Stored before the owner test below, because GetFileKey makes the key from paddedUser_.
    storeUser(padded);
    if (!pw.empty())
        data_.hasUserPassword = 1;
    const Block32 recovered = vq::stdsec::RecoverUserPassword(padded, O, R, n);
    // Owner access gained earlier on this handler is kept: a later user password then still
    // returns -1.
    if (!CandidateMatches(recovered, true) && !owner_) {
        permissions_ = P;
        return P | 1;
    }
    permissions_ = -1;
    data_.hasOwnerPassword = 0;
    owner_ = 1;
    return -1;
}

bool CVqStandardSecurity::OpensContent()
{
    // Must come first, as it brings keyInputs_ up to date for the comparison. After it keyInputs_
    // holds at least 80 bytes, so an empty checkedInputs_ can only mean that nothing was tested
    // yet.
    GetFileKey();
    if (checkedInputs_.empty() || checkedInputs_ != keyInputs_) {
        Block32 paddedUser;
        std::memcpy(paddedUser.data(), paddedUser_, 32);
        checkedOpens_ = CandidateMatches(paddedUser, true);
        checkedInputs_ = keyInputs_;
    }
    return checkedOpens_;
}

ASInt32 CVqStandardSecurity::CheckUserPassword(const char* password)
{
    // Returns 0 for a match and 1 otherwise. Both sides are compared in their padded 32-byte form,
    // and null counts as the empty password.
    const Block32 padded = vq::stdsec::PadPassword(PasswordOf(password));
    return std::memcmp(padded.data(), paddedUser_, 32) == 0 ? 0 : 1;
}

// Permissions.

ASInt32 CVqStandardSecurity::GetPermissions() { return permissions_ | (owner_ ? 3 : 1); }

// The third argument tells whether the file has a password at all, from the flags that
// authorization sets in data_.
ASInt16 CVqStandardSecurity::CheckPermission(ASInt32 objectType, ASInt32 operation)
{
    return vq::stdsec::CheckPermission(data_.permissions, data_.revision,
                                       data_.hasUserPassword || data_.hasOwnerPassword, objectType, operation);
}

void CVqStandardSecurity::FillPermissionRecord(CosDoc, ASInt16* record, ASInt32* kind)
{
    if (kind)
        *kind = kPermissionRecordKind;
    // An owner is given -1, every permission bit set, in place of the document's P.
    if (record)
        vq::stdsec::FillPermissionRecord(owner_ ? -1 : data_.permissions, data_.revision, record);
}

// Plain accessors.

ASInt32 CVqStandardSecurity::GetKeyLength() { return data_.keyLength; }
ASBool CVqStandardSecurity::HasReadData() { return hasRead_; }
// Hands out the live record, not a copy. If a caller changes P or the key length through it,
// GetFileKey notices, because it compares its inputs on each call.
StdSecurityData* CVqStandardSecurity::GetSecurityParams() { return &data_; }
StdSecurityData* CVqStandardSecurity::GetSecurityData() { return &data_; }
ASAtom CVqStandardSecurity::GetHandlerName() { return Atom("Standard"); }
ASInt32 CVqStandardSecurity::GetCryptMethod() { return data_.cryptMethod; }
void CVqStandardSecurity::DetachKey() {}

char* CVqStandardSecurity::GetPasswordText()
{
    // Null also follows when the empty password was accepted, since its text is empty. Otherwise
    // the caller gets a copy of its own, closing zero included, and must free it.
    if (passwordText_.empty())
        return nullptr;
    auto* copy = static_cast<char*>(VqASMemAlloc(static_cast<ASSize_t>(passwordText_.size() + 1)));
    if (copy)
        std::memcpy(copy, passwordText_.c_str(), passwordText_.size() + 1);
    return copy;
}

// The state copied in and out by the document services.

namespace {

constexpr ASUns8 kStandardStateMagic[4] = {'V', 'Q', 'S', 'S'};

// Builds the state as a growing byte buffer. Integers go out lowest byte first on any machine, so
// 0x00010004 becomes 04 00 01 00; whole records are copied as they lie in memory.
class StandardStateWriter {
public:
    void Bytes(const void* p, std::size_t n)
    {
        if (n == 0)
            return;
        const auto* b = static_cast<const ASUns8*>(p);
        out_.insert(out_.end(), b, b + n);
    }
    void U16(ASUns16 v) { Int(v, 2); }
    void U32(ASUns32 v) { Int(v, 4); }
    // Moves the buffer out, so the writer is finished after this call.
    std::vector<ASUns8> Take() { return std::move(out_); }

private:
    void Int(ASUns32 v, int bytes)
    {
        for (int i = 0; i < bytes; ++i)
            out_.push_back(static_cast<ASUns8>(v >> (8 * i)));
    }
    std::vector<ASUns8> out_;
};

// Reads back what StandardStateWriter wrote. A read that asks for more than is left returns false
// and consumes nothing, so calls can be chained with && and stop at the first shortage.
class StandardStateReader {
public:
    StandardStateReader(const ASUns8* p, std::size_t n) : p_(p), end_(p + n) {}
    bool Bytes(void* out, std::size_t n)
    {
        if (static_cast<std::size_t>(end_ - p_) < n)
            return false;
        // An empty vector may give a null data pointer, which memcpy must not receive even for
        // zero bytes.
        if (n == 0)
            return true;
        std::memcpy(out, p_, n);
        p_ += n;
        return true;
    }
    bool U16(ASUns16* v) { return Int(v, 2); }
    bool U32(ASUns32* v) { return Int(v, 4); }
    bool AtEnd() const { return p_ == end_; }

private:
    template <class T>
    bool Int(T* v, int bytes)
    {
        if (end_ - p_ < bytes)
            return false;
        ASUns32 r = 0;
        for (int i = 0; i < bytes; ++i)
            r |= static_cast<ASUns32>(p_[i]) << (8 * i);
        p_ += bytes;
        *v = static_cast<T>(r);
        return true;
    }
    const ASUns8* p_;
    const ASUns8* end_;
};

// An ID or key longer than this in a state is refused rather than trusted.
constexpr ASUns32 kMaxStateID = 0x10000;

}  // namespace

bool CVqStandardSecurity::IsStandardState(const ASUns8* bytes, std::size_t size)
{
    // Looks at the first four bytes and no further; LoadState checks the rest.
    return bytes && size >= sizeof(kStandardStateMagic) && std::memcmp(bytes, kStandardStateMagic, sizeof(kStandardStateMagic)) == 0;
}

std::vector<ASUns8> CVqStandardSecurity::SaveState() const
{
    // LoadState reads these fields in this same order and with the same widths, so a change here
    // needs the same change there. keyInputs_ is left out, and the key is made again after
    // loading.
    StandardStateWriter w;
    w.Bytes(kStandardStateMagic, 4);
    w.U16(decrypt_);
    w.U16(owner_);
    w.Bytes(paddedUser_, 32);
    w.Bytes(ownerPassword_, 32);
    w.U16(keepPasswords_);
    w.U16(envelopeOpen_);
    w.U32(static_cast<ASUns32>(permissions_));
    // A fixed slot of 256 bytes, filled up with zeros, so the fields after it do not shift with
    // the password length.
    char text[kMaxPasswordText + 1] = {};
    std::memcpy(text, passwordText_.data(), std::min(passwordText_.size(), kMaxPasswordText));
    w.Bytes(text, sizeof(text));
    w.Bytes(&data_, sizeof(data_));
    w.Bytes(&readData_, sizeof(readData_));
    w.U16(static_cast<ASUns16>(V_));
    w.U16(hasRead_);
    w.U32(static_cast<ASUns32>(Vread_));
    w.U32(static_cast<ASUns32>(key_.size()));
    w.Bytes(key_.data(), key_.size());
    w.U32(static_cast<ASUns32>(id_.size()));
    w.Bytes(id_.data(), id_.size());
    return w.Take();
}

bool CVqStandardSecurity::LoadState(const ASUns8* bytes, std::size_t size)
{
    // Everything is read into a scratch handler first, so a refused state leaves this one
    // unchanged.
    CVqStandardSecurity loaded;
    StandardStateReader r(bytes, bytes ? size : 0);
    ASUns8 magic[4] = {};
    ASUns16 v16 = 0;
    ASUns32 permissions = 0, vread = 0, keyLength = 0, idLength = 0;
    char text[kMaxPasswordText + 1] = {};
    // The checks run left to right and stop at the first failure. The key length is limited to 16
    // before the vector is resized, so a damaged count cannot cause a huge allocation; the ID
    // length gets the same treatment below.
    bool ok = r.Bytes(magic, 4) && std::memcmp(magic, kStandardStateMagic, 4) == 0 && r.U16(&loaded.decrypt_) &&
              r.U16(&loaded.owner_) && r.Bytes(loaded.paddedUser_, 32) && r.Bytes(loaded.ownerPassword_, 32) &&
              r.U16(&loaded.keepPasswords_) && r.U16(&loaded.envelopeOpen_) && r.U32(&permissions) &&
              r.Bytes(text, sizeof(text)) && r.Bytes(&loaded.data_, sizeof(loaded.data_)) &&
              r.Bytes(&loaded.readData_, sizeof(loaded.readData_)) && r.U16(&v16) && r.U16(&loaded.hasRead_) &&
              r.U32(&vread) && r.U32(&keyLength) && keyLength <= 16;
    if (ok) {
        loaded.key_.resize(keyLength);
        ok = r.Bytes(loaded.key_.data(), keyLength) && r.U32(&idLength) && idLength <= kMaxStateID;
    }
    if (ok) {
        loaded.id_.resize(idLength);
        // Bytes left over after the ID mean that the layout differs, so the state is refused.
        ok = r.Bytes(loaded.id_.data(), idLength) && r.AtEnd();
    }
    if (!ok) {
        VQ_REPORT("Cannot set security object, due it is not the state of a password security handler.",
                  kVqErrBadParameter, 0);
        return false;
    }
    // The slot may arrive without a closing zero, and the assignment to passwordText_ below reads
    // up to one.
    text[kMaxPasswordText] = 0;
    decrypt_ = loaded.decrypt_;
    owner_ = loaded.owner_;
    std::memcpy(paddedUser_, loaded.paddedUser_, 32);
    std::memcpy(ownerPassword_, loaded.ownerPassword_, 32);
    keepPasswords_ = loaded.keepPasswords_;
    envelopeOpen_ = loaded.envelopeOpen_;
    permissions_ = static_cast<ASInt32>(permissions);
    passwordText_ = text;
    data_ = loaded.data_;
    readData_ = loaded.readData_;
    V_ = static_cast<ASInt16>(v16);
    hasRead_ = loaded.hasRead_;
    Vread_ = static_cast<ASInt32>(vread);
    key_ = std::move(loaded.key_);
    // With no remembered inputs, the next GetFileKey makes the key again from the loaded password
    // and record instead of relying on the loaded key.
    keyInputs_.clear();
    id_ = std::move(loaded.id_);
    return true;
}
