#pragma once
// The figures of a page: regions where the page draws pictures and shapes
// apart from its running text (a diagram of boxes and arrows over their
// shadows, a chart with its axes, a picture with what is drawn around it).
// What the page draws is read as marks, each with its place and the kind of
// drawing it is; marks that touch make one group, and a group that holds a
// picture or a shape is a figure. Straight lines along the page's axes
// (rules, frames, the lines of a table, underlines) and the grounds under
// text make no figure of their own: they belong to one where they touch its
// drawing, and the rest of them, but the page's own white, are the page's
// backdrop, drawn behind the text where the page has them.

#include <functional>
#include <vector>

#include "core/hft/VqTypes.h"

namespace v5pdf2word {

struct DrawnMark {
    enum class Kind {
        kPicture,  // an image or a shading
        kShape,    // a path with curves or slanted lines, or a filled area
        kRule,     // straight lines along the axes, stroked or thin
        kGround,   // a filled area under text, or of the page's own white
    };
    Kind kind = Kind::kShape;
    ASFixedRect box{};  // page space, y up
    // A rule's lines, each its own box: a frame touches what its lines
    // touch, not what lies inside it. Empty: the box is the mark.
    std::vector<ASFixedRect> parts;
    // Pixels per point the picture's samples ask for; 0 for drawings.
    double scale = 0;
    // A fill of the page's own white: nothing to draw on paper.
    bool paper = false;
};

struct PageFigure {
    ASFixedRect box{};  // page space, y up, within the crop box
    double scale = 0;   // pixels per point of its picture
    bool drawn = false; // holds more than pictures
};

// What a page draws apart from its text: its figures, and its backdrop
// (rules, frames and grounds outside them), each top to bottom.
struct PageDrawing {
    std::vector<PageFigure> figures;
    std::vector<PageFigure> backdrops;
};

// Marks whose boxes come this close (points) touch.
inline constexpr double kTouchPoints = 2.0;
// Figures this close (points) are one: a legend beside its chart.
inline constexpr double kFigureGapPoints = 6.0;
// A group of drawings alone (no picture) smaller than this either way (a
// bullet, a sign among the words) is left to the text.
inline constexpr double kMinFigureSide = 12.0;
// A ground covering this share of the crop box is the page's own: it joins
// nothing, and is a backdrop of its own unless it is the page's white.
inline constexpr double kPageGroundShare = 0.5;
// Backdrops this close (points: a line of text) are one picture, so the
// underlines of a paragraph or the rules of a form make a few pictures,
// not one each.
inline constexpr double kBackdropGapPoints = 14.0;
// Pixels per point of a figure that holds drawings: lines stay sharp
// at 150 per inch.
inline constexpr double kDrawingScale = 150.0 / 72.0;
// A page with more marks (or rule lines) than this is read as one figure
// of everything it draws: the grouping compares marks pairwise, and the
// walk keeps this many apart and the rest as one.
inline constexpr std::size_t kMaxMarks = 20000;

// The figures and the backdrop the marks make within the crop box.
PageDrawing GroupFigures(const std::vector<DrawnMark>& marks, const ASFixedRect& crop);

// Whether text lies inside a box of the page (page space): a filled area
// holding words is the ground under them.
using HoldsText = std::function<bool(const ASFixedRect& box)>;

// Text whose colour the word finder does not read as the page shows it:
// shown in a colour of another space than device gray, RGB or CMYK (a
// separation, an ICC-based or indexed colour), or see-through (a fill
// opacity below 1, its own and its forms'). Where its run stands (page
// space), its fill and opacity; the fill's objects are the content's,
// valid while it is held.
struct TextInk {
    ASFixedRect box{};
    PDEColorSpec fill{};
    double opacity = 1;
    bool device = false;  // the fill is a device colour the finder read
};

// The marks of a page's content, forms, containers and groups walked
// (kMaxContentDepth deep at most), text left out; and the text in other
// colours or see-through into inks, when given. Raises what the core's services raise.
std::vector<DrawnMark> CollectMarks(PDEContent content, const ASFixedRect& crop, const HoldsText& holdsText,
                                    std::vector<TextInk>* inks = nullptr);

}  // namespace v5pdf2word
