#include "host/viewer/PageViewTracking.h"

#include <algorithm>
#include <cstdlib>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {

using Wide = std::int64_t;

// Device coordinates far outside the window are held at the edge of the
// range rather than wrapped.
ASInt32 Clamp32(Wide v)
{
    return static_cast<ASInt32>(
        std::clamp<Wide>(v, std::numeric_limits<ASInt32>::min(), std::numeric_limits<ASInt32>::max()));
}

// A rectangle moved whole back inside bounds: left edge first, then right,
// top and bottom, so one wider than the bounds ends at their right.
AVDevRect PushInside(const AVDevRect& start, Wide dx, Wide dy, const AVDevRect& bounds)
{
    Wide l = start.left + dx, r = start.right + dx, t = start.top + dy, b = start.bottom + dy;
    if (l < bounds.left) {
        r += bounds.left - l;
        l = bounds.left;
    }
    if (r > bounds.right) {
        l -= r - bounds.right;
        r = bounds.right;
    }
    if (t < bounds.top) {
        b += bounds.top - t;
        t = bounds.top;
    }
    if (b > bounds.bottom) {
        t -= b - bounds.bottom;
        b = bounds.bottom;
    }
    return {Clamp32(l), Clamp32(t), Clamp32(r), Clamp32(b)};
}

// The height of width at start's proportions, truncated toward zero; start
// without width or height keeps its own height (there is no proportion to
// keep, and dividing by it would be no number).
Wide SnappedHeight(const AVDevRect& start, Wide width)
{
    const Wide w = std::abs(static_cast<Wide>(start.right) - start.left);
    const Wide h = std::abs(static_cast<Wide>(start.bottom) - start.top);
    if (w == 0 || h == 0)
        return h;
    return static_cast<Wide>(std::trunc(static_cast<double>(width) * static_cast<double>(h) / static_cast<double>(w)));
}

double Points(ASFixed value) { return value / 65536.0; }

}  // namespace

ASUns16 TranslateViewKey(ASInt32 virtualKey)
{
    struct Row {
        ASInt32 key;
        ASUns16 code;
    };
    static constexpr Row kKeys[] = {
        {kVKTab, kAVKeyTab},       {kVKReturn, kAVKeyReturn},     {kVKAlt, kAVKeyAlt},
        {kVKEscape, kAVKeyEscape}, {kVKPageUp, kAVKeyPageUp},     {kVKPageDown, kAVKeyPageDown},
        {kVKEnd, kAVKeyEnd},       {kVKHome, kAVKeyHome},         {kVKLeft, kAVKeyLeft},
        {kVKUp, kAVKeyUp},         {kVKRight, kAVKeyRight},       {kVKDown, kAVKeyDown},
        {kVKDelete, kAVKeyDelete}, {kVKHelp, kAVKeyHelp},
    };
    for (const Row& row : kKeys)
        if (row.key == virtualKey)
            return row.code;
    return 0;
}

int ClickCounter::Press(bool doubleClick, long long time, int x, int y, long long interval, int slop)
{
    if (doubleClick) {
        mAfterDouble = true;
        mTime = time;
        mX = x;
        mY = y;
        return 2;
    }
    const bool third = mAfterDouble && time >= mTime && time - mTime <= interval && std::abs(x - mX) <= slop &&
                       std::abs(y - mY) <= slop;
    mAfterDouble = false;
    return third ? 3 : 1;
}

AVDevRect NormaliseRect(const AVDevRect& r)
{
    return {std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right), std::max(r.top, r.bottom)};
}

AVDevRect DragRectStep(const AVDevRect& start, ASInt32 kind, ASInt32 dx, ASInt32 dy, const AVDevRect& bounds)
{
    if (kind == kAVDragMove)
        return NormaliseRect(PushInside(start, dx, dy, bounds));
    Wide l = start.left, t = start.top, r = start.right, b = start.bottom;
    switch (kind) {
    case kAVDragTopLeft: l += dx; t += dy; break;
    case kAVDragTopRight: r += dx; t += dy; break;
    case kAVDragBottomRight: r += dx; b += dy; break;
    case kAVDragBottomLeft: l += dx; b += dy; break;
    case kAVDragTop: t += dy; break;
    case kAVDragRight: r += dx; break;
    case kAVDragBottom: b += dy; break;
    case kAVDragLeft: l += dx; break;
    default: return NormaliseRect(start);
    }
    l = std::max<Wide>(l, bounds.left);
    t = std::max<Wide>(t, bounds.top);
    r = std::min<Wide>(r, bounds.right);
    b = std::min<Wide>(b, bounds.bottom);
    return NormaliseRect({Clamp32(l), Clamp32(t), Clamp32(r), Clamp32(b)});
}

AVDevRect SnappedRectStep(const AVDevRect& start, ASInt32 handle, ASInt32 dx, ASInt32 dy, ASInt32 pointerY,
                          const AVDevRect& bounds)
{
    if (handle == kAVDragMove)
        return NormaliseRect(PushInside(start, dx, dy, bounds));
    if (handle < kAVDragTopLeft || handle > kAVDragBottomLeft)
        return NormaliseRect(start);
    Wide l = start.left, t = start.top, r = start.right, b = start.bottom;
    const bool movesLeft = handle == kAVDragTopLeft || handle == kAVDragBottomLeft;
    if (movesLeft) {
        l = std::max<Wide>(l + dx, bounds.left);
        r = std::min<Wide>(r, bounds.right);
    } else {
        r = std::min<Wide>(r + dx, bounds.right);
        if (start.left < bounds.left)
            l = bounds.left;
    }
    const Wide height = SnappedHeight(start, r - l);
    if (handle == kAVDragTopLeft || handle == kAVDragTopRight)
        t = pointerY > start.bottom ? b + height : b - height;
    else
        b = pointerY > start.top ? t + height : t - height;
    return NormaliseRect({Clamp32(l), Clamp32(t), Clamp32(r), Clamp32(b)});
}

vq::ui::OverlayShape DragFrameShape(const AVDevRect& rect)
{
    const AVDevRect r = NormaliseRect(rect);
    vq::ui::OverlayShape shape;
    shape.kind = vq::ui::OverlayKind::InvertedRegion;
    // Four strips whose union is the frame, each pixel once.
    const int l = r.left, t = r.top, rt = std::max(r.right, r.left + 1), bt = std::max(r.bottom, r.top + 1);
    const AVDevRect strips[] = {{l, t, rt, t + 1}, {l, bt - 1, rt, bt}, {l, t + 1, l + 1, bt - 1}, {rt - 1, t + 1, rt, bt - 1}};
    for (const AVDevRect& s : strips) {
        shape.points.push_back({s.left, s.top});
        shape.points.push_back({s.right, s.bottom});
    }
    return shape;
}

AVWordBounds WordBoundsOfQuad(const ASFixedQuad& q)
{
    return {Points(std::min(q.tl.h, q.bl.h)), Points(std::max(q.tl.v, q.tr.v)), Points(std::max(q.tr.h, q.br.h)),
            Points(std::min(q.bl.v, q.br.v))};
}

namespace {

// Whether a word counts for a drag from (ah, av) to (ch, cv) by where it lies
// against the anchor's and the pointer's lines.
bool CoveredByDrag(const AVWordBounds& w, double ah, double av, double ch, double cv)
{
    const double low = std::min(av, cv), high = std::max(av, cv);
    if (std::max(w.bottom, low) > std::min(w.top, high))
        return false;  // not between the two lines
    const bool onA = av >= w.bottom && av <= w.top;
    const bool onC = cv >= w.bottom && cv <= w.top;
    if (onA && onC) {
        const double width = w.right - w.left, tall = w.top - w.bottom;
        const double moved = std::abs(ah - ch);
        if (moved < width / 3 && moved < tall / 3)
            return false;
        if (ch >= ah && (w.right < ah || ch < w.left + width / 4))
            return false;
        if (ah >= ch && (ah < w.left || w.right < ch))
            return false;
    } else if (onA) {
        if (cv < w.bottom && w.right < ah)
            return false;
        if (cv > w.bottom && ah < w.left)
            return false;
    } else if (onC) {
        if (av < w.bottom && w.right < ch)
            return false;
        if (av > w.bottom && ch < w.left)
            return false;
    }
    return true;
}

double Distance(const AVWordBounds& w, double h, double v)
{
    const double dh = h < w.left ? w.left - h : h > w.right ? h - w.right : 0;
    const double dv = v < w.bottom ? w.bottom - v : v > w.top ? v - w.top : 0;
    return std::hypot(dh, dv);
}

// The word a point of the drag stands at: the nearest word of the point's
// line, else the nearest word of the page; -1 without words.
std::ptrdiff_t WordAt(const std::vector<AVWordBounds>& words, double h, double v)
{
    std::ptrdiff_t best = -1, bestOnLine = -1;
    double distance = 0, distanceOnLine = 0;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const AVWordBounds& w = words[i];
        const double d = Distance(w, h, v);
        if (best < 0 || d < distance) {
            best = static_cast<std::ptrdiff_t>(i);
            distance = d;
        }
        if (v >= w.bottom && v <= w.top && (bestOnLine < 0 || d < distanceOnLine)) {
            bestOnLine = static_cast<std::ptrdiff_t>(i);
            distanceOnLine = d;
        }
    }
    return bestOnLine >= 0 ? bestOnLine : best;
}

}  // namespace

AVTextRun TextRunForDrag(const std::vector<AVWordBounds>& words, const ASFixedPoint& anchor,
                         const ASFixedPoint& current)
{
    const double ah = Points(anchor.h), av = Points(anchor.v);
    const double ch = Points(current.h), cv = Points(current.v);
    // The run goes in reading order (the order of the list) from the word
    // at the anchor to the word at the pointer, so a drag inside one column
    // never takes lines of the column beside it, which lie between the two
    // lines too. Each end word counts only when the drag covers it.
    const std::ptrdiff_t a = WordAt(words, ah, av);
    const std::ptrdiff_t c = WordAt(words, ch, cv);
    if (a < 0 || c < 0)
        return {};
    std::ptrdiff_t first = std::min(a, c), last = std::max(a, c);
    if (!CoveredByDrag(words[static_cast<std::size_t>(first)], ah, av, ch, cv))
        ++first;
    if (last >= first && !CoveredByDrag(words[static_cast<std::size_t>(last)], ah, av, ch, cv))
        --last;
    if (last < first)
        return {};
    return {static_cast<ASInt32>(first), static_cast<ASInt32>(last - first + 1)};
}
