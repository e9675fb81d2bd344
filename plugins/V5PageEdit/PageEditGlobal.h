#pragma once
// Small services the page commands share (and later the split engine and
// the part writer): how errors and messages reach the user, file-name
// helpers, and copying dictionary entries between documents.

#include <string>

#include "core/hft/VqTypes.h"

namespace pageedit {

// The parser's error for a file that is not PDF.
inline constexpr ASErrorCode kErrNotPdf = static_cast<ASErrorCode>(0x40020001);

// "Error: <message of the last error>" in a message box. The caller's file
// and line name the place in the code; they are not the user's to read.
void ShowErrorBox(const char* sourceFile, long line, unsigned long value);
// A host alert with one "OK" button; 0 and nothing shown for a null text.
ASInt32 ShowMessageBox(const char* text);
// The message of the error code in a host note: the unsupported-file text
// for a file that is not PDF, "Unknown error." for a code without a text.
void ShowError(ASErrorCode code);
// ShowError of the last error the core raised.
void ShowLastError();
// Redraws the whole page view of the document.
void RefreshDocView(AVDoc doc);

// Cuts a final ".pdf" (any case) off path into extension; false, with an
// empty extension, when the path has none.
bool SplitPdfExtension(std::string& path, std::string* extension);
// At most n characters of source; empty for n below 1.
std::string CopyBounded(const std::string& source, int n);
// Replaces by '_' the characters a file name cannot hold (* ? " < > | tab
// and control characters), with replaceDots also '.', with replacePath also
// ':', '\\' and '/'. The text keeps its length.
void MakeFileNameSafe(std::string& text, bool replaceDots, bool replacePath);

// Cos helpers: errors are shown in an error box and answer false.
bool IsCosType(CosObj obj, CosType type);
bool IsCosName(CosObj obj, const char* name);
// Deep copies of source's value under key (a null object when missing), or
// of every entry, into target's document, put under the same keys.
void CopyDictEntry(const char* key, CosObj source, CosObj target);
void CopyDictEntries(CosObj source, CosObj target);

// The assemble test of a permission word (bit 11 and every bit from 13 up,
// counted from 1): whether its pages may be put into new documents.
inline constexpr ASUns32 kAssembleBits = 0xFFFFF400u;
inline bool AllowsAssembling(ASUns32 permissions)
{
    return permissions == 0xFFFFFFFFu || (permissions & kAssembleBits) == kAssembleBits;
}

}  // namespace pageedit
