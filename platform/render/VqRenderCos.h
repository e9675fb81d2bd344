#pragma once
// Reading Cos objects through the core's tables, with the renderer's own
// bounds: every read that fails on a broken object gives a null or a default
// instead of raising, so one bad object spoils only what uses it.

#include <cstdint>
#include <string>
#include <vector>

#include "core/hft/VqCosTypes.h"

namespace vq::render {

ASAtom Atom(const char* name);
const char* AtomText(ASAtom atom);

CosType TypeOf(CosObj obj);
bool IsNull(CosObj obj);
bool IsDict(CosObj obj);  // a dictionary or a stream's dictionary
bool IsStream(CosObj obj);
bool IsArray(CosObj obj);
bool IsNumber(CosObj obj);
bool IsName(CosObj obj, const char* name = nullptr);

// The dictionary of a stream, or the object itself.
CosObj DictOf(CosObj obj);
// dict[key] (of a stream's dictionary too); null when absent or unreadable.
CosObj Get(CosObj dict, const char* key);
CosObj At(CosObj array, int index);
int Length(CosObj array);
double Number(CosObj obj, double fallback = 0);
int Integer(CosObj obj, int fallback = 0);
bool Boolean(CosObj obj, bool fallback = false);
std::string NameOf(CosObj obj);  // "" when not a name
std::string StringOf(CosObj obj);
// Up to max numbers of an array.
std::vector<double> Numbers(CosObj array, std::size_t max = 1u << 16);
// The object's number, for cache keys and loop checks; 0 for direct objects.
std::uint32_t IdOf(CosObj obj);

// The decoded bytes of a stream; false (and nothing) when the core cannot
// decode it or it exceeds limit bytes.
bool ReadStream(CosObj stream, std::string& out, std::size_t limit = 256u << 20);

}  // namespace vq::render
