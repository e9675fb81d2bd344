/*
 * Wraps the core's object calls so that drawing code can read a broken object and carry on.
 * Readers such as Get, At and Number check the type through TypeOf, then make the core call inside
 * Try, which turns a CVqException into a fallback. A failed type query reads as CosNull, and Get,
 * At and Length accept null objects, so lookups can be chained and loops over a bad array run zero
 * times. ReadStream does its own catching, because it has a stream to close and partial bytes to
 * keep.
 */
#include "platform/render/VqRenderCos.h"

#include <cmath>
#include <unordered_map>

#include "platform/render/VqRenderCore.h"

namespace vq::render {

namespace {

// Catches CVqException only; other exceptions pass through. T is deduced from the fallback, so the
// fallback's type is also the return type.
template <class F, class T>
T Try(F&& f, T fallback)
{
    try {
        return f();
    } catch (const CVqException&) {
        return fallback;
    }
}

}  // namespace

ASAtom Atom(const char* name)
{
    // Atoms are looked up often with the same few names.
    static std::unordered_map<std::string, ASAtom> cache;
    auto it = cache.find(name);
    if (it != cache.end())
        return it->second;
    // If this raises, nothing is cached and the exception goes to the caller; Get calls Atom
    // inside its own Try.
    const ASAtom a = vq::hft::VqASAtomFromString(name);
    cache.emplace(name, a);
    return a;
}

const char* AtomText(ASAtom atom)
{
    return Try([&] { return vq::hft::VqASAtomGetString(atom); }, static_cast<const char*>(""));
}

CosType TypeOf(CosObj obj)
{
    return Try([&] { return vq::hft::VqCosObjGetType(obj); }, static_cast<CosType>(CosNull));
}

bool IsNull(CosObj obj)
{
    return TypeOf(obj) == CosNull;
}

bool IsDict(CosObj obj)
{
    const CosType t = TypeOf(obj);
    return t == CosDict || t == CosStream;
}

bool IsStream(CosObj obj)
{
    return TypeOf(obj) == CosStream;
}

bool IsArray(CosObj obj)
{
    return TypeOf(obj) == CosArray;
}

bool IsNumber(CosObj obj)
{
    const CosType t = TypeOf(obj);
    return t == CosInteger || t == CosFixed;
}

bool IsName(CosObj obj, const char* name)
{
    if (TypeOf(obj) != CosName)
        return false;
    return !name || vq::hft::VqCosNameValue(obj) == Atom(name);
}

CosObj DictOf(CosObj obj)
{
    if (TypeOf(obj) == CosStream)
        return Try([&] { return vq::hft::VqCosStreamDict(obj); }, CosObj{});
    return obj;
}

CosObj Get(CosObj dict, const char* key)
{
    const CosObj d = DictOf(dict);
    // DictOf hands back anything but a stream unchanged, so the type still has to be checked here.
    if (TypeOf(d) != CosDict)
        return CosObj{};
    return Try([&] { return vq::hft::VqCosDictGet(d, Atom(key)); }, CosObj{});
}

CosObj At(CosObj array, int index)
{
    if (TypeOf(array) != CosArray)
        return CosObj{};
    return Try([&] { return vq::hft::VqCosArrayGet(array, index); }, CosObj{});
}

int Length(CosObj array)
{
    if (TypeOf(array) != CosArray)
        return 0;
    return Try([&] { return static_cast<int>(vq::hft::VqCosArrayLength(array)); }, 0);
}

double Number(CosObj obj, double fallback)
{
    switch (TypeOf(obj)) {
    case CosInteger:
        return Try([&] { return static_cast<double>(vq::hft::VqCosIntegerValue(obj)); }, fallback);
    case CosFixed:
        // Fixed values are 16.16: 98304 / 65536 = 1.5.
        return Try([&] { return vq::hft::VqCosFixedValue(obj) / 65536.0; }, fallback);
    default:
        return fallback;
    }
}

int Integer(CosObj obj, int fallback)
{
    const double v = Number(obj, fallback);
    // Converting a double outside the range of int is undefined, so such values give the fallback;
    // 2e9 lies just below 2147483647. Fractions are cut toward zero: -2.7 becomes -2.
    if (!std::isfinite(v) || v > 2e9 || v < -2e9)
        return fallback;
    return static_cast<int>(v);
}

bool Boolean(CosObj obj, bool fallback)
{
    if (TypeOf(obj) != CosBoolean)
        return fallback;
    return Try([&] { return vq::hft::VqCosBooleanValue(obj) != 0; }, fallback);
}

std::string NameOf(CosObj obj)
{
    if (TypeOf(obj) != CosName)
        return {};
    return AtomText(vq::hft::VqCosNameValue(obj));
}

std::string StringOf(CosObj obj)
{
    if (TypeOf(obj) != CosString)
        return {};
    return Try(
        [&] {
            ASInt32 n = 0;
            const char* p = vq::hft::VqCosStringValue(obj, &n);
            // Built from pointer and length, so zero bytes inside the string are kept.
            return p && n > 0 ? std::string(p, static_cast<std::size_t>(n)) : std::string();
        },
        std::string());
}

std::vector<double> Numbers(CosObj array, std::size_t max)
{
    std::vector<double> out;
    const int n = Length(array);
    // An item that is no number becomes 0 and keeps its place: [1 /a 3] gives 1, 0, 3.
    for (int i = 0; i < n && out.size() < max; ++i)
        out.push_back(Number(At(array, i)));
    return out;
}

std::uint32_t IdOf(CosObj obj)
{
    return Try(
        [&]() -> std::uint32_t {
            return vq::hft::VqCosObjIsIndirect(obj) ? vq::hft::VqCosObjGetID(obj) : 0;
        },
        0u);
}

bool ReadStream(CosObj stream, std::string& out, std::size_t limit)
{
    out.clear();
    if (TypeOf(stream) != CosStream)
        return false;
    // Declared outside the try so that the handler can close it; still null there if opening
    // raised.
    VqASStm stm = nullptr;
    try {
        stm = vq::hft::VqCosStreamOpenStm(stream, 2);
        char buffer[65536];
        for (;;) {
            const ASUns32 n = vq::hft::VqASStmRead(buffer, 1, sizeof buffer, stm);
            if (n == 0)
                break;
            // Checked before appending, so out never grows past limit. Exactly limit bytes pass;
            // one more drops everything.
            if (out.size() + n > limit) {
                vq::hft::VqASStmClose(stm);
                out.clear();
                return false;
            }
            out.append(buffer, n);
        }
        vq::hft::VqASStmClose(stm);
        return true;
    } catch (const CVqException&) {
        if (stm) {
            try {
                vq::hft::VqASStmClose(stm);
            } catch (const CVqException&) {
            }
        }
        // What was decoded before a damaged part still draws.
        return !out.empty();
    }
}

}  // namespace vq::render
