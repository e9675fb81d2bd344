/*
 * Turns a drag over page text into a highlight, cross-out or underline annotation, and sets the
 * tool's cursor to match what lies under the pointer. Cursor and click handlers first look for an
 * existing markup annotation, then ask the tool's cached page text whether the point is over
 * words. A click gets its selection by text tracking or from a rubber band, and that selection is
 * turned into word quads, then into the annotation. The caches are linked lists shared through
 * file-level state; the first lookup registers the notices that empty them, and the unload call
 * undoes both.
 */
#include "plugins/V5Annots/MarkupTools.h"

#include <algorithm>
#include <string>

#include "core/hft/VqHFTCall.h"
#include "plugins/V5Annots/AnnotProperties.h"
#include "plugins/V5Annots/AnnotsNumbers.h"
#include "plugins/V5Annots/AnnotsPlugIn.h"
#include "plugins/V5Annots/AnnotsPreferences.h"
#include "plugins/V5Annots/AppearanceBuilders.h"
#include "plugins/V5Annots/CommentOps.h"
#include "plugins/V5Annots/CommentTools.h"
#include "plugins/Shared/PlugInShell.h"

namespace v5annots {

namespace {

using namespace vq::hft;

using plugshell::Atom;

// The host's cursors of the tools: the plain arrow over a markup
// annotation, the text beam over text, the beam in a dotted frame elsewhere.
constexpr ASInt32 kCursorArrow = 250;
constexpr ASInt32 kCursorTextBeam = 239;
constexpr ASInt32 kCursorFramedBeam = 215;

// The room a new annotation's Rect keeps on each side of its text, as a
// share of the text's height.
constexpr double kSideRoom = 0.24;

// The preferences subsection a tool reads its colour and opacity from, and the subject written
// into its new annotations.
struct ToolTraits {
    const char* section;
    const char* subject;
};
const ToolTraits& Traits(MarkupKind kind)
{
    static const ToolTraits kHighlight{kHighlightSection, "Highlight"};
    static const ToolTraits kStrikeOut{kStrikeOutSection, "Cross-Out"};
    static const ToolTraits kUnderline{kUnderlineSection, "Underline"};
    switch (kind) {
    case MarkupKind::Highlight:
        return kHighlight;
    case MarkupKind::StrikeOut:
        return kStrikeOut;
    case MarkupKind::Underline:
        // Underline leaves the switch for the final return, so a value outside the enumeration
        // also yields a valid reference.
        break;
    }
    return kUnderline;
}

// Each tool's cache, and whether the core's notices that empty them are
// being watched.
PageTextSelection* gCaches[3] = {};
bool gWatching = false;

// Hands out the address of the list head, so a callee can relink or empty the list in place. The
// kind's numeric value is the index, so it must stay within 0 to 2.
PageTextSelection** Cache(MarkupKind kind) { return &gCaches[static_cast<int>(kind)]; }

// Frees the entries of list for which drop says so.
template <class Drop>
void DropEntries(PageTextSelection** list, Drop drop)
{
    // The walk holds the address of the link rather than the entry, so unlinking the head needs no
    // special case: with A, B, C and B dropped, A's own next field is overwritten with C.
    while (PageTextSelection* e = *list) {
        if (!drop(*e)) {
            list = &e->next;
            continue;
        }
        *list = e->next;
        // FreePageTextSelections frees a whole list, so the entry is cut loose first; otherwise
        // the entries after it would go too.
        e->next = nullptr;
        FreePageTextSelections(&e);
    }
}

// 10: a document's pages were inserted, deleted, moved or changed.
void PagesDidChange(PDDoc doc, ASInt32, ASInt32, ASInt32, ASErrorCode, void*) { DropMarkupPageTexts(doc, -1); }
// 39: a document will be closed, and another may later take its address.
void DocWillClose(PDDoc doc, void*) { DropMarkupPageTexts(doc, -1); }
// 36: a page's contents were replaced.
void PageContentsDidChange(PDPage page, ASInt32, void*)
{
    DropMarkupPageTexts(VqPDPageGetDoc(page), VqPDPageGetNumber(page));
}

// A notice number and its procedure. The cast to the common type hides a wrong signature from the
// compiler, so each procedure's parameters must match its notice.
struct Watched {
    ASInt32 type;
    VqAVNotificationProc proc;
};
const Watched kWatched[] = {
    {10, reinterpret_cast<VqAVNotificationProc>(&PagesDidChange)},
    {39, reinterpret_cast<VqAVNotificationProc>(&DocWillClose)},
    {36, reinterpret_cast<VqAVNotificationProc>(&PageContentsDidChange)},
};

void StartWatching()
{
    // Every page text lookup comes through here, cursor moves included; without the flag each
    // would register the procedures again.
    if (gWatching)
        return;
    for (const Watched& w : kWatched)
        VqAVAppRegisterNotification(w.type, PlugInIdentity(), w.proc, nullptr);
    gWatching = true;
}

void StopWatching()
{
    if (!gWatching)
        return;
    gWatching = false;
    // Each call has its own try, so one that fails does not leave the remaining notices
    // registered. Type, identity, procedure and data repeat those of the registration.
    for (const Watched& w : kWatched) {
        try {
            VqAVAppUnregisterNotification(w.type, PlugInIdentity(), w.proc, nullptr);
        } catch (const CVqException&) {
        }
    }
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Whether an annotation of one of the three subtypes lies under the point.
bool MarkupAnnotAt(AVPageView view, ASInt32 x, ASInt32 y, CosObj* annot)
{
    // The out parameter may hold an annotation of another subtype when the result is false, so
    // callers use it only on true.
    if (!VqAVPageViewIsAnnotAtPoint(view, x, y, annot))
        return false;
    return MarkupKindOf(VqPDAnnotGetSubtype(*annot), nullptr);
}

// Shows the text of the error being handled, when the core has one.
void ReportError()
{
    // This runs inside a catch handler and calls the core again, so a second error is swallowed
    // here. The zeroed buffer is one byte longer than the size passed, which keeps a terminator.
    try {
        char buffer[256] = {};
        if (VqASGetErrorString(VqASGetLastErrorCode(), buffer, 255) && buffer[0])
            VqAVAlertNote(buffer);
    } catch (const CVqException&) {
    }
}

void RepaintRect(AVPageView view, const AVDevRect& rect)
{
    VqAVPageViewInvalidateRect(view, &rect);
    VqAVPageViewFlushInvalidRects(view);
}

// Destroys the selection it holds on every path.
class SelectionGuard {
public:
    explicit SelectionGuard(PDTextSelect selection) : selection_(selection) {}
    ~SelectionGuard()
    {
        if (!selection_)
            return;
        // An exception leaving a destructor would end the program, hence the catch.
        try {
            VqPDTextSelectDestroy(selection_);
        } catch (const CVqException&) {
        }
    }
    // A copy would destroy the same selection twice.
    SelectionGuard(const SelectionGuard&) = delete;
    SelectionGuard& operator=(const SelectionGuard&) = delete;

private:
    PDTextSelect selection_;
};

}  // namespace

bool MarkupToolKind(AVTool tool, MarkupKind* kind)
{
    if (!tool || !tool->GetType)
        return false;
    return MarkupKindOf(tool->GetType(tool), kind);
}

PageTextSelection* MarkupPageText(MarkupKind kind, PDDoc doc, PDPage page)
{
    // Watching starts before the entry is made, so no entry exists without the notices that drop
    // it. The cache owns the result: callers must not free it or keep it past a notice.
    StartWatching();
    return GetPageTextSelection(doc, page, Cache(kind));
}

void DropMarkupPageTexts(PDDoc doc, ASInt32 pageNum)
{
    for (PageTextSelection*& head : gCaches)
        DropEntries(
            &head, [&](const PageTextSelection& e) { return e.doc == doc && (pageNum < 0 || e.pageNum == pageNum); });
}

void FreeMarkupPageTexts(MarkupKind kind) { FreePageTextSelections(Cache(kind)); }

void ReleaseMarkupPageTexts()
{
    for (PageTextSelection*& head : gCaches)
        FreePageTextSelections(&head);
    StopWatching();
}

// Deletes only the list nodes and leaves the selections they refer to undestroyed, as that would
// need the core. Clearing the flag makes the next lookup register the notices again.
void ForgetMarkupPageTexts()
{
    for (PageTextSelection*& head : gCaches) {
        while (PageTextSelection* e = head) {
            head = e->next;
            delete e;
        }
    }
    gWatching = false;
}

int MarkupPageTextCount(MarkupKind kind)
{
    int n = 0;
    for (const PageTextSelection* e = *Cache(kind); e; e = e->next)
        ++n;
    return n;
}

std::vector<ASFixed> SelectedWordQuads(PDTextSelect selection)
{
    std::vector<ASFixed> numbers;
    // The callback has no captures, so it can pass as a plain function pointer; the vector reaches
    // it through the data argument. It returns 1 on every path, so a skipped word does not end the
    // enumeration.
    VqPDTextSelectEnumWords(
        selection,
        [](void* data, PDWord word) -> ASBool {
            // The word's text comes in a buffer of blanks, so what the core
            // leaves unwritten counts as blank.
            std::string text(256, ' ');
            VqPDWordGetString(word, text.data(), static_cast<ASInt32>(text.size()));
            // The reported length may exceed the buffer: for a word of 300 characters only the
            // first 256 are tested. A length of 0 counts as blank, since all_of is true for an
            // empty range.
            const std::size_t length = std::min<std::size_t>(VqPDWordGetLength(word), text.size());
            if (std::all_of(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(length), IsBlank))
                return 1;
            ASFixedQuad q{};
            if (!VqPDWordGetNthQuad(word, 0, &q))
                return 1;
            auto& out = *static_cast<std::vector<ASFixed>*>(data);
            out.insert(out.end(), {q.tl.h, q.tl.v, q.tr.h, q.tr.v, q.bl.h, q.bl.v, q.br.h, q.br.v});
            return 1;
        },
        &numbers);
    return numbers;
}

CosObj CreateMarkupAnnot(MarkupKind kind, AVPageView view, PDPage page, PDTextSelect selection)
{
    const ToolTraits& traits = Traits(kind);
    return CreateMarkupAnnot(kind, view, page, selection, traits.subject);
}

CosObj CreateMarkupAnnot(MarkupKind kind, AVPageView view, PDPage page, PDTextSelect selection, const char* subject)
{
    ASFixedRect bounds{};
    VqPDTextSelectGetBoundingRect(selection, &bounds);
    // A box without width or height has no text to mark, so this ends before anything is created.
    if (bounds.right == bounds.left || bounds.top == bounds.bottom)
        return VqCosNewNull();
    AVDevRect textOnView{};
    VqAVPageViewRectToDevice(view, &bounds, &textOnView);
    // For text 10 units high the room is 2.4, so a box from 100 to 200 becomes 97.6 to 202.4. Top
    // and bottom stay as they are.
    const double room = FixedToDouble(bounds.top - bounds.bottom) * kSideRoom;
    ASFixedRect rect = bounds;
    rect.left = FloatToFixed(FixedToDouble(bounds.left) - room);
    rect.right = FloatToFixed(FixedToDouble(bounds.right) + room);

    // The quads first, so that a selection of blanks leaves no stray object.
    const std::vector<ASFixed> quads = SelectedWordQuads(selection);
    if (quads.empty())
        return VqCosNewNull();
    const CosDoc cosDoc = VqPDDocGetCosDoc(VqPDPageGetDoc(page));
    const CosObj quadPoints = VqCosNewArray(cosDoc, 1, static_cast<ASInt32>(quads.size()));
    for (std::size_t i = 0; i < quads.size(); ++i)
        VqCosArrayPut(quadPoints, static_cast<ASInt32>(i), VqCosNewFixed(cosDoc, 0, quads[i]));

    const ToolTraits& traits = Traits(kind);
    const ASCab section = MarkupSubSection(traits.section);
    const CosObj annot = VqPDPageCreateAnnot(page, Atom(MarkupSubtypeName(kind)), &rect);
    VqCosDictPut(annot, Atom("QuadPoints"), quadPoints);
    PDColorValue color{};
    color.space = 1;
    color.value[0] = FloatToFixed(VqASCabGetDouble(section, kPropRed, 1.0));
    color.value[1] = FloatToFixed(VqASCabGetDouble(section, kPropGreen, 1.0));
    color.value[2] = FloatToFixed(VqASCabGetDouble(section, kPropBlue, 1.0));
    // The change notice of C writes the appearance from QuadPoints.
    VqPDAnnotSetColor(annot, &color);
    // Cross-out and underline repaint the text's own box here. A highlight waits until its opacity
    // is applied, then repaints the annotation's rectangle.
    if (kind != MarkupKind::Highlight)
        RepaintRect(view, textOnView);
    WriteNewCommentEntries(annot, subject);
    AddCommentAsUndoStep(page, -2, annot);

    const double opacity = VqASCabGetDouble(section, kPropOpacity, 1.0);
    // Only a value strictly between 0 and 1 is written: 0.5 adds CA and rebuilds the normal
    // appearance with it, while 1.0 or 0 leaves the annotation without CA.
    if (opacity > 0 && opacity < 1) {
        VqCosDictPut(annot, Atom("CA"), VqCosNewFixed(cosDoc, 0, FloatToFixed(opacity)));
        AnnotBuildIconAppearance(annot, Atom("N"), opacity);
    }
    if (kind == MarkupKind::Highlight) {
        AVDevRect onView{};
        VqAVPageViewGetAnnotRect(view, annot, &onView);
        RepaintRect(view, onView);
    }
    return annot;
}

void MarkupToolDeactivate(AVTool tool)
{
    MarkupKind kind;
    if (MarkupToolKind(tool, &kind))
        FreeMarkupPageTexts(kind);
}

ASBool MarkupToolAdjustCursor(AVTool tool, AVPageView view, ASInt32 x, ASInt32 y)
{
    try {
        MarkupKind kind;
        if (!MarkupToolKind(tool, &kind))
            return 0;
        CosObj annot{};
        if (MarkupAnnotAt(view, x, y, &annot)) {
            VqAVSysSetCursor(VqAVSysGetStandardCursor(kCursorArrow));
            return 1;
        }
        // With the button down the cursor stays as it is, and no page text is looked up.
        if (VqAVSysMouseIsStillDown())
            return 1;
        const PageTextSelection* text =
            MarkupPageText(kind, VqAVDocGetPDDoc(VqAVPageViewGetAVDoc(view)), VqAVPageViewGetPage(view));
        // An entry may have no selection; the pointer then counts as outside text.
        const bool inText = text->selection && VqAVPageViewPointInText(view, x, y, text->selection);
        VqAVSysSetCursor(VqAVSysGetStandardCursor(inText ? kCursorTextBeam : kCursorFramedBeam));
        return 1;
    } catch (const CVqException&) {
        return 0;
    }
}

ASBool MarkupToolClick(AVTool tool, AVPageView view, ASInt32 x, ASInt32 y, ASInt16, ASInt16 clickCount)
{
    MarkupKind kind;
    if (!MarkupToolKind(tool, &kind))
        return 0;
    try {
        CosObj annot{};
        if (MarkupAnnotAt(view, x, y, &annot)) {
            VqAVPageViewSetFocusAnnot(view, annot, 0);
            // The toggle has its own try, so an annotation that cannot open or close still keeps
            // the focus it was just given.
            if (clickCount == 2) {
                try {
                    VqPDAnnotSetOpen(annot, VqPDAnnotIsOpen(annot) ? 0 : 1);
                } catch (const CVqException&) {
                }
            }
            return 1;
        }
    } catch (const CVqException&) {
        // An error while looking for an annotation ends the click as handled, without an alert and
        // without starting a drag.
        return 1;
    }

    try {
        const PDDoc doc = VqAVDocGetPDDoc(VqAVPageViewGetAVDoc(view));
        const PDPage page = VqAVPageViewGetPage(view);
        const ASInt32 pageNum = VqPDPageGetNumber(page);
        const PageTextSelection* text = MarkupPageText(kind, doc, page);

        PDTextSelect selection = nullptr;
        // The same test as the cursor's, so the beam shown foretells whether a drag tracks text or
        // draws a rectangle.
        if (text->selection && VqAVPageViewPointInText(view, x, y, text->selection)) {
            selection = VqAVPageViewTrackText(view, x, y, nullptr);
        } else {
            AVDevRect band{};
            VqAVPageViewTrackRubberBand(view, x, y, &band);
            // A click without a drag, or a perfectly straight one, encloses no area and makes
            // nothing.
            if (band.right == band.left || band.bottom == band.top)
                return 1;
            ASFixedRect area{};
            VqAVPageViewDeviceRectToPage(view, &band, &area);
            selection = VqPDDocCreateTextSelect(doc, pageNum, &area);
        }
        // The selection made here belongs to this click, unlike the cached one used for the test
        // above. The guard destroys it even when making the annotation raises, and accepts null
        // when nothing was selected.
        const SelectionGuard guard(selection);
        if (selection)
            CreateMarkupAnnot(kind, view, page, selection);
    } catch (const CVqException&) {
        ReportError();
    }
    return 1;
}

}  // namespace v5annots
