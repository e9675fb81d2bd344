/*
 * Holds a text as a zero-terminated UTF-16 string in host order and hands it out as host- or
 * big-endian UTF-16 or as bytes in the code page of a character set. The setters drop what the
 * object held and store the host form; SetUnicode and SetCharSetString also keep the input as it
 * was given. The getters build a missing form on first request and cache it in the object, so a
 * returned pointer belongs to the text and lasts until the text is next changed or destroyed. The
 * cached forms must agree with the host string, which is why a change goes through Release first.
 * Member functions report a failure and return false or null; the VqASText services check their
 * arguments and turn that result into a raised error.
 */
#include "core/as/CVqASText.h"

#include <charconv>
#include <cstdarg>
#include <cstring>
#include <new>

#include "core/as/CVqASTextManagement.h"
#include "core/as/CVqLibError.h"
#include "core/as/CVqMemoryManagement.h"
#include "core/as/VqServiceGuard.h"
#include "core/hft/VqServices.h"
#include "platform/sys/VqSysCodePage.h"
#include "platform/sys/VqSysError.h"

namespace {


// One row ties a character set to its script code, code page and the label used in messages. The
// row index doubles as the cache slot, and it is not the script code: script 25 sits in row 8. The
// UTF-8 row must stay first, because SlotOfCharSet returns 0 for a set without a code page of its
// own.
struct CharSetInfo {
    ASCharSet charSet;
    ASScript script;
    ASUns32 codePage;
    const char* label;
};

// The listed character sets, in the order of their cache slots.
constexpr CharSetInfo kCharSets[] = {
    {0, 0, vq::sys::kCodePageUtf8, "Roman charset"},
    {128, 1, 932, "Japanese charset"},
    {136, 2, 950, "Traditional Chinese charset"},
    {129, 3, 949, "Korean charset"},
    {178, 4, 1256, "Arabic charset"},
    {177, 5, 1255, "Hebrew charset"},
    {161, 6, 1253, "Greek charset"},
    {204, 7, 1251, "Cyrillic charset"},
    {134, 25, 936, "Simplified Chinese charset"},
    {238, 29, 1250, "East European Roman charset"},
};

// Further sets that have a Windows code page of their own but no script code.
struct OtherCharSet {
    // These sets have no fixed cache slot; their bytes are cached in otherCodePages_ under the
    // code page.
    ASCharSet charSet;
    ASUns32 codePage;
};
constexpr OtherCharSet kOtherCharSets[] = {
    {130, 1361},  // Johab
    {162, 1254},  // Turkish
    {163, 1258},  // Vietnamese
    {186, 1257},  // Baltic
    {222, 874},   // Thai
};

constexpr const char* kBigEndianLabel = "UTF16 Big Endian";
constexpr const char* kHostEndianLabel = "UTF16 Host Endian";
constexpr const char* kOtherLabel = "Roman charset";

ASInt32 SystemError()
{
    return static_cast<ASInt32>(vq::sys::GetLastError());
}

ASErrorCode SystemErrorCode()
{
    return VqErrSystem(vq::sys::GetLastError());
}

// Exchanges the two bytes of a unit: 0x0041 becomes 0x4100. The same call converts in both
// directions, and a zero unit stays zero, so the terminator is found in either byte order.
char16_t Swap(char16_t u)
{
    return static_cast<char16_t>(((u & 0xFF) << 8) | (u >> 8));
}

// The limit is tested before the unit is read, so s[limit] is not touched and a sized input needs
// no terminator. A limit of -1 cast to size_t is the largest value, which leaves the terminator as
// the real stop.
std::size_t UnitCount(const char16_t* s, std::size_t limit)
{
    std::size_t n = 0;
    while (n < limit && s[n])
        ++n;
    return n;
}

CVqASTextManagement& Manager()
{
    return CVqASTextManagement::Instance();
}

// Buffers of the text heap, with the reports every caller makes.
char16_t* AllocUnits(std::size_t count)
{
    // The extra unit is for the terminator. Callers copy just count units and do not write the
    // terminator themselves, so they depend on Alloc returning zeroed memory.
    auto* p = static_cast<char16_t*>(Manager().Alloc((count + 1) * sizeof(char16_t)));
    if (!p)
        VQ_REPORT_PREVIOUS("Cannot allocate memory for string, due the preview error.");
    return p;
}

char* AllocBytes(std::size_t count)
{
    // As with AllocUnits, the byte beyond count is the terminator, and callers depend on it being
    // zero already.
    auto* p = static_cast<char*>(Manager().Alloc(count + 1));
    if (!p)
        VQ_REPORT_PREVIOUS("Cannot allocate memory for string, due the preview error.");
    return p;
}

// Null counts as freed. On false the block is still held by the caller, who should keep the
// pointer so that a later Release can try again.
bool FreeBlock(void* block)
{
    if (!block)
        return true;
    if (Manager().Free(block))
        return true;
    VQ_REPORT_PREVIOUS("Cannot deallocate memory for string, due the preview error.");
    return false;
}

// Copies up to the first zero unit; s must not be null, so callers test for a missing form first.
char16_t* DupUnits(const char16_t* s)
{
    const std::size_t n = UnitCount(s, static_cast<std::size_t>(-1));
    char16_t* p = AllocUnits(n);
    if (p)
        std::memcpy(p, s, n * sizeof(char16_t));
    return p;
}

char* DupBytes(const char* s)
{
    const std::size_t n = std::strlen(s);
    char* p = AllocBytes(n);
    if (p)
        std::memcpy(p, s, n);
    return p;
}

void ReportFreeCopy(bool unicode, const char* label)
{
    std::string msg = unicode ? "Cannot free return value for unicode string ("
                              : "Cannot free return value for multibyte string (";
    msg += label;
    msg += "), due the preview error.";
    VQ_REPORT_PREVIOUS(msg.c_str());
}

void ReportCopyFailure(bool unicode, const char* label)
{
    std::string msg = unicode ? "Cannot copy return value for unicode string ("
                              : "Cannot copy return value for multibyte string (";
    msg += label;
    msg += "), due cannot allocate unicode string.";
    VQ_REPORT_PREVIOUS(msg.c_str());
}

const CharSetInfo* ListedCharSet(ASCharSet charSet)
{
    for (const CharSetInfo& info : kCharSets)
        if (info.charSet == charSet)
            return &info;
    return nullptr;
}

}  // namespace

namespace vq::text {

// An unknown script falls back to set 0, so the result can go straight into a conversion. The
// mapping is therefore not reversible: set 162 gives script -1, and script -1 gives set 0.
ASCharSet ScriptToCharSet(ASScript script)
{
    for (const CharSetInfo& info : kCharSets)
        if (info.script == script)
            return info.charSet;
    return 0;
}

// Gives -1 for a set without a script code, including those in kOtherCharSets, because script 0 is
// a real value.
ASScript CharSetToScript(ASCharSet charSet)
{
    const CharSetInfo* info = ListedCharSet(charSet);
    return info ? info->script : -1;
}

// Looks in the slotted sets, then in the further ones, and falls back to UTF-8, so each character
// set value yields a code page and an unknown one is no error.
ASUns32 CodePageOfCharSet(ASCharSet charSet)
{
    if (const CharSetInfo* info = ListedCharSet(charSet))
        return info->codePage;
    for (const OtherCharSet& other : kOtherCharSets)
        if (other.charSet == charSet)
            return other.codePage;
    return vq::sys::kCodePageUtf8;
}

}  // namespace vq::text

// The text object.

CVqASText::~CVqASText()
{
    Release(false);
}

// Counts units up to the terminator on each call, so the cost grows with the text. A text without
// a host string has length 0.
std::size_t CVqASText::Length() const
{
    return internal_ ? UnitCount(internal_, static_cast<std::size_t>(-1)) : 0;
}

// Gives the fixed slot, 0 for an unlisted set that falls back to UTF-8, or -1 for a set cached by
// code page. Set 204 gives 7; set 162 has code page 1254 and gives -1; a set in neither table
// shares slot 0 with set 0, as both produce the same bytes. kCharSetSlots must not exceed the rows
// of kCharSets.
int CVqASText::SlotOfCharSet(ASCharSet charSet)
{
    for (int i = 0; i < kCharSetSlots; ++i)
        if (kCharSets[i].charSet == charSet)
            return i;
    return vq::text::CodePageOfCharSet(charSet) == vq::sys::kCodePageUtf8 ? 0 : -1;
}

// Finds where the bytes for a character set are cached. Null comes back just when the set has no
// fixed slot, no entry exists yet and create is false. A non-null result may still point to a null
// buffer, so callers test both. The label is set in every case.
char** CVqASText::MultiByteSlot(ASCharSet charSet, bool create, const char** label)
{
    const int slot = SlotOfCharSet(charSet);
    if (slot >= 0) {
        *label = kCharSets[slot].label;
        return &charSets_[slot];
    }
    *label = kOtherLabel;
    const ASUns32 codePage = vq::text::CodePageOfCharSet(charSet);
    for (auto& [cp, buffer] : otherCodePages_)
        if (cp == codePage)
            return &buffer;
    if (!create)
        return nullptr;
    // The entry starts with a null buffer, and it may stay that way if the caller's allocation
    // fails. Readers of the list therefore skip null buffers.
    otherCodePages_.emplace_back(codePage, nullptr);
    return &otherCodePages_.back().second;
}

// Frees the cached forms and, unless keepInternal is set, the host string. A failure does not stop
// the loop: the remaining blocks are still tried, and a block that could not be freed keeps its
// pointer for the next attempt. After false the text may thus be partly emptied.
bool CVqASText::Release(bool keepInternal)
{
    bool ok = true;
    // The generic reference parameter lets one lambda serve both char16_t and char buffers and
    // reset the member itself.
    auto freeCopy = [&](auto*& p, bool unicode, const char* label) {
        if (!p)
            return;
        if (FreeBlock(p)) {
            p = nullptr;
        } else {
            ReportFreeCopy(unicode, label);
            ok = false;
        }
    };
    freeCopy(bigEndian_, true, kBigEndianLabel);
    freeCopy(hostEndian_, true, kHostEndianLabel);
    for (int i = 0; i < kCharSetSlots; ++i)
        freeCopy(charSets_[i], false, kCharSets[i].label);
    for (auto& entry : otherCodePages_)
        freeCopy(entry.second, false, kOtherLabel);
    // Clearing the list after a failure would lose the pointers that are still to be freed.
    // Entries already freed hold null and do no harm if they stay.
    if (ok)
        otherCodePages_.clear();
    if (!keepInternal && internal_) {
        if (FreeBlock(internal_)) {
            internal_ = nullptr;
        } else {
            VQ_REPORT_PREVIOUS("Cannot free internal data from ASText, due the preview error.");
            ok = false;
        }
    }
    return ok;
}

// Stores units up to the first zero or the given length. A format other than kUTF16HostEndian is
// treated as big-endian. Since the old buffers go first, units must not point into this text's own
// cached forms.
ASBool CVqASText::SetUnicode(const char16_t* units, ASUnicodeFormat format, ASInt32 byteLength)
{
    if (!Release(false)) {
        VQ_REPORT_PREVIOUS("Cannot set text, due cannot destroy preview used internal data.");
        return false;
    }
    // The length is in bytes and an odd byte is dropped: 7 bytes allow 3 units. A negative length
    // other than kUnsized allows none.
    const std::size_t limit = byteLength == kUnsized ? static_cast<std::size_t>(-1)
                              : byteLength < 0    ? 0
                                                  : static_cast<std::size_t>(byteLength) / 2;
    const std::size_t n = UnitCount(units, limit);
    internal_ = AllocUnits(n);
    if (!internal_) {
        VQ_REPORT_PREVIOUS("Cannot set text, due cannot allocate unicode string.");
        return false;
    }
    std::memcpy(internal_, units, n * sizeof(char16_t));

    // The input is also kept unchanged as the cached form of its own format, so a later GetUnicode
    // with that format needs no conversion.
    const bool host = format == kUTF16HostEndian;
    char16_t* kept = AllocUnits(n);
    if (!kept) {
        std::string msg = "Cannot set text, due cannot allocate unicode string for return value for unicode string (";
        msg += host ? kHostEndianLabel : kBigEndianLabel;
        msg += ").";
        VQ_REPORT_PREVIOUS(msg.c_str());
        return false;
    }
    std::memcpy(kept, units, n * sizeof(char16_t));
    if (host) {
        hostEndian_ = kept;
    } else {
        bigEndian_ = kept;
        // The host string was copied in input order, so big-endian units are swapped here in
        // place; this takes the host to be little-endian. The kept copy stays as it came.
        for (std::size_t i = 0; i < n; ++i)
            internal_[i] = Swap(internal_[i]);
    }
    return true;
}

// Stores just the host string; the forms for GetUnicode are built on request. A zero unit inside
// the view ends the text for Length and the other readers, although the units behind it are copied
// too.
ASBool CVqASText::SetHostUnicode(std::u16string_view units)
{
    if (!Release(false)) {
        VQ_REPORT_PREVIOUS("Cannot set text, due cannot destroy preview used internal data.");
        return false;
    }
    internal_ = AllocUnits(units.size());
    if (!internal_) {
        VQ_REPORT_PREVIOUS("Cannot set text, due cannot allocate unicode string.");
        return false;
    }
    std::memcpy(internal_, units.data(), units.size() * sizeof(char16_t));
    return true;
}

// Converts the bytes to the host string and keeps the original bytes as the cached form of their
// set, so reading them back in that set needs no second conversion. A length of -1 means up to the
// terminator. The bytes must not be a buffer cached by this text, because they are copied once
// more after Release has freed the old ones.
ASBool CVqASText::SetCharSetString(const char* bytes, ASInt32 length, ASCharSet charSet)
{
    const ASUns32 codePage = vq::text::CodePageOfCharSet(charSet);
    if (length < -1) {
        // No system call has failed here, so the error code is set by hand for the report below to
        // pick up.
        vq::sys::SetLastError(vq::sys::kErrInvalidParameter);
        VQ_REPORT("Cannot set text, due cannot get number of wide character to convert string.", SystemErrorCode(),
                  SystemError());
        return false;
    }
    const std::size_t n = length == -1 ? std::strlen(bytes) : static_cast<std::size_t>(length);
    std::u16string wide;
    // The conversion runs before Release, so bytes that cannot be converted leave the old text as
    // it was.
    if (!vq::sys::CodePageToUtf16(codePage, std::string_view(bytes, n), wide)) {
        VQ_REPORT("Cannot set text, due cannot get number of wide character to convert string.", SystemErrorCode(),
                  SystemError());
        return false;
    }
    if (!Release(false)) {
        VQ_REPORT_PREVIOUS("Cannot set text, due cannot destroy preview used internal data.");
        return false;
    }
    internal_ = AllocUnits(wide.size());
    if (!internal_) {
        VQ_REPORT_PREVIOUS("Cannot set text, due cannot allocate unicode string.");
        return false;
    }
    std::memcpy(internal_, wide.data(), wide.size() * sizeof(char16_t));

    const char* label = nullptr;
    // The slot is obtained before the buffer, so an exception while the list grows leaves no block
    // without an owner.
    char** slot = MultiByteSlot(charSet, true, &label);
    char* kept = AllocBytes(n);
    if (!kept) {
        std::string msg =
            "Cannot set text, due cannot allocate multibyte string for return value for multibyte string (";
        msg += label;
        msg += ").";
        VQ_REPORT_PREVIOUS(msg.c_str());
        return false;
    }
    std::memcpy(kept, bytes, n);
    *slot = kept;
    return true;
}

// Returns the cached form, building it on first use. Null means a failed allocation; a text
// without a host string gives an empty string.
const char16_t* CVqASText::GetUnicode(ASUnicodeFormat format)
{
    const bool host = format == kUTF16HostEndian;
    char16_t*& cached = host ? hostEndian_ : bigEndian_;
    if (cached)
        return cached;
    const std::size_t n = Length();
    char16_t* p = AllocUnits(n);
    if (!p) {
        VQ_REPORT_PREVIOUS("Cannot get text, due cannot allocate unicode string for return value.");
        return nullptr;
    }
    for (std::size_t i = 0; i < n; ++i)
        p[i] = host ? internal_[i] : Swap(internal_[i]);
    // The reference writes into the member chosen above. It is set once the copy is complete, so a
    // failed allocation leaves the cache empty and the next call tries again.
    cached = p;
    return cached;
}

// Returns the text in the code page of charSet, from the cache if it is there. Null means a failed
// conversion or allocation, not an empty text.
const char* CVqASText::GetCharSetString(ASCharSet charSet)
{
    const char* label = nullptr;
    // Looks without creating, so a conversion that fails below adds no empty entry to the list.
    if (char** slot = MultiByteSlot(charSet, false, &label); slot && *slot)
        return *slot;

    std::string bytes;
    // Without a host string the conversion is skipped, and an empty string is cached and returned.
    if (internal_) {
        const std::u16string_view wide(internal_, Length());
        if (!vq::sys::Utf16ToCodePage(vq::text::CodePageOfCharSet(charSet), wide, bytes)) {
            VQ_REPORT("Cannot get text, due cannot get number of multibytebyte character to convert string.",
                      SystemErrorCode(), SystemError());
            return nullptr;
        }
    }
    char* p = AllocBytes(bytes.size());
    if (!p) {
        VQ_REPORT_PREVIOUS("Cannot get text, due cannot allocate multibyte string for return value.");
        return nullptr;
    }
    std::memcpy(p, bytes.data(), bytes.size());
    char** slot = nullptr;
    // Adding a list entry can throw, and at that point p is not yet in the object, so it is freed
    // here before the exception goes on.
    try {
        slot = MultiByteSlot(charSet, true, &label);
    } catch (const std::bad_alloc&) {
        FreeBlock(p);
        throw;
    }
    *slot = p;
    return p;
}

// Copies the host string and the cached forms. Copying the cached bytes instead of converting
// again preserves the exact input of SetCharSetString, even where the code page would not give the
// same bytes back. On failure the old content is gone and part of the new may be in place.
ASBool CVqASText::CopyFrom(const CVqASText& source)
{
    // Copying onto itself must stop here, since Release would destroy the source.
    if (&source == this)
        return true;
    if (!Release(false)) {
        VQ_REPORT_PREVIOUS("Cannot copy internal data from ASText, due cannot destroy preview used internal data.");
        return false;
    }
    if (source.internal_) {
        internal_ = DupUnits(source.internal_);
        if (!internal_) {
            VQ_REPORT_PREVIOUS("Cannot copy internal data, due cannot allocate unicode string.");
            return false;
        }
    }
    auto copyUnits = [](char16_t*& to, const char16_t* from, const char* label) {
        if (!from)
            return true;
        to = DupUnits(from);
        if (!to)
            ReportCopyFailure(true, label);
        return to != nullptr;
    };
    auto copyBytes = [](char*& to, const char* from, const char* label) {
        if (!from)
            return true;
        to = DupBytes(from);
        if (!to)
            ReportCopyFailure(false, label);
        return to != nullptr;
    };
    if (!copyUnits(bigEndian_, source.bigEndian_, kBigEndianLabel) ||
        !copyUnits(hostEndian_, source.hostEndian_, kHostEndianLabel))
        return false;
    for (int i = 0; i < kCharSetSlots; ++i)
        if (!copyBytes(charSets_[i], source.charSets_[i], kCharSets[i].label))
            return false;
    for (const auto& [codePage, buffer] : source.otherCodePages_) {
        if (!buffer)
            continue;
        // Release has emptied the list, so adding without a search makes no duplicate code pages.
        // The entry goes in first so that the copied buffer has an owner at once.
        otherCodePages_.emplace_back(codePage, nullptr);
        if (!copyBytes(otherCodePages_.back().second, buffer, kOtherLabel))
            return false;
    }
    return true;
}

// Appends the sources in order; null sources and those without a host string add nothing. The
// cached forms are dropped first because they would no longer match the longer text.
ASBool CVqASText::Cat(const CVqASText* const* sources, std::size_t count)
{
    if (!Release(true)) {
        VQ_REPORT_PREVIOUS("Cannot set text, due cannot destroy preview used internal data.");
        return false;
    }
    // The result is built apart, so a source may be this text itself.
    std::u16string joined(internal_ ? internal_ : u"", Length());
    // The host string stays unchanged during the loop, so a text that is its own source is read at
    // its old length each time: "ab" with itself twice gives "ababab".
    for (std::size_t i = 0; i < count; ++i)
        if (sources[i] && sources[i]->internal_)
            joined.append(sources[i]->internal_, sources[i]->Length());
    char16_t* p = AllocUnits(joined.size());
    if (!p) {
        VQ_REPORT_PREVIOUS("Cannot reallocate memory for string, due the preview error.");
        return false;
    }
    std::memcpy(p, joined.data(), joined.size() * sizeof(char16_t));
    // If the old string cannot be freed, the new one is given up and the text keeps its old
    // content.
    if (internal_ && !FreeBlock(internal_)) {
        FreeBlock(p);
        VQ_REPORT_PREVIOUS("Cannot free internal data from ASText, due the preview error.");
        return false;
    }
    internal_ = p;
    return true;
}

ASBool CVqASText::MakeEmpty()
{
    return Release(false);
}

// Orders by the value of the UTF-16 units, not by locale, and gives -1, 0 or 1. A text without a
// host string comes before one that has it, even an empty one, and two without are equal.
int CVqASText::Compare(const CVqASText& a, const CVqASText& b, bool ignoreCase)
{
    if (!a.internal_ || !b.internal_)
        return (a.internal_ ? 1 : 0) - (b.internal_ ? 1 : 0);
    // Folds just A to Z, to lower case, which can change the order as well as equality: "B"
    // against "_" is 66 to 95 and gives -1, but with case ignored it is 98 to 95 and gives 1.
    auto fold = [ignoreCase](char16_t u) -> unsigned {
        if (ignoreCase && u >= u'A' && u <= u'Z')
            return u + (u'a' - u'A');
        return u;
    };
    // No length is needed: where one string ends first, its zero differs from the other's unit, so
    // the shorter one comes first.
    for (std::size_t i = 0;; ++i) {
        const unsigned x = fold(a.internal_[i]);
        const unsigned y = fold(b.internal_[i]);
        if (x != y)
            return x < y ? -1 : 1;
        if (x == 0)
            return 0;
    }
}

// Table services.

namespace {

// Does not hand back null: the callers use the result untested and depend on RaiseLast not
// returning.
CVqASText* NewText(const char* serviceName)
{
    auto* text = new (std::nothrow) CVqASText();
    if (!text) {
        VQ_REPORT("Not enough memory to create new ASText.", kVqErrOutOfMemory, 0);
        CVqLibError::RaiseLast();
    }
    (void)serviceName;
    return text;
}

// The From services: a new text, set by `set`; when setting fails the new
// text goes and the recorded error is raised again.
template <class Set>
ASText NewTextFrom(Set&& set)
{
    CVqASText* text = NewText(nullptr);
    if (!set(*text)) {
        delete text;
        CVqLibError::RaiseLast();
    }
    return text;
}

// Decimal digits and the minus sign are ASCII, so widening each char gives the right unit. The
// wide string also supplies the terminator that an unsized SetUnicode needs.
ASText NewTextFromNumber(std::string_view digits)
{
    std::u16string wide(digits.begin(), digits.end());
    return NewTextFrom([&](CVqASText& t) { return t.SetUnicode(wide.c_str(), kUTF16HostEndian); });
}

// Copies into the general memory, not the text heap. The text keeps no pointer to the block, so
// the copy outlives changes to the text and is the caller's to free. The byte count must include
// the terminator.
template <std::size_t N>
char* CopyToMem(const void* data, std::size_t bytes, const char (&failure)[N])
{
    auto* p = static_cast<char*>(CVqMemoryManagement::General().Alloc(bytes));
    if (!p) {
        VQ_REPORT(failure, kVqErrOutOfMemory, 0);
        CVqLibError::RaiseLast();
    }
    std::memcpy(p, data, bytes);
    return p;
}

}  // namespace

ASCharSet VqASScriptToWinCharSet(ASScript script)
{
    return vq::text::ScriptToCharSet(script);
}

ASScript VqASWinCharSetToScript(ASCharSet charSet)
{
    return vq::text::CharSetToScript(charSet);
}

ASText VqASTextNew()
{
    return VQ_SERVICE("VqASTextNew", [&]() -> ASText { return NewText("VqASTextNew"); });
}

ASText VqASTextFromUnicode(const char16_t* ucs, ASUnicodeFormat format)
{
    // As in the other services, the code after VQ_BAD_PARAM uses the pointer untested, so the
    // macro has to leave the function.
    return VQ_SERVICE("VqASTextFromUnicode", [&]() -> ASText {
        if (!ucs)
            VQ_BAD_PARAM("VqASTextFromUnicode");
        return NewTextFrom([&](CVqASText& t) { return t.SetUnicode(ucs, format); });
    });
}

ASText VqASTextFromSizedUnicode(const char16_t* ucs, ASUnicodeFormat format, ASInt32 byteLength)
{
    return VQ_SERVICE("VqASTextFromSizedUnicode", [&]() -> ASText {
        // Lengths up to 1 cover no whole unit, so null is accepted for them and replaced by an
        // empty string below.
        if (!ucs && byteLength > 1)
            VQ_BAD_PARAM("VqASTextFromSizedUnicode");
        return NewTextFrom([&](CVqASText& t) {
            // A negative length becomes 0 here and makes an empty text.
            return t.SetUnicode(ucs ? ucs : u"", format, byteLength < 0 ? 0 : byteLength);
        });
    });
}

ASText VqASTextFromCharSetString(const char* str, ASCharSet charSet)
{
    return VQ_SERVICE("VqASTextFromCharSetString", [&]() -> ASText {
        if (!str)
            VQ_BAD_PARAM("VqASTextFromCharSetString");
        return NewTextFrom([&](CVqASText& t) { return t.SetCharSetString(str, -1, charSet); });
    });
}

ASText VqASTextFromSizedCharSetString(const char* str, ASInt32 length, ASCharSet charSet)
{
    return VQ_SERVICE("VqASTextFromSizedCharSetString", [&]() -> ASText {
        // Null is accepted just with length 0. A length of -1 asks for the terminator and so needs
        // a real string.
        if (!str && length != 0)
            VQ_BAD_PARAM("VqASTextFromSizedCharSetString");
        return NewTextFrom([&](CVqASText& t) { return t.SetCharSetString(str ? str : "", length, charSet); });
    });
}

ASText VqASTextFromScriptString(const char* str, ASScript script)
{
    return VQ_SERVICE("VqASTextFromScriptString", [&]() -> ASText {
        if (!str)
            VQ_BAD_PARAM("VqASTextFromScriptString");
        return NewTextFrom(
            [&](CVqASText& t) { return t.SetCharSetString(str, -1, vq::text::ScriptToCharSet(script)); });
    });
}

ASText VqASTextFromSizedScriptString(const char* str, ASInt32 length, ASScript script)
{
    return VQ_SERVICE("VqASTextFromSizedScriptString", [&]() -> ASText {
        if (!str && length != 0)
            VQ_BAD_PARAM("VqASTextFromSizedScriptString");
        return NewTextFrom([&](CVqASText& t) {
            return t.SetCharSetString(str ? str : "", length, vq::text::ScriptToCharSet(script));
        });
    });
}

ASText VqASTextFromInt32(ASInt32 value)
{
    return VQ_SERVICE("VqASTextFromInt32", [&]() -> ASText {
        // The longest value, -2147483648, takes 11 characters. to_chars writes no terminator, so
        // the length comes from r.ptr.
        char digits[16];
        const auto r = std::to_chars(digits, digits + sizeof digits, value);
        return NewTextFromNumber(std::string_view(digits, static_cast<std::size_t>(r.ptr - digits)));
    });
}

ASText VqASTextFromUns32(ASUns32 value)
{
    return VQ_SERVICE("VqASTextFromUns32", [&]() -> ASText {
        char digits[16];
        const auto r = std::to_chars(digits, digits + sizeof digits, value);
        return NewTextFromNumber(std::string_view(digits, static_cast<std::size_t>(r.ptr - digits)));
    });
}

ASText VqASTextDup(ASText text)
{
    return VQ_SERVICE("VqASTextDup", [&]() -> ASText {
        if (!text)
            VQ_BAD_PARAM("VqASTextDup");
        return NewTextFrom([&](CVqASText& t) { return t.CopyFrom(*text); });
    });
}

// A null text is allowed, as delete ignores it.
void VqASTextDestroy(ASText text)
{
    // Freeing cannot be undone or retried, so a failure to free a buffer is
    // recorded and the object goes all the same.
    delete text;
}

void VqASTextSetUnicode(ASText text, const char16_t* ucs, ASUnicodeFormat format)
{
    VQ_SERVICE("VqASTextSetUnicode", [&]() {
        if (!text || !ucs)
            VQ_BAD_PARAM("VqASTextSetUnicode");
        if (!text->SetUnicode(ucs, format))
            CVqLibError::RaiseLast();
    });
}

void VqASTextSetSizedUnicode(ASText text, const char16_t* ucs, ASUnicodeFormat format, ASInt32 byteLength)
{
    VQ_SERVICE("VqASTextSetSizedUnicode", [&]() {
        if (!text || (!ucs && byteLength > 1))
            VQ_BAD_PARAM("VqASTextSetSizedUnicode");
        if (!text->SetUnicode(ucs ? ucs : u"", format, byteLength < 0 ? 0 : byteLength))
            CVqLibError::RaiseLast();
    });
}

void VqASTextSetCharSetString(ASText text, const char* str, ASCharSet charSet)
{
    VQ_SERVICE("VqASTextSetCharSetString", [&]() {
        if (!text || !str)
            VQ_BAD_PARAM("VqASTextSetCharSetString");
        if (!text->SetCharSetString(str, -1, charSet))
            CVqLibError::RaiseLast();
    });
}

void VqASTextSetSizedCharSetString(ASText text, const char* str, ASInt32 length, ASCharSet charSet)
{
    VQ_SERVICE("VqASTextSetSizedCharSetString", [&]() {
        if (!text || (!str && length != 0))
            VQ_BAD_PARAM("VqASTextSetSizedCharSetString");
        if (!text->SetCharSetString(str ? str : "", length, charSet))
            CVqLibError::RaiseLast();
    });
}

void VqASTextSetScriptString(ASText text, const char* str, ASScript script)
{
    VQ_SERVICE("VqASTextSetScriptString", [&]() {
        if (!text || !str)
            VQ_BAD_PARAM("VqASTextSetScriptString");
        if (!text->SetCharSetString(str, -1, vq::text::ScriptToCharSet(script)))
            CVqLibError::RaiseLast();
    });
}

void VqASTextSetSizedScriptString(ASText text, const char* str, ASInt32 length, ASScript script)
{
    VQ_SERVICE("VqASTextSetSizedScriptString", [&]() {
        if (!text || (!str && length != 0))
            VQ_BAD_PARAM("VqASTextSetSizedScriptString");
        if (!text->SetCharSetString(str ? str : "", length, vq::text::ScriptToCharSet(script)))
            CVqLibError::RaiseLast();
    });
}

// The result is the text's own host-endian buffer: the caller must not free it, and must copy it
// to keep it past the next change of the text.
const char16_t* VqASTextGetUnicode(ASText text)
{
    return VQ_SERVICE("VqASTextGetUnicode", [&]() -> const char16_t* {
        if (!text)
            VQ_BAD_PARAM("VqASTextGetUnicode");
        const char16_t* s = text->GetUnicode(kUTF16HostEndian);
        if (!s)
            CVqLibError::RaiseLast();
        return s;
    });
}

char16_t* VqASTextGetUnicodeCopy(ASText text, ASUnicodeFormat format)
{
    return VQ_SERVICE("VqASTextGetUnicodeCopy", [&]() -> char16_t* {
        if (!text)
            VQ_BAD_PARAM("VqASTextGetUnicodeCopy");
        const char16_t* s = text->GetUnicode(format);
        if (!s)
            CVqLibError::RaiseLast();
        // One unit is added for the terminator, and the sum is in bytes: "abc" takes (3 + 1) * 2 =
        // 8.
        const std::size_t bytes = (UnitCount(s, static_cast<std::size_t>(-1)) + 1) * sizeof(char16_t);
        return reinterpret_cast<char16_t*>(CopyToMem(s, bytes, "Cannot allocate memory for return of unicode string."));
    });
}

const char* VqASTextGetCharSetString(ASText text, ASCharSet charSet)
{
    return VQ_SERVICE("VqASTextGetCharSetString", [&]() -> const char* {
        if (!text)
            VQ_BAD_PARAM("VqASTextGetCharSetString");
        const char* s = text->GetCharSetString(charSet);
        if (!s)
            CVqLibError::RaiseLast();
        return s;
    });
}

char* VqASTextGetCharSetStringCopy(ASText text, ASCharSet charSet)
{
    return VQ_SERVICE("VqASTextGetCharSetStringCopy", [&]() -> char* {
        if (!text)
            VQ_BAD_PARAM("VqASTextGetCharSetStringCopy");
        const char* s = text->GetCharSetString(charSet);
        if (!s)
            CVqLibError::RaiseLast();
        return CopyToMem(s, std::strlen(s) + 1, "Cannot allocate memory for return of multibyte string.");
    });
}

const char* VqASTextGetScriptString(ASText text, ASScript script)
{
    return VQ_SERVICE("VqASTextGetScriptString", [&]() -> const char* {
        if (!text)
            VQ_BAD_PARAM("VqASTextGetScriptString");
        const char* s = text->GetCharSetString(vq::text::ScriptToCharSet(script));
        if (!s)
            CVqLibError::RaiseLast();
        return s;
    });
}

char* VqASTextGetScriptStringCopy(ASText text, ASScript script)
{
    return VQ_SERVICE("VqASTextGetScriptStringCopy", [&]() -> char* {
        if (!text)
            VQ_BAD_PARAM("VqASTextGetScriptStringCopy");
        const char* s = text->GetCharSetString(vq::text::ScriptToCharSet(script));
        if (!s)
            CVqLibError::RaiseLast();
        return CopyToMem(s, std::strlen(s) + 1, "Cannot allocate memory for return of multibyte string.");
    });
}

void VqASTextCopy(ASText to, ASText from)
{
    VQ_SERVICE("VqASTextCopy", [&]() {
        if (!to || !from)
            VQ_BAD_PARAM("VqASTextCopy");
        if (!to->CopyFrom(*from))
            CVqLibError::RaiseLast();
    });
}

// to and from may be the same text, which doubles it.
void VqASTextCat(ASText to, ASText from)
{
    VQ_SERVICE("VqASTextCat", [&]() {
        if (!to || !from)
            VQ_BAD_PARAM("VqASTextCat");
        const CVqASText* sources[] = {from};
        if (!to->Cat(sources, 1))
            CVqLibError::RaiseLast();
    });
}

// The arguments are gathered before the service starts, because va_start works just in the
// variadic function itself and not in the lambda. All sources then go to one Cat call, which
// allocates the result once. With no sources the text keeps its content but loses its cached
// forms.
void VqASTextCatMany(ASText to, ...)
{
    std::vector<const CVqASText*> sources;
    va_list args;
    va_start(args, to);
    // The list ends with a null text. A bound keeps a caller that forgot the
    // null from walking the stack for ever.
    constexpr std::size_t kMaxSources = 0x10000;
    while (sources.size() < kMaxSources) {
        ASText t = va_arg(args, ASText);
        if (!t)
            break;
        sources.push_back(t);
    }
    va_end(args);
    VQ_SERVICE("VqASTextCatMany", [&]() {
        if (!to)
            VQ_BAD_PARAM("VqASTextCatMany");
        if (!to->Cat(sources.data(), sources.size()))
            CVqLibError::RaiseLast();
    });
}

// Leaves the text without a host string, so VqASTextCmp places it before a text that was set to
// "".
void VqASTextMakeEmpty(ASText text)
{
    VQ_SERVICE("VqASTextMakeEmpty", [&]() {
        if (!text)
            VQ_BAD_PARAM("VqASTextMakeEmpty");
        if (!text->MakeEmpty())
            CVqLibError::RaiseLast();
    });
}

ASBool VqASTextIsEmpty(ASText text)
{
    return VQ_SERVICE("VqASTextIsEmpty", [&]() -> ASBool {
        if (!text)
            VQ_BAD_PARAM("VqASTextIsEmpty");
        return text->IsEmpty();
    });
}

ASInt32 VqASTextCmp(ASText a, ASText b)
{
    return VQ_SERVICE("VqASTextCmp", [&]() -> ASInt32 {
        if (!a || !b)
            VQ_BAD_PARAM("VqASTextCmp");
        return CVqASText::Compare(*a, *b, false);
    });
}

ASInt32 VqASTextCmpIgnoreCase(ASText a, ASText b)
{
    return VQ_SERVICE("VqASTextCmpIgnoreCase", [&]() -> ASInt32 {
        if (!a || !b)
            VQ_BAD_PARAM("VqASTextCmpIgnoreCase");
        return CVqASText::Compare(*a, *b, true);
    });
}
