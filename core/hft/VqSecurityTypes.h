#pragma once
// Records of password security exchanged through the function tables.

#include <cstddef>

#include "core/hft/VqBaseTypes.h"

// The standard security data: made blank by the handler (size word 548), filled
// by the caller and handed back to set security for the next save; read back
// after opening. Little-endian, fields in this order. The size word is written
// by the core and not checked on input.
struct StdSecurityData {
    ASInt32 size;
    ASBool userPasswordChanged;
    ASBool hasUserPassword;
    // Password text, zero-terminated, when setting; the 32-byte U value once
    // security has been set or read.
    char userPassword[256];
    ASBool ownerPasswordChanged;
    ASBool hasOwnerPassword;
    // Password text when setting; the 32-byte O value once set or read.
    char ownerPassword[256];
    ASInt32 permissions;      // P
    ASInt32 keyLength;        // in bytes: 5 or 16 (0 stands for 5)
    ASInt32 revision;         // R: 2, 3 or 4 (0 stands for 2)
    ASBool encryptMetadata;   // 1 true
    ASUns16 reserved1;
    ASInt32 cryptMethod;      // 1 RC4, 2 AES
    ASBool efOpen;            // 1 when the crypt filter's AuthEvent is EFOpen
    ASUns16 reserved2;
};
static_assert(sizeof(StdSecurityData) == 548);
static_assert(offsetof(StdSecurityData, ownerPasswordChanged) == 264);
static_assert(offsetof(StdSecurityData, permissions) == 524);
static_assert(offsetof(StdSecurityData, encryptMetadata) == 536);
static_assert(offsetof(StdSecurityData, cryptMethod) == 540);
static_assert(offsetof(StdSecurityData, efOpen) == 544);

// The permission record a handler fills: one row of 26 16-bit cells per
// object type 1 to 8 (row k starts at cell 26 * k; row 0 is not written), cell
// j of a row for operation j, 1 allowed and 0 not.
inline constexpr int kPermissionRecordRowCells = 26;
inline constexpr int kPermissionRecordCells = 9 * kPermissionRecordRowCells;
// The kind a handler reports with the record it filled.
inline constexpr ASInt32 kPermissionRecordKind = 3;

// Answers of a security handler's permission check.
enum : ASInt16 {
    kPermissionGranted = 0,
    kPermissionDenied = -1,
    kPermissionUnknownObject = 1,
    kPermissionNotApplicable = 2,
    kPermissionUnknownOperation = 3,
};

// A security record as VqPDDocGetCurrentSecurityObject and its kin hand it out
// and take it back: this header, holding the size of the whole record in
// bytes, then the state of one security handler, whose first bytes tell its
// kind. A caller that keeps a record copies `size` bytes.
struct PDSecurityRecordHeader {
    ASUns32 size;
};
static_assert(sizeof(PDSecurityRecordHeader) == 4);
