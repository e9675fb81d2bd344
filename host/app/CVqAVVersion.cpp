/*
 * Gives the program's version, as numbers to callers that need the major and minor parts and as
 * text for display.
 */
#include "host/app/CVqAVVersion.h"

#include "host/app/VqAVServices.h"

#ifndef VQ_VERSION_MAJOR
// These apply only when the build defines no major number; a build that does must define all four.
#define VQ_VERSION_MAJOR 5
#define VQ_VERSION_MINOR 0
#define VQ_VERSION_THIRD 0
#define VQ_VERSION_FOURTH 0
#endif

ProgramVersion ReadProgramVersion()
{
    return {VQ_VERSION_MAJOR, VQ_VERSION_MINOR, VQ_VERSION_THIRD, VQ_VERSION_FOURTH};
}

std::string FormatProgramVersion(const ProgramVersion& v, int form)
{
    const std::string base = std::to_string(v.major) + "." + std::to_string(v.minor);
    const std::string third = v.third != 0 ? "." + std::to_string(v.third) : std::string();
    switch (form) {
    case 3:
        return base + third;
    case 4:
        return base + third + " [" + std::to_string(v.fourth) + "]";
    default:
        return base + "." + std::to_string(v.third) + "." + std::to_string(v.fourth);
    }
}

ASUns16* VqAVAppGetVersion(ASUns16* major, ASUns16* minor)
{
    static ProgramVersion version = ReadProgramVersion();
    if (major)
        *major = version.major;
    if (minor)
        *minor = version.minor;
    return minor;
}
