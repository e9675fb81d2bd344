/*
 * Turns a buffer of 8-bit samples into an image stream in the document, with a second stream for
 * its alpha where needed. BPImageXObjectFromPixels checks the buffer sizes, packs RGB that is
 * really grey down to one channel, and then has ImageStream write the samples. If a pixel is not
 * fully opaque, ImageStream runs again for the alpha and the result is linked from the image's
 * dictionary.
 */
#include "Libraries/ZURid/Utilities/pdf/BPPixelImage.h"

#include <algorithm>
#include <limits>

#include "core/hft/CVqException.h"
#include "core/hft/VqErrorCodes.h"
#include "core/hft/VqHFTCall.h"

namespace ZURID_NS {

namespace hft = vq::hft;

namespace {

ASAtom Atom(const char* name) { return hft::VqASAtomFromString(name); }

// An indirect stream of bytes, Flate-encoded by the core, with the entries
// of an image of the given size, colour space and depth.
CosObj ImageStream(CosDoc doc, ASInt32 width, ASInt32 height, const char* space, const std::string& bytes)
{
    // Checked before anything is created: the length is passed on as ASInt32, and a larger size
    // would not survive the cast.
    if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<ASInt32>::max()))
        throw CVqException::FromCode(kVqErrBadParameter);
    const CosObj dict = hft::VqCosNewDict(doc, 0, 8);
    hft::VqCosDictPut(dict, Atom("Type"), hft::VqCosNewName(doc, 0, Atom("XObject")));
    hft::VqCosDictPut(dict, Atom("Subtype"), hft::VqCosNewName(doc, 0, Atom("Image")));
    hft::VqCosDictPut(dict, Atom("Width"), hft::VqCosNewInteger(doc, 0, width));
    hft::VqCosDictPut(dict, Atom("Height"), hft::VqCosNewInteger(doc, 0, height));
    hft::VqCosDictPut(dict, Atom("ColorSpace"), hft::VqCosNewName(doc, 0, Atom(space)));
    hft::VqCosDictPut(dict, Atom("BitsPerComponent"), hft::VqCosNewInteger(doc, 0, 8));
    hft::VqCosDictPut(dict, Atom("Filter"), hft::VqCosNewName(doc, 0, Atom("FlateDecode")));
    const auto length = static_cast<ASInt32>(bytes.size());
    const VqASStm stm = hft::VqASMemStmOpen(bytes.data(), length);
    CosObj stream{};
    try {
        stream = hft::VqCosInitializeStream(doc, 1, stm, 0, 1, dict, hft::VqCosNewNull(), length);
    } catch (...) {
        // The memory stream is closed on this way out as well, before the core's error goes on to
        // the caller.
        hft::VqASStmClose(stm);
        throw;
    }
    hft::VqASStmClose(stm);
    return stream;
}

}  // namespace

CosObj BPImageXObjectFromPixels(CosDoc doc, BPPixels& pixels)
{
    // Negative sizes count as 0 and are refused below; cast directly they would become huge. A 2
    // by 3 RGB picture gives n = 6 and needs 18 sample bytes, with 6 alpha bytes or none.
    const std::size_t n = static_cast<std::size_t>(std::max<ASInt32>(pixels.width, 0)) *
                          static_cast<std::size_t>(std::max<ASInt32>(pixels.height, 0));
    if (n == 0 || (pixels.components != 1 && pixels.components != 3) ||
        pixels.samples.size() != n * static_cast<std::size_t>(pixels.components) ||
        (!pixels.alpha.empty() && pixels.alpha.size() != n))
        throw CVqException::FromCode(kVqErrBadParameter);
    if (pixels.components == 3) {
        std::string& s = pixels.samples;
        bool grey = true;
        for (std::size_t i = 0; grey && i < n; ++i)
            grey = s[i * 3] == s[i * 3 + 1] && s[i * 3] == s[i * 3 + 2];
        if (grey) {
            // Packing in place works because the write position never passes the read position: 10
            // 10 10 20 20 20 becomes 10 20 after the resize.
            for (std::size_t i = 0; i < n; ++i)
                s[i] = s[i * 3];
            s.resize(n);
            pixels.components = 1;
        }
    }
    // The cast matters where char is signed: an opaque byte would read as -1 and differ from 255.
    // An empty alpha gives false, hence no mask.
    const bool clear = std::any_of(pixels.alpha.begin(), pixels.alpha.end(),
                                   [](char a) { return static_cast<unsigned char>(a) != 255; });
    const CosObj image = ImageStream(doc, pixels.width, pixels.height,
                                     pixels.components == 1 ? "DeviceGray" : "DeviceRGB", pixels.samples);
    if (clear) {
        const CosObj mask = ImageStream(doc, pixels.width, pixels.height, "DeviceGray", pixels.alpha);
        hft::VqCosDictPut(hft::VqCosStreamDict(image), Atom("SMask"), mask);
    }
    return image;
}

}  // namespace ZURID_NS
