#pragma once
// Name objects: an atom.

#include "core/hft/VqTypes.h"

ASBool CosNameGetValue(CosObj obj, ASAtom* value);
ASBool CosNameSetValue(CosObj obj, ASAtom value);
