#pragma once
// Real number objects, read and written as fixed-point numbers. Reads and
// writes accept an integer object too, converting, and a reference in place
// of the object. A real holds a double: what a file gave is kept whole, and
// the fixed getter saturates at the ends of its range.

#include "core/hft/VqTypes.h"

ASBool CosFixedGetValue(CosObj obj, ASFixed* value);
ASBool CosFixedSetValue(CosObj obj, ASFixed value);
// The full value of a real (or an integer), as read from its file.
ASBool CosRealGetValue(CosObj obj, double* value);
