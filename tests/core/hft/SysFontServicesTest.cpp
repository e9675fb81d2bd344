// System fonts through PDSysFontHFT, with a folder of known fonts installed:
// enumeration, look-up by record, the attributes record, widths, the
// platform description with its bounded face name, and a listed font whose
// file is spoiled before its first use.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/core/hft/CoreLibrary.h"
#include "tests/core/hft/ReportCapture.h"
#include "tests/support/FontFolder.h"
#include "tests/support/RaisedCode.h"

namespace {

using namespace vq::hft;
using vqtest::RaisedCode;

// Runs the system font calls against a private folder of exactly four fonts: three DejaVu faces
// and a Liberation Sans renamed to a long family. The fixture fills the folder and then restarts
// the core library, so the font list is read with those files in place; at the end it removes the
// folder and restarts again. Tests obtain a PDSysFont by name or by enumeration and hand it to the
// calls under test. Refusals are checked twice, by the code raised and by the text that a
// ReportCapture collects while the call runs.
constexpr const char* kLongFamily = "Velto Test Family With A Very Long Name";

class SysFontServices : public vqtest::CoreTablesTest {
protected:
    void SetUp() override
    {
        // The folder must exist before the first Add, and it lives in an optional so that TearDown
        // can destroy it at a chosen moment, before the library starts again.
        folder_.emplace();
        folder_->Add(vqtest::kDejaVuFolder / "DejaVuSans.ttf");
        folder_->Add(vqtest::kDejaVuFolder / "DejaVuSans-BoldOblique.ttf");
        folder_->Add(vqtest::kDejaVuFolder / "DejaVuSansMono.ttf");
        std::string longName = vqtest::ReadFile(vqtest::kLiberationFolder / "LiberationSans-Regular.ttf");
        // The font is renamed in memory and then written as a new file. Its look-up name in the
        // platform data test is the family without its spaces, VeltoTestFamilyWithAVeryLongName.
        vqtest::sfnt::SetNames(longName, kLongFamily, "");
        folder_->Write("long.ttf", longName);
        // This has to come after the last font is written: a file added later would not be in the
        // list that the tests count and search.
        Restart();
    }
    void TearDown() override
    {
        // The folder goes first and the restart second, so the library does not carry a list of
        // deleted files into the next test.
        folder_.reset();
        Restart();
    }
    static void Restart()
    {
        auto& lib = vqtest::CoreLibrary::Get();
        lib.terminate();
        // A failed ASSERT leaves only this function. When SetUp is the caller, GoogleTest then
        // skips the test body, but a test that calls Restart itself runs on after the failure.
        ASSERT_EQ(lib.initialize(), 1);
    }

    static std::vector<PDSysFont> All()
    {
        std::vector<PDSysFont> fonts;
        // The lambda captures nothing, because it must convert to a plain function pointer; the
        // vector therefore travels through the untyped second argument and is cast back inside.
        VqPDEnumSysFonts(
            [](PDSysFont font, void* all) -> ASBool {
                static_cast<std::vector<PDSysFont>*>(all)->push_back(font);
                // A non-zero answer asks for the next font; 0 would end the enumeration here and
                // leave the vector short.
                return 1;
            },
            &fonts);
        return fonts;
    }
    static PDSysFont Named(const char* name)
    {
        // The record is zeroed and only the name is filled in, which is enough because the name
        // flag is the only one passed. A name that matches nothing gives null, so callers assert
        // on the result before using it.
        PDEFontAttributes wanted{};
        wanted.name = VqASAtomFromString(name);
        return PDFindSysFont(&wanted, sizeof wanted, kPDSysFontMatchName);
    }

    // Owns the font files on disk for the length of one test; tests also write spoiled or extra
    // files through it.
    std::optional<vqtest::FontFolder> folder_;
};

TEST_F(SysFontServices, EnumerationVisitsEachFontUntilTheProcedureSaysStop)
{
    // Three files added as they are and long.ttf make four; a font from elsewhere on the machine
    // would raise the count.
    EXPECT_EQ(All().size(), 4u);
    int calls = 0;
    // The procedure answers 0 on its first call, so the enumeration must stop there: its own
    // result is 0 and the counter stays at 1 although four fonts are listed.
    EXPECT_EQ(VqPDEnumSysFonts(
                  [](PDSysFont, void* calls) -> ASBool {
                      ++*static_cast<int*>(calls);
                      return 0;
                  },
                  &calls),
              0);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(RaisedCode([] { VqPDEnumSysFonts(nullptr, nullptr); }), 0x40000003);
}

TEST_F(SysFontServices, TheAttributesRecordFindsItsFontAgain)
{
    const PDSysFont font = Named("DejaVuSans-BoldOblique");
    ASSERT_NE(font, nullptr);
    PDEFontAttributes attrs;
    // Filling the record with 0x5A first makes an unwritten field visible: a word the call skipped
    // would read 0x5A5A and not the 0 or 0xFFFF expected below.
    std::memset(&attrs, 0x5A, sizeof attrs);
    VqPDSysFontGetAttrs(font, &attrs, sizeof attrs);

    EXPECT_EQ(attrs.name, VqASAtomFromString("DejaVuSans-BoldOblique"));
    EXPECT_EQ(attrs.psName, attrs.name);
    EXPECT_EQ(attrs.subtype, VqASAtomFromString("TrueType"));
    EXPECT_EQ(attrs.encoding, VqASAtomFromString("WinAnsiEncoding"));
    EXPECT_EQ(attrs.flags, 32 | 64);
    // The box in whole units per thousand.
    for (ASFixed edge : {attrs.bbox.left, attrs.bbox.top, attrs.bbox.right, attrs.bbox.bottom})
        EXPECT_EQ(edge & 0xFFFF, 0);
    EXPECT_LT(attrs.bbox.left, attrs.bbox.right);
    // The box has its y axis pointing up, so bottom is the smaller number, unlike a screen
    // rectangle.
    EXPECT_LT(attrs.bbox.bottom, attrs.bbox.top);
    EXPECT_EQ(attrs.noVerticalMetrics, 0);
    // Every other byte is 0 but the words at 4, 50, 58, 60, 62 and 72.
    const auto* bytes = reinterpret_cast<const unsigned char*>(&attrs);
    // Reads the record as 16-bit words, low byte first, from byte 28 on. A marked word must be
    // 0xFFFF and an unmarked one 0; the words at 52 and 54 are not compared. The trace gives the
    // offset of a word that fails.
    for (std::size_t at = 28; at < sizeof attrs; at += 2) {
        if (at == 52 || at == 54)
            continue;
        SCOPED_TRACE(at);
        const bool marked = at == 50 || at == 58 || at == 60 || at == 62 || at == 72;
        EXPECT_EQ(bytes[at] | bytes[at + 1] << 8, marked ? 0xFFFF : 0);
    }
    EXPECT_EQ(attrs.reserved, 0xFFFF);

    // The filled record works as a search key without any change, and the search returns the very
    // same handle, not just an equal font.
    EXPECT_EQ(PDFindSysFont(&attrs, sizeof attrs, kPDSysFontMatchName), font);
    EXPECT_EQ(VqPDSysFontGetName(font), attrs.name);
    // No system font is of kind 1; flags without a known bit take the first.
    PDEFontAttributes kindOne = attrs;
    kindOne.noVerticalMetrics = 1;
    EXPECT_EQ(PDFindSysFont(&kindOne, sizeof kindOne, kPDSysFontMatchKind), nullptr);
    // Flags of 2 are accepted, while flags of 0 are refused as a bad parameter in the test further
    // down.
    EXPECT_EQ(PDFindSysFont(&kindOne, sizeof kindOne, 2), All().front());
    PDEFontAttributes tagged{};
    tagged.name = VqASAtomFromString("ABCDEF+DejaVuSans");
    // The subset tag is not stripped before comparing, so this finds nothing even though
    // DejaVuSans itself is installed.
    EXPECT_EQ(PDFindSysFont(&tagged, sizeof tagged, kPDSysFontMatchName), nullptr);
}

TEST_F(SysFontServices, WidthsCrossTheTable)
{
    // The call takes no length, so the buffer must have room for all 256 character codes.
    ASInt16 widths[256] = {};
    VqPDSysFontGetWidths(Named("DejaVuSansMono"), widths);
    EXPECT_EQ(widths['M'], 602);
    EXPECT_EQ(widths['i'], 602);
    VqPDSysFontGetWidths(Named("DejaVuSans"), widths);
    // 569 * 1000 / 2048 is 277.8, so rounding to nearest would give 278; the expected 277 pins
    // down truncation.
    EXPECT_EQ(widths['i'], 277);  // 569 units of 2048, toward zero
}

TEST_F(SysFontServices, BadParametersAreRefusedWithTheirTexts)
{
    const PDSysFont font = Named("DejaVuSans");
    ASSERT_NE(font, nullptr);
    PDEFontAttributes attrs{};
    ASInt16 widths[256];
    // An address that is no system font is refused without being read.
    const auto stranger = reinterpret_cast<PDSysFont>(&attrs);
    // A real document and a real font path are needed so that each of the show chars rows below
    // fails for its one bad argument and not for another.
    const CosDoc doc = VqCosDocCreate(0);
    const std::string face = (vqtest::kDejaVuFolder / "DejaVuSans.ttf").string();
    const ASUns32 chars[1] = {'A'};
    // One past 0x10FFFF, the last Unicode code point.
    const ASUns32 beyond[1] = {0x110000};
    ASUns16 glyphs[1];
    ASInt16 shown[1];
    struct Case {
        const char* name;
        std::function<void()> call;
        const char* text;
    };
    // Each row spoils a single argument and keeps the others valid. The calls are lambdas over the
    // locals above, so those must outlive the loop. The wording differs on purpose of the check:
    // PDFindSysFont reports "Bad input param", the others "Bad parameter".
    const Case cases[] = {
        {"find: no record", [&] { PDFindSysFont(nullptr, sizeof attrs, 1); },
         "Bad input param in function PDFindSysFont."},
        {"find: wrong size", [&] { PDFindSysFont(&attrs, sizeof attrs - 1, 1); },
         "Bad input param in function PDFindSysFont."},
        {"find: no flags", [&] { PDFindSysFont(&attrs, sizeof attrs, 0); },
         "Bad input param in function PDFindSysFont."},
        {"attributes: wrong size", [&] { VqPDSysFontGetAttrs(font, &attrs, 83); },
         "Bad parameter in function VqPDSysFontGetAttrs."},
        {"attributes: no record", [&] { VqPDSysFontGetAttrs(font, nullptr, sizeof attrs); },
         "Bad parameter in function VqPDSysFontGetAttrs."},
        {"attributes: stranger", [&] { VqPDSysFontGetAttrs(stranger, &attrs, sizeof attrs); },
         "Bad parameter in function VqPDSysFontGetAttrs."},
        {"widths: no buffer", [&] { VqPDSysFontGetWidths(font, nullptr); },
         "Bad parameter in function VqPDSysFontGetWidths."},
        {"widths: no font", [&] { VqPDSysFontGetWidths(nullptr, widths); },
         "Bad parameter in function VqPDSysFontGetWidths."},
        {"name: no font", [&] { VqPDSysFontGetName(nullptr); }, "Bad parameter in function VqPDSysFontGetName."},
        {"name: stranger", [&] { VqPDSysFontGetName(stranger); }, "Bad parameter in function VqPDSysFontGetName."},
        {"platform data: no font", [&] { VqPDSysFontAcquirePlatformData(nullptr); },
         "Bad parameter in function VqPDSysFontAcquirePlatformData."},
        {"release: no record", [&] { VqPDSysFontReleasePlatformData(nullptr); },
         "Bad parameter in function VqPDSysFontReleasePlatformData."},
        {"show chars: no document", [&] { VqPDSysFontShowChars(nullptr, face.c_str(), CosObj{}, chars, 1, glyphs, shown); },
         "Bad parameter in function VqPDSysFontShowChars."},
        {"show chars: no path", [&] { VqPDSysFontShowChars(doc, "", CosObj{}, chars, 1, glyphs, shown); },
         "Bad parameter in function VqPDSysFontShowChars."},
        {"show chars: negative count", [&] { VqPDSysFontShowChars(doc, face.c_str(), CosObj{}, chars, -1, glyphs, shown); },
         "Bad parameter in function VqPDSysFontShowChars."},
        {"show chars: beyond Unicode", [&] { VqPDSysFontShowChars(doc, face.c_str(), CosObj{}, beyond, 1, glyphs, shown); },
         "Bad parameter in function VqPDSysFontShowChars."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new capture for each row keeps a report from an earlier row from satisfying this one.
        // It has to exist before the call, since it only sees reports made while it is installed.
        vqtest::ReportCapture reports;
        EXPECT_EQ(RaisedCode(c.call), 0x40000003);
        EXPECT_TRUE(reports.Saw(c.text, 0x40000003));
    }
    VqCosDocClose(doc);
}

// The composite font that shows characters another font lacks: a glyph
// and width for each, glyph 0 for one the face lacks, the same font grown
// by a later call; a file that is no font, or whose licence forbids
// embedding, is refused.
TEST_F(SysFontServices, AnInstalledFaceShowsCharactersThroughAGrowingCompositeFont)
{
    const CosDoc doc = VqCosDocCreate(0);
    const std::string face = (vqtest::kDejaVuFolder / "DejaVuSans.ttf").string();
    const ASUns32 first[2] = {0x3A9, 0xE000F};  // Omega, and a character DejaVu Sans lacks
    ASUns16 glyphs[2] = {};
    ASInt16 widths[2] = {};
    // A null CosObj as the font asks for a new composite font; passing an existing one, as the
    // second call does, extends it.
    const CosObj font = VqPDSysFontShowChars(doc, face.c_str(), CosObj{}, first, 2, glyphs, widths);
    ASSERT_EQ(VqCosObjGetType(font), CosDict);
    EXPECT_NE(glyphs[0], 0);
    EXPECT_GT(widths[0], 300);
    // A character the face lacks is no error: the call succeeds and answers glyph 0 in that
    // position, next to the real glyph for Omega.
    EXPECT_EQ(glyphs[1], 0);
    const ASUns32 second[1] = {0x3C0};  // pi
    ASUns16 more[1] = {};
    ASInt16 moreWidths[1] = {};
    // Gives the BaseFont name as a string, or an empty string when the entry is missing or not a
    // name.
    auto nameOf = [](CosObj dict) {
        const CosObj name = VqCosDictGet(dict, VqASAtomFromString("BaseFont"));
        return VqCosObjGetType(name) == CosName ? std::string(VqASAtomGetString(VqCosNameValue(name))) : "";
    };
    // The name must be read now, because the next call changes this same dictionary and the old
    // name is then gone.
    const std::string before = nameOf(font);
    const CosObj grown = VqPDSysFontShowChars(doc, face.c_str(), font, second, 1, more, moreWidths);
    // Equal object IDs show that the font was extended in place, so content that already refers to
    // it stays valid.
    EXPECT_EQ(VqCosObjGetID(grown), VqCosObjGetID(font));
    EXPECT_NE(more[0], 0);
    // Its subset's tag follows its glyphs: grown, it is named anew, its
    // descendant and descriptor with it; the same glyphs in another
    // document have the same name, others another.
    const std::string after = nameOf(font);
    // The first six characters are the subset tag, which leaves "+DejaVuSans". A name shorter than
    // six characters would make substr throw instead of failing the comparison.
    EXPECT_EQ(before.substr(6), "+DejaVuSans");
    EXPECT_EQ(after.substr(6), "+DejaVuSans");
    EXPECT_NE(after, before);
    const CosObj descendant = VqCosArrayGet(VqCosDictGet(font, VqASAtomFromString("DescendantFonts")), 0);
    EXPECT_EQ(nameOf(descendant), after);
    const CosObj fontName =
        VqCosDictGet(VqCosDictGet(descendant, VqASAtomFromString("FontDescriptor")), VqASAtomFromString("FontName"));
    EXPECT_EQ(std::string(VqASAtomGetString(VqCosNameValue(fontName))), after);
    const CosDoc other = VqCosDocCreate(0);
    // The same two characters in the opposite order, and without the one that has no glyph. The
    // name must still match, so neither the order of requests nor a missing character affects the
    // tag.
    const ASUns32 both[2] = {0x3C0, 0x3A9};
    ASUns16 otherGlyphs[2] = {};
    ASInt16 otherWidths[2] = {};
    EXPECT_EQ(nameOf(VqPDSysFontShowChars(other, face.c_str(), CosObj{}, both, 2, otherGlyphs, otherWidths)), after);
    // With pi alone the glyph set is smaller and the name differs. This call also writes into more
    // again, and the check of W below reads that value.
    EXPECT_NE(nameOf(VqPDSysFontShowChars(other, face.c_str(), CosObj{}, second, 1, more, moreWidths)), after);
    VqCosDocClose(other);
    // W lists both glyphs shown, each as a run of its own or together.
    const CosObj cid = VqCosArrayGet(VqCosDictGet(font, VqASAtomFromString("DescendantFonts")), 0);
    const CosObj w = VqCosDictGet(cid, VqASAtomFromString("W"));
    std::vector<ASInt32> listed;
    // W is read as pairs of a first glyph number and an array of widths for consecutive glyphs: 10
    // [600 500] lists glyphs 10 and 11. The other form that PDF allows, a range with one width, is
    // not handled here.
    for (ASInt32 i = 0; i + 1 < VqCosArrayLength(w); i += 2)
        for (ASInt32 k = 0; k < VqCosArrayLength(VqCosArrayGet(w, i + 1)); ++k)
            listed.push_back(VqCosIntegerValue(VqCosArrayGet(w, i)) + k);
    // Only Omega and pi are listed; glyph 0, answered for the missing character, gets no entry.
    EXPECT_EQ(listed.size(), 2u);
    EXPECT_NE(std::find(listed.begin(), listed.end(), glyphs[0]), listed.end());
    EXPECT_NE(std::find(listed.begin(), listed.end(), more[0]), listed.end());

    std::string restricted = vqtest::ReadFile(vqtest::kDejaVuFolder / "DejaVuSans.ttf");
    vqtest::sfnt::SetFsType(restricted, 0x0002);
    // No restart is needed for these two files, because VqPDSysFontShowChars takes a path and does
    // not go through the list of installed fonts.
    const std::string restrictedPath = folder_->Write("restricted.ttf", restricted).string();
    const std::string notFontPath = folder_->Write("not-a-font.ttf", "plain text, no font").string();
    for (const std::string& path : {restrictedPath, notFontPath}) {
        SCOPED_TRACE(path);
        vqtest::ReportCapture reports;
        // Only the fact that something is raised is checked, since the two files are refused for
        // different reasons.
        EXPECT_NE(RaisedCode([&] { VqPDSysFontShowChars(doc, path.c_str(), CosObj{}, second, 1, more, moreWidths); }),
                  0);
    }
    VqCosDocClose(doc);
}

TEST_F(SysFontServices, PlatformDataDescribesTheInstalledFace)
{
    struct Case {
        const char* font;
        const char* faceName;
        ASInt32 weight;
        ASUns8 italic;
        ASUns8 pitch;
    };
    // Italic is expected as 0xFF and not 1, and the pitch is 1 for the fixed-width face and 2 for
    // the others. The long family has 39 characters, of which the first 31 remain.
    const Case cases[] = {
        {"DejaVuSans-BoldOblique", "DejaVu Sans", 700, 0xFF, 2},
        {"DejaVuSansMono", "DejaVu Sans Mono", 400, 0, 1},
        // The face-name field holds 31 bytes and its zero.
        {"VeltoTestFamilyWithAVeryLongName", "Velto Test Family With A Very L", 400, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.font);
        const PDSysFont font = Named(c.font);
        ASSERT_NE(font, nullptr);
        PDSysFontPlatData* data = VqPDSysFontAcquirePlatformData(font);
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(data->size, sizeof(PDSysFontPlatData));
        ASSERT_NE(data->lf, nullptr);
        const VqLOGFONTA& lf = *data->lf;
        // The length is bounded by the field, so a name written without its closing zero would
        // fail the comparison instead of reading on into other memory.
        EXPECT_EQ(std::string(lf.lfFaceName, strnlen(lf.lfFaceName, sizeof lf.lfFaceName)), c.faceName);
        EXPECT_EQ(lf.lfWeight, c.weight);
        EXPECT_EQ(lf.lfItalic, c.italic);
        // The system's description of the face replaced the default
        // character set.
        EXPECT_EQ(lf.lfCharSet, 0);
        EXPECT_EQ(lf.lfPitchAndFamily, c.pitch);
        ASSERT_NE(data->fontPath, nullptr);
        EXPECT_EQ(data->fontPath2, nullptr);
        char* shown = VqASFileSysDisplayStringFromPath(nullptr, data->fontPath);
        ASSERT_NE(shown, nullptr);
        // rfind with position 0 tests for a prefix: the path must lie in the test's own folder,
        // not at another installed copy of the same face.
        EXPECT_EQ(std::string(shown).rfind(folder_->fonts().string(), 0), 0u) << shown;
        // The display string is a separate allocation for the caller to free, while the paths and
        // the font description go back with the record through its own release call.
        VqASMemFree(shown);
        VqPDSysFontReleasePlatformData(data);
    }
}

// The list comes from the font configuration's index and a font's file is
// opened only when first needed, so a file removed or spoiled after the
// list was read shows there: every use that needs the file is refused with
// an error, and again on each later try, never with a crash or another
// font's metrics; what the list itself knows still answers.
TEST_F(SysFontServices, AListedFontWhoseFileIsSpoiledIsRefusedAtItsFirstUse)
{
    constexpr ASErrorCode kBadFont = 0x40030001;
    const std::string mono = (folder_->fonts() / "DejaVuSansMono.ttf").string();
    std::string noMap = vqtest::ReadFile(vqtest::kDejaVuFolder / "DejaVuSansMono.ttf");
    vqtest::sfnt::MakeWithoutCharacterMap(noMap);
    const std::string unreadable = "cannot be read or has no Unicode or symbol character map";
    struct Case {
        const char* name;
        std::function<void()> spoil;
        std::string why;
    };
    // The first three rows leave no usable font at the path. The last leaves a perfectly good one,
    // so it can be caught only by comparing the font found with the font listed.
    const Case cases[] = {
        {"removed", [&] { std::filesystem::remove(mono); }, unreadable},
        {"no font any more", [&] { folder_->Write("DejaVuSansMono.ttf", "not a font program"); }, unreadable},
        {"without a character map", [&] { folder_->Write("DejaVuSansMono.ttf", noMap); }, unreadable},
        {"another font under its file name",
         [&] { folder_->Copy(vqtest::kDejaVuFolder / "DejaVuSans.ttf", "DejaVuSansMono.ttf"); },
         "is not the font listed under its name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Puts the good file back over what the previous row left, and the restart then begins
        // with a fresh list in which the font has not yet been refused.
        folder_->Add(vqtest::kDejaVuFolder / "DejaVuSansMono.ttf");
        Restart();
        const PDSysFont font = Named("DejaVuSansMono");
        ASSERT_NE(font, nullptr);
        // The file is spoiled only after the list has been read and the font looked up; done
        // earlier, the list would be built from the spoiled file.
        c.spoil();

        vqtest::ReportCapture reports;
        ASInt16 widths[256] = {};
        EXPECT_EQ(RaisedCode([&] { VqPDSysFontGetWidths(font, widths); }), kBadFont);
        // The first use reports the actual reason, so the order of the calls matters: widths come
        // first here, and the later calls get the shorter "was refused before" text.
        EXPECT_TRUE(reports.Saw("Cannot open PDSysFont, due font '" + mono + "' " + c.why + ".", kBadFont));
        PDEFontAttributes attrs{};
        EXPECT_EQ(RaisedCode([&] { VqPDSysFontGetAttrs(font, &attrs, sizeof attrs); }), kBadFont);
        EXPECT_EQ(RaisedCode([&] { PDEFontCreateFromSysFont(font); }), kBadFont);
        EXPECT_TRUE(reports.Saw("Cannot open PDSysFont, due font '" + mono + "' was refused before.", kBadFont));

        // From here on the answers come from the list, not the file. Even in the row where
        // DejaVuSans lies at the path, the face name is still "DejaVu Sans Mono".
        EXPECT_STREQ(VqASAtomGetString(VqPDSysFontGetName(font)), "DejaVuSansMono");
        EXPECT_EQ(Named("DejaVuSansMono"), font);
        PDSysFontPlatData* data = VqPDSysFontAcquirePlatformData(font);
        ASSERT_NE(data, nullptr);
        ASSERT_NE(data->lf, nullptr);
        EXPECT_STREQ(data->lf->lfFaceName, "DejaVu Sans Mono");
        VqPDSysFontReleasePlatformData(data);
    }
}

}  // namespace
