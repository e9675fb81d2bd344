/*
 * Works out decode parameters for an image dictionary from its Filter, one result per filter.
 * CCITTFaxDecode is renamed in the dictionary first and the name is then read again, so the
 * parameters fit the filter that remains. Only DCTDecode gets a dictionary, filled from Width,
 * Height and the colour space.
 */
#include "Libraries/ZURid/Utilities/pdf/BPDecodeParms.h"

#include "Libraries/ZURid/Utilities/pdf/BPColorSpace.h"
#include "Libraries/ZURid/Utilities/pdf/CBPCosArray.h"
#include "core/hft/VqHFTCall.h"
#include "syntax/VqFilterNames.h"

namespace ZURID_NS {

namespace hft = vq::hft;

namespace {

CosDoc DocOf(CBPCosDict& dict)
{
    return dict.GetDoc() ? dict.GetDoc() : hft::VqCosObjGetDoc(dict.GetObj());
}

// Whether the filter, by its full name or its abbreviation, is `full`.
bool IsFilter(ASAtom filter, std::string_view full)
{
    // The null atom is tested first, so the string lookup never gets one.
    return filter != ASAtomNull && vq::syntax::FullFilterName(hft::VqASAtomGetString(filter)) == full;
}

}  // namespace

CosObj MakeFilterDecodeParms(CBPCosDict& imageDict, ASAtom filter)
{
    if (!IsFilter(filter, "DCTDecode"))
        return CosObj{};
    const CosDoc doc = DocOf(imageDict);
    CBPCosDict parms(doc, false, 3);
    const CosObj width = imageDict.Get(hft::VqASAtomFromString("Width"), true);
    const CosObj height = imageDict.Get(hft::VqASAtomFromString("Height"), true);
    const CosDoc target = hft::VqCosObjGetDoc(width);
    // Copies are stored, so the image dictionary keeps its own Width and Height objects.
    parms.Put(hft::VqASAtomFromString("Columns"), hft::VqCosObjCopy(width, target, 1));
    parms.Put(hft::VqASAtomFromString("Rows"), hft::VqCosObjCopy(height, target, 1));
    // A missing ColorSpace counts as code 0, DeviceGray.
    parms.PutInteger(hft::VqASAtomFromString("Colors"), GetComponentCountForCode(GetColorSpaceCode(imageDict)),
                     false);
    return parms.GetObj();
}

CosObj MakeDecodeParms(CBPCosDict& imageDict)
{
    const ASAtom filterKey = hft::VqASAtomFromString("Filter");
    const ASAtom lzw = hft::VqASAtomFromString("LZWDecode");
    try {
        const CosDoc doc = DocOf(imageDict);
        const CosObj filter = imageDict.Get(filterKey, true);
        if (CBPCosObj(doc, filter).GetType() == CosArray) {
            CBPCosArray filters(doc, filter);
            const ASInt32 count = filters.GetLength();
            CBPCosArray parms(doc, false, count);
            for (ASInt32 i = 0; i < count; ++i) {
                if (IsFilter(filters.GetName(i), "CCITTFaxDecode"))
                    filters.PutName(i, lzw);
                // The name is read again after the renaming: [CCITTFaxDecode DCTDecode] becomes
                // [LZWDecode DCTDecode], with the null object and one dictionary as parameters.
                parms.Put(i, MakeFilterDecodeParms(imageDict, filters.GetName(i)));
            }
            return parms.GetObj();
        }
        if (IsFilter(CBPCosObj(doc, filter).GetName(), "CCITTFaxDecode")) {
            imageDict.Remove(filterKey, true);
            imageDict.PutName(filterKey, lzw, false);
        }
        return MakeFilterDecodeParms(imageDict, imageDict.GetName(filterKey, true));
    } catch (BPLibError) {
        // Only library error values end here; a CVqException goes on to the caller. A renaming
        // already done stays.
        return CosObj{};
    }
}

}  // namespace ZURID_NS
