#include "Libraries/AnnotAppearance/AnnotAppearance.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "Libraries/AnnotAppearance/AppearanceNumbers.h"
#include "Libraries/AnnotAppearance/CloudBorder.h"
#include "Libraries/AnnotAppearance/ContentFormat.h"
#include "Libraries/AnnotAppearance/CurveGeometry.h"
#include "Libraries/AnnotAppearance/IconTemplates.h"
#include "Libraries/AnnotAppearance/LineEndings.h"
#include "Libraries/AnnotAppearance/TextMarkupGeometry.h"
#include "Libraries/FieldAppearance/FieldAppearance.h"
#include "core/hft/VqHFTCall.h"

namespace vq::appearance {

namespace synth {

using namespace vq::hft;

// Lists read from a file are cut here: no annotation a viewer draws needs
// more, and a hostile array cannot make a drawing of unbounded size.
constexpr ASInt32 kMaxPoints = 100000;
constexpr ASInt32 kMaxInkStrokes = 10000;
constexpr ASInt32 kMaxDashes = 32;

ASAtom Key(const char* name) { return VqASAtomFromString(name); }

ASInt32 TypeOf(CosObj obj)
{
    try {
        return VqCosObjGetType(obj);
    } catch (...) {
        return CosNull;
    }
}

// An entry of a dictionary (or a stream's dictionary); null when absent or
// when the object is neither.
CosObj Entry(CosObj dict, const char* key)
{
    const ASInt32 type = TypeOf(dict);
    if (type != CosDict && type != CosStream)
        return VqCosNewNull();
    return VqCosDictGet(dict, Key(key));
}

bool Number(CosObj obj, double& out)
{
    const ASInt32 type = TypeOf(obj);
    if (type != CosInteger && type != CosFixed)
        return false;
    out = FixedToDouble(VqCosFixedValue(obj));
    return std::isfinite(out);
}

double NumberOr(CosObj obj, double fallback)
{
    double v = 0;
    return Number(obj, v) ? v : fallback;
}

// Up to limit numbers of an array; stops at the first element that is not
// a number.
std::vector<double> Numbers(CosObj array, ASInt32 limit)
{
    std::vector<double> out;
    if (TypeOf(array) != CosArray)
        return out;
    const ASInt32 n = std::min(VqCosArrayLength(array), limit);
    out.reserve(static_cast<std::size_t>(std::max(n, 0)));
    for (ASInt32 i = 0; i < n; ++i) {
        double v = 0;
        if (!Number(VqCosArrayGet(array, i), v))
            break;
        out.push_back(v);
    }
    return out;
}

bool IsName(CosObj obj, const char* name)
{
    return TypeOf(obj) == CosName && VqCosNameValue(obj) == Key(name);
}

std::string NameOf(CosObj obj)
{
    if (TypeOf(obj) != CosName)
        return {};
    // By its bytes: a state's name may be longer than an atom holds.
    ASInt32 length = 0;
    const char* s = VqCosNameGetBytes(obj, &length);
    return s && length > 0 ? std::string(s, static_cast<std::size_t>(length)) : std::string();
}

// A colour entry: absent, empty (no colour), gray, RGB or CMYK.
struct Colour {
    int count = -1;
    double v[4] = {0, 0, 0, 0};
    bool Absent() const { return count < 0; }
    bool Paints() const { return count == 1 || count == 3 || count == 4; }
};

Colour ReadColour(CosObj annot, const char* key)
{
    Colour c;
    const CosObj entry = Entry(annot, key);
    if (TypeOf(entry) != CosArray)
        return c;
    const std::vector<double> v = Numbers(entry, 4);
    c.count = static_cast<int>(v.size()) == VqCosArrayLength(entry) ? static_cast<int>(v.size()) : 0;
    for (std::size_t i = 0; i < v.size() && i < 4; ++i)
        c.v[i] = std::clamp(v[i], 0.0, 1.0);
    return c;
}

Colour Rgb(double r, double g, double b)
{
    Colour c;
    c.count = 3;
    c.v[0] = r, c.v[1] = g, c.v[2] = b;
    return c;
}

// The colour as three RGB numbers, for drawings written in RGB.
void ToRgb(const Colour& c, double rgb[3])
{
    if (c.count == 1) {
        rgb[0] = rgb[1] = rgb[2] = c.v[0];
    } else if (c.count == 4) {
        for (int i = 0; i < 3; ++i)
            rgb[i] = (1 - c.v[i]) * (1 - c.v[3]);
    } else {
        for (int i = 0; i < 3; ++i)
            rgb[i] = c.v[i];
    }
}

std::string ColourOperator(const Colour& c, bool stroke)
{
    switch (c.count) {
    case 1: return FormatContent(stroke ? "%f G\n" : "%f g\n", {c.v[0]});
    case 3: return FormatContent(stroke ? "%f %f %f RG\n" : "%f %f %f rg\n", {c.v[0], c.v[1], c.v[2]});
    case 4: return FormatContent(stroke ? "%f %f %f %f K\n" : "%f %f %f %f k\n", {c.v[0], c.v[1], c.v[2], c.v[3]});
    default: return {};
    }
}

// The border: BS's width and dashes, else Border's, else one unit solid.
struct Border {
    double width = 1;
    std::vector<double> dash;
};

Border ReadBorder(CosObj annot)
{
    Border b;
    const CosObj bs = Entry(annot, "BS");
    if (TypeOf(bs) == CosDict) {
        double w = 0;
        if (Number(Entry(bs, "W"), w))
            b.width = std::max(w, 0.0);
        if (IsName(Entry(bs, "S"), "D")) {
            b.dash = Numbers(Entry(bs, "D"), kMaxDashes);
            if (b.dash.empty())
                b.dash = {3};
        }
    } else {
        const CosObj border = Entry(annot, "Border");
        const std::vector<double> v = Numbers(border, 3);
        if (v.size() == 3)
            b.width = std::max(v[2], 0.0);
        if (TypeOf(border) == CosArray && VqCosArrayLength(border) > 3)
            b.dash = Numbers(VqCosArrayGet(border, 3), kMaxDashes);
    }
    // Dashes of no length draw nothing of the line; they count as none.
    bool any = false;
    for (double& d : b.dash) {
        d = std::max(d, 0.0);
        any = any || d > 0;
    }
    if (!any)
        b.dash.clear();
    return b;
}

std::string BorderOperators(const Border& b)
{
    std::string out = FormatContent("%f w\n", {b.width});
    if (!b.dash.empty()) {
        out += "[";
        for (double d : b.dash)
            out += FormatNumber(d) + " ";
        out += "] 0 d\n";
    }
    return out;
}

// A growing page-space box.
struct Bounds {
    double left = HUGE_VAL, bottom = HUGE_VAL, right = -HUGE_VAL, top = -HUGE_VAL;
    void Add(double x, double y, double margin)
    {
        if (!std::isfinite(x) || !std::isfinite(y))
            return;
        left = std::min(left, x - margin);
        right = std::max(right, x + margin);
        bottom = std::min(bottom, y - margin);
        top = std::max(top, y + margin);
    }
    void Add(const ASFixedRect& r)
    {
        Add(FixedToDouble(r.left), FixedToDouble(r.bottom), 0);
        Add(FixedToDouble(r.right), FixedToDouble(r.top), 0);
    }
    bool Empty() const { return !(right > left) || !(top > bottom); }
    ASFixedRect Fixed() const
    {
        return {FloatToFixed(left), FloatToFixed(top), FloatToFixed(right), FloatToFixed(bottom)};
    }
    // Out to whole units: a view maps the box onto whole pixels, and a box
    // of whole points does not move the drawing by a fraction of one.
    ASFixedRect Whole() const
    {
        return {FloatToFixed(std::floor(left)), FloatToFixed(std::ceil(top)), FloatToFixed(std::ceil(right)),
                FloatToFixed(std::floor(bottom))};
    }
};

// Rect the right way up; false when it cannot be read.
bool ReadRect(CosObj annot, double r[4])
{
    const std::vector<double> v = Numbers(Entry(annot, "Rect"), 4);
    if (v.size() != 4)
        return false;
    r[0] = std::min(v[0], v[2]);
    r[1] = std::min(v[1], v[3]);
    r[2] = std::max(v[0], v[2]);
    r[3] = std::max(v[1], v[3]);
    return true;
}

std::vector<DPoint> Points(CosObj array)
{
    const std::vector<double> v = Numbers(array, 2 * kMaxPoints);
    std::vector<DPoint> points;
    points.reserve(v.size() / 2);
    for (std::size_t i = 0; i + 1 < v.size(); i += 2)
        points.emplace_back(v[i], v[i + 1]);
    return points;
}

std::vector<ASFixedPoint> FixedPoints(const std::vector<DPoint>& points)
{
    std::vector<ASFixedPoint> out;
    out.reserve(points.size());
    for (const DPoint& p : points)
        out.push_back({FloatToFixed(p.x), FloatToFixed(p.y)});
    return out;
}

// How a closed shape is painted, or nothing when it shows neither.
const char* PaintOp(bool fill, bool stroke)
{
    return fill && stroke ? "b\n" : fill ? "f\n" : stroke ? "s\n" : nullptr;
}

// The intensity of a cloudy border (BE with S /C), 0 when it has none.
int CloudIntensity(CosObj annot)
{
    const CosObj be = Entry(annot, "BE");
    if (!IsName(Entry(be, "S"), "C"))
        return 0;
    const double i = NumberOr(Entry(be, "I"), 0);
    return i <= 0 ? 0 : i < 1.5 ? 1 : 2;
}

int WholeWidth(double width) { return static_cast<int>(std::clamp(std::lround(width), 0L, 1000L)); }

// The stroke and fill of shapes: C (black when absent) and IC.
struct ShapeStyle {
    Colour stroke;
    Colour fill;
    Border border;
    bool strokes = false;
    bool fills = false;
};

ShapeStyle ReadShapeStyle(CosObj annot)
{
    ShapeStyle s;
    s.stroke = ReadColour(annot, "C");
    if (s.stroke.Absent())
        s.stroke = Rgb(0, 0, 0);
    s.fill = ReadColour(annot, "IC");
    s.border = ReadBorder(annot);
    s.strokes = s.stroke.Paints() && s.border.width > 0;
    s.fills = s.fill.Paints();
    return s;
}

std::string StyleOperators(const ShapeStyle& s)
{
    std::string out;
    if (s.strokes)
        out += ColourOperator(s.stroke, true) + BorderOperators(s.border);
    if (s.fills)
        out += ColourOperator(s.fill, false);
    return out;
}

void MoveTo(std::string& t, DPoint p) { AppendGeometryContent(t, "%f %f m\n", {p.x, p.y}); }
void LineTo(std::string& t, DPoint p) { AppendGeometryContent(t, "%f %f l\n", {p.x, p.y}); }

bool SquareOrCircle(CosObj annot, bool circle, std::string& text, Bounds& bounds)
{
    double r[4];
    if (!ReadRect(annot, r))
        return false;
    const ShapeStyle style = ReadShapeStyle(annot);
    const char* paint = PaintOp(style.fills, style.strokes);
    if (!paint)
        return false;
    bounds.Add(r[0], r[1], 0);
    bounds.Add(r[2], r[3], 0);
    const std::vector<double> rd = Numbers(Entry(annot, "RD"), 4);
    if (rd.size() == 4) {
        r[0] += std::max(rd[0], 0.0);
        r[3] -= std::max(rd[1], 0.0);
        r[2] -= std::max(rd[2], 0.0);
        r[1] += std::max(rd[3], 0.0);
    }
    const double half = style.strokes ? style.border.width / 2 : 0;
    const double l = r[0] + half, b = r[1] + half, rt = r[2] - half, t = r[3] - half;
    if (!(rt > l) || !(t > b))
        return false;
    text += StyleOperators(style);
    if (const int intensity = CloudIntensity(annot)) {
        const std::vector<ASFixedPoint> corners = {{FloatToFixed(l), FloatToFixed(b)},
                                                   {FloatToFixed(l), FloatToFixed(t)},
                                                   {FloatToFixed(rt), FloatToFixed(t)},
                                                   {FloatToFixed(rt), FloatToFixed(b)}};
        ASFixedRect grown{}, diffs{};
        const std::string cloud = BuildCloudPath(circle ? "Circle" : "Square", corners, intensity == 1 ? 3 : 5,
                                                 WholeWidth(style.border.width), &grown, &diffs);
        if (!cloud.empty()) {
            text += cloud + "h\n" + paint;
            // The bumps reach out by their radius.
            const double reach = FixedToDouble(diffs.left) + style.border.width;
            bounds.Add(l, b, reach);
            bounds.Add(rt, t, reach);
            return true;
        }
    }
    if (circle) {
        ASFixedPoint p[13];
        EllipsePoints({FloatToFixed(l), FloatToFixed(t), FloatToFixed(rt), FloatToFixed(b)}, p);
        AppendGeometryContent(text, "%f %f m\n", {FixedToDouble(p[0].h), FixedToDouble(p[0].v)});
        for (int k = 1; k + 2 < 13; k += 3)
            AppendGeometryContent(text, "%f %f %f %f %f %f c\n",
                                  {FixedToDouble(p[k].h), FixedToDouble(p[k].v), FixedToDouble(p[k + 1].h),
                                   FixedToDouble(p[k + 1].v), FixedToDouble(p[k + 2].h), FixedToDouble(p[k + 2].v)});
        text += "h\n";
    } else {
        AppendGeometryContent(text, "%f %f %f %f re\n", {l, b, rt - l, t - b});
    }
    text += paint;
    return true;
}

// Line endings at both ends of an open path: at the first point, pointing
// away from the second, and at the last, away from the one before it.
void Endings(CosObj annot, const std::vector<DPoint>& points, const ShapeStyle& style, std::string& text,
             Bounds& bounds)
{
    const CosObj le = Entry(annot, "LE");
    if (TypeOf(le) != CosArray || VqCosArrayLength(le) < 2 || points.size() < 2 || !style.strokes)
        return;
    const std::string start = NameOf(VqCosArrayGet(le, 0));
    const std::string end = NameOf(VqCosArrayGet(le, 1));
    const int s = std::max(1, WholeWidth(style.border.width));
    ASFixedRect reach = bounds.Fixed();
    const DPoint& p0 = points[0];
    const DPoint& p1 = points[1];
    const DPoint& last = points[points.size() - 1];
    const DPoint& before = points[points.size() - 2];
    // Endings are drawn solid whatever the line's dashes.
    if (!style.border.dash.empty())
        text += "[] 0 d\n";
    AppendLineEnding(text, start, p0.x, p0.y, p1.x, p1.y, style.fills, s, reach);
    AppendLineEnding(text, end, last.x, last.y, before.x, before.y, style.fills, s, reach);
    bounds.Add(reach);
}

bool Line(CosObj annot, std::string& text, Bounds& bounds)
{
    const std::vector<DPoint> l = Points(Entry(annot, "L"));
    if (l.size() < 2)
        return false;
    const ShapeStyle style = ReadShapeStyle(annot);
    if (!style.strokes)
        return false;
    DPoint p1 = l[0], p2 = l[1];
    const double margin = style.border.width;
    text += StyleOperators(style);
    // Leader lines stand at right angles to the line at both ends; the
    // line itself runs between their far ends.
    const double ll = NumberOr(Entry(annot, "LL"), 0);
    if (ll != 0) {
        const DPoint v = p2 - p1;
        const double length = Length(v);
        if (length > 0) {
            const DPoint n(-v.y / length, v.x / length);
            const double lle = std::max(NumberOr(Entry(annot, "LLE"), 0), 0.0);
            const double llo = std::max(NumberOr(Entry(annot, "LLO"), 0), 0.0);
            const double sign = ll > 0 ? 1 : -1;
            const DPoint from1 = p1 + n * (sign * llo), from2 = p2 + n * (sign * llo);
            const DPoint to1 = p1 + n * (ll + sign * lle), to2 = p2 + n * (ll + sign * lle);
            MoveTo(text, from1);
            LineTo(text, to1);
            MoveTo(text, from2);
            LineTo(text, to2);
            text += "S\n";
            bounds.Add(from1.x, from1.y, margin);
            bounds.Add(from2.x, from2.y, margin);
            bounds.Add(to1.x, to1.y, margin);
            bounds.Add(to2.x, to2.y, margin);
            p1 = p1 + n * ll;
            p2 = p2 + n * ll;
        }
    }
    MoveTo(text, p1);
    LineTo(text, p2);
    text += "S\n";
    bounds.Add(p1.x, p1.y, margin);
    bounds.Add(p2.x, p2.y, margin);
    Endings(annot, {p1, p2}, style, text, bounds);
    return true;
}

bool Poly(CosObj annot, bool closed, std::string& text, Bounds& bounds)
{
    const std::vector<DPoint> v = Points(Entry(annot, "Vertices"));
    if (v.empty())
        return false;
    const ShapeStyle style = ReadShapeStyle(annot);
    // A polyline's interior colour fills its closed endings, not the line.
    const char* paint = closed ? PaintOp(style.fills, style.strokes) : (style.strokes ? "S\n" : nullptr);
    if (!paint)
        return false;
    for (const DPoint& p : v)
        bounds.Add(p.x, p.y, style.border.width);
    text += StyleOperators(style);
    if (closed && v.size() >= 3) {
        if (const int intensity = CloudIntensity(annot)) {
            ASFixedRect grown = bounds.Fixed(), diffs{};
            const std::string cloud = BuildCloudPath("Polygon", FixedPoints(v), intensity == 1 ? 3 : 5,
                                                     WholeWidth(style.border.width), &grown, &diffs);
            if (!cloud.empty()) {
                text += cloud + "h\n" + paint;
                bounds.Add(grown);
                return true;
            }
        }
    }
    MoveTo(text, v[0]);
    for (std::size_t i = 1; i < v.size(); ++i)
        LineTo(text, v[i]);
    if (closed)
        text += "h\n";
    text += paint;
    if (!closed)
        Endings(annot, v, style, text, bounds);
    return true;
}

bool Ink(CosObj annot, std::string& text, Bounds& bounds)
{
    const CosObj list = Entry(annot, "InkList");
    if (TypeOf(list) != CosArray)
        return false;
    const ShapeStyle style = ReadShapeStyle(annot);
    if (!style.strokes)
        return false;
    std::string paths;
    const double margin = style.border.width;
    const ASInt32 strokes = std::min(VqCosArrayLength(list), kMaxInkStrokes);
    for (ASInt32 s = 0; s < strokes; ++s) {
        const std::vector<DPoint> points = Points(VqCosArrayGet(list, s));
        if (points.empty())
            continue;
        // Straight between the points as written: a stroke keeps every
        // point the pen gave it, and one point draws a dot.
        MoveTo(paths, points[0]);
        for (std::size_t i = std::min<std::size_t>(1, points.size() - 1); i < points.size(); ++i)
            LineTo(paths, points[i]);
        for (const DPoint& p : points)
            bounds.Add(p.x, p.y, margin);
    }
    if (paths.empty())
        return false;
    text += ColourOperator(style.stroke, true) + BorderOperators(style.border) + "1 J\n1 j\n" + paths + "S\n";
    return true;
}

// The icon of a note or a file attachment at the upper left corner of
// Rect, in C (yellow without C), as the annotations plug-in draws the
// icons of its own: the note's balloon is the colour lightened, its lines
// and outline the colour; the attachment is its paper clip, whatever icon
// its Name asks for, since that is the one attachment icon there is.
bool Icon(CosObj annot, bool note, std::string& text, Bounds& bounds)
{
    double r[4];
    if (!ReadRect(annot, r))
        return false;
    Colour c = ReadColour(annot, "C");
    if (c.Absent())
        c = Rgb(1, 1, 0);
    if (!c.Paints())
        return false;
    double rgb[3];
    ToRgb(c, rgb);
    auto light = [](double x) { return x + (1 - x) * 4 / 5; };
    const double x = r[0], y = r[3] - kIconHeight;
    text += FormatContent("q\n1 0 0 1 %f %f cm\n", {x, y});
    if (note)
        text += FormatContent(IconTemplate(kNoteIconTemplateId),
                              {light(rgb[0]), light(rgb[1]), light(rgb[2]), rgb[0], rgb[1], rgb[2]});
    else
        text += FormatContent(IconTemplate(kAttachmentIconTemplateId), {rgb[0], rgb[1], rgb[2]});
    text += "Q\n";
    bounds.Add(x, y, 0);
    bounds.Add(x + (note ? kNoteIconWidth : kAttachmentIconWidth), y + kIconHeight, 0);
    return true;
}

// A quadrilateral in the order the markup drawing takes it: upper left,
// upper right, lower left, lower right. Files also write the corners
// counter-clockwise from the lower left, as the format describes them; the
// sides then run against each other.
void OrderQuad(double q[8])
{
    const DPoint p1(q[0], q[1]), p2(q[2], q[3]), p3(q[4], q[5]), p4(q[6], q[7]);
    DPoint tl = p1, tr = p2, bl = p3, br = p4;
    if (Dot(p2 - p1, p4 - p3) < 0) {
        tl = p4, tr = p3, bl = p1, br = p2;
    }
    // The first side is the upper one when the third corner lies to the
    // right of it (below, for text running rightwards).
    const DPoint top = tr - tl;
    const DPoint down = bl - tl;
    if (top.x * down.y - top.y * down.x > 0) {
        std::swap(tl, bl);
        std::swap(tr, br);
    }
    const DPoint out[4] = {tl, tr, bl, br};
    for (int i = 0; i < 4; ++i) {
        q[2 * i] = out[i].x;
        q[2 * i + 1] = out[i].y;
    }
}

// The lower side of a quadrilateral and the way up from it: false when
// the quadrilateral has no length or no height.
bool QuadFrame(const double q[8], DPoint& start, DPoint& along, DPoint& up, double& length, double& height)
{
    const DPoint tl(q[0], q[1]), bl(q[4], q[5]), br(q[6], q[7]);
    const DPoint side = br - bl;
    length = Length(side);
    height = Distance(tl, bl);
    if (!(length > 0) || !(height > 0))
        return false;
    start = bl;
    along = side * (1 / length);
    up = (tl - bl) * (1 / height);
    return true;
}

// A line a twentieth of a quadrilateral's height wide along it: centred on
// its lower side (an underline), or with its lower edge half way up (a
// strike-out).
std::string MarkupLineContent(const double rgb[3], const double q[8], double share)
{
    DPoint start, along, up;
    double length = 0, height = 0;
    if (!QuadFrame(q, start, along, up, length, height))
        return {};
    const double width = height / 20;
    const DPoint from = start + up * (share > 0 ? share * height - width / 2 : 0);
    std::string out = FormatContent("%f %f %f RG\n%f w\n", {rgb[0], rgb[1], rgb[2], width});
    MoveTo(out, from);
    LineTo(out, from + along * length);
    out += "S\n";
    return out;
}

// A wavy line along the foot of a quadrilateral: steps of a fifteenth of
// its height, an eighth of it high.
std::string SquigglyContent(const double rgb[3], const double q[8])
{
    DPoint start, along, up;
    double length = 0, height = 0;
    if (!QuadFrame(q, start, along, up, length, height))
        return {};
    const double step = height / 15;
    const double low = height / 16;
    const double amplitude = height / 8;
    std::string out = FormatContent("%f %f %f RG\n%f w\n", {rgb[0], rgb[1], rgb[2], height / 20});
    // At most one step per unit of the page, however long the line.
    const long steps = std::max(1L, std::min<long>(static_cast<long>(length / step), static_cast<long>(length) + 1));
    MoveTo(out, start + up * low);
    for (long i = 1; i <= steps; ++i)
        LineTo(out, start + along * (length * i / steps) + up * (low + (i % 2 ? amplitude : 0)));
    out += "S\n";
    return out;
}

bool Markup(CosObj annot, const std::string& kind, std::string& text, Bounds& bounds)
{
    const std::vector<double> v = Numbers(Entry(annot, "QuadPoints"), 8 * kMaxPoints);
    Colour c = ReadColour(annot, "C");
    if (c.Absent())
        c = Rgb(1, 1, 0);
    if (!c.Paints() || v.size() < 8)
        return false;
    double rgb[3];
    ToRgb(c, rgb);
    for (std::size_t i = 0; i + 8 <= v.size(); i += 8) {
        double q[8];
        std::copy(v.begin() + static_cast<std::ptrdiff_t>(i), v.begin() + static_cast<std::ptrdiff_t>(i + 8), q);
        OrderQuad(q);
        const double h = Distance(DPoint(q[0], q[1]), DPoint(q[4], q[5]));
        for (int k = 0; k < 4; ++k)
            bounds.Add(q[2 * k], q[2 * k + 1], h * kHighlightBulge + 1);
        // A highlight as the annotations plug-in draws one; the lines where
        // readers draw them.
        if (kind == "Highlight")
            text += MarkupQuadContent(MarkupKind::Highlight, rgb, q) + "\n";
        else if (kind == "Underline")
            text += MarkupLineContent(rgb, q, 0);
        else if (kind == "StrikeOut")
            text += MarkupLineContent(rgb, q, 0.5);
        else
            text += SquigglyContent(rgb, q);
    }
    return !text.empty();
}

}  // namespace synth

bool AnnotFlagsShow(ASInt32 flags, AnnotShownOn where)
{
    if (flags & kAnnotFlagHidden)
        return false;
    return where == AnnotShownOn::Screen ? !(flags & kAnnotFlagNoView) : (flags & kAnnotFlagPrint) != 0;
}

CosObj NormalAppearance(CosObj annot)
{
    using namespace synth;
    // Office programs write empty appearances and leave the drawing of the
    // values to readers: what such a widget shows is made from its value.
    if (vq::formfields::DrawnFromValue(annot))
        return VqCosNewNull();
    try {
        const CosObj normal = Entry(Entry(annot, "AP"), "N");
        if (TypeOf(normal) == CosStream)
            return normal;
        if (TypeOf(normal) != CosDict)
            return VqCosNewNull();
        const CosObj state = Entry(annot, "AS");
        const std::string stateName = NameOf(state);
        CosObj chosen = TypeOf(state) == CosName
                            ? VqCosDictGetByName(normal, stateName.data(), static_cast<ASInt32>(stateName.size()))
                            : VqCosNewNull();
        if (TypeOf(state) != CosName)
            chosen = VqCosDictGet(normal, Key("Off"));
        return TypeOf(chosen) == CosStream ? chosen : VqCosNewNull();
    } catch (...) {
        return CosObj{};
    }
}

std::optional<SynthesizedAppearance> SynthesizeAppearance(CosObj annot)
{
    using namespace synth;
    try {
        const std::string kind = NameOf(Entry(annot, "Subtype"));
        SynthesizedAppearance out;
        Bounds bounds;
        std::string drawing;
        bool drawn = false;
        if (kind == "Square" || kind == "Circle")
            drawn = SquareOrCircle(annot, kind == "Circle", drawing, bounds);
        else if (kind == "Line")
            drawn = Line(annot, drawing, bounds);
        else if (kind == "Polygon" || kind == "PolyLine")
            drawn = Poly(annot, kind == "Polygon", drawing, bounds);
        else if (kind == "Ink")
            drawn = Ink(annot, drawing, bounds);
        else if (kind == "Text" || kind == "FileAttachment")
            drawn = Icon(annot, kind == "Text", drawing, bounds);
        else if (kind == "Highlight" || kind == "Underline" || kind == "StrikeOut" || kind == "Squiggly")
            drawn = Markup(annot, kind, drawing, bounds);
        if (!drawn || bounds.Empty())
            return std::nullopt;
        out.multiply = kind == "Highlight";
        out.opacity = std::clamp(NumberOr(Entry(annot, "CA"), 1.0), 0.0, 1.0);
        if (out.opacity < 1 || out.multiply)
            out.content = "/R0 gs\n";
        out.content += drawing;
        out.box = bounds.Whole();
        return out;
    } catch (...) {
        // A number the content cannot hold, or an entry the core refuses:
        // nothing is drawn rather than half a drawing.
        return std::nullopt;
    }
}

ScratchForm::ScratchForm(const SynthesizedAppearance& drawing) : box_(drawing.box)
{
    using namespace synth;
    doc_ = VqCosDocCreate(0);
    try {
        auto name = [&](const char* n) { return VqCosNewName(doc_, 0, Key(n)); };
        auto fixed = [&](double v) { return VqCosNewFixed(doc_, 0, FloatToFixed(v)); };
        const CosObj dict = VqCosNewDict(doc_, 0, 5);
        VqCosDictPut(dict, Key("Type"), name("XObject"));
        VqCosDictPut(dict, Key("Subtype"), name("Form"));
        const CosObj bbox = VqCosNewArray(doc_, 0, 4);
        const ASFixed corners[4] = {box_.left, box_.bottom, box_.right, box_.top};
        for (ASInt32 i = 0; i < 4; ++i)
            VqCosArrayPut(bbox, i, VqCosNewFixed(doc_, 0, corners[i]));
        VqCosDictPut(dict, Key("BBox"), bbox);
        if (drawing.opacity < 1 || drawing.multiply) {
            const CosObj state = VqCosNewDict(doc_, 0, 4);
            VqCosDictPut(state, Key("Type"), name("ExtGState"));
            VqCosDictPut(state, Key("CA"), fixed(drawing.opacity));
            VqCosDictPut(state, Key("ca"), fixed(drawing.opacity));
            if (drawing.multiply)
                VqCosDictPut(state, Key("BM"), name("Multiply"));
            const CosObj states = VqCosNewDict(doc_, 0, 1);
            VqCosDictPut(states, Key("R0"), state);
            const CosObj resources = VqCosNewDict(doc_, 0, 1);
            VqCosDictPut(resources, Key("ExtGState"), states);
            VqCosDictPut(dict, Key("Resources"), resources);
        }
        const std::string& content = drawing.content;
        const VqASStm source = VqASMemStmOpen(content.data(), static_cast<ASInt32>(content.size()));
        if (!source)
            VqASRaiseError(kVqErrOutOfMemory);
        try {
            form_ = VqCosInitializeStream(doc_, 1, source, 0, 0, dict, VqCosNewNull(),
                                          static_cast<ASInt32>(content.size()));
        } catch (...) {
            VqASStmClose(source);
            throw;
        }
        VqASStmClose(source);
    } catch (...) {
        try {
            VqCosDocClose(doc_);
        } catch (...) {
        }
        throw;
    }
}

ScratchForm::ScratchForm(std::unique_ptr<vq::formfields::FieldDrawing> field, const ASFixedRect& rect)
    : field_(std::move(field)), form_(field_ ? field_->Form() : CosObj{}), box_(rect)
{
}

ScratchForm::~ScratchForm()
{
    if (!doc_)
        return;
    try {
        vq::hft::VqCosDocClose(doc_);
    } catch (...) {
    }
}

std::unique_ptr<ScratchForm> MakeScratchAppearance(CosObj annot)
{
    using namespace synth;
    if (IsName(Entry(annot, "Subtype"), "Widget")) {
        std::unique_ptr<vq::formfields::FieldDrawing> field = vq::formfields::DrawWidgetValue(annot);
        if (!field)
            return nullptr;
        ASFixedRect rect{};
        VqPDAnnotGetRect(annot, &rect);
        return std::make_unique<ScratchForm>(std::move(field), rect);
    }
    const std::optional<SynthesizedAppearance> drawing = SynthesizeAppearance(annot);
    return drawing ? std::make_unique<ScratchForm>(*drawing) : nullptr;
}

bool ReadFormBox(CosObj form, ASDoubleRect& box, ASDoubleMatrix& matrix)
{
    using namespace synth;
    try {
        const std::vector<double> b = Numbers(Entry(form, "BBox"), 4);
        if (b.size() != 4)
            return false;
        box = {std::min(b[0], b[2]), std::max(b[1], b[3]), std::max(b[0], b[2]), std::min(b[1], b[3])};
        // Most appearance streams leave Matrix out: the identity.
        const std::vector<double> m = Numbers(Entry(form, "Matrix"), 6);
        matrix = m.size() == 6 ? ASDoubleMatrix{m[0], m[1], m[2], m[3], m[4], m[5]} : ASDoubleMatrix{1, 0, 0, 1, 0, 0};
        return true;
    } catch (...) {
        return false;
    }
}

namespace {

// m2 applied after m1.
ASDoubleMatrix ThenMatrix(const ASDoubleMatrix& m1, const ASDoubleMatrix& m2)
{
    return {m1.a * m2.a + m1.b * m2.c,        m1.a * m2.b + m1.b * m2.d,        m1.c * m2.a + m1.d * m2.c,
            m1.c * m2.b + m1.d * m2.d,        m1.h * m2.a + m1.v * m2.c + m2.h, m1.h * m2.b + m1.v * m2.d + m2.v};
}

// A renderer handle closed on every way out.
template <class Handle, class Close>
class RendererHold {
public:
    RendererHold(Handle h, Close close) : handle_(h), close_(close) {}
    ~RendererHold()
    {
        if (handle_ && close_) {
            try {
                close_(handle_);
            } catch (...) {
            }
        }
    }
    RendererHold(const RendererHold&) = delete;
    RendererHold& operator=(const RendererHold&) = delete;
    Handle Get() const { return handle_; }

private:
    Handle handle_;
    Close close_;
};

}  // namespace

bool FormInRectMatrix(CosObj form, const ASDoubleRect& rect, const ASDoubleMatrix& pageToDevice, ASDoubleMatrix& out)
{
    ASDoubleRect box{};
    ASDoubleMatrix matrix{};
    if (!ReadFormBox(form, box, matrix))
        return false;
    // The box's corners through the Matrix.
    double x0 = HUGE_VAL, y0 = HUGE_VAL, x1 = -HUGE_VAL, y1 = -HUGE_VAL;
    for (const auto& [x, y] : {std::pair{box.left, box.bottom}, {box.left, box.top}, {box.right, box.bottom},
                               {box.right, box.top}}) {
        const double tx = matrix.a * x + matrix.c * y + matrix.h;
        const double ty = matrix.b * x + matrix.d * y + matrix.v;
        x0 = std::min(x0, tx), x1 = std::max(x1, tx);
        y0 = std::min(y0, ty), y1 = std::max(y1, ty);
    }
    if (!(x1 - x0 > 0) || !(y1 - y0 > 0))
        return false;
    const double left = std::min(rect.left, rect.right), right = std::max(rect.left, rect.right);
    const double bottom = std::min(rect.bottom, rect.top), top = std::max(rect.bottom, rect.top);
    const double sx = (right - left) / (x1 - x0);
    const double sy = (top - bottom) / (y1 - y0);
    const ASDoubleMatrix boxToRect{sx, 0, 0, sy, left - x0 * sx, bottom - y0 * sy};
    // The renderer applies the form's Matrix itself: taken in here too, an
    // appearance whose BBox lies away from the origin and whose Matrix
    // moves it back would land that far off its Rect.
    out = ThenMatrix(boxToRect, pageToDevice);
    return true;
}

bool FormInRectMatrix(CosObj form, const ASFixedRect& rect, const ASDoubleMatrix& pageToDevice, ASDoubleMatrix& out)
{
    const ASDoubleRect r{rect.left / 65536.0, rect.top / 65536.0, rect.right / 65536.0, rect.bottom / 65536.0};
    return FormInRectMatrix(form, r, pageToDevice, out);
}

bool DrawFormInRect(const FormRenderer& renderer, VFRDocument rdoc, CosObj form, const ASDoubleRect& rect,
                    cairo_t* cr, const ASDoubleMatrix& pageToDevice)
{
    if (!cr || !renderer.loadForm || !renderer.renderForm)
        return false;
    ASDoubleMatrix m{};
    if (!FormInRectMatrix(form, rect, pageToDevice, m))
        return false;
    VFRDocument loaded = nullptr;
    if (!rdoc) {
        if (!renderer.loadDocument)
            return false;
        loaded = renderer.loadDocument(vq::hft::VqCosObjGetDoc(form));
    }
    RendererHold<VFRDocument, VFR_CloseDocumentProc> docHold(loaded, renderer.closeDocument);
    RendererHold<VFRForm, VFR_CloseFormProc> formHold(renderer.loadForm(rdoc ? rdoc : loaded, &form),
                                                      renderer.closeForm);
    const float values[6] = {static_cast<float>(m.a), static_cast<float>(m.b), static_cast<float>(m.c),
                             static_cast<float>(m.d), static_cast<float>(m.h), static_cast<float>(m.v)};
    renderer.renderForm(cr, formHold.Get(), values);
    return true;
}

bool DrawFormInRect(const FormRenderer& renderer, VFRDocument rdoc, CosObj form, const ASFixedRect& rect,
                    cairo_t* cr, const ASDoubleMatrix& pageToDevice)
{
    const ASDoubleRect r{rect.left / 65536.0, rect.top / 65536.0, rect.right / 65536.0, rect.bottom / 65536.0};
    return DrawFormInRect(renderer, rdoc, form, r, cr, pageToDevice);
}

bool DrawAnnotAppearance(const FormRenderer& renderer, VFRDocument rdoc, CosObj annot, AnnotShownOn where,
                         cairo_t* cr, const ASDoubleMatrix& pageToDevice)
{
    using namespace synth;
    if (!AnnotFlagsShow(VqPDAnnotGetFlags(annot), where))
        return false;
    // A pop-up belongs to its note, which opens it; it shows nothing itself.
    if (IsName(Entry(annot, "Subtype"), "Popup"))
        return false;
    const CosObj normal = NormalAppearance(annot);
    if (TypeOf(normal) == CosStream) {
        ASFixedRect rect{};
        VqPDAnnotGetRect(annot, &rect);
        return DrawFormInRect(renderer, rdoc, normal, rect, cr, pageToDevice);
    }
    const std::unique_ptr<ScratchForm> scratch = MakeScratchAppearance(annot);
    return scratch && DrawFormInRect(renderer, nullptr, scratch->Form(), scratch->Box(), cr, pageToDevice);
}

}  // namespace vq::appearance
