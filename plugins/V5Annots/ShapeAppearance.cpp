/*
 * Redraws the normal appearance of line, polygon, polyline, ink, square and circle annotations
 * when one of them changes. ShapeAnnotDidChange filters by subtype, then either keeps the present
 * appearance, when only the Rect moved, or calls AnnotRefreshShapeAppearance. That one takes
 * content text, rectangle and margins from ComposeShapeAppearance, wraps the text in a form under
 * AP N, writes RD, Rect and M back and repaints last. The test for a mere move rests on
 * gRectBefore, which AnnotRectWillChange must fill before the change is reported. The work is cut
 * into steps run by GuardedShape, so a step that throws leaves its defaults and the next one still
 * runs.
 */
#include "plugins/V5Annots/ShapeAppearance.h"

#include <algorithm>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

#include "Libraries/AnnotAppearance/CloudBorder.h"
#include "Libraries/AnnotAppearance/ContentFormat.h"
#include "Libraries/AnnotAppearance/CurveGeometry.h"
#include "Libraries/AnnotAppearance/InkPath.h"
#include "Libraries/AnnotAppearance/LineEndings.h"
#include "core/hft/VqHFTCall.h"
#include "plugins/Shared/PlugInShell.h"
#include "plugins/V5Annots/AnnotsHooks.h"
#include "plugins/V5Annots/AnnotsNumbers.h"
#include "plugins/V5Annots/AppearanceBuilders.h"
#include "plugins/V5Annots/CommentOps.h"

namespace v5annots {

namespace {

using namespace vq::hft;

using plugshell::Atom;
bool KnownKey(CosObj dict, const char* key) { return VqCosDictKnown(dict, Atom(key)); }
CosObj GetKey(CosObj dict, const char* key) { return VqCosDictGet(dict, Atom(key)); }
ASInt32 TypeOf(CosObj obj) { return VqCosObjGetType(obj); }
bool IsNumberObj(CosObj obj) { return TypeOf(obj) == CosInteger || TypeOf(obj) == CosFixed; }

// Fixed-point sums that stop at the ends of the range: a hostile rectangle
// near the range's ends must not wrap round.
ASFixed Add(ASFixed a, ASFixed b)
{
    // The sum is taken in 64 bits, since a 32-bit one could overflow before the clamp saw it:
    // 2147483647 + 1 becomes 2147483648 here and is then held at 2147483647.
    const std::int64_t sum = static_cast<std::int64_t>(a) + b;
    return static_cast<ASFixed>(std::clamp<std::int64_t>(sum, INT32_MIN, INT32_MAX));
}
ASFixed Sub(ASFixed a, ASFixed b)
{
    // Also covers negation written as Sub(0, x): for the lowest value, -2147483648, the result is
    // held at 2147483647 instead of overflowing.
    const std::int64_t d = static_cast<std::int64_t>(a) - b;
    return static_cast<ASFixed>(std::clamp<std::int64_t>(d, INT32_MIN, INT32_MAX));
}
ASFixed IntToFixed(int value) { return FloatToFixed(static_cast<double>(value)); }

// Runs one step of the rebuild; the core's errors (and a number the content
// cannot hold) end that step only.
template <class Step>
void GuardedShape(Step&& step)
{
    // There is no rollback: what a step wrote before it threw stays. Steps that yield a flag
    // therefore set it after the calls that can throw, and longer paths are built in a string of
    // their own and added to the content when complete.
    try {
        step();
    } catch (...) {
    }
}

void Append(std::string& text, std::string_view pattern, std::initializer_list<ContentArg> args)
{
    AppendGeometryContent(text, pattern, args);
}

// The name of an atom as a string of its own: the core hands out every
// atom's name in one buffer that the next look-up overwrites.
std::string SubtypeName(ASAtom subtype) { return subtype == ASAtomNull ? std::string() : VqASAtomGetString(subtype); }

double D(ASFixed value) { return FixedToDouble(value); }

// The points of a number array read pairwise; a last odd number is left out.
std::vector<ASFixedPoint> PointsOf(CosObj array)
{
    std::vector<ASFixedPoint> points;
    // Integer division drops the unpaired number: an array of 7 gives 3 points, and one of 0 or 1
    // gives none, so callers must be ready for an empty list.
    const ASInt32 n = VqCosArrayLength(array) / 2;
    points.reserve(static_cast<std::size_t>(n));
    for (ASInt32 i = 0; i < n; ++i)
        points.push_back({VqCosFixedValue(VqCosArrayGet(array, 2 * i)), VqCosFixedValue(VqCosArrayGet(array, 2 * i + 1))});
    return points;
}

// The bounding box of points grown by margin on every side.
ASFixedRect BoxOf(std::span<const ASFixedPoint> points, ASFixed margin)
{
    // Starts from the first point, because a box starting at zero would always take in the page
    // origin. The list must not be empty; the callers here check that or pass a fixed pair.
    ASFixedRect box{points[0].h, points[0].v, points[0].h, points[0].v};
    for (const ASFixedPoint& p : points) {
        box.left = std::min(box.left, p.h);
        box.right = std::max(box.right, p.h);
        box.bottom = std::min(box.bottom, p.v);
        box.top = std::max(box.top, p.v);
    }
    // The order is left, top, right, bottom with top as the larger value, so the margin is added
    // to top and right and taken from left and bottom.
    return {Sub(box.left, margin), Add(box.top, margin), Add(box.right, margin), Sub(box.bottom, margin)};
}

// "B" fills and strokes the current path, "S" strokes it only. Either one ends the path, so
// exactly one must follow each path that is built.
const char* PaintOperator(bool fill) { return fill ? "B\n" : "S\n"; }

// The stroke colour: "C" when it holds three numbers, else yellow.
void AppendStrokeColor(CosObj annot, std::string& text)
{
    double rgb[3] = {1, 1, 0};
    try {
        PDColorValue color{};
        if (VqPDAnnotGetColor(annot, &color))
            for (int i = 0; i < 3; ++i)
                rgb[i] = D(color.value[i]);
    } catch (...) {
        // The throw may come after some components were copied, so all three are set again;
        // otherwise a half-read colour would mix with the yellow.
        rgb[0] = 1, rgb[1] = 1, rgb[2] = 0;
    }
    Append(text, "%f %f %f RG\n", {rgb[0], rgb[1], rgb[2]});
}

// "RD" when it is four numbers; all 0 otherwise.
ASFixedRect ReadRectDiffs(CosObj annot)
{
    ASFixedRect diffs{};
    try {
        if (!KnownKey(annot, "RD"))
            return diffs;
        const CosObj rd = GetKey(annot, "RD");
        if (TypeOf(rd) != CosArray || VqCosArrayLength(rd) != 4)
            return diffs;
        // The four values are gathered here first, so an entry that is not a number at any place
        // gives all zeros and not a mix of read and missing margins.
        ASFixed v[4];
        for (ASInt32 i = 0; i < 4; ++i) {
            const CosObj n = VqCosArrayGet(rd, i);
            if (!IsNumberObj(n))
                return diffs;
            v[i] = VqCosFixedValue(n);
        }
        diffs = {v[0], v[1], v[2], v[3]};
    } catch (...) {
        diffs = {};
    }
    return diffs;
}

// The rectangle of the view's last picture of the annotation, or nothing.
struct ViewRect {
    AVPageView view = nullptr;
    AVDevRect rect{};
    // False means that rect holds nothing usable. The view can still be set then, and the new
    // rectangle is repainted even though the old one is unknown.
    bool known = false;
};

// The page view of the document the annotation lies in; null when that
// document is not open in a view, or the host lacks the services.
AVPageView ViewOfAnnot(CosObj annot)
{
    // The slots are tested before any call through them, so a host without one of these services
    // gets no repaint but still gets the new appearance.
    if (!Slot(kPDHFT, 311) || !Slot(kAVHFT, 358) || !Slot(kAVHFT, 49))
        return nullptr;
    try {
        const PDDoc pd = VqPDDocFromCosDoc(VqCosObjGetDoc(annot));
        if (!pd)
            return nullptr;
        const AVDoc doc = VqAVDocFromPDDoc(pd);
        return doc ? VqAVDocGetPageView(doc) : nullptr;
    } catch (...) {
        return nullptr;
    }
}

ViewRect RememberViewRect(CosObj annot)
{
    ViewRect r;
    r.view = ViewOfAnnot(annot);
    // This slot is tested apart from those in ViewOfAnnot: without it the view is still returned,
    // only with no rectangle known.
    if (r.view && Slot(kAVHFT, 412))
        GuardedShape([&] { r.known = VqAVPageViewGetAnnotRect(r.view, annot, &r.rect); });
    return r;
}

void RepaintViewRects(CosObj annot, const ViewRect& old)
{
    if (!old.view || !Slot(kAVHFT, 408) || !Slot(kAVHFT, 128))
        return;
    // Old and new rectangles are both marked before the flush, so a shape that moved or shrank
    // leaves no remains where it was. This must run after the new Rect is written, as the second
    // rectangle is asked for only here.
    GuardedShape([&] {
        if (old.known)
            VqAVPageViewInvalidateRect(old.view, &old.rect);
        AVDevRect now{};
        if (Slot(kAVHFT, 412) && VqAVPageViewGetAnnotRect(old.view, annot, &now))
            VqAVPageViewInvalidateRect(old.view, &now);
        VqAVPageViewFlushInvalidRects(old.view);
    });
}

// An appearance put by mistake at the annotation's top level goes; its
// object too, unless the annotation's AP still uses it.
void RemoveStrayNormal(CosObj annot)
{
    if (!KnownKey(annot, "N"))
        return;
    // The object is fetched before its key is removed, since afterwards nothing here could reach
    // it to compare or destroy it.
    const CosObj stray = GetKey(annot, "N");
    VqCosDictRemove(annot, Atom("N"));
    // A direct object belongs to the dictionary it was held in and went with the key; only an
    // indirect one is left over to be destroyed.
    if (!VqCosObjIsIndirect(stray))
        return;
    if (KnownKey(annot, "AP")) {
        const CosObj ap = GetKey(annot, "AP");
        if (TypeOf(ap) == CosDict)
            for (const char* key : {"N", "D", "R"})
                if (KnownKey(ap, key) && VqCosObjEqual(GetKey(ap, key), stray))
                    return;
    }
    VqCosObjDestroy(stray);
}

CosObj FixedNumberArray(CosDoc doc, std::initializer_list<ASFixed> values)
{
    const CosObj array = VqCosNewArray(doc, 0, static_cast<ASInt32>(values.size()));
    ASInt32 i = 0;
    for (const ASFixed v : values)
        VqCosArrayPut(array, i++, VqCosNewFixed(doc, 0, v));
    return array;
}

// The annotation whose Rect the core said last it would change, and that
// Rect; the next notice of any change before another one replaces it.
struct RectBefore {
    CosObj annot{};
    ASFixedRect rect{};
    bool known = false;
};
// One slot shared by the two notices, not one for each annotation: AnnotRectWillChange overwrites
// it, and AnnotRectOnlyMoved compares the annotation before it trusts the Rect.
RectBefore gRectBefore;

// Within a ten-thousandth of a point: what a round trip of a size through
// fixed point leaves.
bool SameSpan(ASFixed a, ASFixed b) { return std::abs(static_cast<std::int64_t>(a) - b) <= 6; }

}  // namespace

void AnnotRectWillChange(PDAnnot annot, ASAtom key, void*)
{
    // Cleared before the key is looked at, so a notice about another key also forgets the old
    // Rect, and a later Rect change cannot be measured against a stale one.
    gRectBefore = RectBefore{};
    if (key != Atom("Rect"))
        return;
    GuardedShape([&] {
        VqPDAnnotGetRect(annot, &gRectBefore.rect);
        gRectBefore.annot = annot;
        // Set last, so that a Rect the core refuses to give leaves the slot marked as unknown.
        gRectBefore.known = true;
    });
}

bool AnnotRectOnlyMoved(CosObj annot, ASAtom key)
{
    if (key != Atom("Rect") || !gRectBefore.known)
        return false;
    bool moved = false;
    GuardedShape([&] {
        if (!VqCosObjEqual(annot, gRectBefore.annot))
            return;
        ASFixedRect now{};
        VqPDAnnotGetRect(annot, &now);
        const ASFixedRect& was = gRectBefore.rect;
        // Only width and height are compared, not the position. A Rect from 100 to 200 that
        // becomes 150 to 250 keeps its width of 100 and counts as moved; 100 to 250 does not, and
        // leads to a rebuild. An unchanged Rect counts as moved too.
        moved = SameSpan(Sub(now.right, now.left), Sub(was.right, was.left)) &&
                SameSpan(Sub(now.top, now.bottom), Sub(was.top, was.bottom));
    });
    return moved;
}

bool IsShapeAnnotSubtype(ASAtom subtype)
{
    if (subtype == ASAtomNull)
        return false;
    // The pointer goes into the core's shared name buffer, so no other atom may be looked up
    // before the loop is done.
    const char* name = VqASAtomGetString(subtype);
    for (const char* s : {"Line", "Square", "Ink", "Circle", "Polygon", "PolyLine"})
        if (std::strcmp(name, s) == 0)
            return true;
    return false;
}

bool AppendLinePath(CosObj annot, std::string& text, std::vector<ASFixedPoint>& points, int w, ASFixedRect& rect)
{
    if (!KnownKey(annot, "L"))
        return false;
    const CosObj l = GetKey(annot, "L");
    const ASFixedPoint p1{VqCosFixedValue(VqCosArrayGet(l, 0)), VqCosFixedValue(VqCosArrayGet(l, 1))};
    const ASFixedPoint p2{VqCosFixedValue(VqCosArrayGet(l, 2)), VqCosFixedValue(VqCosArrayGet(l, 3))};
    const ASFixedPoint both[] = {p1, p2};
    // Points are added only once all four numbers are read, so a bad "L" leaves the list empty and
    // no line endings are drawn for it.
    points.push_back(p1);
    points.push_back(p2);
    Append(text, "%f %f m\n%f %f l\nS\n", {D(p1.h), D(p1.v), D(p2.h), D(p2.v)});
    // Replaces the annotation's Rect altogether. With w = 1 the margin is 5: a line from (10, 20)
    // to (110, 20) gives left 5, top 25, right 115, bottom 15.
    rect = BoxOf(both, IntToFixed(w + 4));
    return true;
}

bool AppendPolygonPath(CosObj annot, std::string& text, std::vector<ASFixedPoint>& points, bool fill, int w,
                       ASFixedRect& rect, bool closed, bool draw)
{
    if (!KnownKey(annot, "Vertices"))
        return false;
    const std::vector<ASFixedPoint> vertices = PointsOf(GetKey(annot, "Vertices"));
    if (vertices.empty())
        return false;
    // Points and box are set even when draw is false: the cloud border is drawn later from these
    // points and needs them without a straight outline beneath.
    points.insert(points.end(), vertices.begin(), vertices.end());
    rect = BoxOf(vertices, IntToFixed(w + 4));
    if (!draw)
        return true;
    std::string path;
    Append(path, "%f %f m\n", {D(vertices[0].h), D(vertices[0].v)});
    for (std::size_t i = 1; i < vertices.size(); ++i)
        Append(path, "%f %f l\n", {D(vertices[i].h), D(vertices[i].v)});
    if (closed)
        path += "h\n";
    // An open path is stroked whatever fill says, because "B" would close it for filling and paint
    // the area between its ends.
    path += closed ? PaintOperator(fill) : "S\n";
    text += path;
    return true;
}

// The point list is left untouched on purpose of the later steps: with fewer than two points,
// neither line endings nor a cloud are drawn for ink.
bool AppendInkPath(CosObj annot, std::string& text, std::vector<ASFixedPoint>& /*points*/, int w, ASFixedRect& rect)
{
    if (!KnownKey(annot, "InkList"))
        return false;
    const CosObj inkList = GetKey(annot, "InkList");
    std::vector<ASFixedPoint> all;
    std::string path;
    const ASInt32 strokes = VqCosArrayLength(inkList);
    for (ASInt32 s = 0; s < strokes; ++s) {
        const std::vector<ASFixedPoint> stroke = PointsOf(VqCosArrayGet(inkList, s));
        // Points of all strokes are collected for one common box, also those of a stroke for which
        // no path comes back.
        all.insert(all.end(), stroke.begin(), stroke.end());
        const std::string strokePath = BuildInkPath(stroke, w, nullptr);
        if (!strokePath.empty()) {
            path += strokePath;
            path += "S\n";
        }
    }
    text += path;
    // No point at all leaves the rectangle as it was.
    if (!all.empty())
        rect = BoxOf(all, IntToFixed(w));
    return true;
}

void AppendRectPath(std::string& text, bool fill, int w, const ASFixedRect& rect, ASFixedRect& diffs)
{
    // A stroke lies half on each side of its path, so the path is moved in by half the width. With
    // w = 3 and a rectangle from 0 to 100, i is 1.5, x is 1.5 and the width 97, and the stroke's
    // outer edge falls on 0 and 100.
    const ASFixed i = FloatToFixed(w / 2.0);
    diffs = {i, i, i, i};
    const ASFixed x = Add(rect.left, i), y = Add(rect.bottom, i);
    const double width = D(Sub(rect.right, i)) - D(x);
    const double height = D(Sub(rect.top, i)) - D(y);
    Append(text, "%f %f %f %f re\n", {D(x), D(y), width, height});
    text += PaintOperator(fill);
}

void AppendEllipsePath(std::string& text, bool fill, int w, const ASFixedRect& rect, ASFixedRect& diffs)
{
    const ASFixed i = FloatToFixed(w / 2.0);
    // Replaces the margins read from "RD": they now stand for this border width, and the final
    // rectangle is grown by them.
    diffs = {i, i, i, i};
    const ASFixedRect inset{Add(rect.left, i), Sub(rect.top, i), Sub(rect.right, i), Add(rect.bottom, i)};
    ASFixedPoint p[13];
    EllipsePoints(inset, p);
    std::string path;
    Append(path, "%f %f m\n", {D(p[3].h), D(p[3].v)});
    // Each k names the first of three points of a curve: two control points and the end. The path
    // starts at p[3], and the group at 1 comes last because it ends at p[3] again, which closes
    // the ellipse.
    for (const int k : {4, 7, 10, 1})
        Append(path, "%f %f %f %f %f %f c\n",
               {D(p[k].h), D(p[k].v), D(p[k + 1].h), D(p[k + 1].v), D(p[k + 2].h), D(p[k + 2].v)});
    path += "h\n";
    path += PaintOperator(fill);
    text += path;
}

void AppendCloudPath(std::string& text, const std::vector<ASFixedPoint>& points, bool fill, int w, ASFixedRect& rect,
                     ASFixedRect& diffs, int intensity, ASAtom subtype)
{
    // Rectangle and margins go in by pointer, so the caller must take the final rectangle from
    // them only after this call.
    const std::string cloud =
        BuildCloudPath(SubtypeName(subtype), points, intensity == 1 ? 3 : 5, w, &rect, &diffs);
    if (cloud.empty())
        return;
    text += cloud;
    text += "h\n";
    text += PaintOperator(fill);
}

ShapeAppearance ComposeShapeAppearance(CosObj annot)
{
    ShapeAppearance out;
    std::string& text = out.content;
    ASAtom subtype = ASAtomNull;
    GuardedShape([&] { subtype = VqPDAnnotGetSubtype(annot); });
    // Kept as a string of its own because many atoms are looked up before it is compared. If the
    // subtype cannot be read it is empty, and no shape branch matches.
    const std::string kind = SubtypeName(subtype);

    // Colours, border style and opacity are written before any path, since PDF allows no such
    // operators between building a path and painting it.
    AppendStrokeColor(annot, text);

    bool fill = false;
    GuardedShape([&] {
        if (!KnownKey(annot, "IC"))
            return;
        const CosObj ic = GetKey(annot, "IC");
        const double r = D(VqCosFixedValue(VqCosArrayGet(ic, 0)));
        const double g = D(VqCosFixedValue(VqCosArrayGet(ic, 1)));
        const double b = D(VqCosFixedValue(VqCosArrayGet(ic, 2)));
        Append(text, "%f %f %f rg\n", {r, g, b});
        // Set after the operator is written, so a failed "IC" gives neither a fill colour nor a
        // filling paint operator, which would otherwise fill in black.
        fill = true;
    });

    int w = 1;
    GuardedShape([&] {
        double half = 0.5;
        text += BorderStyleOperators(annot, &half);
        // Whole units only, cut off and not rounded: a half of 1.25 gives 2.5 and so w = 2. If the
        // border step throws, w stays 1.
        w = static_cast<int>(half * 2);
    });

    GuardedShape([&] {
        if (!KnownKey(annot, "CA"))
            return;
        // The value itself is not used here. Reading it lets an entry that makes the core raise
        // end the step before the operator and the flag are set.
        VqCosFixedValue(GetKey(annot, "CA"));
        text += "/R0 gs\n";
        // Tells AnnotRefreshShapeAppearance to add the graphics state to the form's resources,
        // without which the name R0 would lead nowhere.
        out.opacity = true;
    });

    // A cloud is drawn for intensities 1 and 2 only; any other intensity
    // draws the straight shape, so the annotation never loses its outline.
    int intensity = -1;
    GuardedShape([&] {
        if (!KnownKey(annot, "BE"))
            return;
        const CosObj be = GetKey(annot, "BE");
        if (!KnownKey(be, "S") || !KnownKey(be, "I"))
            return;
        const CosObj s = GetKey(be, "S");
        if (TypeOf(s) != CosName || std::strcmp(VqASAtomGetString(VqCosNameValue(s)), "C") != 0)
            return;
        const ASInt32 c = VqCosIntegerValue(GetKey(be, "I"));
        if (c == 1 || c == 2)
            intensity = c;
    });

    ASFixedRect rect{};
    GuardedShape([&] { VqPDAnnotGetRect(annot, &rect); });
    // A rectangle written upside down is taken the right way up.
    if (rect.top < rect.bottom)
        std::swap(rect.top, rect.bottom);
    if (rect.right < rect.left)
        std::swap(rect.left, rect.right);
    // A reference into the result, so margins that the path writers set below go straight into
    // out.diffs.
    ASFixedRect& diffs = out.diffs;
    // The margins belong to named sides, so they are applied only after the sides are in order.
    // For a square from 0 to 100 with w = 2 and no "RD", the path runs from 1 to 99, the new Rect
    // from -1 to 101 and "RD" is 1. The next rebuild takes that 1 off, gets 0 to 100 again and
    // arrives at the same result, so the shape does not grow each time.
    diffs = ReadRectDiffs(annot);
    rect = {Add(rect.left, diffs.left), Sub(rect.top, diffs.top), Sub(rect.right, diffs.right),
            Add(rect.bottom, diffs.bottom)};

    std::vector<ASFixedPoint> points;
    GuardedShape([&] {
        if (kind == "Line") {
            AppendLinePath(annot, text, points, w, rect);
        } else if (kind == "Polygon") {
            AppendPolygonPath(annot, text, points, fill, w, rect, true, intensity == -1);
        } else if (kind == "PolyLine") {
            AppendPolygonPath(annot, text, points, fill, w, rect, false, true);
        } else if (kind == "Ink") {
            AppendInkPath(annot, text, points, w, rect);
        } else if (kind == "Square" || kind == "Circle") {
            if (intensity == -1) {
                kind == "Square" ? AppendRectPath(text, fill, w, rect, diffs)
                                 : AppendEllipsePath(text, fill, w, rect, diffs);
            } else {
                // For a cloud only the corners are prepared, inset by half the border and in order
                // round the rectangle; AppendCloudPath draws along them later.
                const ASFixed i = FloatToFixed(w / 2.0);
                const ASFixed l = Add(rect.left, i), r = Sub(rect.right, i);
                const ASFixed b = Add(rect.bottom, i), t = Sub(rect.top, i);
                points = {{l, b}, {l, t}, {r, t}, {r, b}};
            }
        }
    });

    text += " ";

    GuardedShape([&] {
        // Two points are the least that give a direction, and the index size() - 2 below would
        // wrap round with fewer.
        if (!KnownKey(annot, "LE") || points.size() < 2)
            return;
        const CosObj le = GetKey(annot, "LE");
        // Both names are copied, because the second look-up overwrites the buffer that the first
        // one points into.
        const std::string start = VqASAtomGetString(VqCosNameValue(VqCosArrayGet(le, 0)));
        const std::string end = VqASAtomGetString(VqCosNameValue(VqCosArrayGet(le, 1)));
        const ASFixedPoint& p0 = points[0];
        const ASFixedPoint& p1 = points[1];
        const ASFixedPoint& last = points[points.size() - 1];
        // Each ending gets its tip and the neighbour that gives its direction. For a plain line
        // the end is points[1] seen from points[0], the reverse of the start.
        const ASFixedPoint& before = points[points.size() - 2];
        AppendLineEnding(text, start, D(p0.h), D(p0.v), D(p1.h), D(p1.v), fill, w, rect);
        AppendLineEnding(text, end, D(last.h), D(last.v), D(before.h), D(before.v), fill, w, rect);
    });

    GuardedShape([&] {
        if (intensity != -1 && points.size() > 1)
            AppendCloudPath(text, points, fill, w, rect, diffs, intensity, subtype);
    });

    out.rect = {Sub(rect.left, diffs.left), Add(rect.top, diffs.top), Add(rect.right, diffs.right),
                Sub(rect.bottom, diffs.bottom)};
    return out;
}

void AnnotRefreshShapeAppearance(CosObj annot)
{
    // Taken before anything is written, while the view can still tell where the annotation was
    // last drawn.
    const ViewRect old = RememberViewRect(annot);
    GuardedShape([&] { RemoveStrayNormal(annot); });

    const ShapeAppearance shape = ComposeShapeAppearance(annot);
    const ASFixedRect& r = shape.rect;
    CosDoc doc = nullptr;
    GuardedShape([&] { doc = VqCosObjGetDoc(annot); });
    if (!doc)
        return;

    GuardedShape([&] {
        // The content is written in page coordinates, and this matrix shifts it to the origin.
        // With left 100 and bottom 200 it moves by (-100, -200), so the lower left corner lands on
        // (0, 0). A reader then fits the result to Rect.
        const ASFixedMatrix matrix{ASFixedOne, 0, 0, ASFixedOne, Sub(0, r.left), Sub(0, r.bottom)};
        CosObj ap = VqCosNewNull();
        if (KnownKey(annot, "AP"))
            ap = GetKey(annot, "AP");
        // An AP that is already a dictionary is kept, so its other entries survive and only N is
        // replaced; anything else gives way to a new one.
        if (TypeOf(ap) != CosDict) {
            ap = VqCosNewDict(doc, 0, 1);
            VqCosDictPut(annot, Atom("AP"), ap);
        }
        const CosObj form = BuildFormXObject(doc, r, matrix, shape.content);
        if (shape.opacity)
            GuardedShape([&] { VqCosDictPut(GetKey(form, "Resources"), Atom("ExtGState"), BuildOpacityExtGState(annot)); });
        VqCosDictPut(ap, Atom("N"), form);
    });

    GuardedShape([&] {
        const std::string kind = SubtypeName(VqPDAnnotGetSubtype(annot));
        if (kind != "Square" && kind != "Circle")
            return;
        const ASFixedRect& d = shape.diffs;
        if (KnownKey(annot, "RD"))
            VqCosDictRemove(annot, Atom("RD"));
        // The order is left, top, right, bottom, the same in which ReadRectDiffs takes the values
        // back. Rect below is written left, bottom, right, top.
        VqCosDictPut(annot, Atom("RD"), FixedNumberArray(doc, {d.left, d.top, d.right, d.bottom}));
    });

    GuardedShape([&] {
        if (KnownKey(annot, "Rect"))
            VqCosDictRemove(annot, Atom("Rect"));
        VqCosDictPut(annot, Atom("Rect"), FixedNumberArray(doc, {r.left, r.bottom, r.right, r.top}));
    });

    GuardedShape([&] {
        const ASDate date = VqASDateNew();
        try {
            VqASDateSetToCurrentLocalTime(date);
            const char* text = VqASDateGetTimeString(date, kASTimePDF);
            if (text)
                VqCosDictPut(annot, Atom("M"), VqCosNewString(doc, 0, text, static_cast<ASInt32>(std::strlen(text))));
        } catch (...) {
            // The date is destroyed on both ways out; the error is then passed on to the guard
            // round this step, which ends it there.
            VqASDateDestroy(date);
            throw;
        }
        VqASDateDestroy(date);
    });

    RepaintViewRects(annot, old);
}

void ShapeAnnotDidChange(PDAnnot annot, ASAtom key, ASErrorCode, void*)
{
    // Stays false when the subtype cannot be read, so such an annotation is left alone.
    bool shape = false;
    try {
        shape = IsShapeAnnotSubtype(VqPDAnnotGetSubtype(annot));
    } catch (...) {
    }
    if (!shape)
        return;
    bool drawn = false;
    GuardedShape([&] {
        const CosObj ap = KnownKey(annot, "AP") ? GetKey(annot, "AP") : VqCosNewNull();
        // Keeping an appearance needs one to keep: if N is absent or is a dictionary of states and
        // not a stream, even a mere move leads to a rebuild.
        drawn = TypeOf(ap) == CosDict && KnownKey(ap, "N") && TypeOf(GetKey(ap, "N")) == CosStream;
    });
    if (drawn && AnnotRectOnlyMoved(annot, key)) {
        // Moved: its appearance goes along as it is; only the date changes.
        const ViewRect now = RememberViewRect(annot);
        GuardedShape([&] { AnnotPutCurrentDate(annot, "M"); });
        RepaintViewRects(annot, now);
        return;
    }
    AnnotRefreshShapeAppearance(annot);
}

}  // namespace v5annots
