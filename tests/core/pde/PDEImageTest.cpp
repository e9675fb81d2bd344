// Image, PostScript and generic XObject elements made through their
// services: the stream an image builds, its attributes read back, and the
// arguments refused.

#include <gtest/gtest.h>

#include <string>

#include "core/app/CVqCoreApp.h"
#include "core/hft/VqErrorCodes.h"
#include "core/hft/VqServices.h"
#include "core/pde/CVqPDEImage.h"
#include "core/pde/CVqPDEPS.h"
#include "tests/support/RaisedCode.h"

// Makes elements through the service functions and checks them from both sides: the Cos stream
// they stand for and the attributes they report. Images are built from raw bytes, plain or encoded
// by a filter, and the result is read back through the stream's dictionary or its decoded data.
// Refused calls are run inside RaisedCode, which yields the error code to compare. Each test gets
// a freshly started core, whose scratch document holds the Cos objects the test makes.
extern "C" ASInt32 InitializeApp();
extern "C" ASInt32 TerminateApp();

namespace {

using vqtest::RaisedCode;

ASAtom Atom(const char* name) { return VqASAtomFromString(name); }

class PDEImage_ : public testing::Test {
protected:
    void SetUp() override
    {
        // Ends a core that an earlier test may have left running, so that the start below begins
        // from a clean state.
        TerminateApp();
        ASSERT_EQ(InitializeApp(), 1);
        doc_ = CVqCoreApp::Instance().GetScratchCosDoc();
    }
    void TearDown() override { TerminateApp(); }

    static CosObj DictOf(PDEImage image)
    {
        CosObj stream;
        EXPECT_TRUE(VqPDEImageGetCosObj(image, &stream));
        return VqCosStreamDict(stream);
    }

    // Borrowed from the core: valid from SetUp until TearDown ends the core, and not released
    // here.
    CosDoc doc_ = nullptr;
};

TEST_F(PDEImage_, CreatedImagesWriteTheirAttributesAndData)
{
    PDEImageAttrs attrs{};
    attrs.flags = 0x0C;
    attrs.width = 2;
    attrs.height = 3;
    attrs.bitsPerComponent = 8;
    // Fills three pairs of 0 and 1: even indexes get zero, odd ones get one in fixed point.
    for (int i = 0; i < 6; ++i)
        attrs.decode[i] = (i % 2) * ASFixedOne;
    // 2 * 3 pixels with three samples of one byte each make 18 bytes.
    const std::string data(18, '\x42');
    PDEFilterArray none{};
    PDEImage image = VqPDEImageCreate(&attrs, sizeof attrs, nullptr, 0, nullptr, nullptr, &none, nullptr,
                                      reinterpret_cast<const ASUns8*>(data.data()), 18);
    const CosObj dict = DictOf(image);
    EXPECT_EQ(VqCosArrayLength(VqCosDictGet(dict, Atom("Decode"))), 8);
    EXPECT_EQ(VqCosBooleanValue(VqCosDictGet(dict, Atom("Interpolate"))), 1);
    // With an empty filter list the data are stored as given, so the length equals the input's.
    EXPECT_EQ(VqCosIntegerValue(VqCosDictGet(dict, Atom("Length"))), 18);
    EXPECT_TRUE(VqPDEImageIsCosObj(image));
    // Eight bytes: flags and width only.
    PDEImageAttrs read{};
    // A marker that must survive: the height lies beyond the eight bytes asked for, so the call
    // may not write it.
    read.height = -1;
    ASSERT_TRUE(VqPDEImageGetAttrs(image, &read, 8));
    // The flags given were 0x0C, that is 0x04 and 0x08; the image reports 0x01 in addition.
    EXPECT_EQ(read.flags, 0x01u | 0x04 | 0x08);
    EXPECT_EQ(read.width, 2);
    EXPECT_EQ(read.height, -1);
    ASFixedRect box{};
    // No matrix was passed, so the image covers the unit square, with top above bottom.
    ASSERT_TRUE(image->GetBBox(&box));
    EXPECT_EQ(box.left, 0);
    EXPECT_EQ(box.top, ASFixedOne);
    EXPECT_EQ(box.right, ASFixedOne);
    EXPECT_EQ(box.bottom, 0);
    CosObj obj;
    // The cast satisfies the compiler, but the service looks at the element's real type and
    // refuses an image.
    EXPECT_EQ(RaisedCode([&] { VqPDEXObjectGetCosObj(reinterpret_cast<PDEXObject>(image), &obj); }),
              kVqErrPDEWrongType);
    CVqPDEObject::ReleaseRef(image);

    // A filter named in the list encodes the data; they read back decoded.
    PDEFilterArray hex{1, {{CosObj{}, CosObj{}, Atom("ASCIIHexDecode"), 0}}};
    image = VqPDEImageCreate(&attrs, sizeof attrs, nullptr, 0, nullptr, nullptr, &hex, nullptr,
                             reinterpret_cast<const ASUns8*>(data.data()), 18);
    EXPECT_EQ(VqCosNameValue(VqCosDictGet(DictOf(image), Atom("Filter"))), Atom("ASCIIHexDecode"));
    // The filter was given null parameters, so the entry reads as null.
    EXPECT_EQ(VqCosObjGetType(VqCosDictGet(DictOf(image), Atom("DecodeParms"))), CosNull);
    CosObj stream;
    image->GetCosObj(&stream);
    VqASStm decoded = VqCosStreamOpenStm(stream, 2);
    // The buffer has room for the 36 hex digits of 18 bytes, so data left encoded would show as a
    // longer string rather than be cut to fit.
    std::string back(64, '\0');
    back.resize(VqASStmRead(back.data(), 1, 64, decoded));
    VqASStmClose(decoded);
    EXPECT_EQ(back, data);
    CVqPDEObject::ReleaseRef(image);
}

TEST_F(PDEImage_, RefusedArguments)
{
    // Valid attributes for one pixel, so the refusals below come from the data arguments alone.
    PDEImageAttrs attrs{};
    attrs.width = attrs.height = 1;
    attrs.bitsPerComponent = 8;
    PDEFilterArray none{};
    const ASUns8 byte = 0;
    // Data and length must agree: a length without data is refused, and so is data with a length
    // of zero.
    EXPECT_EQ(RaisedCode([&] {
                  VqPDEImageCreate(&attrs, sizeof attrs, nullptr, 0, nullptr, nullptr, &none, nullptr, nullptr, 1);
              }),
              kVqErrBadParameter);
    EXPECT_EQ(RaisedCode([&] {
                  VqPDEImageCreate(&attrs, sizeof attrs, nullptr, 0, nullptr, nullptr, &none, nullptr, &byte, 0);
              }),
              kVqErrBadParameter);
    const CosObj formDict = VqCosNewDict(doc_, false, 1);
    VqCosDictPut(formDict, Atom("Subtype"), VqCosNewName(doc_, false, Atom("Form")));
    VqASStm stm = VqASMemStmOpen("x", 1);
    const CosObj form = VqCosInitializeStream(doc_, true, stm, 0, false, formDict, VqCosNewNull(), -1);
    // The Cos stream stays usable after its source is closed, as the elements made from it below
    // rely on.
    VqASStmClose(stm);
    // The stream is well formed, but its Subtype is Form, which gives a different code from the
    // null pointer in the next check.
    EXPECT_EQ(RaisedCode([&] { VqPDEImageCreateFromCosObj(&form, nullptr, nullptr, nullptr); }), kVqErrPDEWrongType);
    EXPECT_EQ(RaisedCode([&] { VqPDEImageCreateFromCosObj(nullptr, nullptr, nullptr, nullptr); }),
              kVqErrBadParameter);

    // A generic XObject and a PostScript element keep whatever they were
    // made from, so that content written back still names it.
    PDEXObject xobject = VqPDEXObjectCreate(&form);
    CosObj back;
    ASSERT_TRUE(VqPDEXObjectGetCosObj(xobject, &back));
    EXPECT_TRUE(VqCosObjEqual(back, form));
    CVqPDEObject::ReleaseRef(xobject);
    PDEPS ps = VqPDEPSCreateFromCosObj(&form);
    // The type follows from the function called, not from the stream, whose Subtype is still Form.
    EXPECT_EQ(ps->GetType(), CVqPDEObject::kPostScript);
    ASSERT_TRUE(ps->GetCosObj(&back));
    EXPECT_TRUE(VqCosObjEqual(back, form));
    CVqPDEObject::ReleaseRef(ps);
}

}  // namespace
