/*
 * Interprets a PDF content stream and paints it through cairo. Run gathers operands until an
 * operator arrives, and Operator then changes the graphics state, extends the cairo path or
 * paints. Paths, glyphs, images and shadings are painted between BeginPaint and EndPaint, where
 * blend modes, soft masks and knockout are applied, so the state must not change between the two.
 * Forms, pattern cells, soft mask groups and Type 3 procedures run in a fresh drawer over a copy
 * of the DrawShared, one level deeper, and TakeCounts brings the copy's counts back. GState and
 * cairo's own save stack move in step: cairo holds the matrix and the clip, GState the rest.
 */
#include "render/CVqContentDrawer.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <string_view>
#include <unordered_map>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include "render/CVqRenderCache.h"
#include "render/VqRenderCore.h"
#include "render/paint/VqPaintCache.h"
#include "render/paint/VqPaintCos.h"
#include "render/paint/VqPaintFunction.h"
#include "render/paint/VqPaintImage.h"
#include "render/paint/VqPaintMask.h"
#include "render/paint/VqPaintShading.h"
#include "render/paint/VqPaintTiling.h"

namespace vq::render {

namespace {

constexpr std::size_t kMaxStackDepth = 1024;       // q levels kept; deeper ones are counted only
// The limit ReadContent gives the stream reader: 256 times 2^20, or 268,435,456 bytes.
constexpr std::size_t kMaxContentBytes = 256u << 20;
// Run drops operands past this count and keeps the first ones. An array counts as one operand,
// however many items it holds.
constexpr std::size_t kMaxOperands = 4096;
// Shared by the d operator and the D entry of an ExtGState, so both ways of setting a dash have
// one limit.
constexpr int kMaxDashCount = 64;
// Device pixels of a soft mask's side. SoftMaskSurface clamps both sides to 1..8192, so a huge
// clip cannot ask for a huge surface.
constexpr int kMaxMaskSide = 8192;
constexpr double kMaxMaskReach = 1 << 20;          // device units a soft mask may lie from the origin
constexpr std::size_t kMaxKeptInlineImage = 4096;  // bytes of an inline image kept decoded
constexpr int kMaxKeptGlyphSide = 512;             // device pixels of a Type3 glyph kept as a bitmap
// Device pixels either side of a glyph's origin where its ink is measured;
// ink that reaches the edge makes the glyph too large to keep.
constexpr int kGlyphRecordingReach = 2 * kMaxKeptGlyphSide;

using SurfacePtr = std::shared_ptr<cairo_surface_t>;

// Takes over the caller's reference. A null surface is allowed: a shared_ptr built with a deleter
// runs it even on null, hence the test inside. SoftMaskSurface relies on this when no mask could
// be made.
SurfacePtr Own(cairo_surface_t* s)
{
    return SurfacePtr(s, [](cairo_surface_t* p) {
        if (p)
            cairo_surface_destroy(p);
    });
}

// A copy of a pixel surface, at the same device offset.
SurfacePtr Snapshot(cairo_surface_t* s)
{
    // Drawing cairo still holds back must reach the pixels before they are read directly.
    cairo_surface_flush(s);
    const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    const cairo_format_t format = cairo_image_surface_get_format(s);
    cairo_surface_t* copy = cairo_image_surface_create(format, w, h);
    // The rows are copied as one block of stride times height, so the copy is of use only when
    // both surfaces have the same stride.
    if (cairo_surface_status(copy) != CAIRO_STATUS_SUCCESS || cairo_image_surface_get_stride(copy) !=
                                                                    cairo_image_surface_get_stride(s)) {
        cairo_surface_destroy(copy);
        return nullptr;
    }
    // A surface in an error state has no pixels to copy.
    if (!cairo_image_surface_get_data(s) || !cairo_image_surface_get_data(copy)) {
        cairo_surface_destroy(copy);
        return nullptr;
    }
    std::memcpy(cairo_image_surface_get_data(copy), cairo_image_surface_get_data(s),
                static_cast<std::size_t>(cairo_image_surface_get_stride(s)) * h);
    // cairo has to be told that its pixels were written behind its back.
    cairo_surface_mark_dirty(copy);
    double dx = 0, dy = 0;
    // A group's surface carries an offset that ties its pixels to device space. With the same
    // offset on the copy, EndPaint can paint it at (0, 0) and have it land where the original lay.
    cairo_surface_get_device_offset(s, &dx, &dy);
    cairo_surface_set_device_offset(copy, dx, dy);
    return Own(copy);
}

// One infinite or NaN entry is enough to spoil whatever is computed from the matrix, so all six
// are tested.
bool Finite(const cairo_matrix_t& m)
{
    return std::isfinite(m.xx) && std::isfinite(m.yx) && std::isfinite(m.xy) && std::isfinite(m.yy) &&
           std::isfinite(m.x0) && std::isfinite(m.y0);
}

// Asked before a computed matrix goes to cairo, since a singular one puts the context into an
// error state that lasts, and nothing would be drawn after it.
bool Invertible(const cairo_matrix_t& m)
{
    // Finite entries can still overflow in the products, so the determinant is tested too. A scale
    // of 0.001 both ways gives 1e-6 and passes; 1e-7 both ways gives 1e-14 and counts as singular.
    const double det = m.xx * m.yy - m.yx * m.xy;
    return Finite(m) && std::isfinite(det) && std::fabs(det) > 1e-12;
}

// Maps a blend mode's name to the cairo operator that computes it. A name outside the table paints
// as Normal.
cairo_operator_t BlendOperator(const std::string& name)
{
    static const std::unordered_map<std::string, cairo_operator_t> kModes = {
        {"Normal", CAIRO_OPERATOR_OVER},           {"Compatible", CAIRO_OPERATOR_OVER},
        {"Multiply", CAIRO_OPERATOR_MULTIPLY},     {"Screen", CAIRO_OPERATOR_SCREEN},
        {"Overlay", CAIRO_OPERATOR_OVERLAY},       {"Darken", CAIRO_OPERATOR_DARKEN},
        {"Lighten", CAIRO_OPERATOR_LIGHTEN},       {"ColorDodge", CAIRO_OPERATOR_COLOR_DODGE},
        {"ColorBurn", CAIRO_OPERATOR_COLOR_BURN},  {"HardLight", CAIRO_OPERATOR_HARD_LIGHT},
        {"SoftLight", CAIRO_OPERATOR_SOFT_LIGHT},  {"Difference", CAIRO_OPERATOR_DIFFERENCE},
        {"Exclusion", CAIRO_OPERATOR_EXCLUSION},   {"Hue", CAIRO_OPERATOR_HSL_HUE},
        {"Saturation", CAIRO_OPERATOR_HSL_SATURATION}, {"Color", CAIRO_OPERATOR_HSL_COLOR},
        {"Luminosity", CAIRO_OPERATOR_HSL_LUMINOSITY},
    };
    const auto it = kModes.find(name);
    return it == kModes.end() ? CAIRO_OPERATOR_OVER : it->second;
}

// One value an operator, spelled as in the stream where C++ allows it; star, quote and dquote
// stand for the characters *, ' and ".
enum class Op {
    q, Q, cm, w, J, j, M, d, ri, i, gs, m, l, c, v, y, h, re, S, s, f, F, fstar, B, Bstar, b, bstar, n, W, Wstar,
    BT, ET, Tc, Tw, Tz, TL, Tf, Tr, Ts, Td, TD, Tm, Tstar, Tj, TJ, quote, dquote, d0, d1, CS, cs, SC, SCN, sc, scn,
    G, g, RG, rg, K, k, sh, BI, ID, EI, Do, MP, DP, BMC, BDC, EMC, BX, EX
};

// The table is built at the first call. Its keys view string literals, which outlive it, so a
// lookup needs no copy of the operator's text.
const std::unordered_map<std::string_view, Op>& Operators()
{
    static const std::unordered_map<std::string_view, Op> ops = {
        {"q", Op::q},     {"Q", Op::Q},      {"cm", Op::cm},   {"w", Op::w},     {"J", Op::J},     {"j", Op::j},
        {"M", Op::M},     {"d", Op::d},      {"ri", Op::ri},   {"i", Op::i},     {"gs", Op::gs},   {"m", Op::m},
        {"l", Op::l},     {"c", Op::c},      {"v", Op::v},     {"y", Op::y},     {"h", Op::h},     {"re", Op::re},
        {"S", Op::S},     {"s", Op::s},      {"f", Op::f},     {"F", Op::F},     {"f*", Op::fstar}, {"B", Op::B},
        {"B*", Op::Bstar}, {"b", Op::b},     {"b*", Op::bstar}, {"n", Op::n},    {"W", Op::W},     {"W*", Op::Wstar},
        {"BT", Op::BT},   {"ET", Op::ET},    {"Tc", Op::Tc},   {"Tw", Op::Tw},   {"Tz", Op::Tz},   {"TL", Op::TL},
        {"Tf", Op::Tf},   {"Tr", Op::Tr},    {"Ts", Op::Ts},   {"Td", Op::Td},   {"TD", Op::TD},   {"Tm", Op::Tm},
        {"T*", Op::Tstar}, {"Tj", Op::Tj},   {"TJ", Op::TJ},   {"'", Op::quote}, {"\"", Op::dquote},
        {"d0", Op::d0},   {"d1", Op::d1},    {"CS", Op::CS},   {"cs", Op::cs},   {"SC", Op::SC},   {"SCN", Op::SCN},
        {"sc", Op::sc},   {"scn", Op::scn},  {"G", Op::G},     {"g", Op::g},     {"RG", Op::RG},   {"rg", Op::rg},
        {"K", Op::K},     {"k", Op::k},      {"sh", Op::sh},   {"BI", Op::BI},   {"ID", Op::ID},   {"EI", Op::EI},
        {"Do", Op::Do},   {"MP", Op::MP},    {"DP", Op::DP},   {"BMC", Op::BMC}, {"BDC", Op::BDC}, {"EMC", Op::EMC},
        {"BX", Op::BX},   {"EX", Op::EX},
    };
    return ops;
}

// The abbreviated names of inline images' colour spaces.
std::string FullInlineName(const std::string& n)
{
    static const std::unordered_map<std::string, std::string> kNames = {
        {"G", "DeviceGray"}, {"RGB", "DeviceRGB"}, {"CMYK", "DeviceCMYK"}, {"I", "Indexed"}};
    const auto it = kNames.find(n);
    // A name outside the table comes back unchanged, so full names and names of other kinds pass
    // through.
    return it == kNames.end() ? n : it->second;
}

// The abbreviated keys of an inline image's dictionary: "I" is Interpolate
// as a key, Indexed as a value.
std::string FullInlineKey(const std::string& n)
{
    static const std::unordered_map<std::string, std::string> kKeys = {
        {"BPC", "BitsPerComponent"}, {"CS", "ColorSpace"}, {"D", "Decode"},  {"DP", "DecodeParms"},
        {"F", "Filter"},             {"H", "Height"},      {"IM", "ImageMask"}, {"I", "Interpolate"},
        {"W", "Width"}};
    const auto it = kKeys.find(n);
    // Keys already written in full are not in the table and pass through unchanged.
    return it == kKeys.end() ? n : it->second;
}

// A direct name object of any length.
CosObj NewName(CosDoc doc, const std::string& name)
{
    return vq::hft::VqCosNewNameFromBytes(doc, 0, name.data(), static_cast<ASInt32>(name.size()));
}

// An operand as a direct Cos object of the scratch document.
CosObj ToCos(CosDoc doc, const Operand& o)
{
    using namespace vq::hft;
    // Arrays and dictionaries are built by recursion, so an operand becomes one tree of objects
    // with no reference to the operand left in it.
    switch (o.kind) {
    case Operand::Number:
        // Whole numbers below 2e9 in size fit an ASInt32 and stay integers, as a width or a bit
        // count must. Larger whole numbers go on to the fixed form and its limits.
        if (o.num == std::floor(o.num) && std::fabs(o.num) < 2e9)
            return VqCosNewInteger(doc, 0, static_cast<ASInt32>(o.num));
        // ASFixed has 16 fraction bits: 0.5 becomes 32768. The clamp to 32767 either way keeps the
        // product inside 32 bits.
        return VqCosNewFixed(doc, 0, static_cast<ASFixed>(std::clamp(o.num, -32767.0, 32767.0) * 65536.0));
    case Operand::Bool:
        return VqCosNewBoolean(doc, 0, o.num != 0);
    case Operand::Name:
        // An abbreviated colour space name is written out here, while a dictionary's keys go
        // through FullInlineKey below: the same letter can mean different things in the two
        // places.
        return NewName(doc, FullInlineName(o.text));
    case Operand::String:
        return VqCosNewString(doc, 0, o.text.data(), static_cast<ASInt32>(o.text.size()));
    case Operand::Array: {
        CosObj a = VqCosNewArray(doc, 0, static_cast<ASInt32>(o.items.size()));
        for (std::size_t i = 0; i < o.items.size(); ++i)
            VqCosArrayPut(a, static_cast<ASInt32>(i), ToCos(doc, o.items[i]));
        return a;
    }
    case Operand::Dict: {
        CosObj d = VqCosNewDict(doc, 0, static_cast<ASInt32>(o.items.size() / 2));
        // The items alternate between key and value. With an odd count the last key has no value
        // and is left out: five items give two entries.
        for (std::size_t i = 0; i + 1 < o.items.size(); i += 2) {
            const std::string key = FullInlineKey(o.items[i].text);
            VqCosDictPutByName(d, key.data(), static_cast<ASInt32>(key.size()), ToCos(doc, o.items[i + 1]));
        }
        return d;
    }
    // Any other kind becomes the null object, which still fills its place in an array.
    default:
        return VqCosNewNull();
    }
}

// An operand written out whole, for keys: kind, then its text, number or items.
void Serialise(const Operand& o, std::string& out)
{
    // The kind leads, so a name and a string with the same text give different keys.
    out += static_cast<char>('0' + o.kind);
    if (o.kind == Operand::Number || o.kind == Operand::Bool)
        out += std::to_string(o.num);
    // The text's length stands before it, so brackets or digits inside the text cannot be taken
    // for structure: a name W contributes 1:W[ and then its closing bracket. Two operands that
    // differ in shape or text therefore give different keys.
    out += std::to_string(o.text.size()) + ":" + o.text + "[";
    for (const Operand& item : o.items)
        Serialise(item, out);
    out += "]";
}

// Coverage masks of one scaled font's glyphs at quarter-pixel phases, kept
// with the scaled font (cairo keeps a few hundred of those) up to
// kMaxGlyphMaskBytes each: text is drawn from them rather than filling every
// outline again.
constexpr std::size_t kMaxGlyphMaskBytes = 256u << 10;
// Device pixels of a kept mask's side. GlyphMask returns null for a larger glyph, which ShowGlyphs
// then fills as an outline.
constexpr int kMaxGlyphMaskSide = 256;
constexpr std::size_t kMaxDirectFonts = 256;  // direct font dictionaries kept for one drawing call
constexpr long kMaxGlyphRunSide = 4096;  // device pixels of a run of glyphs painted as one mask

// Hangs on a cairo scaled font as user data and is deleted with it. An entry's key joins glyph
// index, anti-aliasing mode and phase, as ShowGlyphs builds it.
struct GlyphMasks {
    std::unordered_map<std::uint64_t, SurfacePtr> masks;  // null: drawn as its outline
    // The masks' pixel bytes plus 64 for each entry. The 64 also count for null entries, so a font
    // whose glyphs are all too large still reaches the limit.
    std::size_t bytes = 0;
};

// The address of this object is what identifies the data; its content is not used.
const cairo_user_data_key_t kGlyphMasksKey{};

// Finds the scaled font's masks or attaches an empty set. The reference is good as long as the
// font lives.
GlyphMasks& MasksOf(cairo_scaled_font_t* font)
{
    auto* masks = static_cast<GlyphMasks*>(cairo_scaled_font_get_user_data(font, &kGlyphMasksKey));
    if (!masks) {
        // The font becomes the owner once the data is attached, and the callback deletes the set
        // when cairo drops the font.
        masks = new GlyphMasks;
        if (cairo_scaled_font_set_user_data(font, &kGlyphMasksKey, masks,
                                            [](void* p) { delete static_cast<GlyphMasks*>(p); }) !=
            CAIRO_STATUS_SUCCESS) {
            delete masks;
            // Shared by the fonts that could not take the data. Its byte count starts at the
            // limit, so ShowGlyphs adds no entry and draws outlines instead.
            static GlyphMasks none;
            none.bytes = kMaxGlyphMaskBytes;  // nothing more kept
            return none;
        }
    }
    return *masks;
}

// The coverage of glyph `index` with its origin at (phase / 4, 0) in device
// space, as `cr` would fill its outline: null when too large to keep. The
// mask's device offset puts that origin at its user space's (0, 0).
// A context on a one-pixel surface where glyph outlines are made, one a
// thread, kept: making one per glyph costs more than the glyph.
cairo_t* OutlineContext()
{
    // Destroys the context when its thread ends.
    struct Holder {
        cairo_t* cr = nullptr;
        ~Holder()
        {
            if (cr)
                cairo_destroy(cr);
        }
    };
    // One context a thread needs no lock, but the code that borrows it has to leave it without a
    // path or a font for the next glyph.
    thread_local Holder holder;
    if (!holder.cr) {
        cairo_surface_t* probe = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
        holder.cr = cairo_create(probe);
        // The context holds its own reference to the surface.
        cairo_surface_destroy(probe);
    }
    return holder.cr;
}

// FreeType's anti-aliasing rasteriser, one a thread: it fills a glyph's
// outline at a fraction of the cost of a cairo fill, with exact coverage.
FT_Library Rasteriser()
{
    struct Holder {
        FT_Library library = nullptr;
        // Remembers a failed start, so that it is not tried again at each glyph; the callers get
        // null and fall back to cairo.
        bool tried = false;
        ~Holder()
        {
            if (library)
                FT_Done_FreeType(library);
        }
    };
    thread_local Holder holder;
    if (!holder.tried) {
        holder.tried = true;
        if (FT_Init_FreeType(&holder.library))
            holder.library = nullptr;
    }
    return holder.library;
}

// Fills a path given in device space (less left, top) into an A8 mask of
// `height` rows with the non-zero rule; false when the path does not fit
// FreeType's outline.
bool FillOutline(const cairo_path_t* path, double left, double top, cairo_surface_t* mask)
{
    // The mask is expected to be fresh: cairo hands out image surfaces cleared to zero, and a
    // glyph without contours leaves it that way. On false the caller clears it and fills with
    // cairo.
    FT_Library library = Rasteriser();
    if (!library)
        return false;
    const int height = cairo_image_surface_get_height(mask);
    std::vector<FT_Vector> points;
    std::vector<char> tags;
    std::vector<short> ends;
    // To 26.6 fixed point, halves away from zero.
    const auto fixed = [](double v) {
        // One pixel is 64 units: 1.5 gives 96 and -0.5 gives -32.
        return static_cast<FT_Pos>(v >= 0 ? std::floor(v * 64 + 0.5) : -std::floor(-v * 64 + 0.5));
    };
    const auto add = [&](const cairo_path_data_t& p, char tag) {
        // FreeType's y axis points up and the device's points down, so rows are measured from the
        // mask's bottom. With height 20 and top -12, a point at y -12 becomes 20 and one at y 8
        // becomes 0.
        points.push_back({fixed(p.point.x - left), fixed(height - (p.point.y - top))});
        tags.push_back(tag);
    };
    // Index of the current contour's first point.
    std::size_t start = 0;
    // Ends the current contour by noting the index of its last point: contours of 4 and 3 points
    // give ends 3 and 6. One of fewer than two points has no area and is taken out again, which
    // also removes the lone move cairo puts after a closed subpath.
    const auto close = [&] {
        if (points.size() - start >= 2)
            ends.push_back(static_cast<short>(points.size() - 1));
        else
            points.resize(start), tags.resize(start);
        start = points.size();
    };
    // An entry's length counts its header, so its points sit at d[1], d[2] and so on, and adding
    // the length leads to the next header.
    for (int i = 0; i < path->num_data; i += path->data[i].header.length) {
        const cairo_path_data_t* d = &path->data[i];
        switch (d->header.type) {
        case CAIRO_PATH_MOVE_TO:
            // FreeType closes contours by itself, so a new subpath simply ends the one before it.
            close();
            add(d[1], FT_CURVE_TAG_ON);
            break;
        case CAIRO_PATH_LINE_TO:
            add(d[1], FT_CURVE_TAG_ON);
            break;
        case CAIRO_PATH_CURVE_TO:
            // The two control points lie off the curve and are tagged as a cubic's; the end point
            // lies on it.
            add(d[1], FT_CURVE_TAG_CUBIC);
            add(d[2], FT_CURVE_TAG_CUBIC);
            add(d[3], FT_CURVE_TAG_ON);
            break;
        case CAIRO_PATH_CLOSE_PATH:
            close();
            break;
        }
        // FT_Outline counts in shorts, which stop at 32767. A segment adds at most three points
        // and the test follows each one, so the counts still fit when it passes.
        if (points.size() > 32000)
            return false;
    }
    close();
    // A space, for example: the blank mask is already right.
    if (ends.empty())
        return true;
    // The outline borrows the vectors' storage, which must not change until the rasteriser
    // returns.
    FT_Outline outline{};
    outline.n_contours = static_cast<short>(ends.size());
    outline.n_points = static_cast<short>(points.size());
    outline.points = points.data();
    outline.tags = tags.data();
    outline.contours = ends.data();
    // Without the even-odd flag FreeType fills by the non-zero rule, as the cairo fill in
    // GlyphMask does.
    outline.flags = FT_OUTLINE_NONE;
    FT_Bitmap bitmap{};
    bitmap.rows = static_cast<unsigned>(height);
    bitmap.width = static_cast<unsigned>(cairo_image_surface_get_width(mask));
    // A positive pitch puts the top row first, which is cairo's order too.
    bitmap.pitch = cairo_image_surface_get_stride(mask);
    bitmap.buffer = cairo_image_surface_get_data(mask);
    // 256 levels give coverage 0 to 255, the range of an A8 pixel.
    bitmap.num_grays = 256;
    bitmap.pixel_mode = FT_PIXEL_MODE_GRAY;
    return FT_Outline_Get_Bitmap(library, &outline, &bitmap) == 0;
}

// Measures the glyph's outline, makes an A8 surface with a margin around it and fills it there.
// The result depends on the matrix without its translation, the phase and the anti-aliasing mode,
// which is what makes it fit for keeping.
SurfacePtr GlyphMask(cairo_t* cr, unsigned long index, int phase)
{
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    // The mask must serve the glyph wherever it stands, so the translation goes; ShowGlyphs adds
    // the place later.
    m.x0 = 0;
    m.y0 = 0;
    // The outline in device space, the origin at (phase / 4, 0).
    cairo_t* on = OutlineContext();
    if (cairo_status(on) != CAIRO_STATUS_SUCCESS)
        return nullptr;
    cairo_identity_matrix(on);
    cairo_new_path(on);
    // The matrix goes in before the font: the scaled font was made for this scale and has to meet
    // it here.
    cairo_set_matrix(on, &m);
    cairo_set_scaled_font(on, cairo_get_scaled_font(cr));
    cairo_glyph_t g{index, static_cast<double>(phase) / 4, 0};
    // Glyph positions are given in user space, so the device origin, 0.75 for phase 3, is carried
    // back through the matrix.
    cairo_device_to_user(on, &g.x, &g.y);
    cairo_glyph_path(on, &g, 1);
    // A path is copied in the coordinates of the matrix in force, so the identity makes the copy
    // come out in device pixels.
    cairo_identity_matrix(on);
    std::unique_ptr<cairo_path_t, void (*)(cairo_path_t*)> path(cairo_copy_path(on), cairo_path_destroy);
    cairo_new_path(on);
    cairo_set_font_face(on, nullptr);  // the font is not held past its glyph
    if (!path || path->status != CAIRO_STATUS_SUCCESS)
        return nullptr;
    // The box is taken around the points, control points included; a cubic lies within the hull of
    // its points, so the box holds the whole curve.
    double left = 1e9, top = 1e9, right = -1e9, bottom = -1e9;
    for (int i = 0; i < path->num_data; i += path->data[i].header.length)
        for (int k = 1; k < path->data[i].header.length; ++k) {
            left = std::min(left, path->data[i + k].point.x);
            right = std::max(right, path->data[i + k].point.x);
            top = std::min(top, path->data[i + k].point.y);
            bottom = std::max(bottom, path->data[i + k].point.y);
        }
    // No points at all leave left at 1e9 and right at -1e9. The box collapses to the origin and
    // the margins make a blank mask of 2 by 2, which is kept like any other, so a space is worked
    // out once.
    if (left > right)
        left = right = top = bottom = 0;
    // A spare pixel on each side: ink from 0.3 to 5.2 gives left -1 and width 6 + 1 + 1 = 8.
    left = std::floor(left) - 1;
    top = std::floor(top) - 1;
    const double width = std::ceil(right) + 1 - left, height = std::ceil(bottom) + 1 - top;
    // Written as a negation so that a NaN in the outline is refused as well.
    if (!(width > 0 && height > 0 && width <= kMaxGlyphMaskSide && height <= kMaxGlyphMaskSide))
        return nullptr;
    SurfacePtr mask(cairo_image_surface_create(CAIRO_FORMAT_A8, static_cast<int>(width), static_cast<int>(height)),
                    cairo_surface_destroy);
    if (cairo_surface_status(mask.get()) != CAIRO_STATUS_SUCCESS)
        return nullptr;
    cairo_surface_flush(mask.get());
    const bool aliased = cairo_get_antialias(cr) == CAIRO_ANTIALIAS_NONE;
    // An aliased glyph does not reach FillOutline, which computes partial coverage.
    if (aliased || !FillOutline(path.get(), left, top, mask.get())) {
        // Aliased glyphs (and outlines too large for FreeType) are filled
        // as cairo fills pixels: by their centres.
        std::memset(cairo_image_surface_get_data(mask.get()), 0,
                    static_cast<std::size_t>(cairo_image_surface_get_stride(mask.get())) * static_cast<std::size_t>(height));
        cairo_surface_mark_dirty(mask.get());
        cairo_t* mcr = cairo_create(mask.get());
        cairo_set_antialias(mcr, cairo_get_antialias(cr));
        // The path is in device pixels around the glyph's origin; this moves its box to the mask's
        // corner.
        cairo_translate(mcr, -left, -top);
        cairo_append_path(mcr, path.get());
        cairo_set_fill_rule(mcr, CAIRO_FILL_RULE_WINDING);
        // Curves flattened to a quarter pixel are exact enough at this size and cost fewer
        // segments.
        cairo_set_tolerance(mcr, 0.25);
        cairo_fill(mcr);
        cairo_destroy(mcr);
        cairo_surface_flush(mask.get());
    } else {
        cairo_surface_mark_dirty(mask.get());
    }
    // With left -1 the offset is 1: the glyph's origin lies in the mask's second column.
    // ShowGlyphs reads the offset back to place the mask.
    cairo_surface_set_device_offset(mask.get(), -left, -top);
    return mask;
}

// A kept glyph mask and the device pixel its first pixel lands on.
struct PlacedMask {
    // Borrowed from the scaled font's GlyphMasks, so the font has to stay alive until the run is
    // painted.
    cairo_surface_t* mask;
    long x, y;
};

// Paints a run of glyph masks through the current source as one mask: the
// glyphs' coverages joined as successive paintings would join them
// (a + b - ab), so that a line costs one composite rather than one a glyph.
void PaintGlyphMasks(cairo_t* cr, const std::vector<PlacedMask>& placed)
{
    if (placed.empty())
        return;
    // The box around all the masks, in device pixels.
    long left = LONG_MAX, top = LONG_MAX, right = LONG_MIN, bottom = LONG_MIN;
    for (const PlacedMask& p : placed) {
        left = std::min(left, p.x);
        top = std::min(top, p.y);
        right = std::max(right, p.x + cairo_image_surface_get_width(p.mask));
        bottom = std::max(bottom, p.y + cairo_image_surface_get_height(p.mask));
    }
    const long width = right - left, height = bottom - top;
    cairo_surface_t* run = nullptr;
    // One glyph gains nothing from joining, and a run wider or taller than the limit would need a
    // large surface for few pixels. Both cases paint their masks one by one.
    if (placed.size() > 1 && width <= kMaxGlyphRunSide && height <= kMaxGlyphRunSide) {
        run = cairo_image_surface_create(CAIRO_FORMAT_A8, static_cast<int>(width), static_cast<int>(height));
        // Without the surface the glyphs are still painted, one composite each.
        if (cairo_surface_status(run) != CAIRO_STATUS_SUCCESS) {
            cairo_surface_destroy(run);
            run = nullptr;
        }
    }
    cairo_save(cr);
    // The places are device pixels, whatever the matrix of the text.
    cairo_identity_matrix(cr);
    if (!run) {
        for (const PlacedMask& p : placed) {
            double offsetX = 0, offsetY = 0;
            cairo_surface_get_device_offset(p.mask, &offsetX, &offsetY);
            // cairo subtracts the surface's device offset when it places a mask, so the offset is
            // added first: at x 9 with offset 1 the mask is placed at 10 and its first pixel lands
            // on 9.
            cairo_mask_surface(cr, p.mask, static_cast<double>(p.x) + offsetX, static_cast<double>(p.y) + offsetY);
        }
        cairo_restore(cr);
        return;
    }
    // The new surface starts at zero coverage, so the glyphs can be joined into it directly.
    cairo_surface_flush(run);
    unsigned char* out = cairo_image_surface_get_data(run);
    const int outStride = cairo_image_surface_get_stride(run);
    for (const PlacedMask& p : placed) {
        const int w = cairo_image_surface_get_width(p.mask), h = cairo_image_surface_get_height(p.mask);
        const int stride = cairo_image_surface_get_stride(p.mask);
        const unsigned char* in = cairo_image_surface_get_data(p.mask);
        for (int y = 0; y < h; ++y) {
            const unsigned char* src = in + static_cast<std::ptrdiff_t>(y) * stride;
            // The row and column of the glyph within the run. The box above was taken over the
            // same masks, so the writes stay inside it.
            unsigned char* dst = out + static_cast<std::ptrdiff_t>(p.y - top + y) * outStride + (p.x - left);
            // Bytes of 255 stand for 1, and the 127 rounds the product. Two halves of 128 give 256
            // - 64 = 192; where one is 255 the result stays 255, so the sum cannot run over.
            // Pixels without ink are passed over.
            for (int x = 0; x < w; ++x)
                if (src[x])
                    dst[x] = static_cast<unsigned char>(dst[x] + src[x] - (dst[x] * src[x] + 127) / 255);
        }
    }
    // The pixels were written directly, so cairo must be told before it reads them.
    cairo_surface_mark_dirty(run);
    cairo_mask_surface(cr, run, static_cast<double>(left), static_cast<double>(top));
    cairo_surface_destroy(run);
    cairo_restore(cr);
}

// Whether a glyph procedure starts with d1 (after its six numbers): a shape
// only, painted in the text's colour.
bool Uncoloured(const std::string& content)
{
    // The white-space characters of PDF, the zero byte among them.
    const auto white = [](char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0'; };
    std::size_t i = 0;
    // Six numbers and the operator make seven tokens. The first token that is not a number
    // decides: 500 0 0 0 400 700 d1 gives true, 500 0 d0 gives false.
    for (int tokens = 0; tokens < 7; ++tokens) {
        while (i < content.size() && white(content[i]))
            ++i;
        const std::size_t start = i;
        while (i < content.size() && !white(content[i]) && std::strchr("()<>[]{}/%", content[i]) == nullptr)
            ++i;
        const std::string_view token(content.data() + start, i - start);
        // A delimiter or the end of the content gives an empty token, which is not d1 either.
        if (token.empty() || token.find_first_not_of("0123456789+-.") != std::string_view::npos)
            return token == "d1";
    }
    return false;
}

// The number of an indirect object, or 0 for a direct one or when asking throws. Callers read 0 as
// having no identity: such an object is not looked up in the chain of nested drawings.
std::uint32_t IdOf(CosObj obj)
{
    try {
        return vq::hft::VqCosObjIsIndirect(obj) ? vq::hft::VqCosObjGetID(obj) : 0;
    } catch (const CVqException&) {
        return 0;
    }
}

// Reads the stream up to kMaxContentBytes. The error text is dropped: the caller runs whatever
// bytes were delivered, and an empty string draws nothing.
std::string ReadContent(CosObj stream)
{
    std::vector<std::uint8_t> bytes;
    std::string error;
    vr::ReadStream(stream, true, kMaxContentBytes, &bytes, &error);
    return std::string(bytes.begin(), bytes.end());
}

// The length of the current path on the device, its curves flattened.
double DeviceLength(cairo_t* cr)
{
    // Measured after flattening, so only straight segments are left to add up. ApplyLineState uses
    // the result to count dashes.
    cairo_path_t* path = cairo_copy_path_flat(cr);
    double length = 0, x = 0, y = 0, startX = 0, startY = 0;
    const auto to = [&](double nx, double ny) {
        // The step goes to the device as a distance, without the translation. A closed rectangle
        // of 10 by 20 at scale 2 measures 120.
        double dx = nx - x, dy = ny - y;
        cairo_user_to_device_distance(cr, &dx, &dy);
        length += std::hypot(dx, dy);
        x = nx;
        y = ny;
    };
    // A path that could not be copied counts as length 0.
    for (int i = 0; path->status == CAIRO_STATUS_SUCCESS && i < path->num_data; i += path->data[i].header.length) {
        const cairo_path_data_t* d = &path->data[i];
        switch (d->header.type) {
        case CAIRO_PATH_MOVE_TO:
            x = startX = d[1].point.x;
            y = startY = d[1].point.y;
            break;
        case CAIRO_PATH_LINE_TO:
            to(d[1].point.x, d[1].point.y);
            break;
        case CAIRO_PATH_CLOSE_PATH:
            // Closing a subpath draws a side too, back to the point of its last move.
            to(startX, startY);
            break;
        default:
            break;  // a flat path has no curves
        }
    }
    cairo_path_destroy(path);
    return length;
}

// A matrix of six numbers of an array, or the identity.
cairo_matrix_t MatrixOf(CosObj array)
{
    // An absent, short or unreadable array leaves the identity, so callers can multiply without
    // asking.
    cairo_matrix_t m;
    cairo_matrix_init_identity(&m);
    std::vector<double> v;
    if (vr::Numbers(array, &v, 6) && v.size() == 6)
        cairo_matrix_init(&m, v[0], v[1], v[2], v[3], v[4], v[5]);
    return m;
}

}  // namespace

// Clips to the current path's bounding box, widened outwards to whole pixels, and uses up the path
// like cairo_clip. It suits a path that is one upright rectangle, since the box stands in for the
// shape.
void ClipOnWholePixels(cairo_t* cr)
{
    cairo_matrix_t ctm;
    cairo_get_matrix(cr, &ctm);
    // A plain scale or a quarter turn keeps a rectangle's sides along the pixel rows and columns;
    // any other matrix gets the ordinary clip, as does a target without pixels.
    const bool upright = (ctm.xy == 0 && ctm.yx == 0) || (ctm.xx == 0 && ctm.yy == 0);
    if (!upright || cairo_surface_get_type(cairo_get_group_target(cr)) != CAIRO_SURFACE_TYPE_IMAGE) {
        cairo_clip(cr);
        return;
    }
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    cairo_path_extents(cr, &x0, &y0, &x1, &y1);
    // Two opposite corners are enough, because the matrix is upright. A flip may swap them, so
    // they are sorted below.
    cairo_user_to_device(cr, &x0, &y0);
    cairo_user_to_device(cr, &x1, &y1);
    constexpr double kSlack = 1e-4;  // an edge on a pixel boundary stays there
    // Edges at 10.3 and 20.6 become 10 and 21. An edge at 20.00005 would be rounded up to 21; the
    // slack brings it back to 20.
    const double left = std::floor(std::min(x0, x1) + kSlack), right = std::ceil(std::max(x0, x1) - kSlack);
    const double top = std::floor(std::min(y0, y1) + kSlack), bottom = std::ceil(std::max(y0, y1) - kSlack);
    cairo_new_path(cr);
    // The rectangle is laid in device space. The caller's matrix returns before the clip, which
    // does not move the path, since cairo keeps it in device coordinates.
    cairo_identity_matrix(cr);
    cairo_rectangle(cr, left, top, std::max(right - left, 0.0), std::max(bottom - top, 0.0));
    cairo_set_matrix(cr, &ctm);
    cairo_clip(cr);
}

// What q saves and Q brings back besides cairo's own state. It is copied whole at each kept q and
// into the drawers of forms and Type 3 glyphs, so the surfaces and fonts in it are shared rather
// than duplicated.
struct CVqContentDrawer::GState {
    Colour fill, stroke;
    double lineWidth = 1;
    cairo_line_cap_t cap = CAIRO_LINE_CAP_BUTT;
    cairo_line_join_t join = CAIRO_LINE_JOIN_MITER;
    double miter = 10;
    // Lengths in user space. ApplyLineState checks them when a stroke needs them, not when they
    // are set.
    std::vector<double> dash;
    double dashPhase = 0;
    double fillAlpha = 1, strokeAlpha = 1;
    cairo_operator_t blend = CAIRO_OPERATOR_OVER;
    // A null object means no soft mask.
    CosObj softMask{};
    // The matrix in force when the mask was set. The mask's group is placed by it, so a later cm
    // moves the painting but not the mask.
    cairo_matrix_t softMaskCtm{};
    // Made at the first painting that needs it and kept for the later ones. States copied after
    // that share it; setting another mask drops it.
    SurfacePtr maskSurface;
    // The device pixel the mask's first pixel stands for.
    double maskX = 0, maskY = 0;
    bool degenerate = false;  // a singular CTM: nothing shows until Q
    // Text state.
    std::shared_ptr<RenderFont> font;
    // hScale is the operand of Tz over 100, so 1 is the normal width.
    double fontSize = 0, charSpace = 0, wordSpace = 0, hScale = 1, leading = 0, rise = 0;
    int renderMode = 0;
    // The q operators met while the stack was full. They have no stack entry, and Restore pays
    // them off first.
    int skippedSaves = 0;
};

// Glyphs shown in a clipping text mode, held until the text object ends. Each run owns a reference
// to its scaled font, which EndText or the destructor gives back.
struct CVqContentDrawer::TextRun {
    cairo_scaled_font_t* font = nullptr;
    std::vector<cairo_glyph_t> glyphs;
};

CVqContentDrawer::CVqContentDrawer(DrawShared& shared, CosObj resources)
    : shared_(shared), cr_(shared.cr), resources_(resources), gs_(std::make_unique<GState>())
{
    // Both colours start in the device space of one component, that is, gray.
    gs_->fill.space = gs_->stroke.space = vr::DeviceSpace(1);
    // Pattern matrices lead to the space the content started in, not to the one a later cm makes,
    // so that matrix is noted before anything runs.
    cairo_get_matrix(cr_, &baseCtm_);
}

CVqContentDrawer::~CVqContentDrawer()
{
    // EndText empties the list in the normal course; runs are left here when the text object was
    // not brought to its end, as when an exception leaves Run.
    for (TextRun& r : textClip_)
        cairo_scaled_font_destroy(r.font);
}

// From here on SetSource paints in this colour and the colour operators return without effect. It
// serves uncoloured pattern cells and glyphs that are a shape only.
void CVqContentDrawer::FixColour(const vr::Rgb& colour)
{
    fixedColour_ = true;
    fixed_ = colour;
}

// A missing operand, or one that is not a number, reads as 0. Where that would draw something
// wrong, the operator asks HaveNumbers first.
double CVqContentDrawer::Num(std::size_t i) const
{
    return i < operands_.size() && operands_[i].IsNumber() ? operands_[i].num : 0;
}

// Tests the first n operands and ignores any after them: a cm with seven numbers uses the first
// six. Infinite and NaN values fail, so they do not reach cairo's path or matrix.
bool CVqContentDrawer::HaveNumbers(std::size_t n) const
{
    if (operands_.size() < n)
        return false;
    for (std::size_t i = 0; i < n; ++i)
        if (!operands_[i].IsNumber() || !std::isfinite(operands_[i].num))
            return false;
    return true;
}

CosObj CVqContentDrawer::Resource(const char* category, const std::string& name) const
{
    return vr::Get(vr::Get(resources_, category), name.c_str());
}

// Runs one stream on the state as it stands and leaves the save stack as deep as it was found,
// even when the stream's q and Q do not match.
void CVqContentDrawer::Run(const std::string& content)
{
    vq::syntax::CVqOperandReader reader(content, kDrawingSyntax);
    reader_ = &reader;
    // Levels below this one belong to whoever ran before and are not popped here.
    const std::size_t base = stack_.size();
    Operand operand;
    std::string op;
    while (reader.Next(operand, op)) {
        // The reader reports one thing at a time: with an empty operator name it has read an
        // operand.
        if (op.empty()) {
            if (operands_.size() < kMaxOperands)
                operands_.push_back(std::move(operand));
            continue;
        }
        // The count is shared with nested drawings through TakeCounts, so it limits a whole
        // drawing and not just one stream. Past the limit the stream ends here, but the clean-up
        // below still runs.
        if (++shared_.operators > DrawShared::kMaxOperators)
            break;
        Operator(op);
        operands_.clear();
    }
    // A BT without its ET: the collected text clip is applied and its fonts are released.
    if (inText_)
        EndText();
    // Each call either pays off a skipped save or pops a level, so the loop ends.
    while (stack_.size() > base)
        Restore();
    // The reader is a local of this call, and BI is what reaches for it through the member.
    reader_ = nullptr;
}

// Pushes the private state and cairo's together. Both must be skipped together too, or a later Q
// would restore one without the other.
void CVqContentDrawer::Save()
{
    if (stack_.size() >= kMaxStackDepth) {
        // With 1026 q operators in a row, 1024 levels are kept and two are counted here. The first
        // two Q then lower the count, and the third restores a real level.
        ++gs_->skippedSaves;
        return;
    }
    stack_.push_back(*gs_);
    // The new level has skipped nothing yet; the count of the level below is in its saved copy.
    gs_->skippedSaves = 0;
    cairo_save(cr_);
}

void CVqContentDrawer::Restore()
{
    if (gs_->skippedSaves > 0) {
        --gs_->skippedSaves;
        return;
    }
    // A Q too many is ignored: a cairo_restore without its save would leave the context in error.
    if (stack_.empty())
        return;
    *gs_ = std::move(stack_.back());
    stack_.pop_back();
    cairo_restore(cr_);
}

// Puts the new matrix before the current one, as cm does: a point goes through m first and then
// through what was in force.
void CVqContentDrawer::Concat(double a, double b, double c, double d, double e, double f)
{
    cairo_matrix_t m;
    cairo_matrix_init(&m, a, b, c, d, e, f);
    // cairo keeps its old matrix, and the degenerate flag suppresses painting instead. The flag is
    // part of GState, so the Q of the enclosing level clears it.
    if (!Invertible(m)) {
        gs_->degenerate = true;
        return;
    }
    cairo_matrix_t current;
    cairo_get_matrix(cr_, &current);
    cairo_matrix_t result;
    cairo_matrix_multiply(&result, &m, &current);
    // Two matrices can each pass and their product fail: a scale of 1e-5 gives a determinant of
    // 1e-10, twice in a row 1e-20.
    if (!Invertible(result)) {
        gs_->degenerate = true;
        return;
    }
    cairo_set_matrix(cr_, &result);
}

// Looks the name up once and switches on its value. An operator whose operands are missing or of
// the wrong kind is mostly passed over without touching the state.
void CVqContentDrawer::Operator(const std::string& name)
{
    const auto& ops = Operators();
    const auto it = ops.find(name);
    if (it == ops.end())
        return;  // an unknown operator is passed over
    switch (it->second) {
    case Op::q:
        Save();
        break;
    case Op::Q:
        Restore();
        break;
    case Op::cm:
        if (HaveNumbers(6))
            Concat(Num(0), Num(1), Num(2), Num(3), Num(4), Num(5));
        break;
    case Op::w:
        // A negative width is taken by its size. Zero is allowed and means the thinnest line.
        if (HaveNumbers(1))
            gs_->lineWidth = std::fabs(Num(0));
        break;
    case Op::J:
        if (HaveNumbers(1))
            gs_->cap = Num(0) == 1 ? CAIRO_LINE_CAP_ROUND : Num(0) == 2 ? CAIRO_LINE_CAP_SQUARE : CAIRO_LINE_CAP_BUTT;
        break;
    case Op::j:
        if (HaveNumbers(1))
            gs_->join = Num(0) == 1 ? CAIRO_LINE_JOIN_ROUND : Num(0) == 2 ? CAIRO_LINE_JOIN_BEVEL : CAIRO_LINE_JOIN_MITER;
        break;
    case Op::M:
        // A mitre is at least as long as the line is wide, so a limit below 1 has no use.
        if (HaveNumbers(1))
            gs_->miter = std::max(1.0, Num(0));
        break;
    case Op::d:
        // Items of the array that are not numbers are left out, and those past kMaxDashCount are
        // dropped. Whether the pattern is usable is decided at the stroke.
        if (operands_.size() >= 2 && operands_[0].kind == Operand::Array) {
            gs_->dash.clear();
            for (const Operand& o : operands_[0].items)
                if (o.IsNumber() && gs_->dash.size() < kMaxDashCount)
                    gs_->dash.push_back(o.num);
            gs_->dashPhase = Num(1);
        }
        break;
    case Op::gs:
        if (!operands_.empty() && operands_[0].kind == Operand::Name)
            SetExtGState(operands_[0].text);
        break;
    case Op::m:
        // A rough size of the path, which spares SnapRectangle from copying long ones. A move or
        // line counts 1 and a rectangle 4; a curve counts 100, which puts the path beyond the
        // limit of 6 at once.
        ++pathParts_;
        if (HaveNumbers(2))
            cairo_move_to(cr_, Num(0), Num(1));
        break;
    case Op::l:
        ++pathParts_;
        if (HaveNumbers(2))
            cairo_line_to(cr_, Num(0), Num(1));
        break;
    case Op::c:
        pathParts_ += 100;
        if (HaveNumbers(6))
            cairo_curve_to(cr_, Num(0), Num(1), Num(2), Num(3), Num(4), Num(5));
        break;
    case Op::v:
        pathParts_ += 100;
        // The current point serves as the first control point, so without one there is no curve to
        // draw.
        if (HaveNumbers(4) && cairo_has_current_point(cr_)) {
            double x, y;
            cairo_get_current_point(cr_, &x, &y);
            cairo_curve_to(cr_, x, y, Num(0), Num(1), Num(2), Num(3));
        }
        break;
    case Op::y:
        pathParts_ += 100;
        // The end point is given twice, because y makes it the second control point as well.
        if (HaveNumbers(4))
            cairo_curve_to(cr_, Num(0), Num(1), Num(2), Num(3), Num(2), Num(3));
        break;
    case Op::h:
        if (cairo_has_current_point(cr_))
            cairo_close_path(cr_);
        break;
    case Op::re:
        pathParts_ += 4;
        if (HaveNumbers(4)) {
            // Written as the file gives it, so a negative size keeps its winding.
            cairo_move_to(cr_, Num(0), Num(1));
            cairo_rel_line_to(cr_, Num(2), 0);
            cairo_rel_line_to(cr_, 0, Num(3));
            cairo_rel_line_to(cr_, -Num(2), 0);
            cairo_close_path(cr_);
        }
        break;
    case Op::S:
        PaintPath(false, false, true);
        break;
    case Op::s:
        cairo_close_path(cr_);
        PaintPath(false, false, true);
        break;
    case Op::f:
    // F is an older spelling of f and does the same.
    case Op::F:
        PaintPath(true, false, false);
        break;
    case Op::fstar:
        PaintPath(true, true, false);
        break;
    case Op::B:
        PaintPath(true, false, true);
        break;
    case Op::Bstar:
        PaintPath(true, true, true);
        break;
    case Op::b:
        cairo_close_path(cr_);
        PaintPath(true, false, true);
        break;
    case Op::bstar:
        cairo_close_path(cr_);
        PaintPath(true, true, true);
        break;
    case Op::n:
        PaintPath(false, false, false);
        break;
    case Op::W:
        // W draws and clips nothing yet. PaintPath applies the clip after the next painting
        // operator: 1 stands for the non-zero rule, 2 for even-odd.
        pendingClip_ = 1;
        break;
    case Op::Wstar:
        pendingClip_ = 2;
        break;
    case Op::BT:
        inText_ = true;
        // Both text matrices start afresh in a text object. tlm_ marks the start of the line and
        // tm_ the next glyph, so moves between lines go from tlm_.
        cairo_matrix_init_identity(&tm_);
        tlm_ = tm_;
        break;
    case Op::ET:
        EndText();
        break;
    case Op::Tc:
        if (HaveNumbers(1))
            gs_->charSpace = Num(0);
        break;
    case Op::Tw:
        if (HaveNumbers(1))
            gs_->wordSpace = Num(0);
        break;
    case Op::Tz:
        if (HaveNumbers(1))
            gs_->hScale = Num(0) / 100;
        break;
    case Op::TL:
        if (HaveNumbers(1))
            gs_->leading = Num(0);
        break;
    case Op::Tf:
        if (operands_.size() >= 2 && operands_[0].kind == Operand::Name && operands_[1].IsNumber())
            SetFont(operands_[0].text, operands_[1].num);
        break;
    case Op::Tr:
        // A fraction is cut off and values outside 0..7 go to the nearest end, so ShowText can
        // rely on the range.
        if (HaveNumbers(1))
            gs_->renderMode = std::clamp(static_cast<int>(Num(0)), 0, 7);
        break;
    case Op::Ts:
        if (HaveNumbers(1))
            gs_->rise = Num(0);
        break;
    case Op::Td:
    case Op::TD:
        if (HaveNumbers(2)) {
            cairo_matrix_t t;
            cairo_matrix_init_translate(&t, Num(0), Num(1));
            // The move is multiplied in front, so it is measured in the line's own units, scaled
            // and turned by it.
            cairo_matrix_multiply(&tlm_, &t, &tlm_);
            tm_ = tlm_;
            // TD also sets the leading from its own move: 0 -14 TD gives a leading of 14, and the
            // next T* goes down 14 again.
            if (it->second == Op::TD)
                gs_->leading = -Num(1);
        }
        break;
    case Op::Tm:
        if (HaveNumbers(6)) {
            // Tm replaces the line matrix rather than adding to it.
            cairo_matrix_init(&tlm_, Num(0), Num(1), Num(2), Num(3), Num(4), Num(5));
            tm_ = tlm_;
        }
        break;
    case Op::Tstar: {
        // A new line is Td with 0 and the negative leading.
        cairo_matrix_t t;
        cairo_matrix_init_translate(&t, 0, -gs_->leading);
        cairo_matrix_multiply(&tlm_, &t, &tlm_);
        tm_ = tlm_;
        break;
    }
    case Op::Tj:
        if (!operands_.empty() && operands_[0].kind == Operand::String)
            ShowText(operands_[0].text);
        break;
    case Op::TJ:
        if (!operands_.empty() && operands_[0].kind == Operand::Array)
            ShowArray(operands_[0]);
        break;
    case Op::quote:
    case Op::dquote: {
        // Index of the string operand: first for ', third for ", which has word and character
        // spacing before it.
        std::size_t text = 0;
        if (it->second == Op::dquote) {
            if (!HaveNumbers(2))
                break;
            // Both spacings stay in force for the text after this string.
            gs_->wordSpace = Num(0);
            gs_->charSpace = Num(1);
            text = 2;
        }
        cairo_matrix_t t;
        cairo_matrix_init_translate(&t, 0, -gs_->leading);
        cairo_matrix_multiply(&tlm_, &t, &tlm_);
        tm_ = tlm_;
        if (text < operands_.size() && operands_[text].kind == Operand::String)
            ShowText(operands_[text].text);
        break;
    }
    case Op::CS:
    case Op::cs:
        // Capital letters set the stroke's colour and small ones the fill's, here and in the
        // operators below.
        if (!operands_.empty())
            SetColourSpace(it->second == Op::CS ? gs_->stroke : gs_->fill, operands_[0]);
        break;
    case Op::SC:
    case Op::SCN:
        SetColour(gs_->stroke, it->second == Op::SCN);
        break;
    case Op::sc:
    case Op::scn:
        SetColour(gs_->fill, it->second == Op::scn);
        break;
    case Op::G:
        SetDeviceColour(gs_->stroke, 1);
        break;
    case Op::g:
        SetDeviceColour(gs_->fill, 1);
        break;
    case Op::RG:
        SetDeviceColour(gs_->stroke, 3);
        break;
    case Op::rg:
        SetDeviceColour(gs_->fill, 3);
        break;
    case Op::K:
        SetDeviceColour(gs_->stroke, 4);
        break;
    case Op::k:
        SetDeviceColour(gs_->fill, 4);
        break;
    case Op::sh:
        if (!operands_.empty() && operands_[0].kind == Operand::Name)
            DrawShading(operands_[0].text);
        break;
    case Op::BI: {
        // The dictionary's keys and values up to ID, then the data.
        Operand dict;
        dict.kind = Operand::Dict;
        Operand o;
        std::string op2;
        // Reads on with the reader Run is using, so that after ID its position is at the image's
        // data and Run continues behind it.
        while (reader_->Next(o, op2)) {
            if (!op2.empty())
                break;
            // At most 128 pairs are stored. Further items are still read, or ID would not be
            // found.
            if (dict.items.size() < 256)
                dict.items.push_back(std::move(o));
        }
        if (op2 == "ID") {
            // Taken even when the image is hidden: its bytes must not be read as operators.
            const std::string data = reader_->InlineImageData();
            if (!hidden_)
                DrawImage(CosObj{}, &dict, &data);
        }
        break;
    }
    case Op::Do:
        if (!operands_.empty() && operands_[0].kind == Operand::Name)
            DoXObject(operands_[0].text);
        break;
    case Op::d0:
    case Op::d1:
        // A colour fixed earlier, by an enclosing glyph or pattern cell, stays in force.
        if (it->second == Op::d1 && !fixedColour_) {
            // A glyph that declares no colour of its own paints in the text's.
            FixColour(gs_->fill.space ? gs_->fill.space->ToRgb(gs_->fill.comps) : vr::Rgb{});
        }
        break;
    case Op::BMC:
    case Op::BDC: {
        // Content marked as an optional content group that is off is not drawn.
        bool hides = false;
        if (it->second == Op::BDC && operands_.size() >= 2 && operands_[0].kind == Operand::Name &&
            operands_[0].text == "OC" && operands_[1].kind == Operand::Name)
            hides = Hidden(Resource("Properties", operands_[1].text));
        // Content that hides nothing is noted as well, so that each EMC finds the entry of its own
        // BMC or BDC.
        if (marked_.size() < kMaxStackDepth) {
            marked_.push_back(hides);
            // Counts the hiding sections that are open. An inner section that is on cannot bring
            // back what an outer one hides.
            hidden_ += hides;
        }
        break;
    }
    case Op::EMC:
        // An EMC without its beginning is ignored.
        if (!marked_.empty()) {
            hidden_ -= marked_.back();
            marked_.pop_back();
        }
        break;
    default:
        break;  // ri, i, marked points and compatibility sections change nothing drawn
    }
}

// Applies the entries the dictionary has and leaves the rest of the state as it was.
void CVqContentDrawer::SetExtGState(const std::string& name)
{
    const CosObj dict = Resource("ExtGState", name);
    if (vr::TypeOf(dict) != CosDict)
        return;
    double v = 0;
    if (vr::Number(vr::Get(dict, "LW"), &v))
        gs_->lineWidth = std::fabs(v);
    if (vr::Number(vr::Get(dict, "LC"), &v))
        gs_->cap = v == 1 ? CAIRO_LINE_CAP_ROUND : v == 2 ? CAIRO_LINE_CAP_SQUARE : CAIRO_LINE_CAP_BUTT;
    if (vr::Number(vr::Get(dict, "LJ"), &v))
        gs_->join = v == 1 ? CAIRO_LINE_JOIN_ROUND : v == 2 ? CAIRO_LINE_JOIN_BEVEL : CAIRO_LINE_JOIN_MITER;
    if (vr::Number(vr::Get(dict, "ML"), &v))
        gs_->miter = std::max(1.0, v);
    const CosObj d = vr::Get(dict, "D");
    // D holds the dash array and the phase, as in [[3 2] 0].
    if (vr::Length(d) == 2) {
        std::vector<double> dash;
        vr::Numbers(vr::At(d, 0), &dash, kMaxDashCount);
        gs_->dash = dash;
        gs_->dashPhase = vr::NumberOr(vr::At(d, 1), 0);
    }
    // Capital CA is the alpha of strokes and small ca that of fills and images. Both are brought
    // into 0..1.
    if (vr::Number(vr::Get(dict, "CA"), &v))
        gs_->strokeAlpha = std::clamp(v, 0.0, 1.0);
    if (vr::Number(vr::Get(dict, "ca"), &v))
        gs_->fillAlpha = std::clamp(v, 0.0, 1.0);
    // An array lists modes by preference; its first entry is the one used.
    const CosObj bm = vr::Get(dict, "BM");
    if (vr::TypeOf(bm) == CosName)
        gs_->blend = BlendOperator(vr::NameOf(bm));
    else if (vr::TypeOf(bm) == CosArray)
        gs_->blend = BlendOperator(vr::NameOf(vr::At(bm, 0)));
    const CosObj font = vr::Get(dict, "Font");
    if (vr::Length(font) == 2) {
        gs_->font = LoadFont(vr::At(font, 0), shared_.docKey);
        // When the array gives no usable size, the size in force stays.
        gs_->fontSize = vr::NumberOr(vr::At(font, 1), gs_->fontSize);
    }
    const CosObj smask = vr::Get(dict, "SMask");
    // A name here is None, which ends the soft mask. The surface goes with it, since the next mask
    // is another one.
    if (vr::TypeOf(smask) == CosName) {
        gs_->softMask = CosObj{};
        gs_->maskSurface.reset();
    } else if (vr::TypeOf(smask) == CosDict) {
        gs_->softMask = smask;
        // Kept now, since the mask's group is drawn later, possibly after further cm operators.
        cairo_get_matrix(cr_, &gs_->softMaskCtm);
        gs_->maskSurface.reset();
    }
}

// Hands the state's line settings to cairo for the path in place. StrokePath must call it while
// the path is still the original one, because the dashes are counted along it. No anti-aliasing
// afterwards is the sign for StrokePath that the line is thin.
void CVqContentDrawer::ApplyLineState()
{
    // Lines thinner than a device pixel in every direction (zero width
    // included) are drawn one device pixel wide, as thin lines: StrokePath
    // strokes them in device space, so a transform that stretches one axis
    // does not widen them into bands.
    double dx = gs_->lineWidth, dy = 0, ex = 0, ey = gs_->lineWidth;
    // The width is sent through the matrix along both axes. At 0.5 with a scale of 4 by 0.5 the
    // lengths are 2 and 0.25; the larger is at least 1, so the line is not thin and keeps its own
    // shape.
    cairo_user_to_device_distance(cr_, &dx, &dy);
    cairo_user_to_device_distance(cr_, &ex, &ey);
    thinWidth_ = std::max(std::hypot(dx, dy), std::hypot(ex, ey));
    const bool thin = thinWidth_ < 1;
    // The 1 is a device pixel: StrokePath changes to device space before it strokes a thin line.
    cairo_set_line_width(cr_, thin ? 1 : gs_->lineWidth);
    // Thin lines are whole pixels, not a grey smear across two.
    cairo_set_antialias(cr_, thin ? CAIRO_ANTIALIAS_NONE : CAIRO_ANTIALIAS_DEFAULT);
    cairo_set_line_cap(cr_, gs_->cap);
    cairo_set_line_join(cr_, gs_->join);
    cairo_set_miter_limit(cr_, gs_->miter);

    // Dashes: negative lengths or an all-zero pattern draw solid, and so do
    // the dashed lines of a drawing that has stroked its share of dashes.
    // A path's dashes are its length over the pattern's, the same at any
    // zoom, however short the pattern on the device.
    std::vector<double> dash = gs_->dash;
    double total = 0;
    // cairo treats a negative length or an all-zero pattern as an error that would end the
    // drawing, so such patterns are sorted out before they reach it.
    bool valid = !dash.empty();
    for (double d : dash) {
        if (d < 0 || !std::isfinite(d))
            valid = false;
        total += d;
    }
    if (valid && total > 0) {
        // The pattern's device length, measured along the x axis.
        double tx = total, ty = 0;
        cairo_user_to_device_distance(cr_, &tx, &ty);
        // A path 600 long with the pattern 3 2 has 600 / 5 * 2 = 240 dashes.
        const double dashes = DeviceLength(cr_) / std::hypot(tx, ty) * static_cast<double>(dash.size());
        const bool image = cairo_surface_get_type(cairo_get_target(cr_)) == CAIRO_SURFACE_TYPE_IMAGE;
        const double budget = image ? DrawShared::kMaxDashes : DrawShared::kMaxVectorDashes;
        // Put as a negation so that a NaN, as from 0 divided by 0, also draws solid. A stroke that
        // fits takes its share from the budget of the whole drawing.
        if (!(dashes <= budget - shared_.dashes))
            valid = false;
        else
            shared_.dashes += dashes;
    } else {
        valid = false;
    }
    if (valid && thin) {
        // In device space, the pattern at the transform's mean scale.
        cairo_matrix_t m;
        cairo_get_matrix(cr_, &m);
        // The root of the determinant is the scale that keeps areas: 2 by 0.5 gives 1, so the
        // dashes keep their length.
        const double scale = std::sqrt(std::fabs(m.xx * m.yy - m.xy * m.yx));
        for (double& d : dash)
            d *= scale;
        cairo_set_dash(cr_, dash.data(), static_cast<int>(dash.size()), gs_->dashPhase * scale);
    } else if (valid) {
        cairo_set_dash(cr_, dash.data(), static_cast<int>(dash.size()), gs_->dashPhase);
    } else {
        // Also clears the dashes an earlier stroke left on the context.
        cairo_set_dash(cr_, nullptr, 0, 0);
    }
}

// Whether optional content is switched off, for a group itself or for a membership dictionary.
// Whatever it cannot make out counts as visible.
bool CVqContentDrawer::Hidden(CosObj oc) const
{
    if (shared_.hiddenGroups.empty() || vr::TypeOf(oc) != CosDict)
        return false;
    auto off = [&](CosObj group) {
        // Groups are known by object number, so a direct one, with number 0, cannot be in the list
        // and is on.
        const std::uint32_t id = IdOf(group);
        return id && std::find(shared_.hiddenGroups.begin(), shared_.hiddenGroups.end(), id) !=
                         shared_.hiddenGroups.end();
    };
    if (!vr::IsName(vr::Get(oc, "Type"), "OCMD"))
        return off(oc);
    // A membership dictionary: visible when any of its groups is on, unless
    // its policy says otherwise.
    const CosObj groups = vr::Get(oc, "OCGs");
    std::vector<CosObj> members;
    if (vr::TypeOf(groups) == CosArray) {
        // At most 256 groups of the list are looked at.
        for (int i = 0, n = std::min(vr::Length(groups), 256); i < n; ++i)
            members.push_back(vr::At(groups, i));
    } else if (vr::TypeOf(groups) == CosDict) {
        members.push_back(groups);
    }
    // A membership that names no group hides nothing.
    if (members.empty())
        return false;
    const std::string policy = vr::NameOf(vr::Get(oc, "P"));
    const auto isOff = [&](CosObj g) { return off(g); };
    // The policies say when the content shows, and this returns the opposite. With one group on
    // and one off, AllOn hides, AnyOff shows, AllOff hides and the default AnyOn shows.
    if (policy == "AllOn")
        return std::any_of(members.begin(), members.end(), isOff);
    if (policy == "AnyOff")
        return std::none_of(members.begin(), members.end(), isOff);
    if (policy == "AllOff")
        return !std::all_of(members.begin(), members.end(), isOff);
    return std::all_of(members.begin(), members.end(), isOff);  // AnyOn
}

// Ends the current path: paints it, applies a pending clip and clears it. The operator n comes
// here with nothing to paint, for the clip alone.
void CVqContentDrawer::PaintPath(bool fill, bool evenOdd, bool stroke)
{
    // Hidden content and a singular matrix stop the painting but not the clip below, which later
    // content may depend on.
    if (!gs_->degenerate && !hidden_) {
        // The fill goes first so that the stroke lies over its edge. Both leave the path in place
        // for the next step.
        if (fill)
            FillPath(evenOdd);
        if (stroke)
            StrokePath();
    }
    // The clip follows the painting, so this path is still painted under the old clip. From then
    // on the area can shrink further but grows again only with Q.
    if (pendingClip_) {
        cairo_set_fill_rule(cr_, pendingClip_ == 2 ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
        cairo_clip(cr_);
        pendingClip_ = 0;
    }
    cairo_new_path(cr_);
    pathParts_ = 0;
}

// Makes the colour the context's source. False means that there is nothing to paint with, and the
// caller leaves out the drawing but still calls EndPaint. needGroup tells it that the alpha is not
// in the source yet.
bool CVqContentDrawer::SetSource(const Colour& colour, double alpha, bool& needGroup)
{
    needGroup = false;
    if (fixedColour_) {
        cairo_set_source_rgba(cr_, fixed_.r, fixed_.g, fixed_.b, alpha);
        return true;
    }
    // A pattern cannot carry a further alpha, so below 1 the caller has to draw into a group and
    // composite that.
    if (colour.space && colour.space->Family() == vr::ColorFamily::Pattern) {
        cairo_pattern_t* p = PatternSource(colour, alpha);
        if (!p)
            return false;
        cairo_set_source(cr_, p);
        // The context took its own reference, so the one from PatternSource is given back.
        cairo_pattern_destroy(p);
        needGroup = alpha < 1;
        return true;
    }
    const vr::Rgb rgb = colour.space ? colour.space->ToRgb(colour.comps) : vr::Rgb{};
    cairo_set_source_rgba(cr_, rgb.r, rgb.g, rgb.b, alpha);
    return true;
}

// The backdrop exists only while a knockout group's content is drawn. Content in another blend
// mode is painted the ordinary way even there.
bool CVqContentDrawer::KnocksOut() const
{
    return knockoutBackdrop_ && gs_->blend == CAIRO_OPERATOR_OVER;
}

// Tells whether the painting is collected in a group first. The callers then paint at full opacity
// and pass the alpha to EndPaint, so that it is not applied twice.
bool CVqContentDrawer::PaintsInGroup() const
{
    return !vr::IsNull(gs_->softMask) || KnocksOut();
}

// Opens a painting: sets the blend mode and, for a soft mask or knockout, starts the group the
// painting goes into. Each call needs its EndPaint under the same state, which asks the same
// questions to know what to close.
void CVqContentDrawer::BeginPaint(Covers covers)
{
    cairo_set_operator(cr_, gs_->blend);
    paintNarrowed_ = false;
    if (!PaintsInGroup())
        return;
    if (covers != Covers::kUnknown && !KnocksOut() && !vr::IsNull(gs_->softMask) && SoftMaskSurface()) {
        // The mask is made over the whole clip first: it serves every
        // painting of the state. Outside the box the painting leaves the
        // page as it is, so the group and the composite stop there.
        const DeviceBox box = CoveredBox(covers);
        const double x0 = std::floor(std::max(box.x0, -kMaxMaskReach));
        const double y0 = std::floor(std::max(box.y0, -kMaxMaskReach));
        const double x1 = std::ceil(std::min(box.x1, kMaxMaskReach));
        const double y1 = std::ceil(std::min(box.y1, kMaxMaskReach));
        // An empty box gives no narrowing; the group then covers the clip as it is.
        if (x1 > x0 && y1 > y0) {
            cairo_matrix_t m;
            cairo_get_matrix(cr_, &m);
            // The path is not part of what cairo saves, and the clip below uses it up. The copy is
            // in user space, so it goes back once the matrix does.
            cairo_path_t* path = cairo_copy_path(cr_);
            cairo_save(cr_);
            cairo_new_path(cr_);
            cairo_identity_matrix(cr_);
            cairo_rectangle(cr_, x0, y0, x1 - x0, y1 - y0);
            cairo_clip(cr_);
            cairo_set_matrix(cr_, &m);
            if (path->status == CAIRO_STATUS_SUCCESS)
                cairo_append_path(cr_, path);
            cairo_path_destroy(path);
            // Tells EndPaint that a cairo_restore is due.
            paintNarrowed_ = true;
        }
    }
    cairo_push_group(cr_);
    // Inside the group things are laid over one another plainly. The blend mode set above was
    // saved with the context, so it is in force again when the group is popped and composited.
    cairo_set_operator(cr_, CAIRO_OPERATOR_OVER);
}

// The device area a painting can touch, for narrowing the group of a soft mask. It may be too
// large but must not be too small, since whatever lies outside is cut off.
CVqContentDrawer::DeviceBox CVqContentDrawer::CoveredBox(Covers covers)
{
    // The device box around a box of user space.
    const auto toDevice = [this](double x0, double y0, double x1, double y1) {
        // All four corners are sent through: under a turn any of them can be the outermost. The
        // unit square turned by 45 degrees at scale 10 reaches from -7.07 to 7.07 across.
        double xs[4] = {x0, x1, x0, x1}, ys[4] = {y0, y0, y1, y1};
        DeviceBox box{};
        for (int i = 0; i < 4; ++i) {
            cairo_user_to_device(cr_, &xs[i], &ys[i]);
            box.x0 = i ? std::min(box.x0, xs[i]) : xs[i];
            box.y0 = i ? std::min(box.y0, ys[i]) : ys[i];
            box.x1 = i ? std::max(box.x1, xs[i]) : xs[i];
            box.y1 = i ? std::max(box.y1, ys[i]) : ys[i];
        }
        return box;
    };
    double x0 = 0, y0 = 0, x1 = 1, y1 = 1;
    switch (covers) {
    case Covers::kFill: {
        cairo_matrix_t m;
        cairo_get_matrix(cr_, &m);
        // Under the identity the extents come out in device space, closer than a box around a
        // turned user-space box.
        cairo_identity_matrix(cr_);
        DeviceBox box{};
        cairo_fill_extents(cr_, &box.x0, &box.y0, &box.x1, &box.y1);
        cairo_set_matrix(cr_, &m);
        return box;
    }
    case Covers::kStroke: {
        // The pen's shape depends on the matrix, so the extents are taken in user space and
        // converted afterwards.
        cairo_stroke_extents(cr_, &x0, &y0, &x1, &y1);
        const DeviceBox box = toDevice(x0, y0, x1, y1);
        // Caps and joins drawn on whole pixels reach a pixel further.
        return {box.x0 - 1, box.y0 - 1, box.x1 + 1, box.y1 + 1};
    }
    case Covers::kUnitSquare:
    // The callers rule this case out; it shares the unit square so that the switch is complete.
    case Covers::kUnknown:
        break;
    }
    return toDevice(x0, y0, x1, y1);
}

// Closes what BeginPaint opened and composites the result. The alpha counts only for paintings
// collected in a group; the others have it in their source, and their callers pass 1.
void CVqContentDrawer::EndPaint(double alpha)
{
    if (KnocksOut()) {
        // The painting at full opacity gives its shape; composited with its
        // alpha and blend mode over the group's initial backdrop, it replaces
        // what the group held within that shape.
        cairo_pattern_t* shape = cairo_pop_group(cr_);
        cairo_surface_t* mask = vr::IsNull(gs_->softMask) ? nullptr : SoftMaskSurface();
        // A second group builds the replacement: a copy of the initial backdrop, then the painting
        // over it with its alpha.
        cairo_push_group(cr_);
        cairo_save(cr_);
        cairo_identity_matrix(cr_);
        // The snapshot carries its own device offset, so (0, 0) under the identity puts its pixels
        // where they came from.
        cairo_set_source_surface(cr_, knockoutBackdrop_.get(), 0, 0);
        cairo_set_operator(cr_, CAIRO_OPERATOR_SOURCE);
        cairo_paint(cr_);
        cairo_restore(cr_);
        cairo_set_operator(cr_, gs_->blend);
        cairo_set_source(cr_, shape);
        if (mask) {
            // cairo_mask takes no alpha, so the shape is first weakened in a group of its own.
            cairo_push_group(cr_);
            cairo_paint_with_alpha(cr_, alpha);
            cairo_pop_group_to_source(cr_);
            cairo_pattern_t* p = cairo_pattern_create_for_surface(mask);
            cairo_matrix_t ctm, t, m;
            cairo_get_matrix(cr_, &ctm);
            // A pattern's matrix leads from user space to the pattern's pixels: through the matrix
            // to the device, then back by the mask's place. With maskX 100, device column 130
            // reads mask column 30.
            cairo_matrix_init_translate(&t, -gs_->maskX, -gs_->maskY);
            cairo_matrix_multiply(&m, &ctm, &t);
            cairo_pattern_set_matrix(p, &m);
            cairo_mask(cr_, p);
            cairo_pattern_destroy(p);
        } else {
            cairo_paint_with_alpha(cr_, alpha);
        }
        cairo_pop_group_to_source(cr_);
        // With SOURCE under a mask, the target becomes the replacement where the shape covers,
        // keeps its content where it does not, and mixes the two at soft edges.
        cairo_set_operator(cr_, CAIRO_OPERATOR_SOURCE);
        cairo_mask(cr_, shape);
        cairo_pattern_destroy(shape);
        cairo_set_operator(cr_, CAIRO_OPERATOR_OVER);
        return;
    }
    if (!vr::IsNull(gs_->softMask)) {
        // The popped group becomes the source, and the blend mode set by BeginPaint applies again
        // to what follows.
        cairo_pop_group_to_source(cr_);
        cairo_surface_t* mask = SoftMaskSurface();
        if (mask) {
            cairo_pattern_t* p = cairo_pattern_create_for_surface(mask);
            cairo_matrix_t ctm, t, m;
            cairo_get_matrix(cr_, &ctm);
            cairo_matrix_init_translate(&t, -gs_->maskX, -gs_->maskY);
            cairo_matrix_multiply(&m, &ctm, &t);
            cairo_pattern_set_matrix(p, &m);
            // The mask takes the place an alpha would have, so the alpha is worked into the source
            // beforehand.
            if (alpha < 1) {
                cairo_push_group(cr_);
                cairo_paint_with_alpha(cr_, alpha);
                cairo_pop_group_to_source(cr_);
            }
            cairo_mask(cr_, p);
            cairo_pattern_destroy(p);
        } else {
            // Without a mask surface the painting is shown unmasked.
            cairo_paint_with_alpha(cr_, alpha);
        }
    }
    if (paintNarrowed_) {
        // The clip goes back as it was; the path stays for a stroke after
        // the fill.
        paintNarrowed_ = false;
        // Copied before the restore and put back after it, as the path does not travel with the
        // saved state.
        cairo_path_t* path = cairo_copy_path(cr_);
        cairo_restore(cr_);
        cairo_new_path(cr_);
        if (path->status == CAIRO_STATUS_SUCCESS)
            cairo_append_path(cr_, path);
        cairo_path_destroy(path);
    }
    // Leaves the plain operator for code that draws without BeginPaint.
    cairo_set_operator(cr_, CAIRO_OPERATOR_OVER);
}

// A fill of one rectangle upright on a raster device covers whole pixels:
// its edges go to the nearest pixel edge, and one thinner than a pixel
// takes the pixel after its first edge. Rules and cell backgrounds stay
// sharp, and strips that abut (gradients written as many thin rectangles)
// meet without the light seams their anti-aliased edges would leave. Swaps
// the path for the snapped one and hands back the original, for the stroke
// and clip after.
bool CVqContentDrawer::SnapRectangle(cairo_path_t** original)
{
    // The count from Operator rules out long and curved paths before anything is copied;
    // whole-pixel edges have a meaning only on pixels.
    if (pathParts_ > 6 || cairo_surface_get_type(cairo_get_target(cr_)) != CAIRO_SURFACE_TYPE_IMAGE)
        return false;
    // The copy has to be in device coordinates, where the pixel grid lies.
    cairo_save(cr_);
    cairo_identity_matrix(cr_);
    cairo_path_t* path = cairo_copy_path(cr_);
    cairo_restore(cr_);
    // Corners in device space: a move, three or four lines back to the
    // start, and a close.
    double px[6], py[6];
    int points = 0;
    bool ok = path->status == CAIRO_STATUS_SUCCESS;
    for (int i = 0; ok && i < path->num_data; i += path->data[i].header.length) {
        const cairo_path_data_t* d = &path->data[i];
        if (d->header.type == CAIRO_PATH_MOVE_TO && points > 0) {
            // cairo repeats the start after a close; another subpath is no rectangle.
            ok = i + d->header.length >= path->num_data && px[0] == d[1].point.x && py[0] == d[1].point.y;
        } else if ((d->header.type == CAIRO_PATH_MOVE_TO) == (points == 0) && d->header.type != CAIRO_PATH_CURVE_TO &&
                   d->header.type != CAIRO_PATH_CLOSE_PATH) {
            // The arrays have room for six points. A rectangle has four, or five when its last
            // line returns to the start.
            ok = points < 6;
            if (ok) {
                px[points] = d[1].point.x;
                py[points] = d[1].point.y;
                ++points;
            }
        } else {
            ok = d->header.type == CAIRO_PATH_CLOSE_PATH && points > 0;
        }
    }
    // The returning line's end repeats the first corner and is dropped, which leaves four.
    if (ok && points == 5 && px[4] == px[0] && py[4] == py[0])
        points = 4;
    ok = ok && points == 4;
    double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    if (ok) {
        // Sides alternate between horizontal and vertical.
        const bool firstHorizontal = py[1] == py[0];
        // Each side must have a length and run the other way from the one before. That rules out
        // slanted figures and flat boxes alike.
        for (int k = 0; k < 4 && ok; ++k) {
            const int n = (k + 1) % 4;
            ok = (k % 2 == 0) == firstHorizontal ? py[n] == py[k] && px[n] != px[k] : px[n] == px[k] && py[n] != py[k];
        }
        // Corners 0 and 2 lie opposite each other, so they span the rectangle in whichever
        // direction it was drawn.
        x0 = std::min(px[0], px[2]), x1 = std::max(px[0], px[2]);
        y0 = std::min(py[0], py[2]), y1 = std::max(py[0], py[2]);
        ok = ok && std::fabs(x0) < 1e6 && std::fabs(x1) < 1e6 && std::fabs(y0) < 1e6 && std::fabs(y1) < 1e6;
    }
    if (!ok) {
        cairo_path_destroy(path);
        return false;
    }
    // Edges at 0, 3.4 and 7 of two neighbouring strips become 0, 3 and 7: both round the shared
    // edge the same way, so they meet.
    double sx0 = std::floor(x0 + 0.5), sx1 = std::floor(x1 + 0.5);
    double sy0 = std::floor(y0 + 0.5), sy1 = std::floor(y1 + 0.5);
    // From 10.2 to 10.4 both edges round to 10; the far one moves to 11 and the rectangle keeps a
    // pixel.
    sx1 = std::max(sx1, sx0 + 1);
    sy1 = std::max(sy1, sy0 + 1);
    *original = cairo_copy_path(cr_);
    cairo_path_destroy(path);
    cairo_new_path(cr_);
    cairo_save(cr_);
    // The identity holds while the rectangle is added. The restore brings back the matrix, and the
    // path stays on its pixels.
    cairo_identity_matrix(cr_);
    cairo_rectangle(cr_, sx0, sy0, sx1 - sx0, sy1 - sy0);
    cairo_restore(cr_);
    return true;
}

// Fills the path and leaves it in place, in its original form, for a stroke or a clip.
void CVqContentDrawer::FillPath(bool evenOdd)
{
    cairo_set_fill_rule(cr_, evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
    cairo_path_t* original = nullptr;
    // The pointer stays null when the path is not such a rectangle, and the path is then filled as
    // it is.
    SnapRectangle(&original);
    BeginPaint(Covers::kFill);
    bool group = false;
    // Asked once, so that the source's alpha and the one given to EndPaint cannot disagree.
    const bool masked = PaintsInGroup();
    if (SetSource(gs_->fill, masked ? 1.0 : gs_->fillAlpha, group)) {
        // A translucent pattern is painted through the path as a clip. For one fill that gives
        // what a group would, without its surface.
        if (group && !masked) {
            cairo_save(cr_);
            cairo_clip_preserve(cr_);
            cairo_paint_with_alpha(cr_, gs_->fillAlpha);
            cairo_restore(cr_);
        } else {
            cairo_fill_preserve(cr_);
        }
    }
    EndPaint(masked ? gs_->fillAlpha : 1.0);
    // The snapped rectangle served the fill only.
    if (original) {
        cairo_new_path(cr_);
        cairo_append_path(cr_, original);
        cairo_path_destroy(original);
    }
}

// Whether every segment of the current path runs along a device axis.
bool CVqContentDrawer::UprightSegments()
{
    cairo_save(cr_);
    // Device axes are what counts, so a line turned by the matrix is judged as it appears.
    cairo_identity_matrix(cr_);
    cairo_path_t* path = cairo_copy_path(cr_);
    cairo_restore(cr_);
    bool upright = path->status == CAIRO_STATUS_SUCCESS;
    double sx = 0, sy = 0, x = 0, y = 0;
    // A thousandth of a pixel off the axis still counts as on it, which absorbs rounding in the
    // matrix.
    const auto along = [](double x0, double y0, double x1, double y1) {
        return std::fabs(x1 - x0) < 1e-3 || std::fabs(y1 - y0) < 1e-3;
    };
    for (int i = 0; upright && i < path->num_data; i += path->data[i].header.length) {
        const cairo_path_data_t* d = &path->data[i];
        switch (d->header.type) {
        case CAIRO_PATH_MOVE_TO:
            sx = x = d[1].point.x;
            sy = y = d[1].point.y;
            break;
        case CAIRO_PATH_LINE_TO:
            upright = along(x, y, d[1].point.x, d[1].point.y);
            x = d[1].point.x;
            y = d[1].point.y;
            break;
        case CAIRO_PATH_CURVE_TO:
            upright = false;
            break;
        // The closing side is tested too: a path of two upright lines closed into a triangle is
        // not upright.
        case CAIRO_PATH_CLOSE_PATH:
            upright = along(x, y, sx, sy);
            x = sx;
            y = sy;
            break;
        }
    }
    cairo_path_destroy(path);
    return upright;
}

// Strokes the path with the state's pen, thick or thin, and puts the original path back
// afterwards.
void CVqContentDrawer::StrokePath()
{
    ApplyLineState();
    // A thin line of upright segments is drawn without anti-aliasing on the
    // pixels nearest its coordinates (a line on a pixel edge takes the pixel
    // after it, one half a pixel on the pixel it is in). A line whose centre
    // lies inside the clip takes a pixel inside it: a field's right border,
    // half a pixel wide at half size, lies inside the box that clips it, and
    // the nearest pixel to a border at 99.75 would be pixel 100, past the
    // box's edge at 100, where the border would not show at all. One with
    // curves or slanted segments is anti-aliased at its own width (a width
    // of 0 at one pixel, none fainter than a fifth): whole pixels would
    // break it into dashes and draw it as black as a line several times
    // wider. The path stays as it was for a clip.
    cairo_path_t* original = nullptr;
    if (cairo_get_antialias(cr_) == CAIRO_ANTIALIAS_NONE) {
        // Kept in user space, to be put back under the matrix that is restored at the end.
        original = cairo_copy_path(cr_);
        cairo_path_t* device = nullptr;
        if (UprightSegments()) {
            cairo_save(cr_);
            cairo_identity_matrix(cr_);
            device = cairo_copy_path(cr_);
            double cx0 = 0, cy0 = 0, cx1 = 0, cy1 = 0;
            // The clip in device space, taken under the identity like the path.
            cairo_clip_extents(cr_, &cx0, &cy0, &cx1, &cy1);
            cairo_restore(cr_);
            const auto pixel = [](double v, double low, double high) {
                // The pixel whose centre lies nearest: 10 gives ceil(9.5) = 10 and so does 10.5,
                // and both are drawn through 10.5.
                double p = std::ceil(v - 0.5);
                // The first and last pixel that lie wholly inside the clip. For a clip from 0 to
                // 100 and a border at 99.75 the nearest pixel is 100, the last one 99, and the
                // line goes through 99.5.
                const double first = std::ceil(low);
                const double last = std::floor(high) - 1;
                // A coordinate outside the clip is not pulled in, or a line that should be cut
                // away would show at the edge.
                if (v >= low && v <= high && first <= last)
                    p = std::clamp(p, first, last);
                return p + 0.5;
            };
            for (int i = 0; device->status == CAIRO_STATUS_SUCCESS && i < device->num_data;
                 i += device->data[i].header.length) {
                cairo_path_data_t* d = &device->data[i];
                if (d->header.type == CAIRO_PATH_MOVE_TO || d->header.type == CAIRO_PATH_LINE_TO) {
                    d[1].point.x = pixel(d[1].point.x, cx0, cx1);
                    d[1].point.y = pixel(d[1].point.y, cy0, cy1);
                }
            }
        } else {
            cairo_set_antialias(cr_, CAIRO_ANTIALIAS_DEFAULT);
            // thinWidth_ was measured in device pixels by ApplyLineState, which fits the
            // device-space pen used below.
            cairo_set_line_width(cr_, gs_->lineWidth > 0 ? std::max(thinWidth_, 0.2) : 1.0);
        }
        cairo_new_path(cr_);
        // Covers the change to device space. The restore after EndPaint ends it, so a save made by
        // BeginPaint is closed before this one.
        cairo_save(cr_);
        if (device) {
            cairo_identity_matrix(cr_);
            cairo_append_path(cr_, device);
            cairo_path_destroy(device);
        } else {
            cairo_append_path(cr_, original);
        }
        // The path stays where it is on the device; the pixel-wide pen and
        // the dashes apply there.
        cairo_identity_matrix(cr_);
    }
    BeginPaint(Covers::kStroke);
    bool group = false;
    const bool masked = PaintsInGroup();
    // A pattern's matrix is worked out from the matrix in force here, which for a thin line is the
    // identity, so the pattern stays in its place.
    if (SetSource(gs_->stroke, masked ? 1.0 : gs_->strokeAlpha, group)) {
        // A stroke cannot be turned into a clip as a fill can, so a translucent pattern goes
        // through a group.
        if (group && !masked) {
            cairo_push_group(cr_);
            cairo_stroke_preserve(cr_);
            cairo_pop_group_to_source(cr_);
            cairo_paint_with_alpha(cr_, gs_->strokeAlpha);
        } else {
            cairo_stroke_preserve(cr_);
        }
    }
    EndPaint(masked ? gs_->strokeAlpha : 1.0);
    if (original) {
        cairo_restore(cr_);
        cairo_new_path(cr_);
        cairo_append_path(cr_, original);
        cairo_path_destroy(original);
    }
    // The next drawing on this context must not inherit the thin line's setting; glyph masks look
    // at it too.
    cairo_set_antialias(cr_, CAIRO_ANTIALIAS_DEFAULT);
}

// Draws the soft mask's group on a surface of its own and turns the result into coverage. The
// state owns the surface returned, which is good until the mask is changed or the state goes.
cairo_surface_t* CVqContentDrawer::SoftMaskSurface()
{
    if (gs_->maskSurface)
        return gs_->maskSurface.get();
    // The mask covers the device area that can still be painted.
    cairo_save(cr_);
    cairo_identity_matrix(cr_);
    double x1, y1, x2, y2;
    cairo_clip_extents(cr_, &x1, &y1, &x2, &y2);
    cairo_restore(cr_);
    // An unbounded target (a caller's recording surface) gives infinite
    // extents; the mask then covers what a page of the largest size can.
    const auto bound = [](double v) { return std::isnan(v) ? 0.0 : std::clamp(v, -kMaxMaskReach, kMaxMaskReach); };
    // The mask begins on a whole pixel so that its pixels match the target's. A clip from 10.4 to
    // 200.2 starts at 10 and is ceil(190.2) = 191 wide.
    x1 = std::floor(bound(x1));
    y1 = std::floor(bound(y1));
    x2 = bound(x2);
    y2 = bound(y2);
    const int w = std::clamp(static_cast<int>(std::ceil(x2 - x1)), 1, kMaxMaskSide);
    const int h = std::clamp(static_cast<int>(std::ceil(y2 - y1)), 1, kMaxMaskSide);
    const CosObj smask = gs_->softMask;
    const CosObj group = vr::Get(smask, "G");
    // Anything that does not say Alpha is taken as a luminosity mask.
    const bool luminosity = !vr::IsName(vr::Get(smask, "S"), "Alpha");

    cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* mcr = cairo_create(target);
    // The order matters: the group goes through the matrix noted when the mask was set, and then
    // the mask's corner moves to (0, 0).
    cairo_translate(mcr, -x1, -y1);
    cairo_transform(mcr, &gs_->softMaskCtm);
    // When nesting is refused the group stays blank, and the mask is made from an empty surface.
    if (vr::TypeOf(group) == CosStream && shared_.EnterNested()) {
        DrawShared inner = shared_;
        inner.cr = mcr;
        inner.depth = shared_.depth + 1;
        CosObj res = vr::Get(group, "Resources");
        // The drawer starts with a state of its own, so the alpha, blend mode and soft mask in
        // force here do not act on the mask's content.
        CVqContentDrawer drawer(inner, vr::IsNull(res) ? resources_ : res);
        drawer.DrawForm(group);
        shared_.TakeCounts(inner);
    }
    cairo_destroy(mcr);

    vr::FunctionPtr transfer;
    const CosObj tr = vr::Get(smask, "TR");
    // Identity changes nothing, so no function is loaded for it.
    if (!vr::IsNull(tr) && !vr::IsName(tr, "Identity")) {
        std::string error;
        transfer = vr::LoadFunction(tr, &error);
    }
    cairo_surface_t* mask = nullptr;
    if (luminosity) {
        vr::Rgb backdrop;
        std::vector<double> bc;
        // The backdrop colour is read in the group's own colour space. When that is missing or has
        // another number of components, the device space of as many components as given takes
        // over.
        if (vr::Numbers(vr::Get(smask, "BC"), &bc, vr::kMaxColorComponents) && !bc.empty()) {
            std::string error;
            vr::ColorSpacePtr cs = vr::LoadColorSpace(*shared_.paint, vr::Get(vr::Get(group, "Group"), "CS"),
                                                      resources_, &error);
            if (!cs || cs->Components() != static_cast<int>(bc.size()))
                cs = vr::DeviceSpace(static_cast<int>(bc.size()));
            if (cs)
                backdrop = cs->ToRgb(bc.data());
        }
        mask = vr::LuminosityMask(target, backdrop, transfer.get());
        // Outside the group's BBox the mask is the backdrop's luminosity as
        // it is, without the transfer function, as other readers draw it.
        std::vector<double> box;
        if (mask && transfer && vr::Numbers(vr::Get(group, "BBox"), &box, 4) && box.size() == 4) {
            cairo_surface_t* framed = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
            cairo_t* c = cairo_create(framed);
            // The weights 77, 151 and 28 add up to 256, so white gives 1 and black 0.
            const double lum = (vr::ToByte(backdrop.r) * 77 + vr::ToByte(backdrop.g) * 151 +
                                vr::ToByte(backdrop.b) * 28 + 128) / 256 / 255.0;
            // SOURCE makes the paint replace what is there, first with the backdrop's luminosity
            // and then, inside the box, with the mask itself.
            cairo_set_operator(c, CAIRO_OPERATOR_SOURCE);
            cairo_set_source_rgba(c, 0, 0, 0, std::min(lum, 1.0));
            cairo_paint(c);
            // The same steps as for the group's drawing above, so the box lies exactly where its
            // content was drawn.
            cairo_translate(c, -x1, -y1);
            cairo_transform(c, &gs_->softMaskCtm);
            const cairo_matrix_t groupMatrix = MatrixOf(vr::Get(group, "Matrix"));
            if (Invertible(groupMatrix)) {
                cairo_transform(c, &groupMatrix);
                cairo_rectangle(c, std::min(box[0], box[2]), std::min(box[1], box[3]), std::fabs(box[2] - box[0]),
                                std::fabs(box[3] - box[1]));
                // The rectangle is already fixed on the device. Under the identity the mask can be
                // painted at its own pixels.
                cairo_identity_matrix(c);
                cairo_clip(c);
                cairo_set_source_surface(c, mask, 0, 0);
                cairo_paint(c);
            }
            cairo_destroy(c);
            // If the framed surface failed, the plain mask is kept rather than none.
            if (cairo_surface_status(framed) == CAIRO_STATUS_SUCCESS) {
                cairo_surface_destroy(mask);
                mask = framed;
            } else {
                cairo_surface_destroy(framed);
            }
        }
    } else {
        // An alpha mask depends on the group's coverage, so a backdrop colour has no part in it.
        mask = vr::AlphaMask(target, transfer.get());
    }
    cairo_surface_destroy(target);
    // The state takes over the reference. A null result is not remembered as such: the next
    // painting tries again.
    gs_->maskSurface = Own(mask);
    gs_->maskX = x1;
    gs_->maskY = y1;
    return mask;
}

// Chooses a colour space by name and resets the colour in it. Any failure leaves the old space and
// colour in place.
void CVqContentDrawer::SetColourSpace(Colour& colour, const Operand& name)
{
    if (fixedColour_ || name.kind != Operand::Name)
        return;
    CosObj obj;
    if (name.text == "DeviceGray" || name.text == "DeviceRGB" || name.text == "DeviceCMYK" || name.text == "Pattern" ||
        name.text == "G" || name.text == "RGB" || name.text == "CMYK") {
        // The loader wants a Cos object, so the name is made into one in the scratch document.
        CosDoc doc = shared_.paint->ScratchDoc();
        if (!doc)
            return;
        obj = NewName(doc, FullInlineName(name.text));
        // A default colour space of the resources replaces a device one.
        const std::string full = FullInlineName(name.text);
        // DeviceRGB, for example, becomes DefaultRGB when the resources define it. Pattern has no
        // default and stays as it is.
        const std::string def = full == "DeviceGray" ? "DefaultGray" : full == "DeviceRGB" ? "DefaultRGB"
                                : full == "DeviceCMYK" ? "DefaultCMYK" : "";
        if (!def.empty() && !vr::IsNull(Resource("ColorSpace", def)))
            obj = NewName(doc, def);
    } else {
        CosDoc doc = shared_.paint->ScratchDoc();
        if (!doc)
            return;
        obj = NewName(doc, name.text);
    }
    std::string error;
    vr::ColorSpacePtr cs = vr::LoadColorSpace(*shared_.paint, obj, resources_, &error);
    if (!cs)
        return;
    colour.space = cs;
    // Components of the old space mean nothing in the new one. A Pattern space has no initial
    // colour, so there the zeros remain.
    colour.pattern = CosObj{};
    std::fill(std::begin(colour.comps), std::end(colour.comps), 0.0);
    if (cs->Family() != vr::ColorFamily::Pattern)
        cs->Initial(colour.comps);
}

// Takes the leading numbers as components and, for a Pattern space, the last name as the pattern.
// Operands are not checked against the space's number of components: those not given keep their
// value.
void CVqContentDrawer::SetColour(Colour& colour, bool withPattern)
{
    if (fixedColour_ || !colour.space)
        return;
    std::size_t n = 0;
    while (n < operands_.size() && operands_[n].IsNumber() && n < vr::kMaxColorComponents)
        ++n;
    if (colour.space->Family() == vr::ColorFamily::Pattern) {
        // In 0.2 0.4 0 P1 scn the three numbers colour an uncoloured tile and P1 is the pattern.
        // The plain sc and SC take no pattern.
        if (withPattern && !operands_.empty() && operands_.back().kind == Operand::Name)
            colour.pattern = Resource("Pattern", operands_.back().text);
    }
    for (std::size_t i = 0; i < n; ++i)
        colour.comps[i] = operands_[i].num;
}

// Sets space and colour in one step, for the operators that name a device space themselves. With
// too few numbers neither changes.
void CVqContentDrawer::SetDeviceColour(Colour& colour, int components)
{
    if (fixedColour_ || !HaveNumbers(static_cast<std::size_t>(components)))
        return;
    colour.space = vr::DeviceSpace(components);
    colour.pattern = CosObj{};
    for (int i = 0; i < components; ++i)
        colour.comps[i] = std::clamp(Num(static_cast<std::size_t>(i)), 0.0, 1.0);
}

namespace {

// What DrawCell needs, passed through the tiling code as a plain pointer. It lives on
// PatternSource's stack, so it is good during that call only.
struct CellClient {
    DrawShared* shared;
    CosObj pattern;
    CosObj resources;
    bool uncoloured;
    vr::Rgb colour;
};

// Draws one cell of a tiling pattern on the context given, called back by the tiling code.
bool DrawCell(cairo_t* cr, void* data)
{
    auto* c = static_cast<CellClient*>(data);
    DrawShared inner = *c->shared;
    inner.cr = cr;
    inner.depth = c->shared->depth + 1;
    // With its own number in the chain, a pattern used inside its own cell is refused by
    // PatternSource instead of recursing.
    inner.chain.push_back(IdOf(c->pattern));
    const CosObj res = vr::Get(c->pattern, "Resources");
    CVqContentDrawer drawer(inner, vr::IsNull(res) ? c->resources : res);
    // An uncoloured cell is a shape: its own colour operators are ignored.
    if (c->uncoloured)
        drawer.FixColour(c->colour);
    drawer.Run(ReadContent(c->pattern));
    c->shared->TakeCounts(inner);
    return true;
}

}  // namespace

// Builds the cairo pattern for a tiling or shading, placed for the matrix now in force. The caller
// owns the result; null means that nothing can be painted.
cairo_pattern_t* CVqContentDrawer::PatternSource(const Colour& colour, double)
{
    const CosObj pattern = colour.pattern;
    if (vr::IsNull(pattern) || !shared_.EnterNested())
        return nullptr;
    const std::uint32_t id = IdOf(pattern);
    if (id && std::find(shared_.chain.begin(), shared_.chain.end(), id) != shared_.chain.end())
        return nullptr;
    const cairo_matrix_t patternMatrix = MatrixOf(vr::Get(pattern, "Matrix"));
    cairo_matrix_t patternToDevice;
    // From pattern space to the device through the matrix the content started with, so a cm before
    // the fill does not move the pattern.
    cairo_matrix_multiply(&patternToDevice, &patternMatrix, &baseCtm_);
    if (!Invertible(patternToDevice))
        return nullptr;
    cairo_matrix_t ctm;
    cairo_get_matrix(cr_, &ctm);
    cairo_matrix_t deviceToPattern = patternToDevice;
    cairo_matrix_invert(&deviceToPattern);
    cairo_matrix_t userToPattern;
    // cairo asks for the way from user space to the pattern: out to the device by the current
    // matrix and back by the inverse.
    cairo_matrix_multiply(&userToPattern, &ctm, &deviceToPattern);

    std::string error;
    cairo_pattern_t* p = nullptr;
    const int type = vr::IntOr(vr::Get(pattern, "PatternType"), 0);
    bool deviceSpace = type == 1;
    if (type == 2) {
        vr::ShadingPaint sp;
        if (!vr::MakeShading(*shared_.paint, vr::Get(pattern, "Shading"), resources_, patternToDevice, &sp, &error))
            return nullptr;
        p = sp.pattern;
        if (p && sp.hasBBox) {
            // The shading shows only inside its BBox: painted, clipped to
            // it, into a group of the device area still to be painted,
            // which becomes the source. The path being filled stays.
            cairo_path_t* path = cairo_copy_path(cr_);
            cairo_save(cr_);
            cairo_identity_matrix(cr_);
            // The group is as large as the clip, and what lies outside the BBox stays transparent
            // in it.
            cairo_push_group(cr_);
            cairo_set_matrix(cr_, &patternToDevice);
            cairo_new_path(cr_);
            cairo_rectangle(cr_, sp.bbox[0], sp.bbox[1], sp.bbox[2] - sp.bbox[0], sp.bbox[3] - sp.bbox[1]);
            cairo_clip(cr_);
            cairo_set_source(cr_, p);
            cairo_paint(cr_);
            // The shading lives on in the group's pixels, and p now stands for the group.
            cairo_pattern_destroy(p);
            cairo_identity_matrix(cr_);
            p = cairo_pop_group(cr_);
            cairo_restore(cr_);
            cairo_new_path(cr_);
            cairo_append_path(cr_, path);
            cairo_path_destroy(path);
            deviceSpace = true;
        }
    } else if (type == 1) {
        // PaintType 2 is an uncoloured tile, painted in the colour given with the pattern's name.
        CellClient client{&shared_, pattern, resources_, vr::IntOr(vr::Get(pattern, "PaintType"), 1) == 2, {}};
        if (client.uncoloured) {
            // The Pattern space's underlying space says how those numbers are read. Without one
            // the default colour stays.
            const vr::ColorSpace* under = colour.space ? colour.space->Base() : nullptr;
            if (under)
                client.colour = under->ToRgb(colour.comps);
        }
        vr::TilingInput in;
        in.pattern = pattern;
        in.patternToDevice = patternToDevice;
        in.colour = client.colour;
        // The device area still to be painted.
        cairo_save(cr_);
        cairo_identity_matrix(cr_);
        double x1, y1, x2, y2;
        cairo_clip_extents(cr_, &x1, &y1, &x2, &y2);
        cairo_restore(cr_);
        // An unbounded target or an empty clip gives no usable area, and the tiling code is told
        // so.
        in.hasArea = std::isfinite(x1) && std::isfinite(y1) && std::isfinite(x2) && std::isfinite(y2) && x2 > x1 && y2 > y1;
        if (in.hasArea) {
            in.area[0] = x1;
            in.area[1] = y1;
            in.area[2] = x2 - x1;
            in.area[3] = y2 - y1;
        }
        p = vr::MakeTilingPattern(in, &DrawCell, &client, &error);
    }
    if (!p)
        return nullptr;
    // A shading's pattern starts in pattern space, a tiling's (and a shading
    // clipped to its BBox) in device space.
    cairo_matrix_t own;
    cairo_pattern_get_matrix(p, &own);
    cairo_matrix_t m;
    // The pattern may already map its space to its own pixels; that step is kept and goes last.
    cairo_matrix_multiply(&m, deviceSpace ? &ctm : &userToPattern, &own);
    // A singular pattern matrix would put the pattern into error and the context with it.
    if (!Invertible(m)) {
        cairo_pattern_destroy(p);
        return nullptr;
    }
    cairo_pattern_set_matrix(p, &m);
    return p;
}

// Draws an image or a form by name. Other subtypes, and names the resources do not have, draw
// nothing.
void CVqContentDrawer::DoXObject(const std::string& name)
{
    const CosObj xobject = Resource("XObject", name);
    const std::string subtype = vr::NameOf(vr::Get(xobject, "Subtype"));
    if (gs_->degenerate || hidden_ || Hidden(vr::Get(xobject, "OC")))
        return;
    if (subtype == "Image")
        DrawImage(xobject, nullptr, nullptr);
    else if (subtype == "Form")
        DrawForm(xobject);
}

// Draws a form's content with a child drawer, straight onto the target or as a transparency group.
// The save at the start brings matrix and clip back at the end; the state of this drawer is not
// touched by the child.
void CVqContentDrawer::DrawForm(CosObj form, bool boxOnPixels)
{
    if (vr::TypeOf(form) != CosStream || !shared_.EnterNested())
        return;
    // A form that draws itself, directly or through others, is drawn once.
    const std::uint32_t id = IdOf(form);
    if (id && std::find(shared_.chain.begin(), shared_.chain.end(), id) != shared_.chain.end())
        return;
    const std::string content = ReadContent(form);

    cairo_save(cr_);
    const cairo_matrix_t matrix = MatrixOf(vr::Get(form, "Matrix"));
    cairo_matrix_t ctm, result;
    cairo_get_matrix(cr_, &ctm);
    // The form's own matrix comes first, then the one in force where it is drawn.
    cairo_matrix_multiply(&result, &matrix, &ctm);
    if (!Invertible(result)) {
        cairo_restore(cr_);
        return;
    }
    cairo_set_matrix(cr_, &result);
    std::vector<double> bbox;
    if (vr::Numbers(vr::Get(form, "BBox"), &bbox, 4) && bbox.size() == 4) {
        // The corners may come in any order: 100 50 0 0 gives the rectangle at 0, 0 of 100 by 50.
        cairo_rectangle(cr_, std::min(bbox[0], bbox[2]), std::min(bbox[1], bbox[3]), std::fabs(bbox[2] - bbox[0]),
                        std::fabs(bbox[3] - bbox[1]));
        if (boxOnPixels)
            ClipOnWholePixels(cr_);
        else
            cairo_clip(cr_);
    }
    const CosObj group = vr::Get(form, "Group");
    const bool transparency = vr::IsName(vr::Get(group, "S"), "Transparency");
    const CosObj res = vr::Get(form, "Resources");

    DrawShared inner = shared_;
    inner.depth = shared_.depth + 1;
    // A form without an object number adds 0, which the searches skip.
    inner.chain.push_back(id);
    // The child notes the matrix set above as its base, so patterns in the form are placed
    // relative to the form.
    CVqContentDrawer child(inner, vr::IsNull(res) ? resources_ : res);
    *child.gs_ = *gs_;
    // Saves skipped here belong to this drawer's stack; the child begins an empty one.
    child.gs_->skippedSaves = 0;
    child.fixedColour_ = fixedColour_;
    child.fixed_ = fixed_;
    const bool isolated = vr::BoolOr(vr::Get(group, "I"), false);
    const bool knockout = vr::BoolOr(vr::Get(group, "K"), false);
    // Nothing in the state would act on the group as a whole.
    const bool plain = gs_->blend == CAIRO_OPERATOR_OVER && gs_->fillAlpha >= 1 && vr::IsNull(gs_->softMask) &&
                       !knockoutBackdrop_;
    if (transparency && !isolated && !knockout && plain) {
        // A group that sees its backdrop and is composited in the plain way
        // gives what its content drawn straight onto the backdrop gives:
        // blend modes inside it (a highlight's Multiply) mix with the page.
        child.gs_->softMask = CosObj{};
        child.gs_->maskSurface.reset();
        child.Run(content);
    } else if (transparency) {
        // A group inside a knockout group is composited over what that group
        // holds so far, as readers composite it: knocking out with its
        // result, backdrop included, erased everything drawn before it.
        const std::shared_ptr<cairo_surface_t> knockedOut = std::move(knockoutBackdrop_);
        // With the backdrop gone KnocksOut is false, so BeginPaint and EndPaint below take the
        // ordinary way.
        knockoutBackdrop_.reset();
        // The group is composited as a whole with the state's alpha, blend
        // mode and soft mask; inside, they start afresh.
        child.gs_->fillAlpha = child.gs_->strokeAlpha = 1;
        child.gs_->blend = CAIRO_OPERATOR_OVER;
        child.gs_->softMask = CosObj{};
        child.gs_->maskSurface.reset();
        // A group that sees its backdrop starts from a copy of it on pixel
        // targets, so that blend modes inside mix with the page; its alpha
        // and soft mask then weigh the result against the backdrop.
        cairo_surface_t* backdrop = cairo_get_group_target(cr_);
        // The target is fetched before BeginPaint, which may start a group and so change what the
        // current target is.
        const bool pixels = cairo_surface_get_type(cairo_get_group_target(cr_)) == CAIRO_SURFACE_TYPE_IMAGE;
        const bool withBackdrop = !isolated && gs_->blend == CAIRO_OPERATOR_OVER && pixels;
        BeginPaint();
        // The form's group lies inside the one BeginPaint may have opened for the soft mask.
        cairo_push_group(cr_);
        if (withBackdrop) {
            cairo_save(cr_);
            cairo_identity_matrix(cr_);
            cairo_set_source_surface(cr_, backdrop, 0, 0);
            // The backdrop is copied as it is, alpha included, onto the fresh group.
            cairo_set_operator(cr_, CAIRO_OPERATOR_SOURCE);
            cairo_paint(cr_);
            cairo_restore(cr_);
        }
        // Taken after the backdrop is in and before any content, as EndPaint needs the group's
        // initial state.
        if (knockout && pixels)
            child.knockoutBackdrop_ = Snapshot(cairo_get_group_target(cr_));
        child.Run(content);
        cairo_pop_group_to_source(cr_);
        // In a soft mask's group the alpha is left to EndPaint; otherwise it is applied here and
        // EndPaint has nothing to composite.
        if (PaintsInGroup())
            cairo_paint(cr_);
        else
            cairo_paint_with_alpha(cr_, gs_->fillAlpha);
        EndPaint(gs_->fillAlpha);
        knockoutBackdrop_ = knockedOut;
    } else {
        // A form that is no group is part of the content around it, so inside a knockout group its
        // paintings knock out one by one.
        child.knockoutBackdrop_ = knockoutBackdrop_;
        child.Run(content);
    }
    shared_.TakeCounts(inner);
    cairo_restore(cr_);
}

// Draws an image XObject, given as stream, or an inline image, given as dictionary and data, into
// the unit square of user space. Decoding is skipped when the cache has the picture at this size.
void CVqContentDrawer::DrawImage(CosObj stream, const Operand* inlineDict, const std::string* inlineData)
{
    if (gs_->degenerate)
        return;
    vr::DecodedImage image;
    std::string error;
    cairo_surface_t* surface = nullptr;
    bool stencil = false;
    bool interpolate = false;
    // On pixels an image is decoded for the size it is drawn at: the device
    // lengths of the unit square's sides. Vector surfaces get every sample.
    int targetWidth = 0, targetHeight = 0;
    if (cairo_surface_get_type(cairo_get_target(cr_)) == CAIRO_SURFACE_TYPE_IMAGE) {
        double ux = 1, uy = 0, vx = 0, vy = 1;
        // The sides are measured as distances, so turned and skewed images get their true lengths.
        // A side of 200.5 asks for 201 pixels.
        cairo_user_to_device_distance(cr_, &ux, &uy);
        cairo_user_to_device_distance(cr_, &vx, &vy);
        const double across = std::ceil(std::hypot(ux, uy)), down = std::ceil(std::hypot(vx, vy));
        // A size that is zero, NaN or too large for an int leaves both at 0.
        if (across >= 1 && down >= 1 && across < 1e9 && down < 1e9) {
            targetWidth = static_cast<int>(across);
            targetHeight = static_cast<int>(down);
        }
    }
    // Decoded images are kept by object number, stored length (an image
    // rewritten in place is decoded again) and drawn size.
    const std::uint32_t id = stream.doc ? IdOf(stream) : 0;
    std::string key;
    if (id) {
        ASInt32 length = 0;
        try {
            // When the length cannot be told it counts as 0 in the key, and the image is still
            // drawn.
            length = vq::hft::VqCosStreamLength(stream);
        } catch (const CVqException&) {
        }
        key = std::to_string(id) + "/" + std::to_string(length) + "/" + std::to_string(targetWidth) + "x" +
              std::to_string(targetHeight);
    } else if (inlineDict && inlineData->size() <= kMaxKeptInlineImage) {
        // Small inline images (a Type 3 font's bitmap glyphs) by their whole
        // dictionary and data.
        key = "inline/" + std::to_string(targetWidth) + "x" + std::to_string(targetHeight) + "/";
        // The data is appended last, after the self-delimiting dictionary, so the two cannot run
        // into each other.
        Serialise(*inlineDict, key);
        key += *inlineData;
    }
    if (!key.empty() && shared_.images)
        surface = shared_.images->FindImage(key);
    // The cache holds the surface alone, so the flags are worked out again: A8 pixels are a
    // stencil's, and Interpolate comes from the dictionary.
    if (surface) {
        stencil = cairo_image_surface_get_format(surface) == CAIRO_FORMAT_A8;
        // Inline images may use the short key, so it is looked for before the full one.
        const Operand* flag = inlineDict ? inlineDict->Find("I") : nullptr;
        if (inlineDict && !flag)
            flag = inlineDict->Find("Interpolate");
        interpolate = inlineDict ? flag && flag->kind == Operand::Bool && flag->num != 0
                                 : vr::BoolOr(vr::Get(stream, "Interpolate"), false);
    } else {
        vr::ImageInput in;
        in.resources = resources_;
        in.targetWidth = targetWidth;
        in.targetHeight = targetHeight;
        if (inlineDict) {
            CosDoc doc = shared_.paint->ScratchDoc();
            if (!doc)
                return;
            // A dictionary that cannot be turned into Cos objects leaves the image's place empty.
            try {
                in.inlineDict = ToCos(doc, *inlineDict);
            } catch (const CVqException&) {
                return;
            }
            // The data is borrowed from the caller's string, which outlives the decoding.
            in.inlineData = reinterpret_cast<const std::uint8_t*>(inlineData->data());
            in.inlineSize = inlineData->size();
        } else {
            in.stream = stream;
        }
        if (!vr::DecodeImage(*shared_.paint, in, &image, &error) || !image.surface)
            return;  // a broken image leaves its place empty
        surface = image.surface;
        stencil = image.stencil;
        interpolate = image.interpolate;
        if (!key.empty() && shared_.images)
            shared_.images->KeepImage(key, surface);
    }
    // From here on a kept and a freshly decoded image are treated alike.
    image.surface = surface;
    image.width = cairo_image_surface_get_width(surface);
    image.height = cairo_image_surface_get_height(surface);
    image.stencil = stencil;
    image.interpolate = interpolate;
    BeginPaint(Covers::kUnitSquare);
    const bool masked = PaintsInGroup();
    // An image brings its own colours, so an alpha has to come from a group. A stencil is painted
    // in the fill colour, which can carry the alpha itself.
    bool group = !stencil && !masked && gs_->fillAlpha < 1;
    bool sourced = true;
    if (stencil) {
        bool patternGroup = false;
        // Stays false for a pattern that cannot be made. The image is then left out, but EndPaint
        // still closes what BeginPaint opened.
        sourced = SetSource(gs_->fill, masked ? 1.0 : gs_->fillAlpha, patternGroup);
        group = patternGroup && !masked;
    }
    if (sourced) {
        if (group)
            cairo_push_group(cr_);
        vr::PaintImage(cr_, image);
        if (group) {
            cairo_pop_group_to_source(cr_);
            cairo_paint_with_alpha(cr_, gs_->fillAlpha);
        }
    }
    EndPaint(masked ? gs_->fillAlpha : 1.0);
    // One reference is held here whether the surface was found or decoded.
    cairo_surface_destroy(surface);
}

// The sh operator: fills the whole clip with a shading, without a path.
void CVqContentDrawer::DrawShading(const std::string& name)
{
    if (gs_->degenerate || hidden_)
        return;
    const CosObj shading = Resource("Shading", name);
    cairo_matrix_t ctm;
    cairo_get_matrix(cr_, &ctm);
    vr::ShadingPaint sp;
    std::string error;
    // Built for the current matrix, since a shading painted by sh lies in user space and not in
    // the pattern space of PatternSource.
    if (!vr::MakeShading(*shared_.paint, shading, resources_, ctm, &sp, &error) || !sp.pattern)
        return;
    cairo_save(cr_);
    // The box is clipped before BeginPaint, so that a group opened there is no larger than needed.
    if (sp.hasBBox) {
        cairo_rectangle(cr_, sp.bbox[0], sp.bbox[1], sp.bbox[2] - sp.bbox[0], sp.bbox[3] - sp.bbox[1]);
        cairo_clip(cr_);
    }
    BeginPaint();
    cairo_set_source(cr_, sp.pattern);
    const bool masked = PaintsInGroup();
    cairo_paint_with_alpha(cr_, masked ? 1.0 : gs_->fillAlpha);
    EndPaint(masked ? gs_->fillAlpha : 1.0);
    cairo_pattern_destroy(sp.pattern);
    cairo_restore(cr_);
}

void CVqContentDrawer::SetFont(const std::string& name, double size)
{
    // The size is taken even when the font cannot be loaded.
    gs_->fontSize = size;
    const CosObj dict = Resource("Font", name);
    if (vr::TypeOf(dict) == CosDict && dict.doc && !IdOf(dict)) {
        // A direct dictionary has no object number to be known by, so it is kept under its Cos id
        // in a table shared by the nested drawings. When the table is full, further fonts are
        // loaded at each use.
        auto& kept = *shared_.directFonts;
        const auto it = kept.find(dict.id);
        if (it != kept.end()) {
            gs_->font = it->second;
            return;
        }
        gs_->font = LoadFont(dict, shared_.docKey);
        if (kept.size() < kMaxDirectFonts)
            kept.emplace(dict.id, gs_->font);
        return;
    }
    gs_->font = LoadFont(dict, shared_.docKey);
}

// Draws glyphs with the scaled font and source already set on the context. It replaces the current
// path when glyphs are filled as outlines.
void CVqContentDrawer::ShowGlyphs(const cairo_glyph_t* glyphs, int count)
{
    // On pixels, glyphs are filled as outlines at their exact positions
    // (cairo's image surfaces put glyph images on whole pixels); vector
    // surfaces keep them as text.
    if (cairo_surface_get_type(cairo_get_target(cr_)) != CAIRO_SURFACE_TYPE_IMAGE) {
        cairo_show_glyphs(cr_, glyphs, count);
        return;
    }
    // Upright text sits on whole pixel rows and quarter pixel columns, as
    // screen renderers place glyph images, and is drawn from coverage masks
    // of its glyphs at those phases; turned text keeps its positions.
    std::vector<cairo_glyph_t> placed(glyphs, glyphs + count);
    cairo_matrix_t fm, ctm;
    cairo_get_font_matrix(cr_, &fm);
    cairo_get_matrix(cr_, &ctm);
    cairo_matrix_t toDevice;
    // Font matrix and page matrix together decide whether the text is upright on the device.
    cairo_matrix_multiply(&toDevice, &fm, &ctm);
    std::vector<cairo_glyph_t> outlines;
    std::vector<PlacedMask> fromMasks;
    if (std::fabs(toDevice.yx) < 1e-9 && std::fabs(toDevice.xy) < 1e-9) {
        GlyphMasks& kept = MasksOf(cairo_get_scaled_font(cr_));
        for (cairo_glyph_t& g : placed) {
            cairo_user_to_device(cr_, &g.x, &g.y);
            // Column 12.80 becomes 12.75: pixel 12 and phase 3. Four phases keep the spacing even
            // while bounding the masks a glyph can have.
            g.x = std::floor(g.x * 4) / 4;
            g.y = std::floor(g.y);
            const double column = std::floor(g.x);
            const int phase = static_cast<int>((g.x - column) * 4);
            const bool aliased = cairo_get_antialias(cr_) == CAIRO_ANTIALIAS_NONE;
            // The phase takes the lowest two bits, the anti-aliasing mode the third and the glyph
            // index the rest: glyph 5 at phase 3 gives 40 + 3 = 43.
            const std::uint64_t key =
                static_cast<std::uint64_t>(g.index) << 3 | (aliased ? 4u : 0u) | static_cast<unsigned>(phase);
            auto it = kept.masks.find(key);
            // At the limit nothing more is added, but the masks already there still serve.
            if (it == kept.masks.end() && kept.bytes < kMaxGlyphMaskBytes) {
                SurfacePtr mask = std::fabs(column) < 1e7 && std::fabs(g.y) < 1e7 ? GlyphMask(cr_, g.index, phase)
                                                                                     : nullptr;
                if (mask)
                    kept.bytes += static_cast<std::size_t>(cairo_image_surface_get_stride(mask.get())) *
                                  static_cast<std::size_t>(cairo_image_surface_get_height(mask.get()));
                // A glyph too large for a mask is entered as null, so its outline is not measured
                // again each time.
                kept.bytes += 64;
                it = kept.masks.emplace(key, std::move(mask)).first;
            }
            if (it != kept.masks.end() && it->second) {
                double offsetX = 0, offsetY = 0;
                cairo_surface_get_device_offset(it->second.get(), &offsetX, &offsetY);
                // The offset is the distance from the mask's first pixel to the glyph's origin, so
                // it is taken off to find where that pixel lands.
                fromMasks.push_back({it->second.get(), static_cast<long>(column - offsetX), static_cast<long>(g.y - offsetY)});
                continue;
            }
            // No mask: the glyph is drawn as an outline at the snapped place, in line with its
            // neighbours.
            cairo_device_to_user(cr_, &g.x, &g.y);
            outlines.push_back(g);
        }
        // The masks are borrowed from the font's set, which loses no entry while the font lives.
        PaintGlyphMasks(cr_, fromMasks);
    } else {
        outlines = std::move(placed);
    }
    if (outlines.empty())
        return;
    cairo_new_path(cr_);
    cairo_glyph_path(cr_, outlines.data(), static_cast<int>(outlines.size()));
    cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
    // Glyph curves flattened to a quarter pixel look the same and fill faster.
    const double tolerance = cairo_get_tolerance(cr_);
    // The old tolerance is put back, as paths outside the text need it.
    cairo_set_tolerance(cr_, 0.25);
    cairo_fill(cr_);
    cairo_set_tolerance(cr_, tolerance);
}

// Shows the strings of a TJ array and moves the text position by the numbers between them.
void CVqContentDrawer::ShowArray(const Operand& array)
{
    for (const Operand& item : array.items) {
        if (item.kind == Operand::String) {
            ShowText(item.text);
        } else if (item.IsNumber() && std::isfinite(item.num)) {
            // Thousandths of the font size, subtracted: at size 12 the number -120 moves 1.44
            // onward and 120 moves as much back.
            const double adjust = -item.num / 1000 * gs_->fontSize;
            cairo_matrix_t t;
            // Vertical text moves along y, where the horizontal scale has no say.
            if (gs_->font && gs_->font->vertical)
                cairo_matrix_init_translate(&t, 0, adjust);
            else
                cairo_matrix_init_translate(&t, adjust * gs_->hScale, 0);
            cairo_matrix_multiply(&tm_, &t, &tm_);
        }
    }
}

// Decodes the bytes into glyphs, places each one by the text matrix, moves that matrix on and
// draws in batches. The position also advances for text that is invisible or could not be drawn,
// so what follows stands right.
void CVqContentDrawer::ShowText(const std::string& bytes)
{
    // A reference of its own keeps the font alive while Type 3 procedures run.
    const std::shared_ptr<RenderFont> font = gs_->font;
    // Text outside BT and ET is not shown.
    if (!font || !inText_)
        return;
    std::vector<RenderFont::Code> codes;
    font->Decode(bytes, codes);
    const double fs = gs_->fontSize;
    const double th = gs_->hScale;
    const int mode = gs_->renderMode;
    // Modes 0 to 3 are fill, stroke, both and neither; 4 to 7 are the same with the glyphs added
    // to the clip.
    const bool fill = mode == 0 || mode == 2 || mode == 4 || mode == 6;
    const bool stroke = mode == 1 || mode == 2 || mode == 5 || mode == 6;
    const bool clip = mode >= 4;
    const bool visible = (fill || stroke) && !gs_->degenerate && !hidden_;

    // Glyphs that share one font matrix are drawn together.
    std::vector<cairo_glyph_t> batch;
    cairo_matrix_t batchMatrix{};
    auto flush = [&] {
        // Called when the font matrix changes and at the end, so it may find nothing to draw.
        if (batch.empty())
            return;
        cairo_matrix_t ctm;
        cairo_get_matrix(cr_, &ctm);
        cairo_font_options_t* options = cairo_font_options_create();
        // Hinting would fit shapes and widths to the pixel grid of one size; the file's own widths
        // decide where glyphs stand.
        cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
        cairo_scaled_font_t* sf = cairo_scaled_font_create(font->face, &batchMatrix, &ctm, options);
        cairo_font_options_destroy(options);
        // A font cairo cannot scale leaves out the batch and nothing else.
        if (cairo_scaled_font_status(sf) == CAIRO_STATUS_SUCCESS) {
            const int n = static_cast<int>(batch.size());
            cairo_set_scaled_font(cr_, sf);
            if (fill && !gs_->degenerate) {
                BeginPaint();
                bool group = false;
                const bool masked = PaintsInGroup();
                if (SetSource(gs_->fill, masked ? 1.0 : gs_->fillAlpha, group)) {
                    if (group && !masked) {
                        cairo_push_group(cr_);
                        ShowGlyphs(batch.data(), n);
                        cairo_pop_group_to_source(cr_);
                        cairo_paint_with_alpha(cr_, gs_->fillAlpha);
                    } else {
                        ShowGlyphs(batch.data(), n);
                    }
                }
                EndPaint(masked ? gs_->fillAlpha : 1.0);
            }
            // The outlines become the current path so that StrokePath can treat them like any
            // other; it leaves the path in place, hence the clearing after it.
            if (stroke && !gs_->degenerate) {
                cairo_new_path(cr_);
                cairo_glyph_path(cr_, batch.data(), n);
                StrokePath();
                cairo_new_path(cr_);
            }
            if (clip) {
                TextRun run;
                // The run outlives this batch, so it needs a reference of its own.
                run.font = cairo_scaled_font_reference(sf);
                run.glyphs = batch;
                textClip_.push_back(std::move(run));
            }
        }
        cairo_scaled_font_destroy(sf);
        batch.clear();
    };

    for (const RenderFont::Code& code : codes) {
        const RenderGlyph& g = code.glyph;
        // Glyph space to user space: size, horizontal scale, rise, then Tm.
        cairo_matrix_t textToUser = tm_;
        cairo_matrix_t glyph;
        // Vertical text hangs from another origin, so the glyph is shifted back by its vector in
        // thousandths of the size.
        if (font->vertical)
            cairo_matrix_init(&glyph, fs * th, 0, 0, fs, -g.vx / 1000 * fs * th, -g.vy / 1000 * fs + gs_->rise);
        else
            cairo_matrix_init(&glyph, fs * th, 0, 0, fs, 0, gs_->rise);
        cairo_matrix_t glyphToUser;
        // Glyph first, then the text matrix: rise and scale are measured in text space.
        cairo_matrix_multiply(&glyphToUser, &glyph, &textToUser);

        // A Type 3 glyph is a procedure and is drawn at once; the others wait in the batch.
        if (font->kind == RenderFont::Kind::Type3) {
            if (visible || clip)
                DrawType3Glyph(g, glyphToUser);
        } else if (font->face && (visible || clip) && Invertible(glyphToUser)) {
            // cairo's glyph space points down; the file's points up.
            cairo_matrix_t fm;
            cairo_matrix_init(&fm, glyphToUser.xx * g.stretch, glyphToUser.yx * g.stretch, -glyphToUser.xy,
                              -glyphToUser.yy, 0, 0);
            // The comparison is exact: a difference in the last bit costs one more batch and
            // changes nothing drawn. The translation is left out of fm, so glyphs of one line
            // share the matrix.
            if (!batch.empty() && std::memcmp(&fm, &batchMatrix, sizeof fm) != 0)
                flush();
            batchMatrix = fm;
            // The translation is the glyph's origin in user space.
            batch.push_back(cairo_glyph_t{g.gid, glyphToUser.x0, glyphToUser.y0});
        }

        // Advance: the glyph's displacement plus character and word spacing.
        const double spacing = gs_->charSpace + (code.isSpace ? gs_->wordSpace : 0);
        cairo_matrix_t t;
        if (font->vertical)
            cairo_matrix_init_translate(&t, 0, g.heightV / 1000 * fs + spacing);
        else
            cairo_matrix_init_translate(&t, (g.width / 1000 * fs + spacing) * th, 0);
        cairo_matrix_multiply(&tm_, &t, &tm_);
    }
    // The last batch has no matrix change after it to draw it.
    flush();
}

// Runs a glyph's procedure as content, or paints its kept bitmap when it is a shape only.
void CVqContentDrawer::DrawType3Glyph(const RenderGlyph& glyph, const cairo_matrix_t& glyphToUser)
{
    const std::shared_ptr<RenderFont> font = gs_->font;
    const CosObj proc = vr::Get(font->charProcs, glyph.proc.c_str());
    if (vr::TypeOf(proc) != CosStream || shared_.depth >= DrawShared::kMaxNesting)
        return;
    const std::uint32_t id = IdOf(proc);
    if (id && std::find(shared_.chain.begin(), shared_.chain.end(), id) != shared_.chain.end())
        return;
    cairo_matrix_t fm;
    cairo_matrix_init(&fm, font->fontMatrix[0], font->fontMatrix[1], font->fontMatrix[2], font->fontMatrix[3],
                      font->fontMatrix[4], font->fontMatrix[5]);
    cairo_matrix_t toUser, ctm, toDevice;
    cairo_matrix_multiply(&toUser, &fm, &glyphToUser);
    cairo_get_matrix(cr_, &ctm);
    // The procedure's units go through the font's matrix, then the text's placement, then the
    // page's matrix.
    cairo_matrix_multiply(&toDevice, &toUser, &ctm);
    if (!Invertible(toDevice))
        return;
    const std::shared_ptr<const std::string> content = font->ProcContent(glyph.proc, [&] { return ReadContent(proc); });
    // True means that the glyph is dealt with. This comes before EnterNested, so a glyph found
    // among the bitmaps takes nothing from the nesting allowance.
    if (Uncoloured(*content) && DrawKeptGlyph(*font, proc, toDevice, id, *content))
        return;
    if (!shared_.EnterNested())
        return;
    cairo_save(cr_);
    // toDevice already contains the current matrix, so it replaces that rather than being added to
    // it.
    cairo_set_matrix(cr_, &toDevice);
    DrawShared inner = shared_;
    inner.depth = shared_.depth + 1;
    inner.chain.push_back(id);
    CVqContentDrawer child(inner, vr::IsNull(font->resources) ? resources_ : font->resources);
    *child.gs_ = *gs_;
    // The procedure must not draw text in the very font it belongs to by inheriting it; it has to
    // choose one itself.
    child.gs_->font.reset();
    child.fixedColour_ = fixedColour_;
    child.fixed_ = fixed_;
    child.knockoutBackdrop_ = knockoutBackdrop_;
    child.Run(*content);
    shared_.TakeCounts(inner);
    cairo_restore(cr_);
}

// Paints the glyph from a bitmap, made at its first use. Returns false when the caller must run
// the procedure itself, and true when the glyph is painted or there is nothing to paint.
bool CVqContentDrawer::DrawKeptGlyph(RenderFont& font, CosObj proc, const cairo_matrix_t& toDevice, std::uint32_t id,
                                     const std::string& content)
{
    // Bitmaps serve pixel targets at one pixel a device unit, and fills in
    // a plain colour (a pattern fill keeps the procedure's own drawing).
    cairo_surface_t* target = cairo_get_target(cr_);
    double scaleX = 0, scaleY = 0;
    cairo_surface_get_device_scale(target, &scaleX, &scaleY);
    if (!shared_.images || !id || cairo_surface_get_type(target) != CAIRO_SURFACE_TYPE_IMAGE || scaleX != 1 ||
        scaleY != 1 || (!fixedColour_ && (!gs_->fill.space || gs_->fill.space->Family() == vr::ColorFamily::Pattern)))
        return false;
    double baseX = std::floor(toDevice.x0), baseY = std::floor(toDevice.y0);
    // Further out than this the pixel position is too large to work with, or NaN, which the
    // negation catches.
    if (!(std::fabs(baseX) < 1e7 && std::fabs(baseY) < 1e7))
        return false;
    // The origin's place in its pixel, to a quarter pixel.
    long phaseX = std::lround((toDevice.x0 - baseX) * 4), phaseY = std::lround((toDevice.y0 - baseY) * 4);
    // An origin at 12.9 is 3.6 quarters into its pixel and rounds to 4, that is, to phase 0 of
    // pixel 13.
    if (phaseX == 4) {
        phaseX = 0;
        baseX += 1;
    }
    if (phaseY == 4) {
        phaseY = 0;
        baseY += 1;
    }
    // The glyph's look depends on its procedure and resources, its device
    // size and the line state it inherits, not on where it stands.
    // A procedure rewritten in place (its stored length changes) is drawn again.
    ASInt32 length = 0;
    // When the length cannot be told it stays 0 in the key.
    try {
        length = vq::hft::VqCosStreamLength(proc);
    } catch (const CVqException&) {
    }
    std::string key = "t3/" + std::to_string(id) + "/" + std::to_string(length) + "/" +
                      std::to_string(IdOf(font.resources)) + "/";
    // Rounded to 1/4096, so 1.5 is written as 6144 and noise in the last bits does not make a new
    // bitmap. The translation is absent; the phase below stands for it.
    for (double v : {toDevice.xx, toDevice.yx, toDevice.xy, toDevice.yy, gs_->lineWidth, gs_->miter, gs_->dashPhase})
        key += std::to_string(std::llround(v * 4096)) + ",";
    key += std::to_string(phaseX) + "," + std::to_string(phaseY) + "," + std::to_string(gs_->cap) + "," +
           std::to_string(gs_->join);
    for (double d : gs_->dash)
        key += "," + std::to_string(std::llround(d * 4096));

    // Kept masks carry their place as a device offset from the origin's
    // pixel; an empty one stands for a glyph that paints nothing, or, marked,
    // for one too large to keep.
    static const cairo_user_data_key_t kTooLarge{};
    SurfacePtr mask(shared_.images->FindGlyph(key), cairo_surface_destroy);
    if (!mask.get()) {
        // Refused nesting leaves the glyph out; running the procedure in the caller would be
        // refused as well.
        if (!shared_.EnterNested())
            return true;
        // Drawn once, in black on nothing, to learn its ink; its coverage
        // is kept. The recording has bounds, so that what the procedure
        // draws under a soft mask or in a group has a finite area.
        const cairo_rectangle_t reach{-kGlyphRecordingReach, -kGlyphRecordingReach, 2.0 * kGlyphRecordingReach,
                                      2.0 * kGlyphRecordingReach};
        cairo_surface_t* recording = cairo_recording_surface_create(CAIRO_CONTENT_ALPHA, &reach);
        cairo_t* rcr = cairo_create(recording);
        // The same scale and turn, with the origin moved to the phase: what is recorded fits
        // wherever the glyph stands.
        cairo_matrix_t local = toDevice;
        local.x0 = static_cast<double>(phaseX) / 4;
        local.y0 = static_cast<double>(phaseY) / 4;
        cairo_set_matrix(rcr, &local);
        {
            DrawShared inner = shared_;
            inner.cr = rcr;
            inner.depth = shared_.depth + 1;
            inner.chain.push_back(id);
            CVqContentDrawer child(inner, vr::IsNull(font.resources) ? resources_ : font.resources);
            *child.gs_ = *gs_;
            child.gs_->font.reset();
            // Alpha, blend mode and soft mask are applied when the bitmap is painted, so they must
            // not go into it too.
            child.gs_->fillAlpha = child.gs_->strokeAlpha = 1;
            child.gs_->blend = CAIRO_OPERATOR_OVER;
            child.gs_->softMask = CosObj{};
            child.gs_->maskSurface.reset();
            // Only coverage is kept, so the colour given here does not matter.
            child.FixColour(vr::Rgb{});
            child.Run(content);
            shared_.TakeCounts(inner);
        }
        cairo_destroy(rcr);
        double x = 0, y = 0, w = 0, h = 0;
        cairo_recording_surface_ink_extents(recording, &x, &y, &w, &h);
        const double left = std::floor(x), top = std::floor(y);
        // No ink gives a surface of size 0, which is kept and answers the next request at once.
        const double width = w > 0 && h > 0 ? std::ceil(x + w) - left : 0;
        const double height = w > 0 && h > 0 ? std::ceil(y + h) - top : 0;
        // Ink that reaches the recording's border at 1024 pixels may have been cut there, so its
        // true size is unknown and the glyph is treated as too large.
        const bool tooLarge = width > kMaxKeptGlyphSide || height > kMaxKeptGlyphSide || left <= reach.x ||
                              top <= reach.y || left + width >= reach.x + reach.width ||
                              top + height >= reach.y + reach.height;
        mask.reset(cairo_image_surface_create(CAIRO_FORMAT_A8, tooLarge ? 0 : static_cast<int>(width),
                                              tooLarge ? 0 : static_cast<int>(height)),
                   cairo_surface_destroy);
        if (cairo_surface_status(mask.get()) != CAIRO_STATUS_SUCCESS) {
            cairo_surface_destroy(recording);
            return false;
        }
        if (tooLarge) {
            // The value only has to be non-null, and there is nothing to free.
            cairo_surface_set_user_data(mask.get(), &kTooLarge, mask.get(), nullptr);
        } else if (width > 0) {
            cairo_t* mcr = cairo_create(mask.get());
            // Shifts the ink's corner to the bitmap's first pixel; the device offset below undoes
            // the shift when the bitmap is placed.
            cairo_set_source_surface(mcr, recording, -left, -top);
            cairo_paint(mcr);
            cairo_destroy(mcr);
            cairo_surface_flush(mask.get());
            cairo_surface_set_device_offset(mask.get(), -left, -top);
        }
        cairo_surface_destroy(recording);
        shared_.images->KeepGlyph(key, mask.get());
    }
    // Found or just made, a marked entry sends the caller to the procedure, without measuring the
    // glyph again.
    if (cairo_surface_get_user_data(mask.get(), &kTooLarge))
        return false;
    if (cairo_image_surface_get_width(mask.get()) == 0)
        return true;

    BeginPaint();
    bool group = false;
    const bool masked = PaintsInGroup();
    // Pattern fills were turned away at the start, so the source carries the alpha and no group is
    // needed.
    if (SetSource(gs_->fill, masked ? 1.0 : gs_->fillAlpha, group)) {
        cairo_save(cr_);
        cairo_identity_matrix(cr_);
        // The bitmap's offset already holds the ink's distance from the origin, so the origin's
        // own pixel is the place to give.
        cairo_mask_surface(cr_, mask.get(), baseX, baseY);
        cairo_restore(cr_);
    }
    EndPaint(masked ? gs_->fillAlpha : 1.0);
    return true;
}

// Ends the text object and clips to the text shown in modes 4 to 7. Without such text the clip
// stays as it is.
void CVqContentDrawer::EndText()
{
    inText_ = false;
    if (textClip_.empty())
        return;
    cairo_new_path(cr_);
    // The runs are joined in one path before the clip. Clipping run by run would leave only what
    // they have in common.
    for (TextRun& r : textClip_) {
        cairo_set_scaled_font(cr_, r.font);
        cairo_glyph_path(cr_, r.glyphs.data(), static_cast<int>(r.glyphs.size()));
        // Gives back the reference taken when the run was stored.
        cairo_scaled_font_destroy(r.font);
    }
    // Emptied at once, so the destructor does not release the fonts a second time.
    textClip_.clear();
    cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
    cairo_clip(cr_);
}

}  // namespace vq::render
