// A composite font's CMap as text is read through it: codes split by the
// code space, codes to CIDs, the predefined CMaps of poppler-data with
// their usecmap chains, and hostile CMaps that must stay harmless.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "syntax/VqPredefinedCMaps.h"

namespace {

using vq::syntax::CodeCidMap;

std::shared_ptr<CodeCidMap> MapOf(const std::string& cmap)
{
    auto map = std::make_shared<CodeCidMap>();
    vq::syntax::ReadCMap(cmap, *map);
    map->Finish();
    return map;
}

int LengthOf(const CodeCidMap& map, const std::string& bytes)
{
    return map.CodeLength(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

// The code space of Shift-JIS: one byte for Roman and half-width kana, two
// for the rest, each byte of a two-byte code in a range of its own.
const char* kShiftJisSpace =
    "4 begincodespacerange <00> <80> <8140> <9FFC> <A0> <DF> <E040> <FCFC> endcodespacerange\n";

TEST(CodeCidMap, CodesSplitByTheCodeSpace)
{
    const auto map = MapOf(kShiftJisSpace);
    struct Case {
        const char* what;
        std::string bytes;
        int length;
    };
    const Case cases[] = {
        {"Roman", "A\x93\xFA", 1},
        {"half-width kana", "\xB6\x41", 1},
        {"a two-byte code", "\x93\xFA" "A", 2},
        // Both bytes within the range's numbers but the second outside its
        // own byte range (0x40 to 0xFC): no code, yet its first byte starts
        // two-byte codes.
        {"a second byte outside its range", "\x82\x20" "A", 2},
        {"a first byte no range holds", "\xFD\x41", 1},
        {"a two-byte code cut off at the end", "\x93", 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LengthOf(*map, c.bytes), c.length) << c.what;
    EXPECT_EQ(LengthOf(*MapOf("no code space"), "AB"), 0);
}

TEST(CodeCidMap, LaterRangesWinAndCidsStayInRange)
{
    const auto map = MapOf(std::string(kShiftJisSpace) +
                           "3 begincidrange <8140> <81FF> 100 <8150> <815F> 500 <20> <7E> 231 endcidrange\n"
                           "1 begincidchar <8155> 900 endcidchar\n"
                           "1 begincidrange <8158> <8170> 65530 endcidrange\n"
                           "1 begincidrange <81F0> <8210> 2000 endcidrange\n");
    struct Case {
        std::uint32_t code;
        int bytes;
        std::uint32_t cid;
    };
    const Case cases[] = {
        {0x8140, 2, 100},   {0x814F, 2, 115},   {0x8150, 2, 500},   {0x8154, 2, 504},
        {0x8155, 2, 900},   {0x8156, 2, 506},   {0x8157, 2, 507},   {0x8158, 2, 65530},
        {0x815D, 2, 65535}, {0x815E, 2, 0},     {0x8171, 2, 149},   {0x81EF, 2, 275},
        {0x81F0, 2, 2000},  {0x8210, 2, 2032},  {0x8211, 2, 0},     {0x41, 1, 264},
        {0x0041, 2, 0},     {0x20, 1, 231},     {0x7F, 1, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(map->Cid(c.code, c.bytes), c.cid) << std::hex << c.code << " of " << c.bytes << " bytes";
}

TEST(CodeCidMap, HostileCMapsStayHarmless)
{
    // Many ranges over the same codes, each a little wider: the last read
    // counts for each code, and finishing takes no quadratic time.
    std::string cmap = "1 begincodespacerange <0000> <FFFF> endcodespacerange\n";
    constexpr int kRanges = 200000;
    for (int i = 0; i < kRanges; ++i) {
        char line[64];
        std::snprintf(line, sizeof line, "1 begincidrange <%04X> <%04X> %d endcidrange\n", 0x4000 - i % 0x4000,
                      0x4000 + i % 0x4000, i % 60000);
        cmap += line;
    }
    // Ranges backwards, codes of five bytes, a code space of no code.
    cmap += "2 begincodespacerange <FF> <00> <0000000000> <FFFFFFFFFF> endcodespacerange\n"
            "1 begincidrange <9000> <8000> 7 endcidrange\n";
    const auto map = MapOf(cmap);
    const int last = kRanges - 1;
    EXPECT_EQ(map->Cid(0x4000, 2), static_cast<std::uint32_t>(last % 60000 + last % 0x4000));
    EXPECT_EQ(map->Cid(0x8500, 2), 0u);
    EXPECT_EQ(LengthOf(*map, "\x12\x34"), 2);
    EXPECT_EQ(LengthOf(*map, std::string(1, '\xFF')), 1);  // only the two-byte range; cut at the end

    // No more code-space ranges are kept than a real CMap has.
    std::string wide;
    for (std::size_t i = 0; i < 10 * CodeCidMap::kMaxCodeSpaceRanges; ++i)
        wide += "1 begincodespacerange <0000> <0001> endcodespacerange\n";
    wide += "1 begincodespacerange <00> <FF> endcodespacerange\n";
    EXPECT_EQ(LengthOf(*MapOf(wide), "AB"), 2) << "the one-byte range past the bound is not kept";
}

TEST(PredefinedCMaps, ReadWithTheirUseCMapChains)
{
    if (!std::filesystem::exists(vq::syntax::CMapResourceFolder() + "/cMap/Adobe-Japan1/90ms-RKSJ-V"))
        GTEST_SKIP() << "needs poppler-data";
    const auto h = vq::syntax::PredefinedCodeCidMap("90ms-RKSJ-H");
    const auto v = vq::syntax::PredefinedCodeCidMap("90ms-RKSJ-V");
    ASSERT_TRUE(h && v);
    EXPECT_EQ(h, vq::syntax::PredefinedCodeCidMap("90ms-RKSJ-H")) << "read once";
    EXPECT_EQ(LengthOf(*h, "A"), 1);
    EXPECT_EQ(LengthOf(*h, "\x93\xFA"), 2);
    EXPECT_EQ(h->Cid(0x93FA, 2), 3284u);  // 日
    EXPECT_EQ(h->Cid(0x41, 1), 264u);
    EXPECT_EQ(h->Cid(0x8141, 2), 634u);  // 、 upright
    // The vertical CMap builds on the horizontal one: its own forms win.
    EXPECT_EQ(v->Cid(0x8141, 2), 7887u);
    EXPECT_EQ(v->Cid(0x93FA, 2), 3284u);
    // A vertical form's CID reads as its plain character for a face to draw
    // (the Unicode table gives the presentation form U+FE11).
    const auto ucs2 = vq::syntax::SharedCidToUcs2("Adobe-Japan1");
    ASSERT_TRUE(ucs2 && ucs2->size() > 7887);
    EXPECT_EQ((*ucs2)[7887], U'\u3001');
    EXPECT_EQ((*ucs2)[3284], U'\u65E5');
    EXPECT_EQ(vq::syntax::SharedCidToUcs2("Adobe-Nothing"), nullptr);
    EXPECT_EQ(vq::syntax::PredefinedCodeCidMap("No-Such-CMap"), nullptr);
    EXPECT_EQ(vq::syntax::PredefinedCodeCidMap("../cidToUnicode/Adobe-Japan1"), nullptr);
}

TEST(PredefinedCMaps, UseCMapCyclesEndAndBadFilesAreNoCMaps)
{
    const std::filesystem::path root = std::filesystem::temp_directory_path() / ("vq-cmaps-" + std::to_string(getpid()));
    std::filesystem::create_directories(root / "cMap" / "Test-Collection");
    const auto write = [&](const std::string& name, const std::string& text) {
        std::ofstream(root / "cMap" / "Test-Collection" / name, std::ios::binary) << text;
    };
    // Each builds on the other; the chain ends at its bound.
    write("Cycle-A", "/Cycle-B usecmap\n1 begincodespacerange <00> <FF> endcodespacerange\n"
                     "1 begincidrange <41> <5A> 10 endcidrange\n");
    write("Cycle-B", "/Cycle-A usecmap\n1 begincidrange <41> <41> 99 endcidrange\n"
                     "1 begincidrange <61> <61> 77 endcidrange\n");
    write("Garbage", std::string("\0\xFF<<<< begincidrange <41> 5 endcidrange [ /usecmap", 50));
    const char* old = std::getenv("VQ_CMAP_RESOURCES");
    const std::string kept = old ? old : "";
    setenv("VQ_CMAP_RESOURCES", root.c_str(), 1);
    const auto cycle = vq::syntax::PredefinedCodeCidMap("Cycle-A");
    const auto garbage = vq::syntax::PredefinedCodeCidMap("Garbage");
    if (old)
        setenv("VQ_CMAP_RESOURCES", kept.c_str(), 1);
    else
        unsetenv("VQ_CMAP_RESOURCES");
    std::filesystem::remove_all(root);
    ASSERT_NE(cycle, nullptr);
    EXPECT_EQ(cycle->Cid(0x41, 1), 10u) << "its own entries win over those it builds on";
    EXPECT_EQ(cycle->Cid(0x61, 1), 77u);
    ASSERT_NE(garbage, nullptr) << "a file of no entries is a CMap that maps nothing";
    EXPECT_FALSE(garbage->HasCids());
    EXPECT_EQ(LengthOf(*garbage, "AB"), 0);
}

}  // namespace
