#include "plugins/V5ObjectTool/TextEdit.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <utility>

#include "core/hft/VqHFTCall.h"
#include "platform/sys/VqSysText.h"
#include "plugins/Shared/PlugInShell.h"
#include "plugins/V5ObjectTool/ContentUndo.h"
#include "plugins/V5ObjectTool/FontText.h"
#include "plugins/V5ObjectTool/ObjectToolPlugIn.h"
#include "plugins/V5ObjectTool/PageObjects.h"
#include "plugins/V5ObjectTool/StandInFaces.h"
#include "plugins/V5ObjectTool/TextFormat.h"

namespace v5objtool {

namespace {

using namespace vq::hft;
using plugshell::Atom;

// Flags of the page write-back: the page's new content stream and resources.
constexpr ASUns32 kEditWriteFlags = 0x160;
constexpr ASInt32 kEditTextElem = 1;
constexpr ASInt32 kEditFormElem = 4;
constexpr ASInt32 kEditContainerElem = 12;
constexpr const char* kEditSource = "CVqTextSelection";

EditClipboardWriter gEditClipboardWriter = nullptr;

PDEObject EditObj(const void* p) { return reinterpret_cast<PDEObject>(const_cast<void*>(p)); }
double EditD(ASFixed v) { return v / 65536.0; }
ASFixed EditF(double v)
{
    const double scaled = v * 65536.0 + (v < 0 ? -0.5 : 0.5);
    return static_cast<ASFixed>(std::clamp(scaled, -2147483647.0, 2147483647.0));
}

void ReleaseQuietly(const void* object)
{
    if (object)
        plugshell::Quietly([&] { VqPDERelease(EditObj(object)); });
}

// Whether content holds element, in it or in the forms and containers
// inside it, down to a fixed depth.
bool EditHolds(PDEContent content, const void* element, int depth)
{
    if (!content || depth > 32)
        return false;
    const ASInt32 count = VqPDEContentGetNumElems(content);
    for (ASInt32 i = 0; i < count; ++i) {
        const PDEElement e = VqPDEContentGetElem(content, i);
        if (e == element)
            return true;
        const ASInt32 type = VqPDEGetType(EditObj(e));
        if (type == kEditFormElem && EditHolds(VqPDEFormGetContent(reinterpret_cast<PDEForm>(e)), element, depth + 1))
            return true;
        if (type == kEditContainerElem &&
            EditHolds(VqPDEContainerGetContent(reinterpret_cast<PDEContainer>(e)), element, depth + 1))
            return true;
    }
    return false;
}

// The index of the page's top-level element that holds element; the end
// (to the front) when none does.
ASInt32 TopLevelIndexOf(PDEContent content, const void* element)
{
    const ASInt32 count = VqPDEContentGetNumElems(content);
    for (ASInt32 i = 0; i < count; ++i) {
        const PDEElement e = VqPDEContentGetElem(content, i);
        if (e == element)
            return i;
        const ASInt32 type = VqPDEGetType(EditObj(e));
        if ((type == kEditFormElem && EditHolds(VqPDEFormGetContent(reinterpret_cast<PDEForm>(e)), element, 1)) ||
            (type == kEditContainerElem &&
             EditHolds(VqPDEContainerGetContent(reinterpret_cast<PDEContainer>(e)), element, 1)))
            return i;
    }
    return kToFront;
}

// The index that element at of content has once the content is written
// and read again: text emptied of its runs writes nothing, so those before
// it no longer count. Emptied itself, the element before it.
ASInt32 WrittenIndexOf(PDEContent content, ASInt32 at)
{
    if (at == kToFront || at < 0)
        return at;
    ASInt32 written = at;
    const ASInt32 count = VqPDEContentGetNumElems(content);
    for (ASInt32 i = 0; i <= at && i < count; ++i) {
        const PDEElement e = VqPDEContentGetElem(content, i);
        if (VqPDEGetType(EditObj(e)) == kEditTextElem && VqPDETextGetNumRuns(reinterpret_cast<PDEText>(e)) == 0)
            --written;
    }
    return written;
}

// A page key set to value, or taken away when value is the null object.
void PutEditPageKey(CosObj page, const char* key, CosObj value)
{
    const ASAtom atom = Atom(key);
    if (VqCosObjGetType(value) == CosNull) {
        if (VqCosDictKnown(page, atom))
            VqCosDictRemove(page, atom);
        return;
    }
    VqCosDictPut(page, atom, value);
}

CosObj FixedArray(CosDoc doc, std::initializer_list<double> values)
{
    const CosObj array = VqCosNewArray(doc, 0, static_cast<ASInt32>(values.size()));
    ASInt32 i = 0;
    for (double v : values)
        VqCosArrayPut(array, i++, VqCosNewFixed(doc, 0, EditF(v)));
    return array;
}

AVDevRect GrownDeviceRect(AVPageView view, const ASFixedRect& page)
{
    AVDevRect d{};
    VqAVPageViewRectToDevice(view, &page, &d);
    return AVDevRect{d.left - 2, d.top - 2, d.right + 2, d.bottom + 2};
}

void InvalidateDevice(AVPageView view, AVDevRect grown)
{
    VqAVPageViewInvalidateRect(view, &grown);
    VqAVPageViewFlushInvalidRects(view);
}

bool WriteEditClipboard(const std::string& utf8)
{
    if (gEditClipboardWriter)
        return gEditClipboardWriter(utf8);
    return WriteSystemClipboard(utf8);
}

}  // namespace

double FixedMatrixYScale(const ASFixedMatrix& m)
{
    // (0, 1) goes to (c, d) + (h, v), (0, 0) to (h, v).
    return std::hypot(EditD(m.c), EditD(m.d));
}

void SetEditClipboardWriter(EditClipboardWriter writer) { gEditClipboardWriter = writer; }

std::string RunBytesOf(PDETextItem item)
{
    const ASInt32 length = VqPDETextItemGetTextLen(item);
    std::string bytes(static_cast<std::size_t>(std::max(length, 0)), '\0');
    if (length > 0)
        bytes.resize(static_cast<std::size_t>(std::clamp<ASInt32>(
            VqPDETextItemCopyText(item, reinterpret_cast<ASUns8*>(bytes.data()), length), 0, length)));
    return bytes;
}

namespace {

// The bytes of each code of bytes in font, in order.
template <class Visit>
void ForEachCodeOf(PDEFont font, const std::string& bytes, Visit&& visit)
{
    const auto* data = reinterpret_cast<const ASUns8*>(bytes.data());
    const auto n = static_cast<ASInt32>(bytes.size());
    for (ASInt32 p = 0; p < n;) {
        ASInt32 length = 1;
        if (font) {
            try {
                length = std::clamp<ASInt32>(VqPDEFontGetCodeLength(font, data + p, n - p), 1, n - p);
            } catch (const CVqException&) {
                length = 1;
            }
        }
        visit(p, length);
        p += length;
    }
}

}  // namespace

std::vector<TextCode> RunCodes(PDEText text, ASInt32 run, ASInt32 offset, FontTextDecoder& decoder)
{
    std::vector<TextCode> codes;
    const PDETextItem item = VqPDETextGetItem(text, run);
    const std::string bytes = RunBytesOf(item);
    const PDEFont font = VqPDETextItemGetFont(item);
    ForEachCodeOf(font, bytes, [&](ASInt32 p, ASInt32 length) {
        codes.push_back(TextCode{offset + p, length,
                                 decoder.DecodeChars(font, reinterpret_cast<const ASUns8*>(bytes.data()) + p, length)});
    });
    return codes;
}

std::vector<ASInt32> CodeBoundsOf(PDEText text)
{
    std::vector<ASInt32> bounds;
    ASInt32 offset = 0;
    const ASInt32 runs = VqPDETextGetNumRuns(text);
    for (ASInt32 r = 0; r < runs; ++r) {
        const PDETextItem item = VqPDETextGetItem(text, r);
        const std::string bytes = RunBytesOf(item);
        ForEachCodeOf(VqPDETextItemGetFont(item), bytes, [&](ASInt32 p, ASInt32) { bounds.push_back(offset + p); });
        offset += static_cast<ASInt32>(bytes.size());
    }
    bounds.push_back(offset);
    return bounds;
}

namespace {

struct TextDrag {
    CVqTextSelection* edit;
    AVPageView view;
    ASInt32 pressed;
};

void TextDragMoved(ASInt32 x, ASInt32 y, void* data)
{
    auto* d = static_cast<TextDrag*>(data);
    try {
        ASFixedPoint p{};
        VqAVPageViewDevicePointToPage(d->view, x, y, &p);
        const ASInt32 at = d->edit->HitTest(p);
        d->edit->SetSelection(std::min(d->pressed, at), std::max(d->pressed, at), at, false);
    } catch (const CVqException&) {
    }
}

}  // namespace

void DragSelectText(CVqTextSelection& edit, AVPageView view, ASInt32 x, ASInt32 y)
{
    try {
        ASFixedPoint p{};
        VqAVPageViewDevicePointToPage(view, x, y, &p);
        bool beforeGap = false;
        TextDrag drag{&edit, view, edit.HitTest(p, &beforeGap)};
        edit.PlaceCaret(drag.pressed, beforeGap);
        if (VqAVPageViewTrackMouse(view, &TextDragMoved, &drag) == kAVTrackMouseCancelled)
            edit.PlaceCaret(drag.pressed, beforeGap);
    } catch (const CVqException&) {
    }
}

CVqTextSelection* GetTextSelection(AVDoc doc)
{
    if (!doc)
        return nullptr;
    try {
        if (VqAVDocGetSelectionType(doc) != Atom(kTextSelectionType))
            return nullptr;
        return static_cast<CVqTextSelection*>(VqAVDocGetSelection(doc));
    } catch (const CVqException&) {
        return nullptr;
    }
}

// ---- Begin and end -----------------------------------------------------------

CVqTextSelection::CVqTextSelection(AVDoc doc, ASInt32 pageNum, CVqPageObject* line)
    : mDoc(doc), mPageNum(pageNum), mLine(line)
{
    BeginEditing();
}

CVqTextSelection::~CVqTextSelection()
{
    if (IsValid()) {
        plugshell::Quietly([&] {
            const AVPageView view = View();
            if (mCaretDrawn && view)
                VqAVPageViewToggleOutline(view, mCaretPoints, 2, 0);
            mCaretDrawn = false;
            mCaretSuppressed = true;
            if (!mShownHighlight.Empty() && view)
                ToggleQuadRegion(view, mShownHighlight);
            mShownHighlight = {};
        });
        EndEditing();
    }
    ReleaseQuietly(mStyle);
    mStyle = nullptr;
}

bool CVqTextSelection::BeginEditing()
{
    PageObjectList& list = PageObjects();
    PDEText copy = nullptr;
    try {
        if (!mDoc || !mLine || mLine->kind != kTextLine || !list.Built() || !list.page || FindPageObject(mLine) < 0)
            VqASRaiseError(0);
        mPage = VqPDPageGetCosObj(list.page);
        mContent = VqPDEContentCreate();
        copy = mLine->CopyLine();
        if (!copy)
            VqASRaiseError(0);
        VqPDEContentAddElem(mContent, kToFront, reinterpret_cast<PDEElement>(copy));
        mLineBox = mLine->box;
        mLineKey = mLine->baseline;
        mLineMatrix = mLine->textMatrix;
        ReadTypingStyle();
    } catch (const CVqException&) {
        ReleaseQuietly(mContent);
        mContent = nullptr;
    } catch (const std::bad_alloc&) {
        ReleaseQuietly(mContent);
        mContent = nullptr;
    }
    ReleaseQuietly(copy);
    return IsValid();
}

bool CVqTextSelection::Lift()
{
    if (mForm)
        return true;
    if (!mContent || mLiftFailed)
        return false;
    PageObjectList& list = PageObjects();
    PDEText restore = nullptr;
    bool removed = false;
    try {
        if (!mLine || !list.Built() || !list.page || FindPageObject(mLine) < 0 ||
            !VqCosObjEqual(VqPDPageGetCosObj(list.page), mPage))
            VqASRaiseError(0);
        const PDDoc pd = VqAVDocGetPDDoc(mDoc);
        const CosDoc cosDoc = VqPDDocGetCosDoc(pd);
        mContentsBefore = VqCosDictGet(mPage, Atom("Contents"));
        mResourcesBefore = VqCosDictGet(mPage, Atom("Resources"));

        // The private form covers the page one to one.
        ASFixedRect media{};
        VqPDPageGetMediaBox(list.page, &media);
        const CosObj dict = VqCosNewDict(cosDoc, 0, 5);
        VqCosDictPut(dict, Atom("Type"), VqCosNewName(cosDoc, 0, Atom("XObject")));
        VqCosDictPut(dict, Atom("Subtype"), VqCosNewName(cosDoc, 0, Atom("Form")));
        VqCosDictPut(dict, Atom("FormType"), VqCosNewInteger(cosDoc, 0, 1));
        VqCosDictPut(dict, Atom("BBox"), FixedArray(cosDoc, {0, 0, EditD(media.right), EditD(media.top)}));
        mFormBox = ASFixedRect{0, media.top, media.right, 0};
        VqCosDictPut(dict, Atom("Matrix"), FixedArray(cosDoc, {1, 0, 0, 1, 0, 0}));
        const VqASStm empty = VqASMemStmOpen("", 0);
        CosObj stream{};
        try {
            stream = VqCosInitializeStream(cosDoc, 1, empty, 0, 0, dict, CosObj{}, -1);
        } catch (...) {
            VqASStmClose(empty);
            throw;
        }
        VqASStmClose(empty);
        CosObj resources = VqPDPageGetResources(list.page);
        if (VqCosObjGetType(resources) != CosNull)
            resources = VqCosObjCopy(resources, cosDoc, 0);
        mForm = VqPDEFormCreateFromCosObj(&stream, VqCosObjGetType(resources) == CosNull ? nullptr : &resources,
                                          nullptr);
        if (!mForm)
            VqASRaiseError(0);
        if (!VqPDEFormSetContent(mForm, mContent))
            VqASRaiseError(0);

        mPutBackAfter =
            mLine->runs && !mLine->runs->empty() ? TopLevelIndexOf(list.content, mLine->runs->front().text) : kToFront;
        const AVPageView view = View();
        const AVDevRect grown = view ? GrownDeviceRect(view, mLineBox) : AVDevRect{};

        // What goes back should the page not take the line's absence.
        restore = mLine->CopyLine();
        if (!restore)
            VqASRaiseError(0);
        removed = true;
        if (!mLine->Remove())
            VqASRaiseError(0);
        mUndoAfter = WrittenIndexOf(list.content, mPutBackAfter);
        if (!VqPDPageSetPDEContentWithFlags(list.page, kEditWriteFlags))
            VqASRaiseError(0);
        mKeptContents = VqCosDictGet(mPage, Atom("Contents"));
        mKeptResources = VqCosDictGet(mPage, Atom("Resources"));
        mKeptFrom = list.build;
        if (view)
            plugshell::Quietly([&] { InvalidateDevice(view, grown); });
    } catch (...) {
        // The runs left the page's content: they go back where they were,
        // and the page keeps its Contents and Resources.
        if (removed && restore) {
            plugshell::Quietly([&] {
                VqPDEContentAddElem(list.content, mPutBackAfter, reinterpret_cast<PDEElement>(restore));
                AddTextRuns(restore, list.content);
            });
            RestorePage(false);
        }
        ReleaseQuietly(mForm);
        mForm = nullptr;
        mLiftFailed = true;
    }
    ReleaseQuietly(restore);
    return mForm != nullptr;
}

bool CVqTextSelection::EndEditing()
{
    if (!mForm) {
        // Never lifted: the page holds the line as it was. A new line that
        // took no text leaves the list.
        plugshell::Quietly([&] {
            PageObjectList& list = PageObjects();
            const ASInt32 at = mLine ? FindPageObject(mLine) : -1;
            if (at >= 0 && (!mLine->runs || mLine->runs->empty()))
                list.entries.erase(list.entries.begin() + at);
        });
        mLine = nullptr;
        ReleaseQuietly(mContent);
        mContent = nullptr;
        return true;
    }
    bool ended = true;
    try {
        const PDEText text = Text();
        // Word gaps typed into a line that took no word leave nothing.
        if (text && VqPDETextGetNumBytes(text) == 0 && VqPDETextGetNumRuns(text) > 0) {
            VqPDETextRemoveItems(text, 0, VqPDETextGetNumRuns(text));
            WriteEditingForm();
        }
        const ASFixedRect box = GetTextBBox(0, -1);
        PageObjectList& list = PageObjects();
        const ASInt32 at = mLine ? FindPageObject(mLine) : -1;
        if (at >= 0) {
            mLine->Remove();
            list.entries.erase(list.entries.begin() + at);
        }
        mLine = nullptr;
        WriteEndedPage(text);
        plugshell::Quietly([&] { InvalidatePageRect(box); });
    } catch (const CVqException&) {
        RestorePage(true);
        ended = false;
    } catch (const std::bad_alloc&) {
        RestorePage(true);
        ended = false;
    }
    ReleaseQuietly(mContent);
    mContent = nullptr;
    ReleaseQuietly(mForm);
    mForm = nullptr;
    return ended;
}

void CVqTextSelection::WriteEndedPage(PDEText text)
{
    const bool kept = VqCosObjEqual(VqCosDictGet(mPage, Atom("Contents")), mKeptContents) &&
                      VqCosObjEqual(VqCosDictGet(mPage, Atom("Resources")), mKeptResources);
    if (!mChanged && kept) {
        // Nothing changed: the page gets back what it held, not a copy.
        RestorePage(true);
        return;
    }
    if (kept) {
        // Written as undo and redo write it, so each end of an undo step
        // is the page as it was left. The list the kept contents were
        // written from stands for them, unread; the list goes after (on
        // a failure EndEditing's restore drops it), since its content no
        // longer says what the page holds.
        PageObjectList& list = PageObjects();
        const bool from = list.Built() && list.build == mKeptFrom;
        WriteTypedPageWithForm(mPage, mKeptContents, mKeptResources, FormObj(), from ? mPutBackAfter : mUndoAfter,
                               from ? list.content : nullptr);
        plugshell::Quietly([] { ReleasePageObjectList(); });
        return;
    }
    // The page changed meanwhile: the text goes back into what it holds
    // now. An emptied text stays out: deleting every character deletes
    // the line.
    if (text && VqPDETextGetNumRuns(text) > 0)
        PutTextBack(text);
}

void CVqTextSelection::PutTextBack(PDEText text)
{
    PageObjectList& list = PageObjects();
    ASInt32 after = mPutBackAfter;
    const bool samePage =
        list.Built() && list.page && VqCosObjEqual(VqPDPageGetCosObj(list.page), mPage) != 0;
    if (!samePage) {
        // The list went or moved to another page: read this one afresh.
        if (!BuildPageObjectList(mDoc, mPageNum))
            VqASRaiseError(0);
        after = std::min(after, VqPDEContentGetNumElems(list.content) - 1);
    }
    VqPDEContentAddElem(list.content, after, reinterpret_cast<PDEElement>(text));
    AddTextRuns(text, list.content);
    if (!VqPDPageSetPDEContentWithFlags(list.page, kEditWriteFlags))
        VqASRaiseError(0);
}

void CVqTextSelection::RestorePage(bool dropList)
{
    plugshell::Quietly([&] {
        PutEditPageKey(mPage, "Contents", mContentsBefore);
        PutEditPageKey(mPage, "Resources", mResourcesBefore);
        const PDPage page = VqPDPageFromCosObj(mPage);
        plugshell::Quietly([&] { VqPDPageNotifyContentsDidChange(page); });
        VqPDPageRelease(page);
    });
    // The list's content no longer says what the page holds.
    if (dropList)
        plugshell::Quietly([] { ReleasePageObjectList(); });
    plugshell::Quietly([&] {
        if (const AVPageView view = View())
            InvalidateDevice(view, GrownDeviceRect(view, mLineBox));
    });
}

// ---- Reading the text ------------------------------------------------------

PDEText CVqTextSelection::Text() const
{
    if (!mContent)
        return nullptr;
    try {
        if (VqPDEContentGetNumElems(mContent) < 1)
            return nullptr;
        const PDEElement e = VqPDEContentGetElem(mContent, 0);
        return VqPDEGetType(EditObj(e)) == kEditTextElem ? reinterpret_cast<PDEText>(e) : nullptr;
    } catch (const CVqException&) {
        return nullptr;
    }
}

ASInt32 CVqTextSelection::NumBytes() const
{
    const PDEText text = Text();
    if (!text)
        return 0;
    try {
        return std::max<ASInt32>(0, VqPDETextGetNumBytes(text));
    } catch (const CVqException&) {
        return 0;
    }
}

CosObj CVqTextSelection::FormObj() const
{
    CosObj obj{};
    if (mForm)
        plugshell::Quietly([&] { VqPDEFormGetCosObj(mForm, &obj); });
    return obj;
}

void CVqTextSelection::GetRange(ASInt32* start, ASInt32* end) const
{
    if (start)
        *start = mStart;
    if (end)
        *end = mEnd;
}

AVPageView CVqTextSelection::View() const
{
    try {
        return mDoc ? VqAVDocGetPageView(mDoc) : nullptr;
    } catch (const CVqException&) {
        return nullptr;
    }
}

bool CVqTextSelection::ShowsPage(AVPageView view) const
{
    try {
        return view && VqAVPageViewGetPageNum(view) == mPageNum;
    } catch (const CVqException&) {
        return false;
    }
}

ASFixedRect CVqTextSelection::GetTextBBox(ASInt32 from, ASInt32 to) const
{
    ASFixedRect r{};
    const PDEText text = Text();
    if (!text)
        return r;
    try {
        const ASInt32 n = VqPDETextGetNumBytes(text);
        if (to < 0)
            to = n;
        if (n == 0)
            return mLineBox;
        const std::vector<ASInt32> bounds = CodeBoundsOf(text);
        if (from >= n) {
            VqPDETextGetBBox(text, kPDETextChar, bounds[bounds.size() - 2], &r);
            r.left = r.right;
            return r;
        }
        if (from >= to) {
            VqPDETextGetBBox(text, kPDETextChar, std::max(0, from), &r);
            return r;
        }
        bool first = true;
        for (std::size_t k = 0; k + 1 < bounds.size(); ++k) {
            const ASInt32 i = bounds[k];
            if (bounds[k + 1] <= from || i >= to)
                continue;
            ASFixedRect c{};
            VqPDETextGetBBox(text, kPDETextChar, i, &c);
            if (first) {
                r = c;
                first = false;
                continue;
            }
            r.left = std::min(r.left, c.left);
            r.right = std::max(r.right, c.right);
            r.top = std::max(r.top, c.top);
            r.bottom = std::min(r.bottom, c.bottom);
        }
    } catch (const CVqException&) {
    }
    return r;
}

ASInt32 CVqTextSelection::HitTestChar(ASFixed x, ASFixed y, bool* beforeGap) const
{
    const ASInt32 at = HitTestSide(x, y, beforeGap);
    // The side counts only where a gap stands.
    if (beforeGap && *beforeGap)
        *beforeGap = WordGapBefore(at);
    return at;
}

ASInt32 CVqTextSelection::HitTestSide(ASFixed x, ASFixed y, bool* rightEdge) const
{
    if (rightEdge)
        *rightEdge = false;
    const PDEText text = Text();
    if (!text)
        return 0;
    ASInt32 reached = 0;
    try {
        // A character's box is its quad's (its advance), the box the caret
        // and the highlight use: the core's glyph boxes are the font's box
        // at each origin and overlap their neighbours.
        const std::vector<ASInt32> bounds = CodeBoundsOf(text);
        // A point in a gap between two words of the line (a move between
        // runs) takes the nearest edge of a character, not the line's end.
        bool inBand = false;
        ASFixed leftmost = 0, rightmost = 0, nearest = 0;
        ASInt32 atNearest = -1;
        bool nearestRight = false;
        for (std::size_t k = 0; k + 1 < bounds.size(); ++k) {
            const ASInt32 i = bounds[k], next = bounds[k + 1];
            reached = next;
            ASFixedRect b{};
            VqPDETextGetBBox(text, kPDETextChar, i, &b);
            if (b.bottom > y || y > b.top)
                continue;
            if (b.left <= x && x <= b.right) {
                const bool right = x >= b.left + (b.right - b.left) / 2;
                if (rightEdge)
                    *rightEdge = right;
                return right ? next : i;
            }
            leftmost = inBand ? std::min(leftmost, b.left) : b.left;
            rightmost = inBand ? std::max(rightmost, b.right) : b.right;
            inBand = true;
            const ASFixed toLeft = std::abs(b.left - x), toRight = std::abs(b.right - x);
            if (atNearest < 0 || std::min(toLeft, toRight) < nearest) {
                nearest = std::min(toLeft, toRight);
                atNearest = toLeft < toRight ? i : next;
                nearestRight = toLeft >= toRight;
            }
        }
        if (inBand && leftmost < x && x < rightmost) {
            if (rightEdge)
                *rightEdge = nearestRight;
            return atNearest;
        }
    } catch (const CVqException&) {
    }
    return reached;
}

void CVqTextSelection::WriteEditingForm()
{
    if (!mForm || !mContent || !VqPDEFormSetContent(mForm, mContent))
        VqASRaiseError(0);
}

// ---- Selection -------------------------------------------------------------

void CVqTextSelection::BuildQuads(ASInt32 start, ASInt32 end)
{
    mQuads.clear();
    const PDEText text = Text();
    if (!text)
        return;
    try {
        const ASInt32 n = VqPDETextGetNumBytes(text);
        if (end < 0)
            end = n;
        if (n == 0)
            return;
        ASFixedQuad q{};
        const ASInt32 runs = VqPDETextGetNumRuns(text);
        const std::vector<ASInt32> bounds = CodeBoundsOf(text);
        if (start == n && VqPDETextItemGetTextLen(VqPDETextGetItem(text, runs - 1)) == 0) {
            // After a word gap typed at the end: where the next word begins.
            VqPDETextGetQuad(text, kPDETextRun, runs - 1, &q);
            mQuads.push_back(ASFixedQuad{q.tl, q.tl, q.bl, q.bl});
        } else if (start == n) {
            VqPDETextGetQuad(text, kPDETextChar, bounds[bounds.size() - 2], &q);
            mQuads.push_back(ASFixedQuad{q.tr, q.tr, q.br, q.br});
        } else if (start == end && mCaretBeforeGap && start > 0) {
            // At the end of the word before the gap, or after the gaps
            // typed there.
            VqPDETextGetQuad(text, kPDETextChar, *std::prev(std::lower_bound(bounds.begin(), bounds.end(), start)), &q);
            if (mTypingOrigin) {
                const ASFixed dh = mTypingOrigin->h - q.br.h, dv = mTypingOrigin->v - q.br.v;
                for (ASFixedPoint* p : {&q.tr, &q.br}) {
                    p->h += dh;
                    p->v += dv;
                }
            }
            mQuads.push_back(ASFixedQuad{q.tr, q.tr, q.br, q.br});
        } else if (start == end) {
            VqPDETextGetQuad(text, kPDETextChar, start, &q);
            mQuads.push_back(q);
        } else {
            for (std::size_t k = 0; k + 1 < bounds.size(); ++k) {
                if (bounds[k] < start || bounds[k] >= end)
                    continue;
                VqPDETextGetQuad(text, kPDETextChar, bounds[k], &q);
                mQuads.push_back(q);
            }
        }
    } catch (const CVqException&) {
    }
}

void CVqTextSelection::ReadTypingStyle()
{
    const PDEText text = Text();
    const ASInt32 n = NumBytes();
    if (!text || n == 0)
        return;  // an emptied text types as its last characters did
    PDEText style = nullptr;
    try {
        const ASInt32 p = std::clamp(mEnd - 1, 0, n - 1);
        style = VqPDETextCreate();
        VqPDETextAddItem(style, 0, VqPDETextGetItem(text, VqPDETextGetRunForChar(text, p)));
    } catch (const CVqException&) {
        ReleaseQuietly(style);
        return;
    }
    ReleaseQuietly(mStyle);
    mStyle = style;
}

void CVqTextSelection::ShowHighlight(bool on)
{
    // A toggle repaints the view at once, and its paint draws the edit
    // again: that nested call leaves the region to the one under way.
    if (mShowingHighlight)
        return;
    const AVPageView view = View();
    QuadRegion wanted;
    if (on && mEnd > mStart && ShowsPage(view))
        wanted = RgnFromQuadList(view, mQuads);
    if (wanted == mShownHighlight)
        return;
    mShowingHighlight = true;
    // Shown regions are taken away where they were shown, then the new one
    // goes on: the pixels of both are inverted exactly once.
    const QuadRegion shown = std::exchange(mShownHighlight, QuadRegion{});
    plugshell::Quietly([&] {
        if (!shown.Empty() && view)
            ToggleQuadRegion(view, shown);
        if (!wanted.Empty()) {
            ToggleQuadRegion(view, wanted);
            mShownHighlight = wanted;
        }
    });
    mShowingHighlight = false;
}

void CVqTextSelection::SetSelection(ASInt32 a, ASInt32 b, ASInt32 c, bool force)
{
    if (!IsValid())
        return;
    const ASInt32 n = NumBytes();
    if (a < 0)
        plugshell::Quietly([] { VqAVSysBeep(0); });
    if (b > n)
        plugshell::Quietly([] { VqAVSysBeep(0); });
    if (a == mStart && b == mEnd && !force)
        return;
    mCaretBeforeGap = false;
    mTypingOrigin.reset();
    if (!mInserting)
        mTypingRun = false;
    // What was chosen for the next typed characters holds until the caret
    // moves; typed ones carry it on as the style of the character before.
    mAttributes.changes = 0;
    if (c == -1)
        c = mStart == a ? b : a;
    mCaretSuppressed = true;
    BlinkCaret();
    a = std::clamp(a, 0, n);
    b = std::clamp(b, 0, n);
    if (a > b)
        a = b;
    // Ends inside a code go to where it begins, a range's end past it: no
    // code is ever split.
    const std::vector<ASInt32> bounds = CodeBounds();
    auto down = [&](ASInt32 p) { return *std::prev(std::upper_bound(bounds.begin(), bounds.end(), p)); };
    auto up = [&](ASInt32 p) { return *std::lower_bound(bounds.begin(), bounds.end(), p); };
    a = down(a);
    b = b == a ? a : up(b);
    c = down(std::clamp(c, a, b));
    mStart = a;
    mEnd = b;
    mCaret = c;
    BuildQuads(a, b);
    ReadTypingStyle();
    ReadAttributes(*this);
    plugshell::Quietly([&] { ShowHighlight(true); });
    if (mEnd == mStart) {
        mCaretSuppressed = false;
        BlinkCaret();
    }
}

void CVqTextSelection::ExtendSelection(ASInt32 count, ASInt32 direction)
{
    ASInt32 s = mStart, e = mEnd, c = mCaret;
    // A step is one code; past either end the step is one byte, which the
    // selection beeps at and clamps.
    for (ASInt32 k = 0; k < count; ++k) {
        if (direction == 0) {
            const ASInt32 next = c < NumBytes() ? NextCode(c) : c + 1;
            if (c == e)
                e = next;
            else if (c == s)
                s = next;
            else {
                s = c;
                e = next;
            }
            c = next;
        } else {
            const ASInt32 previous = c > 0 ? PreviousCode(c) : c - 1;
            if (c == s)
                s = previous;
            else if (c == e)
                e = previous;
            else {
                s = previous;
                e = c;
            }
            c = previous;
        }
    }
    SetSelection(s, e, c, false);
}

void CVqTextSelection::SelectAll()
{
    if (IsValid())
        SetSelection(0, NumBytes(), -1, false);
}

bool CVqTextSelection::WordGapBefore(ASInt32 position) const
{
    if (!Text() || position <= 0 || position >= NumBytes())
        return false;
    try {
        return RunAfterWordGap(position) >= 0;
    } catch (const CVqException&) {
        return false;
    }
}

void CVqTextSelection::PlaceCaret(ASInt32 position, bool beforeGap)
{
    if (!IsValid())
        return;
    SetSelection(position, position, -1, false);
    const bool before = beforeGap && mStart == mEnd && WordGapBefore(mStart);
    if (before == mCaretBeforeGap && !mTypingOrigin)
        return;
    mCaretBeforeGap = before;
    SetTypingOrigin(nullptr);
}

void CVqTextSelection::SetTypingOrigin(const ASFixedMatrix* origin)
{
    // Only the caret moves: what the range reads stays.
    mCaretSuppressed = true;
    BlinkCaret();
    if (origin)
        mTypingOrigin = *origin;
    else
        mTypingOrigin.reset();
    BuildQuads(mStart, mEnd);
    mCaretSuppressed = false;
    BlinkCaret();
}

std::vector<TextCode> CVqTextSelection::Codes() const
{
    std::vector<TextCode> codes;
    const PDEText text = Text();
    if (!text)
        return codes;
    FontTextDecoder decoder;
    try {
        ASInt32 offset = 0;
        const ASInt32 runs = VqPDETextGetNumRuns(text);
        for (ASInt32 r = 0; r < runs; ++r) {
            std::vector<TextCode> run = RunCodes(text, r, offset, decoder);
            offset += VqPDETextItemGetTextLen(VqPDETextGetItem(text, r));
            codes.insert(codes.end(), std::make_move_iterator(run.begin()), std::make_move_iterator(run.end()));
        }
    } catch (const CVqException&) {
        codes.clear();
    }
    return codes;
}

std::vector<ASInt32> CVqTextSelection::CodeBounds() const
{
    const PDEText text = Text();
    if (text) {
        try {
            return CodeBoundsOf(text);
        } catch (const CVqException&) {
        }
    }
    // A text that cannot be read is stepped through a byte at a time.
    std::vector<ASInt32> bytes;
    for (ASInt32 i = 0, n = NumBytes(); i <= n; ++i)
        bytes.push_back(i);
    return bytes;
}

ASInt32 CVqTextSelection::NextCode(ASInt32 position) const
{
    const std::vector<ASInt32> bounds = CodeBounds();
    const auto it = std::upper_bound(bounds.begin(), bounds.end(), position);
    return it == bounds.end() ? bounds.back() : *it;
}

ASInt32 CVqTextSelection::PreviousCode(ASInt32 position) const
{
    const std::vector<ASInt32> bounds = CodeBounds();
    const auto it = std::lower_bound(bounds.begin(), bounds.end(), position);
    return it == bounds.begin() ? 0 : *std::prev(it);
}

void CVqTextSelection::SelectWordAt(ASInt32 position)
{
    if (!IsValid())
        return;
    const std::vector<TextCode> codes = Codes();
    const auto n = static_cast<ASInt32>(codes.size());
    if (n == 0)
        return;
    ASInt32 at = 0;
    while (at + 1 < n && codes[static_cast<std::size_t>(at + 1)].at <= position)
        ++at;
    auto kindOf = [](char32_t c) {
        if (c == U' ' || c == 0xA0 || c == U'\t')
            return 1;
        // Letters and digits of any script (as far as a word goes); the
        // punctuation of ASCII and Latin-1 stands alone.
        const bool punctuation = (c < 0x80 && !std::isalnum(static_cast<int>(c))) ||
                                 (c >= 0xA1 && c <= 0xBF) || c == 0xD7 || c == 0xF7 || (c >= 0x2000 && c <= 0x206F);
        return punctuation || c == 0 ? 2 : 0;
    };
    // A code reads as letters (a ligature's several), spaces, or else
    // stands alone.
    auto kind = [&](ASInt32 i) {
        const std::u32string& text = codes[static_cast<std::size_t>(i)].text;
        if (text.empty())
            return 2;
        const int first = kindOf(text[0]);
        for (const char32_t c : text)
            if (kindOf(c) != first)
                return 2;
        return first;
    };
    const PDEText text = Text();
    WordGapReader gaps;
    auto gapBefore = [&](ASInt32 i) {
        return gaps.Parts(text, codes[static_cast<std::size_t>(i - 1)], codes[static_cast<std::size_t>(i)]);
    };
    const int k = kind(at);
    ASInt32 s = at, e = at + 1;
    if (k != 2) {
        while (s > 0 && kind(s - 1) == k && !gapBefore(s))
            --s;
        while (e < n && kind(e) == k && !gapBefore(e))
            ++e;
    }
    const TextCode& last = codes[static_cast<std::size_t>(e - 1)];
    SetSelection(codes[static_cast<std::size_t>(s)].at, last.at + last.length, last.at + last.length, false);
}

ASInt32 CVqTextSelection::HitTestCharUnder(const ASFixedPoint& p) const
{
    const PDEText text = Text();
    if (!text)
        return 0;
    try {
        const std::vector<ASInt32> bounds = CodeBoundsOf(text);
        for (std::size_t k = 0; k + 1 < bounds.size(); ++k) {
            ASFixedRect b{};
            VqPDETextGetBBox(text, kPDETextChar, bounds[k], &b);
            if (b.left <= p.h && p.h <= b.right && b.bottom <= p.v && p.v <= b.top)
                return bounds[k];
        }
        // Beside the text: the end nearer the point.
        if (bounds.size() < 2)
            return 0;
        ASFixedRect first{};
        VqPDETextGetBBox(text, kPDETextChar, 0, &first);
        return p.h < first.left ? 0 : bounds[bounds.size() - 2];
    } catch (const CVqException&) {
        return 0;
    }
}

// ---- Drawing -----------------------------------------------------------------

void CVqTextSelection::BlinkCaret()
{
    mBlinkOn = !mBlinkOn;
    const AVPageView view = View();
    if (!view)
        return;
    try {
        // The line shown last goes from where it was, wherever the caret is now.
        if (mCaretDrawn) {
            mCaretDrawn = false;
            VqAVPageViewToggleOutline(view, mCaretPoints, 2, 0);
        }
        if (!mBlinkOn || mCaretSuppressed || mStart != mEnd || mQuads.size() != 1 || !ShowsPage(view))
            return;
        const ASFixedQuad& q = mQuads.front();
        VqAVPageViewPointToDevice(view, &q.tl, &mCaretPoints[0], &mCaretPoints[1]);
        VqAVPageViewPointToDevice(view, &q.bl, &mCaretPoints[2], &mCaretPoints[3]);
        VqAVPageViewToggleOutline(view, mCaretPoints, 2, 0);
        mCaretDrawn = true;
    } catch (const CVqException&) {
    }
}

bool CVqTextSelection::DrawSelection(bool on)
{
    const AVPageView view = View();
    if (!IsValid() || !view)
        return false;
    try {
        mCaretSuppressed = true;
        if (!on) {
            if (mCaretDrawn) {
                mCaretDrawn = false;
                VqAVPageViewToggleOutline(view, mCaretPoints, 2, 0);
            }
            ShowHighlight(false);
            InvalidateDevice(view, GrownDeviceRect(view, GetTextBBox(0, -1)));
            return true;
        }
        if (!ShowsPage(view))
            return false;
        // The form's own box (the page's), which the view maps onto the
        // rectangle: the element's box is its text's, which would shrink it.
        // Before the lift the page shows the text itself.
        AVDevRect device{};
        if (mForm) {
            VqAVPageViewRectToDevice(view, &mFormBox, &device);
            VqAVPageViewDrawCosObj(view, FormObj(), &device);
        }
        const ASFixedRect textBox = GetTextBBox(0, -1);
        VqAVPageViewRectToDevice(view, &textBox, &device);
        PDColorValue red{};
        red.space = 1;
        red.value[0] = 0x10000;
        VqAVPageViewSetColor(view, &red);
        const ASFixed dash = 2 * 0x10000;
        VqAVPageViewDrawRectOutline(view, &device, 1, &dash, 1);
        ShowHighlight(true);
        if (mEnd <= mStart)
            mCaretSuppressed = false;
        return true;
    } catch (const CVqException&) {
        return false;
    }
}

void CVqTextSelection::InvalidatePageRect(const ASFixedRect& rect) const
{
    const AVPageView view = View();
    if (!view)
        return;
    AVDevRect d{};
    VqAVPageViewRectToDevice(view, &rect, &d);
    VqAVPageViewInvalidateRect(view, &d);
    VqAVPageViewFlushInvalidRects(view);
}

// ---- Editing -----------------------------------------------------------------

namespace {

// The characters of typed or pasted UTF-8 text that can be shown: controls
// (line breaks and tabs among them) and what is no character are left out.
std::u32string TypedChars(const std::string& utf8)
{
    std::u32string out;
    for (const char32_t c : Utf8ToChars(utf8)) {
        if (c < 0x20 || (c >= 0x7F && c < 0xA0) || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF || c == 0xFFFD)
            continue;
        out += c;
    }
    return out;
}

}  // namespace

void CVqTextSelection::AddRun(ASInt32 at, PDEFont font, const std::string& bytes, const TypingStyle& style,
                              const ASFixedMatrix* origin)
{
    const PDEText text = Text();
    PDETextStateRecord state = style.state;
    const ASInt32 n = VqPDETextGetNumBytes(text);
    ASInt32 runs = VqPDETextGetNumRuns(text);
    ASFixedMatrix m{};
    if (runs == 0) {
        m = mLineMatrix;
    } else if (at >= n) {
        const PDETextItem last = VqPDETextGetItem(text, runs - 1);
        VqPDETextItemGetMatrix(last, VqPDETextItemGetTextLen(last), &m);
        // Text typed after word gaps at the end begins where they end,
        // and takes their place.
        while (runs > 0 && VqPDETextItemGetTextLen(VqPDETextGetItem(text, runs - 1)) == 0)
            VqPDETextRemoveItems(text, --runs, 1);
    } else {
        VqPDETextGetMatrix(text, kPDETextChar, at, &m);
    }
    if (origin)
        m = *origin;
    // The new run shows at the style's size whatever scale the matrix at
    // the insertion point has.
    const double scale = FixedMatrixYScale(m);
    state.fontSize = EditF(scale > 0 ? style.size / scale : style.size);
    VqPDETextAdd(text, kPDETextChar, at, reinterpret_cast<const ASUns8*>(bytes.data()),
                 static_cast<ASInt32>(bytes.size()), font, &style.gstate, sizeof style.gstate, &state, sizeof state, &m,
                 nullptr);

    // The rest of the line moves on by the new run's advance.
    const ASInt32 run = VqPDETextGetRunForChar(text, at);
    ASFixedQuad quad{};
    VqPDETextGetQuad(text, kPDETextRun, run, &quad);
    const ASFixed dh = quad.br.h - quad.bl.h, dv = quad.br.v - quad.bl.v;
    runs = VqPDETextGetNumRuns(text);
    for (ASInt32 r = run + 1; r < runs; ++r) {
        ASFixedMatrix rm{};
        VqPDETextItemGetMatrix(VqPDETextGetItem(text, r), 0, &rm);
        rm.h += dh;
        rm.v += dv;
        VqPDETextRunSetMatrix(text, r, &rm);
    }
}

double CVqTextSelection::LineWordGap(double size) const
{
    std::vector<double> gaps;
    const PDEText text = Text();
    const ASInt32 runs = text ? VqPDETextGetNumRuns(text) : 0;
    for (ASInt32 r = 0; r + 1 < runs; ++r) {
        // Gaps typed at the end stand for no gap of the line's own.
        if (VqPDETextItemGetTextLen(VqPDETextGetItem(text, r + 1)) == 0)
            continue;
        ASFixedQuad q{}, next{};
        VqPDETextGetQuad(text, kPDETextRun, r, &q);
        VqPDETextGetQuad(text, kPDETextRun, r + 1, &next);
        const double dx = EditD(q.br.h) - EditD(q.bl.h), dy = EditD(q.br.v) - EditD(q.bl.v);
        const double along = std::hypot(dx, dy);
        const double em = std::hypot(EditD(q.tl.h) - EditD(q.bl.h), EditD(q.tl.v) - EditD(q.bl.v));
        if (along <= 0 || em <= 0)
            continue;
        const double gap = ((EditD(next.bl.h) - EditD(q.br.h)) * dx + (EditD(next.bl.v) - EditD(q.br.v)) * dy) / along;
        if (gap > 0.1 * em && gap < em)
            gaps.push_back(gap);
    }
    if (gaps.empty())
        return size / 3;
    std::nth_element(gaps.begin(), gaps.begin() + gaps.size() / 2, gaps.end());
    return gaps[gaps.size() / 2];
}

namespace {

// Moves run `first` and every run after it `by` page units along its own
// baseline.
void MoveRunsAlong(const PDEText text, ASInt32 first, double by)
{
    const ASInt32 runs = VqPDETextGetNumRuns(text);
    for (ASInt32 r = first; r < runs; ++r) {
        ASFixedMatrix rm{};
        VqPDETextItemGetMatrix(VqPDETextGetItem(text, r), 0, &rm);
        const double along = std::hypot(EditD(rm.a), EditD(rm.b));
        if (along <= 0)
            continue;
        rm.h = EditF(EditD(rm.h) + by * EditD(rm.a) / along);
        rm.v = EditF(EditD(rm.v) + by * EditD(rm.b) / along);
        VqPDETextRunSetMatrix(text, r, &rm);
    }
}

// How far run `r` begins past where the text before it ends, along its
// baseline, with that baseline's direction and length; `from` is where the
// text ends.
double GapBefore(const PDEText text, ASInt32 r, const ASFixedMatrix& from, ASFixedMatrix* m, double* along)
{
    VqPDETextItemGetMatrix(VqPDETextGetItem(text, r), 0, m);
    *along = std::hypot(EditD(m->a), EditD(m->b));
    if (*along <= 0)
        return 0;
    return ((EditD(m->h) - EditD(from.h)) * EditD(m->a) + (EditD(m->v) - EditD(from.v)) * EditD(m->b)) / *along;
}

}  // namespace

double CVqTextSelection::AddWordGap(ASInt32 at, PDEFont font, const TypingStyle& style)
{
    const PDEText text = Text();
    const ASInt32 n = VqPDETextGetNumBytes(text);
    const double gap = LineWordGap(style.size);
    if (at >= n) {
        // At the end the gap is a run without text where the next word
        // begins: it draws nothing, yet stays with the line through moves
        // of the caret and the end of the edit, so what is typed there
        // later stands apart. A gap after a gap moves that run on.
        const ASInt32 runs = VqPDETextGetNumRuns(text);
        ASFixedMatrix m = mLineMatrix;
        ASInt32 length = -1;
        if (runs > 0) {
            const PDETextItem last = VqPDETextGetItem(text, runs - 1);
            length = VqPDETextItemGetTextLen(last);
            VqPDETextItemGetMatrix(last, length, &m);
        }
        const double along = std::hypot(EditD(m.a), EditD(m.b));
        if (along > 0) {
            m.h = EditF(EditD(m.h) + gap * EditD(m.a) / along);
            m.v = EditF(EditD(m.v) + gap * EditD(m.b) / along);
        }
        if (length == 0) {
            VqPDETextRunSetMatrix(text, runs - 1, &m);
            return gap;
        }
        PDETextStateRecord state = style.state;
        const double scale = FixedMatrixYScale(m);
        state.fontSize = EditF(scale > 0 ? style.size / scale : style.size);
        const ASUns8 none = 0;
        VqPDETextAdd(text, kPDETextChar, n, &none, 0, font, &style.gstate, sizeof style.gstate, &state,
                     sizeof state, &m, nullptr);
        return gap;
    }
    // The character at `at` begins a run of its own, which moves on with
    // every run after it.
    if (at > 0 && VqPDETextGetRunForChar(text, at - 1) == VqPDETextGetRunForChar(text, at))
        VqPDETextSplitRunAt(text, at - 1);
    MoveRunsAlong(text, VqPDETextGetRunForChar(text, at), gap);
    return gap;
}

bool CVqTextSelection::IsStandIn(PDEFont font) const
{
    CosObj dict{};
    bool got = false;
    plugshell::Quietly([&] { got = font && VqPDEFontGetCosObj(font, &dict); });
    if (!got)
        return false;
    for (const CosObj& taken : mStandIns)
        if (taken.id == dict.id && taken.doc == dict.doc)
            return true;
    return false;
}

PDEFont CVqTextSelection::OwnFontNear(ASInt32 at) const
{
    PDEFont own = nullptr;
    plugshell::Quietly([&] {
        const PDEText text = Text();
        const ASInt32 n = VqPDETextGetNumBytes(text);
        const ASInt32 runs = VqPDETextGetNumRuns(text);
        if (n <= 0)
            return;
        auto ownAt = [&](ASInt32 r) {
            const PDEFont f = VqPDETextItemGetFont(VqPDETextGetItem(text, r));
            if (f && !IsStandIn(f))
                own = f;
        };
        // Before the caret first; at a line's start, or after characters
        // of stand-ins only, the run after it.
        if (at > 0)
            for (ASInt32 r = VqPDETextGetRunForChar(text, std::min(at, n) - 1); r >= 0 && !own; --r)
                ownAt(r);
        if (at < n)
            for (ASInt32 r = VqPDETextGetRunForChar(text, std::max(at, 0)); r < runs && !own; ++r)
                ownAt(r);
        if (own)
            VqPDEAcquire(EditObj(own));
    });
    return own;
}

bool CVqTextSelection::InsertText(const std::string& utf8)
{
    if (!IsValid() || !Text() || TypedChars(utf8).empty())
        return true;
    if (!Lift()) {
        plugshell::ReportLastError("It's not possible to add new text.", kEditSource, 1358);
        return true;
    }
    InsertChars(utf8, FormObj());
    return true;
}

bool CVqTextSelection::ReplaceText(ASInt32 position, ASInt32 count, const std::string& utf8)
{
    if (count <= 0)
        return InsertText(utf8);
    if (!IsValid() || !Text())
        return true;
    if (position < 0 || position > NumBytes() - count || !Lift()) {
        plugshell::ReportLastError("It's not possible to remove the selection.", kEditSource, 1443);
        return true;
    }
    // One step from the text before the deletion to the text typed in its
    // place: what the user did is one change. What is typed stands where
    // the range began, in the face and size of its first character.
    const CosObj before = FormObj();
    const ASFixedRect old = GetTextBBox(position, -1);
    std::optional<ASFixedMatrix> origin;
    PDEText style = nullptr;
    try {
        const PDEText text = Text();
        ASFixedMatrix m{};
        VqPDETextGetMatrix(text, kPDETextChar, position, &m);
        origin = m;
        style = VqPDETextCreate();
        VqPDETextAddItem(style, 0, VqPDETextGetItem(text, VqPDETextGetRunForChar(text, position)));
    } catch (const CVqException&) {
        ReleaseQuietly(style);
        style = nullptr;
    }
    if (!DeleteChars(position, count, false)) {
        ReleaseQuietly(style);
        return true;
    }
    if (style) {
        ReleaseQuietly(mStyle);
        mStyle = style;
    }
    if (!InsertChars(utf8, before, origin ? &*origin : nullptr)) {
        // Nothing could be typed: the deletion stands, as one step still.
        try {
            RecordTextStep(kTypingTitle, true, before, old);
        } catch (const CVqException&) {
        }
    }
    return true;
}

bool CVqTextSelection::InsertChars(const std::string& utf8, CosObj formBefore, const ASFixedMatrix* at)
{
    const PDEText text = Text();
    if (!text || !mForm)
        return false;
    std::u32string typed;
    for (const char32_t c : TypedChars(utf8))
        typed += ConvertCaseOfChars(c, mAttributes.caseMode);
    if (typed.empty())
        return false;
    const ASInt32 start = std::clamp(mStart, 0, NumBytes());
    const ASFixedRect before = GetTextBBox(0, -1);
    bool inserted = false;
    TypingStyle style;
    // The line's own font, acquired here; the stand-ins are faces'.
    std::vector<PDEFont> substitutes;
    StandInFaces faces(*this);
    ASInt32 length = 0;
    try {
        // Typed characters take the style of the one before the caret with
        // what was chosen since the caret moved; an empty line takes the
        // attributes whole.
        MakeTypingStyle(*this, mStyle ? VqPDETextGetItem(mStyle, 0) : nullptr, style);

        // Each character is written with the code the line's font shows it
        // with; only one that font cannot show takes the nearest installed
        // face that can, wherever the caret stands: typed after a stand-in,
        // the line's own font is the one before the caret, or after it at
        // the line's start. A font chosen for what is typed is that font.
        struct Piece {
            PDEFont font;
            std::string bytes;
            bool gap = false;
        };
        std::vector<Piece> pieces;
        PDEFont home = style.font;
        if ((mAttributes.changes & (kChangeFont | kChangeAll)) == 0 && IsStandIn(style.font))
            if (const PDEFont own = OwnFontNear(start)) {
                substitutes.push_back(own);
                home = own;
            }
        std::vector<FaceUnit> units;
        auto flush = [&] {
            for (FacePiece& p : faces.Write(units))
                pieces.push_back(Piece{p.font, std::move(p.bytes)});
            units.clear();
        };
        for (const char32_t c : typed) {
            if (c == U' ' && EncodeCharIn(home, c).empty()) {
                // A font without a space (as TeX's are) spaces its words by
                // moving the text on: the space stays in the line's font.
                flush();
                pieces.push_back(Piece{home, std::string(), true});
                continue;
            }
            units.push_back(FaceUnit{home, std::u32string(1, c)});
        }
        flush();
        if (pieces.empty()) {
            ReleaseTypingStyle(style);
            for (PDEFont f : substitutes)
                ReleaseQuietly(f);
            return false;
        }
        // With the caret before a word gap, what is typed goes on the word
        // before it, and the gap stays after what is typed; typed over a
        // range, it stands where the range began, and a gap after the range
        // stays after it.
        const bool beforeGap = !at && mCaretBeforeGap && mStart == mEnd && WordGapBefore(start);
        const bool chained = beforeGap || at;
        ASFixedMatrix origin = at          ? *at
                               : beforeGap ? (mTypingOrigin ? *mTypingOrigin : EndBefore(start))
                                           : ASFixedMatrix{};
        bool endsInGap = false;
        for (const Piece& piece : pieces) {
            endsInGap = piece.gap;
            if (piece.gap) {
                const double gap = AddWordGap(start + length, piece.font, style);
                const double along = std::hypot(EditD(origin.a), EditD(origin.b));
                if (chained && along > 0) {
                    origin.h = EditF(EditD(origin.h) + gap * EditD(origin.a) / along);
                    origin.v = EditF(EditD(origin.v) + gap * EditD(origin.b) / along);
                }
                continue;
            }
            AddRun(start + length, piece.font, piece.bytes, style, chained ? &origin : nullptr);
            length += static_cast<ASInt32>(piece.bytes.size());
            if (chained)
                origin = EndBefore(start + length);
        }

        // The form shows the new text before anything paints: moving the
        // caret repaints the view at once.
        if (!VqPDEFormSetContent(mForm, mContent))
            VqASRaiseError(0);
        const ASFixedRect after = GetTextBBox(0, -1);
        const bool sameHeight = std::lround(EditD(before.top - before.bottom)) == std::lround(EditD(after.top - after.bottom));
        InvalidatePageRect(sameHeight ? GetTextBBox(start, -1) : after);
        mInserting = true;
        if (beforeGap || (at && WordGapBefore(start + length))) {
            // Typed on the word before a gap, the caret stays before it,
            // after any gap typed last.
            if (length > 0)
                SetSelection(start + length, start + length, -1, false);
            mCaretBeforeGap = true;
            SetTypingOrigin(endsInGap ? &origin : nullptr);
        } else if (length > 0) {
            SetSelection(start + length, start + length, -1, false);
        } else {
            // Word gaps alone: the caret stays at its character, which moved
            // on, and what was chosen for the next characters still holds.
            mCaretSuppressed = true;
            BlinkCaret();
            BuildQuads(mStart, mEnd);
            if (mEnd == mStart) {
                mCaretSuppressed = false;
                BlinkCaret();
            }
        }
        mInserting = false;
        inserted = true;
        RecordTextStep(kTypingTitle, true, formBefore, after);
    } catch (const CVqException&) {
        mInserting = false;
        plugshell::ReportLastError("It's not possible to add new text.", kEditSource, 1358);
    } catch (const std::bad_alloc&) {
        mInserting = false;
        plugshell::ReportLastError("It's not possible to add new text.", kEditSource, 1358);
    }
    ReleaseTypingStyle(style);
    for (PDEFont f : substitutes)
        ReleaseQuietly(f);
    return inserted;
}

void CVqTextSelection::RecordTextStep(const char* title, bool joins, CosObj before, const ASFixedRect& repaint)
{
    const bool first = !mChanged;
    mChanged = true;
    const CosObj after = FormObj();
    TypingUndoStep* step =
        NewTypingUndoStep(mPage, mKeptContents, mKeptResources, before, after, repaint, mUndoAfter);
    if (first) {
        step->exact = true;
        step->exactContents = mContentsBefore;
        step->exactResources = mResourcesBefore;
    }
    // A keystroke right after the last one of the same kind joins its group
    // while the host keeps that group open; anything else opens a new one.
    bool added = false;
    try {
        if (joins && mTypingRun && mRunTitle && std::strcmp(mRunTitle, title) == 0)
            added = VqAVDocAddUndoClientStep(&TypingStepUndo, &TypingStepRedo, &TypingStepFree, step) != 0;
        if (!added && VqAVDocBeginUndoGroup(title))
            added = VqAVDocAddUndoClientStep(&TypingStepUndo, &TypingStepRedo, &TypingStepFree, step) != 0;
    } catch (...) {
        if (!added)
            TypingStepFree(step);
        throw;
    }
    if (!added)
        TypingStepFree(step);
    mTypingRun = added && joins;
    mRunTitle = joins ? title : nullptr;
}

bool CVqTextSelection::DeleteText(ASInt32 a, ASInt32 count)
{
    if (!IsValid() || !Text())
        return true;
    // Nothing to delete, or a page that cannot be written: nothing changes.
    if (a < 0 || count <= 0 || a > NumBytes() - count || !Lift()) {
        plugshell::ReportLastError("It's not possible to remove the selection.", kEditSource, 1443);
        return true;
    }
    DeleteChars(a, count, true);
    return true;
}

// Where the text before character `at` ends: the line's start for the first.
ASFixedMatrix CVqTextSelection::EndBefore(ASInt32 at) const
{
    ASFixedMatrix from = mLineMatrix;
    if (at > 0) {
        const PDEText text = Text();
        const PDETextItem item = VqPDETextGetItem(text, VqPDETextGetRunForChar(text, at - 1));
        VqPDETextItemGetMatrix(item, VqPDETextItemGetTextLen(item), &from);
    }
    return from;
}

ASInt32 CVqTextSelection::RunAfterWordGap(ASInt32 at) const
{
    const PDEText text = Text();
    const ASInt32 n = VqPDETextGetNumBytes(text);
    const ASInt32 runs = VqPDETextGetNumRuns(text);
    if (at >= n)
        return runs > 0 && VqPDETextItemGetTextLen(VqPDETextGetItem(text, runs - 1)) == 0 ? runs - 1 : -1;
    if (at <= 0)
        return -1;
    const ASInt32 r = VqPDETextGetRunForChar(text, at);
    // A space of the font before the caret is what Backspace takes.
    const ASInt32 before = PreviousCode(at);
    if (r == VqPDETextGetRunForChar(text, at - 1) || GetSelectedUtf8(before, at - before) == " ")
        return -1;
    // Runs apart by more than a tenth of their size read as two words, as
    // any reader of the page takes them.
    ASFixedMatrix m{};
    double along = 0;
    const double gap = GapBefore(text, r, EndBefore(at), &m, &along);
    PDETextStateRecord state{};
    VqPDETextItemGetTextState(VqPDETextGetItem(text, r), &state, sizeof state);
    const double em = EditD(state.fontSize) * FixedMatrixYScale(m);
    return along > 0 && em > 0 && gap > 0.1 * em ? r : -1;
}

bool CVqTextSelection::DeleteWordGapBeforeCaret()
{
    // Before a gap with nothing typed into it, Backspace takes the
    // character before: the gap stands after the caret.
    if (mCaretBeforeGap && !mTypingOrigin)
        return false;
    return RemoveWordGapAt();
}

bool CVqTextSelection::DeleteWordGapAfterCaret()
{
    if (!mCaretBeforeGap || mTypingOrigin)
        return false;
    return RemoveWordGapAt();
}

bool CVqTextSelection::RemoveWordGapAt()
{
    if (!IsValid() || !Text() || mStart != mEnd)
        return false;
    try {
        if (RunAfterWordGap(mStart) < 0)
            return false;
    } catch (const CVqException&) {
        return false;
    }
    if (!Lift()) {
        plugshell::ReportLastError("It's not possible to remove the selection.", kEditSource, 1443);
        return true;
    }
    const PDEText lifted = Text();
    const CosObj formBefore = FormObj();
    const ASFixedRect old = GetTextBBox(0, -1);
    try {
        const ASInt32 after = RunAfterWordGap(mStart);
        if (after < 0)
            VqASRaiseError(0);
        const bool typedAtEnd = VqPDETextItemGetTextLen(VqPDETextGetItem(lifted, after)) == 0;
        ASFixedMatrix m{};
        double along = 0;
        const ASFixedMatrix end = EndBefore(mStart);
        const double typed = GapBefore(lifted, after, end, &m, &along);
        PDETextStateRecord state{};
        VqPDETextItemGetTextState(VqPDETextGetItem(lifted, after), &state, sizeof state);
        const double gap = LineWordGap(EditD(state.fontSize) * FixedMatrixYScale(m));
        // One word gap goes, as one space would; a gap no wider than about
        // one closes whole, so the words meet. Gaps typed before the caret
        // that stands before the line's own go one at a time, that one
        // staying.
        double pending = 0;
        if (mTypingOrigin && along > 0)
            pending = ((EditD(mTypingOrigin->h) - EditD(end.h)) * EditD(m.a) +
                       (EditD(mTypingOrigin->v) - EditD(end.v)) * EditD(m.b)) / along;
        const double back = mTypingOrigin ? std::min(gap, pending)
                                          : (along <= 0 || typed <= gap * 1.5 ? typed : gap);
        if (typedAtEnd && back == typed) {
            VqPDETextRemoveItems(lifted, after, 1);
        } else {
            MoveRunsAlong(lifted, after, -back);
        }
        WriteEditingForm();
        if (mTypingOrigin) {
            ASFixedMatrix origin = *mTypingOrigin;
            origin.h = EditF(EditD(origin.h) - back * EditD(m.a) / along);
            origin.v = EditF(EditD(origin.v) - back * EditD(m.b) / along);
            SetTypingOrigin(pending - back > 0.01 ? &origin : nullptr);
        } else {
            mInserting = true;
            SetSelection(mStart, mEnd, -1, true);
            mInserting = false;
        }
        plugshell::Quietly([&] { InvalidatePageRect(old); });
        RecordTextStep(kDeleteTextTitle, true, formBefore, old);
    } catch (const CVqException&) {
        mInserting = false;
        plugshell::ReportLastError("It's not possible to remove the selection.", kEditSource, 1443);
    }
    return true;
}

bool CVqTextSelection::DeleteChars(ASInt32 a, ASInt32 count, bool record)
{
    const PDEText text = Text();
    if (!text || !mForm)
        return false;
    const ASFixedRect old = GetTextBBox(a, -1);
    const CosObj formBefore = FormObj();
    bool deleted = false;
    try {
        const ASInt32 n = VqPDETextGetNumBytes(text);
        if (a < 0 || count <= 0 || a > n - count)
            VqASRaiseError(0);
        ASFixed dh = 0, dv = 0;
        for (const ASInt32 i : CodeBoundsOf(text)) {
            if (i < a || i >= a + count)
                continue;
            ASFixedQuad q{};
            VqPDETextGetQuad(text, kPDETextChar, i, &q);
            dh += q.br.h - q.bl.h;
            dv += q.br.v - q.bl.v;
        }
        // The characters to delete come to fill whole runs.
        if (a > 0)
            VqPDETextSplitRunAt(text, a - 1);
        if (a + count < n)
            VqPDETextSplitRunAt(text, a + count - 1);
        const ASInt32 r1 = VqPDETextGetRunForChar(text, a);
        const ASInt32 r2 = VqPDETextGetRunForChar(text, a + count - 1);
        for (ASInt32 k = r1; k <= r2; ++k)
            VqPDETextRemove(text, kPDETextRun, r1, 1);
        if (dh != 0 || dv != 0) {
            const ASInt32 runs = VqPDETextGetNumRuns(text);
            for (ASInt32 r = r1; r < runs; ++r) {
                ASFixedMatrix m{};
                VqPDETextItemGetMatrix(VqPDETextGetItem(text, r), 0, &m);
                m.h -= dh;
                m.v -= dv;
                VqPDETextRunSetMatrix(text, r, &m);
            }
        }
        // Word gaps left without a word go with the words: an emptied
        // text holds nothing.
        if (VqPDETextGetNumBytes(text) == 0 && VqPDETextGetNumRuns(text) > 0)
            VqPDETextRemoveItems(text, 0, VqPDETextGetNumRuns(text));
        if (!VqPDEFormSetContent(mForm, mContent))
            VqASRaiseError(0);
        deleted = true;
    } catch (const CVqException&) {
        plugshell::ReportLastError("It's not possible to remove the selection.", kEditSource, 1443);
    }
    if (NumBytes() == 0) {
        // A caret-sized box on the baseline, so the caret can still go there.
        mLineBox.right = mLineBox.left + 0x10000;
        mLineBox.top = mLineKey + 6 * 0x10000;
        mLineBox.bottom = mLineKey - 2 * 0x10000;
        if (mLine && FindPageObject(mLine) >= 0)
            mLine->box = mLineBox;
    }
    mInserting = deleted;
    SetSelection(a, a, -1, true);
    mInserting = false;
    plugshell::Quietly([&] { InvalidatePageRect(old); });
    if (deleted && record) {
        try {
            RecordTextStep(kDeleteTextTitle, true, formBefore, old);
        } catch (const CVqException&) {
        }
    }
    return deleted;
}

std::string CVqTextSelection::GetSelectedText(ASInt32 a, ASInt32 count) const
{
    std::string bytes;
    const PDEText text = Text();
    if (!text || count <= 0)
        return bytes;
    try {
        for (ASInt32 i = 0; i < count; ++i) {
            ASUns8 b = 0;
            if (VqPDETextGetText(text, kPDETextChar, a + i, &b) != 1)
                VqASRaiseError(0);
            bytes.push_back(static_cast<char>(b));
        }
    } catch (const CVqException&) {
        plugshell::ReportLastError("It's not possible to copy the text.", kEditSource, 1473);
    }
    return bytes;
}

std::string CVqTextSelection::GetSelectedUtf8(ASInt32 a, ASInt32 count) const
{
    std::string utf8;
    const PDEText text = Text();
    if (!text || count <= 0)
        return utf8;
    const std::string bytes = GetSelectedText(a, count);
    FontTextDecoder decoder;
    try {
        // Characters of one font are read together.
        std::size_t from = 0;
        PDEFont font = nullptr;
        for (std::size_t i = 0; i <= bytes.size(); ++i) {
            const PDEFont at =
                i < bytes.size() ? VqPDETextGetFont(text, kPDETextChar, a + static_cast<ASInt32>(i)) : nullptr;
            if (i > 0 && (at != font || i == bytes.size())) {
                utf8 += decoder.Decode(font, reinterpret_cast<const ASUns8*>(bytes.data()) + from,
                                       static_cast<ASInt32>(i - from));
                from = i;
            }
            font = at;
        }
    } catch (const CVqException&) {
    }
    return utf8;
}

std::string CVqTextSelection::GetCopiedText(ASInt32 a, ASInt32 count) const
{
    std::u32string chars;
    const PDEText text = Text();
    if (!text || count <= 0)
        return {};
    WordGapReader gaps;
    const TextCode* before = nullptr;
    const std::vector<TextCode> codes = Codes();
    try {
        for (const TextCode& code : codes) {
            if (code.at < a || code.at >= a + count)
                continue;
            // Only a move between runs sets words apart without a space.
            if (before && !code.text.empty() && !chars.empty() && !IsSpaceChar(chars.back()) &&
                !IsSpaceChar(code.text.front()) &&
                VqPDETextGetRunForChar(text, before->at) != VqPDETextGetRunForChar(text, code.at) &&
                gaps.Parts(text, *before, code))
                chars += U' ';
            chars += code.text;
            before = &code;
        }
    } catch (const CVqException&) {
    }
    std::string utf8;
    for (const char32_t c : chars)
        vq::sys::AppendUtf8(utf8, c);
    return utf8;
}

namespace {

// What the last cut or copy took: the text as it went to the clipboard and
// its runs (bytes, font, states and where each began), while the document
// they were copied from stays open.
struct CopiedRun {
    std::string bytes;
    CosObj font{};
    PDEGState gstate{};  // its objects held
    PDETextStateRecord state{};
    ASFixedMatrix matrix{};
};
struct CopiedText {
    PDDoc doc = nullptr;
    CosDoc cosDoc = nullptr;
    std::string utf8;
    std::vector<CopiedRun> runs;
};
CopiedText gCopiedText;
bool gWatchingClose = false;

void CopiedDocWillClose(PDDoc doc, void*)
{
    if (doc == gCopiedText.doc)
        ForgetCopiedText();
}

}  // namespace

void ForgetCopiedText(bool unregister)
{
    for (const CopiedRun& run : gCopiedText.runs)
        plugshell::Quietly([&] { ReleaseGStateObjects(run.gstate); });
    gCopiedText = CopiedText{};
    if (unregister && gWatchingClose) {
        plugshell::Quietly([] {
            VqAVAppUnregisterNotification(39, PlugInIdentity(),
                                          reinterpret_cast<VqAVNotificationProc>(&CopiedDocWillClose), nullptr);
        });
        gWatchingClose = false;
    }
}

bool CVqTextSelection::CopyTextToClipboard(ASInt32 a, ASInt32 count) const
{
    if (count <= 0)
        return false;
    std::string utf8;
    try {
        utf8 = GetCopiedText(a, count);
        if (!WriteEditClipboard(utf8))
            return false;
    } catch (...) {
        plugshell::ReportLastError("It's not possible to copy the text.", kEditSource, 1517);
        return false;
    }
    // The runs of what was copied, for a paste into this document; a copy
    // that cannot keep them pastes as text.
    ForgetCopiedText();
    try {
        const PDEText text = Text();
        CopiedText kept;
        kept.doc = VqAVDocGetPDDoc(mDoc);
        kept.cosDoc = VqPDDocGetCosDoc(kept.doc);
        kept.utf8 = utf8;
        const ASInt32 runs = VqPDETextGetNumRuns(text);
        try {
            for (ASInt32 r = 0, offset = 0; r < runs; ++r) {
                const PDETextItem item = VqPDETextGetItem(text, r);
                const ASInt32 length = VqPDETextItemGetTextLen(item);
                const ASInt32 from = std::max(a, offset) - offset, to = std::min(a + count, offset + length) - offset;
                offset += length;
                if (from >= to)
                    continue;
                CopiedRun run;
                run.bytes = RunBytesOf(item).substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
                if (!VqPDEFontGetCosObj(VqPDETextItemGetFont(item), &run.font))
                    VqASRaiseError(0);
                VqPDETextItemGetTextState(item, &run.state, sizeof run.state);
                VqPDETextItemGetMatrix(item, from, &run.matrix);
                VqPDETextItemGetGState(item, &run.gstate, sizeof run.gstate);
                AcquireTextObjects(run.gstate);
                kept.runs.push_back(run);
            }
        } catch (...) {
            for (const CopiedRun& run : kept.runs)
                ReleaseGStateObjects(run.gstate);
            throw;
        }
        if (!gWatchingClose) {
            VqAVAppRegisterNotification(39, PlugInIdentity(),
                                        reinterpret_cast<VqAVNotificationProc>(&CopiedDocWillClose), nullptr);
            gWatchingClose = true;
        }
        gCopiedText = std::move(kept);
    } catch (...) {
        ForgetCopiedText();
    }
    return true;
}

bool CVqTextSelection::PasteText(const std::string& utf8)
{
    if (!IsValid() || !Text())
        return true;
    PDDoc doc = nullptr;
    plugshell::Quietly([&] { doc = VqAVDocGetPDDoc(mDoc); });
    if (!gCopiedText.runs.empty() && doc == gCopiedText.doc && utf8 == gCopiedText.utf8) {
        if (!Lift()) {
            plugshell::ReportLastError("It's not possible to add new text.", kEditSource, 1358);
            return true;
        }
        if (PasteCopiedRuns())
            return true;
    }
    return InsertText(utf8);
}

bool CVqTextSelection::PasteCopiedRuns()
{
    const PDEText text = Text();
    if (!text || !mForm)
        return false;
    // Fonts of the document the runs were copied from, read anew: a font
    // that is no longer one pastes the text as typed.
    std::vector<PDEFont> fonts;
    auto release = [&] {
        for (const PDEFont f : fonts)
            ReleaseQuietly(f);
    };
    try {
        if (VqPDDocGetCosDoc(VqAVDocGetPDDoc(mDoc)) != gCopiedText.cosDoc)
            return false;
        for (CopiedRun& run : gCopiedText.runs) {
            const CosObj type = VqCosObjGetType(run.font) == CosDict ? VqCosDictGet(run.font, Atom("Type")) : CosObj{};
            if (VqCosObjGetType(type) != CosName || VqCosNameValue(type) != Atom("Font"))
                VqASRaiseError(0);
            const PDEFont font = VqPDEFontCreateFromCosObj(&run.font);
            if (!font)
                VqASRaiseError(0);
            fonts.push_back(font);
        }
    } catch (const CVqException&) {
        release();
        return false;
    }
    const CosObj formBefore = FormObj();
    const ASFixedRect before = GetTextBBox(0, -1);
    const ASInt32 start = std::clamp(mStart, 0, NumBytes());
    try {
        const ASInt32 n = VqPDETextGetNumBytes(text);
        ASInt32 runs = VqPDETextGetNumRuns(text);
        // Where the text begins: as typing would place it.
        ASFixedMatrix origin = mLineMatrix;
        ASInt32 at = runs;
        if (runs > 0 && start >= n) {
            const PDETextItem last = VqPDETextGetItem(text, runs - 1);
            VqPDETextItemGetMatrix(last, VqPDETextItemGetTextLen(last), &origin);
            while (runs > 0 && VqPDETextItemGetTextLen(VqPDETextGetItem(text, runs - 1)) == 0)
                VqPDETextRemoveItems(text, --runs, 1);
            at = runs;
        } else if (runs > 0) {
            if (mCaretBeforeGap && mStart == mEnd && WordGapBefore(start))
                origin = mTypingOrigin ? *mTypingOrigin : EndBefore(start);
            else
                VqPDETextGetMatrix(text, kPDETextChar, start, &origin);
            if (start > 0 && VqPDETextGetRunForChar(text, start - 1) == VqPDETextGetRunForChar(text, start))
                VqPDETextSplitRunAt(text, start - 1);
            at = VqPDETextGetRunForChar(text, start);
        }
        // Each run where it stood relative to the first.
        const ASFixedMatrix& first = gCopiedText.runs.front().matrix;
        const ASFixed dh = origin.h - first.h, dv = origin.v - first.v;
        ASInt32 length = 0;
        ASFixedMatrix end = origin;
        for (std::size_t i = 0; i < gCopiedText.runs.size(); ++i) {
            const CopiedRun& run = gCopiedText.runs[i];
            ASFixedMatrix m = run.matrix;
            m.h += dh;
            m.v += dv;
            const PDETextItem item = VqPDETextItemCreate(reinterpret_cast<const ASUns8*>(run.bytes.data()),
                                                         static_cast<ASInt32>(run.bytes.size()), fonts[i],
                                                         &run.gstate, sizeof run.gstate, &run.state,
                                                         sizeof run.state, &m);
            try {
                VqPDETextAddItem(text, at + static_cast<ASInt32>(i), item);
            } catch (...) {
                ReleaseQuietly(item);
                throw;
            }
            ReleaseQuietly(item);
            VqPDETextItemGetMatrix(VqPDETextGetItem(text, at + static_cast<ASInt32>(i)),
                                   static_cast<ASInt32>(run.bytes.size()), &end);
            length += static_cast<ASInt32>(run.bytes.size());
        }
        // What follows moves on by the width of what was pasted.
        const ASFixed advanceH = end.h - origin.h, advanceV = end.v - origin.v;
        const ASInt32 total = VqPDETextGetNumRuns(text);
        for (ASInt32 r = at + static_cast<ASInt32>(gCopiedText.runs.size()); r < total; ++r) {
            ASFixedMatrix rm{};
            VqPDETextItemGetMatrix(VqPDETextGetItem(text, r), 0, &rm);
            rm.h += advanceH;
            rm.v += advanceV;
            VqPDETextRunSetMatrix(text, r, &rm);
        }
        WriteEditingForm();
        const ASFixedRect after = GetTextBBox(0, -1);
        InvalidatePageRect(ASFixedRect{std::min(before.left, after.left), std::max(before.top, after.top),
                                       std::max(before.right, after.right), std::min(before.bottom, after.bottom)});
        mInserting = true;
        SetSelection(start + length, start + length, -1, false);
        mInserting = false;
        RecordTextStep(kTypingTitle, false, formBefore, after);
    } catch (const CVqException&) {
        mInserting = false;
        plugshell::ReportLastError("It's not possible to add new text.", kEditSource, 1358);
    }
    release();
    return true;
}

}  // namespace v5objtool
