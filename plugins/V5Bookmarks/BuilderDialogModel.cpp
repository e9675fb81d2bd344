/*
 * Keeps the bookmark builder's settings in a cab and turns them into values a dialog can show, and
 * back. Lengths lie in the cab in points; the current unit, gUnit, is shared by the loading,
 * storing and summary code, so values loaded in one unit must pass through ChangeUnit before
 * another is current. A level is loaded into LevelValues, edited, then stored, and its summary
 * text both labels the level and decides in ValidLevels whether it counts. Settings files are
 * checked for their outer shape before they replace a cab or a target file.
 */
#include "plugins/V5Bookmarks/BuilderDialogModel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <unistd.h>

#include "Libraries/ZURid/Utilities/pdf/CBPMatrix.h"
#include "core/hft/CVqException.h"
#include "core/hft/VqHFTCall.h"
#include "plugins/V5Bookmarks/BookmarkBuilder.h"

namespace bookmarks {

using namespace vq::hft;

namespace {

// Used for display alone: changing it leaves the stored lengths as they are, since those are in
// points.
int gUnit = kShownMillimetres;

// The utility library's unit of a shown unit.
ASInt32 LibraryUnit(int unit)
{
    // A value outside the list falls to millimetres, the same unit SetCurrentLengthUnit falls back
    // to, so the two agree on bad input.
    switch (unit) {
    case kShownCentimetres:
        return ZURID_NS::kBPUnitCentimetre;
    case kShownInches:
        return ZURID_NS::kBPUnitInch;
    case kShownPoints:
        return ZURID_NS::kBPUnitPoint;
    default:
        return ZURID_NS::kBPUnitMillimetre;
    }
}

std::string Key(const char* key, int level) { return LevelKey(key, level); }

// The format must hold exactly one conversion, for a double. Longer results are cut to 63
// characters.
std::string Format(const char* format, double value)
{
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// The nearest integer to c x 255, an exact half going down.
int Component(double c)
{
    // For 0.5 this gives 127.5, less a half 127, so 127 and not 128. The named grey and orange in
    // LevelSummary rest on that.
    const double v = c * 255.0;
    return static_cast<int>(std::ceil(v - 0.5));
}

void PutText(ASCab cab, const std::string& key, const std::string& text)
{
    // The cab gets a copy from the program's allocator, one byte longer for the final zero. It is
    // not freed here after the put.
    char* copy = static_cast<char*>(VqASMemAlloc(static_cast<ASUns32>(text.size() + 1)));
    // Without memory the key keeps its earlier value.
    if (!copy)
        return;
    std::memcpy(copy, text.c_str(), text.size() + 1);
    VqASCabPutString(cab, key.c_str(), copy);
}

std::string GetText(ASCab cab, const std::string& key)
{
    const char* v = VqASCabGetString(cab, key.c_str());
    // A missing string reads as empty; building a std::string from null would be undefined.
    return v ? v : "";
}

std::string ReadFile(const std::string& path, bool* ok)
{
    std::error_code error;
    *ok = false;
    // A directory can be opened as a stream on some systems, so the kind is tested first. The
    // error code keeps a missing path from throwing.
    if (!std::filesystem::is_regular_file(path, error))
        return {};
    // Binary, so that ExportSettings compares the very bytes written.
    std::ifstream in(path, std::ios::binary);
    *ok = static_cast<bool>(in);
    return *ok ? std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()) : std::string();
}

// Whether the text is a whole cab in the cab text form.
bool WholeCabText(const std::string& text)
{
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    const std::size_t last = text.find_last_not_of(" \t\r\n");
    // Only the two ends are looked at, not what lies between. The distance of 3 keeps the brackets
    // from sharing a character: "<<>>" passes, "<<>" does not. Blank text fails at the first test,
    // before compare could be given npos.
    return first != std::string::npos && text.compare(first, 2, "<<") == 0 && last >= first + 3 &&
           text.compare(last - 1, 2, ">>") == 0;
}

}  // namespace

int CurrentLengthUnit() { return gUnit; }
// A unit outside 0 to 3 becomes 0, millimetres.
void SetCurrentLengthUnit(int unit) { gUnit = unit >= kShownMillimetres && unit <= kShownPoints ? unit : 0; }

double PointsToShown(double points, int unit) { return ConvertLength(ZURID_NS::kBPUnitPoint, points, LibraryUnit(unit)); }
double ShownToPoints(double shown, int unit) { return ConvertLength(LibraryUnit(unit), shown, ZURID_NS::kBPUnitPoint); }
std::string ShownUnitName(int unit) { return LengthUnitName(LibraryUnit(unit)); }

// Each switched-on condition adds its part in a fixed order. ValidLevels compares these texts, so
// a change of wording or precision here also changes which levels count as repeats. Tolerances are
// not part of the text. After a failure the parts gathered so far are returned.
std::string LevelSummary(ASCab cab, int level)
{
    std::string out;
    try {
        // A missing type reads as -1, so a level never stored gives the same empty text as a
        // cleared one.
        if (VqASCabGetInt(cab, Key("mtype", level).c_str(), -1) < 0)
            return {};
        auto on = [&](const char* key) { return VqASCabGetBool(cab, Key(key, level).c_str(), 0) != 0; };
        auto number = [&](const char* key) { return VqASCabGetDouble(cab, Key(key, level).c_str(), 0.0); };
        if (on("misFontName"))
            out += GetText(cab, Key("mfontName", level)) + " ";
        if (on("misFontSize"))
            out += Format("Size:%.2f ", number("mfontSize"));
        // With millimetres current, a stored 72 points gives "Indent:25.40 mm ".
        if (on("misFontRectLeft"))
            out += Format("Indent:%.2f ", PointsToShown(number("mrectLeft"), gUnit)) + ShownUnitName(gUnit) + " ";
        if (on("misFontMask"))
            out += "Mask:" + GetText(cab, Key("mmask", level)) + " ";
        if (on("misFontColor")) {
            out += "Color";
            int c[4];
            // The component number comes before the level in the key: "mfontColorValue21" is the
            // third component of level 1. LoadLevel and StoreLevel build it the same way.
            for (int i = 0; i < 4; ++i)
                c[i] = Component(VqASCabGetDouble(cab, (std::string("mfontColorValue") + std::to_string(i) +
                                                        std::to_string(level)).c_str(), 0.0));
            const ASInt32 space = VqASCabGetInt(cab, Key("mfontColorSpace", level).c_str(), 0);
            char text[64];
            if (space == 0) {
                if (c[0] == 0)
                    out += " GRAY Black";
                else if (c[0] == 255)
                    out += " GRAY White";
                else
                    out += Format(" GRAY:%.0f", c[0]);
            } else if (space == 1) {
                // Red is in the low byte: 255, 127, 0 gives 255 + 32512 = 32767, which the table
                // names orange.
                const long value = c[0] + c[1] * 256L + c[2] * 65536L;
                static const struct {
                    long value;
                    const char* name;
                } kNames[] = {{0, " RGB Black"},       {16777215, " RGB White"}, {8355711, " RGB Grey"},
                              {255, " RGB Red"},       {32767, " RGB Orange"},   {65535, " RGB Yellow"},
                              {65280, " RGB Green"},   {16776960, " RGB Cyan"},  {16711680, " RGB Blue"},
                              {16711935, " RGB Fuchsia"}};
                const char* name = nullptr;
                for (const auto& n : kNames)
                    if (n.value == value)
                        name = n.name;
                if (name) {
                    out += name;
                } else {
                    std::snprintf(text, sizeof text, " RGB:%d,%d,%d", c[0], c[1], c[2]);
                    out += text;
                }
            } else {
                // Any space other than 0 and 1 is shown as four components.
                std::snprintf(text, sizeof text, " CMYK:%d,%d,%d,%d", c[0], c[1], c[2], c[3]);
                out += text;
            }
            out += " ";
        }
        if (on("misKeywordList")) {
            std::string keywords = GetText(cab, Key("mkeywordList", level));
            // The summary stands on one line, so "a\r\nb" becomes "a b": the line feed turns into
            // a space and the carriage return goes.
            std::replace(keywords.begin(), keywords.end(), '\n', ' ');
            keywords.erase(std::remove(keywords.begin(), keywords.end(), '\r'), keywords.end());
            out += "Keyword list:" + keywords;
        }
    } catch (const CVqException&) {
    }
    return out;
}

// 5 becomes 12 and 5000 becomes 1600.
int ClampZoom(int percent) { return std::clamp(percent, kMinZoom, kMaxZoom); }

BuilderOptions LoadBuilderOptions(ASCab cab)
{
    BuilderOptions o;
    // The view is a list index, so a stored 9 becomes 5, the last entry. The insertion is held to
    // its three entries likewise.
    o.view = std::clamp<int>(VqASCabGetInt(cab, "mmagnification", 1), 0, 5);
    o.zoom = ClampZoom(VqASCabGetInt(cab, "mmagPercent", 100));
    o.collapse = VqASCabGetBool(cab, "mbuilderColapse", 1) != 0;
    o.insertion = std::clamp<int>(VqASCabGetInt(cab, "mbuilderInsertion", 0), 0, 2);
    o.exactText = VqASCabGetBool(cab, "mbuilderTextOnly", 0) != 0;
    return o;
}

void StoreBuilderOptions(ASCab cab, const BuilderOptions& o)
{
    // The zoom is clamped again here, but the view and insertion go in as given, so the caller
    // must pass real list indexes. The keys must match those LoadBuilderOptions reads.
    VqASCabPutInt(cab, "mbuilderInsertion", o.insertion);
    VqASCabPutBool(cab, "mbuilderColapse", o.collapse ? 1 : 0);
    VqASCabPutBool(cab, "mbuilderTextOnly", o.exactText ? 1 : 0);
    VqASCabPutInt(cab, "mmagPercent", ClampZoom(o.zoom));
    VqASCabPutInt(cab, "mmagnification", o.view);
    VqASCabPutBool(cab, "mIsBatch", 0);
}

std::array<bool, 5> ValidLevels(ASCab cab)
{
    // The result is a run of true followed by false, because the loop ends at the first level that
    // fails. With levels 1 and 3 stored and 2 cleared, only the first entry is true.
    std::array<bool, 5> valid{};
    std::vector<std::string> summaries;
    for (int n = 1; n <= 5; ++n) {
        if (n > 1 && !valid[static_cast<std::size_t>(n - 2)])
            break;
        if (VqASCabGetInt(cab, Key("mtype", n).c_str(), -1) < 0)
            break;
        const std::string summary = LevelSummary(cab, n);
        // Two levels whose summaries print alike are repeats, even if their sizes differ beyond
        // the second decimal. The later one, and those after it, stay invalid.
        if (std::find(summaries.begin(), summaries.end(), summary) != summaries.end())
            break;
        summaries.push_back(summary);
        valid[static_cast<std::size_t>(n - 1)] = true;
    }
    return valid;
}

// Only the type changes. The level's other keys stay, so LoadLevel still finds the old values when
// the level is opened again, and StoreLevel puts the type back to 0.
void ClearLevel(ASCab cab, int level) { VqASCabPutInt(cab, Key("mtype", level).c_str(), -1); }

bool ImportSettings(ASCab cab, const std::string& path, std::string* message)
{
    bool readable = false;
    const std::string text = ReadFile(path, &readable);
    // The text is tested before the cab reader sees the file, so a file of another kind or one cut
    // short at the end is refused early.
    bool ok = readable && WholeCabText(text);
    ASCab read = nullptr;
    try {
        if (ok) {
            read = VqASCabNew();
            VqASCabReadFromFile(read, path.c_str());
            // A file that yields no entries counts as unreadable, so it can't wipe the settings.
            ok = VqASCabNumEntries(read) > 0;
            if (ok) {
                // Emptied before the copy, so that no key missing from the file lives on from the
                // earlier settings.
                VqASCabMakeEmpty(cab);
                VqASCabCopy(read, cab);
            }
        }
    } catch (const CVqException&) {
        ok = false;
    }
    // Outside the try block, so the temporary cab is destroyed after a failure too.
    if (read)
        VqASCabDestroy(read);
    if (!ok && message)
        *message = "The bookmark levels could not be read from \"" + path + "\". The settings stay as they were.";
    return ok;
}

bool ExportSettings(ASCab cab, const std::string& path, std::string* message)
{
    // The text the cab gives, written first where it surely can be, so that
    // the file written can be compared with it.
    bool ok = false;
    std::error_code error;
    // The process number in the name keeps two running copies of the program from sharing a
    // scratch file.
    const std::filesystem::path scratch =
        std::filesystem::temp_directory_path(error) / ("vq-bookmark-settings-" + std::to_string(getpid()) + ".inb");
    try {
        VqASCabWriteToFile(cab, scratch.c_str());
        bool read = false;
        const std::string expected = ReadFile(scratch.string(), &read);
        // The target is not touched unless the cab's text has the shape ImportSettings asks for.
        if (read && WholeCabText(expected)) {
            VqASCabWriteToFile(cab, path.c_str());
            bool written = false;
            // The left side runs first and sets written, which the right side then reads. A failed
            // reading gives empty text and written false, so it can't pass as a match.
            ok = ReadFile(path, &written) == expected && written;
        }
    } catch (const CVqException&) {
        ok = false;
    }
    // Runs on success and failure alike; the error code keeps a scratch file that was never
    // written from throwing.
    std::filesystem::remove(scratch, error);
    if (!ok && message)
        *message = "The bookmark levels could not be written to \"" + path + "\".";
    return ok;
}

// The type is not looked at, so an unused level loads too, with defaults for the keys it lacks.
// Lengths come back in the unit current at this moment.
LevelValues LoadLevel(ASCab cab, int level)
{
    LevelValues v;
    auto flag = [&](const char* key, bool def) { return VqASCabGetBool(cab, Key(key, level).c_str(), def) != 0; };
    auto number = [&](const char* key, double def) { return VqASCabGetDouble(cab, Key(key, level).c_str(), def); };
    v.isFontName = flag("misFontName", true);
    v.isFontSize = flag("misFontSize", true);
    v.isColor = flag("misFontColor", false);
    v.isLeft = flag("misFontRectLeft", false);
    v.isMask = flag("misFontMask", false);
    v.isKeywords = flag("misKeywordList", false);
    v.fontName = GetText(cab, Key("mfontName", level));
    v.size = number("mfontSize", 12.0);
    v.sizeTolerance = number("mfontSizeTol", 0.5);
    v.left = PointsToShown(number("mrectLeft", 0.0), gUnit);
    // The default is turned into points first because the outer conversion treats stored and
    // default values alike: 5 mm becomes about 14.17 points and then 5 mm again.
    v.leftTolerance = PointsToShown(number("mrectLeftTol", ShownToPoints(5.0, gUnit)), gUnit);
    v.mask = GetText(cab, Key("mmask", level));
    v.keywords = GetText(cab, Key("mkeywordList", level));
    v.include = flag("minclude", true);
    v.ignoreRepeated = flag("mIgnoreHeadings", true);
    v.multiline = flag("mMultiline", false);
    v.leadingNumbers = VqASCabGetInt(cab, Key("mLeadingNumbers", level).c_str(), 0);
    v.colorSpace = VqASCabGetInt(cab, Key("mfontColorSpace", level).c_str(), 0);
    for (int i = 0; i < 4; ++i)
        v.color[i] = VqASCabGetDouble(
            cab, (std::string("mfontColorValue") + std::to_string(i) + std::to_string(level)).c_str(), 0.0);
    return v;
}

std::string CheckLevel(const LevelValues& v)
{
    // The limits themselves are allowed: 1000 passes and 1000.01 does not. Lengths are judged in
    // the shown unit, not in points, and texts are counted in bytes.
    if (v.size < 0 || v.size > 1000)
        return "Please enter a number between 0 and 1000.";
    if (v.sizeTolerance < 0 || v.sizeTolerance > 10000)
        return "Please enter a number between 0 and 10000.";
    if (v.left < -10000 || v.left > 10000)
        return "Please enter a number between -10000 and 10000.";
    if (v.leftTolerance < 0 || v.leftTolerance > 10000)
        return "Please enter a number between 0 and 10000.";
    if (v.mask.size() > kMaxTextLength || v.keywords.size() > kMaxTextLength)
        return "Please enter no more than 255 characters.";
    return {};
}

void StoreLevel(ASCab cab, int level, const LevelValues& v)
{
    auto put = [&](const char* key, bool value) { VqASCabPutBool(cab, Key(key, level).c_str(), value ? 1 : 0); };
    auto number = [&](const char* key, double value) { VqASCabPutDouble(cab, Key(key, level).c_str(), value); };
    // Type 0 marks the level as in use again after ClearLevel.
    VqASCabPutInt(cab, Key("mtype", level).c_str(), 0);
    put("misFontName", v.isFontName);
    put("misFontSize", v.isFontSize);
    put("misFontColor", v.isColor);
    put("misFontRectLeft", v.isLeft);
    put("misFontMask", v.isMask);
    put("misKeywordList", v.isKeywords);
    // A name of one character is a slip of the keyboard: the earlier stays.
    if (v.fontName.size() > 1)
        PutText(cab, Key("mfontName", level), v.fontName);
    number("mfontSize", v.size);
    number("mfontSizeTol", v.sizeTolerance);
    // The values must still be in the current unit: 10 with millimetres current is stored as about
    // 28.35 points.
    number("mrectLeft", ShownToPoints(v.left, gUnit));
    number("mrectLeftTol", ShownToPoints(v.leftTolerance, gUnit));
    PutText(cab, Key("mmask", level), v.mask.substr(0, kMaxTextLength));
    PutText(cab, Key("mkeywordList", level), v.keywords.substr(0, kMaxTextLength));
    put("minclude", v.include);
    put("mIgnoreHeadings", v.ignoreRepeated);
    put("mMultiline", v.multiline);
    VqASCabPutInt(cab, Key("mLeadingNumbers", level).c_str(), v.leadingNumbers);
    VqASCabPutInt(cab, Key("mfontColorSpace", level).c_str(), v.colorSpace);
    for (int i = 0; i < 4; ++i)
        VqASCabPutDouble(cab, (std::string("mfontColorValue") + std::to_string(i) + std::to_string(level)).c_str(),
                         v.color[i]);
}

ASUns32 ButtonColour(const LevelValues& v)
{
    int r = 0, g = 0, b = 0;
    const int c0 = Component(v.color[0]), c1 = Component(v.color[1]), c2 = Component(v.color[2]),
              c3 = Component(v.color[3]);
    // Gray repeats its one component. For CMYK, black is added to each ink and the sum capped:
    // magenta 255 with black 51 gives red 204, green 0 and blue 204.
    if (v.colorSpace == 0) {
        r = g = b = c0;
    } else if (v.colorSpace == 1) {
        r = c0, g = c1, b = c2;
    } else {
        r = 255 - std::min(c0 + c3, 255);
        g = 255 - std::min(c1 + c3, 255);
        b = 255 - std::min(c2 + c3, 255);
    }
    // A cab may hold components outside 0 to 1; unclamped, they would spill into the neighbouring
    // bytes.
    auto clamp = [](int c) { return static_cast<ASUns32>(std::clamp(c, 0, 255)); };
    return clamp(r) | (clamp(g) << 8) | (clamp(b) << 16);
}

void PickColour(LevelValues& v, ASUns32 rgb)
{
    v.colorSpace = 1;
    // Component undoes the division: a byte of 127 is stored as 127/255 and comes back as 127.
    v.color[0] = (rgb & 0xFF) / 255.0;
    v.color[1] = ((rgb >> 8) & 0xFF) / 255.0;
    v.color[2] = ((rgb >> 16) & 0xFF) / 255.0;
    v.color[3] = 0;
}

void ChangeUnit(LevelValues& v, int unit)
{
    // Both conversions read gUnit as the old unit, so it must change last: 10 mm becomes 1 cm. Set
    // earlier, the 10 would stay and be taken for centimetres.
    v.left = ConvertLength(LibraryUnit(gUnit), v.left, LibraryUnit(unit));
    v.leftTolerance = ConvertLength(LibraryUnit(gUnit), v.leftTolerance, LibraryUnit(unit));
    SetCurrentLengthUnit(unit);
}

void FillFromExample(LevelValues& v, PDWordFinder finder, PDWord word, ASFixed left)
{
    // ASFixed carries 16 fraction bits: 4718592 / 65536 is 72 points, or 25.4 mm. It is set before
    // the style is read, so it stays even when that fails.
    v.left = PointsToShown(left / 65536.0, gUnit);
    try {
        // The word's first character stands for the whole word.
        const PDStyle style = VqPDWordGetNthCharStyle(finder, word, 0);
        if (!style)
            return;
        // Zeroed, so that a style without a font gives an empty name.
        char name[64] = {};
        if (const PDFont font = VqPDStyleGetFont(style))
            VqPDFontGetName(font, name, sizeof name);
        v.fontName = name;
        v.size = VqPDStyleGetFontSize(style) / 65536.0;
        PDColorValue colour{};
        VqPDStyleGetColor(style, &colour);
        // A space above 2 is taken as RGB, which keeps the stored value among the three that have
        // a meaning here.
        v.colorSpace = colour.space <= 2 ? colour.space : 1;
        for (int i = 0; i < 4; ++i)
            v.color[i] = colour.value[i] / 65536.0;
    } catch (const CVqException&) {
        // What was read before the failure stays.
    }
}

}  // namespace bookmarks
