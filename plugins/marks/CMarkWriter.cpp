/*
 * Builds PDF operator text for marks and writes it to pages as content streams, together with the
 * resources and link annotations it needs. ColorText, DashText and DrawBox produce strings;
 * AddContentStream wraps a string in a stream and places it behind or in front of the page's
 * content. Text that names a graphics state needs PutOpacityGState to have run for that page,
 * which sets mGStateName. With mRecordUndo set, streams, resources and links are also offered to
 * the viewer as undo steps, and a refused step leaves the write in place.
 */
#include "plugins/marks/CMarkWriter.h"

#include <cmath>
#include <memory>

#include "core/hft/VqHFTCall.h"
#include "plugins/marks/CBPAction.h"
#include "plugins/marks/CBPDoc.h"
#include "plugins/marks/MarkNumbers.h"
#include "plugins/marks/MarkKeys.h"

namespace marks {

using namespace vq::hft;

namespace {

// Page trees deeper than this are taken for loops.
constexpr int kMaxParentDepth = 64;
// Resource names end in 0 to this.
constexpr int kMaxResourceNumber = 9999;

// Puts stream into the page's Contents before (kBehind) or after
// (kInFront) what is there.
void InsertStream(CosObj page, CosObj stream, ASInt32 index)
{
    const ASAtom contentsKey = Key("Contents");
    const CosObj contents = VqCosDictGet(page, contentsKey);
    switch (VqCosObjGetType(contents)) {
    case CosNull:
        VqCosDictPut(page, contentsKey, stream);
        break;
    case CosArray:
        // An existing array is changed in place, so only the new stream is added and the page's
        // entry keeps pointing at the same array.
        if (index == CMarkWriter::kInFront)
            VqCosArrayPut(contents, VqCosArrayLength(contents), stream);
        else
            VqCosArrayInsert(contents, 0, stream);
        break;
    case CosStream: {
        // A lone stream S becomes a new indirect array with the mark M: [S M] in front, [M S]
        // behind. The order decides which is painted on top.
        const CosObj array = VqCosNewArray(VqCosObjGetDoc(page), 1, 2);
        VqCosArrayPut(array, 0, index == CMarkWriter::kInFront ? contents : stream);
        VqCosArrayPut(array, 1, index == CMarkWriter::kInFront ? stream : contents);
        VqCosDictRemove(page, contentsKey);
        VqCosDictPut(page, contentsKey, array);
        break;
    }
    default:
        break;
    }
}

// Tells the page's document that its content changed (flag 1: the
// viewer redraws it); false when the page cannot be found.
bool NotifyPageOf(CosObj pageDict)
{
    // The page is looked up from its dictionary each time, because its number may have changed
    // between the write and a later undo or redo.
    const ASInt32 number = VqPDPageNumberFromCosObj(pageDict);
    const PDDoc doc = VqPDDocFromCosDoc(VqCosObjGetDoc(pageDict));
    PDPage page = VqPDDocAcquirePage(doc, number);
    if (!page)
        return false;
    try {
        VqPDPageNotifyContentsDidChangeEx(page, 1);
    } catch (const CVqException&) {
        VqPDPageRelease(page);
        throw;
    }
    VqPDPageRelease(page);
    return true;
}

// The undo step of one added content stream: stable Cos objects and the
// insertion index, never pointers into the page.
// A page whose Contents was one stream before the write gets that stream
// back, not an array of one: undo restores Contents exactly.
struct ContentsUndoRecord {
    // The kBehind or kInFront choice, not a position in the array; Redo passes it to InsertStream
    // again.
    ASInt32 index;
    CosObj page;
    CosObj stream;
    CosObj before;  // the Contents entry before the write

    static ASBool Undo(void* data)
    {
        const auto* r = static_cast<ContentsUndoRecord*>(data);
        try {
            const ASAtom contentsKey = Key("Contents");
            const CosObj contents = VqCosDictGet(r->page, contentsKey);
            const CosType type = VqCosObjGetType(contents);
            // Contents being the mark's own stream means the page had no content before the write,
            // so the whole entry goes.
            if (type == CosStream && VqCosObjEqual(contents, r->stream)) {
                VqCosDictRemove(r->page, contentsKey);
            } else if (type == CosArray) {
                // Removal goes by object, so streams added since do not matter. With S bracketed
                // as [q S Q], undoing Q leaves [q S], since its earlier entry was an array;
                // undoing q leaves [S], which is turned back into S.
                VqCosArrayRemove(contents, r->stream);
                // The array this write made around a single stream goes
                // back to that stream once nothing else was added to it.
                if (VqCosObjGetType(r->before) == CosStream && VqCosArrayLength(contents) == 1 &&
                    VqCosObjEqual(VqCosArrayGet(contents, 0), r->before)) {
                    VqCosDictRemove(r->page, contentsKey);
                    VqCosDictPut(r->page, contentsKey, r->before);
                }
            }
            return NotifyPageOf(r->page) ? 1 : 0;
        } catch (const CVqException&) {
            return 0;
        }
    }
    static ASBool Redo(void* data)
    {
        const auto* r = static_cast<ContentsUndoRecord*>(data);
        try {
            // The same stream object is inserted again, so a further Undo can still find it by
            // comparison.
            InsertStream(r->page, r->stream, r->index);
            NotifyPageOf(r->page);
            return 1;
        } catch (const CVqException&) {
            return 0;
        }
    }
    static void Free(void* data) { delete static_cast<ContentsUndoRecord*>(data); }
};

// Whether doc is the core document of the active viewer document.
bool IsActiveCosDoc(CosDoc doc)
{
    // The client undo step is registered without naming a document, so AddContentStream first
    // checks that the written one is the active one.
    const AVDoc active = VqAVAppGetActiveDoc();
    if (!active)
        return false;
    const PDDoc pd = VqAVDocGetPDDoc(active);
    return pd && VqPDDocGetCosDoc(pd) == doc;
}

// Releases an acquired page on every path.
class AcquiredPage {
public:
    AcquiredPage(PDDoc doc, ASInt32 index) : mPage(VqPDDocAcquirePage(doc, index)) {}
    ~AcquiredPage()
    {
        // Acquiring may have given null, and then there is nothing to release. Errors are
        // swallowed because this also runs while another exception unwinds.
        if (!mPage)
            return;
        try {
            VqPDPageRelease(mPage);
        } catch (const CVqException&) {
        }
    }
    // A copy would release the same page twice.
    AcquiredPage(const AcquiredPage&) = delete;
    AcquiredPage& operator=(const AcquiredPage&) = delete;
    PDPage get() const { return mPage; }

private:
    PDPage mPage;
};

}  // namespace

CosObj InheritedResources(CosObj pageDict)
{
    const ASAtom resourcesKey = Key("Resources");
    const ASAtom parentKey = Key("Parent");
    CosObj node = pageDict;
    // Climbs from the page towards the root and takes the nearest Resources dictionary. An entry
    // of another type is passed over, and the depth limit ends a Parent chain that loops.
    for (int depth = 0; depth < kMaxParentDepth && VqCosObjGetType(node) == CosDict; ++depth) {
        const CosObj r = VqCosDictGet(node, resourcesKey);
        if (VqCosObjGetType(r) == CosDict)
            return r;
        node = VqCosDictGet(node, parentKey);
    }
    // Callers test the result's type, so a null object means that no level had a dictionary.
    return VqCosNewNull();
}

// The base writes nothing and reports success; derived writers put their marking here.
bool CMarkWriter::WriteToPage(ASInt32) { return true; }

void CMarkWriter::SetBorderWidth(double width)
{
    // Zero, negative and NaN widths fail this test and keep the earlier width.
    if (width > 0)
        mBorderWidth = width;
}

void CMarkWriter::SetBorderColor(double r, double g, double b)
{
    mBorderColor[0] = r;
    mBorderColor[1] = g;
    mBorderColor[2] = b;
}

void CMarkWriter::SetBorderDash(ASInt32 style)
{
    // A style outside 0 to 5 is ignored and the earlier one stays.
    if (style >= 0 && style <= 5)
        mBorderDash = style;
}

void CMarkWriter::SetLinkBorderWidth(ASInt32 width)
{
    if (width >= 0)
        mLinkBorder.width = width;
}

void CMarkWriter::SetLinkBorderDash(ASInt32 style)
{
    // Each row gives how many dash entries count, then their lengths. Style 3 is two entries, 2 on
    // and 1 off; style 0 has none and is solid.
    static const struct {
        ASInt32 count;
        double dashes[2];
    } kDashes[6] = {{0, {0, 0}}, {1, {3, 0}}, {1, {2, 0}}, {2, {2, 1}}, {2, {3, 5}}, {2, {2, 3}}};
    if (style < 0 || style > 5)
        return;
    mLinkBorder.dashArrayLen = kDashes[style].count;
    // Unused entries are zeroed so nothing of a longer pattern remains: going from style 4 to
    // style 1 turns 3, 5 into 3, 0 with a length of 1.
    for (int i = 0; i < kPDLinkMaxDashes; ++i)
        mLinkBorder.dashArray[i] = i < kDashes[style].count ? FloatToFixed(kDashes[style].dashes[i]) : 0;
}

bool CMarkWriter::AddLinkAnnot(const ASFixedRect& rect, PDPage page)
{
    if (!mLinkAction || !mLinkAction->IsValid())
        return false;
    try {
        ASFixedRect r = rect;
        const PDAnnot annot = VqPDPageCreateAnnot(page, VqASAtomFromString("Link"), &r);
        // Border and action are set before the annotation joins the page, so the page never holds
        // a half-made link from this path.
        VqPDLinkAnnotSetBorder(annot, &mLinkBorder);
        VqPDLinkAnnotSetAction(annot, mLinkAction->GetAction());
        VqPDPageAddAnnot(page, -2, annot);
        if (mRecordUndo) {
            try {
                VqAVDocAddUndoPageStep(page, -2, annot);
            } catch (const CVqException&) {
            }
        }
        return true;
    } catch (const CVqException&) {
        return false;
    }
}

CosDoc CMarkWriter::WriterCosDoc() const
{
    // Null stands for no document, no open PDDoc or a failed lookup alike, so callers need one
    // test before they write.
    if (!mDoc || !mDoc->GetPDDoc())
        return nullptr;
    try {
        return mDoc->GetCosDoc();
    } catch (const CVqException&) {
        return nullptr;
    }
}

void CMarkWriter::KeepError(ASErrorCode code)
{
    char buffer[256] = {};
    try {
        VqASGetErrorString(code, buffer, sizeof buffer);
    } catch (const CVqException&) {
        // A failed lookup may have left part of a text behind; emptying the buffer makes the
        // recorded error blank.
        buffer[0] = 0;
    }
    mErrorText = buffer;
}

bool CMarkWriter::AddContentStream(CosDoc doc, CosObj page, const std::string& text, ASInt32 index)
{
    // An empty mark counts as written, and no empty stream is added to the page.
    if (text.empty())
        return true;
    VqASStm source = nullptr;
    CosObj stream{};
    CosObj before{};
    try {
        const auto length = static_cast<ASInt32>(text.size());
        source = VqASMemStmOpen(text.data(), length);
        if (!source)
            VqASRaiseError(kVqErrOutOfMemory);
        const CosObj dict = VqCosNewDict(doc, 0, 1);
        VqCosDictPut(dict, Key("Length"), VqCosNewInteger(doc, 0, length));
        // Created as an indirect object, which PDF requires of every stream.
        stream = VqCosInitializeStream(doc, 1, source, 0, 0, dict, VqCosNewNull(), length);
        // Read just before the insertion replaces the entry; Undo needs it to restore a single
        // stream.
        before = VqCosDictGet(page, Key("Contents"));
        InsertStream(page, stream, index);
    } catch (const CVqException&) {
        if (source)
            VqASStmClose(source);
        return false;
    }
    VqASStmClose(source);
    if (mRecordUndo) {
        // The stream is in the page: a viewer that cannot take the step does
        // not undo the write.
        try {
            if (IsActiveCosDoc(doc)) {
                // The record is owned here until the viewer accepts the step; from then on Free
                // deletes it. A refusal or an exception lets the unique_ptr delete it instead.
                auto record = std::make_unique<ContentsUndoRecord>(ContentsUndoRecord{index, page, stream, before});
                if (VqAVDocAddUndoClientStep(&ContentsUndoRecord::Undo, &ContentsUndoRecord::Redo,
                                             &ContentsUndoRecord::Free, record.get()))
                    record.release();
            }
        } catch (const CVqException&) {
        }
    }
    return true;
}

bool CMarkWriter::BracketPageContents(ASInt32 pageIndex)
{
    const CosDoc cos = WriterCosDoc();
    if (!cos)
        return false;
    try {
        AcquiredPage page(mDoc->GetPDDoc(), pageIndex);
        const CosObj dict = VqPDPageGetCosObj(page.get());
        // The pair saves and restores the graphics state around the existing content, so its
        // changes do not affect marks added in front afterwards. The spaces keep the operators
        // apart from neighbouring streams, and each call adds another pair.
        AddContentStream(cos, dict, " q ", kBehind);
        AddContentStream(cos, dict, " Q ", kInFront);
        try {
            VqPDPageNotifyContentsDidChange(page.get());
        } catch (const CVqException&) {
        }
        return true;
    } catch (const CVqException&) {
        return false;
    }
}

std::string CMarkWriter::ColorText(double r, double g, double b, bool fill)
{
    // Equal components are written as one grey value with g or G, others as three with rg or RG.
    // Lower case sets the fill colour, upper case the stroke colour.
    if (r == g && g == b)
        return Num(r) + (fill ? " g " : " G ");
    return Num(r) + " " + Num(g) + " " + Num(b) + (fill ? " rg " : " RG ");
}

std::string CMarkWriter::DashText(ASInt32 style, double lineWidth, const char* solid)
{
    // The fraction is dropped and the result kept at 1 or more, since a dash array of zeros is
    // invalid: 2.7 gives 2, while 0.5 gives 0 and is raised to 1. A width that is not finite or
    // reaches 1e9 counts as 1.
    long long w = std::isfinite(lineWidth) && lineWidth < 1e9 ? static_cast<long long>(lineWidth) : 1;
    if (w < 1)
        w = 1;
    switch (style) {
    case 1: return "[" + Int(3 * w) + "]0 d ";
    case 2: return "[" + Int(w) + "]0 d ";
    // A long and a short dash with equal gaps: for a width of 2 this is [6 2 2 2]0 d. Style 4 adds
    // a second short dash.
    case 3: return "[" + Int(3 * w) + " " + Int(w) + " " + Int(w) + " " + Int(w) + "]0 d ";
    case 4:
        return "[" + Int(3 * w) + " " + Int(w) + " " + Int(w) + " " + Int(w) + " " + Int(w) + " " + Int(w) + "]0 d ";
    // Any style without a pattern here returns the caller's own text. DrawBox passes an empty one,
    // so no dash operator is written.
    default: return solid;
    }
}

bool CMarkWriter::DrawBox(std::string& out, const ASFixedRect& rect, const ASFixedMatrix& matrix, double lineWidth,
                          ASInt32 dash, double r, double g, double b, BoxMode mode, const std::string& gstateName)
{
    out.clear();
    // Written as a negation so that NaN is refused too. The output is already cleared, so a
    // refusal leaves no old text behind.
    if (!(lineWidth > 0))
        return false;
    out += " q ";
    out += ColorText(r, g, b, mode == kBoxFill);
    out += Num(lineWidth) + " w ";
    out += DashText(dash, lineWidth, "");
    // The name must be in the page's ExtGState resources by the time the text is drawn; it is not
    // checked here.
    out += "/" + gstateName + " gs ";
    // Each corner goes through the matrix separately, so a rotated or skewed box keeps its shape,
    // which a plain rectangle operator could not express.
    auto at = [&](ASFixed h, ASFixed v) {
        const ASFixedPoint p{h, v};
        ASFixedPoint q{};
        VqASFixedMatrixTransform(&q, &matrix, &p);
        return Num(FixedToDouble(q.h)) + " " + Num(FixedToDouble(q.v));
    };
    try {
        if (mode == kBoxTopLine) {
            out += at(rect.left, rect.top) + " m ";
            out += at(rect.right, rect.top) + " l ";
        } else {
            out += at(rect.left, rect.bottom) + " m ";
            out += at(rect.right, rect.bottom) + " l ";
            out += at(rect.right, rect.top) + " l ";
            out += at(rect.left, rect.top) + " l ";
            out += "h ";
        }
    } catch (const CVqException&) {
        // Drops the partial text, which would otherwise hold a q without its Q.
        out.clear();
        return false;
    }
    out += mode == kBoxFill ? "f " : "S ";
    out += "Q ";
    return true;
}

bool CMarkWriter::GetPageResources(ASInt32 pageIndex, CosObj* resources)
{
    if (resources)
        *resources = CosObj{};
    const CosDoc cos = WriterCosDoc();
    if (!cos || !resources)
        return false;
    try {
        AcquiredPage page(mDoc->GetPDDoc(), pageIndex);
        const CosObj dict = VqPDPageGetCosObj(page.get());
        // This may be an ancestor's dictionary shared with other pages, so callers should add
        // entries through AddPageResource and not change it directly.
        CosObj r = InheritedResources(dict);
        if (VqCosObjGetType(r) != CosDict) {
            // With none to inherit, an empty dictionary is put on the page itself, so this getter
            // can change the document.
            r = VqCosNewDict(cos, 0, 4);
            VqCosDictPut(dict, Key("Resources"), r);
        }
        *resources = r;
        return true;
    } catch (const CVqException&) {
        return false;
    }
}

bool CMarkWriter::FindFreeResourceName(std::string& name, const char* prefix, CosObj dict)
{
    try {
        if (!prefix || VqCosObjGetType(dict) != CosDict)
            return false;
        // The lowest free number wins: with VqGS0 and VqGS2 taken, VqGS1 is chosen. On failure
        // name is left as it was.
        for (int n = 0; n <= kMaxResourceNumber; ++n) {
            const std::string candidate = prefix + Int(n);
            if (!VqCosDictKnown(dict, Key(candidate.c_str()))) {
                name = candidate;
                return true;
            }
        }
    } catch (const CVqException&) {
    }
    return false;
}

bool CMarkWriter::AddOpacityGState(ASInt32 pageIndex)
{
    if (!WriterCosDoc())
        return false;
    try {
        AcquiredPage page(mDoc->GetPDDoc(), pageIndex);
        return AddOpacityGState(page.get());
    } catch (const CVqException&) {
        return false;
    }
}

bool CMarkWriter::AddOpacityGState(PDPage page)
{
    try {
        PutOpacityGState(page);
        return true;
    } catch (const CVqException&) {
        return false;
    }
}

// Lets errors out to its caller; both AddOpacityGState overloads turn them into false.
void CMarkWriter::PutOpacityGState(PDPage page)
{
    const CosObj dict = VqPDPageGetCosObj(page);
    const CosDoc cos = VqCosObjGetDoc(dict);
    // Named among what the page sees (its own or inherited resources);
    // adding through the page keeps whatever it inherited.
    CosObj states = VqCosDictGet(InheritedResources(dict), Key("ExtGState"));
    if (VqCosObjGetType(states) != CosDict)
        states = VqCosNewDict(cos, 0, 1);
    std::string name;
    if (!FindFreeResourceName(name, "VqGS", states))
        throw CVqException::FromCode(kVqErrBadParameter);
    const CosObj state = VqCosNewDict(cos, 1, 4);
    VqCosDictPut(state, Key("Type"), VqCosNewName(cos, 0, Key("ExtGState")));
    // Default selects the device's own transfer function, so one set by earlier page content does
    // not alter the mark.
    VqCosDictPut(state, Key("TR2"), VqCosNewName(cos, 0, Key("Default")));
    // In PDF, CA is the opacity of strokes and ca that of fills; the keys differ only in case.
    VqCosDictPut(state, Key("CA"), VqCosNewFixed(cos, 0, FloatToFixed(mStrokeOpacity)));
    VqCosDictPut(state, Key("ca"), VqCosNewFixed(cos, 0, FloatToFixed(mFillOpacity)));
    AddPageResource(page, "ExtGState", name, state);
    // Set last, so a failure above keeps the earlier name.
    mGStateName = name;
}

void CMarkWriter::AddPageResource(PDPage page, const char* category, const std::string& name, CosObj obj)
{
    VqPDPageAddResource(page, category, name.c_str(), obj);
    if (mRecordUndo) {
        // The resource is already on the page, and content will refer to it, so a failed undo step
        // is ignored.
        try {
            VqAVDocAddUndoStepV(page, category, name.c_str(), obj);
        } catch (const CVqException&) {
        }
    }
}

}  // namespace marks
