#pragma once
// The suite's name as its files carry it: the Creator of a document the
// program makes without one.

inline constexpr const char* kVqProductName = "Velto PDF Professional";
