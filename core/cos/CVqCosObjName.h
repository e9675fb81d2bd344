#pragma once
// Name objects: an atom, or for a name no atom can hold (longer than an
// atom's 127 bytes, or met when no atom is left) ASAtomNull and the name's
// bytes, which the store keeps so that the name is written back whole.

#include <cstddef>
#include <string_view>

#include "core/hft/VqTypes.h"

class CVqCosManagement;
struct CosElement;

ASBool CosNameGetValue(CosObj obj, ASAtom* value);
// Sets the atom; bytes kept for a name without one are dropped.
ASBool CosNameSetValue(CosObj obj, ASAtom value);

// Keeps `length` bytes in the store for the name element (whose atom is
// ASAtomNull); false, reported, when memory runs out.
bool CosNameKeepBytes(CVqCosManagement& store, CosElement* element, const char* bytes, std::size_t length);
// The bytes a name element without an atom keeps; empty for one with an
// atom (its text is the atom's).
std::string_view CosNameKeptBytes(CVqCosManagement& store, const CosElement& element);
// Whether two name elements name the same name: the same atom, or both
// without one and the same bytes.
bool CosNameSame(CVqCosManagement& storeA, const CosElement& a, CVqCosManagement& storeB, const CosElement& b);

// The one way a name of any length is read, made and matched: what a file
// names and a page uses as a key may be longer than an atom holds.
//
// The bytes of a name object (a reference to one is followed): its atom's
// text or the bytes it keeps. Valid until the name changes or its document
// closes. False, reported, when obj is no name.
ASBool CosNameGetBytes(CosObj obj, std::string_view* bytes);
// A name's atom when the table holds one for `bytes` (interning it),
// otherwise ASAtomNull: too long, holding a NUL, or no identifier left.
ASAtom CosNameAtomFor(std::string_view bytes);
// A new name object naming `bytes`; raises on failure.
CosObj CosNewNameFromBytes(CosDoc doc, ASBool indirect, std::string_view bytes);
