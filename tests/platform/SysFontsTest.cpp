// The installed fonts as fontconfig lists them from a folder the test sets
// up, the description of an installed face, and the embedding of a font file
// under its OS/2 permission bits.

#include "platform/sys/VqSysFonts.h"

#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <unordered_set>
#include <vector>

#include "tests/support/FontFolder.h"

namespace {

using vq::sys::EmbedFontFile;
using vq::sys::EmbedFontResult;
using vqtest::FontFolder;
namespace sfnt = vqtest::sfnt;

// Reads the file anew on each call, so a test can patch the returned bytes without changing the
// font on disk or another case's copy.
std::string DejaVuSans() { return vqtest::ReadFile(vqtest::kDejaVuFolder / "DejaVuSans.ttf"); }

TEST(SysFonts, TheConfiguredFolderIsWhatIsInstalled)
{
    FontFolder folder;
    const auto sans = folder.Add(vqtest::kDejaVuFolder / "DejaVuSans.ttf");
    const auto serif = folder.Add(vqtest::kLiberationFolder / "LiberationSerif-Regular.ttf");
    // A file that is no font sits beside the two fonts, so the listing has to go by content: the
    // expected list holds two paths, not three.
    folder.Write("notes.txt", "not a font");

    std::vector<std::string> files;
    ASSERT_TRUE(vq::sys::InstalledFontFiles(files));
    // Only membership matters here, so both lists are sorted; the order of the listing has its own
    // test below. Vectors rather than sets are compared, so a path listed twice would fail.
    std::sort(files.begin(), files.end());
    std::vector<std::string> expected = {sans.string(), serif.string()};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(files, expected);
}

// fontconfig orders a listing by the fields it is asked for. The installed
// files keep the order the object tool's font box has always shown them in:
// that of a listing of file, index, family, PostScript name, weight, slant,
// spacing and coverage, each file where it first appears. Here on the
// machine's own fonts, which are many enough for another set of fields to
// give another order.
TEST(SysFonts, TheFilesKeepTheOrderTheFontListHasAlwaysShown)
{
    // A configuration loaded apart from the one the tested code uses, so the expectation is worked
    // out independently. The caller owns it, like the pattern, the object set and the font set
    // below, and each is destroyed by its own call.
    FcConfig* config = FcInitLoadConfigAndFonts();
    ASSERT_NE(config, nullptr);
    // A pattern with no properties matches every font, so the listing is not narrowed.
    FcPattern* any = FcPatternCreate();
    // The field names are variadic arguments and the null ends them; without it fontconfig would
    // read past the last one.
    FcObjectSet* fields = FcObjectSetBuild(FC_FILE, FC_INDEX, FC_FAMILY, FC_POSTSCRIPT_NAME, FC_WEIGHT, FC_SLANT,
                                           FC_SPACING, FC_CHARSET, nullptr);
    FcFontSet* listed = FcFontList(config, any, fields);
    ASSERT_NE(listed, nullptr);
    std::vector<std::string> expected;
    std::unordered_set<std::string> seen;
    for (int i = 0; i < listed->nfont; ++i) {
        FcChar8* file = nullptr;
        // The string returned belongs to the pattern, so it is copied and not freed. The insert
        // reports true only for a path not met before: faces listed from files A, B, A leave A, B,
        // each at its first place.
        if (FcPatternGetString(listed->fonts[i], FC_FILE, 0, &file) == FcResultMatch && file &&
            seen.insert(reinterpret_cast<const char*>(file)).second)
            expected.emplace_back(reinterpret_cast<const char*>(file));
    }
    FcFontSetDestroy(listed);
    FcObjectSetDestroy(fields);
    FcPatternDestroy(any);
    FcConfigDestroy(config);

    std::vector<std::string> files;
    ASSERT_TRUE(vq::sys::InstalledFontFiles(files));
    // Compared unsorted, since the order itself is what is tested.
    EXPECT_EQ(files, expected);
    std::vector<vq::sys::InstalledFace> faces;
    ASSERT_TRUE(vq::sys::InstalledFaces(faces));
    std::vector<std::string> facePaths;
    for (const auto& face : faces)
        facePaths.push_back(face.path);
    // The same list serves for the faces, so InstalledFaces has to give one entry for each file
    // and in the same order.
    EXPECT_EQ(facePaths, expected);
}

TEST(SysFonts, AFaceIsDescribedByFamilyWeightAndSlant)
{
    FontFolder folder;
    folder.Add(vqtest::kDejaVuFolder / "DejaVuSans.ttf");
    folder.Add(vqtest::kDejaVuFolder / "DejaVuSans-BoldOblique.ttf");
    folder.Add(vqtest::kDejaVuFolder / "DejaVuSansMono.ttf");

    // The weight and slant are both the wish and, when a face is found, the expected description.
    // The last field is not read in rows where found is false.
    struct Case {
        const char* name;
        const char* family;
        int weight;
        bool italic;
        bool found;
        bool fixedPitch;
    };
    const Case cases[] = {
        {"regular", "DejaVu Sans", 400, false, true, false},
        {"bold oblique", "DejaVu Sans", 700, true, true, false},
        {"bold upright is not installed", "DejaVu Sans", 700, false, false, false},
        {"monospaced", "DejaVu Sans Mono", 400, false, true, true},
        {"family names match whole", "DejaVu", 400, false, false, false},
        {"unknown family", "Velto Sans", 400, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vq::sys::InstalledFaceDescription face;
        // A face must meet the whole wish. The folder holds a regular and a bold oblique DejaVu
        // Sans, so 700 upright fails although each of the two matches it in part.
        ASSERT_EQ(vq::sys::DescribeInstalledFace(c.family, c.weight, c.italic, face), c.found);
        if (!c.found)
            continue;
        EXPECT_EQ(face.weight, c.weight);
        EXPECT_EQ(face.italic, c.italic);
        EXPECT_EQ(face.fixedPitch, c.fixedPitch);
        EXPECT_FALSE(face.symbolCharset);
    }
}

TEST(SysFonts, AFontAddedOrRemovedIsSeenAtTheNextListing)
{
    FontFolder folder;
    const auto sans = folder.Add(vqtest::kDejaVuFolder / "DejaVuSans.ttf");
    std::vector<std::string> files;
    ASSERT_TRUE(vq::sys::InstalledFontFiles(files));
    EXPECT_EQ(files, std::vector<std::string>{sans.string()});
    const auto mono = folder.Add(vqtest::kLiberationFolder / "LiberationMono-Regular.ttf");
    // The vector still holds the first listing. The call has to replace its contents: appending
    // would give 1 + 2 = 3 paths where two are expected.
    ASSERT_TRUE(vq::sys::InstalledFontFiles(files));
    std::sort(files.begin(), files.end());
    std::vector<std::string> both = {sans.string(), mono.string()};
    std::sort(both.begin(), both.end());
    EXPECT_EQ(files, both);
    // The file is deleted behind the fixture's back, so the next listing must notice the change in
    // the folder itself.
    std::filesystem::remove(sans);
    ASSERT_TRUE(vq::sys::InstalledFontFiles(files));
    EXPECT_EQ(files, std::vector<std::string>{mono.string()});
}

TEST(SysFonts, TheFacesNearestToAFontThatHaveACharacterComeFirst)
{
    FontFolder folder;
    // DejaVu Sans and, below, Liberation Serif are in no expectation. They are installed so that a
    // wrong choice is possible.
    const std::string dejaVuSans = folder.Add(vqtest::kDejaVuFolder / "DejaVuSans.ttf").string();
    const std::string dejaVuMono = folder.Add(vqtest::kDejaVuFolder / "DejaVuSansMono.ttf").string();
    const std::string mono = folder.Add(vqtest::kLiberationFolder / "LiberationMono-Regular.ttf").string();
    const std::string monoBold = folder.Add(vqtest::kLiberationFolder / "LiberationMono-Bold.ttf").string();
    const std::string serif = folder.Add(vqtest::kLiberationFolder / "LiberationSerif-Regular.ttf").string();
    // An empty first means that the row does not fix which face leads, only that there is one.
    struct Case {
        const char* name;
        vq::sys::FaceWish wish;
        char32_t ch;
        std::string first;
    };
    const Case cases[] = {
        {"the face of the PostScript name", {"LiberationMono-Bold", true, false, true, false}, 'w', monoBold},
        {"the family's face of the weight", {"LiberationMono", false, false, true, false}, 'w', mono},
        {"a bold wish in the family's name", {"LiberationMono,Bold", true, false, true, false}, 'w', monoBold},
        {"an unknown monospaced family", {"CourierStd", false, false, true, false}, 'w', ""},
        {"a character the family lacks", {"LiberationMono", false, false, true, false}, 0x2200, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> paths;
        // The wish carries a PostScript style name, not a fontconfig family, so "LiberationMono"
        // has to find the family Liberation Mono, and a style after a comma must not spoil the
        // family's name.
        ASSERT_TRUE(vq::sys::NearestInstalledFaces(c.wish, c.ch, paths));
        ASSERT_FALSE(paths.empty());
        if (!c.first.empty()) {
            EXPECT_EQ(paths.front(), c.first);
        }
        // Each face once, and only faces that have the character.
        std::vector<std::string> sorted = paths;
        // std::unique drops only neighbouring repeats, so it needs sorted input. A copy is sorted
        // because the order of paths is the answer being tested. When nothing is dropped, unique
        // returns the end.
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(std::unique(sorted.begin(), sorted.end()), sorted.end());
        if (c.ch == 0x2200) {
            EXPECT_EQ(std::count(paths.begin(), paths.end(), mono), 0);
        }
    }
    // A monospaced font nobody has stands in for by a monospaced face.
    std::vector<std::string> paths;
    ASSERT_TRUE(vq::sys::NearestInstalledFaces({"CourierStd", false, false, true, false}, 'w', paths));
    // The list is not empty at this point: the row for an unknown monospaced family made the same
    // query, and its assertion would have left the test.
    EXPECT_TRUE(paths.front() == mono || paths.front() == dejaVuMono) << paths.front();
    // No face has it: nothing.
    ASSERT_TRUE(vq::sys::NearestInstalledFaces({"LiberationMono", false, false, true, false}, 0xE000F, paths));
    // Finding nothing is a success with an empty list. The vector held the previous answer, so
    // this also shows that it is cleared.
    EXPECT_TRUE(paths.empty());
    (void)dejaVuSans;
    (void)serif;
}

// The machine's fonts are listed from their folders alone, but what stands
// in for a font nobody has follows the whole configuration's rules: for
// Helvetica, the face fontconfig itself would choose.
TEST(SysFonts, OnTheMachinesOwnFontsTheNearestFaceFollowsTheConfigurationsRules)
{
    // No FontFolder is made in this test, so the machine's own configuration and fonts apply on
    // both sides.
    FcConfig* config = FcInitLoadConfigAndFonts();
    ASSERT_NE(config, nullptr);
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("Helvetica:weight=regular:slant=roman"));
    // Fontconfig requires both substitutions before a match: the first applies the configuration's
    // aliases and rules, the second fills in the properties still unset. Without them the match
    // would not follow the rules under test.
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(config, pattern, &result);
    ASSERT_NE(match, nullptr);
    FcChar8* file = nullptr;
    ASSERT_EQ(FcPatternGetString(match, FC_FILE, 0, &file), FcResultMatch);
    // The string lives inside the match, so it is copied before the match is destroyed.
    const std::string expected = reinterpret_cast<const char*>(file);
    FcPatternDestroy(match);
    FcPatternDestroy(pattern);
    FcConfigDestroy(config);

    std::vector<std::string> paths;
    ASSERT_TRUE(vq::sys::NearestInstalledFaces({"Helvetica", false, false, false, false}, 'w', paths));
    ASSERT_FALSE(paths.empty());
    EXPECT_EQ(paths.front(), expected);
}

// A font that says nothing of its kind (TeX's subsets are flagged symbolic
// alone) stands in by its family's aliases, as fontconfig orders them: for
// Nimbus Roman its metric twin, not whatever sans face comes first.
TEST(SysFonts, AFontOfNoStatedKindStandsInByItsFamilysAliases)
{
    // Gives the first path ending in ".ttf", or an empty string. The length test comes first
    // because size() - 4 is unsigned and would wrap for a shorter path. For "/a/b.ttf", 8
    // characters long, the comparison starts at 4. Both orders go through it, so fonts in other
    // formats do not affect the result.
    const auto firstTrueType = [](const std::vector<std::string>& paths) {
        for (const std::string& p : paths)
            if (p.size() > 4 && p.compare(p.size() - 4, 4, ".ttf") == 0)
                return p;
        return std::string();
    };
    FcConfig* config = FcInitLoadConfigAndFonts();
    ASSERT_NE(config, nullptr);
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("Nimbus Roman:weight=regular:slant=roman"));
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    // FcFalse turns trimming off; with it on, fontconfig would drop fonts that add no characters
    // to those before them, and the first TrueType file could be missing from the order.
    FcFontSet* sorted = FcFontSort(config, pattern, FcFalse, nullptr, &result);
    ASSERT_NE(sorted, nullptr);
    std::vector<std::string> order;
    for (int i = 0; i < sorted->nfont; ++i) {
        FcChar8* file = nullptr;
        if (FcPatternGetString(sorted->fonts[i], FC_FILE, 0, &file) == FcResultMatch)
            order.emplace_back(reinterpret_cast<const char*>(file));
    }
    FcFontSetDestroy(sorted);
    FcPatternDestroy(pattern);
    FcConfigDestroy(config);
    const std::string expected = firstTrueType(order);
    // With no TrueType file on the machine both sides would be empty and the comparison below
    // would pass without testing anything.
    ASSERT_FALSE(expected.empty());

    std::vector<std::string> paths;
    // All four flags are false, so the name alone has to lead to the aliases of the family that
    // the pattern above spells "Nimbus Roman".
    ASSERT_TRUE(vq::sys::NearestInstalledFaces({"NimbusRoman-Regular", false, false, false, false}, 'm', paths));
    EXPECT_EQ(firstTrueType(paths), expected);
}

TEST(SysFonts, EmbeddingHandsBackTheFileUnlessItsPermissionForbids)
{
    vqtest::TempDir dir;
    // fsType is a set of bits, and the rows mix them: 0x0108 is editable (0x0008) with no
    // subsetting (0x0100) and passes, while 0x0102 is restricted (0x0002) with the same 0x0100 and
    // is refused. A comparison with whole values would miss the mixed ones.
    struct Case {
        const char* name;
        std::uint16_t fsType;
        EmbedFontResult result;
    };
    const Case cases[] = {
        {"installable", 0x0000, EmbedFontResult::kOk},
        {"preview and print", 0x0004, EmbedFontResult::kOk},
        {"editable", 0x0008, EmbedFontResult::kOk},
        {"editable, no subsetting: the whole file goes", 0x0108, EmbedFontResult::kOk},
        {"restricted licence", 0x0002, EmbedFontResult::kNotEmbeddable},
        {"bitmaps only", 0x0200, EmbedFontResult::kNotEmbeddable},
        {"restricted with other bits", 0x0102, EmbedFontResult::kNotEmbeddable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row patches a fresh copy, so no permission bit carries over from the row before.
        std::string font = DejaVuSans();
        sfnt::SetFsType(font, c.fsType);
        const auto path = dir.write("font.ttf", font);
        // Starts with three bytes of old content, so the checks show that success replaces it and
        // refusal clears it.
        vq::sys::FontFileBytes bytes(std::vector<std::uint8_t>{1, 2, 3});
        ASSERT_EQ(EmbedFontFile(path.c_str(), bytes), c.result);
        if (c.result == EmbedFontResult::kOk) {
            // The bytes are the file's as it was read, whatever becomes of
            // the file afterwards (an update replaces it).
            std::filesystem::remove(path);
            dir.write("font.ttf", "another file");
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()), font);
        } else {
            EXPECT_TRUE(bytes.empty());
        }
    }
}

TEST(SysFonts, EmbeddingRefusesWhatIsNoSingleTrueTypeFace)
{
    vqtest::TempDir dir;
    std::string collection = DejaVuSans();
    // A collection starts with the tag "ttcf" where a single face has its version. The rest is
    // still a whole font, so the refusal can rest on the first four bytes alone.
    collection.replace(0, 4, "ttcf");
    std::string noOutlines = DejaVuSans();
    // Renames the outline table in the font's directory. The new tag is also four bytes long, so
    // every offset stays right and the font lacks nothing but "glyf".
    noOutlines.replace(sfnt::DirectoryEntry(noOutlines, "glyf"), 4, "glyX");
    struct Case {
        const char* name;
        std::string path;
        EmbedFontResult result;
    };
    // The files are written while this table is initialised, so they all exist before the loop
    // starts.
    const Case cases[] = {
        {"missing file", (dir.path() / "missing.ttf").string(), EmbedFontResult::kCannotRead},
        {"folder", dir.str(), EmbedFontResult::kCannotRead},
        {"empty path", "", EmbedFontResult::kCannotRead},
        {"text file", dir.write("text.ttf", "this is no font program").string(), EmbedFontResult::kNotTrueType},
        {"collection", dir.write("c.ttc", collection).string(), EmbedFontResult::kNotTrueType},
        {"no TrueType outlines", dir.write("n.ttf", noOutlines).string(), EmbedFontResult::kNotTrueType},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vq::sys::FontFileBytes bytes;
        EXPECT_EQ(EmbedFontFile(c.path.c_str(), bytes), c.result);
        EXPECT_TRUE(bytes.empty());
    }
    vq::sys::FontFileBytes bytes;
    // A null path is answered like an empty one, as a file that cannot be read.
    EXPECT_EQ(EmbedFontFile(nullptr, bytes), EmbedFontResult::kCannotRead);
}

}  // namespace
