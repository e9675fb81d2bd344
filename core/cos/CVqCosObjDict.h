#pragma once
// Dictionary objects: entries of a name key and a value, in the order their
// keys were first put; the dictionary contains both key and value objects.

#include <string_view>

#include "core/hft/VqTypes.h"

// The value under key, or the null object when the key is absent.
ASBool CosDictGet(CosObj dict, ASAtom key, CosObj* value);
// The same by the name's bytes, which also finds a key too long for an atom.
ASBool CosDictGetByName(CosObj dict, std::string_view name, CosObj* value);
// Puts value under key (the null object removes the key).
ASBool CosDictPut(CosObj dict, ASAtom key, CosObj value);
// The same by the name's bytes, a key of any length.
ASBool CosDictPutByName(CosObj dict, std::string_view name, CosObj value);
// As CosDictPut, with a name object that becomes the key when the key is new.
ASBool CosDictPutKeyObject(CosObj dict, CosObj key, CosObj value);
ASBool CosDictRemove(CosObj dict, ASAtom key);
ASBool CosDictKnown(CosObj dict, ASAtom key, ASBool* found);
// The position of key; `index` is left alone when the key is absent.
ASBool CosDictFindKey(CosObj dict, ASAtom key, ASInt32* index, ASBool* found);
// Calls proc(key, value, clientData) for each entry until it returns 0.
ASBool CosDictEnum(CosObj dict, CosObjEnumProc proc, void* clientData, ASBool* completed);

// Puts value under a key name object (of the dictionary's document, direct);
// raises on failure. The parser puts the keys it reads with this.
void VqCosDictPutEx(CosObj dict, CosObj key, CosObj value);
