#include "platform/sys/VqSysStandIn.h"

#include <fontconfig/fontconfig.h>

#include <unistd.h>

#include <cctype>
#include <cstring>
#include <map>
#include <tuple>

#include "platform/sys/VqSysFonts.h"

namespace vq::sys {

namespace {

bool Contains(const std::string& s, const char* what) { return s.find(what) != std::string::npos; }

// URW's names shorten the style: "NimbusRomNo9L-Medi" is the bold face,
// "-MediItal" its italic; "Medium" alone is no bold.
bool MediumBold(const std::string& s)
{
    for (std::size_t at = s.find("Medi"); at != std::string::npos; at = s.find("Medi", at + 1))
        if (s.compare(at, 6, "Medium") != 0)
            return true;
    return false;
}

// The standard fonts named without a weight or slant are the regular upright
// faces.
bool PlainStandardName(const std::string& s)
{
    for (const char* name : {"Times-Roman", "Helvetica", "Courier", "Symbol", "ZapfDingbats"})
        if (s == name)
            return true;
    return false;
}

// A name that gives a weight short of bold: "Regular", URW's "Regu",
// "Roman", "Book", "Light", "Thin", "Normal", "Medium".
bool LightName(const std::string& s)
{
    return PlainStandardName(s) || Contains(s, "Regular") || Contains(s, "Regu") || Contains(s, "Roman") ||
           Contains(s, "Book") || Contains(s, "Light") || Contains(s, "Thin") || Contains(s, "Normal") ||
           Contains(s, "Medium");
}

// A name that gives an upright slant.
bool UprightName(const std::string& s)
{
    return PlainStandardName(s) || Contains(s, "Regular") || Contains(s, "Roman") || Contains(s, "Upright");
}

// The font configurations read for stand-ins, each when first needed and
// released by DropStandIns: the system's whole configuration, with its
// aliases ("Arial" to a metric-compatible family), and a small one that
// knows only the font folders and their caches. Reading the whole one takes
// tens of milliseconds, most of a short file's time; the stand-ins of the
// standard fonts are asked for by their own family names, which the small
// one finds without it.
FcConfig*& Config()
{
    static FcConfig* config = nullptr;
    return config;
}

FcConfig*& FoldersConfig()
{
    static FcConfig* config = nullptr;
    return config;
}

struct Found {
    std::string file;
    int index = 0;
    std::string family;
};

std::map<std::string, Found>& StandInFiles()
{
    static std::map<std::string, Found> files;
    return files;
}

// The metric-compatible family installed for a common office font, as
// the system's configuration aliases it; null for other families.
const char* AlikeFamily(const std::string& named)
{
    static const struct {
        const char* family;
        const char* alike;
    } kAlike[] = {
        {"Arial", "Liberation Sans"},
        {"Times New Roman", "Liberation Serif"},
        {"Courier New", "Liberation Mono"},
    };
    for (const auto& a : kAlike)
        if (SameFamily(named.c_str(), a.family))
            return a.alike;
    return nullptr;
}

// The face fontconfig matches to a stand-in in `config`; with `family`
// set, only a face of that family.
bool Match(FcConfig* config, const StandIn& s, const char* family, Found& found)
{
    if (!config)
        return false;
    FcPattern* pat = FcPatternCreate();
    if (!pat)
        return false;
    if (!s.named.empty())
        FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(s.named.c_str()));
    if (!s.family.empty())
        FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(s.family.c_str()));
    if (!s.lang.empty())
        FcPatternAddString(pat, FC_LANG, reinterpret_cast<const FcChar8*>(s.lang.c_str()));
    FcPatternAddInteger(pat, FC_WEIGHT, s.bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pat, FC_SLANT, s.italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcConfigSubstitute(config, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(config, pat, &result);
    bool ok = false;
    if (match) {
        FcChar8* path = nullptr;
        FcChar8* matched = nullptr;
        bool sameFamily = !family;
        for (int i = 0; family && FcPatternGetString(match, FC_FAMILY, i, &matched) == FcResultMatch; ++i)
            sameFamily = sameFamily || SameFamily(reinterpret_cast<const char*>(matched), family);
        if (sameFamily && FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path) {
            int idx = 0;
            FcPatternGetInteger(match, FC_INDEX, 0, &idx);
            found.file = reinterpret_cast<const char*>(path);
            found.index = idx;
            FcChar8* first = nullptr;
            found.family = FcPatternGetString(match, FC_FAMILY, 0, &first) == FcResultMatch && first
                               ? reinterpret_cast<const char*>(first)
                               : std::string();
            ok = true;
        }
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pat);
    return ok;
}

// The file of a URW stand-in where the suite's font package installs it,
// or "" when it is not there. A page in the standard fonts then needs no
// fontconfig configuration at all: building even the small one maps the
// caches of every font folder, which costs a short file more than its text.
std::string KnownStandInFile(const StandIn& s)
{
    static const struct {
        const char* family;
        const char* stem;
        bool styled;  // Regular, Bold, Italic and BoldItalic faces
    } kFiles[] = {
        {"Nimbus Sans", "NimbusSans", true},
        {"Nimbus Roman", "NimbusRoman", true},
        {"Nimbus Mono PS", "NimbusMonoPS", true},
        {"Standard Symbols PS", "StandardSymbolsPS", false},
        {"D050000L", "D050000L", false},
    };
    for (const auto& f : kFiles) {
        if (s.family != f.family)
            continue;
        std::string name = f.stem;
        if (f.styled)
            name += s.bold && s.italic ? "-BoldItalic" : s.bold ? "-Bold" : s.italic ? "-Italic" : "-Regular";
        const std::string path = "/usr/share/fonts/opentype/urw-base35/" + name + ".otf";
        return access(path.c_str(), R_OK) == 0 ? path : std::string();
    }
    return {};
}

FcConfig* Folders()
{
    if (!FoldersConfig())
        FoldersConfig() = NewFontFoldersConfig();
    return FoldersConfig();
}

}  // namespace

bool SameFamily(const char* a, const char* b)
{
    for (;;) {
        while (*a == ' ')
            ++a;
        while (*b == ' ')
            ++b;
        if (!*a || !*b)
            return !*a && !*b;
        if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b)))
            return false;
        ++a, ++b;
    }
}

StandIn ChooseStandIn(const std::string& base, int flags, double weight, double italicAngle, double stemV)
{
    StandIn s;
    // A weight or slant the name gives holds over the descriptor's, whose
    // numbers writers get wrong (a Times-Roman with a StemV of 500).
    const bool boldName = Contains(base, "Bold") || Contains(base, "Black") || Contains(base, "Heavy") ||
                          Contains(base, "Semibold") || Contains(base, "Demi") || MediumBold(base);
    const bool italicName = Contains(base, "Ital") || Contains(base, "Oblique");
    s.bold = boldName ||
             (!LightName(base) && (weight >= 600 || (flags & kFontFlagForceBold) || stemV >= kBoldStemV));
    s.italic = italicName || (!UprightName(base) && (italicAngle != 0 || (flags & kFontFlagItalic)));
    if (base.rfind("Symbol", 0) == 0) {
        s.family = "Standard Symbols PS";
        s.bold = s.italic = false;
    } else if (base.rfind("ZapfDingbats", 0) == 0 || Contains(base, "Dingbats")) {
        s.family = "D050000L";
        s.bold = s.italic = false;
    } else if (Contains(base, "Courier") || Contains(base, "Mono") || base.rfind("NimbusMon", 0) == 0 ||
               (flags & kFontFlagFixedPitch)) {
        s.family = "Nimbus Mono PS";
    } else if (Contains(base, "Times") || Contains(base, "Roman") || base.rfind("NimbusRom", 0) == 0 ||
               Contains(base, "Serif") ||
               Contains(base, "Georgia") || Contains(base, "Garamond") || Contains(base, "Book") ||
               ((flags & kFontFlagSerif) && !Contains(base, "Helvetica") && !Contains(base, "Arial"))) {
        s.family = "Nimbus Roman";
    } else {
        s.family = "Nimbus Sans";
    }
    // Other fonts are asked for by their own family first ("Arial,Bold" and
    // "ArialMT" as "Arial"); URW's older names of the standard fonts
    // ("NimbusRomNo9L-Medi", "NimbusSanL-Regu", "NimbusMonL-Bold") are the
    // standard fonts' stand-ins themselves.
    const bool standard = base.rfind("Helvetica", 0) == 0 || base.rfind("Times", 0) == 0 ||
                          base.rfind("Courier", 0) == 0 || base.rfind("Symbol", 0) == 0 ||
                          base.rfind("ZapfDingbats", 0) == 0 || base.rfind("NimbusRom", 0) == 0 ||
                          base.rfind("NimbusSan", 0) == 0 || base.rfind("NimbusMon", 0) == 0;
    if (!standard) {
        std::string named = base.substr(0, base.find_first_of(",-"));
        for (const char* suffix : {"PSMT", "MT", "PS"})
            if (named.size() > std::strlen(suffix) + 2 &&
                named.compare(named.size() - std::strlen(suffix), std::strlen(suffix), suffix) == 0) {
                named.resize(named.size() - std::strlen(suffix));
                break;
            }
        s.named = named;
    }
    return s;
}

bool FindStandIn(const StandIn& s, std::string& file, int& index, std::string* family)
{
    auto& cache = StandInFiles();
    const std::string key = s.named + "/" + s.family + "/" + s.lang + (s.bold ? "/b" : "/") + (s.italic ? "i" : "");
    auto it = cache.find(key);
    if (it == cache.end()) {
        Found found;
        bool matched = false;
        // A CJK font: its own family if installed, else any face of its
        // language, from the font folders.
        if (!s.lang.empty())
            matched = Match(Folders(), s, nullptr, found);
        if (s.named.empty()) {
            found.file = KnownStandInFile(s);
            found.family = s.family;
            matched = !found.file.empty();
        }
        if (!matched && s.named.empty())
            matched = Match(Folders(), s, s.family.c_str(), found);
        // A font asked for by its own family: that family, else its
        // metric-compatible one, from the font folders alone; the whole
        // configuration, with every alias and the user's choices, only for
        // the rest (reading it costs a short file most of its time).
        if (!matched && !s.named.empty()) {
            matched = Match(Folders(), s, s.named.c_str(), found);
            if (const char* alike = matched ? nullptr : AlikeFamily(s.named)) {
                StandIn t = s;
                t.named.clear();
                t.family = alike;
                matched = Match(Folders(), t, alike, found);
            }
        }
        if (!matched) {
            if (!Config())
                Config() = FcInitLoadConfigAndFonts();
            found = Found{};
            Match(Config(), s, nullptr, found);
        }
        it = cache.emplace(key, found).first;
    }
    file = it->second.file;
    index = it->second.index;
    if (family)
        *family = it->second.family;
    return !file.empty();
}

void DropStandIns()
{
    StandInFiles().clear();
    for (FcConfig** config : {&Config(), &FoldersConfig()}) {
        if (*config)
            FcConfigDestroy(*config);
        *config = nullptr;
    }
}

}  // namespace vq::sys
