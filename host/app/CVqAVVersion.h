#pragma once
// The program's version: four numbers fixed when the program is built (the
// build gives them as VQ_VERSION_MAJOR ... VQ_VERSION_FOURTH).

#include <string>

#include "core/hft/VqTypes.h"

struct ProgramVersion {
    ASUns16 major = 0;
    ASUns16 minor = 0;
    ASUns16 third = 0;
    ASUns16 fourth = 0;
};

ProgramVersion ReadProgramVersion();

// Form 3: "major.minor[.third]"; form 4: "major.minor[.third] [fourth]";
// any other: all four numbers. The third number shows only when it is not 0.
std::string FormatProgramVersion(const ProgramVersion& version, int form);
