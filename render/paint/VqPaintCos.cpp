#include "render/paint/VqPaintCos.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/hft/CVqException.h"
#include "core/hft/VqHFTCall.h"
#include "platform/sys/VqSysMemory.h"

namespace vr {

using namespace vq::hft;

bool IsNull(CosObj obj) { return TypeOf(obj) == CosNull; }

CosType TypeOf(CosObj obj)
{
    if (obj.doc == nullptr && obj.id == 0)
        return CosNull;
    try {
        return VqCosObjGetType(obj);
    } catch (const CVqException&) {
        return CosNull;
    }
}

ASAtom Atom(const char* name) { return VqASAtomFromString(name); }

std::string NameOf(CosObj obj)
{
    if (TypeOf(obj) != CosName)
        return {};
    try {
        // By its bytes: a name of a file may be longer than an atom holds.
        ASInt32 length = 0;
        const char* s = VqCosNameGetBytes(obj, &length);
        return s && length > 0 ? std::string(s, static_cast<std::size_t>(length)) : std::string();
    } catch (const CVqException&) {
        return {};
    }
}

bool IsName(CosObj obj, const char* name) { return TypeOf(obj) == CosName && NameOf(obj) == name; }

CosObj Get(CosObj dict, const char* key)
{
    const CosType t = TypeOf(dict);
    if (t != CosDict && t != CosStream)
        return CosObj{};
    try {
        return VqCosDictGetByName(dict, key, static_cast<ASInt32>(std::strlen(key)));
    } catch (const CVqException&) {
        return CosObj{};
    }
}

CosObj Get(CosObj dict, const char* key, const char* alternate)
{
    const CosObj v = Get(dict, key);
    return IsNull(v) ? Get(dict, alternate) : v;
}

int Length(CosObj array)
{
    if (TypeOf(array) != CosArray)
        return 0;
    try {
        return std::max(0, static_cast<int>(VqCosArrayLength(array)));
    } catch (const CVqException&) {
        return 0;
    }
}

CosObj At(CosObj array, int index)
{
    if (index < 0 || index >= Length(array))
        return CosObj{};
    try {
        return VqCosArrayGet(array, index);
    } catch (const CVqException&) {
        return CosObj{};
    }
}

bool StringBytes(CosObj obj, std::string* out)
{
    out->clear();
    if (TypeOf(obj) != CosString)
        return false;
    try {
        ASInt32 len = 0;
        const char* s = VqCosStringValue(obj, &len);
        if (s && len > 0)
            out->assign(s, static_cast<std::size_t>(len));
        return true;
    } catch (const CVqException&) {
        return false;
    }
}

namespace {

// The core keeps a file's reals in 16.16 fixed point, whose steps misstate
// the short decimals files write (0.001 in a Type3 font matrix comes back
// 0.7 % too large, and a line of glyphs drifts by pixels): the shortest
// decimal that the core reads as this value is the one the file wrote.
double FromFixed(ASFixed fixed)
{
    const double value = fixed / 65536.0;
    const double low = (fixed - 0.5) / 65536.0, high = (fixed + 0.5) / 65536.0;
    double scale = 1;
    for (int digits = 0; digits <= 5; ++digits, scale *= 10) {
        const double shortest = std::round(value * scale) / scale;
        if (shortest >= low && shortest <= high)
            return shortest;
    }
    return value;
}

}  // namespace

bool Number(CosObj obj, double* value)
{
    try {
        switch (TypeOf(obj)) {
        case CosInteger:
            *value = VqCosIntegerValue(obj);
            return true;
        case CosFixed:
            *value = FromFixed(VqCosFixedValue(obj));
            return true;
        default:
            return false;
        }
    } catch (const CVqException&) {
        return false;
    }
}

double NumberOr(CosObj obj, double fallback)
{
    double v = 0;
    return Number(obj, &v) ? v : fallback;
}

int IntOr(CosObj obj, int fallback)
{
    double v = 0;
    if (!Number(obj, &v) || !(v > -2147483648.0 && v < 2147483647.0))
        return fallback;
    return static_cast<int>(v);
}

bool BoolOr(CosObj obj, bool fallback)
{
    if (TypeOf(obj) != CosBoolean)
        return fallback;
    try {
        return VqCosBooleanValue(obj) != 0;
    } catch (const CVqException&) {
        return fallback;
    }
}

bool Numbers(CosObj obj, std::vector<double>* out, int max)
{
    out->clear();
    const int n = Length(obj);
    if (TypeOf(obj) != CosArray || n > max)
        return false;
    out->reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        double v = 0;
        if (!Number(At(obj, i), &v))
            return false;
        out->push_back(v);
    }
    return true;
}

namespace {

struct StmCloser {
    VqASStm stm = nullptr;
    ~StmCloser()
    {
        if (stm) {
            try {
                VqASStmClose(stm);
            } catch (const CVqException&) {
            }
        }
    }
};

}  // namespace

ASUns32 ObjectNumber(CosObj obj)
{
    try {
        return vq::hft::VqCosObjIsIndirect(obj) ? vq::hft::VqCosObjGetID(obj) : 0;
    } catch (const CVqException&) {
        return 0;
    }
}

bool ReadStream(CosObj stream, bool decoded, std::size_t maxBytes, std::vector<std::uint8_t>* out,
                std::string* error, std::size_t expected)
{
    constexpr std::size_t kMaxReservedBytes = 64u << 20;
    constexpr std::size_t kHugeBlock = 2u << 20;
    out->clear();
    if (TypeOf(stream) != CosStream) {
        *error = "not a stream";
        return false;
    }
    StmCloser c;
    try {
        c.stm = VqCosStreamOpenStm(stream, decoded ? 2 : 0);
    } catch (const CVqException&) {
        *error = LastCoreError();
        return false;
    }
    // Room for about what the data will be, so that a large stream (a font
    // program, an image) is not copied again at each doubling of `out`:
    // the size the caller expects, else the stored length (four times it
    // once decoded). Only what is read is ever touched.
    std::size_t room = expected;
    if (room == 0) {
        try {
            const ASInt32 length = vq::hft::VqCosStreamLength(stream);
            if (length > 0)
                room = static_cast<std::size_t>(length) * (decoded ? 4 : 1);
        } catch (const CVqException&) {
        }
    }
    // Room of 2 MB or more is reserved 2 MB larger, so that the blocks
    // which the kernel can back with huge pages cover all but the start of
    // the data, wherever the allocation begins.
    room = std::min({room, maxBytes, kMaxReservedBytes});
    if (room >= kHugeBlock)
        room += kHugeBlock;
    try {
        out->reserve(room);
        vq::sys::AdviseHugePages(out->data(), out->capacity());
    } catch (const std::exception&) {
    }
    // Pieces go through a buffer of our own: growing `out` by a whole piece
    // first would zero it, which for the many small streams of a page (forms,
    // glyph procedures, pattern cells) costs more than reading them.
    char piece[16 * 1024];
    for (;;) {
        const std::size_t have = out->size();
        if (have >= maxBytes) {
            // One byte more tells a stream of exactly maxBytes from a longer one.
            char probe = 0;
            ASUns32 got = 0;
            try {
                got = VqASStmRead(&probe, 1, 1, c.stm);
            } catch (const CVqException&) {
            }
            if (got == 0)
                return true;
            *error = "stream data larger than allowed";
            return false;
        }
        const std::size_t want = std::min(sizeof piece, maxBytes - have);
        ASUns32 got = 0;
        try {
            got = VqASStmRead(piece, 1, static_cast<ASUns32>(want), c.stm);
        } catch (const CVqException&) {
            return true;  // broken data past a point: keep what decoded
        }
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(piece);
        out->insert(out->end(), bytes, bytes + std::min<std::size_t>(got, want));
        if (got == 0)
            return true;
    }
}

std::string LastCoreError()
{
    try {
        char buf[256] = {};
        VqASGetErrorString(VqASGetLastErrorCode(), buf, sizeof buf - 1);
        return buf;
    } catch (const CVqException&) {
        return "unknown error";
    }
}

}  // namespace vr
