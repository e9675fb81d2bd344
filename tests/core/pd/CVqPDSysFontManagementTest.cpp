// The system font manager's start and stop, and the TrueType fonts it keeps:
// files that cannot be used are left out without failing the start. With a
// folder of known fonts installed: the list, look-up, and what each font
// answers, measured against FreeType's own advances.

#include "core/pd/CVqPDSysFontManagement.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <string>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_TRUETYPE_TABLES_H

#include <map>
#include <memory>
#include <ostream>
#include <tuple>

#include "core/as/CVqAtomManagement.h"
#include "core/as/CVqBuiltinEncodingTables.h"
#include "core/as/CVqLibError.h"
#include "core/hft/VqServices.h"
#include "core/pd/CVqTrueTypeFont.h"
#include "platform/sys/VqSysFonts.h"
#include "tests/core/as/ReportSupport.h"
#include "tests/support/FontFolder.h"
#include "tests/support/TempDir.h"

extern "C" ASInt32 InitializeApp();
extern "C" ASInt32 TerminateApp();

namespace {

using vqtest::LastReport;

bool EndsWith(std::string path, const char* extension)
{
    std::transform(path.begin(), path.end(), path.begin(), [](unsigned char c) { return std::tolower(c); });
    return path.size() > 4 && path.compare(path.size() - 4, 4, extension) == 0;
}
bool EndsWithTtf(const std::string& path) { return EndsWith(path, ".ttf"); }
// The files that may become system fonts.
bool EndsWithTtfOrOtf(const std::string& path) { return EndsWith(path, ".ttf") || EndsWith(path, ".otf"); }

// An installed TrueType file, or "" on a machine without one.
std::string SomeInstalledTrueType()
{
    std::vector<std::string> files;
    vq::sys::InstalledFontFiles(files);
    for (const std::string& f : files)
        if (EndsWithTtf(f))
            return f;
    return "";
}

class SystemFonts : public testing::Test {
protected:
    void SetUp() override
    {
        TerminateApp();
        ASSERT_EQ(InitializeApp(), 1);
    }
    void TearDown() override { TerminateApp(); }
    CVqPDSysFontManagement& manager = CVqPDSysFontManagement::Instance();
};

TEST_F(SystemFonts, StartUpKeepsOnlyOpenTrueTypeFontsAndShutdownDropsThem)
{
    ASSERT_TRUE(manager.IsInitialized());
    ASSERT_NE(manager.GetLibrary(), nullptr);
    std::vector<std::string> installed;
    ASSERT_TRUE(vq::sys::InstalledFontFiles(installed));
    const auto trueType = std::count_if(installed.begin(), installed.end(), EndsWithTtf);
    EXPECT_LE(manager.GetCount(), std::count_if(installed.begin(), installed.end(), EndsWithTtfOrOtf));
    if (trueType > 0) {
        EXPECT_GT(manager.GetCount(), 0);
    }

    manager.ResetIteration();
    ASInt32 seen = 0;
    while (CVqPDSysFont* font = manager.Next()) {
        EXPECT_TRUE(font->IsCreated());
        ++seen;
    }
    EXPECT_EQ(seen, manager.GetCount());

    EXPECT_FALSE(manager.Init());
    EXPECT_EQ(LastReport(), "Font manager was created preview.");

    ASSERT_EQ(TerminateApp(), 1);
    EXPECT_FALSE(manager.IsInitialized());
    EXPECT_EQ(manager.GetCount(), 0);
    EXPECT_FALSE(manager.Deinit());
    EXPECT_EQ(LastReport(), "Font manager was not created preview.");
}

TEST_F(SystemFonts, AFontOpensOnceAndAFileThatIsNoFontIsRefused)
{
    vqtest::TempDir dir;
    const std::string notAFont = (dir.path() / "broken.ttf").string();
    std::ofstream(notAFont) << "not a font program";
    CVqTrueTypeFont broken;
    EXPECT_FALSE(broken.Create(notAFont.c_str()));
    EXPECT_EQ(LastReport(), "Cannot create PDSysFont.");
    EXPECT_FALSE(broken.IsCreated());
    EXPECT_FALSE(broken.Destroy());
    EXPECT_EQ(LastReport(), "Cannot destroy PDSysFont, due PDSysFont was not created.");
    std::u16string path;
    EXPECT_FALSE(broken.GetPath(path));
    EXPECT_EQ(LastReport(), "PDSysFont was not been created before.");

    const std::string installed = SomeInstalledTrueType();
    if (installed.empty())
        GTEST_SKIP() << "no TrueType font installed";
    CVqTrueTypeFont font;
    ASSERT_TRUE(font.Create(installed.c_str()));
    EXPECT_FALSE(font.Create(installed.c_str()));
    EXPECT_EQ(LastReport(), "Cannot create PDSysFont, due PDSysFont was created before.");
    EXPECT_TRUE(font.Destroy());
    EXPECT_FALSE(font.IsCreated());
}

std::string NameOf(CVqPDSysFont* font)
{
    return font ? CVqAtomManagement::Instance().GetString(font->GetNameAtom()) : "(none)";
}

// What opening every installed file with FreeType gives: each ".ttf", and
// each ".otf" with TrueType outlines, whose first face opens with a Unicode
// or symbol map, in the order of the installed files, named by its
// PostScript name or else its family without spaces.
struct OpenedFace {
    std::string path;
    std::string name;
    std::string family;
    bool bold = false;
    bool italic = false;
    bool operator==(const OpenedFace&) const = default;
};

std::ostream& operator<<(std::ostream& out, const OpenedFace& f)
{
    return out << f.path << " " << f.name << " '" << f.family << "'" << (f.bold ? " bold" : "")
               << (f.italic ? " italic" : "");
}

std::vector<OpenedFace> OpenEveryInstalledFace()
{
    std::vector<std::string> files;
    EXPECT_TRUE(vq::sys::InstalledFontFiles(files));
    FT_Library library = nullptr;
    FT_Init_FreeType(&library);
    std::vector<OpenedFace> faces;
    for (const std::string& file : files) {
        if (!EndsWithTtfOrOtf(file))
            continue;
        FT_Face face = nullptr;
        if (FT_New_Face(library, file.c_str(), 0, &face) != 0)
            continue;
        FT_ULong glyf = 0;
        const bool usable =
            (FT_Select_Charmap(face, FT_ENCODING_UNICODE) == 0 || FT_Select_Charmap(face, FT_ENCODING_MS_SYMBOL) == 0) &&
            (EndsWithTtf(file) || (FT_IS_SFNT(face) && FT_Load_Sfnt_Table(face, FT_MAKE_TAG('g', 'l', 'y', 'f'), 0,
                                                                          nullptr, &glyf) == 0));
        if (usable) {
            OpenedFace f{file, "", face->family_name ? face->family_name : "",
                         (face->style_flags & FT_STYLE_FLAG_BOLD) != 0, (face->style_flags & FT_STYLE_FLAG_ITALIC) != 0};
            const char* postScript = FT_Get_Postscript_Name(face);
            f.name = postScript && *postScript ? postScript : f.family;
            if (!(postScript && *postScript))
                f.name.erase(std::remove(f.name.begin(), f.name.end(), ' '), f.name.end());
            faces.push_back(f);
        }
        FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
    return faces;
}

// The manager's list in the same terms; `style` fills bold and italic.
std::vector<OpenedFace> Listed(CVqPDSysFontManagement& manager, bool style)
{
    std::vector<OpenedFace> faces;
    for (ASInt32 i = 0; i < manager.GetCount(); ++i) {
        CVqPDSysFont* font = manager.GetAt(i);
        std::u16string path;
        EXPECT_TRUE(font->GetPath(path));
        OpenedFace f{std::string(path.begin(), path.end()),
                     CVqAtomManagement::Instance().GetString(font->GetNameAtom()), font->GetFamilyName()};
        if (style) {
            f.bold = font->IsBold() != 0;
            f.italic = font->IsItalic() != 0;
        }
        faces.push_back(f);
    }
    return faces;
}

// The list is read from the font configuration's index, not by opening every
// file: on the machine's own fonts it holds the same fonts in the same order
// under the same names and families, and each face opens when first needed.
TEST_F(SystemFonts, TheListIsWhatOpeningEveryInstalledFileGives)
{
    std::vector<OpenedFace> expected = OpenEveryInstalledFace();
    for (OpenedFace& f : expected)
        f.bold = f.italic = false;
    EXPECT_EQ(Listed(manager, false), expected);
    for (ASInt32 i = 0; i < manager.GetCount(); ++i) {
        CVqPDSysFont* font = manager.GetAt(i);
        SCOPED_TRACE(NameOf(font));
        // The logical-font description kept from the listing is the one the
        // font configuration gives for the face.
        const std::string family = font->GetFamilyName();
        const std::int32_t weight = font->IsBold() ? 700 : 400;
        vq::sys::InstalledFaceDescription kept, asked;
        const bool described = font->DescribeFace(family, weight, font->IsItalic() != 0, kept);
        EXPECT_EQ(described, vq::sys::DescribeInstalledFace(family.c_str(), weight, font->IsItalic() != 0, asked));
        EXPECT_EQ(std::tie(kept.weight, kept.italic, kept.fixedPitch, kept.symbolCharset),
                  std::tie(asked.weight, asked.italic, asked.fixedPitch, asked.symbolCharset));
        EXPECT_TRUE(font->EnsureOpen());
        EXPECT_TRUE(font->IsOpen());
    }
}

// Starting the core opens no installed font: the list is read when first
// asked for, so a program that draws pages in their own fonts never pays for
// it. A font installed between start-up and that first use is listed; one
// installed after it waits for the next start.
TEST(SystemFontsStart, TheListIsReadWhenFirstAskedFor)
{
    vqtest::FontFolder folder;
    folder.Add(vqtest::kDejaVuFolder / "DejaVuSans.ttf");
    TerminateApp();
    ASSERT_EQ(InitializeApp(), 1);
    CVqPDSysFontManagement& manager = CVqPDSysFontManagement::Instance();
    ASSERT_TRUE(manager.IsInitialized());
    folder.Add(vqtest::kLiberationFolder / "LiberationSans-Bold.ttf");
    EXPECT_NE(manager.FindByFontName("LiberationSans-Bold"), nullptr);
    EXPECT_EQ(manager.GetCount(), 2);
    folder.Add(vqtest::kDejaVuFolder / "DejaVuSansMono.ttf");
    EXPECT_EQ(manager.FindByFontName("DejaVuSansMono"), nullptr);
    EXPECT_EQ(manager.GetCount(), 2);
    EXPECT_EQ(TerminateApp(), 1);
}

// The known folder: four installed fonts, a copy made symbol-only, a copy
// with a family name longer than 31 bytes and no PostScript name, an OpenType
// file with TrueType outlines, and files that are left out: one FreeType
// cannot open, one without a usable character map, an OpenType file with CFF
// outlines, and a font file whose name says neither.
class KnownSystemFonts : public testing::Test {
protected:
    void SetUp() override
    {
        for (const char* name : {"DejaVuSans.ttf", "DejaVuSans-BoldOblique.ttf", "DejaVuSansMono.ttf"})
            paths[name] = folder.Add(vqtest::kDejaVuFolder / name).string();
        paths["LiberationSans-Bold.ttf"] = folder.Add(vqtest::kLiberationFolder / "LiberationSans-Bold.ttf").string();
        std::string symbol = vqtest::ReadFile(vqtest::kDejaVuFolder / "DejaVuSans.ttf");
        vqtest::sfnt::MakeSymbolOnly(symbol);
        vqtest::sfnt::SetNames(symbol, "Velto Symbol", "VeltoSymbol");
        paths["symbol.ttf"] = folder.Write("symbol.ttf", symbol).string();
        std::string longName = vqtest::ReadFile(vqtest::kLiberationFolder / "LiberationSans-Regular.ttf");
        vqtest::sfnt::SetNames(longName, kLongFamily, "");
        paths["long.ttf"] = folder.Write("long.ttf", longName).string();
        std::string noMap = vqtest::ReadFile(vqtest::kDejaVuFolder / "DejaVuSansMono.ttf");
        vqtest::sfnt::MakeWithoutCharacterMap(noMap);
        vqtest::sfnt::SetNames(noMap, "Velto No Map", "VeltoNoMap");
        paths["nomap.ttf"] = folder.Write("nomap.ttf", noMap).string();
        folder.Write("broken.ttf", "not a font program");
        std::string openType = vqtest::ReadFile(vqtest::kDejaVuFolder / "DejaVuSans.ttf");
        vqtest::sfnt::SetNames(openType, "Velto OpenType", "VeltoOpenType");
        folder.Write("opentype.OTF", openType);
        folder.Add(vqtest::kUrwFolder / "C059-Roman.otf");
        folder.Copy(vqtest::kDejaVuFolder / "DejaVuSans.ttf", "DejaVuSans.ttf.bak");

        TerminateApp();
        ASSERT_EQ(InitializeApp(), 1);
    }
    void TearDown() override { TerminateApp(); }

    CVqPDSysFont* Named(const char* name) { return manager.FindByFontName(name); }
    // The font of the folder's file `file`, or null.
    CVqPDSysFont* OfFile(const std::string& file)
    {
        for (ASInt32 i = 0; i < manager.GetCount(); ++i) {
            std::u16string path;
            if (manager.GetAt(i)->GetPath(path) && std::string(path.begin(), path.end()) == paths[file])
                return manager.GetAt(i);
        }
        return nullptr;
    }

    static constexpr const char* kLongFamily = "Velto Test Family With A Very Long Name";
    vqtest::FontFolder folder;
    std::map<std::string, std::string> paths;
    CVqPDSysFontManagement& manager = CVqPDSysFontManagement::Instance();
};

TEST_F(KnownSystemFonts, TheListHoldsTheUsableTrueTypeFilesOnly)
{
    std::vector<std::string> names;
    manager.ResetIteration();
    while (CVqPDSysFont* font = manager.Next())
        names.push_back(NameOf(font));
    std::sort(names.begin(), names.end());
    const std::vector<std::string> expected = {"DejaVuSans", "DejaVuSans-BoldOblique", "DejaVuSansMono",
                                               "LiberationSans-Bold", "VeltoOpenType", "VeltoSymbol",
                                               "VeltoTestFamilyWithAVeryLongName"};
    EXPECT_EQ(names, expected);

    // The font without a usable map is reported with its path, as a warning.
    CVqTrueTypeFont noMap;
    EXPECT_FALSE(noMap.Create(paths["nomap.ttf"].c_str()));
    EXPECT_EQ(LastReport(), "Cannot create PDSysFont, due font '" + paths["nomap.ttf"] +
                                "' not support FT_ENCODING_UNICODE or FT_ENCODING_MS_SYMBOL.");
    EXPECT_EQ(CVqLibError::GetLastErrorData()->Code(), kVqWarnInternalError);
    EXPECT_FALSE(noMap.IsCreated());

    ASSERT_NE(manager.GetEmbedFontFromFile(), nullptr);
    TerminateApp();
    EXPECT_EQ(manager.GetEmbedFontFromFile(), nullptr);
}

// Listing, looking up, naming and describing open no file: only a face the
// index cannot vouch for (here the one without a PostScript name, whose
// listed name fontconfig made up) is opened to be listed; any other opens
// when its metrics are first asked for.
TEST_F(KnownSystemFonts, TheListIsWhatOpeningEveryFileGivesWithoutOpeningThem)
{
    EXPECT_EQ(Listed(manager, true), OpenEveryInstalledFace());
    const auto open = [&] {
        std::vector<std::string> names;
        for (ASInt32 i = 0; i < manager.GetCount(); ++i)
            if (manager.GetAt(i)->IsOpen())
                names.push_back(NameOf(manager.GetAt(i)));
        std::sort(names.begin(), names.end());
        return names;
    };
    EXPECT_NE(Named("DejaVuSans-BoldOblique"), nullptr);
    // What the object tool's font list asks of every installed font.
    VqPDEnumSysFonts(
        [](PDSysFont font, void*) -> ASBool {
            EXPECT_NE(VqPDSysFontGetName(font), ASAtomNull);
            VqPDSysFontReleasePlatformData(VqPDSysFontAcquirePlatformData(font));
            return 1;
        },
        nullptr);
    EXPECT_EQ(open(), std::vector<std::string>{"VeltoTestFamilyWithAVeryLongName"});
    ASSERT_NE(OfFile("DejaVuSansMono.ttf"), nullptr);
    ASSERT_NE(OfFile("DejaVuSansMono.ttf")->GetWidths(), nullptr);
    EXPECT_EQ(open(), (std::vector<std::string>{"DejaVuSansMono", "VeltoTestFamilyWithAVeryLongName"}));
}

TEST_F(KnownSystemFonts, LookUpByNameAndBySubsetTaggedName)
{
    struct Case {
        const char* name;
        const char* wanted;
        const char* found;
    };
    const Case cases[] = {
        {"exact name", "DejaVuSans-BoldOblique", "DejaVuSans-BoldOblique"},
        {"subset tag dropped", "ABCDEF+LiberationSans-Bold", "LiberationSans-Bold"},
        {"subset tag before a family", "QWERTY+DejaVuSans", "DejaVuSans"},
        {"a five-letter tag is part of the name", "ABCDE+DejaVuSans", "(none)"},
        {"the tag alone", "ABCDEF+", "(none)"},
        {"family name is not the font name", "DejaVu Sans", "(none)"},
        {"names match with case", "dejavusans", "(none)"},
        {"not installed", "Arial", "(none)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(NameOf(Named(c.wanted)), c.found);
    }

    // The record look-up compares the atom as given: a tagged name finds
    // nothing, which embedding a document's own font relies on.
    PDEFontAttributes attrs{};
    attrs.name = CVqAtomManagement::Instance().FromString("ABCDEF+DejaVuSans");
    EXPECT_EQ(manager.Find(attrs, kPDSysFontMatchName), nullptr);
    attrs.name = CVqAtomManagement::Instance().FromString("DejaVuSansMono");
    EXPECT_EQ(NameOf(manager.Find(attrs, kPDSysFontMatchName)), "DejaVuSansMono");
}

TEST_F(KnownSystemFonts, EachFontAnswersItsNameStyleFlagsAndBox)
{
    struct Case {
        const char* file;
        const char* family;
        ASInt32 bold;
        ASInt32 italic;
        ASInt32 flags;
        bool winAnsi;
    };
    const Case cases[] = {
        {"DejaVuSans.ttf", "DejaVu Sans", 0, 0, 32, true},
        {"DejaVuSans-BoldOblique.ttf", "DejaVu Sans", 1, 1, 32 | 64, true},
        {"DejaVuSansMono.ttf", "DejaVu Sans Mono", 0, 0, 1 | 32, true},
        {"LiberationSans-Bold.ttf", "Liberation Sans", 1, 0, 32, true},
        {"symbol.ttf", "Velto Symbol", 0, 0, 4, false},
        {"long.ttf", kLongFamily, 0, 0, 32, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        CVqPDSysFont* font = OfFile(c.file);
        ASSERT_NE(font, nullptr);
        EXPECT_EQ(font->GetFamilyName(), c.family);
        EXPECT_EQ(font->IsBold(), c.bold);
        EXPECT_EQ(font->IsItalic(), c.italic);
        ASInt32 flags = 0;
        ASSERT_TRUE(font->GetFlags(&flags));
        EXPECT_EQ(flags, c.flags);
        ASAtom encoding = 0;
        ASSERT_TRUE(font->GetEncodingAtom(&encoding));
        EXPECT_EQ(encoding, c.winAnsi ? VqAtom(VqPredefinedAtom::WinAnsiEncoding) : ASAtomNull);
        ASAtom type = 0;
        ASSERT_TRUE(font->GetTypeAtom(&type));
        EXPECT_EQ(type, VqAtom(VqPredefinedAtom::TrueType));
        EXPECT_EQ(font->GetKindFlag(), 0);
    }

    // DejaVu Sans: 2048 units per em, box {-2090, -948, 3673, 2524}, scaled
    // toward zero; every character gives the face's box.
    CVqPDSysFont* sans = Named("DejaVuSans");
    ASSERT_NE(sans, nullptr);
    ASFixedRect box{};
    ASSERT_TRUE(sans->GetBBox(&box));
    EXPECT_EQ(box.left, -1020 * 65536);
    EXPECT_EQ(box.top, 1232 * 65536);
    EXPECT_EQ(box.right, 1793 * 65536);
    EXPECT_EQ(box.bottom, -462 * 65536);
    ASInt32 charBox[4] = {};
    ASSERT_TRUE(sans->GetCharBBox('A', charBox));
    EXPECT_EQ((std::vector<ASInt32>(charBox, charBox + 4)), (std::vector<ASInt32>{-1020, 1232, 1793, -462}));
}

// The advance of `unicode` (or of the code itself in a symbol font) read
// through FreeType's advance interface, per thousand, toward zero.
struct FreeTypeFace {
    explicit FreeTypeFace(const std::string& path)
    {
        FT_Init_FreeType(&library);
        FT_New_Face(library, path.c_str(), 0, &face);
        if (face && FT_Select_Charmap(face, FT_ENCODING_UNICODE) != 0)
            FT_Select_Charmap(face, FT_ENCODING_MS_SYMBOL);
    }
    ~FreeTypeFace()
    {
        if (face)
            FT_Done_Face(face);
        FT_Done_FreeType(library);
    }
    long Width(FT_ULong character) const
    {
        FT_Fixed advance = 0;
        FT_Get_Advance(face, FT_Get_Char_Index(face, character), FT_LOAD_NO_SCALE, &advance);
        return advance * 1000 / face->units_per_EM;
    }
    FT_Library library = nullptr;
    FT_Face face = nullptr;
};

TEST_F(KnownSystemFonts, WidthsAreFreeTypesAdvancesOfTheHostCharacters)
{
    const CVqEncodingTable& host = CVqBuiltinEncodingTables::WinAnsi();
    for (const char* file : {"DejaVuSans.ttf", "DejaVuSansMono.ttf", "LiberationSans-Bold.ttf", "symbol.ttf"}) {
        SCOPED_TRACE(file);
        CVqPDSysFont* font = OfFile(file);
        ASSERT_NE(font, nullptr);
        const FreeTypeFace reference(paths[file]);
        ASSERT_NE(reference.face, nullptr);
        const bool symbol = std::string(file) == "symbol.ttf";
        const ASInt16* widths = font->GetWidths();
        for (int code = 0; code < 256; ++code) {
            const FT_ULong character = symbol ? code : host.Unicode(static_cast<ASUns8>(code));
            EXPECT_EQ(widths[code], reference.Width(character)) << "code " << code;
        }
        EXPECT_EQ(font->GetWidths(), widths);
    }
    const ASInt16* sans = Named("DejaVuSans")->GetWidths();
    EXPECT_EQ(sans['A'], 684);
    EXPECT_EQ(sans[' '], 317);  // the no-break space: 651 units of 2048
    const ASInt16* mono = Named("DejaVuSansMono")->GetWidths();
    EXPECT_TRUE(std::all_of(mono + 'A', mono + 'z' + 1, [](ASInt16 w) { return w == 602; }));  // 1233 units of 2048
    EXPECT_EQ(Named("LiberationSans-Bold")->GetWidths()['A'], 722);
}

TEST_F(KnownSystemFonts, ALongFamilyNameIsKeptWholeInTheFontName)
{
    // No PostScript name: the family without spaces, however long.
    CVqPDSysFont* font = Named("VeltoTestFamilyWithAVeryLongName");
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->GetFamilyName(), kLongFamily);
    EXPECT_EQ(NameOf(font), "VeltoTestFamilyWithAVeryLongName");
}

TEST_F(KnownSystemFonts, StandardFontNamesAreTheFourteen)
{
    auto atom = [](const char* name) { return CVqAtomManagement::Instance().FromString(name); };
    for (const char* name : {"Courier", "Courier-BoldOblique", "Helvetica", "Helvetica-Oblique", "Symbol",
                             "Times-Roman", "Times-BoldItalic", "ZapfDingbats"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(CVqPDSysFontManagement::IsStandardFontName(atom(name)));
    }
    for (const char* name : {"Arial", "Helvetica-Narrow", "ABCDEF+Helvetica", "helvetica", "Times"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(CVqPDSysFontManagement::IsStandardFontName(atom(name)));
    }
    EXPECT_FALSE(CVqPDSysFontManagement::IsStandardFontName(ASAtomNull));
}

}  // namespace
