#pragma once
// Pages as the library's classes hold them: an acquired page released on
// every way out, and the Resources a page uses.

#include "core/hft/VqCosTypes.h"
#include "core/hft/VqPDTypes.h"

#ifndef ZURID_NS
#error "ZURID_NS must name the namespace of this copy of the utility library"
#endif

namespace ZURID_NS {

// Holds one reference to an acquired page and releases it when it goes
// (a failing release is dropped).
class BPPageHolder {
public:
    explicit BPPageHolder(PDPage page = nullptr) : mPage(page) {}
    ~BPPageHolder();
    BPPageHolder(const BPPageHolder&) = delete;
    BPPageHolder& operator=(const BPPageHolder&) = delete;
    PDPage Get() const { return mPage; }
    // Gives the reference up to the caller.
    PDPage Take()
    {
        PDPage page = mPage;
        mPage = nullptr;
        return page;
    }

private:
    PDPage mPage;
};

// The page's own Resources, or the nearest one inherited from its
// ancestors; the null object when there is none. A Parent chain that loops
// ends where it meets a node again. The core's raises pass.
CosObj BPFindPageResources(CosObj pageDict);

}  // namespace ZURID_NS

using ZURID_NS::BPFindPageResources;
using ZURID_NS::BPPageHolder;
