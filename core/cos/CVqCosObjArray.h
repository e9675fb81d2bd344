#pragma once
// Array objects: an ordered list of objects of one document, each contained
// by the array (a reference already held elsewhere is stored as a new
// reference element).

#include "core/hft/VqTypes.h"

ASBool CosArrayGet(CosObj array, ASInt32 index, CosObj* item);
// Replaces the item at index; an index at or past the end grows the array,
// filling the gap with null entries.
ASBool CosArrayPut(CosObj array, ASInt32 index, CosObj item);
// Inserts before index; an index past the end appends.
ASBool CosArrayInsert(CosObj array, ASInt32 index, CosObj item);
ASBool CosArrayRemoveNth(CosObj array, ASInt32 index);
ASBool CosArrayLength(CosObj array, ASInt32* length);
// Calls proc(item, null object, clientData) for each item until it returns 0.
ASBool CosArrayEnum(CosObj array, CosObjEnumProc proc, void* clientData, ASBool* completed);
