// The default graphics state and the colour spaces it names, through
// PDEReadHFT 52 and 64 and PDEWriteHFT 37.

#include <gtest/gtest.h>

#include <cstring>

#include "tests/core/hft/CoreLibrary.h"
#include "tests/core/hft/ReportCapture.h"
#include "tests/support/RaisedCode.h"

namespace {

using namespace vq::hft;
using vqtest::RaisedCode;

using GraphicsStateServices = vqtest::CoreTablesTest;

// The tests call the services directly and compare whole records byte by byte, or the code a call
// raised. Each call for a default state hands over two colour spaces along with the record, so a
// test that fills a record releases both afterwards. AsObject gives the general object handle
// which VqPDERelease takes.
PDEObject AsObject(PDEColorSpace space) { return reinterpret_cast<PDEObject>(space); }

TEST_F(GraphicsStateServices, EveryCallFillsTheWholeRecordWithColourSpacesOfItsOwn)
{
    PDEGState first, second;
    // A byte the service left unwritten would keep 0xAB and fail the memcmp below.
    std::memset(&first, 0xAB, sizeof first);
    std::memset(&second, 0xAB, sizeof second);
    // The size is not what is filled: the record always is, whole.
    VqPDEGStateGetDefault(&first, 4);
    VqPDEGStateGetDefault(&second, sizeof second);

    PDEGState expected{};
    // In 16.16 fixed point these are 1.0, 10.0 and 1.0; every other field outside the two spaces
    // must be zero.
    expected.lineWidth = 0x00010000;
    expected.miterLimit = 0x000A0000;
    expected.flatness = 0x00010000;
    for (PDEGState* g : {&first, &second}) {
        ASSERT_NE(g->fillColorSpec.space, nullptr);
        ASSERT_NE(g->strokeColorSpec.space, nullptr);
        // The handles can't be known beforehand, so they are taken over after the null check.
        expected.fillColorSpec.space = g->fillColorSpec.space;
        expected.strokeColorSpec.space = g->strokeColorSpec.space;
        EXPECT_EQ(std::memcmp(g, &expected, sizeof expected), 0);
    }
    EXPECT_NE(first.fillColorSpec.space, first.strokeColorSpec.space);
    EXPECT_NE(first.fillColorSpec.space, second.fillColorSpec.space);
    EXPECT_NE(first.strokeColorSpec.space, second.strokeColorSpec.space);

    for (PDEGState* g : {&first, &second}) {
        VqPDERelease(AsObject(g->fillColorSpec.space));
        VqPDERelease(AsObject(g->strokeColorSpec.space));
    }
}

TEST_F(GraphicsStateServices, BadInputRaisesBadParameter)
{
    vqtest::ReportCapture capture;
    EXPECT_EQ(RaisedCode([] { VqPDEGStateGetDefault(nullptr, sizeof(PDEGState)); }), 0x40000003);
    EXPECT_EQ(RaisedCode([] { VqPDERelease(nullptr); }), 0x40000003);
    EXPECT_EQ(RaisedCode([] { VqPDEColorSpaceCreateFromName(VqASAtomFromString("CalRGB")); }), 0x40000003);
    // The report text names the service that refused the input.
    EXPECT_TRUE(capture.Saw("Bad input param in function VqPDEColorSpaceCreateFromName.", 0x40000003));
}

}  // namespace
