/*
 * Holds a path as UTF-16 text and offers path arithmetic, tests and file-system operations on it.
 * The text is converted to UTF-8 for the platform layer at the time of each call, and lengths are
 * checked against that layer's byte limit. A GetX method writes its result into another object and
 * the matching MakeX passes the object itself, so the source is read completely before the target
 * is written. Whether a path is a file or a folder is asked of the system first and judged from
 * the spelling when nothing is found. Operations that fail store entries in gBPErrors and answer
 * false; the plain tests store nothing.
 */
#include "Libraries/ZURid/Utilities/CBPFileSpec.h"

#include <cmath>
#include <ctime>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <vector>

#include "Libraries/ZURid/Utilities/BPStrings.h"
#include "Libraries/ZURid/Utilities/CBPError.h"
#include "platform/sys/VqSysError.h"
#include "platform/sys/VqSysFile.h"
#include "platform/sys/VqSysPath.h"
#include "platform/sys/VqSysText.h"

#if !VQ_ZURID_CORE
#include "core/hft/VqHFTCall.h"
#endif

namespace ZURID_NS {
namespace {

using vq::sys::kErrAlreadyExists;
using vq::sys::kErrFilenameTooLong;
using vq::sys::kErrNoMoreFiles;
using vq::sys::kMaxPathBytes;

// Room a temporary file name needs after its folder: "Vlt", six unique
// characters and ".tmp", with a margin.
constexpr std::size_t kTempNameRoom = 14;
constexpr const char* kTempPrefix = "Vlt";

// Both separators are recognised on input, while the separators added by the code here are '/'.
bool IsSep(char16_t c)
{
    return c == u'/' || c == u'\\';
}

// Bytes the path takes in UTF-8; a lone surrogate counts as the three bytes
// of its replacement, so the measure never depends on the text being valid.
std::size_t Utf8Length(std::u16string_view s)
{
    std::size_t n = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char16_t c = s[i];
        if (c < 0x80)
            n += 1;
        else if (c < 0x800)
            n += 2;
        else if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            // A surrogate pair is one code point of four bytes; the extra step skips its second
            // half, which would otherwise be counted as three more.
            n += 4;
            ++i;
        } else
            n += 3;
    }
    return n;
}

// The limit is in bytes, not characters: U+00E9 counts 2 and U+20AC counts 3, so a text with fewer
// UTF-16 units than kMaxPathBytes can still be too long.
bool Fits(std::u16string_view s)
{
    return Utf8Length(s) <= kMaxPathBytes;
}

// UTF-8 for messages: text that does not convert strictly still names the
// path, with U+FFFD in place of a lone surrogate.
std::string ForMessage(std::u16string_view s)
{
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        char32_t cp = s[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            // Each half of the pair carries ten bits. D83D DE00 gives 0x10000 + (0x3D << 10) +
            // 0x200 = 0x1F600, written below as F0 9F 98 80.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            // Reached only by a surrogate without its partner, since a complete pair was joined
            // above.
            cp = 0xFFFD;
        }
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

// The path for the platform layer; false (last error 1113) when it does not convert.
bool ToSys(std::u16string_view path, std::string& out)
{
    // The conversion is strict, unlike ForMessage, so a path with a lone surrogate is refused here
    // instead of being sent to the system under another name.
    return vq::sys::Utf16ToUtf8(path, out);
}

bool FromSys(std::string_view path, std::u16string& out)
{
    return vq::sys::Utf8ToUtf16(path, out);
}

// Folder part (up to and including the last separator), name, and extension
// (from the last dot of the last component, dot included).
struct PathParts {
    // dir + name + ext gives back the original text exactly; the methods that rebuild a path with
    // one part changed rely on this.
    std::u16string dir;
    std::u16string name;
    std::u16string ext;
};

// "/a/b.tar.gz" gives "/a/", "b.tar" and ".gz"; "/a/" gives only a dir. ".profile" gives an empty
// name and the extension ".profile", which is why callers must test both name and ext before they
// conclude that there is no last component.
PathParts Split(std::u16string_view path)
{
    PathParts parts;
    std::size_t lastSep = std::u16string_view::npos;
    for (std::size_t i = 0; i < path.size(); ++i)
        if (IsSep(path[i]))
            lastSep = i;
    const std::size_t nameStart = lastSep == std::u16string_view::npos ? 0 : lastSep + 1;
    parts.dir = path.substr(0, nameStart);
    // The dot is searched in the last component only, so "/a.b/c" has no extension.
    const std::u16string_view last = path.substr(nameStart);
    const std::size_t dot = last.rfind(u'.');
    if (dot == std::u16string_view::npos) {
        parts.name = last;
    } else {
        parts.name = last.substr(0, dot);
        parts.ext = last.substr(dot);
    }
    return parts;
}

// Lets Split see the folder's own name: "/a/b/" becomes "/a/b". Just one separator goes, and "/"
// becomes empty, which callers then find to have no name.
std::u16string WithoutOneTrailingSeparator(std::u16string_view path)
{
    if (!path.empty() && IsSep(path.back()))
        path.remove_suffix(1);
    return std::u16string(path);
}

// dir, a '/' unless dir already ends with a separator, and name.
std::u16string Join(std::u16string_view dir, std::u16string_view name)
{
    std::u16string out(dir);
    // The test for empty comes first because back() must not be called on an empty string.
    if (out.empty() || !IsSep(out.back()))
        out += u'/';
    out += name;
    return out;
}

std::u16string NumberText(long n)
{
    const std::string digits = std::to_string(n);
    // Decimal digits are ASCII, so each char widens to the same UTF-16 unit without a conversion.
    return std::u16string(digits.begin(), digits.end());
}

// Folds only a to z, so the result does not depend on the locale, and other characters must match
// exactly.
bool EqualsIgnoringAsciiCase(std::u16string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char16_t x = a[i];
        char16_t y = static_cast<unsigned char>(b[i]);
        if (x >= u'a' && x <= u'z')
            x = static_cast<char16_t>(x - u'a' + u'A');
        if (y >= u'a' && y <= u'z')
            y = static_cast<char16_t>(y - u'a' + u'A');
        if (x != y)
            return false;
    }
    return true;
}

// False both when the path does not convert and when the system gives no information. The last
// error tells the reason, and callers that report it must read it before making another system
// call.
bool Info(std::u16string_view path, vq::sys::ItemInfo& info)
{
    std::string sys;
    return ToSys(path, sys) && vq::sys::GetItemInfo(sys, info);
}

// A symbolic link is never followed by Delete: removing what it points to
// would reach outside the tree being deleted.
bool IsSymbolicLink(const std::string& sysPath)
{
    std::error_code ec;
    // symlink_status describes the link itself, where status would describe its target. The
    // error_code form reports a missing item without throwing, and any such error counts as "not a
    // link".
    const auto status = std::filesystem::symlink_status(vq::sys::NormalizeSeparators(sysPath), ec);
    return !ec && status.type() == std::filesystem::file_type::symlink;
}

// The empty path is refused up front. out is written only by the last step, the conversion back to
// UTF-16.
bool FullPathOf(std::u16string_view path, std::u16string& out)
{
    std::string sys;
    std::string full;
    return !path.empty() && ToSys(path, sys) && vq::sys::FullPath(sys, full) && FromSys(full, out);
}

// Days from 1 January 1970 to the given civil date (proleptic Gregorian).
long DaysFromCivil(long y, unsigned m, unsigned d)
{
    // The year is made to start in March, so that the leap day is the last day of the year and the
    // month lengths need no special case. January and February therefore belong to the year
    // before.
    y -= m <= 2;
    // A 400-year era always has 146097 days. The adjustment by 399 makes the division round down
    // for negative years as well, which keeps yoe within 0 to 399.
    const long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // With March as month 0, (153 * month + 2) / 5 is the number of days before the month: 0, 31,
    // 61 and so on.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // For 1 January 1970 the year is 1969, so era is 4, yoe 369 and doy 306. That makes doe
    // 135080, and 584388 + 135080 - 719468 = 0.
    return era * 146097 + static_cast<long>(doe) - 719468;
}

// Seconds since the Unix epoch to the OLE automation form in local time.
bool ToOleDate(double unixSeconds, BPDateTime& out)
{
    // Rounding down, not toward zero, keeps the remainder positive before 1970: -0.5 becomes
    // second -1 plus 0.5.
    const double whole = std::floor(unixSeconds);
    const std::time_t t = static_cast<std::time_t>(whole);
    // Null means that the time has no calendar form; out is then left untouched, and GetTime
    // reports invalid data.
    const std::tm* local = std::localtime(&t);
    if (!local)
        return false;
    constexpr long kOleEpochOffset = 25569;  // 30 December 1899 to 1 January 1970
    const long days = DaysFromCivil(local->tm_year + 1900L, static_cast<unsigned>(local->tm_mon + 1),
                                    static_cast<unsigned>(local->tm_mday)) +
                      kOleEpochOffset;
    const double secondsOfDay = local->tm_hour * 3600.0 + local->tm_min * 60.0 + local->tm_sec + (unixSeconds - whole);
    // Six o'clock is 0.25. On 1 January 1970 the result is 25569.25; on 29 December 1899, day -1,
    // it is -1.25 and not -0.75, because the OLE form takes the fraction without regard to the
    // sign.
    const double fraction = secondsOfDay / 86400.0;
    // Before the epoch the fraction still counts forward from midnight.
    out.date = days >= 0 ? static_cast<double>(days) + fraction : static_cast<double>(days) - fraction;
    out.status = kBPDateTimeValid;
    return true;
}

// The system did not fail here, so its last error is set by hand to agree with the code in the
// stored entry.
void StoreTooLong(ASUns32 id)
{
    vq::sys::SetLastError(kErrFilenameTooLong);
    gBPErrors.StoreErrorCode(kErrFilenameTooLong, id);
}

#if !VQ_ZURID_CORE
// Services of the core reached through the bound tables.
namespace core {
void MemFree(void* block)
{
    vq::hft::VqASMemFree(block);
}

void ReleasePath(VqASPathName path)
{
    vq::hft::VqASFileSysReleasePath(VqASFileSys{}, path);
}

char* DisplayString(VqASPathName path)
{
    return vq::hft::VqASFileSysDisplayStringFromPath(VqASFileSys{}, path);
}

ASAtom AtomFromString(const char* name)
{
    return vq::hft::VqASAtomFromString(name);
}

VqASPathName CreatePathName(ASAtom type, const void* spec)
{
    // spec has to be of the kind that type names; GetASPathName passes the atom of "Cstring"
    // together with a null-terminated text.
    return vq::hft::VqASFileSysCreatePathName(VqASFileSys{}, type, spec, nullptr);
}

// Frees a display string on every path out.
class DisplayText {
public:
    DisplayText() = default;
    // Copying is disabled because two holders would free the same string.
    DisplayText(const DisplayText&) = delete;
    DisplayText& operator=(const DisplayText&) = delete;
    ~DisplayText()
    {
        // An exception that left a destructor would end the program, so one thrown by the core's
        // free call stops here.
        try {
            if (text_)
                MemFree(text_);
        } catch (...) {
        }
    }
    // Gives a reference so that the caller can store the core's string directly in the holder,
    // which frees it from then on.
    char*& Get() { return text_; }

private:
    char* text_ = nullptr;
};
}  // namespace core
#endif

}  // namespace

// ---------------------------------------------------------------------------
// Construction and setting

CBPFileSpec::CBPFileSpec() = default;

// Only the path text is taken over. The core path stays with the other object, since both
// destructors would otherwise release it.
CBPFileSpec::CBPFileSpec(const CBPFileSpec& other)
{
    Assign(other);
}

CBPFileSpec::CBPFileSpec(const char* path)
{
    Set(path);
}

CBPFileSpec::CBPFileSpec(const char16_t* path)
{
    Set(path);
}

CBPFileSpec::~CBPFileSpec()
{
#if !VQ_ZURID_CORE
    // Releases the path that the last successful GetASPathName created; exceptions are held back
    // as in DisplayText.
    if (mCorePath) {
        try {
            core::ReleasePath(mCorePath);
        } catch (...) {
        }
    }
#endif
}

CBPFileSpec& CBPFileSpec::Set(const char16_t* path)
{
    // The old path goes first, so a failed Set leaves the path empty. For the same reason the
    // argument must not point into mPath; Assign exists for that case.
    mPath.clear();
    if (!path) {
        gBPErrors.StoreError(kBPMsgCannotAssignPath);
        return *this;
    }
    const std::u16string_view text(path);
    if (!Fits(text)) {
        gBPErrors.StoreError(kBPMsgCannotAssignPath);
        return *this;
    }
    mPath.assign(text);
    return *this;
}

CBPFileSpec& CBPFileSpec::Set(const char* path)
{
    mPath.clear();
    if (!path) {
        gBPErrors.StoreError(kBPMsgCannotAssignPath);
        return *this;
    }
    const std::string_view text(path);
    // The input is already UTF-8, so its size is the byte count that Fits would compute, and a
    // text that is too long is refused before the conversion.
    if (text.size() > kMaxPathBytes) {
        vq::sys::SetLastError(kErrFilenameTooLong);
        gBPErrors.StoreErrorCode(kErrFilenameTooLong, kBPMsgCannotAssignPath);
        return *this;
    }
    std::u16string wide;
    // The conversion goes to a local string, so mPath stays empty when the bytes are not valid
    // UTF-8.
    if (!FromSys(text, wide)) {
        gBPErrors.StoreErrorCode(vq::sys::GetLastError(), kBPMsgCannotAssignPath);
        return *this;
    }
    mPath = std::move(wide);
    return *this;
}

CBPFileSpec& CBPFileSpec::Assign(const CBPFileSpec& other)
{
    // The copy makes assigning an object to itself work: Set clears mPath before it reads its
    // argument.
    const std::u16string copy = other.mPath;
    return Set(copy.c_str());
}

CBPFileSpec& CBPFileSpec::Assign(const char16_t* path)
{
    // Null is passed on so that Set clears the path and stores the error; a u16string must not be
    // built from null.
    if (!path)
        return Set(path);
    const std::u16string copy(path);
    return Set(copy.c_str());
}

CBPFileSpec& CBPFileSpec::Append(const char16_t* component)
{
    // The result is built aside, so a component that is too long leaves the path unchanged. A null
    // or empty component adds just the separator: "/a" becomes "/a/".
    std::u16string result = Join(mPath, component ? std::u16string_view(component) : std::u16string_view());
    if (!Fits(result)) {
        StoreTooLong(kBPMsgCannotMergePath);
        return *this;
    }
    mPath = std::move(result);
    return *this;
}

CBPFileSpec& CBPFileSpec::Append(const CBPFileSpec& other)
{
    // Copied first so that an object can be appended to itself.
    const std::u16string copy = other.mPath;
    return Append(copy.c_str());
}

CBPFileSpec& CBPFileSpec::Append(const char* component)
{
    std::u16string wide;
    // A null component skips the conversion and goes on as an empty text, with the same effect as
    // in the UTF-16 form. On a failed conversion the path stays as it was.
    if (component && !FromSys(component, wide)) {
        gBPErrors.StoreErrorCode(vq::sys::GetLastError(), kBPMsgCannotMergePath);
        return *this;
    }
    return Append(wide.c_str());
}

#if !VQ_ZURID_CORE
CBPFileSpec::CBPFileSpec(VqASPathName path)
{
    Set(path);
}

CBPFileSpec& CBPFileSpec::Set(VqASPathName path)
{
    mPath.clear();
    try {
        // The holder lives until Set has converted the string into mPath, and frees it on return
        // or exception.
        core::DisplayText text;
        if (path)
            text.Get() = core::DisplayString(path);
        // When the core gives a string, the narrow Set decides the outcome and stores any error
        // itself. A null path, a null string and an exception all arrive at the common failure
        // below.
        if (text.Get())
            return Set(static_cast<const char*>(text.Get()));
    } catch (...) {
    }
    // Cleared again because an exception may have come after part of the work was done.
    mPath.clear();
    gBPErrors.StoreError(kBPMsgCannotAssignPath);
    return *this;
}

CBPFileSpec& CBPFileSpec::Append(VqASPathName component)
{
    // Follows the pattern of Set, except that a failure keeps the present path.
    try {
        core::DisplayText text;
        if (component)
            text.Get() = core::DisplayString(component);
        if (text.Get())
            return Append(static_cast<const char*>(text.Get()));
    } catch (...) {
    }
    gBPErrors.StoreError(kBPMsgCannotMergePath);
    return *this;
}

VqASPathName CBPFileSpec::GetASPathName()
{
    // Makes a new core path on each call from the current text. This object keeps ownership: the
    // result is valid until the next call or the destructor, and the caller must not release it.
    try {
        if (mCorePath) {
            VqASPathName old = mCorePath;
            // The member is emptied before the release, so if the release throws, neither the
            // handler below nor the destructor releases the same path again.
            mCorePath = nullptr;
            core::ReleasePath(old);
        }
        std::string narrow;
        if (ToSys(mPath, narrow)) {
            const ASAtom type = core::AtomFromString("Cstring");
            mCorePath = core::CreatePathName(type, narrow.c_str());
            if (mCorePath)
                return mCorePath;
        }
    } catch (...) {
        if (mCorePath) {
            VqASPathName made = mCorePath;
            mCorePath = nullptr;
            try {
                core::ReleasePath(made);
            } catch (...) {
            }
        }
    }
    gBPErrors.StoreError(kBPMsgCannotConvertPath);
    return nullptr;
}
#endif

// ---------------------------------------------------------------------------
// Other forms

const char* CBPFileSpec::GetNarrow()
{
    // The pointer refers to mNarrow and is good until the next GetNarrow on this object. On
    // failure it points to an empty string, not null, so it can go straight into a "%s".
    mNarrow.clear();
    if (!ToSys(mPath, mNarrow)) {
        mNarrow.clear();
        gBPErrors.StoreErrorCode(vq::sys::GetLastError(), kBPMsgCannotConvertPath);
    }
    return mNarrow.c_str();
}

const char16_t* CBPFileSpec::GetWideCopy()
{
    // A separate buffer, so the returned text survives later changes of mPath, until the next
    // GetWideCopy or the end of the object.
    mScratch = mPath;
    return mScratch.c_str();
}

// ---------------------------------------------------------------------------
// Path arithmetic

bool CBPFileSpec::GetParent(CBPFileSpec& into) const
{
    // "/a/b/" and "/a/b" both give "/a/". A single name such as "b" succeeds with an empty parent,
    // while "/" and the empty path have no name left and fail.
    const PathParts parts = Split(WithoutOneTrailingSeparator(mPath));
    if (parts.name.empty() && parts.ext.empty()) {
        gBPErrors.StoreError(kBPMsgCannotGetParent);
        return false;
    }
    // parts holds copies, so into may be this very object, as in MakeParent.
    into.mPath = parts.dir;
    return true;
}

bool CBPFileSpec::MakeParent()
{
    return GetParent(*this);
}

bool CBPFileSpec::GetAbsolute(CBPFileSpec& into) const
{
    // A path that starts with '/' is taken as it stands, without asking the platform: "/a/../b"
    // keeps its "..". An empty path goes on to FullPathOf and fails there.
    if (!mPath.empty() && mPath[0] == u'/') {
        into.mPath = mPath;
        return true;
    }
    std::u16string full;
    if (!FullPathOf(mPath, full) || !Fits(full)) {
        gBPErrors.StoreError(kBPMsgCannotGetAbsolute);
        return false;
    }
    into.mPath = std::move(full);
    return true;
}

bool CBPFileSpec::MakeAbsolute()
{
    return GetAbsolute(*this);
}

bool CBPFileSpec::GetUnique(CBPFileSpec& into) const
{
    // Numbers are tried from 1 and the first free name wins: "/a/b.txt" gives "/a/b_1.txt", or
    // "/a/b_2.txt" if that exists. The unnumbered name itself is not tried. Nothing is created, so
    // the name is free only as of the test.
    const PathParts parts = Split(mPath);
    const bool hasName = !parts.name.empty() || !parts.ext.empty();
    // Without a name the number goes inside the folder, "/a/" giving "/a/_1"; the empty path and a
    // lone separator are refused.
    if (!hasName && parts.dir.size() <= 1) {
        gBPErrors.StoreError(kBPMsgCannotGetUnique);
        return false;
    }
    for (long n = 1; n <= 0x7fffffffL; ++n) {
        const std::u16string number = u"_" + NumberText(n);
        const std::u16string candidate = hasName ? parts.dir + parts.name + number + parts.ext : parts.dir + number;
        // Numbers only get longer, so once a candidate is too long the later ones would be too,
        // and the search ends.
        if (!Fits(candidate)) {
            StoreTooLong(kBPMsgCannotGetUnique);
            return false;
        }
        std::string sys;
        // A candidate that does not convert cannot be looked up and is accepted as free.
        if (!ToSys(candidate, sys) || !vq::sys::Exists(sys)) {
            into.mPath = candidate;
            return true;
        }
    }
    gBPErrors.StoreError(kBPMsgCannotGetUnique);
    return false;
}

bool CBPFileSpec::MakeUnique()
{
    return GetUnique(*this);
}

bool CBPFileSpec::SetSpecial(ASInt32 kind)
{
    // Only these two kinds are handled; for another one the path stays unchanged, as it does on
    // each failure below.
    if (kind != kBPSpecialTempFolder && kind != kBPSpecialTempFile) {
        gBPErrors.StoreError(kBPMsgCannotSetSpecial);
        return false;
    }
    std::string folder;
    if (!vq::sys::TempFolder(folder)) {
        gBPErrors.StoreErrorCode(vq::sys::GetLastError(), kBPMsgCannotSetSpecial);
        return false;
    }
    std::string result = folder;
    if (kind == kBPSpecialTempFile) {
        // Tested before the file is made, so that a folder with too little room left does not get
        // a file whose path cannot be held.
        if (folder.size() + kTempNameRoom > kMaxPathBytes) {
            gBPErrors.StoreError(kBPMsgCannotSetSpecial);
            return false;
        }
        // result held the folder until now and is replaced by the full path of the new file.
        if (!vq::sys::CreateUniqueTempFile(folder, kTempPrefix, result)) {
            gBPErrors.StoreErrorCode(vq::sys::GetLastError(), kBPMsgCannotSetSpecial);
            return false;
        }
    }
    std::u16string wide;
    if (!FromSys(result, wide)) {
        gBPErrors.StoreErrorCode(vq::sys::GetLastError(), kBPMsgCannotSetSpecial);
        return false;
    }
    if (!Fits(wide)) {
        gBPErrors.StoreError(kBPMsgCannotSetSpecial);
        return false;
    }
    mPath = std::move(wide);
    return true;
}

bool CBPFileSpec::GetName(std::u16string& out) const
{
    // The name comes from the absolute form, so a relative path is resolved before its last
    // component is taken. When that fails, two entries are stored: the one from GetAbsolute, then
    // this one.
    CBPFileSpec absolute;
    if (!GetAbsolute(absolute)) {
        gBPErrors.StoreError(kBPMsgCannotGetName);
        return false;
    }
    // "/a/b/" gives "b", so a folder's name is found with or without its separator. The root has
    // none and fails.
    const PathParts parts = Split(WithoutOneTrailingSeparator(absolute.mPath));
    if (parts.name.empty() && parts.ext.empty()) {
        gBPErrors.StoreError(kBPMsgCannotGetName);
        return false;
    }
    out = parts.name + parts.ext;
    return true;
}

bool CBPFileSpec::GetName(std::string& out) const
{
    std::u16string wide;
    // The UTF-16 form has already stored the reason, so nothing is added here.
    if (!GetName(wide))
        return false;
    if (!ToSys(wide, out)) {
        gBPErrors.StoreErrorCode(vq::sys::GetLastError(), kBPMsgCannotGetName);
        return false;
    }
    return true;
}

bool CBPFileSpec::GetExtension(std::u16string& out) const
{
    // Folders are refused first, since a folder called "5.0" would otherwise report ".0". An
    // existing file without an extension succeeds with an empty text; a missing path without one
    // counts as a folder and fails.
    if (IsFolder()) {
        gBPErrors.StoreError(kBPMsgCannotGetExtension);
        return false;
    }
    out = Split(mPath).ext;
    return true;
}

bool CBPFileSpec::GetExtension(std::string& out) const
{
    std::u16string wide;
    if (!GetExtension(wide))
        return false;
    if (!ToSys(wide, out)) {
        gBPErrors.StoreErrorCode(vq::sys::GetLastError(), kBPMsgCannotGetExtension);
        return false;
    }
    return true;
}

namespace {

// One code may appear with several extensions, which are compared without regard to ASCII case.
struct FileTypeExtension {
    ASInt32 code;
    const char* extension;
};

constexpr FileTypeExtension kRecognised[] = {
    {kBPFileTypePDF, ".PDF"},  {kBPFileTypeTIFF, ".TIF"}, {kBPFileTypeTIFF, ".TIFF"},
    {kBPFileTypeBMP, ".BMP"},  {kBPFileTypeJPEG, ".JPG"}, {kBPFileTypeJPEG, ".JPEG"},
    {kBPFileTypeTrueType, ".TTF"}, {kBPFileTypeGIF, ".GIF"}, {kBPFileTypePNG, ".PNG"},
    {kBPFileTypeProfile, ".VQP"},
};

// Indexed by code; null where the code writes no extension.
constexpr const char16_t* kWritten[] = {
    nullptr, nullptr, u".PDF", u".TIF", u".BMP", u".JPG", nullptr, u".GIF", u".PNG", u".vqp",
};

}  // namespace

bool CBPFileSpec::GetFileType(ASInt32& code) const
{
    // The folder test has to come first: a missing path such as "abc" passes both tests, and this
    // order makes it a folder.
    if (IsFolder()) {
        code = kBPFileTypeFolder;
        return true;
    }
    if (!IsFile()) {
        gBPErrors.StoreError(kBPMsgFileSpecGeneral);
        return false;
    }
    const std::u16string ext = Split(mPath).ext;
    // Stays in place for a file whose extension is not in the table or that has none.
    code = kBPFileTypeOther;
    for (const FileTypeExtension& entry : kRecognised) {
        if (EqualsIgnoringAsciiCase(ext, entry.extension)) {
            code = entry.code;
            break;
        }
    }
    return true;
}

bool CBPFileSpec::SetFileType(ASInt32 code)
{
    // Keeps the index into kWritten within the table and turns away TrueType, which can be
    // recognised but not written. A new code needs its own slot there, in the order of the codes.
    if (code < kBPFileTypeFolder || code > kBPFileTypeProfile || code == kBPFileTypeTrueType) {
        gBPErrors.StoreError(kBPMsgFileSpecGeneral);
        return false;
    }
    const PathParts parts = Split(mPath);
    std::u16string result;
    if (code == kBPFileTypeFolder) {
        // The whole last component becomes the folder: "5.0" stays "5.0/".
        if (parts.name.empty() && parts.ext.empty())
            return true;
        result = parts.dir + parts.name + parts.ext + u'/';
    } else {
        // Replaces the extension in the text only; nothing on disk is renamed. "/a/b.tif" set to
        // PDF becomes "/a/b.PDF". The slot must not be null, as a null pointer cannot be appended
        // to a string.
        result = parts.dir + parts.name + kWritten[code];
    }
    if (!Fits(result)) {
        StoreTooLong(kBPMsgFileSpecGeneral);
        return false;
    }
    mPath = std::move(result);
    return true;
}

// ---------------------------------------------------------------------------
// Tests and attributes

bool CBPFileSpec::Exists() const
{
    std::string sys;
    // A path that does not convert counts as missing.
    return ToSys(mPath, sys) && vq::sys::Exists(sys);
}

bool CBPFileSpec::IsFile() const
{
    // When the system has no information, the spelling decides: anything with a last component
    // passes. IsFolder also accepts a missing "abc", so the two are not opposites and the order in
    // which a caller asks them matters.
    vq::sys::ItemInfo info;
    if (Info(mPath, info))
        return !info.isFolder;
    const PathParts parts = Split(mPath);
    return !parts.name.empty() || !parts.ext.empty();
}

bool CBPFileSpec::IsFolder() const
{
    vq::sys::ItemInfo info;
    if (Info(mPath, info))
        return info.isFolder;
    // Without an item to ask, a path lacking a name or an extension counts as a folder: "/a/",
    // "/a/b" and "/a/.x" do, "/a/b.c" does not.
    const PathParts parts = Split(mPath);
    return parts.name.empty() || parts.ext.empty();
}

bool CBPFileSpec::IsAbsolute() const
{
    // Compares the text with the platform's full path, so a path counts as absolute only when it
    // is already spelled exactly that way.
    std::u16string full;
    return FullPathOf(mPath, full) && full == mPath;
}

bool CBPFileSpec::IsRelative() const
{
    // Not the plain negation of IsAbsolute: when no full path can be formed, as for an empty path,
    // both are false.
    std::u16string full;
    return FullPathOf(mPath, full) && full != mPath;
}

bool CBPFileSpec::IsSamePath(const char16_t* other) const
{
    if (!other)
        return false;
    // Both sides are brought to their full form before the texts are compared exactly. If either
    // has none, the answer is false.
    std::u16string mine;
    std::u16string theirs;
    return FullPathOf(mPath, mine) && FullPathOf(other, theirs) && mine == theirs;
}

bool CBPFileSpec::IsOtherPath(const char16_t* other) const
{
    // As the exact negation, this is true also for null and for paths that cannot be resolved.
    return !IsSamePath(other);
}

bool CBPFileSpec::IsHidden() const
{
    vq::sys::ItemInfo info;
    // False also when the item is missing or cannot be examined; IsReadOnly behaves the same way.
    return Info(mPath, info) && info.hidden;
}

bool CBPFileSpec::IsReadOnly() const
{
    vq::sys::ItemInfo info;
    return Info(mPath, info) && info.readOnly;
}

bool CBPFileSpec::GetTime(int which, BPDateTime& out, ASUns32 messageId) const
{
    // Marked invalid before anything can fail, so a caller that ignores the result still sees an
    // unusable date.
    out.status = kBPDateTimeInvalid;
    vq::sys::ItemInfo info;
    if (!Info(mPath, info)) {
        gBPErrors.StoreErrorCode(vq::sys::GetLastError(), messageId);
        return false;
    }
    // which is 0 for creation, 1 for last write and anything else for last access; the three
    // public methods pass it with their own message.
    const double seconds = which == 0 ? info.creationTime : which == 1 ? info.lastWriteTime : info.lastAccessTime;
    if (!ToOleDate(seconds, out)) {
        // The date conversion leaves no system error, so one is set here and stored with the
        // entry.
        vq::sys::SetLastError(vq::sys::kErrInvalidData);
        gBPErrors.StoreErrorCode(vq::sys::kErrInvalidData, messageId);
        return false;
    }
    return true;
}

bool CBPFileSpec::GetCreationTime(BPDateTime& out) const
{
    return GetTime(0, out, kBPMsgCannotGetCreationTime);
}

bool CBPFileSpec::GetLastWriteTime(BPDateTime& out) const
{
    return GetTime(1, out, kBPMsgCannotGetLastWriteTime);
}

bool CBPFileSpec::GetLastAccessTime(BPDateTime& out) const
{
    return GetTime(2, out, kBPMsgCannotGetLastAccessTime);
}

bool CBPFileSpec::GetSize(ASUns32& low, ASUns32& high) const
{
    vq::sys::ItemInfo info;
    if (!Info(mPath, info)) {
        gBPErrors.StoreErrorCode(vq::sys::GetLastError(), kBPMsgCannotGetSize);
        return false;
    }
    // Split through an unsigned type: 5368709120 bytes, which is 0x140000000, gives high 1 and low
    // 0x40000000. Both outputs stay untouched on failure.
    const auto size = static_cast<std::uint64_t>(info.size);
    low = static_cast<ASUns32>(size & 0xFFFFFFFFu);
    high = static_cast<ASUns32>(size >> 32);
    return true;
}

// ---------------------------------------------------------------------------
// Changing the file system

namespace {

// Creates one missing item: an empty file when the path is a file by
// IsFile, else a folder. Stores 18041 (with the system's code) on failure.
bool CreateItem(const CBPFileSpec& spec)
{
    // The message text is made with the tolerant conversion, so the entry can name the path even
    // when the strict one below fails.
    const std::string message = ForMessage(spec.Path());
    std::string sys;
    if (!ToSys(spec.Path(), sys)) {
        gBPErrors.StoreErrorCode(vq::sys::GetLastError(), kBPMsgCannotCreate, message.c_str());
        return false;
    }
    // Here the file test comes first, the reverse of GetFileType: a missing "abc" becomes a file,
    // and only a path that ends with a separator becomes a folder.
    if (spec.IsFile()) {
        vq::sys::File file;
        // kCreateNew makes the open fail if the item has appeared since the caller's check, so
        // existing content is not replaced. The file is closed at once, and a failed close counts
        // as a failed creation.
        if (!file.Open(sys, vq::sys::File::kWrite | vq::sys::File::kCreateNew) || !file.Close()) {
            gBPErrors.StoreErrorCode(vq::sys::GetLastError(), kBPMsgCannotCreate, message.c_str());
            return false;
        }
        return true;
    }
    if (spec.IsFolder()) {
        if (!vq::sys::CreateFolder(sys)) {
            gBPErrors.StoreErrorCode(vq::sys::GetLastError(), kBPMsgCannotCreate, message.c_str());
            return false;
        }
        return true;
    }
    // For a missing item at least one of the two tests is true, so this point is reached only if
    // the item changes between them.
    gBPErrors.StoreError(kBPMsgFileSpecGeneral);
    return false;
}

// The parent folder without storing anything; false when there is none.
bool ParentPath(std::u16string_view path, std::u16string& parent)
{
    // Same rule as GetParent, but Create uses it to walk up to the top, where having no parent is
    // the normal end and not an error.
    const PathParts parts = Split(WithoutOneTrailingSeparator(path));
    if (parts.name.empty() && parts.ext.empty())
        return false;
    parent = parts.dir;
    return true;
}

}  // namespace

bool CBPFileSpec::Create(ASUns8 withParents) const
{
    // Whatever already has this path counts as success, be it a file or a folder.
    if (Exists())
        return true;
    // Only the exact value 1 turns the option on; the other ASUns8 switches in the operations
    // below are compared the same way.
    if (withParents == 1) {
        // The missing folders above, nearest first; they are made from the top down.
        std::vector<std::u16string> missing;
        std::u16string current = mPath;
        std::u16string parent;
        // For "/a/b/c.txt" this visits "/a/b/", "/a/" and "/", stopping at the first that exists.
        // A relative path ends with the empty parent. The trailing separator that each parent
        // keeps is what makes CreateItem build a folder.
        while (ParentPath(current, parent) && !parent.empty()) {
            CBPFileSpec folder;
            folder.mPath = parent;
            if (folder.Exists())
                break;
            missing.push_back(parent);
            current = parent;
        }
        for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
            CBPFileSpec folder;
            folder.mPath = *it;
            if (CreateItem(folder))
                continue;
            // A folder that appeared meanwhile is not a failure: forget its entry.
            CBPErrorData* last = gBPErrors.GetLast();
            if (last && last->mSystemError == kErrAlreadyExists) {
                gBPErrors.RemoveAt(kBPLastIndex);
                continue;
            }
            // Follows the entry of the folder that failed, so the store names both that folder and
            // the path that was asked for.
            gBPErrors.StoreError(kBPMsgCannotCreate, ForMessage(mPath).c_str());
            return false;
        }
    }
    return CreateItem(*this);
}

bool CBPFileSpec::Copy(const CBPFileSpec& destination, ASUns8 overwrite, ASUns8 recursive,
                       ASUns8 continueOnError) const
{
    // Files and folders take separate ways. A file goes to the destination or, if that is a
    // folder, into it under its own name. A folder is always made inside the destination, and its
    // contents follow only when recursive is 1.
    const std::string source = ForMessage(mPath);
    if (destination.mPath.empty()) {
        gBPErrors.StoreError(kBPMsgCannotCopy, source.c_str(), "");
        return false;
    }
    std::string sourceSys;
    if (IsFile()) {
        std::u16string target = destination.mPath;
        // For a missing destination the spelling decides: copying "a.txt" to a missing "/b" aims
        // at "/b/a.txt", while "/b.txt" is taken as the new file name.
        if (destination.IsFolder()) {
            std::u16string name;
            if (!GetName(name)) {
                gBPErrors.StoreError(kBPMsgCannotCopy, source.c_str(), ForMessage(destination.mPath).c_str());
                return false;
            }
            target = Join(destination.mPath, name);
        }
        const std::string targetText = ForMessage(target);
        if (!Fits(target)) {
            vq::sys::SetLastError(kErrFilenameTooLong);
            gBPErrors.StoreErrorCode(kErrFilenameTooLong, kBPMsgCannotCopy, source.c_str(), targetText.c_str());
            return false;
        }
        std::string targetSys;
        // The chain stops at the first step that fails, so the last error read below belongs to
        // that step. The last argument to CopyFile is the opposite of overwrite: true forbids
        // replacing.
        if (!ToSys(mPath, sourceSys) || !ToSys(target, targetSys) ||
            !vq::sys::CopyFile(sourceSys, targetSys, overwrite != 1)) {
            gBPErrors.StoreErrorCode(vq::sys::GetLastError(), kBPMsgCannotCopy, source.c_str(), targetText.c_str());
            return false;
        }
        return true;
    }
    if (!IsFolder()) {
        gBPErrors.StoreError(kBPMsgFileSpecGeneral);
        return false;
    }
    std::u16string name;
    if (!GetName(name)) {
        gBPErrors.StoreError(kBPMsgCannotCopy, source.c_str(), ForMessage(destination.mPath).c_str());
        return false;
    }
    CBPFileSpec target;
    // Source "/a/b" and destination "/x" give "/x/b/". The final separator marks the target as a
    // folder.
    target.mPath = Join(destination.mPath, name) + u'/';
    const std::string targetText = ForMessage(target.mPath);
    if (!Fits(target.mPath)) {
        vq::sys::SetLastError(kErrFilenameTooLong);
        gBPErrors.StoreErrorCode(kErrFilenameTooLong, kBPMsgCannotCopy, source.c_str(), targetText.c_str());
        return false;
    }
    // A folder copied into its own tree would copy its copy again, level
    // after level, until the path limit stops it.
    std::u16string sourceFull;
    std::u16string targetFull;
    if (FullPathOf(mPath, sourceFull) && FullPathOf(target.mPath, targetFull)) {
        // The added '/' limits the match to whole components: source "/a" stops a target such as
        // "/a/c/a" but not "/ab/a". If either full path cannot be formed, the test is skipped.
        const std::u16string prefix = WithoutOneTrailingSeparator(sourceFull) + u'/';
        if (targetFull.compare(0, prefix.size(), prefix) == 0) {
            gBPErrors.StoreError(kBPMsgCannotCopy, source.c_str(), targetText.c_str());
            return false;
        }
    }
    std::string targetSys;
    if (!ToSys(mPath, sourceSys) || !ToSys(target.mPath, targetSys)) {
        gBPErrors.StoreErrorCode(vq::sys::GetLastError(), kBPMsgCannotCopy, source.c_str(), targetText.c_str());
        return false;
    }
    // An item already there is accepted, so that a copy can merge into an existing folder.
    if (!vq::sys::CreateFolder(targetSys) && vq::sys::GetLastError() != kErrAlreadyExists) {
        gBPErrors.StoreErrorCode(vq::sys::GetLastError(), kBPMsgCannotCopy, source.c_str(), targetText.c_str());
        return false;
    }
    if (recursive != 1)
        return true;
    return CopyFolderContents(sourceSys, target, overwrite, continueOnError);
}

bool CBPFileSpec::CopyFolderContents(const std::string& sourceSys, const CBPFileSpec& target, ASUns8 overwrite,
                                     ASUns8 continueOnError) const
{
    // Copies each entry with Copy, which comes back here for subfolders, so the depth of calls
    // follows the depth of the tree. sourceSys is the UTF-8 form of mPath that the caller has
    // already converted.
    const std::string source = ForMessage(mPath);
    vq::sys::FolderEnum folder;
    if (!folder.Open(sourceSys)) {
        gBPErrors.StoreErrorCode(vq::sys::GetLastError(), kBPMsgCopyContentProblem, source.c_str());
        return false;
    }
    bool anyFailed = false;
    std::string entry;
    while (folder.Next(entry)) {
        // These two name the folder itself and its parent; following them would leave the tree or
        // never end.
        if (entry == "." || entry == "..")
            continue;
        CBPFileSpec child;
        std::u16string name;
        bool ok = false;
        if (!FromSys(entry, name)) {
            // The name has no UTF-16 form, so the message is built from the bytes as the system
            // gave them.
            const std::string childText = sourceSys + "/" + entry;
            gBPErrors.StoreErrorCode(vq::sys::GetLastError(), kBPMsgCannotCopy, childText.c_str(),
                                     ForMessage(target.mPath).c_str());
        } else {
            child.mPath = Join(mPath, name);
            if (!Fits(child.mPath)) {
                vq::sys::SetLastError(kErrFilenameTooLong);
                gBPErrors.StoreErrorCode(kErrFilenameTooLong, kBPMsgCannotCopy, ForMessage(child.mPath).c_str(),
                                         ForMessage(target.mPath).c_str());
            } else {
                // The child gets the target folder as its destination and adds its own name.
                // recursive is 1 because this method runs only for recursive copies.
                ok = child.Copy(target, overwrite, 1, continueOnError);
            }
        }
        if (!ok) {
            anyFailed = true;
            if (continueOnError != 1) {
                // The child has stored its own error. Clearing the last error keeps the check
                // after the loop from reporting it again as a failure of the enumeration.
                vq::sys::SetLastError(0);
                break;
            }
        }
    }
    bool result = !anyFailed;
    // Next answers false both at the end and on failure, and only the last error tells them apart.
    // It must be read before Close, which may change it.
    const ASUns32 err = vq::sys::GetLastError();
    if (err != 0 && err != kErrNoMoreFiles) {
        gBPErrors.StoreErrorCode(err, kBPMsgCopyContentProblem, source.c_str());
        result = false;
    }
    if (!folder.Close()) {
        gBPErrors.StoreErrorCode(vq::sys::GetLastError(), kBPMsgCopyContentProblem, source.c_str());
        result = false;
    }
    // The warning comes after the entries of the failed children, so each level of a nested
    // failure adds its own folder to the store, innermost first.
    if (anyFailed)
        gBPErrors.StoreWarning(kBPMsgCopyContentProblem, source.c_str());
    return result;
}

bool CBPFileSpec::Move(const CBPFileSpec& destination, ASUns8 replace) const
{
    // Picks the target as Copy does, but by one rename of the whole item, so there is no walk
    // through a folder's contents.
    const std::string source = ForMessage(mPath);
    if (destination.mPath.empty()) {
        gBPErrors.StoreError(kBPMsgCannotMove, source.c_str(), "");
        return false;
    }
    std::u16string target;
    if (IsFile()) {
        target = destination.mPath;
        // Into a folder the file keeps its name; any other destination is the new name itself.
        if (destination.IsFolder()) {
            std::u16string name;
            if (!GetName(name)) {
                gBPErrors.StoreError(kBPMsgCannotMove, source.c_str(), ForMessage(destination.mPath).c_str());
                return false;
            }
            target = Join(destination.mPath, name);
        }
    } else if (IsFolder()) {
        std::u16string name;
        if (!GetName(name)) {
            gBPErrors.StoreError(kBPMsgCannotMove, source.c_str(), ForMessage(destination.mPath).c_str());
            return false;
        }
        // A folder is placed inside the destination, not renamed to it: "/a/b" moved to "/x"
        // becomes "/x/b/".
        target = Join(destination.mPath, name) + u'/';
    } else {
        gBPErrors.StoreError(kBPMsgFileSpecGeneral);
        return false;
    }
    const std::string targetText = ForMessage(target);
    if (!Fits(target)) {
        vq::sys::SetLastError(kErrFilenameTooLong);
        gBPErrors.StoreErrorCode(kErrFilenameTooLong, kBPMsgCannotMove, source.c_str(), targetText.c_str());
        return false;
    }
    // A rename names the item itself: no trailing separator on either side.
    std::string sourceSys;
    std::string targetSys;
    if (!ToSys(WithoutOneTrailingSeparator(mPath), sourceSys) ||
        !ToSys(WithoutOneTrailingSeparator(target), targetSys) ||
        !vq::sys::MoveFile(sourceSys, targetSys, replace == 1)) {
        gBPErrors.StoreErrorCode(vq::sys::GetLastError(), kBPMsgCannotMove, source.c_str(), targetText.c_str());
        return false;
    }
    return true;
}

bool CBPFileSpec::Delete(ASUns8 recursive, ASUns8 continueOnError) const
{
    // Links come first, then files, then folders. With recursive 1 a folder's contents are deleted
    // through this same method before the folder itself is removed.
    const std::string path = ForMessage(mPath);
    std::string sys;
    if (!ToSys(mPath, sys)) {
        gBPErrors.StoreErrorCode(vq::sys::GetLastError(), kBPMsgCannotDelete, path.c_str());
        return false;
    }
    // A link is removed as itself, also when named with a trailing separator.
    std::string bare = sys;
    // With a trailing separator the system would resolve the link and look at its target. The size
    // test keeps "/" from becoming empty.
    while (bare.size() > 1 && (bare.back() == '/' || bare.back() == '\\'))
        bare.pop_back();
    // Must stay ahead of IsFile and IsFolder: a link to a folder that got as far as the
    // enumeration would have the target's contents deleted.
    if (IsSymbolicLink(bare)) {
        if (!vq::sys::DeleteFile(bare)) {
            gBPErrors.StoreErrorCode(vq::sys::GetLastError(), kBPMsgCannotDelete, path.c_str());
            return false;
        }
        return true;
    }
    if (IsFile()) {
        if (!vq::sys::DeleteFile(sys)) {
            gBPErrors.StoreErrorCode(vq::sys::GetLastError(), kBPMsgCannotDelete, path.c_str());
            return false;
        }
        return true;
    }
    if (!IsFolder()) {
        gBPErrors.StoreError(kBPMsgFileSpecGeneral);
        return false;
    }
    bool result = true;
    if (recursive == 1) {
        vq::sys::FolderEnum folder;
        // If the folder cannot be listed, its removal is not tried.
        if (!folder.Open(sys)) {
            gBPErrors.StoreErrorCode(vq::sys::GetLastError(), kBPMsgDeleteContentProblem, path.c_str());
            return false;
        }
        bool anyFailed = false;
        std::string entry;
        while (folder.Next(entry)) {
            if (entry == "." || entry == "..")
                continue;
            CBPFileSpec child;
            std::u16string name;
            bool ok = false;
            if (!FromSys(entry, name)) {
                const std::string childText = sys + "/" + entry;
                gBPErrors.StoreErrorCode(vq::sys::GetLastError(), kBPMsgCannotDelete, childText.c_str());
            } else {
                child.mPath = Join(mPath, name);
                if (!Fits(child.mPath)) {
                    vq::sys::SetLastError(kErrFilenameTooLong);
                    gBPErrors.StoreErrorCode(kErrFilenameTooLong, kBPMsgCannotDelete,
                                             ForMessage(child.mPath).c_str());
                } else {
                    // Each child passes through the link test above, so links inside the tree are
                    // also removed as themselves.
                    ok = child.Delete(1, continueOnError);
                }
            }
            if (!ok) {
                anyFailed = true;
                if (continueOnError != 1) {
                    // As in CopyFolderContents: the child has already reported its error, and a
                    // stale code would be stored a second time below.
                    vq::sys::SetLastError(0);
                    break;
                }
            }
        }
        // Read before Close and before any later call can change it; 0 and kErrNoMoreFiles are the
        // normal end.
        const ASUns32 err = vq::sys::GetLastError();
        if (err != 0 && err != kErrNoMoreFiles) {
            gBPErrors.StoreErrorCode(err, kBPMsgDeleteContentProblem, path.c_str());
            result = false;
        }
        if (!folder.Close()) {
            gBPErrors.StoreErrorCode(vq::sys::GetLastError(), kBPMsgDeleteContentProblem, path.c_str());
            result = false;
        }
        if (anyFailed) {
            gBPErrors.StoreWarning(kBPMsgDeleteContentProblem, path.c_str());
            result = false;
        }
    }
    // Tried whatever happened to the contents, and after Close, so that the enumeration no longer
    // holds the folder. A success here does not turn an earlier failure into true.
    if (!vq::sys::RemoveFolder(sys)) {
        gBPErrors.StoreErrorCode(vq::sys::GetLastError(), kBPMsgCannotDelete, path.c_str());
        result = false;
    }
    return result;
}

}  // namespace ZURID_NS
