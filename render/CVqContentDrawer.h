#pragma once
// Draws a content stream (of a page, a form, a pattern cell or a Type3 glyph)
// into a cairo context whose current matrix is the content's starting CTM.
// Everything that one operator needs and cannot get (a missing resource, a
// broken image, an unknown operator) is passed over; the rest still draws.

#include <cairo.h>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/hft/VqCosTypes.h"
#include "render/CVqRenderFont.h"
#include "render/VqRenderSyntax.h"
#include "render/paint/VqPaintColorSpace.h"

namespace vr {
class PaintCache;
}

namespace vq::render {

class CVqRenderCache;

// Clips to the current path, a rectangle (a page's box, a form's). Upright
// on a raster device it takes every pixel an edge of it falls in, so what
// lies inside it is never drawn faint at a fractional edge; turned, or on
// another target, it clips as it is.
void ClipOnWholePixels(cairo_t* cr);

// What the drawers of one drawing share: the target, the document's caches,
// and the bounds that keep a hostile file finite.
struct DrawShared {
    static constexpr int kMaxNesting = 16;           // forms, patterns and glyph procedures within each other
    static constexpr long long kMaxOperators = 20'000'000;  // per drawing call
    static constexpr long long kMaxNestedDraws = 20'000;    // forms, cells and glyph procedures per drawing call
    // Dashes stroked per drawing call; past them dashed lines are drawn
    // solid. Vector surfaces keep the outline of each dash of a stroke
    // (about 60 bytes a dash), so they get fewer.
    static constexpr double kMaxDashes = 10'000'000;
    static constexpr double kMaxVectorDashes = 1'000'000;

    cairo_t* cr = nullptr;
    const void* docKey = nullptr;
    vr::PaintCache* paint = nullptr;
    CVqRenderCache* images = nullptr;
    int depth = 0;
    std::vector<std::uint32_t> chain;  // objects whose content is being drawn
    long long operators = 0;
    long long nestedDraws = 0;
    double dashes = 0;
    // Optional content groups that the document's default configuration
    // turns off (object numbers).
    std::vector<std::uint32_t> hiddenGroups;
    // Fonts given as direct dictionaries (a file that repeats one in every
    // text object's resources, or names it line after line), by their
    // element, for this drawing call: the document's font cache keeps only
    // fonts that are objects of their own.
    std::shared_ptr<std::unordered_map<std::uint32_t, std::shared_ptr<RenderFont>>> directFonts =
        std::make_shared<std::unordered_map<std::uint32_t, std::shared_ptr<RenderFont>>>();

    // Counts one more nested drawing; false once the call has drawn too many.
    bool EnterNested() { return depth < kMaxNesting && ++nestedDraws <= kMaxNestedDraws; }
    // What a nested drawing spent of the call's bounds.
    void TakeCounts(const DrawShared& inner)
    {
        operators = inner.operators;
        nestedDraws = inner.nestedDraws;
        dashes = inner.dashes;
    }
};

class CVqContentDrawer {
public:
    struct Colour {
        vr::ColorSpacePtr space;
        double comps[vr::kMaxColorComponents] = {0};
        CosObj pattern{};  // a Pattern space's pattern
    };

    CVqContentDrawer(DrawShared& shared, CosObj resources);
    ~CVqContentDrawer();
    CVqContentDrawer(const CVqContentDrawer&) = delete;
    CVqContentDrawer& operator=(const CVqContentDrawer&) = delete;

    // Draws the content; unbalanced q are closed at the end.
    void Run(const std::string& content);
    // For tiling cells and uncoloured glyphs: colour operators are ignored and
    // everything paints in this colour.
    void FixColour(const vr::Rgb& colour);
    // Draws a form XObject with its matrix, BBox clip and group. An
    // annotation's appearance (boxOnPixels) is clipped to the whole pixels
    // its box touches, as a page is: its borders lie inside the box, whose
    // edges may fall in mid-pixel.
    void DrawForm(CosObj form, bool boxOnPixels = false);

private:
    struct GState;
    struct TextRun;

    void Operator(const std::string& op);
    double Num(std::size_t i) const;
    bool HaveNumbers(std::size_t n) const;

    // Graphics state and paths.
    void Save();
    void Restore();
    void Concat(double a, double b, double c, double d, double e, double f);
    void SetExtGState(const std::string& name);
    void PaintPath(bool fill, bool evenOdd, bool stroke);
    void ApplyLineState();

    // Painting through the state's alpha, blend mode and soft mask. Where
    // the caller gives the device box the painting covers, a painting under
    // a soft mask is grouped and masked within that box only, so that each
    // of many paintings costs its own area, not the whole clip's.
    enum class Covers {
        kUnknown,     // the clip
        kFill,        // the current path filled
        kStroke,      // the current path stroked
        kUnitSquare,  // the unit square under the matrix (an image)
    };
    struct DeviceBox {
        double x0, y0, x1, y1;
    };
    void BeginPaint(Covers covers = Covers::kUnknown);
    void EndPaint(double alpha);
    DeviceBox CoveredBox(Covers covers);
    // Whether a painting is drawn opaque into a group of its own and then
    // composited with its alpha (under a soft mask, in a knockout group).
    bool PaintsInGroup() const;
    // Whether a painting replaces what a knockout group holds under it:
    // one in the Normal blend mode. A painting in another blend mode mixes
    // with what lies under it in the group, as poppler draws it; blended
    // with the group's initial backdrop instead, a Screen over a backdrop
    // painted inside the group came out white.
    bool KnocksOut() const;
    bool SetSource(const Colour& colour, double alpha, bool& needGroup);
    void FillPath(bool evenOdd);
    bool SnapRectangle(cairo_path_t** original);
    void StrokePath();
    bool UprightSegments();
    cairo_surface_t* SoftMaskSurface();

    // Colours.
    void SetColourSpace(Colour& colour, const Operand& name);
    void SetColour(Colour& colour, bool withPattern);
    void SetDeviceColour(Colour& colour, int components);

    // XObjects, shadings, images.
    void DoXObject(const std::string& name);
    void DrawImage(CosObj stream, const Operand* inlineDict, const std::string* inlineData);
    void DrawShading(const std::string& name);
    cairo_pattern_t* PatternSource(const Colour& colour, double alpha);

    // Text.
    void SetFont(const std::string& name, double size);
    void ShowText(const std::string& bytes);
    void ShowArray(const Operand& array);
    void ShowGlyphs(const cairo_glyph_t* glyphs, int count);
    void DrawType3Glyph(const RenderGlyph& glyph, const cairo_matrix_t& glyphToUser);
    // An uncoloured glyph through the document's kept glyph masks; false
    // when it must be drawn from its procedure instead.
    bool DrawKeptGlyph(RenderFont& font, CosObj proc, const cairo_matrix_t& toDevice, std::uint32_t id,
                       const std::string& content);
    void EndText();

    CosObj Resource(const char* category, const std::string& name) const;
    // Whether an optional content group or membership dictionary is off.
    bool Hidden(CosObj optionalContent) const;

    DrawShared& shared_;
    cairo_t* cr_;
    CosObj resources_;
    std::vector<Operand> operands_;
    std::vector<GState> stack_;
    std::unique_ptr<GState> gs_;
    cairo_matrix_t baseCtm_;  // the content's default space, for patterns
    int pendingClip_ = 0;     // 1 W, 2 W*
    int pathParts_ = 0;       // segments of the path being built, curves counting many
    double thinWidth_ = 1;    // the line width on the device, along its wider axis
    bool fixedColour_ = false;
    vr::Rgb fixed_;
    // In a knockout group: the group's backdrop as it started, against
    // which each painting is composited in place of what was drawn before.
    std::shared_ptr<cairo_surface_t> knockoutBackdrop_;
    // BeginPaint narrowed the clip to the painting's box: EndPaint widens it
    // again.
    bool paintNarrowed_ = false;
    // Text object state.
    cairo_matrix_t tm_{}, tlm_{};
    bool inText_ = false;
    // Marked content: which open sections hide what they hold.
    std::vector<bool> marked_;
    int hidden_ = 0;
    std::vector<TextRun> textClip_;
    vq::syntax::CVqOperandReader* reader_ = nullptr;
};

}  // namespace vq::render
