#include "platform/sys/VqSysFonts.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <system_error>
#include <unordered_map>
#include <unordered_set>
#include <utility>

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

// The font configuration and its list of faces, read once and read again
// when FONTCONFIG_FILE names another file or a folder of fonts changed (a
// font added or removed changes its folder's time). fontconfig's own
// process-wide configuration is never freed, so the listing keeps one of
// its own.
struct FontListing {
    std::string key;
    std::vector<std::pair<std::string, struct timespec>> folders;
    std::unique_ptr<FcConfig, ConfigDeleter> config;
    // The whole configuration, for its rules, when `config` holds the font
    // folders alone: read at its first use.
    std::unique_ptr<FcConfig, ConfigDeleter> rules;
    std::unique_ptr<FcFontSet, FontSetDeleter> fonts;
    // What InstalledFaces adds of each face, listed apart: fontconfig orders
    // a listing by the fields asked for, and the font list keeps the order
    // it always had.
    std::unique_ptr<FcFontSet, FontSetDeleter> formats;
    // DescribeInstalledFace's answers by folded family, weight and slant,
    // made on its first call: the first face in the list order wins.
    bool described = false;
    std::unordered_map<std::string, InstalledFaceDescription> descriptions;
};

std::string ListingKey()
{
    const char* file = std::getenv("FONTCONFIG_FILE");
    const char* path = std::getenv("FONTCONFIG_PATH");
    const char* root = std::getenv("FONTCONFIG_SYSROOT");
    return std::string(file ? file : "") + '\n' + (path ? path : "") + '\n' + (root ? root : "");
}

// Whether the environment names a configuration of its own, which is then
// read whole.
bool OwnConfigurationNamed()
{
    for (const char* name : {"FONTCONFIG_FILE", "FONTCONFIG_PATH", "FONTCONFIG_SYSROOT"})
        if (const char* value = std::getenv(name); value && *value)
            return true;
    return false;
}

bool FolderTime(const std::string& folder, struct timespec& time)
{
    struct stat st{};
    if (stat(folder.c_str(), &st) != 0)
        return false;
    time = st.st_mtim;
    return true;
}

bool StillCurrent(const FontListing& listing)
{
    if (!listing.config || listing.key != ListingKey())
        return false;
    for (const auto& [folder, time] : listing.folders) {
        struct timespec now{};
        if (!FolderTime(folder, now) || now.tv_sec != time.tv_sec || now.tv_nsec != time.tv_nsec)
            return false;
    }
    return true;
}

// The listing as the font configuration gives it now; null when it cannot
// be read.
FontListing* Listing()
{
    static FontListing listing;
    if (StillCurrent(listing))
        return &listing;
    listing.fonts.reset();
    listing.formats.reset();
    listing.rules.reset();
    listing.config.reset();
    listing.folders.clear();
    listing.described = false;
    listing.descriptions.clear();
    listing.key = ListingKey();
    listing.config.reset(OwnConfigurationNamed() ? FcInitLoadConfigAndFonts() : NewFontFoldersConfig());
    if (!listing.config)
        return nullptr;
    std::unique_ptr<FcPattern, PatternDeleter> any(FcPatternCreate());
    std::unique_ptr<FcObjectSet, ObjectSetDeleter> fields(
        FcObjectSetBuild(FC_FILE, FC_INDEX, FC_FAMILY, FC_POSTSCRIPT_NAME, FC_WEIGHT, FC_SLANT, FC_SPACING,
                         FC_CHARSET, nullptr));
    std::unique_ptr<FcObjectSet, ObjectSetDeleter> formatFields(
        FcObjectSetBuild(FC_FILE, FC_INDEX, FC_FONTFORMAT, FC_OUTLINE, FC_VARIABLE, nullptr));
    if (!any || !fields || !formatFields) {
        listing.config.reset();
        return nullptr;
    }
    listing.fonts.reset(FcFontList(listing.config.get(), any.get(), fields.get()));
    listing.formats.reset(FcFontList(listing.config.get(), any.get(), formatFields.get()));
    if (!listing.fonts || !listing.formats) {
        listing.fonts.reset();
        listing.formats.reset();
        listing.config.reset();
        return nullptr;
    }
    if (FcStrList* dirs = FcConfigGetFontDirs(listing.config.get())) {
        while (FcChar8* dir = FcStrListNext(dirs)) {
            struct timespec time{};
            const std::string folder(reinterpret_cast<const char*>(dir));
            if (FolderTime(folder, time))
                listing.folders.emplace_back(folder, time);
        }
        FcStrListDone(dirs);
    }
    return &listing;
}

// Lower-case letters and digits of a name: how fontconfig compares
// families, blanks and case aside, and how a PostScript name is matched.
std::string Folded(const std::string& name)
{
    std::string out;
    for (unsigned char c : name)
        if (std::isalnum(c))
            out += static_cast<char>(std::tolower(c));
    return out;
}

std::string StringOf(FcPattern* face, const char* field, int n = 0)
{
    FcChar8* value = nullptr;
    return FcPatternGetString(face, field, n, &value) == FcResultMatch && value
               ? std::string(reinterpret_cast<const char*>(value))
               : std::string();
}

bool HasFamily(FcPattern* face, const std::string& folded)
{
    for (int n = 0;; ++n) {
        FcChar8* value = nullptr;
        if (FcPatternGetString(face, FC_FAMILY, n, &value) != FcResultMatch || !value)
            return false;
        if (Folded(reinterpret_cast<const char*>(value)) == folded)
            return true;
    }
}

// When FreeType gives no PostScript name, fontconfig makes one of the
// family with these characters turned into '-'; a listed name that reads
// like that may be made up.
bool MayBeMadeUpName(FcPattern* face, const std::string& postScript)
{
    for (int n = 0;; ++n) {
        std::string family = StringOf(face, FC_FAMILY, n);
        if (family.empty())
            return false;
        for (char& c : family)
            if (std::strchr(" ()[]{}<>/%", c))
                c = '-';
        if (family == postScript)
            return true;
    }
}

std::string DescriptionKey(const std::string& foldedFamily, std::int32_t weight, bool italic)
{
    return foldedFamily + '\n' + std::to_string(weight) + (italic ? "i" : "r");
}

// OS/2 fsType bits that forbid embedding the outlines.
constexpr FT_UShort kRestrictedLicence = 0x0002;
constexpr FT_UShort kBitmapOnly = 0x0200;

}  // namespace

_FcConfig* NewFontFoldersConfig()
{
    static const char kFolders[] =
        "<?xml version=\"1.0\"?><!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\"><fontconfig>"
        "<dir>/usr/share/fonts</dir><dir>/usr/local/share/fonts</dir><dir prefix=\"xdg\">fonts</dir>"
        "<dir>~/.fonts</dir>"
        "<cachedir>/var/cache/fontconfig</cachedir><cachedir prefix=\"xdg\">fontconfig</cachedir></fontconfig>";
    FcConfig* config = FcConfigCreate();
    if (config && (!FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(kFolders), FcFalse) ||
                   !FcConfigBuildFonts(config))) {
        FcConfigDestroy(config);
        config = nullptr;
    }
    return config;
}

bool InstalledFontFiles(std::vector<std::string>& paths)
{
    paths.clear();
    const FontListing* listing = Listing();
    if (!listing)
        return false;
    const FcFontSet* fonts = listing->fonts.get();
    // A file holding several faces is listed once per face.
    std::unordered_set<std::string> seen;
    for (int i = 0; i < fonts->nfont; ++i) {
        std::string path = StringOf(fonts->fonts[i], FC_FILE);
        if (!path.empty() && seen.insert(path).second)
            paths.push_back(std::move(path));
    }
    return true;
}

namespace {

// The first face of the family `family` with that weight and slant, from a
// table made on the first call for a listing: the first face in the list's
// order wins, as a scan would find it.
bool Described(FontListing& listing, const std::string& family, std::int32_t weight, bool italic,
               InstalledFaceDescription& out)
{
    if (!listing.described) {
        listing.described = true;
        const FcFontSet* fonts = listing.fonts.get();
        for (int i = 0; i < fonts->nfont; ++i) {
            FcPattern* face = fonts->fonts[i];
            double fcWeight = FC_WEIGHT_REGULAR;
            int slant = FC_SLANT_ROMAN;
            int spacing = FC_PROPORTIONAL;
            FcPatternGetDouble(face, FC_WEIGHT, 0, &fcWeight);
            FcPatternGetInteger(face, FC_SLANT, 0, &slant);
            FcPatternGetInteger(face, FC_SPACING, 0, &spacing);
            FcCharSet* coverage = nullptr;
            const bool latin = FcPatternGetCharSet(face, FC_CHARSET, 0, &coverage) == FcResultMatch && coverage &&
                               FcCharSetHasChar(coverage, 'A');
            InstalledFaceDescription description;
            description.weight = static_cast<std::int32_t>(FcWeightToOpenTypeDouble(fcWeight) + 0.5);
            description.italic = slant != FC_SLANT_ROMAN;
            description.fixedPitch = spacing == FC_MONO || spacing == FC_CHARCELL;
            description.symbolCharset = !latin;
            for (int n = 0;; ++n) {
                const std::string name = StringOf(face, FC_FAMILY, n);
                if (name.empty())
                    break;
                listing.descriptions.try_emplace(DescriptionKey(Folded(name), description.weight, description.italic),
                                                 description);
            }
        }
    }
    const auto found = listing.descriptions.find(DescriptionKey(Folded(family), weight, italic));
    if (found == listing.descriptions.end())
        return false;
    out = found->second;
    return true;
}

}  // namespace

bool InstalledFaces(std::vector<InstalledFace>& faces)
{
    faces.clear();
    FontListing* listing = Listing();
    if (!listing)
        return false;
    const FcFontSet* fonts = listing->fonts.get();
    // Each face's format, by file and index.
    std::unordered_map<std::string, FcPattern*> formats;
    const auto faceKey = [](const std::string& path, int index) { return path + '\n' + std::to_string(index); };
    for (int i = 0; i < listing->formats->nfont; ++i) {
        FcPattern* pattern = listing->formats->fonts[i];
        int index = 0;
        FcPatternGetInteger(pattern, FC_INDEX, 0, &index);
        formats.try_emplace(faceKey(StringOf(pattern, FC_FILE), index), pattern);
    }
    // Each file once, where it first appears, described by its face 0.
    std::unordered_map<std::string, std::size_t> at;
    for (int i = 0; i < fonts->nfont; ++i) {
        FcPattern* pattern = fonts->fonts[i];
        std::string path = StringOf(pattern, FC_FILE);
        if (path.empty())
            continue;
        int index = 0;
        FcPatternGetInteger(pattern, FC_INDEX, 0, &index);
        const auto [where, added] = at.try_emplace(path, faces.size());
        if (added)
            faces.emplace_back();
        else if (index != 0 || faces[where->second].index == 0)
            continue;
        InstalledFace& face = faces[where->second];
        face.path = std::move(path);
        face.index = index == 0 ? 0 : -1;
        const auto format = formats.find(faceKey(face.path, index));
        FcPattern* formatPattern = format == formats.end() ? nullptr : format->second;
        face.postScriptName = StringOf(pattern, FC_POSTSCRIPT_NAME);
        // A variable font's name is made for its instances: only FreeType
        // tells the default face's.
        FcBool variable = FcFalse;
        if (MayBeMadeUpName(pattern, face.postScriptName) || !formatPattern ||
            (FcPatternGetBool(formatPattern, FC_VARIABLE, 0, &variable) == FcResultMatch && variable))
            face.postScriptName.clear();
        face.family = StringOf(pattern, FC_FAMILY);
        face.format = formatPattern ? StringOf(formatPattern, FC_FONTFORMAT) : std::string();
        FcBool outline = FcFalse;
        face.outline = formatPattern && FcPatternGetBool(formatPattern, FC_OUTLINE, 0, &outline) == FcResultMatch &&
                       outline;
        double fcWeight = FC_WEIGHT_REGULAR;
        int slant = FC_SLANT_ROMAN;
        FcPatternGetDouble(pattern, FC_WEIGHT, 0, &fcWeight);
        FcPatternGetInteger(pattern, FC_SLANT, 0, &slant);
        face.bold = fcWeight >= FC_WEIGHT_BOLD;
        face.italic = slant != FC_SLANT_ROMAN;
        FcCharSet* coverage = nullptr;
        face.hasCharacters = FcPatternGetCharSet(pattern, FC_CHARSET, 0, &coverage) == FcResultMatch && coverage &&
                             FcCharSetCount(coverage) > 0;
    }
    for (InstalledFace& face : faces)
        face.described = !face.family.empty() &&
                         Described(*listing, face.family, face.bold ? 700 : 400, face.italic, face.description);
    return true;
}

bool DescribeInstalledFace(const char* family, std::int32_t weight, bool italic, InstalledFaceDescription& out)
{
    out = InstalledFaceDescription{};
    FontListing* listing = family && *family ? Listing() : nullptr;
    return listing && Described(*listing, family, weight, italic, out);
}

FaceWish WishForFont(const std::string& baseFont, std::int32_t flags)
{
    FaceWish wish;
    wish.name = baseFont;
    if (wish.name.size() > 7 && wish.name[6] == '+')
        wish.name.erase(0, 7);
    wish.fixedPitch = (flags & 0x1) != 0;
    wish.serif = (flags & 0x2) != 0;
    wish.italic = (flags & 0x40) != 0;
    wish.bold = (flags & 0x40000) != 0;
    for (const char* bold : {"Bold", "Black", "Heavy"})
        wish.bold = wish.bold || wish.name.find(bold) != std::string::npos;
    for (const char* italic : {"Italic", "Oblique"})
        wish.italic = wish.italic || wish.name.find(italic) != std::string::npos;
    return wish;
}

bool NearestInstalledFaces(const FaceWish& wish, char32_t ch, std::vector<std::string>& paths)
{
    paths.clear();
    FontListing* listing = Listing();
    if (!listing)
        return false;
    std::string familyPart = wish.name;
    if (const std::size_t cut = familyPart.find_first_of("-,"); cut != std::string::npos)
        familyPart.erase(cut);
    // "LiberationMono" as fontconfig names the family, "Liberation Mono".
    std::string spaced;
    for (std::size_t i = 0; i < familyPart.size(); ++i) {
        const auto c = static_cast<unsigned char>(familyPart[i]);
        if (i > 0 && std::isupper(c) && std::islower(static_cast<unsigned char>(familyPart[i - 1])))
            spaced += ' ';
        spaced += static_cast<char>(c);
    }
    // A generic kind only where the font says what it is: put before the
    // configuration's aliases of a family ("Nimbus Roman" for Times), a
    // guessed "sans-serif" would push a sans face before a serif font's own
    // metric twin. A font that says nothing falls back as fontconfig would.
    const char* generic = wish.fixedPitch ? "monospace" : wish.serif ? "serif" : "";

    // What the configuration would put in the font's place, best first.
    std::unique_ptr<FcPattern, PatternDeleter> pattern(FcPatternCreate());
    std::unique_ptr<FcCharSet, void (*)(FcCharSet*)> needed(FcCharSetCreate(), &FcCharSetDestroy);
    if (!pattern || !needed)
        return false;
    for (const std::string& family : {familyPart, spaced, std::string(generic)})
        if (!family.empty())
            FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(pattern.get(), FC_WEIGHT, wish.bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern.get(), FC_SLANT, wish.italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    if (wish.fixedPitch)
        FcPatternAddInteger(pattern.get(), FC_SPACING, FC_MONO);
    FcCharSetAddChar(needed.get(), ch);
    FcPatternAddCharSet(pattern.get(), FC_CHARSET, needed.get());
    // The aliases and preferences stand in the whole configuration.
    FcConfig* rules = listing->config.get();
    if (!OwnConfigurationNamed()) {
        if (!listing->rules)
            listing->rules.reset(FcInitLoadConfigAndFonts());
        if (listing->rules)
            rules = listing->rules.get();
    }
    FcConfigSubstitute(rules, pattern.get(), FcMatchPattern);
    FcDefaultSubstitute(pattern.get());
    FcResult result = FcResultNoMatch;
    std::unique_ptr<FcFontSet, FontSetDeleter> sorted(FcFontSort(rules, pattern.get(), FcFalse, nullptr, &result));
    std::unordered_map<std::string, int> sortedAt;
    if (sorted)
        for (int i = 0; i < sorted->nfont; ++i)
            sortedAt.try_emplace(StringOf(sorted->fonts[i], FC_FILE), i);

    struct Candidate {
        int rank;      // 0 the PostScript name, 1 the family, 2 what stands in for it
        int distance;  // of weight and slant
        bool pitch;    // monospaced as wished, or proportional as wished
        int sorted;    // the configuration's order
        std::string path;
    };
    std::vector<Candidate> candidates;
    const std::string wantedName = Folded(wish.name);
    const std::string wantedFamily = Folded(familyPart);
    const FcFontSet* fonts = listing->fonts.get();
    for (int i = 0; i < fonts->nfont; ++i) {
        FcPattern* face = fonts->fonts[i];
        FcCharSet* coverage = nullptr;
        if (FcPatternGetCharSet(face, FC_CHARSET, 0, &coverage) != FcResultMatch || !coverage ||
            !FcCharSetHasChar(coverage, ch))
            continue;
        Candidate c;
        c.path = StringOf(face, FC_FILE);
        if (c.path.empty())
            continue;
        double fcWeight = FC_WEIGHT_REGULAR;
        int slant = FC_SLANT_ROMAN;
        FcPatternGetDouble(face, FC_WEIGHT, 0, &fcWeight);
        FcPatternGetInteger(face, FC_SLANT, 0, &slant);
        int spacing = FC_PROPORTIONAL;
        FcPatternGetInteger(face, FC_SPACING, 0, &spacing);
        c.pitch = (spacing == FC_MONO || spacing == FC_CHARCELL) == wish.fixedPitch;
        c.distance = ((fcWeight >= FC_WEIGHT_DEMIBOLD) != wish.bold) + ((slant != FC_SLANT_ROMAN) != wish.italic);
        const std::string postscript = Folded(StringOf(face, FC_POSTSCRIPT_NAME));
        c.rank = !wantedName.empty() && postscript == wantedName ? 0
                 : !wantedFamily.empty() && HasFamily(face, wantedFamily) ? 1
                                                                          : 2;
        const auto at = sortedAt.find(c.path);
        c.sorted = at == sortedAt.end() ? fonts->nfont + i : at->second;
        candidates.push_back(std::move(c));
    }
    std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        if (a.rank != b.rank)
            return a.rank < b.rank;
        if (a.rank < 2 && a.distance != b.distance)
            return a.distance < b.distance;
        // A face standing in keeps the pitch of the font: text set in a
        // monospaced font stays in columns.
        if (a.rank == 2 && a.pitch != b.pitch)
            return a.pitch;
        return a.sorted < b.sorted;
    });
    std::unordered_set<std::string> seen;
    for (Candidate& c : candidates)
        if (seen.insert(c.path).second)
            paths.push_back(std::move(c.path));
    return true;
}

FontFileBytes::FontFileBytes(FontFileBytes&& other) noexcept
    : held_(std::move(other.held_)),
      mapped_(std::exchange(other.mapped_, nullptr)),
      mappedSize_(std::exchange(other.mappedSize_, 0))
{
}

FontFileBytes& FontFileBytes::operator=(FontFileBytes&& other) noexcept
{
    if (this != &other) {
        Reset();
        held_ = std::move(other.held_);
        mapped_ = std::exchange(other.mapped_, nullptr);
        mappedSize_ = std::exchange(other.mappedSize_, 0);
    }
    return *this;
}

void FontFileBytes::Reset()
{
    if (mapped_)
        munmap(const_cast<std::uint8_t*>(mapped_), mappedSize_);
    mapped_ = nullptr;
    mappedSize_ = 0;
    held_.clear();
    held_.shrink_to_fit();
}

bool FontFileBytes::Take(int fd, std::size_t size)
{
    Reset();
    if (size == 0)
        return false;
    void* p = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (p != MAP_FAILED) {
        mapped_ = static_cast<const std::uint8_t*>(p);
        mappedSize_ = size;
        return true;
    }
    // Not every file system maps: such a file is read whole.
    try {
        held_.resize(size);
    } catch (const std::bad_alloc&) {
        return false;
    }
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = pread(fd, held_.data() + done, size - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            Reset();
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

EmbedFontResult EmbedFontFile(const char* path, FontFileBytes& bytes)
{
    bytes.Reset();
    if (!path || !*path)
        return EmbedFontResult::kCannotRead;
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return EmbedFontResult::kCannotRead;
    struct stat st {};
    FontFileBytes data;
    const bool read = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 12 &&
                      static_cast<std::uint64_t>(st.st_size) <= kMaxEmbedFontBytes &&
                      data.Take(fd, static_cast<std::size_t>(st.st_size));
    close(fd);
    if (!read)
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
