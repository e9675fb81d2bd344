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
