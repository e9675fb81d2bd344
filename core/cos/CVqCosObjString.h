#pragma once
// String objects: bytes without a terminator, a hex flag for the writer and
// an encrypted flag for bytes still as read from an encrypted file.

#include "core/hft/VqTypes.h"

// The bytes (valid until the string changes or the document closes) and
// their length. Decrypts bytes still encrypted on this first read.
ASBool CosStringGetValue(CosObj obj, const char** bytes, ASInt32* length);
// Replaces the bytes; clears both flags. A length of 0 needs no bytes.
ASBool CosStringSetValue(CosObj obj, const char* bytes, ASInt32 length);
ASBool CosStringGetHexFlag(CosObj obj, ASBool* hex);
ASBool CosStringSetHexFlag(CosObj obj, ASBool hex);
// Set by the parser for strings of an encrypted document.
ASBool CosStringSetEncrypted(CosObj obj, ASBool encrypted);
// True for the Contents string held directly by a signature dictionary (Type
// Sig or DocTimeStamp, or no Type and a ByteRange), which encrypted files keep
// in plain:
// the signed digest covers the file's bytes, so the writer cannot encrypt it.
// Never reports; false for anything it cannot look at.
bool CosStringIsSignatureContents(CosObj string);
