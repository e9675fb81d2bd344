#include "platform/sys/VqSysFonts.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <system_error>
#include <unordered_set>

namespace vq::sys {

namespace {

struct PatternDeleter {
    void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
struct ObjectSetDeleter {
    void operator()(FcObjectSet* s) const { FcObjectSetDestroy(s); }
};
struct FontSetDeleter {
    void operator()(FcFontSet* s) const { FcFontSetDestroy(s); }
};
struct ConfigDeleter {
    void operator()(FcConfig* c) const { FcConfigDestroy(c); }
};
struct LibraryDeleter {
    void operator()(FT_Library l) const { FT_Done_FreeType(l); }
};
struct FaceDeleter {
    void operator()(FT_Face f) const { FT_Done_Face(f); }
};

// A configuration of our own, read now and dropped after use: fontconfig's
// process-wide one is never freed, and a test's FONTCONFIG_FILE is read anew.
std::unique_ptr<FcConfig, ConfigDeleter> LoadConfig()
{
    return std::unique_ptr<FcConfig, ConfigDeleter>(FcInitLoadConfigAndFonts());
}

// OS/2 fsType bits that forbid embedding the outlines.
constexpr FT_UShort kRestrictedLicence = 0x0002;
constexpr FT_UShort kBitmapOnly = 0x0200;

}  // namespace

bool InstalledFontFiles(std::vector<std::string>& paths)
{
    paths.clear();
    auto config = LoadConfig();
    if (!config)
        return false;
    std::unique_ptr<FcPattern, PatternDeleter> any(FcPatternCreate());
    std::unique_ptr<FcObjectSet, ObjectSetDeleter> fields(FcObjectSetBuild(FC_FILE, nullptr));
    if (!any || !fields)
        return false;
    std::unique_ptr<FcFontSet, FontSetDeleter> fonts(FcFontList(config.get(), any.get(), fields.get()));
    if (!fonts)
        return false;
    // A file holding several faces is listed once per face.
    std::unordered_set<std::string> seen;
    for (int i = 0; i < fonts->nfont; ++i) {
        FcChar8* file = nullptr;
        if (FcPatternGetString(fonts->fonts[i], FC_FILE, 0, &file) != FcResultMatch || !file)
            continue;
        std::string path(reinterpret_cast<const char*>(file));
        if (seen.insert(path).second)
            paths.push_back(std::move(path));
    }
    return true;
}

bool DescribeInstalledFace(const char* family, std::int32_t weight, bool italic, InstalledFaceDescription& out)
{
    out = InstalledFaceDescription{};
    if (!family || !*family)
        return false;
    auto config = LoadConfig();
    if (!config)
        return false;
    std::unique_ptr<FcPattern, PatternDeleter> byFamily(FcPatternCreate());
    std::unique_ptr<FcObjectSet, ObjectSetDeleter> fields(
        FcObjectSetBuild(FC_FAMILY, FC_WEIGHT, FC_SLANT, FC_SPACING, FC_CHARSET, nullptr));
    if (!byFamily || !fields ||
        !FcPatternAddString(byFamily.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(family)))
        return false;
    std::unique_ptr<FcFontSet, FontSetDeleter> fonts(FcFontList(config.get(), byFamily.get(), fields.get()));
    if (!fonts)
        return false;
    for (int i = 0; i < fonts->nfont; ++i) {
        FcPattern* face = fonts->fonts[i];
        double fcWeight = FC_WEIGHT_REGULAR;
        int slant = FC_SLANT_ROMAN;
        int spacing = FC_PROPORTIONAL;
        FcPatternGetDouble(face, FC_WEIGHT, 0, &fcWeight);
        FcPatternGetInteger(face, FC_SLANT, 0, &slant);
        FcPatternGetInteger(face, FC_SPACING, 0, &spacing);
        const auto faceWeight = static_cast<std::int32_t>(FcWeightToOpenTypeDouble(fcWeight) + 0.5);
        const bool faceItalic = slant != FC_SLANT_ROMAN;
        if (faceWeight != weight || faceItalic != italic)
            continue;
        FcCharSet* coverage = nullptr;
        const bool latin = FcPatternGetCharSet(face, FC_CHARSET, 0, &coverage) == FcResultMatch && coverage &&
                           FcCharSetHasChar(coverage, 'A');
        out.weight = faceWeight;
        out.italic = faceItalic;
        out.fixedPitch = spacing == FC_MONO || spacing == FC_CHARCELL;
        out.symbolCharset = !latin;
        return true;
    }
    return false;
}

EmbedFontResult EmbedFontFile(const char* path, std::vector<std::uint8_t>& bytes)
{
    bytes.clear();
    if (!path || !*path)
        return EmbedFontResult::kCannotRead;
    std::error_code error;
    const std::filesystem::path file(path);
    const auto size = std::filesystem::file_size(file, error);
    if (error || !std::filesystem::is_regular_file(file, error) || size > kMaxEmbedFontBytes || size < 12)
        return EmbedFontResult::kCannotRead;
    std::vector<std::uint8_t> data(static_cast<std::size_t>(size));
    std::ifstream in(file, std::ios::binary);
    if (!in.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(data.size())))
        return EmbedFontResult::kCannotRead;

    // A collection would need one face cut out of it; only single faces go.
    if (std::memcmp(data.data(), "ttcf", 4) == 0)
        return EmbedFontResult::kNotTrueType;
    FT_Library rawLibrary = nullptr;
    if (FT_Init_FreeType(&rawLibrary) != 0)
        return EmbedFontResult::kCannotRead;
    std::unique_ptr<FT_LibraryRec_, LibraryDeleter> library(rawLibrary);
    FT_Face rawFace = nullptr;
    if (FT_New_Memory_Face(library.get(), data.data(), static_cast<FT_Long>(data.size()), 0, &rawFace) != 0)
        return EmbedFontResult::kNotTrueType;
    std::unique_ptr<FT_FaceRec_, FaceDeleter> face(rawFace);
    FT_ULong glyfLength = 0;
    if (!FT_IS_SFNT(face.get()) || FT_Load_Sfnt_Table(face.get(), TTAG_glyf, 0, nullptr, &glyfLength) != 0)
        return EmbedFontResult::kNotTrueType;
    const FT_UShort permission = FT_Get_FSType_Flags(face.get());
    if (permission & (kRestrictedLicence | kBitmapOnly))
        return EmbedFontResult::kNotEmbeddable;
    face.reset();
    bytes = std::move(data);
    return EmbedFontResult::kOk;
}

}  // namespace vq::sys
