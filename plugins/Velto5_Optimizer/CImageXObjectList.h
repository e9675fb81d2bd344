#pragma once
// The images the optimizer shrinks: every Image XObject named in the pages'
// own resources and in the resources of Form XObjects nested in them, each
// with the resource entry that names it, and the replacement of an entry by
// a small form painting the image sampled down to a fraction of its size.

#include <map>
#include <set>
#include <vector>

#include "core/hft/VqTypes.h"

namespace optimizer {

// How deep the walk of forms inside forms goes; forms deeper keep their
// images.
inline constexpr int kMaxFormDepth = 32;
// The smallest factor an image is sampled to.
inline constexpr double kMinimumImageFactor = 0.01;

// One image found: its resource name, the image stream, and the XObject
// dictionary that holds the pair.
struct ImageXObjectRef {
    ASAtom key = ASAtomNull;
    CosObj image{};
    CosObj xobjects{};
};

class CImageXObjectList {
public:
    // Empties the list and fills it from the document's pages; a failure
    // ends the walk with what was found.
    void Collect(PDDoc doc);
    int GetCount() const { return static_cast<int>(mRefs.size()); }
    const ImageXObjectRef& Get(int index) const { return mRefs[static_cast<std::size_t>(index)]; }
    // Puts a form painting the image sampled to factor of its width and
    // height in place of the entry; true when the entry was replaced (or a
    // factor of 1 or more asks for nothing). An image already sampled for
    // another entry is reused.
    bool Downsample(const ImageXObjectRef& ref, double factor);

    // The size an image of width by height pixels is sampled to.
    static void SampledSize(double width, double height, double factor, ASInt32& newWidth, ASInt32& newHeight);

private:
    struct Walk;
    void Enumerate(CosObj xobjects, int depth);
    CosObj MakeForm(CosObj sampled);

    CosDoc mCosDoc = nullptr;
    std::vector<ImageXObjectRef> mRefs;
    std::set<ASUns32> mForms;
    std::map<ASUns32, CosObj> mMade;
};

}  // namespace optimizer
