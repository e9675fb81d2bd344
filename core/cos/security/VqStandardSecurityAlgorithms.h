#pragma once
// The computations of the standard (password) security handler: password
// padding, the file key, the O and U values, the user password recovered from
// O, object keys and the permission rules. Pure functions over bytes; the
// handler (CVqStandardSecurity) keeps the state they work on.

#include <array>
#include <cstddef>
#include <string_view>
#include <vector>

#include "core/hft/VqSecurityTypes.h"
#include "core/hft/VqTypes.h"

namespace vq::stdsec {

using Block32 = std::array<ASUns8, 32>;
using Digest = std::array<ASUns8, 16>;

// The 32-byte padding string of the standard security handler.
extern const Block32 kPasswordPadding;
// Appended to the object key material for AES.
extern const ASUns8 kAESSalt[4];

// The password's first 32 bytes, or the whole password followed by the start
// of the padding string; always 32 bytes.
Block32 PadPassword(std::string_view password);

// What the file key is computed from besides the padded password.
struct KeyInputs {
    const Block32* O;
    ASInt32 P;
    const ASUns8* id;
    std::size_t idLength;
    ASInt32 R;
    ASInt32 n;  // key length in bytes, 5 to 16; others as FileKeyLength takes them
    bool encryptMetadata;
};

// The file key (n bytes) for a padded user password.
std::vector<ASUns8> ComputeFileKey(const Block32& paddedUser, const KeyInputs& in);

// O: the padded user password enciphered under a key from the owner password
// (ownerPassword empty: the user password serves as both).
Block32 ComputeOwnerValue(std::string_view ownerPassword, const Block32& paddedUser, ASInt32 R, ASInt32 n);

// U for a file key: for R 2 the enciphered padding string; from R 3 the 16
// bytes enciphered from the digest of padding and ID, then 16 zero bytes.
Block32 ComputeUserValue(const std::vector<ASUns8>& key, ASInt32 R, const ASUns8* id, std::size_t idLength);

// The padded user password that O holds, deciphered with a key from a
// candidate owner password (already padded).
Block32 RecoverUserPassword(const Block32& paddedOwner, const Block32& O, ASInt32 R, ASInt32 n);

// Whether a computed U matches the stored one: its first 16 bytes, or only 5
// with a 5-byte key when `shortCompare` is set.
bool UserValueMatches(const Block32& computed, const Block32& stored, ASInt32 n, bool shortCompare);

// The 16-byte object key: the digest of the file key, the object number (3
// bytes) and generation (2 bytes) low byte first, and the salt for AES.
Digest ComputeObjectKey(const std::vector<ASUns8>& fileKey, ASUns32 number, ASUns32 generation, bool aes);

// P with bits 3 to 6 and 9 to 12 kept, bits 1 and 2 cleared and every
// reserved bit (7, 8, 13 to 32) set.
ASInt32 NormalizePermissions(ASInt32 P);

// The permission check of the handler: kPermissionGranted, kPermissionDenied,
// kPermissionUnknownObject, kPermissionNotApplicable (below revision 3) or
// kPermissionUnknownOperation. hasPasswords: the has-user-password or
// has-owner-password flag of the handler's data.
ASInt16 CheckPermission(ASInt32 P, ASInt32 R, bool hasPasswords, ASInt32 objectType, ASInt32 operation);

// Fills rows 1 to 8 of a permission record (kPermissionRecordCells cells);
// cells without a rule are left as they are.
void FillPermissionRecord(ASInt32 P, ASInt32 R, ASInt16* record);

}  // namespace vq::stdsec
