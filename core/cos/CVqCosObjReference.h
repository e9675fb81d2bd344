#pragma once
// Reference objects: an object number and a generation of the same document,
// resolved through its object table.

#include "core/hft/VqTypes.h"

// A new reference element with no owner, so any container can take it.
// Raises on failure.
CosObj VqCosNewReference(CosDoc doc, ASUns32 number, ASUns16 generation);
// The number and generation of a reference; raises on failure.
void VqCosReferenceValue(CosObj obj, ASUns32* number, ASUns32* generation);
// The direct object a reference names (loaded on first use); raises on failure.
CosObj CosReferenceResolve(CosObj obj);

ASBool CosReferenceGetValue(CosObj obj, ASUns32* number, ASUns32* generation);
ASBool CosReferenceSetValue(CosObj obj, ASUns32 number, ASUns16 generation);
// The object table's object for the reference: the null object for an entry
// not in use.
ASBool CosReferenceGetDirect(CosObj obj, CosObj* direct);
