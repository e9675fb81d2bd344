#pragma once
// The core's text object: UTF-16 in host byte order (the internal string,
// authoritative), with cached copies in the other forms callers ask for:
// UTF-16 in either byte order and multibyte text in the code page of a
// Windows character set. A copy is kept from the input of the last Set or
// made by the first Get that asks for it, and every change drops them all.
// Strings that the getters return belong to the text until its next change.
// All buffers come from the text manager's heap; a failure is recorded
// (CVqLibError) and shows as false or null.

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "core/hft/VqASExtraTypes.h"
#include "core/hft/VqTypes.h"

// Character sets and script codes. Charset 0 ("ANSI") converts as UTF-8, the
// host's narrow text; the other listed sets use their Windows code pages.
namespace vq::text {

// The character set of a script code; 0 for a script that is not listed.
ASCharSet ScriptToCharSet(ASScript script);
// The script code of a character set; -1 for a set that is not listed.
ASScript CharSetToScript(ASCharSet charSet);
// The code page a character set converts through (UTF-8 for charset 0 and
// for every set without a code page of its own).
ASUns32 CodePageOfCharSet(ASCharSet charSet);

}  // namespace vq::text

class CVqASText {
public:
    CVqASText() = default;
    // Frees every string; failures are recorded and otherwise ignored.
    ~CVqASText();
    CVqASText(const CVqASText&) = delete;
    CVqASText& operator=(const CVqASText&) = delete;

    // Sets from UTF-16: format 1 is host order, anything else big-endian.
    // byteLength < 0 (other than kUnsized) takes no characters; kUnsized
    // reads up to the first zero unit. The input is kept as the copy of its
    // own byte order.
    static constexpr ASInt32 kUnsized = 0x7FFFFFFF;
    ASBool SetUnicode(const char16_t* units, ASUnicodeFormat format, ASInt32 byteLength = kUnsized);
    // Sets from multibyte text of a character set; length -1 reads up to the
    // first zero. The input is kept as the copy of its character set.
    ASBool SetCharSetString(const char* bytes, ASInt32 length, ASCharSet charSet);
    // Sets from UTF-16 in host order without keeping a copy.
    ASBool SetHostUnicode(std::u16string_view units);

    // The UTF-16 string in host order (format 1) or big-endian; empty for a
    // text never set. Owned by the text.
    const char16_t* GetUnicode(ASUnicodeFormat format);
    // The multibyte string of a character set, owned by the text.
    const char* GetCharSetString(ASCharSet charSet);

    // Replaces this text with copies of every string of `source`.
    ASBool CopyFrom(const CVqASText& source);
    // Appends the internal strings of the sources in order; the cached
    // copies are dropped, the internal string kept. A source may be this text.
    ASBool Cat(const CVqASText* const* sources, std::size_t count);
    // Drops every string: the text is as never set.
    ASBool MakeEmpty();

    // True when the internal string is missing or empty.
    bool IsEmpty() const { return !internal_ || internal_[0] == 0; }
    bool HasInternal() const { return internal_ != nullptr; }
    // The internal string (null when never set) and its length in units.
    const char16_t* Internal() const { return internal_; }
    std::size_t Length() const;

    // Negative, zero or positive: a text without an internal string sorts
    // before one with it; strings compare as unsigned units, optionally with
    // A to Z folded to a to z.
    static int Compare(const CVqASText& a, const CVqASText& b, bool ignoreCase);

private:
    // The ten listed character sets have a slot each; any other set whose
    // code page is UTF-8 shares the slot of charset 0, and sets with code
    // pages of their own are cached per code page.
    static constexpr int kCharSetSlots = 10;
    static int SlotOfCharSet(ASCharSet charSet);
    char** MultiByteSlot(ASCharSet charSet, bool create, const char** label);

    // Frees the cached copies, and the internal string unless keepInternal.
    bool Release(bool keepInternal);

    char16_t* internal_ = nullptr;
    char16_t* bigEndian_ = nullptr;
    char16_t* hostEndian_ = nullptr;
    char* charSets_[kCharSetSlots] = {};
    std::vector<std::pair<ASUns32, char*>> otherCodePages_;
};
