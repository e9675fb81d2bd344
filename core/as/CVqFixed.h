#pragma once
// 16.16 fixed-point numbers and affine matrices, over ASFixed and over doubles.
// The table services (VqASFixedMul, VqASFixedMatrixConcat, ...) are declared
// in core/hft/VqServices.h; this header adds what the core calls directly.
// Every function writes its output only after reading all its inputs, so an
// output may be one of the inputs.

#include "core/hft/VqTypes.h"

// The value as a double: the integer divided by 65536.
double ASFixedToDouble(const ASFixed* value);

// The nearest ASFixed, halves away from zero. Values beyond the ASFixed range
// (infinities included) give ASFixedMax or ASFixedMin; NaN gives 0.
ASFixed ASDoubleToFixed(const double* value);

// first then second: the matrix that maps a point by `first`, then by `second`.
void ASFixedMatrixMultiply(ASFixedMatrix* result, const ASFixedMatrix* first, const ASFixedMatrix* second);
void ASDoubleMatrixMultiply(ASDoubleMatrix* result, const ASDoubleMatrix* first, const ASDoubleMatrix* second);
