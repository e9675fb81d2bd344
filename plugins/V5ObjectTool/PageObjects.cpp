/*
 * Reads a page's content into a flat list of images, paths and text lines, and edits the content
 * through those entries. A build releases the old list, acquires the page, walks the content tree,
 * then folds raised runs into their lines. What a form draws carries a shared placement that maps
 * the form's space to the page; edits convert page steps through it and write the enclosing forms
 * again. Text lines name their runs by index, so each removal has to renumber the refs held by the
 * whole list.
 */
#include "plugins/V5ObjectTool/PageObjects.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <unordered_map>
#include <unordered_set>

#include "core/hft/VqHFTCall.h"
#include "platform/sys/VqSysText.h"
#include "plugins/Shared/PlugInShell.h"
#include "plugins/V5ObjectTool/FontText.h"
#include "plugins/V5ObjectTool/ObjectToolPlugIn.h"
#include "plugins/V5ObjectTool/TextEdit.h"

namespace v5objtool {

namespace {

using namespace vq::hft;

// Element types of the content layer that the list reads.
enum : ASInt32 {
    kContentElem = 0,
    kTextElem = 1,
    kPathElem = 2,
    kImageElem = 3,
    kFormElem = 4,
    kPlaceElem = 11,
    kContainerElem = 12,
    kGroupElem = 17,
    kBeginContainerElem = 19,
    kEndContainerElem = 20,
    kBeginGroupElem = 21,
    kEndGroupElem = 22,
};

// Forms inside forms deeper than this are not walked: a form that draws
// itself would otherwise never end.
constexpr int kMaxNestedContents = 32;

// When set, this writer takes the text of copied lines in place of the system clipboard; null
// sends it to the system writer below.
TextClipboardWriter gTextClipboardWriter = nullptr;
ClipboardTextReader gSystemClipboardReader = nullptr;
TextClipboardWriter gSystemClipboardWriter = nullptr;

PDEObject AsObject(const void* p) { return reinterpret_cast<PDEObject>(const_cast<void*>(p)); }

// a + b without leaving the fixed-point range.
ASFixed AddFixed(ASFixed a, ASFixed b)
{
    // Added in 64 bits, since the sum of two large 32-bit values would overflow before it could be
    // clamped.
    const long long sum = static_cast<long long>(a) + b;
    return static_cast<ASFixed>(std::clamp<long long>(sum, std::numeric_limits<ASFixed>::min(),
                                                      std::numeric_limits<ASFixed>::max()));
}

// The element's index in content by identity; -1 when it is not there.
ASInt32 IndexInContent(PDEContent content, PDEElement element)
{
    // Handles are compared, not what they draw, so two equal-looking elements are told apart. The
    // index holds only until the content next changes.
    const ASInt32 count = VqPDEContentGetNumElems(content);
    for (ASInt32 i = 0; i < count; ++i)
        if (VqPDEContentGetElem(content, i) == element)
            return i;
    return -1;
}

// While a list is built: its text lines by baseline, in the order they
// were made, so that a page of many lines does not search every line for
// each run.
using LineIndex = std::unordered_map<ASFixed, std::vector<CVqPageObject*>>;

// A run's advance along its baseline in page units, from its quad: x, or y
// for vertical text, low end first.
std::pair<ASFixed, ASFixed> RunSpan(const ASFixedQuad& q, const Placement* place, bool vertical)
{
    // Only the bottom corners count, as the baseline runs along them. Both go through the
    // placement before the low end is picked, because a form that mirrors its content swaps which
    // end comes first.
    double x0 = ToDouble(q.bl.h), y0 = ToDouble(q.bl.v), x1 = ToDouble(q.br.h), y1 = ToDouble(q.br.v);
    if (place) {
        place->toPage.Apply(x0, y0, &x0, &y0);
        place->toPage.Apply(x1, y1, &x1, &y1);
    }
    const double a = vertical ? y0 : x0, b = vertical ? y1 : x1;
    return {ToFixed(std::min(a, b)), ToFixed(std::max(a, b))};
}

// The box around a quad, as the core gives a run's box.
ASFixedRect BoxOfQuad(const ASFixedQuad& q)
{
    // The members stand in the order left, top, right, bottom. Taking extremes over all four
    // corners keeps the box right for a rotated run, whose bl corner need not be the lowest or
    // leftmost.
    return {std::min({q.tl.h, q.tr.h, q.bl.h, q.br.h}), std::max({q.tl.v, q.tr.v, q.bl.v, q.br.v}),
            std::max({q.tl.h, q.tr.h, q.bl.h, q.br.h}), std::min({q.tl.v, q.tr.v, q.bl.v, q.br.v})};
}

// Whether a run with this span and size stands with the line: runs that
// touch or stand a word gap apart do; a gap of more than an em does not,
// which is what parts columns (an em is above the widest word gap of
// justified text and below any gutter; 1.5 spaces stay below it for any
// font whose space is under two thirds of an em).
bool JoinsLine(const CVqPageObject& line, std::pair<ASFixed, ASFixed> span, double em)
{
    // Overlapping spans give a negative gap and so join. With a line from 100 to 200 and an em of
    // 12, a run starting at 210 leaves a gap of 10 and joins, while one starting at 215 leaves 15
    // and starts a new line.
    const double gap = std::max(ToDouble(line.spanLo) - ToDouble(span.second),
                                ToDouble(span.first) - ToDouble(line.spanHi));
    return gap <= std::max(em, line.em);
}

// The run joins the first text line on its baseline that it stands with,
// or starts one. An index (may be null) must name the lines of each
// baseline the list holds, in list order.
void AddRun(PageObjectList& list, PDEText text, ASInt32 run, PDEContent parent, const PlacementRef& place,
            LineIndex* index)
{
    ASFixedMatrix m{};
    VqPDETextGetTextMatrix(text, kPDETextRun, run, &m);
    // One quad gives both the box and the span: measuring a run is most of
    // the list's work on a page of text.
    ASFixedQuad q{};
    VqPDETextGetQuad(text, kPDETextRun, run, &q);
    ASFixedRect b = BoxOfQuad(q);
    // Matrix and box are taken to the page here, so that runs drawn by a form and runs of the page
    // itself can share a line.
    if (place) {
        m = DMatrix::Of(m).Then(place->toPage).Fixed();
        b = PlacedRect(place.get(), b);
    }
    // Text turned a quarter has no a and d; its baseline is then a fixed x, so h is the key and
    // the span runs along y. The key is compared exactly, without tolerance.
    const bool vertical = m.a == 0 && m.d == 0;
    const ASFixed key = vertical ? m.h : m.v;
    const auto span = RunSpan(q, place.get(), vertical);
    // The length of the matrix's second column of steps (c, d) is the em on the page, whatever the
    // rotation.
    const double em = std::hypot(ToDouble(m.c), ToDouble(m.d));
    const TextRunRef ref{b, parent, text, run, place};
    CVqPageObject* line = nullptr;
    // Both searches take the first fitting line in list order, so a run gives the same result with
    // or without an index. Two lines already made are not merged when a later run bridges them.
    if (index) {
        if (const auto it = index->find(key); it != index->end())
            for (CVqPageObject* candidate : it->second)
                if (JoinsLine(*candidate, span, em)) {
                    line = candidate;
                    break;
                }
    } else {
        for (auto& entry : list.entries)
            if (entry->kind == kTextLine && entry->baseline == key && JoinsLine(*entry, span, em)) {
                line = entry.get();
                break;
            }
    }
    if (line) {
        // A line made from a bare position starts without a run list, so its first run creates
        // one.
        if (!line->runs)
            line->runs = std::make_unique<std::vector<TextRunRef>>();
        line->runs->push_back(ref);
        line->box.left = std::min(line->box.left, b.left);
        line->box.right = std::max(line->box.right, b.right);
        line->box.top = std::max(line->box.top, b.top);
        line->box.bottom = std::min(line->box.bottom, b.bottom);
        line->spanLo = std::min(line->spanLo, span.first);
        line->spanHi = std::max(line->spanHi, span.second);
        // The largest em is kept, which also widens the gap that later runs may leave and still
        // join.
        line->em = std::max(line->em, em);
        return;
    }
    auto made = std::make_unique<CVqPageObject>();
    made->kind = kTextLine;
    made->baseline = key;
    made->textMatrix = m;
    made->box = b;
    made->spanLo = span.first;
    made->spanHi = span.second;
    made->em = em;
    made->runs = std::make_unique<std::vector<TextRunRef>>(1, ref);
    // The index keeps a plain pointer, which stays valid when the entries vector grows because the
    // object itself lives on the heap.
    if (index)
        (*index)[key].push_back(made.get());
    list.entries.push_back(std::move(made));
}

// Runs set smaller and raised or lowered beside a line (a superscript or
// subscript: a baseline of their own within half the line's em of its,
// touching it along the baseline) are the line's: they join it where they
// stand along it, so an edit of the line moves them with the rest of it.
void JoinRaisedRuns(PageObjectList& list)
{
    std::vector<CVqPageObject*> lines;
    double widest = 0;
    for (auto& e : list.entries) {
        const ASFixedMatrix& m = e->textMatrix;
        // Only upright, unslanted lines take part: with a positive and b and c zero, baselines
        // differ in y alone and can be compared as plain numbers.
        if (e->kind == kTextLine && e->runs && !e->runs->empty() && m.a > 0 && m.b == 0 && m.c == 0) {
            lines.push_back(e.get());
            widest = std::max(widest, e->em);
        }
    }
    if (lines.size() < 2)
        return;
    // Sorted by baseline so that each small line looks only at neighbours within reach, not at the
    // whole page.
    std::sort(lines.begin(), lines.end(),
              [](const CVqPageObject* a, const CVqPageObject* b) { return a->baseline < b->baseline; });
    std::unordered_set<const CVqPageObject*> joined;
    for (CVqPageObject* rider : lines) {
        if (joined.count(rider))
            continue;
        const double key = ToDouble(rider->baseline);
        // Half the widest em on the page bounds the search; the exact test against each line's own
        // em follows below.
        const auto from = std::lower_bound(lines.begin(), lines.end(), ToFixed(key - widest / 2),
                                           [](const CVqPageObject* l, ASFixed v) { return l->baseline < v; });
        CVqPageObject* best = nullptr;
        double bestShift = 0;
        for (auto it = from; it != lines.end() && ToDouble((*it)->baseline) <= key + widest / 2; ++it) {
            CVqPageObject* line = *it;
            // The smaller line must be under nine tenths of the other's size, so two lines of
            // equal size never absorb each other. A line already absorbed is no target, as its
            // runs have moved on.
            if (line == rider || joined.count(line) || !(rider->em < line->em * 0.9))
                continue;
            const double shift = std::abs(ToDouble(line->baseline) - key);
            const double gap = std::max(ToDouble(line->spanLo) - ToDouble(rider->spanHi),
                                        ToDouble(rider->spanLo) - ToDouble(line->spanHi));
            // For a line with an em of 12, an 8-unit run raised by 4 and starting 1 after the
            // line's end passes: 4 and 1 are both within 6. Raised by 7 it would stay a line of
            // its own.
            if (shift == 0 || shift > line->em / 2 || gap > line->em / 2)
                continue;
            // Between two lines that both fit, the nearer baseline wins; on a tie the one met
            // first stays.
            if (!best || shift < bestShift) {
                best = line;
                bestShift = shift;
            }
        }
        if (!best)
            continue;
        for (const TextRunRef& run : *rider->runs) {
            // The run goes before the first run whose left edge lies further right. With runs at
            // 10, 50 and 90, one at 60 lands between the last two, so text is read in the order it
            // is seen.
            const auto at = std::find_if(best->runs->begin(), best->runs->end(),
                                         [&](const TextRunRef& r) { return r.box.left > run.box.left; });
            best->runs->insert(at, run);
        }
        best->box.left = std::min(best->box.left, rider->box.left);
        best->box.right = std::max(best->box.right, rider->box.right);
        best->box.top = std::max(best->box.top, rider->box.top);
        best->box.bottom = std::min(best->box.bottom, rider->box.bottom);
        best->spanLo = std::min(best->spanLo, rider->spanLo);
        best->spanHi = std::max(best->spanHi, rider->spanHi);
        // Absorbed lines are only marked here, since lines still points at them; their entries are
        // destroyed after the loop.
        joined.insert(rider);
    }
    if (joined.empty())
        return;
    // This destroys entries, so a pointer to a line taken before this call may no longer be valid
    // after it.
    list.entries.erase(std::remove_if(list.entries.begin(), list.entries.end(),
                                      [&](const std::unique_ptr<CVqPageObject>& e) { return joined.count(e.get()) != 0; }),
                       list.entries.end());
}

void AddTextRunsTo(PageObjectList& list, PDEText text, PDEContent parent, const PlacementRef& place,
                   LineIndex* index)
{
    const ASInt32 count = VqPDETextGetNumRuns(text);
    for (ASInt32 i = 0; i < count; ++i)
        AddRun(list, text, i, parent, place, index);
}

// The matrix from a form's content to the content that draws it: the
// form's own Matrix, then the matrix it is drawn with.
DMatrix FormToParent(PDEForm form)
{
    DMatrix formMatrix;
    CosObj stream{};
    if (VqPDEFormGetCosObj(form, &stream) && VqCosObjGetType(stream) == CosStream) {
        const CosObj array = VqCosDictGet(VqCosStreamDict(stream), plugshell::Atom("Matrix"));
        if (VqCosObjGetType(array) == CosArray && VqCosArrayLength(array) == 6) {
            // The six numbers are used only when each one is an integer or a fixed number. A
            // single odd value drops the whole array, so the matrix never mixes read values with
            // default ones.
            double v[6];
            bool numbers = true;
            for (ASInt32 i = 0; i < 6 && numbers; ++i) {
                const CosObj n = VqCosArrayGet(array, i);
                const CosType t = VqCosObjGetType(n);
                numbers = t == CosInteger || t == CosFixed;
                if (numbers)
                    v[i] = t == CosInteger ? VqCosIntegerValue(n) : ToDouble(VqCosFixedValue(n));
            }
            if (numbers)
                formMatrix = DMatrix{v[0], v[1], v[2], v[3], v[4], v[5]};
        }
    }
    ASFixedMatrix drawn{};
    // The drawing matrix belongs to this one use of the form, whereas the array read above is part
    // of the form's own stream.
    VqPDEElementGetMatrix(reinterpret_cast<PDEElement>(form), &drawn);
    return formMatrix.Then(DMatrix::Of(drawn));
}

// The placement of a form's content: its matrix to the content that
// draws it, then where that content stands.
PlacementRef PlaceForm(PDEForm form, const PlacementRef& outer)
{
    auto place = std::make_shared<Placement>();
    place->toPage = FormToParent(form);
    // The list runs from the innermost form outwards. Other code relies on that: the front is the
    // form holding the element, and writing in this order puts inner changes in before the forms
    // around them are written.
    place->forms.push_back(form);
    if (outer) {
        place->toPage = place->toPage.Then(outer->toPage);
        place->forms.insert(place->forms.end(), outer->forms.begin(), outer->forms.end());
    }
    return place;
}

// Adds entries for what one object draws, in drawing order, calling itself for nested contents. A
// content passes itself as parent to its elements, a form extends the placement, and a container
// keeps the placement it was given. Types without a case, groups among them, add no entry.
bool WalkContentTree(PageObjectList& list, LineIndex& index, PDEObject object, PDEContent parent,
                     const PlacementRef& place, int depth)
{
    switch (VqPDEGetType(object)) {
    case kContentElem: {
        // A form and its content each use a level of depth, so the limit of 32 lets contents be
        // walked through sixteen forms nested in one another.
        if (depth > kMaxNestedContents)
            return true;
        const auto content = reinterpret_cast<PDEContent>(object);
        bool whole = true;
        const ASInt32 count = VqPDEContentGetNumElems(content);
        for (ASInt32 i = 0; i < count; ++i)
            whole = WalkContentTree(list, index, AsObject(VqPDEContentGetElem(content, i)), content, place,
                                    depth + 1) &&
                    whole;
        return whole;
    }
    case kTextElem:
        AddTextRunsTo(list, reinterpret_cast<PDEText>(object), parent, place, &index);
        return true;
    case kPathElem:
    case kImageElem: {
        auto entry = std::make_unique<CVqPageObject>();
        entry->kind = VqPDEGetType(object) == kPathElem ? kPathObject : kImageObject;
        entry->element = reinterpret_cast<PDEElement>(object);
        entry->parent = parent;
        // The placement is shared by everything the same form drawing yields; it is null for an
        // element outside forms.
        entry->place = place;
        list.entries.push_back(std::move(entry));
        return true;
    }
    case kFormElem: {
        if (depth > kMaxNestedContents)
            return true;
        const auto form = reinterpret_cast<PDEForm>(object);
        // The null parent is never stored: the content reached next hands itself to its elements
        // as their parent.
        return WalkContentTree(list, index, AsObject(VqPDEFormGetContent(form)), nullptr, PlaceForm(form, place),
                               depth + 1);
    }
    case kContainerElem:
        return WalkContentTree(list, index, AsObject(VqPDEContainerGetContent(reinterpret_cast<PDEContainer>(object))),
                               nullptr, place, depth + 1);
    default:
        return true;
    }
}

// How many elements of content draw something, through containers and
// groups, counting on until more than one; a path that only clips and
// marks of structure draw nothing.
int VisibleElements(PDEContent content, int depth)
{
    if (!content || depth > kMaxNestedContents)
        return 0;
    int shown = 0;
    const ASInt32 count = VqPDEContentGetNumElems(content);
    // Counting stops once two are found, because the caller asks only whether exactly one thing is
    // drawn.
    for (ASInt32 i = 0; i < count && shown < 2; ++i) {
        const PDEElement e = VqPDEContentGetElem(content, i);
        switch (VqPDEGetType(AsObject(e))) {
        case kContainerElem:
            shown += VisibleElements(VqPDEContainerGetContent(reinterpret_cast<PDEContainer>(e)), depth + 1);
            break;
        case kGroupElem:
            shown += VisibleElements(VqPDEGroupGetContent(reinterpret_cast<PDEGroup>(e)), depth + 1);
            break;
        case kTextElem:
            shown += VqPDETextGetNumRuns(reinterpret_cast<PDEText>(e)) > 0 ? 1 : 0;
            break;
        case kPathElem:
            shown += VqPDEPathGetPaintOp(reinterpret_cast<PDEPath>(e)) != 0 ? 1 : 0;
            break;
        case kPlaceElem:
        case kBeginContainerElem:
        case kEndContainerElem:
        case kBeginGroupElem:
        case kEndGroupElem:
            break;
        default:
            // Anything else, such as an image or a nested form, counts as one without a look
            // inside.
            ++shown;
        }
    }
    return shown;
}

// A rectangle through a matrix: the bounds of its corners.
ASFixedRect MappedRect(const DMatrix& m, const ASFixedRect& r)
{
    const Placement place{m, {}};
    return PlacedRect(&place, r);
}

// Grows the box of each form of a placement, innermost first, so that it
// holds box (in the innermost form's content): what a change inside a form
// moved out of its box is never cut. The forms must have been written.
void GrowFormBoxes(const Placement& place, ASFixedRect box)
{
    // On each turn box is in the space of the form at hand, which is the space its BBox is written
    // in.
    for (const PDEForm form : place.forms) {
        CosObj stream{};
        // A form whose stream or BBox cannot be read ends the growth for it and for the forms
        // around it.
        if (!VqPDEFormGetCosObj(form, &stream) || VqCosObjGetType(stream) != CosStream)
            return;
        const CosObj dict = VqCosStreamDict(stream);
        const CosObj array = VqCosDictGet(dict, plugshell::Atom("BBox"));
        double v[4] = {};
        if (VqCosObjGetType(array) != CosArray || VqCosArrayLength(array) != 4)
            return;
        for (ASInt32 i = 0; i < 4; ++i) {
            const CosObj n = VqCosArrayGet(array, i);
            const CosType t = VqCosObjGetType(n);
            if (t != CosInteger && t != CosFixed)
                return;
            v[i] = t == CosInteger ? VqCosIntegerValue(n) : ToDouble(VqCosFixedValue(n));
        }
        // The array may name its corners in either order, so they are sorted before the
        // comparison.
        const double l = std::min(v[0], v[2]), r = std::max(v[0], v[2]);
        const double b = std::min(v[1], v[3]), t = std::max(v[1], v[3]);
        const double nl = std::min(l, ToDouble(box.left)), nr = std::max(r, ToDouble(box.right));
        const double nb = std::min(b, ToDouble(box.bottom)), nt = std::max(t, ToDouble(box.top));
        // The array is replaced only when something sticks out. A BBox of 0 0 100 50 with a box
        // from 90 to 130 across and 10 to 40 up becomes 0 0 130 50; a box that fits leaves the
        // form's dictionary untouched.
        if (nl != l || nr != r || nb != b || nt != t) {
            const CosDoc doc = VqCosObjGetDoc(stream);
            const CosObj grown = VqCosNewArray(doc, 0, 4);
            ASInt32 i = 0;
            for (const double c : {nl, nb, nr, nt})
                VqCosArrayPut(grown, i++, VqCosNewFixed(doc, 0, ToFixed(c)));
            VqCosDictPut(dict, plugshell::Atom("BBox"), grown);
        }
        // What the next form must hold is this same box as seen from the content that draws the
        // current form.
        box = MappedRect(FormToParent(form), box);
    }
}

// A step (dx, dy) on the page as the same step in a placement's space.
std::pair<ASFixed, ASFixed> OwnStep(const Placement* place, ASFixed dx, ASFixed dy)
{
    DMatrix inverse;
    // Outside forms, or when the placement cannot be inverted, the step is used as it is.
    if (!place || !place->toPage.Inverse(&inverse))
        return {dx, dy};
    const double x = ToDouble(dx), y = ToDouble(dy);
    // A step has no position, so the inverse's offsets are left out. In a form shown at twice its
    // size, a page step of 10 becomes 5.
    return {ToFixed(inverse.a * x + inverse.c * y), ToFixed(inverse.b * x + inverse.d * y)};
}

// Writes again each form that holds one of the runs, once.
void WriteRunsForms(const std::vector<TextRunRef>& runs)
{
    std::vector<const Placement*> written;
    // Placements are compared by pointer, which suffices because runs from one drawing of a form
    // share the same one.
    for (const TextRunRef& r : runs)
        if (r.place && std::find(written.begin(), written.end(), r.place.get()) == written.end()) {
            written.push_back(r.place.get());
            WritePlacedForms(r.place.get());
        }
}

// Takes a line's runs out of their texts, last first, and moves the runs
// the list names after each one down. Taken last first, the runs of one
// text mostly come in falling order (the order the list read them): then
// each ref moves once, by the removals below it, rather than the whole list
// being walked for each run of a long line.
void RemoveLineRuns(const std::vector<TextRunRef>& runs)
{
    // Holds, for each text, the index last seen while going backwards; a later index that is not
    // smaller means the order is broken. Raised runs put in by position can cause that.
    std::unordered_map<PDEText, ASInt32> lastOf;
    bool falling = true;
    for (auto r = runs.rbegin(); r != runs.rend() && falling; ++r) {
        const auto [it, added] = lastOf.try_emplace(r->text, r->runIndex);
        if (!added) {
            falling = r->runIndex < it->second;
            it->second = r->runIndex;
        }
    }
    // Out of order, each removal has to be followed by a renumbering at once. When the runs belong
    // to a listed entry, that also corrects the refs this loop has yet to read.
    if (!falling) {
        for (auto r = runs.rbegin(); r != runs.rend(); ++r) {
            VqPDETextRemoveItems(r->text, r->runIndex, 1);
            RenumberRuns(r->text, r->runIndex);
        }
        return;
    }
    // Per text, the indexes removed, falling.
    std::unordered_map<PDEText, std::vector<ASInt32>> removed;
    const auto renumber = [&] {
        for (auto& entry : PageObjects().entries) {
            if (!entry->runs)
                continue;
            for (TextRunRef& ref : *entry->runs) {
                const auto it = removed.find(ref.text);
                if (it == removed.end())
                    continue;
                const std::vector<ASInt32>& gone = it->second;
                // The indexes fall, so everything from the first one below the ref to the end was
                // removed under it. After 6, 5 and 3 are gone, a ref to 7 finds three and becomes
                // 4, and a ref to 4 finds one and becomes 3.
                const auto below = std::upper_bound(gone.begin(), gone.end(), ref.runIndex, std::greater<>());
                ref.runIndex -= static_cast<ASInt32>(gone.end() - below);
            }
        }
    };
    try {
        // Taking out a higher index leaves the lower ones where they are, so the refs can be read
        // unchanged until the whole line is out.
        for (auto r = runs.rbegin(); r != runs.rend(); ++r) {
            VqPDETextRemoveItems(r->text, r->runIndex, 1);
            removed[r->text].push_back(r->runIndex);
        }
    } catch (...) {
        // The runs removed before the failure are really gone, so the list has to follow them
        // before the exception goes on.
        renumber();
        throw;
    }
    renumber();
}

// A copy of an image or path drawn in a form, where and as large as the
// page shows it: written with its clip and state into doc and read back,
// so that it shares nothing with the form, then placed by the form's
// matrices, its clip with it. The caller releases it; raises.
PDEElement PlacedCopy(PDEElement element, const Placement& place, CosDoc doc)
{
    CosObj stream{}, resources{};
    const PDEContent alone = VqPDEContentCreate();
    try {
        // The element is put alone into a content of its own, so the stream written from it draws
        // nothing else.
        VqPDEContentAddElem(alone, kToFront, element);
        VqPDEContentToCosObj(alone, 0, nullptr, 0, doc, nullptr, &stream, &resources);
    } catch (...) {
        plugshell::Quietly([&] { VqPDERelease(AsObject(alone)); });
        throw;
    }
    VqPDERelease(AsObject(alone));
    const PDEContent read = VqPDEContentCreateFromCosObj(&stream, &resources);
    PDEElement copy = nullptr;
    try {
        // The copy counts only if reading back gave exactly one element of the same type;
        // otherwise this raises rather than copying part of it.
        if (VqPDEContentGetNumElems(read) != 1)
            VqASRaiseError(0);
        copy = VqPDEContentGetElem(read, 0);
        if (VqPDEGetType(AsObject(copy)) != VqPDEGetType(AsObject(element)))
            VqASRaiseError(0);
        // Acquired while its content still exists, because that content is released next and the
        // copy has to outlive it. From here on a failure must release the copy as well.
        VqPDEAcquire(AsObject(copy));
    } catch (...) {
        plugshell::Quietly([&] { VqPDERelease(AsObject(read)); });
        throw;
    }
    VqPDERelease(AsObject(read));
    try {
        ASFixedMatrix m{};
        VqPDEElementGetMatrix(copy, &m);
        const ASFixedMatrix onPage = DMatrix::Of(m).Then(place.toPage).Fixed();
        VqPDEElementSetMatrix(copy, &onPage);
        std::vector<const void*> placed;
        // The clip was written in the form's space too, so it needs the same matrix as the element
        // to keep cutting it in the same place.
        if (const PDEClip clip = VqPDEElementGetClip(copy))
            PlaceClip(clip, place.toPage, placed);
    } catch (...) {
        plugshell::Quietly([&] { VqPDERelease(AsObject(copy)); });
        throw;
    }
    return copy;
}

bool WriteTextToClipboard(const std::string& utf8)
{
    if (gTextClipboardWriter)
        return gTextClipboardWriter(utf8);
    return WriteSystemClipboard(utf8);
}

}  // namespace

// Maps all four corners and takes their bounds, since a rotation moves the extremes to other
// corners. Under a quarter turn, a box 10 wide and 20 high comes out 20 wide and 10 high. A null
// placement means the box is already in page space.
ASFixedRect PlacedRect(const Placement* place, const ASFixedRect& r)
{
    if (!place)
        return r;
    double xs[4], ys[4];
    const double cx[4] = {ToDouble(r.left), ToDouble(r.right), ToDouble(r.right), ToDouble(r.left)};
    const double cy[4] = {ToDouble(r.bottom), ToDouble(r.bottom), ToDouble(r.top), ToDouble(r.top)};
    for (int i = 0; i < 4; ++i)
        place->toPage.Apply(cx[i], cy[i], &xs[i], &ys[i]);
    return ASFixedRect{ToFixed(*std::min_element(xs, xs + 4)), ToFixed(*std::max_element(ys, ys + 4)),
                       ToFixed(*std::max_element(xs, xs + 4)), ToFixed(*std::min_element(ys, ys + 4))};
}

void WritePlacedForms(const Placement* place)
{
    if (!place)
        return;
    // Setting a form's content to the content it already has writes the changed elements into the
    // form. A refusal raises, so callers do not go on as if the edit had been stored.
    for (const PDEForm form : place->forms)
        if (!VqPDEFormSetContent(form, VqPDEFormGetContent(form)))
            VqASRaiseError(0);
}

// Moves the paths and text runs of a clip by m, applied after their own matrices. The placed list
// is the caller's, so one list can serve several clips that share members.
void PlaceClip(PDEClip clip, const DMatrix& m, std::vector<const void*>& placed)
{
    const ASInt32 count = VqPDEClipGetNumElems(clip);
    for (ASInt32 i = 0; i < count; ++i) {
        const PDEElement member = VqPDEClipGetElem(clip, i);
        // A member met twice is moved once; a second pass would carry a step of 10 to 20.
        if (std::find(placed.begin(), placed.end(), member) != placed.end())
            continue;
        placed.push_back(member);
        const ASInt32 type = VqPDEGetType(AsObject(member));
        if (type == kPathElem) {
            ASFixedMatrix mm{};
            VqPDEElementGetMatrix(member, &mm);
            const ASFixedMatrix moved = DMatrix::Of(mm).Then(m).Fixed();
            VqPDEElementSetMatrix(member, &moved);
        } else if (type == kTextElem) {
            const auto text = reinterpret_cast<PDEText>(member);
            // Text has a matrix for each run, so every run takes the step separately.
            for (ASInt32 r = 0, runs = VqPDETextGetNumRuns(text); r < runs; ++r) {
                ASFixedMatrix rm{};
                VqPDETextGetMatrix(text, kPDETextRun, r, &rm);
                const ASFixedMatrix moved = DMatrix::Of(rm).Then(m).Fixed();
                VqPDETextRunSetMatrix(text, r, &moved);
            }
        }
    }
}

// The one list that builds, hit tests, edits and renumbering all work on. It is created on first
// use and lives to the end of the process.
PageObjectList& PageObjects()
{
    static PageObjectList list;
    return list;
}

void SetTextClipboardWriter(TextClipboardWriter writer) { gTextClipboardWriter = writer; }

// Installs both directions together; with a null pointer, the matching read or write below returns
// false.
void SetSystemClipboard(ClipboardTextReader read, TextClipboardWriter write)
{
    gSystemClipboardReader = read;
    gSystemClipboardWriter = write;
}

bool ReadSystemClipboard(std::string& utf8) { return gSystemClipboardReader && gSystemClipboardReader(utf8); }

bool WriteSystemClipboard(const std::string& utf8) { return gSystemClipboardWriter && gSystemClipboardWriter(utf8); }

// ---- Entries ---------------------------------------------------------------

CVqPageObject::CVqPageObject(ASFixed x, ASFixed y)
    : kind(kTextLine),
      box{x, AddFixed(y, 0x60000), AddFixed(x, 0x10000), AddFixed(y, -0x20000)},
      baseline(y),
      textMatrix{0x10000, 0, 0, 0x10000, x, y}
{
}

CVqPageObject::~CVqPageObject() = default;

bool CVqPageObject::GetBox(ASFixedRect* out) const
{
    if (!out)
        return false;
    try {
        // The box of an image or path is read from the element each time and then placed. A text
        // line answers with its stored box, which joining and moving keep up to date.
        if (kind == kImageObject || kind == kPathObject) {
            ASFixedRect own{};
            VqPDEElementGetBBox(element, &own);
            *out = PlacedRect(place.get(), own);
        } else if (kind == kTextLine)
            *out = box;
        return true;
    } catch (const CVqException&) {
        return false;
    }
}

bool CVqPageObject::ContainsPoint(ASFixed x, ASFixed y)
{
    // Refreshes the stored box before testing it, so an element changed since the last look is hit
    // where it now stands. If the box cannot be read, the point counts as outside.
    if ((kind == kImageObject || kind == kPathObject) && !GetBox(&box))
        return false;
    // Points on the edge count as inside.
    return box.left <= x && x <= box.right && box.bottom <= y && y <= box.top;
}

bool CVqPageObject::Move(ASFixed dx, ASFixed dy)
{
    if (kind < kImageObject || kind > kTextLine)
        return false;
    try {
        if (kind == kTextLine) {
            // The loop runs over a copy of the refs, because the conditional yields a new vector;
            // without runs that vector is empty. The copies still name the same texts, so the
            // matrices set here are the real ones.
            for (const TextRunRef& r : runs ? *runs : std::vector<TextRunRef>{}) {
                // Computed for each run, since one line can mix runs of the page with runs of
                // forms that have other scales.
                const auto [ox, oy] = OwnStep(r.place.get(), dx, dy);
                ASFixedMatrix m{};
                VqPDETextGetMatrix(r.text, kPDETextRun, r.runIndex, &m);
                m.h = AddFixed(m.h, ox);
                m.v = AddFixed(m.v, oy);
                VqPDETextRunSetMatrix(r.text, r.runIndex, &m);
            }
            if (runs)
                WriteRunsForms(*runs);
        } else if (place) {
            StepInForm(DMatrix{1, 0, 0, 1, ToDouble(dx), ToDouble(dy)}, true);
        } else {
            ASFixedMatrix m{};
            VqPDEElementGetMatrix(element, &m);
            m.h = AddFixed(m.h, dx);
            m.v = AddFixed(m.v, dy);
            VqPDEElementSetMatrix(element, &m);
            // The clip does not move with the matrix set above, so it is emptied; left in place,
            // it would cut the object at its old position.
            if (const PDEClip clip = VqPDEElementGetClip(element))
                VqPDEClipRemoveElems(clip, 0, VqPDEClipGetNumElems(clip));
        }
    } catch (const CVqException&) {
        return false;
    }
    // The stored geometry follows only after the content has taken the move, so a failure leaves
    // it as it was.
    box.left = AddFixed(box.left, dx);
    box.right = AddFixed(box.right, dx);
    box.top = AddFixed(box.top, dy);
    box.bottom = AddFixed(box.bottom, dy);
    if (kind == kTextLine) {
        // A vertical line is keyed by its h, which the move changes.
        const bool vertical = textMatrix.a == 0 && textMatrix.d == 0;
        // Moving a horizontal line at baseline 700 by (5, -10) gives baseline 690 and adds 5 to
        // both ends of its span. For a vertical line the two steps change places.
        baseline = AddFixed(baseline, vertical ? dx : dy);
        spanLo = AddFixed(spanLo, vertical ? dy : dx);
        spanHi = AddFixed(spanHi, vertical ? dy : dx);
        textMatrix.h = AddFixed(textMatrix.h, dx);
        textMatrix.v = AddFixed(textMatrix.v, dy);
    }
    return true;
}

bool CVqPageObject::Remove()
{
    if (kind < kImageObject)
        return true;
    try {
        if (kind == kImageObject || kind == kPathObject) {
            if (!parent)
                VqASRaiseError(0);
            // Looked up anew, because earlier removals and reorderings may have shifted the
            // element since the list was built.
            const ASInt32 at = IndexInContent(parent, element);
            if (at < 0)
                VqASRaiseError(0);
            VqPDEContentRemoveElem(parent, at);
            // The content may have held the last reference, so the handle is dropped at once. The
            // entry itself stays in the list.
            element = nullptr;
            WritePlacedForms(place.get());
        } else if (kind == kTextLine) {
            if (runs) {
                // The refs are still needed after the removal to find the forms to write, so they
                // are dropped only at the end.
                RemoveLineRuns(*runs);
                WriteRunsForms(*runs);
            }
            runs.reset();
        }
        return true;
    } catch (const CVqException&) {
        return false;
    }
}

bool CVqPageObject::Reorder(PDEContent pageContent, ASInt32 position)
{
    if (kind < kImageObject || kind > kTextLine)
        return true;
    try {
        if (kind == kImageObject || kind == kPathObject) {
            const ASInt32 at = parent ? IndexInContent(parent, element) : -1;
            if (at < 0)
                VqASRaiseError(0);
            // Held across the move: between leaving one content and entering the other, nothing
            // else need keep the element alive.
            VqPDEAcquire(AsObject(element));
            try {
                VqPDEContentRemoveElem(parent, at);
                // Writes the forms without the element before it appears on the page, while the
                // placement still names them.
                WritePlacedForms(place.get());
                if (place) {
                    // Out of its forms the element keeps its place on the
                    // page, and leaves a clip that was drawn in their space.
                    ASFixedMatrix m{};
                    VqPDEElementGetMatrix(element, &m);
                    const ASFixedMatrix onPage = DMatrix::Of(m).Then(place->toPage).Fixed();
                    VqPDEElementSetMatrix(element, &onPage);
                    if (const PDEClip clip = VqPDEElementGetClip(element))
                        VqPDEClipRemoveElems(clip, 0, VqPDEClipGetNumElems(clip));
                }
                // The position counts after the removal above. Within the same content, elements
                // that stood behind the old place have already moved down by one.
                VqPDEContentAddElem(pageContent, position, element);
            } catch (...) {
                VqPDERelease(AsObject(element));
                throw;
            }
            VqPDERelease(AsObject(element));
            // From now on the element belongs to the page's own content, so later moves must not
            // go through a form.
            parent = pageContent;
            place.reset();
            return true;
        }
        if (!runs || runs->empty())
            return true;
        // Copied before anything is taken out, since the copy reads the line's runs. If it fails,
        // the page is unchanged.
        const PDEText moved = CopyLine();
        if (!moved)
            return false;
        try {
            RemoveLineRuns(*runs);
            WriteRunsForms(*runs);
            VqPDEContentAddElem(pageContent, position, reinterpret_cast<PDEElement>(moved));
        } catch (...) {
            VqPDERelease(AsObject(moved));
            throw;
        }
        VqPDERelease(AsObject(moved));
        ASInt32 j = 0;
        // CopyLine adds the runs in this same order, so run j of the new text is ref j. The boxes
        // stay because the line does not move on the page, and the placement goes because the copy
        // is in page space.
        for (TextRunRef& r : *runs)
            r = TextRunRef{r.box, pageContent, moved, j++, nullptr};
        return true;
    } catch (const CVqException&) {
        return false;
    }
}

// Makes a new text holding the line's runs in order, in page space. The caller releases it; null
// means the entry is no text line or the copying failed. A line without runs gives an empty text.
PDEText CVqPageObject::CopyLine() const
{
    if (kind != kTextLine)
        return nullptr;
    PDEText copy = nullptr;
    try {
        copy = VqPDETextCreate();
        VqPDEElementSetClip(reinterpret_cast<PDEElement>(copy), nullptr);
        ASInt32 i = 0;
        for (const TextRunRef& r : runs ? *runs : std::vector<TextRunRef>{}) {
            const PDETextItem item = VqPDETextGetItem(r.text, r.runIndex);
            // A run of the page is added as the same item, sharing it with the original text.
            if (!r.place) {
                VqPDETextAddItem(copy, i++, item);
                continue;
            }
            // A run drawn by a form goes to the page where it was seen as a
            // run of its own: runs are shared, and the form's must stay.
            ASFixedMatrix m{};
            VqPDETextGetMatrix(r.text, kPDETextRun, r.runIndex, &m);
            const ASFixedMatrix onPage = DMatrix::Of(m).Then(r.place->toPage).Fixed();
            const ASInt32 length = VqPDETextItemGetTextLen(item);
            // At least one byte is allotted, so that data() can be passed on even for an empty
            // item.
            std::vector<ASUns8> bytes(static_cast<std::size_t>(std::max(length, 1)));
            const ASInt32 got = length > 0 ? VqPDETextItemCopyText(item, bytes.data(), length) : 0;
            PDEGState gstate{};
            VqPDETextItemGetGState(item, &gstate, sizeof gstate);
            PDETextStateRecord state{};
            VqPDETextItemGetTextState(item, &state, sizeof state);
            // Carries over font, graphics state and text state; only the matrix differs, now the
            // run's own followed by the form's placement.
            const PDETextItem placed = VqPDETextItemCreate(bytes.data(), std::clamp(got, 0, length),
                                                           VqPDETextItemGetFont(item), &gstate, sizeof gstate,
                                                           &state, sizeof state, &onPage);
            try {
                VqPDETextAddItem(copy, i++, placed);
            } catch (...) {
                plugshell::Quietly([&] { VqPDERelease(AsObject(placed)); });
                throw;
            }
            VqPDERelease(AsObject(placed));
        }
        return copy;
    } catch (const CVqException&) {
        if (copy)
            plugshell::Quietly([&] { VqPDERelease(AsObject(copy)); });
        return nullptr;
    }
}

bool CVqPageObject::CopyTo(PDEContent clipboard, CosDoc doc)
{
    if (kind == kImageObject || kind == kPathObject) {
        // With no clipboard content there is nothing to do for an image or path, which counts as
        // success; a text line still goes on to the system clipboard further down.
        if (!clipboard)
            return true;
        // A copy out of a form is written to a document and read back, so it cannot be made
        // without one.
        if (place && !doc)
            return false;
        try {
            if (!place) {
                // Outside forms the element itself is added, without a copy being made.
                VqPDEContentAddElem(clipboard, kToFront, element);
                return true;
            }
            const PDEElement copy = PlacedCopy(element, *place, doc);
            try {
                VqPDEContentAddElem(clipboard, kToFront, copy);
            } catch (...) {
                plugshell::Quietly([&] { VqPDERelease(AsObject(copy)); });
                throw;
            }
            VqPDERelease(AsObject(copy));
            return true;
        } catch (const CVqException&) {
            return false;
        }
    }
    if (kind != kTextLine)
        return false;
    if (clipboard) {
        const PDEText copy = CopyLine();
        if (!copy)
            return false;
        try {
            VqPDEContentAddElem(clipboard, kToFront, reinterpret_cast<PDEElement>(copy));
        } catch (const CVqException&) {
            plugshell::Quietly([&] { VqPDERelease(AsObject(copy)); });
            return false;
        }
        // CopyLine left a reference with this method, which it gives up once the clipboard content
        // has the text.
        plugshell::Quietly([&] { VqPDERelease(AsObject(copy)); });
    }
    // An empty line leaves the system clipboard as it was.
    const std::string text = GetCopiedText();
    if (text.empty())
        return true;
    return WriteTextToClipboard(text);
}

// Gives the matrix from the element's own space to the page, which SetPageMatrix takes in the same
// form. Text lines have none to give, as their runs each have one.
bool CVqPageObject::PageMatrix(DMatrix* out) const
{
    if (kind != kImageObject && kind != kPathObject)
        return false;
    try {
        ASFixedMatrix m{};
        VqPDEElementGetMatrix(element, &m);
        *out = place ? DMatrix::Of(m).Then(place->toPage) : DMatrix::Of(m);
        return true;
    } catch (const CVqException&) {
        return false;
    }
}

bool CVqPageObject::WriteForms() const
{
    try {
        if (!place)
            return true;
        // A form that moved writes only the forms around it; its own
        // content stayed as it was.
        const bool moved = MovesItsForm();
        // Keeps toPage but leaves out the front form when that form itself was moved. With forms
        // inner and outer, only outer is then written.
        Placement outer{place->toPage, std::vector<PDEForm>(place->forms.begin() + (moved ? 1 : 0), place->forms.end())};
        WritePlacedForms(&outer);
        ASFixedRect box{};
        // Measured in the space of the first form to be grown: the moved form's box in the content
        // that draws it, or the element's box in its own form.
        VqPDEElementGetBBox(moved ? reinterpret_cast<PDEElement>(place->forms.front()) : element, &box);
        if (!moved)
            GrowFormBoxes(*place, box);
        else if (!outer.forms.empty())
            GrowFormBoxes(outer, box);
        return true;
    } catch (const CVqException&) {
        return false;
    }
}

// True when the innermost form draws just this one visible thing. Moving the form then looks the
// same as moving the element, and the form's content can stay untouched.
bool CVqPageObject::MovesItsForm() const
{
    return place && !place->forms.empty() && element &&
           VisibleElements(VqPDEFormGetContent(place->forms.front()), 0) == 1;
}

void CVqPageObject::StepInForm(const DMatrix& step, bool writeForms)
{
    if (MovesItsForm()) {
        // The form's placement takes the step: from its content, the form
        // maps through inner to the content drawing it, which stands on the
        // page by outer.
        const auto form = reinterpret_cast<PDEElement>(place->forms.front());
        // The placement holds only the product of inner and outer, so outer is recovered by
        // undoing inner. Both have to be invertible, otherwise this raises before anything
        // changes.
        const DMatrix inner = FormToParent(place->forms.front());
        DMatrix innerInverse, outer, outerInverse;
        if (!inner.Inverse(&innerInverse))
            VqASRaiseError(0);
        outer = innerInverse.Then(place->toPage);
        if (!outer.Inverse(&outerInverse))
            VqASRaiseError(0);
        ASFixedMatrix drawn{};
        VqPDEElementGetMatrix(form, &drawn);
        // Goes out to the page, takes the step there and comes back, so the form's new matrix
        // followed by outer equals the old place plus the step. With outer scaling by 2, a step of
        // 10 to the right adds 5 to the form's h.
        const ASFixedMatrix moved = DMatrix::Of(drawn).Then(outer).Then(step).Then(outerInverse).Fixed();
        VqPDEElementSetMatrix(form, &moved);
        // A new placement is made instead of changing the old one, which other entries from the
        // same form may share.
        auto stepped = std::make_shared<Placement>(*place);
        stepped->toPage = place->toPage.Then(step);
        place = stepped;
    } else {
        // The element and its clip take the step in their content's space.
        DMatrix fromPage;
        if (!place->toPage.Inverse(&fromPage))
            VqASRaiseError(0);
        // The same detour through the page, starting from the element's content. In a form shown
        // at twice its size, a page step of 10 moves the element and its clip by 5.
        const DMatrix own = place->toPage.Then(step).Then(fromPage);
        ASFixedMatrix m{};
        VqPDEElementGetMatrix(element, &m);
        const ASFixedMatrix moved = DMatrix::Of(m).Then(own).Fixed();
        VqPDEElementSetMatrix(element, &moved);
        std::vector<const void*> placed;
        if (const PDEClip clip = VqPDEElementGetClip(element))
            PlaceClip(clip, own, placed);
    }
    // A caller that passes false has to call WriteForms itself once its steps are done; until then
    // the forms are not written again.
    if (writeForms && !WriteForms())
        VqASRaiseError(0);
}

bool CVqPageObject::SetPageMatrix(const DMatrix& m, bool writeForms)
{
    if (kind != kImageObject && kind != kPathObject)
        return false;
    try {
        if (place) {
            DMatrix now, inverse;
            // The present matrix has to be undone, so a flattened element, whose matrix has no
            // finite inverse, is refused.
            if (!PageMatrix(&now) || !now.Inverse(&inverse) || !std::isfinite(inverse.a))
                return false;
            // The wanted matrix is turned into a step from where the element stands: present
            // matrix, then step, gives m. From (100, 200) to (110, 200) with equal scale, the step
            // is (10, 0).
            StepInForm(inverse.Then(m), writeForms);
            return true;
        }
        // Outside forms the element's own matrix is its page matrix, so it is set directly and
        // writeForms has no part in it.
        const ASFixedMatrix f = m.Fixed();
        VqPDEElementSetMatrix(element, &f);
        return true;
    } catch (const CVqException&) {
        return false;
    }
}

// Gives the runs' raw character codes one after another, without a terminator. A null buffer only
// counts, so a caller can ask for the size first and then pass a buffer of at least that many
// bytes. A failure ends the text at the runs read so far.
ASInt32 CVqPageObject::GetText(ASUns8* buffer) const
{
    if (kind != kTextLine || !runs)
        return 0;
    ASInt32 total = 0;
    try {
        for (const TextRunRef& r : *runs) {
            const PDETextItem item = VqPDETextGetItem(r.text, r.runIndex);
            const ASInt32 length = VqPDETextItemGetTextLen(item);
            if (length <= 0)
                continue;
            if (buffer)
                total += std::max<ASInt32>(0, VqPDETextItemCopyText(item, buffer + total, length));
            else
                total += length;
        }
    } catch (const CVqException&) {
    }
    return total;
}

// Decodes each run with its own font and joins the results as they stand, adding no spaces between
// runs. After a failure it returns what was decoded up to then.
std::string CVqPageObject::GetUtf8Text() const
{
    if (kind != kTextLine || !runs)
        return {};
    FontTextDecoder decoder;
    std::string text;
    std::vector<ASUns8> bytes;
    try {
        for (const TextRunRef& r : *runs) {
            const PDETextItem item = VqPDETextGetItem(r.text, r.runIndex);
            const ASInt32 length = VqPDETextItemGetTextLen(item);
            if (length <= 0)
                continue;
            bytes.assign(static_cast<std::size_t>(length), 0);
            const ASInt32 got = VqPDETextItemCopyText(item, bytes.data(), length);
            // The count the copy reports is held between 0 and the buffer's length before it is
            // used as a size.
            text += decoder.Decode(VqPDETextItemGetFont(item), bytes.data(), std::clamp(got, 0, length));
        }
    } catch (const CVqException&) {
    }
    return text;
}

// The line's text as a reader would copy it: where the page shows a word gap between two runs but
// neither has a space there, one is added.
std::string CVqPageObject::GetCopiedText() const
{
    if (kind != kTextLine || !runs)
        return {};
    FontTextDecoder decoder;
    WordGapReader gaps;
    // Kept as whole code points until the end, so that the first and last characters of
    // neighbouring runs can be tested directly.
    std::u32string chars;
    ASFixedQuad before{};
    PDEFont beforeFont = nullptr;
    double beforeSize = 0;
    try {
        for (const TextRunRef& r : *runs) {
            const PDETextItem item = VqPDETextGetItem(r.text, r.runIndex);
            const std::string bytes = RunBytesOf(item);
            const PDEFont font = VqPDETextItemGetFont(item);
            const std::u32string text =
                decoder.DecodeChars(font, reinterpret_cast<const ASUns8*>(bytes.data()), static_cast<ASInt32>(bytes.size()));
            if (text.empty())
                continue;
            // The run as the page shows it.
            ASFixedQuad q{};
            VqPDETextGetQuad(r.text, kPDETextRun, r.runIndex, &q);
            ASFixedMatrix m{};
            VqPDETextGetTextMatrix(r.text, kPDETextRun, r.runIndex, &m);
            if (r.place) {
                // The quad is taken to the page, because the gap is measured between neighbouring
                // runs and those may come from different forms.
                for (ASFixedPoint* p : {&q.tl, &q.tr, &q.bl, &q.br}) {
                    double x = 0, y = 0;
                    r.place->toPage.Apply(ToDouble(p->h), ToDouble(p->v), &x, &y);
                    *p = ASFixedPoint{ToFixed(x), ToFixed(y)};
                }
                m = DMatrix::Of(m).Then(r.place->toPage).Fixed();
            }
            // Runs "Total" and "42" standing a word gap apart give "Total 42"; if the first run
            // already ends in a space, no second one is added.
            if (!chars.empty() && !IsSpaceChar(chars.back()) && !IsSpaceChar(text.front()) &&
                gaps.Parts(beforeFont, beforeSize, before, q))
                chars += U' ';
            chars += text;
            // Only runs that decoded to text get here, so the next gap is measured from the last
            // run that showed something.
            before = q;
            beforeFont = font;
            beforeSize = std::hypot(ToDouble(m.c), ToDouble(m.d));
        }
    } catch (const CVqException&) {
    }
    std::string utf8;
    for (const char32_t c : chars)
        vq::sys::AppendUtf8(utf8, c);
    return utf8;
}

// ---- The list ----------------------------------------------------------------

bool AddTextRuns(PDEText text, PDEContent parent)
{
    // No placement is passed, so the text must stand in page space. Without an index, each run
    // searches the whole list for its line.
    AddTextRunsTo(PageObjects(), text, parent, nullptr, nullptr);
    JoinRaisedRuns(PageObjects());
    return true;
}

// Call after taking one run out of a text, so that refs behind it in the whole list name the same
// runs as before. With run 2 removed, a ref to 3 becomes 2; a ref to 2 itself keeps its number.
ASInt32 RenumberRuns(PDEText text, ASInt32 removed)
{
    for (auto& entry : PageObjects().entries) {
        if (!entry->runs)
            continue;
        for (TextRunRef& r : *entry->runs)
            if (r.text == text && r.runIndex > removed)
                --r.runIndex;
    }
    return -1;
}

// Empties the list and gives back the page and its content. It can be called on a list that is
// already empty, and returns the list ready to be filled.
PageObjectList& ReleasePageObjectList()
{
    PageObjectList& list = PageObjects();
    plugshell::Quietly([] {
        // The selection is cleared first, while the entries it may refer to still exist.
        if (const AVDoc active = VqAVAppGetActiveDoc())
            VqAVDocClearSelection(active, 1);
    });
    // The content goes before the page it belongs to, under the same identity it was acquired
    // with.
    if (list.page && list.content)
        plugshell::Quietly([&] { VqPDPageReleasePDEContent(list.page, PlugInIdentity()); });
    if (list.page)
        plugshell::Quietly([&] { VqPDPageRelease(list.page); });
    list.page = nullptr;
    list.content = nullptr;
    list.build = 0;
    list.entries.clear();
    return list;
}

// Replaces the list with the objects of one page. On success the page and its content stay held
// until the next release; on failure, running out of memory included, the list is left empty.
bool BuildPageObjectListOf(PDDoc doc, ASInt32 pageNum)
{
    PageObjectList& list = ReleasePageObjectList();
    if (!doc)
        return false;
    try {
        list.page = VqPDDocAcquirePage(doc, pageNum);
        list.content = VqPDPageAcquirePDEContent(list.page, PlugInIdentity());
        if (!list.content)
            VqASRaiseError(0);
        static std::uint64_t builds = 0;
        // The counter only rises, so a new build can be told from an earlier one; 0 stands for no
        // list.
        list.build = ++builds;
        LineIndex index;
        WalkContentTree(list, index, AsObject(list.content), nullptr, nullptr, 0);
        // Raised runs can be matched only now, since the line they belong to may be drawn after
        // them.
        JoinRaisedRuns(list);
        return true;
    } catch (const CVqException&) {
        ReleasePageObjectList();
        return false;
    } catch (const std::bad_alloc&) {
        ReleasePageObjectList();
        return false;
    }
}

// Without a document, or when its PDDoc cannot be had, the old list is released all the same, so
// it never outlasts a failed change of page.
bool BuildPageObjectList(AVDoc doc, ASInt32 pageNum)
{
    if (!doc) {
        ReleasePageObjectList();
        return false;
    }
    PDDoc pd = nullptr;
    try {
        pd = VqAVDocGetPDDoc(doc);
    } catch (const CVqException&) {
        ReleasePageObjectList();
        return false;
    }
    return BuildPageObjectListOf(pd, pageNum);
}

// Finds the topmost entry under a point given in the view's device coordinates; null when there is
// none or the point cannot be converted.
CVqPageObject* HitTestPageObjects(AVPageView view, ASInt32 x, ASInt32 y)
{
    try {
        ASFixedPoint p{};
        VqAVPageViewDevicePointToPage(view, x, y, &p);
        auto& entries = PageObjects().entries;
        // Entries stand in drawing order and later ones cover earlier ones, so the search runs
        // from the end.
        for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
            if (!*it)
                VqASRaiseError(0);
            if ((*it)->ContainsPoint(p.h, p.v))
                return it->get();
        }
    } catch (const CVqException&) {
    }
    return nullptr;
}

// Counts in hit-test order: with five entries, 0 gives the last one, at index 4, and 4 gives the
// first. An index out of range gives null.
CVqPageObject* PageObjectFromEnd(ASInt32 i)
{
    auto& entries = PageObjects().entries;
    const auto count = static_cast<ASInt32>(entries.size());
    if (i < 0 || i >= count)
        return nullptr;
    return entries[static_cast<std::size_t>(count - 1 - i)].get();
}

// Compares addresses without reading through the pointer, so it can also tell whether an entry is
// still listed; -1 when it is not.
ASInt32 FindPageObject(const CVqPageObject* entry)
{
    auto& entries = PageObjects().entries;
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (entries[i].get() == entry)
            return static_cast<ASInt32>(i);
    return -1;
}

}  // namespace v5objtool
