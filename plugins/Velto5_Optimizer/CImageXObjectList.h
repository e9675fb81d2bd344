#pragma once
// The images the optimizer shrinks: every Image XObject named in the
// resources the pages draw with (their own or those they inherit) and in
// the resources of Form XObjects nested in them, each with the resource
// entry that names it, and the replacement of an entry by a small form
// painting the image sampled down to a fraction of its size.

#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/hft/VqTypes.h"
#include "plugins/Velto5_Optimizer/CImagePlacements.h"

namespace optimizer {

// How deep the walk of forms inside forms goes; forms deeper keep their
// images.
inline constexpr int kMaxFormDepth = 32;
// The smallest factor an image is sampled to.
inline constexpr double kMinimumImageFactor = 0.01;
// The resolution, in pixels per inch as drawn, that no image is sampled
// below unless the settings name another.
inline constexpr ASInt32 kDefaultMinimumResolution = 72;
// What the form that paints a sample adds to the file: its dictionary and
// content. A sample must save more than this to replace its image.
inline constexpr ASInt64 kSampleFormBytes = 200;

// One image found: its resource name, the image stream, and the XObject
// dictionary that holds the pair.
struct ImageXObjectRef {
    // By its bytes: a resource's name may be longer than an atom holds.
    std::string key;
    CosObj image{};
    CosObj xobjects{};
};

class CImageXObjectList {
public:
    // Empties the list and fills it from the document's pages, and reads
    // how large the pages draw each image; a failure ends the walk with what
    // was found.
    void Collect(PDDoc doc);
    // No image is sampled below this many pixels per inch as drawn; 0 lets
    // the factor alone decide.
    void SetMinimumResolution(ASInt32 ppi) { mMinimumPpi = ppi < 0 ? 0 : ppi; }
    int GetCount() const { return static_cast<int>(mRefs.size()); }
    const ImageXObjectRef& Get(int index) const { return mRefs[static_cast<std::size_t>(index)]; }
    // Puts a form painting the image sampled to factor of its width and
    // height in place of the entry; true when the entry was replaced or is
    // rightly kept: a factor of 1 or more, an image that no page is seen to
    // draw, one the minimum resolution leaves at its size, and one whose
    // sample (with its soft mask) would not be smaller than the original
    // all keep their image. An image already judged for another entry is
    // judged alike.
    bool Downsample(const ImageXObjectRef& ref, double factor);

    // The size an image of width by height pixels is sampled to.
    static void SampledSize(double width, double height, double factor, ASInt32& newWidth, ASInt32& newHeight);

private:
    struct Walk;
    void Enumerate(CosObj xobjects, int depth);
    CosObj MakeForm(CosObj sampled);
    // The sample of image at the size, with its soft mask sampled alike;
    // the null object when it is not smaller than what it replaces.
    CosObj MakeSample(CosObj image, ASInt32 width, ASInt32 height);

    CosDoc mCosDoc = nullptr;
    std::vector<ImageXObjectRef> mRefs;
    std::set<ASUns32> mForms;
    // Per image: the form that replaces it, or the null object to keep it.
    std::map<ASUns32, CosObj> mMade;
    CImagePlacements mPlacements;
    ASInt32 mMinimumPpi = kDefaultMinimumResolution;
};

}  // namespace optimizer
