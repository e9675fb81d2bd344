/*
 * Swaps resource entries that name an image for small forms painting a reduced copy of it. Collect
 * must run first, since it fills the placements, the Cos document and the references that are
 * handed to Downsample one at a time. Downsample settles a size, MakeSample builds the reduced
 * stream and weighs its length against the original, and MakeForm wraps what is worth having. The
 * verdict is kept in mMade by object ID, so an image named in several dictionaries is sampled once
 * and its entries share one form.
 */
#include "plugins/Velto5_Optimizer/CImageXObjectList.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Libraries/ZURid/Utilities/pdf/CBPCosStream.h"
#include "Libraries/ZURid/Utilities/pdf/CCosSubsampledStream.h"
#include "core/hft/CVqException.h"
#include "core/hft/VqHFTCall.h"
#include "plugins/Shared/PlugInShell.h"

namespace optimizer {

namespace {

using namespace vq::hft;
using plugshell::Atom;

// The name the form paints its image under, and what it draws.
constexpr const char* kFormImageName = "VqIm0";
// Has to name the same resource as kFormImageName, because MakeForm files the sample under that
// key and this operator looks it up there.
constexpr const char kFormContent[] = "/VqIm0 Do";

// A fixed number carries 16 fraction bits, so a stored 98304 reads as 1.5. A missing or
// non-numeric entry reads as 0.
double NumberOf(CosObj obj)
{
    const CosType type = VqCosObjGetType(obj);
    if (type == CosInteger)
        return VqCosIntegerValue(obj);
    if (type == CosFixed)
        return VqCosFixedValue(obj) / 65536.0;
    return 0;
}

CosObj FixedArray(CosDoc doc, std::initializer_list<int> values)
{
    const CosObj array = VqCosNewArray(doc, 0, static_cast<ASInt32>(values.size()));
    ASInt32 i = 0;
    for (int v : values)
        VqCosArrayPut(array, i++, VqCosNewFixed(doc, 0, static_cast<ASFixed>(v) << 16));
    return array;
}

}  // namespace

// The enumeration takes a plain function and one data pointer, so its lambda cannot capture and
// gets its context through this. Each nested level of Enumerate has its own on the stack.
struct CImageXObjectList::Walk {
    CImageXObjectList* list;
    CosObj xobjects;
    int depth;
};

// Sizes are cut down to whole pixels, not rounded: 1001 by 500 at 0.5 gives 500 by 250. A side
// that would vanish stays at 1, so 30 by 20 at 0.01 gives 1 by 1.
void CImageXObjectList::SampledSize(double width, double height, double factor, ASInt32& newWidth, ASInt32& newHeight)
{
    if (factor < kMinimumImageFactor)
        factor = kMinimumImageFactor;
    double w = width * factor;
    double h = height * factor;
    if (w < 1)
        w = 1;
    if (h < 1)
        h = 1;
    newWidth = static_cast<ASInt32>(w);
    newHeight = static_cast<ASInt32>(h);
}

void CImageXObjectList::Enumerate(CosObj xobjects, int depth)
{
    Walk walk{this, xobjects, depth};
    VqCosObjEnum(
        xobjects,
        [](CosObj key, CosObj value, void* data) -> ASBool {
            auto& w = *static_cast<Walk*>(data);
            if (VqCosObjGetType(value) != CosStream || VqCosObjGetType(key) != CosName)
                return 1;
            const CosObj dict = VqCosStreamDict(value);
            const CosObj subtype = VqCosDictGet(dict, Atom("Subtype"));
            if (VqCosObjGetType(subtype) != CosName)
                return 1;
            const ASAtom kind = VqCosNameValue(subtype);
            if (kind == Atom("Image")) {
                ASInt32 length = 0;
                const char* name = VqCosNameGetBytes(key, &length);
                // One reference per entry, not per image, because every dictionary that names the
                // image needs its own replacement. The explicit length keeps the key independent
                // of a terminating zero.
                w.list->mRefs.push_back({std::string(name, static_cast<std::size_t>(length)), value, w.xobjects});
                return 1;
            }
            // The pages' own dictionaries are depth 0, so with a limit of 32 the deepest
            // dictionary read is at depth 31.
            if (kind != Atom("Form") || w.depth + 1 >= kMaxFormDepth)
                return 1;
            // A form reached again (one that draws itself, or shared) is
            // walked once.
            if (!w.list->mForms.insert(VqCosObjGetID(value)).second)
                return 1;
            const CosObj inner = VqCosDictGet(VqCosDictGet(dict, Atom("Resources")), Atom("XObject"));
            if (VqCosObjGetType(inner) == CosDict)
                w.list->Enumerate(inner, w.depth + 1);
            return 1;
        },
        &walk);
}

void CImageXObjectList::Collect(PDDoc doc)
{
    mRefs.clear();
    mForms.clear();
    mMade.clear();
    mPlacements.Collect(doc);
    try {
        mCosDoc = VqPDDocGetCosDoc(doc);
        const ASInt32 pages = VqPDDocGetNumPages(doc);
        for (ASInt32 p = 0; p < pages; ++p) {
            const PDPage page = VqPDDocAcquirePage(doc, p);
            try {
                // A page without its own resources draws with those of its
                // nearest Pages node (groff writes no others).
                const CosObj resources = VqPDPageGetResources(page);
                const CosObj xobjects = VqCosObjGetType(resources) == CosDict
                                            ? VqCosDictGet(resources, Atom("XObject"))
                                            : CosObj{};
                if (VqCosObjGetType(xobjects) == CosDict)
                    Enumerate(xobjects, 0);
            } catch (...) {
                // The page is given back before the failure travels on to the outer handler, which
                // ends the walk and leaves the references gathered so far in place.
                VqPDPageRelease(page);
                throw;
            }
            VqPDPageRelease(page);
        }
    } catch (const CVqException&) {
    }
}

CosObj CImageXObjectList::MakeForm(CosObj sampled)
{
    const CosDoc doc = mCosDoc;
    const CosObj dict = VqCosNewDict(doc, 0, 8);
    // An image fills the unit square of the current coordinates. With an identity Matrix the
    // form's content draws in the coordinates the image had, so the sample lands in the same
    // place, well inside this box.
    VqCosDictPut(dict, Atom("BBox"), FixedArray(doc, {0, 0, 100, 100}));
    // An integer, as readers require: poppler reports a real FormType as an
    // unknown form type.
    VqCosDictPut(dict, Atom("FormType"), VqCosNewInteger(doc, 0, 1));
    VqCosDictPut(dict, Atom("Matrix"), FixedArray(doc, {1, 0, 0, 1, 0, 0}));
    VqCosDictPut(dict, Atom("Subtype"), VqCosNewName(doc, 0, Atom("Form")));
    VqCosDictPut(dict, Atom("Type"), VqCosNewName(doc, 0, Atom("XObject")));
    const CosObj images = VqCosNewDict(doc, 0, 1);
    VqCosDictPut(images, Atom(kFormImageName), sampled);
    const CosObj resources = VqCosNewDict(doc, 0, 1);
    VqCosDictPut(resources, Atom("XObject"), images);
    VqCosDictPut(dict, Atom("Resources"), resources);
    VqCosDictPut(dict, Atom("Filter"), VqCosNewName(doc, 0, Atom("FlateDecode")));
    const auto length = static_cast<ASInt32>(std::strlen(kFormContent));
    const VqASStm content = VqASMemStmOpen(kFormContent, length);
    CosObj form{};
    try {
        form = VqCosInitializeStream(doc, 1, content, 0, 1, dict, CosObj{}, length);
    } catch (...) {
        VqASStmClose(content);
        throw;
    }
    VqASStmClose(content);
    return form;
}

CosObj CImageXObjectList::MakeSample(CosObj image, ASInt32 width, ASInt32 height)
{
    CBPCosStream source(mCosDoc, image);
    CCosSubsampledStream sampled(source, width, height);
    const CosObj made = sampled.GetObj();
    ASInt64 before = VqCosStreamLength(image);
    // The form's cost is charged to the sample: an image of 1000 bytes with a sample of 850 counts
    // as 1050 and is kept.
    ASInt64 after = VqCosStreamLength(made) + kSampleFormBytes;
    // A soft mask of the image's own size is sampled with it; one of
    // another size stays shared.
    const CosObj mask = VqCosDictGet(VqCosStreamDict(image), Atom("SMask"));
    CosObj madeMask{};
    if (VqCosObjGetType(mask) == CosStream) {
        const CosObj maskDict = VqCosStreamDict(mask);
        const CosObj imageDict = VqCosStreamDict(image);
        if (NumberOf(VqCosDictGet(maskDict, Atom("Width"))) == NumberOf(VqCosDictGet(imageDict, Atom("Width"))) &&
            NumberOf(VqCosDictGet(maskDict, Atom("Height"))) == NumberOf(VqCosDictGet(imageDict, Atom("Height")))) {
            try {
                CBPCosStream maskSource(mCosDoc, mask);
                CCosSubsampledStream maskSampled(maskSource, width, height);
                madeMask = maskSampled.GetObj();
                before += VqCosStreamLength(mask);
                after += VqCosStreamLength(madeMask);
            } catch (...) {
                // A mask that cannot be sampled does not fail the image, as the null object makes
                // the steps below pass over it.
                madeMask = CosObj{};
            }
        }
    }
    // Equal size counts as no gain. The streams just made are destroyed, since nothing will refer
    // to them.
    if (after >= before) {
        plugshell::Quietly([&] {
            if (VqCosObjGetType(madeMask) == CosStream)
                VqCosObjDestroy(madeMask);
            VqCosObjDestroy(made);
        });
        return CosObj{};
    }
    if (VqCosObjGetType(madeMask) == CosStream)
        VqCosDictPut(VqCosStreamDict(made), Atom("SMask"), madeMask);
    return made;
}

bool CImageXObjectList::Downsample(const ImageXObjectRef& ref, double factor)
{
    if (factor >= 1)
        return true;
    try {
        const ASUns32 id = VqCosObjGetID(ref.image);
        auto made = mMade.find(id);
        if (made == mMade.end()) {
            CosObj form{};
            const ImageExtent* extent = mPlacements.Find(id);
            const CosObj dict = VqCosStreamDict(ref.image);
            const double sourceWidth = NumberOf(VqCosDictGet(dict, Atom("Width")));
            const double sourceHeight = NumberOf(VqCosDictGet(dict, Atom("Height")));
            ASInt32 width = 0;
            ASInt32 height = 0;
            SampledSize(sourceWidth, sourceHeight, factor, width, height);
            // An image no content is seen to draw has no resolution to keep:
            // it stays as it is, as does one the minimum leaves whole.
            if (extent || mMinimumPpi == 0) {
                if (extent && mMinimumPpi > 0) {
                    const auto least = [&](double points, double pixels) {
                        // An image 144 points wide at a minimum of 72 needs 144 pixels, so a 300
                        // pixel source at factor 0.25 is raised from 75 to 144. The small
                        // subtraction stops rounding noise from lifting an exact 144 to 145, and
                        // the cap at the source's own pixels means an image is never enlarged.
                        const double need = std::ceil(points * mMinimumPpi / 72.0 - 1e-6);
                        return static_cast<ASInt32>(std::min(pixels, std::max(1.0, need)));
                    };
                    width = std::max(width, least(extent->width, sourceWidth));
                    height = std::max(height, least(extent->height, sourceHeight));
                }
                if (width < sourceWidth || height < sourceHeight) {
                    const CosObj sample = MakeSample(ref.image, width, height);
                    if (VqCosObjGetType(sample) == CosStream)
                        form = MakeForm(sample);
                }
            }
            // The null form is stored as well, so an image judged not worth replacing is not
            // sampled again for its next entry. A failure above leaves no record, and the next
            // entry tries afresh.
            made = mMade.emplace(id, form).first;
        }
        if (VqCosObjGetType(made->second) == CosStream)
            VqCosDictPutByName(ref.xobjects, ref.key.data(), static_cast<ASInt32>(ref.key.size()), made->second);
        return true;
    } catch (...) {
        // The image stays as it was; what was made for it goes with the save.
        return false;
    }
}

}  // namespace optimizer
