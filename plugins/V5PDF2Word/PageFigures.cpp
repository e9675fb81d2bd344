#include "plugins/V5PDF2Word/PageFigures.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <optional>

#include "core/hft/VqHFTCall.h"
#include "plugins/V5PDF2Word/PagePicture.h"

namespace v5pdf2word {

using namespace vq::hft;

namespace {

// Path segment codes and the operands each takes.
constexpr ASInt32 kMoveTo = 0, kLineTo = 1, kCurveTo = 2, kCurveToV = 3, kCurveToY = 4, kRect = 5;
constexpr int kOperands[] = {2, 2, 6, 4, 4, 4, 0};

// Paint flags of a path: stroke, fill, even-odd fill.
constexpr ASInt32 kStroke = 1;
constexpr ASInt32 kFills = 2 | 4;

// A line this close to the page's axes (points over its length) runs along
// them; a filled area this thin is a line.
constexpr double kAxisSlack = 0.01;
constexpr double kThinPoints = 2.0;
// A fill this light is the page's white.
constexpr double kWhite = 0.95;

double Pt(ASFixed v) { return v / 65536.0; }
ASFixed Fx(double points) { return static_cast<ASFixed>(std::clamp(points, -32767.0, 32767.0) * 65536.0); }

struct Box {
    double left = 0, bottom = 0, right = 0, top = 0;
    static Box Of(const ASFixedRect& r) { return {Pt(r.left), Pt(r.bottom), Pt(r.right), Pt(r.top)}; }
    ASFixedRect Fixed() const { return {Fx(left), Fx(top), Fx(right), Fx(bottom)}; }
    double Width() const { return right - left; }
    double Height() const { return top - bottom; }
    bool Empty() const { return !(right > left) || !(top > bottom); }
    bool Touches(const Box& o, double slack) const
    {
        return left <= o.right + slack && o.left <= right + slack && bottom <= o.top + slack &&
               o.bottom <= top + slack;
    }
    Box Grown(double by) const { return {left - by, bottom - by, right + by, top + by}; }
    Box Joined(const Box& o) const
    {
        return {std::min(left, o.left), std::min(bottom, o.bottom), std::max(right, o.right), std::max(top, o.top)};
    }
    Box Within(const Box& o) const
    {
        return {std::max(left, o.left), std::max(bottom, o.bottom), std::min(right, o.right), std::min(top, o.top)};
    }
};

struct UnionFind {
    explicit UnionFind(std::size_t n) : parent(n) { std::iota(parent.begin(), parent.end(), 0); }
    std::size_t Find(std::size_t i)
    {
        while (parent[i] != i)
            i = parent[i] = parent[parent[i]];
        return i;
    }
    void Join(std::size_t a, std::size_t b) { parent[Find(a)] = Find(b); }
    std::vector<std::size_t> parent;
};

bool Makes(DrawnMark::Kind kind) { return kind == DrawnMark::Kind::kPicture || kind == DrawnMark::Kind::kShape; }

// The fill colour's lightness when it is a device colour: 0 black, 1 white;
// -1 for anything else (a pattern, a separation), which counts as ink.
double FillLightness(const PDEGState& gs)
{
    const PDEColorSpace space = gs.fillColorSpec.space;
    if (!space || gs.fillColorSpec.value.pattern)
        return -1;
    const ASAtom name = VqPDEColorSpaceGetName(space);
    const ASFixed* v = gs.fillColorSpec.value.color;
    if (name == VqASAtomFromString("DeviceGray"))
        return Pt(v[0]);
    if (name == VqASAtomFromString("DeviceRGB"))
        return std::min({Pt(v[0]), Pt(v[1]), Pt(v[2])});
    if (name == VqASAtomFromString("DeviceCMYK"))
        return 1 - std::min(1.0, std::max({Pt(v[0]), Pt(v[1]), Pt(v[2])}) + Pt(v[3]));
    return -1;
}

// Whether a fill is a device gray, RGB or CMYK colour, which the word
// finder reads itself.
bool DeviceFill(const PDEColorSpec& fill)
{
    if (!fill.space || fill.value.pattern)
        return true;  // a pattern has no one colour
    const ASAtom name = VqPDEColorSpaceGetName(fill.space);
    return name == VqASAtomFromString("DeviceGray") || name == VqASAtomFromString("DeviceRGB") ||
           name == VqASAtomFromString("DeviceCMYK");
}

// The fill opacity (ca) of a graphics state's parameters; 1 without one.
double FillOpacity(const PDEGState& gs)
{
    if (!gs.extGState)
        return 1;
    try {
        CosObj dict{};
        VqPDEExtGStateGetCosObj(gs.extGState, &dict);
        if (VqCosObjGetType(dict) != CosDict)
            return 1;
        const CosObj ca = VqCosDictGet(dict, VqASAtomFromString("ca"));
        double v = 1;
        if (VqCosObjGetType(ca) == CosInteger)
            v = VqCosIntegerValue(ca);
        else if (VqCosObjGetType(ca) == CosFixed)
            v = Pt(VqCosFixedValue(ca));
        return std::clamp(v, 0.0, 1.0);
    } catch (const CVqException&) {
        return 1;
    }
}

// Text this opaque shows its colour as it is.
constexpr double kOpaque = 0.99;

class MarkWalker {
public:
    MarkWalker(const ASFixedRect& crop, const HoldsText& holdsText, std::vector<TextInk>* inks)
        : crop_(Box::Of(crop)), holdsText_(holdsText), inks_(inks)
    {
    }

    void Walk(PDEContent content, int depth, const PageMatrix& m, double opacity = 1)
    {
        ForEachElement(content, depth, [&](PDEElement element, ASInt32 type) {
            switch (type) {
            case kPDEPath:
                Path(reinterpret_cast<PDEPath>(element), m);
                break;
            case kPDEImage:
                Image(reinterpret_cast<PDEImage>(element), m);
                break;
            case kPDEShading:
                Shading(element, m);
                break;
            case kPDEText:
                if (inks_)
                    Text(reinterpret_cast<PDEText>(element), m, opacity);
                break;
            case kPDEForm: {
                // A form's elements lie in its own space, which the form's
                // Matrix maps into the space it is drawn in, and the
                // element's matrix onto the page.
                ASFixedMatrix f{};
                VqPDEElementGetMatrix(element, &f);
                // What the form draws shows through as the form does.
                PDEGState gs{};
                double formOpacity = 1;
                if (VqPDEElementGetGState(element, &gs, static_cast<ASInt32>(sizeof gs)))
                    formOpacity = FillOpacity(gs);
                Walk(VqPDEFormGetContent(reinterpret_cast<PDEForm>(element)), depth + 1,
                     FormMatrix(reinterpret_cast<PDEForm>(element)).Then(PageMatrix::From(f)).Then(m),
                     opacity * formOpacity);
                break;
            }
            default:
                break;
            }
            return true;
        });
    }

    std::vector<DrawnMark> Take()
    {
        if (overflow_)
            marks_.push_back(std::move(*overflow_));
        return std::move(marks_);
    }

private:
    // The box an element's clip leaves (page space); the crop box when it
    // has no clip of paths.
    Box ClipBox(PDEElement element, const PageMatrix& m) const
    {
        Box box = crop_;
        const PDEClip clip = VqPDEElementGetClip(element);
        if (!clip)
            return box;
        const ASInt32 n = VqPDEClipGetNumElems(clip);
        for (ASInt32 i = 0; i < n; ++i) {
            PDEElement member = VqPDEClipGetElem(clip, i);
            if (!member || VqPDEGetType(reinterpret_cast<PDEObject>(member)) != kPDEPath)
                continue;
            ASFixedRect r{};
            VqPDEElementGetBBox(member, &r);
            box = box.Within(Box::Of(m.Bounds(r)));
        }
        return box;
    }

    void Add(DrawnMark mark, const Box& seen)
    {
        // What its clip or the crop box cuts away wholly shows nothing.
        const Box box = Box::Of(mark.box).Within(seen);
        if (box.Width() < 0 || box.Height() < 0)
            return;
        mark.box = box.Fixed();
        if (marks_.size() < kMaxMarks) {
            marks_.push_back(std::move(mark));
            return;
        }
        // Past the bound, what is drawn only widens one mark more, which
        // holds a drawing when any of them does.
        if (!overflow_) {
            overflow_ = std::move(mark);
            overflow_->parts.clear();
            return;
        }
        overflow_->box = Box::Of(overflow_->box).Joined(box).Fixed();
        if (Makes(mark.kind))
            overflow_->kind = DrawnMark::Kind::kShape;
        overflow_->scale = std::max(overflow_->scale, mark.scale);
    }

    void Image(PDEImage image, const PageMatrix& m)
    {
        ASFixedRect r{};
        VqPDEElementGetBBox(reinterpret_cast<PDEElement>(image), &r);
        DrawnMark mark;
        mark.kind = DrawnMark::Kind::kPicture;
        mark.box = m.Bounds(r);
        mark.scale = ImageScale(reinterpret_cast<PDEElement>(image), m);
        Add(std::move(mark), ClipBox(reinterpret_cast<PDEElement>(image), m));
    }

    void Text(PDEText text, const PageMatrix& m, double opacity)
    {
        const ASInt32 runs = VqPDETextGetNumRuns(text);
        for (ASInt32 i = 0; i < runs && inks_->size() < kMaxMarks; ++i) {
            PDEGState gs{};
            if (!VqPDETextGetGState(text, kPDETextRun, i, &gs, static_cast<ASInt32>(sizeof gs)))
                continue;
            const bool device = DeviceFill(gs.fillColorSpec);
            const double shown = opacity * FillOpacity(gs);
            if (device && shown >= kOpaque)
                continue;
            ASFixedRect box{};
            VqPDETextGetBBox(text, kPDETextRun, i, &box);
            inks_->push_back({m.Bounds(box), gs.fillColorSpec, shown, device});
        }
    }

    void Shading(PDEElement shading, const PageMatrix& m)
    {
        // A shading fills its clip.
        DrawnMark mark;
        mark.kind = DrawnMark::Kind::kPicture;
        mark.box = crop_.Fixed();
        Add(std::move(mark), ClipBox(shading, m));
    }

    void Path(PDEPath path, const PageMatrix& m)
    {
        const ASInt32 paint = VqPDEPathGetPaintOp(path);
        if ((paint & (kStroke | kFills)) == 0)
            return;
        const ASInt32 size = VqPDEPathGetData(path, nullptr, 0);
        if (size <= 0)
            return;
        std::vector<ASInt32> words(static_cast<std::size_t>(size) / sizeof(ASInt32));
        VqPDEPathGetData(path, words.data(), static_cast<ASUns32>(words.size() * sizeof(ASInt32)));
        ASFixedMatrix own{};
        VqPDEElementGetMatrix(reinterpret_cast<PDEElement>(path), &own);
        const PageMatrix toPage = PageMatrix::From(own).Then(m);
        PDEGState gs{};
        VqPDEElementGetGState(reinterpret_cast<PDEElement>(path), &gs, static_cast<ASInt32>(sizeof gs));
        // Half the line's width on the page, as far as a stroke reaches.
        const double scale = std::sqrt(std::fabs(toPage.a * toPage.d - toPage.b * toPage.c));
        const double half = (paint & kStroke) ? std::max(0.5, Pt(gs.lineWidth) * scale / 2) : 0;
        const bool fills = (paint & kFills) != 0;

        struct Point {
            double x, y;
        };
        const auto map = [&](ASFixed x, ASFixed y) {
            const double px = Pt(x), py = Pt(y);
            return Point{px * toPage.a + py * toPage.c + toPage.h, px * toPage.b + py * toPage.d + toPage.v};
        };
        bool curved = false;
        bool slanted = false;
        bool thick = false;  // a filled subpath wider than a line
        std::vector<ASFixedRect> lines;
        Box all{};
        bool any = false;
        Box subpath{};
        bool inSubpath = false;
        Point at{0, 0}, start{0, 0};
        const auto take = [&](const Box& b) {
            all = any ? all.Joined(b) : b;
            any = true;
            subpath = inSubpath ? subpath.Joined(b) : b;
            inSubpath = true;
        };
        const auto endSubpath = [&] {
            if (inSubpath && fills && std::min(subpath.Width(), subpath.Height()) > kThinPoints)
                thick = true;
            inSubpath = false;
        };
        const auto line = [&](Point a, Point b) {
            const double length = std::hypot(b.x - a.x, b.y - a.y);
            if (std::fabs(a.x - b.x) > kAxisSlack * length && std::fabs(a.y - b.y) > kAxisSlack * length)
                slanted = true;
            const Box seg = Box{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)}.Grown(
                half);
            take(seg);
            lines.push_back(seg.Fixed());
        };
        for (std::size_t i = 0; i < words.size();) {
            const ASInt32 code = words[i];
            if (code < kMoveTo || code > 6)
                break;
            const std::size_t n = static_cast<std::size_t>(kOperands[code]);
            if (i + 1 + n > words.size())
                break;
            const ASInt32* v = &words[i + 1];
            switch (code) {
            case kMoveTo:
                endSubpath();
                at = start = map(v[0], v[1]);
                take(Box{at.x, at.y, at.x, at.y}.Grown(half));
                break;
            case kLineTo: {
                const Point to = map(v[0], v[1]);
                line(at, to);
                at = to;
                break;
            }
            case kCurveTo:
            case kCurveToV:
            case kCurveToY: {
                curved = true;
                Box b{at.x, at.y, at.x, at.y};
                for (std::size_t k = 0; k + 1 < n; k += 2) {
                    const Point p = map(v[k], v[k + 1]);
                    b = b.Joined(Box{p.x, p.y, p.x, p.y});
                }
                take(b.Grown(half));
                at = map(v[n - 2], v[n - 1]);
                break;
            }
            case kRect: {
                endSubpath();
                const Point p[4] = {map(v[0], v[1]), map(v[0] + v[2], v[1]), map(v[0] + v[2], v[1] + v[3]),
                                    map(v[0], v[1] + v[3])};
                for (int k = 0; k < 4; ++k)
                    line(p[k], p[(k + 1) % 4]);
                at = start = p[0];
                endSubpath();
                break;
            }
            default:  // close
                line(at, start);
                at = start;
                break;
            }
            i += 1 + n;
        }
        endSubpath();
        if (!any)
            return;

        DrawnMark mark;
        mark.box = all.Fixed();
        if (!curved && !slanted && !thick) {
            mark.kind = DrawnMark::Kind::kRule;
            mark.parts = std::move(lines);
        } else if (!curved && !slanted && !(paint & kStroke) &&
                   (FillLightness(gs) >= kWhite || holdsText_(mark.box))) {
            // A straight-edged fill under words (a shaded paragraph, a cell),
            // or of the page's white, is ground.
            mark.kind = DrawnMark::Kind::kGround;
            mark.paper = FillLightness(gs) >= kWhite;
        } else {
            mark.kind = DrawnMark::Kind::kShape;
        }
        Add(std::move(mark), ClipBox(reinterpret_cast<PDEElement>(path), m));
    }

    const Box crop_;
    const HoldsText& holdsText_;
    std::vector<TextInk>* inks_;
    std::vector<DrawnMark> marks_;
    std::optional<DrawnMark> overflow_;
};

}  // namespace

std::vector<DrawnMark> CollectMarks(PDEContent content, const ASFixedRect& crop, const HoldsText& holdsText,
                                    std::vector<TextInk>* inks)
{
    MarkWalker walker(crop, holdsText, inks);
    walker.Walk(content, 0, PageMatrix{});
    return walker.Take();
}

namespace {

// Boxes this close are one, as large as both.
template <class T>
void MergeNear(std::vector<T>& items, double gap)
{
    for (bool merged = true; merged;) {
        merged = false;
        for (std::size_t i = 0; i < items.size() && !merged; ++i)
            for (std::size_t j = i + 1; j < items.size() && !merged; ++j)
                if (items[i].box.Touches(items[j].box, gap)) {
                    items[i].box = items[i].box.Joined(items[j].box);
                    items[i].drawn = items[i].drawn || items[j].drawn;
                    items[i].scale = std::max(items[i].scale, items[j].scale);
                    items.erase(items.begin() + static_cast<std::ptrdiff_t>(j));
                    merged = true;
                }
    }
}

void SortTopDown(std::vector<PageFigure>& out)
{
    std::sort(out.begin(), out.end(), [](const PageFigure& a, const PageFigure& b) {
        return a.box.top > b.box.top || (a.box.top == b.box.top && a.box.left < b.box.left);
    });
}

}  // namespace

PageDrawing GroupFigures(const std::vector<DrawnMark>& marks, const ASFixedRect& cropBox)
{
    const Box crop = Box::Of(cropBox);
    const double cropArea = std::max(crop.Width() * crop.Height(), 1.0);
    PageDrawing drawing;

    // The pieces that touch: a rule's lines, any other mark's box. The page's
    // own ground touches nothing.
    struct Piece {
        Box box;
        std::size_t mark;
    };
    std::vector<Piece> pieces;
    for (std::size_t i = 0; i < marks.size(); ++i) {
        const DrawnMark& m = marks[i];
        const Box box = Box::Of(m.box);
        if (m.kind == DrawnMark::Kind::kGround && box.Width() * box.Height() >= kPageGroundShare * cropArea) {
            const Box seen = box.Within(crop);
            if (!m.paper && !seen.Empty())
                drawing.backdrops.push_back({seen.Fixed(), kDrawingScale, true});
            continue;
        }
        if (m.parts.empty())
            pieces.push_back({box, i});
        for (const ASFixedRect& part : m.parts)
            pieces.push_back({Box::Of(part), i});
    }
    UnionFind groups(marks.size());
    if (pieces.size() > kMaxMarks) {
        // Too many to compare: everything drawn is one figure.
        for (const Piece& p : pieces)
            groups.Join(p.mark, pieces.front().mark);
    } else {
        // Swept from left to right: each piece meets those that begin before
        // it ends.
        std::sort(pieces.begin(), pieces.end(), [](const Piece& a, const Piece& b) { return a.box.left < b.box.left; });
        for (std::size_t i = 0; i < pieces.size(); ++i)
            for (std::size_t j = i + 1; j < pieces.size() && pieces[j].box.left <= pieces[i].box.right + kTouchPoints;
                 ++j)
                if (pieces[i].box.Touches(pieces[j].box, kTouchPoints))
                    groups.Join(pieces[i].mark, pieces[j].mark);
    }

    // A group with a picture or a shape in it is a figure, as large as all
    // it holds.
    struct Found {
        Box box;
        bool any = false;
        bool makes = false;
        bool drawn = false;
        bool visible = false;  // holds more than the page's white
        double scale = 0;
    };
    std::vector<Found> found(marks.size());
    for (const Piece& p : pieces) {
        const DrawnMark& m = marks[p.mark];
        Found& f = found[groups.Find(p.mark)];
        const Box box = Box::Of(m.box);
        f.box = f.any ? f.box.Joined(box) : box;
        f.any = true;
        f.makes = f.makes || Makes(m.kind);
        f.drawn = f.drawn || m.kind != DrawnMark::Kind::kPicture;
        f.visible = f.visible || !m.paper;
        f.scale = std::max(f.scale, m.scale);
    }
    std::vector<Found> figures;
    std::vector<Found> backdrops;
    for (const Found& f : found) {
        if (f.any && f.makes)
            figures.push_back(f);
        else if (f.any && f.visible)
            backdrops.push_back(f);
    }

    // Figures side by side with a narrow gap are one; backdrops a line
    // apart too.
    MergeNear(figures, kFigureGapPoints);
    MergeNear(backdrops, kBackdropGapPoints);
    for (const Found& b : backdrops) {
        const Box box = b.box.Within(crop);
        if (!box.Empty())
            drawing.backdrops.push_back({box.Fixed(), kDrawingScale, true});
    }
    SortTopDown(drawing.backdrops);

    std::vector<PageFigure>& out = drawing.figures;
    for (const Found& f : figures) {
        const Box box = f.box.Within(crop);
        if (box.Empty())
            continue;
        // Drawings too small to be a figure (a bullet, a sign among the
        // words) stay as the text has them.
        if (f.drawn && f.scale == 0 && (box.Width() < kMinFigureSide || box.Height() < kMinFigureSide))
            continue;
        out.push_back({box.Fixed(), f.drawn ? std::max(f.scale, kDrawingScale) : f.scale, f.drawn});
    }
    SortTopDown(out);
    return drawing;
}

}  // namespace v5pdf2word
