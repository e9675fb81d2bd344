#pragma once
// The checks behind dialog data exchange: turning a control's text into an
// integer or a real number and holding it to a range or a length. A
// rejection carries the message the dialog shows before it keeps the focus on
// the control. Parsing ignores the process locale (the toolkit may change it).

#include <cstddef>
#include <string>
#include <string_view>

namespace vq::ui {

struct ExchangeCheck {
    bool ok = true;
    std::string message;  // empty when ok
};

// Decimal integers with an optional sign and blanks around them; a value that
// does not fit 32 bits is rejected like text that is not a number.
ExchangeCheck ParseInteger(std::string_view text, int& value);
ExchangeCheck ParseUnsigned(std::string_view text, unsigned& value);
// Decimal reals (sign, fraction, exponent) with blanks around them; infinity
// and NaN are rejected.
ExchangeCheck ParseReal(std::string_view text, double& value);

ExchangeCheck CheckIntegerRange(int value, int minimum, int maximum);
ExchangeCheck CheckRealRange(double value, double minimum, double maximum);
// Length in characters (UTF-8 code points), not bytes.
ExchangeCheck CheckMaxChars(std::string_view text, std::size_t maximum);

// A real as the dialogs show it: the shortest text that reads back the same.
std::string FormatReal(double value);

}  // namespace vq::ui
