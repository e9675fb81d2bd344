/*
 * Turns a freehand stroke into smooth content operators by thinning its points and fitting one
 * cubic segment between each two neighbours that remain. TurningPoints picks the indexes that must
 * survive, Thin adds the points between them that lie far enough away, and BuildInkPath joins the
 * result and writes it as text. Each kept point carries its source index, so that the segments can
 * be tagged with the stretch of input they replace. The text and the segments are handed over only
 * when every number could be written.
 */
#include "Libraries/AnnotAppearance/InkPath.h"

#include <cstdlib>

#include "core/hft/CVqException.h"

namespace vq::appearance {

namespace {

// A point that lies within this distance of a kept neighbour on both axes
// adds nothing to the stroke's shape.
constexpr double kInkThinning = 10;

struct KeptPoint {
    DPoint at;
    std::int32_t source;
};

// Indexes where the stroke reverses its horizontal or vertical direction,
// with the first and the last. Directions are compared on the fixed values
// so that rounding cannot make a turn.
std::vector<std::size_t> TurningPoints(std::span<const ASFixedPoint> p)
{
    // Needs at least two points, since p[1] is read at once. An index is recorded at the first
    // point reached in the new direction: h values 0, 10, 20, 15, 10 at a constant v give the
    // indexes 0, 3 and 4.
    const std::size_t n = p.size();
    std::vector<std::size_t> turns{0};
    bool right = static_cast<ASInt64>(p[1].h) - p[0].h > 0;
    bool up = static_cast<ASInt64>(p[1].v) - p[0].v > 0;
    for (std::size_t i = 1; i + 1 < n; ++i) {
        // Widened before subtracting, because the difference of two fixed values can exceed their
        // own type.
        const ASInt64 dx = static_cast<ASInt64>(p[i].h) - p[i - 1].h;
        const ASInt64 dy = static_cast<ASInt64>(p[i].v) - p[i - 1].v;
        if (dx != 0 && (dx > 0) != right) {
            right = dx > 0;
            // One point is recorded at most once. If both axes reverse in the same step, only the
            // horizontal state changes here, and the vertical one is noticed at a later step that
            // still moves that way.
            turns.push_back(i);
        } else if (dy != 0 && (dy > 0) != up) {
            up = dy > 0;
            turns.push_back(i);
        }
    }
    turns.push_back(n - 1);
    return turns;
}

bool NearPoints(DPoint a, DPoint b)
{
    // Both axes must be close: an offset of (10, 3) is near, one of (11, 0) is not.
    const DPoint d = Absolute(a - b);
    return d.x <= kInkThinning && d.y <= kInkThinning;
}

std::vector<KeptPoint> Thin(std::span<const ASFixedPoint> p, const std::vector<std::size_t>& turns)
{
    // Turning points are kept however close they lie; only the points between them are tested,
    // against the last kept point and the coming turn. For (0,0), (5,0), (20,0), (40,0) the turns
    // are 0 and 3; point 1 is dropped as near the start, point 2 is kept, and the sources are 0,
    // 2, 3.
    std::vector<KeptPoint> kept{{ToDPoint(p[0]), 0}};
    std::size_t candidate = 1;
    for (std::size_t t = 1; t < turns.size(); ++t) {
        const std::size_t turn = turns[t];
        const DPoint turnPoint = ToDPoint(p[turn]);
        for (; candidate < turn; ++candidate) {
            const DPoint c = ToDPoint(p[candidate]);
            if (!NearPoints(c, kept.back().at) && !NearPoints(c, turnPoint))
                kept.push_back({c, static_cast<std::int32_t>(candidate)});
        }
        kept.push_back({turnPoint, static_cast<std::int32_t>(turn)});
        // The point right after a turn is not a candidate.
        candidate += 2;
    }
    return kept;
}

void AppendSegment(std::string& text, const CurveSegment& s)
{
    AppendGeometryContent(text, "%f %f %f %f %f %f c\n",
                          {s.p[1].x, s.p[1].y, s.p[2].x, s.p[2].y, s.p[3].x, s.p[3].y});
}

}  // namespace

std::string BuildInkPath(std::span<const ASFixedPoint> points, int /*borderWidth*/,
                         std::vector<CurveSegment>* segmentsOut)
{
    if (points.empty())
        return {};
    std::string text;
    std::vector<CurveSegment> segments;
    try {
        if (points.size() == 1) {
            const DPoint p = ToDPoint(points[0]);
            segments.emplace_back(p, p, p, p);
        } else if (points.size() == 2) {
            const DPoint p0 = ToDPoint(points[0]), p1 = ToDPoint(points[1]);
            CurveSegment s;
            // An end without a neighbour beyond it passes itself as the neighbour.
            s.SetSmooth(p0, p0, p1, p1, 0.5);
            s.firstIndex = 0;
            s.lastIndex = 1;
            segments.push_back(s);
        } else {
            const std::vector<KeptPoint> q = Thin(points, TurningPoints(points));
            const std::size_t count = q.size();
            if (count < 2)
                return {};
            std::int32_t source = 0;
            for (std::size_t m = 0; m + 1 < count; ++m) {
                CurveSegment s;
                // Two kept points must be handled before the m == 0 case, which reads q[2].
                if (count == 2)
                    s.SetSmooth(q[0].at, q[0].at, q[1].at, q[1].at, 0.5);
                else if (m == 0)
                    s.SetSmooth(q[0].at, q[0].at, q[1].at, q[2].at, 0.5);
                else if (m == count - 2)
                    s.SetSmooth(q[count - 3].at, q[count - 2].at, q[count - 1].at, q[count - 1].at, 0.5);
                else
                    s.SetSmooth(q[m - 1].at, q[m].at, q[m + 1].at, q[m + 2].at, 0.5);
                // Each segment starts at the source index where the previous one ended, so kept
                // sources 0, 2, 3 give the tags 0-2 and 2-3.
                s.firstIndex = source;
                source = q[m + 1].source;
                s.lastIndex = source;
                segments.push_back(s);
            }
        }
        AppendGeometryContent(text, "%f %f m\n", {segments[0].p[0].x, segments[0].p[0].y});
        for (const CurveSegment& s : segments)
            AppendSegment(text, s);
    } catch (const CVqException&) {
        // A coordinate that cannot be written discards the whole path, and segmentsOut stays as it
        // was.
        return {};
    }
    if (segmentsOut)
        segmentsOut->insert(segmentsOut->end(), segments.begin(), segments.end());
    return text;
}

}  // namespace vq::appearance
