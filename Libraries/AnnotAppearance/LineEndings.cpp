/*
 * Draws the shape at one end of a line and grows the annotation's rectangle around it.
 * AppendLineEnding collects the operators in a local string and the outermost points in a list,
 * and touches the caller's text and rectangle only once the whole shape has been formatted. Arrows
 * take their three points from ComputeArrowHead; the other shapes are computed in place.
 * IncludePointInRect then adds the margin around each collected point.
 */
#include "Libraries/AnnotAppearance/LineEndings.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Libraries/AnnotAppearance/AppearanceNumbers.h"
#include "core/hft/CVqException.h"

namespace vq::appearance {

bool ComputeArrowHead(DPoint p, DPoint q, int s, bool reverse, DPoint (&head)[3])
{
    // v runs along the line towards the tip and n is perpendicular with the same length l, so
    // dividing by l in a and c gives distances in units of s. For P (100, 0), Q (0, 0) and s 1, a
    // is 0.05 and c about 0.0818: the wings lie at (91.82, 5) and (91.82, -5), or at x 108.18 with
    // reverse.
    const DPoint v = p - q;
    const double l = Length(v);
    // Written as a negation so that a NaN length is refused too.
    if (!(l > 0) || !std::isfinite(l))
        return false;
    const DPoint n(-v.y, v.x);
    const double a = 5.0 * s / l;
    // 70 in radians, as the arrow has always been drawn: the head reaches
    // 8.1836 s along the line.
    const double c = 10.0 * s / (std::tan(70.0) * l);
    const DPoint base = reverse ? p + v * c : p - v * c;
    head[0] = p;
    head[1] = base + n * a;
    head[2] = base - n * a;
    return true;
}

void IncludePointInRect(double x, double y, int s, ASFixedRect& rect)
{
    if (!std::isfinite(x) || !std::isfinite(y))
        return;
    // With s 2 the margin is 6, so a point at (100, 50) makes the rectangle reach at least from 94
    // to 106 and from 44 to 56. The rectangle only grows, so it must hold real bounds beforehand:
    // one that starts at zero keeps the origin inside.
    const double d = s + 4.0;
    rect.left = std::min(rect.left, FloatToFixed(x - d));
    rect.right = std::max(rect.right, FloatToFixed(x + d));
    rect.bottom = std::min(rect.bottom, FloatToFixed(y - d));
    rect.top = std::max(rect.top, FloatToFixed(y + d));
}

namespace {

void MoveTo(std::string& t, DPoint p) { AppendGeometryContent(t, "%f %f m\n", {p.x, p.y}); }
void LineTo(std::string& t, DPoint p) { AppendGeometryContent(t, "%f %f l\n", {p.x, p.y}); }

}  // namespace

bool AppendLineEnding(std::string& text, std::string_view name, double px, double py, double qx, double qy,
                      bool fill, int s, ASFixedRect& rect)
{
    const DPoint p(px, py), q(qx, qy);
    const double d = s;
    std::string out;
    std::vector<DPoint> reach;
    try {
        if (name == "Square") {
            // The side is written as an integer; a width read from a file
            // may be too large for one.
            const ASInt64 side = 2 * static_cast<ASInt64>(s);
            if (side != static_cast<ASInt32>(side))
                return true;
            const auto side32 = static_cast<ASInt32>(side);
            AppendGeometryContent(out, "%f %f %d %d re\n", {px - d, py - d, side32, side32});
            out += fill ? "B\n" : "S\n";
            // Two opposite corners are enough, since each included point pushes out all four
            // sides.
            reach = {{px - d, py - d}, {px + d, py + d}};
        } else if (name == "Diamond") {
            reach = {{px - d, py}, {px, py + d}, {px + d, py}, {px, py - d}};
            MoveTo(out, reach[0]);
            for (int i = 1; i < 4; ++i)
                LineTo(out, reach[i]);
            // The lower-case operators close the path before painting, which draws the fourth
            // side.
            out += fill ? "b\n" : "s\n";
        } else if (name == "Circle") {
            // The usual control distance for approximating a quarter circle with one cubic. The
            // four curves run clockwise from the top.
            const double k = 0.5522847498 * d;
            MoveTo(out, {px, py + d});
            const char* curve = "%f %f %f %f %f %f c\n";
            AppendGeometryContent(out, curve, {px + k, py + d, px + d, py + k, px + d, py});
            AppendGeometryContent(out, curve, {px + d, py - k, px + k, py - d, px, py - d});
            AppendGeometryContent(out, curve, {px - k, py - d, px - d, py - k, px - d, py});
            AppendGeometryContent(out, curve, {px - d, py + k, px - k, py + d, px, py + d});
            out += "h\n";
            out += fill ? "B\n" : "S\n";
            reach = {{px - d, py - d}, {px + d, py + d}};
        } else if (name == "OpenArrow" || name == "ROpenArrow" || name == "ClosedArrow" || name == "RClosedArrow") {
            DPoint head[3];
            if (!ComputeArrowHead(p, q, s, name[0] == 'R', head))
                return true;
            // Drawn wing, tip, wing, so that closing the path adds the base line between the
            // wings. The open forms are stroked without closing and ignore fill.
            MoveTo(out, head[1]);
            LineTo(out, head[0]);
            LineTo(out, head[2]);
            if (name.ends_with("OpenArrow"))
                out += "S\n";
            else
                out += fill ? "b\n" : "s\n";
            // The tip is the path's own end, which the path already encloses.
            reach = {head[1], head[2]};
        } else if (name == "Butt") {
            const DPoint v = p - q;
            const double l = Length(v);
            if (!(l > 0))
                return true;
            // Scales the perpendicular to 3 s, so the bar is 6 s long and centred on P: with s 2
            // it reaches 6 units to either side.
            const DPoint n = DPoint(-v.y, v.x) * (3.0 * d / l);
            reach = {p + n, p - n};
            MoveTo(out, reach[0]);
            LineTo(out, reach[1]);
            out += "S\n";
        } else {
            return true;
        }
    } catch (const CVqException&) {
        return true;  // a number that is not finite: no ending
    }
    // Nothing above has changed the caller's data, so a failure halfway leaves no partial shape
    // and no grown rectangle.
    text += out;
    for (const DPoint& point : reach)
        IncludePointInRect(point.x, point.y, s, rect);
    return true;
}

}  // namespace vq::appearance
