#pragma once
// The object numbers of a page's Annots in order: what the tests of removing
// and bringing back annotations compare, so that one put back at another
// index, or another object in its place, shows.

#include <vector>

#include "core/hft/VqHFTCall.h"

namespace vqtest {

inline std::vector<ASUns32> AnnotIds(PDPage page)
{
    std::vector<ASUns32> ids;
    for (ASInt32 i = 0; i < vq::hft::VqPDPageGetNumAnnots(page); ++i)
        ids.push_back(vq::hft::VqCosObjGetID(vq::hft::VqPDPageGetAnnot(page, i)));
    return ids;
}

}  // namespace vqtest
