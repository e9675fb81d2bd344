#pragma once
// Numbers as PDF syntax holds them, for every writer of page content and
// objects: a dot whatever the process's locale, never an exponent (the
// syntax has none), never "-0", and 0 for a value that is not finite, since
// a file cannot hold one.

#include <cstddef>
#include <string>

#include "core/hft/VqFixedTypes.h"

#ifndef ZURID_NS
#error "ZURID_NS must name the namespace of this copy of the utility library"
#endif

namespace ZURID_NS {

// Room for any text below: the largest double has 309 digits before the
// point, the smallest 324 decimals after it.
inline constexpr std::size_t kBPPdfNumberChars = 400;

// The shortest text that reads back as exactly `value`: 0.000008, 40000.5,
// 123456789, -0.25. For numbers read from a file, which a save must keep.
std::size_t BPPdfNumber(double value, char (&text)[kBPPdfNumberChars]);
std::string BPPdfNumber(double value);
void BPAppendPdfNumber(std::string& out, double value);

// `value` rounded to `decimals` decimals (0 to 17) as "%.*f" of the C
// locale writes it; with `trim`, trailing zeros and then a bare point are
// dropped (1.500000 gives 1.5). For numbers the program computes, which
// need a bounded length: six decimals keep every value within 1/100,000.
std::size_t BPPdfNumber(double value, int decimals, bool trim, char (&text)[kBPPdfNumberChars]);
std::string BPPdfNumber(double value, int decimals, bool trim = false);
void BPAppendPdfNumber(std::string& out, double value, int decimals, bool trim = false);

// The decimals that keep a computed value within 1/100,000 of itself.
inline constexpr int kBPPdfDecimals = 6;

// A 16.16 fixed number as the shortest decimal of at most five decimals
// that reads back as the same fixed number (6554 gives 0.1, not 0.10001),
// and the value that text stands for.
std::size_t BPPdfFixedNumber(ASFixed value, char (&text)[kBPPdfNumberChars], double* written = nullptr);
// Whether the text of `value`'s fixed number above stands for `value` to a
// millionth of itself, so that keeping the fixed number alone loses nothing
// a reader would see; false for 0.000008 (the fixed number's text is
// 0.00002) and for values beyond the fixed range.
bool BPFixedKeeps(double value);

// `value` rounded to `digits` significant digits (1 to 17), then as the
// shortest text above: for a value computed in doubles, whose last bits are
// noise (0.30000000000000004 gives 0.3 with 15 digits).
std::size_t BPPdfNumberSignificant(double value, int digits, char (&text)[kBPPdfNumberChars]);

}  // namespace ZURID_NS
