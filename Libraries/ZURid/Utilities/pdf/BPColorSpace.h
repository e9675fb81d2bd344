#pragma once
// The library's colour-space code of an image, found from its Cos dictionary
// or from a page-content image, and the number of components of a sample.
// A colour space the classification cannot read stores 18026 in gBPErrors
// before a library error value (kBPErrNotFound) is thrown.

#include "Libraries/ZURid/Utilities/pdf/CBPCosDict.h"
#include "core/hft/VqPDETypes.h"

namespace ZURID_NS {

class CBPCosStream;

enum BPColorSpaceCode : ASInt32 {
    kBPColorDeviceGray = 0,  // also no ColorSpace entry, and ICCBased with Alternate DeviceGray
    kBPColorDeviceRGB = 1,   // also ICCBased with Alternate DeviceRGB
    kBPColorDeviceCMYK = 2,  // also ICCBased with Alternate DeviceCMYK
    kBPColorIndexedRGB = 3,  // also Indexed on ICCBased with Alternate DeviceRGB
    kBPColorIndexedLab = 4,
    kBPColorIndexedCMYK = 5,  // also Indexed on ICCBased with Alternate DeviceCMYK
    kBPColorCalGray = 6,
    kBPColorCalRGB = 7,
    kBPColorIndexedCalRGB = 8,
    kBPColorLab = 9,
    kBPColorICC1 = 10,
    kBPColorICC3 = 11,
    kBPColorICCLab = 12,
    kBPColorICC4 = 13,
    kBPColorIndexedICC3 = 14,
    kBPColorIndexedICCLab = 15,
    kBPColorIndexedICC4 = 16,
    kBPColorDeviceN = 17,
    kBPColorIndexedDeviceN = 18,
    kBPColorSeparation = 19,
    kBPColorPattern = 20,
    kBPColorNotProduced = 21,
    kBPColorUnknown = 22,  // unknown or not supported
};

// The image dictionary's ColorSpace classified; 0 when the entry is missing
// or cannot be read.
ASInt32 GetColorSpaceCode(CBPCosDict& imageDict);
ASInt32 GetStreamColorSpaceCode(CBPCosStream& image);
ASInt32 GetStreamColorSpaceCode(CosDoc doc, CosObj image);
ASInt32 ClassifyColorSpace(CBPCosObj& colorSpace);

// Components of a sample: 0 for DeviceN (use GetComponentCount), Pattern and
// codes above 20.
ASInt32 GetComponentCountForCode(ASInt32 code);
// DeviceN counted from its colorant array; other codes by the table.
ASInt32 GetComponentCount(ASInt32 code, CBPCosDict& imageDict);
// The length of the colorant array of a DeviceN ColorSpace; 0 otherwise or
// on any error.
ASInt32 GetDeviceNComponentCount(CBPCosDict& imageDict);
// DeviceGray 1, DeviceRGB 3, DeviceCMYK 4; other names store 18026 and throw.
ASInt32 GetDeviceComponentCount(ASAtom family);
// Whether the profile's header names the data colour space "Lab ".
bool IsLabICCProfile(CBPCosStream& profile);

// A page-content image: an image XObject by its stream dictionary, an inline
// image by its colour space. An element that is no image stores 18010 and
// throws a CBPError holding the store's entries.
ASInt32 GetPDEImageColorSpaceCode(PDEImage image);
ASInt32 GetPDEColorSpaceCode(PDEColorSpace space);
ASInt32 GetPDEImageComponentCount(PDEImage image);

}  // namespace ZURID_NS

using ZURID_NS::BPColorSpaceCode;
using ZURID_NS::ClassifyColorSpace;
using ZURID_NS::GetColorSpaceCode;
using ZURID_NS::GetComponentCount;
using ZURID_NS::GetComponentCountForCode;
using ZURID_NS::GetDeviceComponentCount;
using ZURID_NS::GetDeviceNComponentCount;
using ZURID_NS::GetPDEColorSpaceCode;
using ZURID_NS::GetPDEImageColorSpaceCode;
using ZURID_NS::GetPDEImageComponentCount;
using ZURID_NS::GetStreamColorSpaceCode;
using ZURID_NS::IsLabICCProfile;
