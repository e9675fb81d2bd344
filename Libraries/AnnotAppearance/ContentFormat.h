#pragma once
// Text of content streams and of strings written into PDF files, made from
// printf-style patterns: "%f" prints a number with six decimals and a dot
// whatever the process's locale ("%f" of the C locale), "%d" an integer,
// "%s" a text and "%%" a percent sign. A number that is not finite prints
// as 0, since a content stream cannot hold it.

#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>

#include "core/hft/VqBaseTypes.h"

namespace vq::appearance {

using ContentArg = std::variant<double, ASInt32, std::string_view>;

// The pattern with its placeholders filled from args in order. A pattern
// whose placeholders do not match the arguments in number and kind raises
// CVqException (bad parameter): the patterns are the callers' own.
std::string FormatContent(std::string_view pattern, std::initializer_list<ContentArg> args);

// One number as "%f" prints it in the C locale.
std::string FormatNumber(double value);

// How many "%f" placeholders the pattern holds ("%%" is not one).
int CountNumberPlaceholders(std::string_view pattern);

}  // namespace vq::appearance
