#include "platform/sys/VqSysCodePage.h"

#include <errno.h>
#include <iconv.h>

#include <bit>
#include <cstring>

#include "platform/sys/VqSysError.h"

namespace vq::sys {

namespace {

const char* IconvName(std::uint32_t codePage)
{
    switch (codePage) {
    case 874: return "CP874";
    case 932: return "CP932";
    case 936: return "CP936";
    case 949: return "CP949";
    case 950: return "CP950";
    case 1250: return "CP1250";
    case 1251: return "CP1251";
    case 1252: return "CP1252";
    case 1253: return "CP1253";
    case 1254: return "CP1254";
    case 1255: return "CP1255";
    case 1256: return "CP1256";
    case 1257: return "CP1257";
    case 1258: return "CP1258";
    case 1361: return "JOHAB";
    case kCodePageUtf8: return "UTF-8";
    default: return nullptr;
    }
}

constexpr const char* kUtf16Native = std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE";

// One conversion descriptor, closed on every path.
class Iconv {
public:
    Iconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Iconv()
    {
        if (ok())
            iconv_close(cd_);
    }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    iconv_t get() const { return cd_; }

private:
    iconv_t cd_;
};

// Runs iconv over `in`, appending its output to `out` (grown as needed).
// On a sequence it cannot convert it stops and returns errno with `consumed`
// at that sequence; 0 when all of `in` was converted.
template <class Out>
int Run(iconv_t cd, const char* in, std::size_t inBytes, std::size_t& consumed, Out& out)
{
    using Unit = typename Out::value_type;
    char* src = const_cast<char*>(in);
    std::size_t srcLeft = inBytes;
    while (true) {
        const std::size_t oldSize = out.size();
        const std::size_t room = srcLeft * 4 / sizeof(Unit) + 8;
        out.resize(oldSize + room);
        char* dst = reinterpret_cast<char*>(out.data() + oldSize);
        std::size_t dstLeft = room * sizeof(Unit);
        const std::size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        const int err = r == static_cast<std::size_t>(-1) ? errno : 0;
        out.resize(oldSize + room - dstLeft / sizeof(Unit));
        consumed = inBytes - srcLeft;
        if (err == E2BIG)
            continue;
        return err;
    }
}

// Emits what a converter still holds back at the end of the input: the
// converters of code pages with combining marks (1255, 1258) keep the last
// character until they know no mark follows.
template <class Out>
void Finish(iconv_t cd, Out& out)
{
    using Unit = typename Out::value_type;
    char tail[64];
    char* dst = tail;
    std::size_t dstLeft = sizeof tail;
    iconv(cd, nullptr, nullptr, &dst, &dstLeft);
    const std::size_t n = (sizeof tail - dstLeft) / sizeof(Unit);
    const std::size_t old = out.size();
    out.resize(old + n);
    std::memcpy(out.data() + old, tail, n * sizeof(Unit));
}

}  // namespace

bool IsCodePageSupported(std::uint32_t codePage)
{
    return IconvName(codePage) != nullptr;
}

bool CodePageToUtf16(std::uint32_t codePage, std::string_view in, std::u16string& out)
{
    out.clear();
    const char* name = IconvName(codePage);
    if (!name)
        return Fail(kErrInvalidParameter);
    Iconv cd(kUtf16Native, name);
    if (!cd.ok())
        return Fail(kErrInvalidParameter);
    std::size_t pos = 0;
    while (pos < in.size()) {
        std::size_t consumed = 0;
        const int err = Run(cd.get(), in.data() + pos, in.size() - pos, consumed, out);
        pos += consumed;
        if (err == 0)
            break;
        Finish(cd.get(), out);
        // An undefined or cut sequence: one replacement character per byte
        // skipped, then carry on from a clean state.
        out.push_back(u'\uFFFD');
        ++pos;
        iconv(cd.get(), nullptr, nullptr, nullptr, nullptr);
        if (err != EILSEQ && err != EINVAL)
            break;
    }
    Finish(cd.get(), out);
    return true;
}

bool Utf16ToCodePage(std::uint32_t codePage, std::u16string_view in, std::string& out)
{
    out.clear();
    const char* name = IconvName(codePage);
    if (!name)
        return Fail(kErrInvalidParameter);
    Iconv cd(name, kUtf16Native);
    if (!cd.ok())
        return Fail(kErrInvalidParameter);
    const char* bytes = reinterpret_cast<const char*>(in.data());
    const std::size_t total = in.size() * sizeof(char16_t);
    std::size_t pos = 0;
    while (pos < total) {
        std::size_t consumed = 0;
        const int err = Run(cd.get(), bytes + pos, total - pos, consumed, out);
        pos += consumed;
        if (err == 0)
            break;
        Finish(cd.get(), out);
        // A character the code page lacks (a pair of surrogates counts as one)
        // or a lone surrogate.
        const std::size_t unit = pos / sizeof(char16_t);
        std::size_t skip = 1;
        if (unit + 1 < in.size() && in[unit] >= 0xD800 && in[unit] <= 0xDBFF && in[unit + 1] >= 0xDC00 &&
            in[unit + 1] <= 0xDFFF)
            skip = 2;
        if (codePage == kCodePageUtf8)
            out += "\xEF\xBF\xBD";
        else
            out.push_back('?');
        pos = (unit + skip) * sizeof(char16_t);
        iconv(cd.get(), nullptr, nullptr, nullptr, nullptr);
        if (err != EILSEQ && err != EINVAL)
            break;
    }
    Finish(cd.get(), out);
    return true;
}

}  // namespace vq::sys
