/*
 * Turns a PDF colour space into one of the kBPColor codes and works out component counts. Two
 * routes lead to a code: Cos objects go through ClassifyColorSpace, which looks into arrays,
 * Indexed bases and ICC profiles, while PDE colour spaces are matched by family name. A PDE image
 * backed by a Cos object is sent to the Cos route. A family that is not recognised gives
 * kBPColorUnknown, whereas a failed read during Cos classification stores an error and throws.
 * DeviceN has no fixed count, so for a dictionary it is taken from the colorant list.
 */
#include "Libraries/ZURid/Utilities/pdf/BPColorSpace.h"

#include <cstring>
#include <iterator>

#include "Libraries/ZURid/Utilities/BPStrings.h"
#include "Libraries/ZURid/Utilities/CBPError.h"
#include "Libraries/ZURid/Utilities/pdf/BPPDEReference.h"
#include "Libraries/ZURid/Utilities/pdf/CBPCosArray.h"
#include "Libraries/ZURid/Utilities/pdf/CBPCosStream.h"
#include "core/hft/VqHFTCall.h"

namespace ZURID_NS {

namespace hft = vq::hft;

namespace {

constexpr ASInt32 kPDEImageType = 3;

bool Is(ASAtom atom, const char* name)
{
    return atom == hft::VqASAtomFromString(name);
}

// A colour space the classification cannot read: the caller stores 18026.
[[noreturn]] void Unreadable()
{
    BPThrow(kBPErrNotFound);
}

// A name under Alternate decides before N is looked at, and an Alternate that is not a name gives
// kBPColorUnknown with no fall back to N. With indexed set, grey has no code of its own: both
// DeviceGray and N = 1 give kBPColorUnknown.
ASInt32 ICCCode(CosDoc doc, CosObj profileObj, bool indexed)
{
    CBPCosStream profile(doc, profileObj);
    CBPCosDict& dict = *profile.GetDict();
    const ASAtom alternateKey = hft::VqASAtomFromString("Alternate");
    if (dict.Known(alternateKey)) {
        CBPCosObj alternate(doc, dict.Get(alternateKey, true));
        if (alternate.GetType() != CosName)
            return kBPColorUnknown;
        const ASAtom name = alternate.GetName();
        if (!indexed && Is(name, "DeviceGray"))
            return kBPColorDeviceGray;
        if (Is(name, "DeviceRGB"))
            return indexed ? kBPColorIndexedRGB : kBPColorDeviceRGB;
        if (Is(name, "DeviceCMYK"))
            return indexed ? kBPColorIndexedCMYK : kBPColorDeviceCMYK;
        return kBPColorUnknown;
    }
    switch (dict.GetInteger(hft::VqASAtomFromString("N"), true)) {
    case 1:
        return indexed ? kBPColorUnknown : kBPColorICC1;
    case 3:
        // Three components may be Lab or another space, and only the profile's header tells them
        // apart, so the stream is opened for this case alone. N = 3 with a Lab header and indexed
        // set gives kBPColorIndexedICCLab.
        if (IsLabICCProfile(profile))
            return indexed ? kBPColorIndexedICCLab : kBPColorICCLab;
        return indexed ? kBPColorIndexedICC3 : kBPColorICC3;
    case 4:
        return indexed ? kBPColorIndexedICC4 : kBPColorICC4;
    default:
        return kBPColorUnknown;
    }
}

// The base is a bare name or an array led by its family name. For [/Indexed [/ICCBased p] 255 t],
// Classify passes element 1; this function reads ICCBased from element 0 of that array and hands p
// to ICCCode with indexed true.
ASInt32 IndexedCode(CosDoc doc, CosObj baseObj)
{
    CBPCosObj base(doc, baseObj);
    const CosType type = base.GetType();
    ASAtom family = ASAtomNull;
    CBPCosArray baseArray(doc, baseObj);
    if (type == CosName) {
        family = base.GetName();
    } else if (type == CosArray) {
        CBPCosObj first(doc, baseArray.Get(0));
        if (first.GetType() != CosName)
            return kBPColorUnknown;
        family = first.GetName();
        // DeviceN and ICCBased are matched only in the array form; the families tested further
        // down are accepted as a bare name or as an array alike.
        if (Is(family, "DeviceN"))
            return kBPColorIndexedDeviceN;
        if (Is(family, "ICCBased"))
            return ICCCode(doc, baseArray.Get(1), true);
    } else {
        return kBPColorUnknown;
    }
    if (Is(family, "DeviceRGB"))
        return kBPColorIndexedRGB;
    if (Is(family, "Lab"))
        return kBPColorIndexedLab;
    if (Is(family, "CalRGB"))
        return kBPColorIndexedCalRGB;
    if (Is(family, "DeviceCMYK"))
        return kBPColorIndexedCMYK;
    return kBPColorUnknown;
}

// An unfamiliar name or family is an answer, kBPColorUnknown. A value that is neither name nor
// array, or an array that does not start with a name, is a failure and throws.
ASInt32 Classify(CBPCosObj& cs)
{
    const CosDoc doc = cs.GetDoc();
    switch (cs.GetType()) {
    case CosName: {
        const ASAtom name = cs.GetName();
        if (Is(name, "DeviceGray"))
            return kBPColorDeviceGray;
        if (Is(name, "DeviceRGB"))
            return kBPColorDeviceRGB;
        if (Is(name, "DeviceCMYK"))
            return kBPColorDeviceCMYK;
        if (Is(name, "DeviceN"))
            return kBPColorDeviceN;
        return kBPColorUnknown;
    }
    case CosArray: {
        CBPCosArray array(doc, cs.GetObj());
        CBPCosObj first(doc, array.Get(0));
        if (first.GetType() != CosName)
            Unreadable();
        const ASAtom family = first.GetName();
        if (Is(family, "CalGray"))
            return kBPColorCalGray;
        if (Is(family, "CalRGB"))
            return kBPColorCalRGB;
        if (Is(family, "Pattern"))
            return kBPColorPattern;
        if (Is(family, "Separation"))
            return kBPColorSeparation;
        if (Is(family, "DeviceN"))
            return kBPColorDeviceN;
        if (Is(family, "Lab"))
            return kBPColorLab;
        if (Is(family, "Indexed"))
            return IndexedCode(doc, array.Get(1));
        if (Is(family, "ICCBased"))
            return ICCCode(doc, array.Get(1), false);
        return kBPColorUnknown;
    }
    default:
        Unreadable();
    }
}

}  // namespace

// Whichever of the two exception types ends the classification, the caller sees the same result:
// one stored message and kBPErrNotFound. The final BPThrow stands outside the try block, so it is
// not caught here.
ASInt32 ClassifyColorSpace(CBPCosObj& colorSpace)
{
    try {
        return Classify(colorSpace);
    } catch (BPLibError) {
    } catch (const CVqException&) {
    }
    gBPErrors.StoreError(kBPMsgUnsupportedColorSpace);
    BPThrow(kBPErrNotFound);
}

ASInt32 GetColorSpaceCode(CBPCosDict& imageDict)
{
    CosObj value{};
    try {
        value = imageDict.Get(hft::VqASAtomFromString("ColorSpace"), true);
    } catch (BPLibError) {
        return kBPColorDeviceGray;
    } catch (const CVqException&) {
        return kBPColorDeviceGray;
    }
    // Classification stays outside the try block above: a lookup that throws counts as DeviceGray,
    // but a value that was found and cannot be read must reach the caller as an error.
    CBPCosObj colorSpace(imageDict.GetDoc(), value);
    return ClassifyColorSpace(colorSpace);
}

ASInt32 GetStreamColorSpaceCode(CBPCosStream& image)
{
    CBPCosDict* dict = image.GetDict();
    if (!dict)
        return kBPColorDeviceGray;
    return GetColorSpaceCode(*dict);
}

ASInt32 GetStreamColorSpaceCode(CosDoc doc, CosObj image)
{
    CBPCosStream stream(doc, image);
    return GetStreamColorSpaceCode(stream);
}

ASInt32 GetComponentCountForCode(ASInt32 code)
{
    // Indexed by colour code, so the order must follow the values of the kBPColor constants, and a
    // new code needs an entry here. The 21 entries cover codes 0 to 20: code 1 gives 3, while -1
    // and 21 fail the range test and give 0.
    static constexpr ASInt32 kComponents[] = {1, 3, 4, 1, 1, 1, 1, 3, 1, 3, 1, 3, 3, 4, 1, 1, 1, 0, 1, 1, 0};
    if (code < 0 || code >= static_cast<ASInt32>(std::size(kComponents)))
        return 0;
    return kComponents[code];
}

ASInt32 GetComponentCount(ASInt32 code, CBPCosDict& imageDict)
{
    if (code == kBPColorDeviceN)
        return GetDeviceNComponentCount(imageDict);
    return GetComponentCountForCode(code);
}

// Counts the names in element 1 of the colour space array: [/DeviceN [/Cyan /Spot] ...] gives 2.
// Any other shape, or a read that throws one of the caught types, gives 0 and stores no message
// here.
ASInt32 GetDeviceNComponentCount(CBPCosDict& imageDict)
{
    try {
        const CosDoc doc = imageDict.GetDoc();
        const CosObj value = imageDict.Get(hft::VqASAtomFromString("ColorSpace"), true);
        if (CBPCosObj(doc, value).GetType() != CosArray)
            return 0;
        const CosObj colorants = CBPCosArray(doc, value).Get(1);
        if (CBPCosObj(doc, colorants).GetType() != CosArray)
            return 0;
        return CBPCosArray(doc, colorants).GetLength();
    } catch (BPLibError) {
    } catch (const CVqException&) {
    }
    return 0;
}

// Unlike the code-based counts, which answer 0 for what they do not know, this one stores an error
// and throws for a family outside the three device spaces.
ASInt32 GetDeviceComponentCount(ASAtom family)
{
    if (Is(family, "DeviceGray"))
        return 1;
    if (Is(family, "DeviceRGB"))
        return 3;
    if (Is(family, "DeviceCMYK"))
        return 4;
    gBPErrors.StoreError(kBPMsgUnsupportedColorSpace);
    BPThrow(kBPErrNotFound);
}

bool IsLabICCProfile(CBPCosStream& profile)
{
    // The data colour space field follows the 16 bytes of size, maker,
    // version and class of the profile's header.
    struct Closer {
        CBPCosStream& stream;
        // The closer is set up before Open, so the stream is closed on every way out, the early
        // returns and an exception included. The qualified call runs the base class's Close even
        // if a derived class overrides it.
        ~Closer() { stream.CBPASStream::Close(); }
    } closer{profile};
    const VqASStm data = profile.Open(kBPStreamDecoded);
    char header[16];
    if (BPReadFully(data, header, 16) != 16)
        return false;
    // Reuses the buffer, whose first 16 bytes were only skipped; it now holds bytes 16 to 19 of
    // the profile. The signature is four characters long, so the space after Lab is part of the
    // comparison.
    if (BPReadFully(data, header, 4) != 4)
        return false;
    return std::memcmp(header, "Lab ", 4) == 0;
}

ASInt32 GetPDEImageColorSpaceCode(PDEImage image)
{
    // The null test must come first, since the type query is given the pointer itself. A rejected
    // image throws CBPError, not the kBPErrNotFound used for unsupported colour spaces.
    if (!image || hft::VqPDEGetType(reinterpret_cast<PDEObject>(image)) != kPDEImageType) {
        gBPErrors.StoreError(kBPMsgInvalidImage);
        throw CBPError(gBPErrors);
    }
    if (hft::VqPDEImageIsCosObj(image)) {
        CosObj stream{};
        hft::VqPDEImageGetCosObj(image, &stream);
        return GetStreamColorSpaceCode(nullptr, stream);
    }
    // The image's colour space is the caller's to release.
    const BPPDEReference space = BPPDEReference::Adopt(hft::VqPDEImageGetColorSpace(image));
    return GetPDEColorSpaceCode(reinterpret_cast<PDEColorSpace>(space.Get()));
}

ASInt32 GetPDEColorSpaceCode(PDEColorSpace space)
{
    const ASAtom name = hft::VqPDEColorSpaceGetName(space);
    // An Indexed space takes its code from the name of its base, and only three bases have one
    // here; DeviceGray as base, for instance, gives kBPColorUnknown.
    if (Is(name, "Indexed")) {
        const ASAtom base = hft::VqPDEColorSpaceGetBase(space);
        if (Is(base, "DeviceRGB"))
            return kBPColorIndexedRGB;
        if (Is(base, "DeviceCMYK"))
            return kBPColorIndexedCMYK;
        if (Is(base, "CalRGB"))
            return kBPColorIndexedCalRGB;
        return kBPColorUnknown;
    }
    static constexpr struct {
        const char* name;
        ASInt32 code;
    } kFamilies[] = {
        {"DeviceGray", kBPColorDeviceGray}, {"DeviceRGB", kBPColorDeviceRGB}, {"DeviceCMYK", kBPColorDeviceCMYK},
        {"CalGray", kBPColorCalGray},       {"CalRGB", kBPColorCalRGB},       {"Lab", kBPColorLab},
        {"Pattern", kBPColorPattern},       {"Separation", kBPColorSeparation}, {"DeviceN", kBPColorDeviceN},
        {"ICCBased", kBPColorICC1},
    };
    for (const auto& family : kFamilies) {
        if (Is(name, family.name))
            return family.code;
    }
    return kBPColorUnknown;
}

ASInt32 GetPDEImageComponentCount(PDEImage image)
{
    // Runs before any other use of the image, because it is the call that rejects null and objects
    // that are not images.
    const ASInt32 code = GetPDEImageColorSpaceCode(image);
    if (hft::VqPDEImageIsCosObj(image)) {
        if (code != kBPColorDeviceN)
            return GetComponentCountForCode(code);
        // The code alone cannot give a DeviceN count, so the stream is wrapped again to reach its
        // dictionary. Exceptions caught here turn into a count of 0.
        try {
            CosObj stream{};
            hft::VqPDEImageGetCosObj(image, &stream);
            CBPCosStream wrapped(nullptr, stream);
            return wrapped.GetDict() ? GetDeviceNComponentCount(*wrapped.GetDict()) : 0;
        } catch (BPLibError) {
        } catch (const CVqException&) {
        }
        return 0;
    }
    const BPPDEReference held = BPPDEReference::Adopt(hft::VqPDEImageGetColorSpace(image));
    const auto space = reinterpret_cast<PDEColorSpace>(held.Get());
    // An Indexed space answers with the components of its base, not with the single index stored
    // per pixel: over DeviceCMYK that is 4.
    if (Is(hft::VqPDEColorSpaceGetName(space), "Indexed"))
        return hft::VqPDEColorSpaceGetBaseNumComps(space);
    return hft::VqPDEColorSpaceGetNumComps(space);
}

}  // namespace ZURID_NS
