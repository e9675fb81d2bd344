#pragma once
// The page side's temporary files and page size: each naming step gives the
// run's front and back image files new names, "VPSCN<n>.tiff" and
// "VPSCNB<n>.tiff", in the program's private temporary folder (never a
// shared one, where another user could take the names first); a page's size
// in points follows the scan's resolution.

#include <string>

namespace v5scan2pdf {

class ScanTempNames {
public:
    // Adds 1 to the counter and names the files in the private temporary
    // folder; false, with the names as they were, when there is none.
    bool Make();
    // The same in folder (which ends with '/').
    bool Make(const std::string& folder);

    int Counter() const { return mCounter; }
    const std::string& FrontPath() const { return mFront; }
    const std::string& BackPath() const { return mBack; }

private:
    int mCounter = 0;  // never reset while the plug-in is loaded
    std::string mFront;
    std::string mBack;
};

// Points a page extent of pixels covers at dotsPerInch: pixels x 72 /
// dotsPerInch, or one point a pixel when the source gives no resolution.
double ScanPageExtent(int pixels, double dotsPerInch);

}  // namespace v5scan2pdf
