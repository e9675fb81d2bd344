#include "plugins/V5Annots/PencilEraser.h"

#include <cmath>
#include <span>

#include "Libraries/AnnotAppearance/InkPath.h"
#include "core/hft/VqHFTCall.h"
#include "plugins/Shared/PlugInShell.h"
#include "plugins/V5Annots/AnnotCommon.h"
#include "plugins/V5Annots/AnnotsNumbers.h"
#include "plugins/V5Annots/AnnotsPlugIn.h"
#include "plugins/V5Annots/AnnotsStrings.h"
#include "plugins/V5Annots/CommentOps.h"
#include "plugins/V5Annots/PencilTool.h"

namespace v5annots {

namespace {

using namespace vq::hft;

using plugshell::Atom;

// A point is taken when the pointer comes this near (page units).
constexpr double kEraseReach = 10;
// The marks whiten every other pixel of the ink under them: merging the
// inverse of the ink's colour into pixels of that colour gives white.
constexpr ASUns32 kMarkColour = 0xFFFFFF;
// Flattened marks follow their curve to within this many pixels a piece.
constexpr double kMarkPieceLength = 6;

bool IsCosNumber(CosObj obj)
{
    const CosType type = VqCosObjGetType(obj);
    return type == CosInteger || type == CosFixed;
}

void MarkInner(EraserStroke& stroke, const CurveSegment& s)
{
    for (std::int32_t j = s.firstIndex + 1; j < s.lastIndex; ++j)
        stroke.points[static_cast<std::size_t>(j)].erased = true;
}

void RemoveNumbers(CosObj array, ASInt32 from, ASInt32 count)
{
    for (ASInt32 i = 0; i < count; ++i)
        VqCosArrayRemoveNth(array, from);
}

// Cuts the marked runs out of stroke k of list, from its end backwards.
void CutStroke(CosObj list, ASInt32 k, const EraserStroke& marks)
{
    const CosObj stroke = VqCosArrayGet(list, k);
    const CosDoc cos = VqCosObjGetDoc(list);
    ASInt32 n = VqCosArrayLength(stroke) / 2;
    // The marks are of the stroke as it was read at the start of the sweep.
    if (n != static_cast<ASInt32>(marks.points.size()))
        return;
    for (ASInt32 b = n - 1; b >= 0;) {
        if (!marks.points[static_cast<std::size_t>(b)].erased) {
            --b;
            continue;
        }
        ASInt32 d = b;
        while (d > 0 && marks.points[static_cast<std::size_t>(d - 1)].erased)
            --d;
        if (d == 0) {
            RemoveNumbers(stroke, 0, 2 * (b + 1));
        } else if (b == n - 1) {
            RemoveNumbers(stroke, 2 * d, 2 * (b - d + 1));
        } else {
            // The points after the run become a stroke of their own, the
            // last of the list.
            const ASInt32 from = 2 * (b + 1);
            const ASInt32 length = VqCosArrayLength(stroke);
            const CosObj rest = VqCosNewArray(cos, 0, length - from);
            for (ASInt32 i = from; i < length; ++i)
                VqCosArrayPut(rest, i - from, VqCosNewFixed(cos, 0, VqCosFixedValue(VqCosArrayGet(stroke, i))));
            RemoveNumbers(stroke, from, length - from);
            if (VqCosArrayLength(rest) > 2)
                VqCosArrayPut(list, VqCosArrayLength(list), rest);
            RemoveNumbers(stroke, 2 * d, 2 * (b - d + 1));
        }
        n = VqCosArrayLength(stroke) / 2;
        b = d - 1;
    }
    if (VqCosArrayLength(stroke) <= 2)
        VqCosArrayRemoveNth(list, k);
}

// A copy of list's numbers with the record's marks cut out; the drawing
// itself stays as it was, so an undo step can hold both.
CosObj CutCopy(CosObj list, const EraserRecord& record)
{
    const CosObj copy = CopyInkList(list);
    for (auto k = static_cast<ASInt32>(record.strokes.size()) - 1; k >= 0; --k)
        CutStroke(copy, k, record.strokes[static_cast<std::size_t>(k)]);
    return copy;
}

bool AnyMarked(const EraserRecord& record)
{
    for (const EraserStroke& stroke : record.strokes)
        for (const EraserPoint& p : stroke.points)
            if (p.erased)
                return true;
    return false;
}

struct Sweep {
    AVPageView view;
    std::vector<EraserRecord>* records;
    ASInt32 lastX, lastY;
    bool failed = false;
};

// The marked curve over the view, in the annotation's pen width.
void DrawMarks(const EraserRecord& record, const std::vector<DPoint>& q)
{
    std::vector<DPoint> device;
    device.reserve(q.size());
    for (const DPoint& p : q) {
        const ASFixedPoint fixed{FloatToFixed(p.x), FloatToFixed(p.y)};
        ASInt32 x = 0, y = 0;
        VqAVPageViewPointToDevice(record.view, &fixed, &x, &y);
        device.emplace_back(x, y);
    }
    std::vector<DPoint> flat;
    for (std::size_t i = 0; i + 3 < device.size(); i += 3) {
        std::vector<DPoint> piece;
        CurveSegment(device[i], device[i + 1], device[i + 2], device[i + 3]).Flatten(kMarkPieceLength, piece);
        flat.insert(flat.end(), piece.begin() + (flat.empty() ? 0 : 1), piece.end());
    }
    std::vector<ASInt32> points;
    for (const DPoint& p : flat) {
        points.push_back(static_cast<ASInt32>(std::lround(p.x)));
        points.push_back(static_cast<ASInt32>(std::lround(p.y)));
    }
    if (points.empty())
        return;
    VqAVPageViewDrawPolyline(record.view, points.data(), static_cast<ASInt32>(points.size() / 2),
                             ViewPenWidth(record.view, record.width), kMarkColour, kAVPolylineStippled);
}

void EraseAt(Sweep& sweep, ASInt32 x, ASInt32 y)
{
    if (sweep.failed)
        return;
    try {
        ASFixedPoint p{};
        VqAVPageViewDevicePointToPage(sweep.view, x, y, &p);
        const DPoint at = ToDPoint(p);
        for (EraserRecord& record : *sweep.records) {
            const std::vector<DPoint> q = EraseNear(record, at);
            if (!q.empty())
                DrawMarks(record, q);
        }
    } catch (const CVqException&) {
        sweep.failed = true;
    }
}

void TrackSweep(ASInt32 x, ASInt32 y, void* data)
{
    auto& sweep = *static_cast<Sweep*>(data);
    if (x == sweep.lastX && y == sweep.lastY)
        return;
    sweep.lastX = x;
    sweep.lastY = y;
    EraseAt(sweep, x, y);
}

}  // namespace

bool PrepareEraserRecord(EraserRecord& record)
{
    try {
        const CosObj annot = record.annot;
        const CosObj bs = VqCosDictGet(annot, Atom("BS"));
        // W is read as the border reader reads it: a real is rounded to the
        // nearest whole unit (1.5 is 2).
        if (VqCosObjGetType(bs) == CosDict && VqCosDictKnown(bs, Atom("W"))) {
            const CosObj w = VqCosDictGet(bs, Atom("W"));
            if (IsCosNumber(w))
                record.width = VqCosIntegerValue(w);
        }
        const CosObj list = VqCosDictGet(annot, Atom("InkList"));
        if (VqCosObjGetType(list) != CosArray)
            return false;
        const ASInt32 count = VqCosArrayLength(list);
        record.strokes.clear();
        for (ASInt32 k = 0; k < count; ++k) {
            const CosObj numbers = VqCosArrayGet(list, k);
            if (VqCosObjGetType(numbers) != CosArray || VqCosArrayLength(numbers) % 2 != 0)
                return false;
            std::vector<ASFixedPoint> points;
            for (ASInt32 i = 0; i + 1 < VqCosArrayLength(numbers); i += 2) {
                const CosObj x = VqCosArrayGet(numbers, i);
                const CosObj y = VqCosArrayGet(numbers, i + 1);
                if (!IsCosNumber(x) || !IsCosNumber(y))
                    return false;
                points.push_back(ASFixedPoint{VqCosFixedValue(x), VqCosFixedValue(y)});
            }
            EraserStroke stroke;
            for (const ASFixedPoint& p : points)
                stroke.points.push_back(EraserPoint{ToDPoint(p), 0, false});
            BuildInkPath(std::span<const ASFixedPoint>(points), record.width, &stroke.segments);
            if (!points.empty() && stroke.segments.empty())
                return false;
            for (std::size_t s = 0; s < stroke.segments.size(); ++s) {
                const CurveSegment& seg = stroke.segments[s];
                for (std::int32_t j = seg.firstIndex; j <= seg.lastIndex; ++j) {
                    if (j < 0 || static_cast<std::size_t>(j) >= stroke.points.size())
                        return false;
                    stroke.points[static_cast<std::size_t>(j)].segment = s;
                }
            }
            record.strokes.push_back(std::move(stroke));
        }
        return true;
    } catch (const CVqException&) {
        return false;
    }
}

std::vector<DPoint> EraseNear(EraserRecord& record, DPoint at)
{
    EraserStroke* hitStroke = nullptr;
    std::size_t hit = 0;
    double best = kEraseReach;
    for (EraserStroke& stroke : record.strokes) {
        for (std::size_t j = 0; j < stroke.points.size(); ++j) {
            const EraserPoint& p = stroke.points[j];
            if (p.erased)
                continue;
            const double d = Distance(p.at, at);
            if (d < best) {
                best = d;
                hitStroke = &stroke;
                hit = j;
            }
        }
    }
    std::vector<DPoint> q;
    if (!hitStroke)
        return q;
    EraserStroke& stroke = *hitStroke;
    stroke.points[hit].erased = true;
    const std::size_t s = stroke.points[hit].segment;
    const CurveSegment& segment = stroke.segments[s];
    const auto index = static_cast<std::int32_t>(hit);
    if (index == segment.firstIndex && s > 0) {
        const CurveSegment& previous = stroke.segments[s - 1];
        MarkInner(stroke, previous);
        q.assign(std::begin(previous.p), std::end(previous.p));
    }
    MarkInner(stroke, segment);
    if (q.empty())
        q.push_back(segment.p[0]);
    q.insert(q.end(), segment.p + 1, segment.p + 4);
    if (index == segment.lastIndex && s + 1 < stroke.segments.size()) {
        const CurveSegment& next = stroke.segments[s + 1];
        MarkInner(stroke, next);
        q.insert(q.end(), next.p + 1, next.p + 4);
    }
    return q;
}

bool ApplyEraserMarks(const EraserRecord& record, bool* group)
{
    // A drawing the sweep did not reach stays as it is, date and all.
    if (!AnyMarked(record))
        return false;
    const CosObj annot = record.annot;
    const ASAtom key = Atom("InkList");
    const CosObj cut = CutCopy(VqCosDictGet(annot, key), record);
    // A drawing this sweep empties goes off the page as it was drawn, so
    // undo brings it back whole.
    if (VqCosArrayLength(cut) == 0)
        return RemoveAnnotAsUndoStep(VqAVPageViewGetPage(record.view), annot, group);
    // The cut strokes replace the old ones, which the undo step keeps.
    ChangeCommentAsUndoStep(annot, AnnotsString(kStrDelete), group, [&] {
        VqPDAnnotNotifyWillChange(annot, key);
        VqCosDictPut(annot, key, cut);
        VqPDAnnotNotifyDidChange(annot, key, 0);
    });
    return false;
}

ASBool EraserToolClick(AVTool, AVPageView view, ASInt32 x, ASInt32 y, ASInt16, ASInt16)
{
    std::vector<EraserRecord> records;
    try {
        const PDPage page = VqAVPageViewGetPage(view);
        const ASAtom ink = Atom("Ink");
        const ASInt32 count = VqPDPageGetNumAnnots(page);
        for (ASInt32 i = 0; i < count; ++i) {
            const CosObj annot = VqPDPageGetAnnot(page, i);
            // A locked drawing, or one of a document that may not be
            // annotated, is not the eraser's to change.
            if (!VqPDAnnotIsValid(annot) || VqPDAnnotGetSubtype(annot) != ink || !AnnotIsEditable(annot))
                continue;
            EraserRecord record;
            record.view = view;
            record.annot = annot;
            if (PrepareEraserRecord(record))
                records.push_back(std::move(record));
        }
    } catch (const CVqException&) {
        return 0;
    }
    Sweep sweep{view, &records, x, y};
    EraseAt(sweep, x, y);
    try {
        VqAVPageViewTrackMouse(view, &TrackSweep, &sweep);
    } catch (const CVqException&) {
    }
    try {
        // One undo step for the sweep, whatever it cut or removed.
        bool group = false;
        for (auto it = records.rbegin(); it != records.rend(); ++it)
            ApplyEraserMarks(*it, &group);
    } catch (const CVqException&) {
        // The annotations already cut keep their changes.
    }
    return 1;
}

ASBool EraserToolRightClick(AVTool tool, AVPageView view, ASInt32 x, ASInt32 y, ASInt16 modifiers, ASInt16 count)
{
    return RightClickWithToolMenu(tool, view, x, y, modifiers, count, Globals().eraserMenu);
}

}  // namespace v5annots
