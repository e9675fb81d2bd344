/*
 * Numbers the run's image files and converts pixel extents to points.
 */
#include "plugins/V5Scan2PDF/ScanPageFiles.h"

#include "platform/sys/VqSysShell.h"

namespace v5scan2pdf {

bool ScanTempNames::Make()
{
    return Make(vq::sys::TempDir());
}

bool ScanTempNames::Make(const std::string& folder)
{
    if (folder.empty())
        return false;
    // The third naming in "/t" gives "/t/VPSCN3.tiff" and "/t/VPSCNB3.tiff"; a missing slash is
    // added.
    ++mCounter;
    const std::string ending = std::to_string(mCounter) + ".tiff";
    const std::string base = folder.back() == '/' ? folder : folder + "/";
    mFront = base + "VPSCN" + ending;
    mBack = base + "VPSCNB" + ending;
    return true;
}

double ScanPageExtent(int pixels, double dotsPerInch)
{
    // 1700 pixels at 200 dpi give 1700 x 72 / 200 = 612 points.
    return dotsPerInch > 0 ? pixels * 72.0 / dotsPerInch : static_cast<double>(pixels);
}

}  // namespace v5scan2pdf
