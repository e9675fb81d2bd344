#pragma once

#include "core/hft/VqHFTCall.h"

namespace marks {

// Releases an acquired page on every path, with the contents-changed
// notice the writers raise for every page they touched.
class TouchedPage {
public:
    TouchedPage(PDDoc doc, ASInt32 index) : mPage(vq::hft::VqPDDocAcquirePage(doc, index)) {}
    ~TouchedPage()
    {
        if (!mPage)
            return;
        try {
            vq::hft::VqPDPageNotifyContentsDidChange(mPage);
        } catch (const CVqException&) {
        }
        try {
            vq::hft::VqPDPageRelease(mPage);
        } catch (const CVqException&) {
        }
    }
    TouchedPage(const TouchedPage&) = delete;
    TouchedPage& operator=(const TouchedPage&) = delete;
    PDPage get() const { return mPage; }

private:
    PDPage mPage;
};

}  // namespace marks
