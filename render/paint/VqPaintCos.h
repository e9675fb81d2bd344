#pragma once
// Reading Cos objects through the core's tables for the paint components:
// typed getters that never raise (a wrong type reads as absent) and stream
// reading with a size bound.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/hft/VqCosTypes.h"

namespace vr {

bool IsNull(CosObj obj);
CosType TypeOf(CosObj obj);  // CosNull when the call fails
ASAtom Atom(const char* name);
// The name's text, "" when `obj` is no name.
std::string NameOf(CosObj obj);
bool IsName(CosObj obj, const char* name);

// A dictionary's (or a stream's dictionary's) entry; null when absent or
// when `dict` is neither.
CosObj Get(CosObj dict, const char* key);
// The first of two keys present (full and abbreviated names of inline images).
CosObj Get(CosObj dict, const char* key, const char* alternate);
int Length(CosObj array);  // 0 for anything but an array
CosObj At(CosObj array, int index);

// A string's bytes; false when `obj` is no string.
bool StringBytes(CosObj obj, std::string* out);

bool Number(CosObj obj, double* value);
double NumberOr(CosObj obj, double fallback);
int IntOr(CosObj obj, int fallback);
bool BoolOr(CosObj obj, bool fallback);
// Every element of an array of numbers, at most `max`; false when `obj` is
// not such an array (or is longer).
bool Numbers(CosObj obj, std::vector<double>* out, int max);

// A stream's bytes, decoded through the core's filters when `decoded`;
// false (with `error`) on a read failure or past `maxBytes`. A truncated
// stream gives what it holds. `expected`, when known, is about the size the
// data will have.
bool ReadStream(CosObj stream, bool decoded, std::size_t maxBytes, std::vector<std::uint8_t>* out,
                std::string* error, std::size_t expected = 0);

// The object number of an indirect object, 0 for a direct one. (A CosObj's
// own id is the place it was fetched into, new at each fetch.)
ASUns32 ObjectNumber(CosObj obj);

// The text of the core's last error, for reports.
std::string LastCoreError();

}  // namespace vr
