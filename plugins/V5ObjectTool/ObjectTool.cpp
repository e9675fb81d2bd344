#include "plugins/V5ObjectTool/ObjectTool.h"

#include <algorithm>
#include <string>

#include "core/hft/VqHFTCall.h"
#include "platform/sys/VqSysText.h"
#include "plugins/Shared/PlugInShell.h"
#include "plugins/V5ObjectTool/FontList.h"
#include "plugins/V5ObjectTool/ImageSelection.h"
#include "plugins/V5ObjectTool/ObjectEdits.h"
#include "plugins/V5ObjectTool/ObjectSelection.h"
#include "plugins/V5ObjectTool/ObjectToolMenus.h"
#include "plugins/V5ObjectTool/ObjectToolPlugIn.h"
#include "plugins/V5ObjectTool/PageObjects.h"
#include "plugins/V5ObjectTool/PathSelection.h"
#include "plugins/V5ObjectTool/SelectionShapes.h"
#include "plugins/V5ObjectTool/TextEdit.h"
#include "plugins/V5ObjectTool/TextPanel.h"
#include "plugins/V5ObjectTool/TextSelectionServer.h"

namespace v5objtool {

namespace {

using namespace vq::hft;

constexpr ASInt16 kSinglePageLayout = 1;
constexpr ASInt16 kShiftHeld = 1;
constexpr ASInt16 kControlHeld = 2;
constexpr ASInt16 kExtendModifiers = kShiftHeld | kControlHeld;
constexpr ASInt32 kIBeamCursor = 239;
// The characters Control with V, X and A types: the edit's Paste, Cut and
// Select All.
constexpr char32_t kPasteChar = 0x16;
constexpr char32_t kCutChar = 0x18;
constexpr char32_t kSelectAllChar = 0x01;
constexpr const char* kCannotStartTool = "Cannot initialize Object tool for this document";

AVToolRec gObjectTool{};
bool gInsertArmed = false;
// The first half of a character typed as two UTF-16 units.
ASUns16 gHighSurrogate = 0;
// The document the notifications were registered with: they are taken
// back from exactly that one, whichever is active by then.
AVDoc gToolDoc = nullptr;

ASAtom ObjectToolGetType(AVTool) { return ObjectToolType(); }

AVSelectionServer ObjectToolServer(AVTool, AVDoc) { return ObjectSelectionServer(); }

void ClearSelectionOf(AVDoc doc)
{
    if (doc)
        plugshell::Quietly([&] { VqAVDocClearSelection(doc, 1); });
}

void HoldSinglePage(AVPageView view)
{
    if (view && VqAVPageViewGetLayoutMode(view) != kSinglePageLayout)
        VqAVPageViewSetLayoutMode(view, kSinglePageLayout);
}

void ToolViewChanged(AVPageView view, ASUns32 flags, void* client)
{
    plugshell::Quietly([&] {
        HoldSinglePage(view);
        if ((flags & 2) && VqAVPageViewGetAVDoc(view) == static_cast<AVDoc>(client)) {
            ClearSelectionOf(static_cast<AVDoc>(client));
            ReleasePageObjectList();
        }
    });
}

// The page object list and the fonts are the active document's; they are
// made again for whichever document is edited next.
void ForgetDocumentLists()
{
    ReleasePageObjectList();
    ClearFontList();
    ForgetCopiedText();
    ClearFontBox();
}

void ToolDocDeactivated(AVDoc, void* client)
{
    plugshell::Quietly([&] {
        if (static_cast<AVDoc>(client) == VqAVAppGetActiveDoc())
            ForgetDocumentLists();
    });
}

void ToolDocWillSave(PDDoc pd, void* client)
{
    plugshell::Quietly([&] {
        const auto doc = static_cast<AVDoc>(client);
        if (!doc || VqAVDocGetPDDoc(doc) != pd)
            return;
        ClearSelectionOf(doc);
        if (doc == VqAVAppGetActiveDoc())
            ForgetDocumentLists();
    });
}

void ToolPageChanged(PDPage page, void* client)
{
    plugshell::Quietly([&] {
        if (VqAVDocFromPDDoc(VqPDPageGetDoc(page)) != static_cast<AVDoc>(client))
            return;
        ClearSelectionOf(static_cast<AVDoc>(client));
        ReleasePageObjectList();
    });
}

struct ToolNotification {
    ASInt32 type;
    VqAVNotificationProc proc;
};
const ToolNotification kToolNotifications[] = {
    {1015, plugshell::NotificationProc(&ToolViewChanged)},
    {1007, plugshell::NotificationProc(&ToolDocDeactivated)},
    {18, plugshell::NotificationProc(&ToolDocWillSave)},
    {20, plugshell::NotificationProc(&ToolPageChanged)},
};

void UnregisterToolNotifications()
{
    if (!gToolDoc)
        return;
    try {
        for (const ToolNotification& n : kToolNotifications)
            VqAVAppUnregisterNotification(n.type, PlugInIdentity(), n.proc, gToolDoc);
    } catch (const CVqException&) {
    }
    gToolDoc = nullptr;
}

ASFixedPoint PagePoint(AVPageView view, ASInt32 x, ASInt32 y)
{
    ASFixedPoint p{};
    VqAVPageViewDevicePointToPage(view, x, y, &p);
    return p;
}

// The list of the view's page, built when there is none or it holds
// another page.
bool EnsurePageObjects(AVDoc doc, ASInt32 pageNum)
{
    PageObjectList& list = PageObjects();
    if (list.Built() && list.page) {
        bool same = false;
        plugshell::Quietly([&] {
            same = VqPDPageGetNumber(list.page) == pageNum && VqPDPageGetDoc(list.page) == VqAVDocGetPDDoc(doc);
        });
        if (same)
            return true;
    }
    return BuildPageObjectList(doc, pageNum);
}

// A new empty line at the page point, edited with the caret at its start.
bool StartNewLine(AVDoc doc, ASInt32 pageNum, const ASFixedPoint& p)
{
    ClearSelectionOf(doc);
    EnsureFontBox(doc);
    if (!PageObjects().Built() && !BuildPageObjectList(doc, pageNum))
        return false;
    auto& entries = PageObjects().entries;
    entries.push_back(std::make_unique<CVqPageObject>(p.h, p.v));
    CVqPageObject* line = entries.back().get();
    CVqTextSelection* edit = BeginTextEdit(doc, pageNum, line, 0);
    if (!edit) {
        // Nothing was made: the empty line leaves the list again.
        const ASInt32 at = FindPageObject(line);
        if (at >= 0)
            entries.erase(entries.begin() + at);
        return false;
    }
    edit->SetSelection(0, 0, -1, false);
    return true;
}

// A press on the selected image or path: its handle drags. -1 when the
// press missed it, else the handled flag.
template <class Selection>
ASInt32 DragHandleOf(Selection* selection, AVPageView view, ASInt32 x, ASInt32 y)
{
    if (!selection || !selection->ComputeShapes(view))
        return -1;
    const ASInt32 code = selection->HandleHitTest(x, y);
    if (code <= kHitNothing)
        return -1;
    const ASInt32 end = code == kHitRotation ? selection->DragRotation(view) : selection->DragHandle(view, code);
    if (end == kAVTrackMouseReleased)
        selection->ApplyTransform(view, code);
    return 1;
}

ASBool ClickObjects(AVPageView view, AVDoc doc, ASInt32 pageNum, ASInt32 x, ASInt32 y, ASInt16 modifiers,
                    ASInt16 count)
{
    const ASFixedPoint p = PagePoint(view, x, y);
    const bool extend = (modifiers & kExtendModifiers) != 0;

    if (CVqTextSelection* edit = GetTextSelection(doc)) {
        const ASFixedRect box = edit->GetTextBBox(0, -1);
        if (p.h >= box.left && p.h <= box.right && p.v >= box.bottom && p.v <= box.top) {
            // A double click selects the word under the pointer, a triple
            // click the line.
            if (count >= 3)
                edit->SelectAll();
            else if (count == 2)
                edit->SelectWordAt(edit->HitTestCharUnder(p));
            else
                DragSelectText(*edit, view, x, y);
            return 1;
        }
        ClearSelectionOf(doc);
    }
    const ASInt32 image = DragHandleOf(GetImageSelection(doc), view, x, y);
    if (image >= 0)
        return static_cast<ASBool>(image);
    const ASInt32 path = DragHandleOf(GetPathSelection(doc), view, x, y);
    if (path >= 0)
        return static_cast<ASBool>(path);

    // Ending an edit or a transform may have let the list go.
    if (!EnsurePageObjects(doc, pageNum))
        return 0;
    CVqPageObject* entry = HitTestPageObjects(view, x, y);
    if (count == 2 && entry && entry->kind == kTextLine) {
        EnsureFontBox(doc);
        CVqTextSelection* edit = BeginTextEdit(doc, pageNum, entry, 0);
        if (!edit)
            return 0;
        bool beforeGap = false;
        const ASInt32 at = edit->HitTest(p, &beforeGap);
        edit->PlaceCaret(at, beforeGap);
        return 1;
    }
    if (count == 2 && entry && entry->kind == kImageObject)
        return SelectImage(doc, pageNum, entry) ? 1 : 0;
    if (count == 2 && entry && entry->kind == kPathObject)
        return SelectPath(doc, pageNum, entry) ? 1 : 0;

    CVqObjectSelection* selection = GetObjectSelection(doc);
    const bool inSelection = selection && entry && selection->FindSelected(entry) >= 0;
    if (!selection || (!extend && !inSelection)) {
        ClearSelectionOf(doc);
        selection = new CVqObjectSelection(doc, pageNum);
        if (!SetObjectSelection(selection))
            return 0;
    }
    if (!entry) {
        if (!extend)
            ClearSelectionOf(doc);
        return 1;
    }
    if (count != 1)
        return 1;
    if (selection->FindSelected(entry) < 0) {
        if (selection->Add(entry))
            HighlightPageObject(entry, view, true);
    } else if (modifiers & kControlHeld) {
        HighlightPageObject(entry, view, false);
        selection->Unselect(entry);
    }
    if (selection->GetSize() > 0)
        DragSelectedObjects(view, x, y);
    return 1;
}

ASInt32 PathCursor(ASInt32 code)
{
    switch (code) {
    case kHitInside: return kSizeAllCursor;
    case 2: case 6: return kSizeNeSwCursor;
    case 3: case 7: return kSizeNsCursor;
    case 4: case 8: return kSizeNwSeCursor;
    case 5: case 9: return kSizeWeCursor;
    default: return kArrowCursor;
    }
}

}  // namespace

// Asked of the core each time: a core started again numbers its atoms anew.
ASAtom ObjectToolType() { return plugshell::Atom(kObjectToolType); }

AVTool ObjectSelectionTool() { return &gObjectTool; }

bool InsertTextArmed() { return gInsertArmed; }
void SetInsertTextArmed(bool armed) { gInsertArmed = armed; }
AVDoc ObjectToolDocument() { return gToolDoc; }

void RegisterObjectSelectionTool()
{
    gObjectTool = AVToolRec{};
    gObjectTool.size = sizeof(AVToolRec);
    gObjectTool.GetType = &ObjectToolGetType;
    gObjectTool.Activate = &ObjectToolActivate;
    gObjectTool.Deactivate = &ObjectToolDeactivate;
    gObjectTool.DoClick = reinterpret_cast<AVRecordProc>(&ObjectToolClick);
    gObjectTool.DoRightClick = reinterpret_cast<AVRecordProc>(&ObjectToolRightClick);
    gObjectTool.AdjustCursor = reinterpret_cast<AVRecordProc>(&ObjectToolAdjustCursor);
    gObjectTool.DoKeyDown = reinterpret_cast<AVRecordProc>(&ObjectToolKey);
    gObjectTool.GetSelectionServer = &ObjectToolServer;
    plugshell::Quietly([] { VqAVAppRegisterTool(&gObjectTool); });
}

void ResetObjectTool()
{
    plugshell::Quietly([] { UnregisterToolNotifications(); });
    gToolDoc = nullptr;
    gInsertArmed = false;
    gObjectTool = AVToolRec{};
}

void ObjectToolActivate(AVTool, ASBool)
{
    plugshell::Quietly([] {
        const AVDoc doc = VqAVAppGetActiveDoc();
        if (!doc)
            return;
        plugshell::Quietly([&] { HoldSinglePage(VqAVDocGetPageView(doc)); });
        ClearSelectionOf(doc);
        // A second activation without a deactivation between keeps one set.
        UnregisterToolNotifications();
        gToolDoc = doc;
        for (const ToolNotification& n : kToolNotifications)
            VqAVAppRegisterNotification(n.type, PlugInIdentity(), n.proc, doc);
    });
}

void ObjectToolDeactivate(AVTool)
{
    plugshell::Quietly([] {
        // The selection of the document the tool worked on holds entries
        // of the list, which goes below.
        ClearSelectionOf(gToolDoc);
        ClearSelectionOf(VqAVAppGetActiveDoc());
    });
    UnregisterToolNotifications();
    plugshell::Quietly([] { ReleasePageObjectList(); });
    gInsertArmed = false;
}

ASBool ObjectToolClick(AVTool, AVPageView view, ASInt32 x, ASInt32 y, ASInt16 modifiers, ASInt16 clickCount)
{
    AVDoc doc = nullptr;
    ASInt32 pageNum = 0;
    bool built = false;
    plugshell::Quietly([&] {
        doc = VqAVPageViewGetAVDoc(view);
        pageNum = VqAVPageViewGetPageNum(view);
        built = doc && EnsurePageObjects(doc, pageNum);
    });
    if (!built) {
        plugshell::Quietly([] {
            VqAVAlertNote(kCannotStartTool);
            VqAVAppSetActiveTool(VqAVAppGetDefaultTool(), 1);
        });
        return 0;
    }
    if (gInsertArmed) {
        gInsertArmed = false;
        bool started = false;
        plugshell::Quietly([&] { started = StartNewLine(doc, pageNum, PagePoint(view, x, y)); });
        return started ? 1 : 0;
    }
    try {
        return ClickObjects(view, doc, pageNum, x, y, modifiers, clickCount);
    } catch (...) {
        ClearSelectionOf(doc);
        return 0;
    }
}

ASBool ObjectToolRightClick(AVTool, AVPageView view, ASInt32 x, ASInt32 y, ASInt16, ASInt16)
{
    plugshell::Quietly([&] {
        const AVDoc doc = VqAVPageViewGetAVDoc(view);
        AVMenu menu = nullptr;
        if (GetTextSelection(doc)) {
            menu = ObjectToolMenu(ToolMenu::TextEdit);
        } else if (GetImageSelection(doc) || GetPathSelection(doc)) {
            menu = ObjectToolMenu(ToolMenu::Image);
        } else if (CVqObjectSelection* selection = GetObjectSelection(doc)) {
            if (selection->GetSize() == 1) {
                const CVqPageObject* entry = selection->GetAt(0);
                if (!entry)
                    return;
                menu = ObjectToolMenu(entry->kind == kTextLine ? ToolMenu::Text : ToolMenu::Element);
            } else if (selection->GetSize() > 1) {
                menu = ObjectToolMenu(ToolMenu::Object);
            }
        } else {
            menu = ObjectToolMenu(ToolMenu::Element);
        }
        if (!menu)
            return;
        if (const AVMenuItem chosen = VqAVPageViewDoPopupMenu(view, menu, x, y))
            VqAVMenuItemExecute(chosen);
    });
    return 1;
}

ASBool ObjectToolAdjustCursor(AVTool, AVPageView view, ASInt32 x, ASInt32 y)
{
    plugshell::Quietly([&] {
        const AVDoc doc = VqAVPageViewGetAVDoc(view);
        if (gInsertArmed || GetTextSelection(doc)) {
            ShowStandardCursor(kIBeamCursor);
            return;
        }
        if (CVqImageSelection* image = GetImageSelection(doc)) {
            if (image->ComputeShapes(view))
                image->SetCursor(x, y);
            else
                ShowStandardCursor(kArrowCursor);
            return;
        }
        CVqPathSelection* path = GetPathSelection(doc);
        if (!path || !path->ComputeShapes(view)) {
            ShowStandardCursor(kArrowCursor);
            return;
        }
        const ASInt32 code = path->HandleHitTest(x, y);
        if (code == kHitRotation) {
            if (const AVCursor rotate = RotateCursor())
                VqAVSysSetCursor(rotate);
            else
                ShowStandardCursor(kArrowCursor);
            return;
        }
        ShowStandardCursor(PathCursor(code));
    });
    return 1;
}

ASBool ObjectToolKey(AVTool, ASUns16 key, ASInt16 modifiers)
{
    AVDoc doc = nullptr;
    plugshell::Quietly([&] { doc = VqAVAppGetActiveDoc(); });
    CVqTextSelection* edit = doc ? GetTextSelection(doc) : nullptr;
    if (!edit) {
        // Delete removes the selected objects, as the menu's Delete does.
        if (key == kAVKeyDelete && doc &&
            (GetObjectSelection(doc) || GetImageSelection(doc) || GetPathSelection(doc))) {
            plugshell::Quietly([&] { DeleteSelectedObjects(doc); });
            return 1;
        }
        gHighSurrogate = 0;
        return 0;
    }
    try {
        ASInt32 start = 0, end = 0;
        edit->GetRange(&start, &end);
        const ASInt32 n = end - start;
        const ASInt32 length = edit->NumBytes();
        const bool shift = (modifiers & kShiftHeld) != 0;
        const bool extend = (modifiers & kExtendModifiers) != 0;
        // The end of a range that stays while Shift moves the other.
        const ASInt32 anchor = edit->Caret() == start ? end : start;
        if (key >= 0xD800 && key <= 0xDBFF) {
            // The first half of a character beyond 16 bits: the second follows.
            gHighSurrogate = key;
            return 1;
        }
        char32_t typed = key;
        if (key >= 0xDC00 && key <= 0xDFFF) {
            typed = gHighSurrogate ? 0x10000 + ((gHighSurrogate - 0xD800) << 10) + (key - 0xDC00) : 0;
            gHighSurrogate = 0;
        } else {
            gHighSurrogate = 0;
        }
        // Keys take and step over whole characters: one code of the font,
        // however many bytes it has.
        if (key == 8) {
            // A caret before a word gap takes the character before it (or a
            // gap typed there); one after the gap takes the gap.
            if (n > 0)
                edit->DeleteText(start, n);
            else if (edit->DeleteWordGapBeforeCaret())
                return 1;
            else if (start - 1 < 0)
                VqAVSysBeep(0);
            else {
                // The end of a word before a gap stays the end of it.
                const bool beforeGap = edit->CaretBeforeGap();
                const ASInt32 previous = edit->PreviousCode(start);
                edit->DeleteText(previous, start - previous);
                if (beforeGap)
                    edit->PlaceCaret(previous, true);
            }
        } else if (key == kAVKeyLeft || key == kAVKeyRight) {
            const bool left = key == kAVKeyLeft;
            if (n < 1 || extend) {
                // Past either end the position is one byte out, which the
                // selection beeps at and clamps.
                const ASInt32 to = left ? (start > 0 ? edit->PreviousCode(start) : start - 1)
                                        : (end < length ? edit->NextCode(end) : end + 1);
                if (shift) {
                    edit->ExtendSelection(1, left ? 1 : 0);
                } else if (n == 0 && edit->WordGapBefore(start) && edit->CaretBeforeGap() != left) {
                    // A word gap is a stop of its own: the caret crosses it
                    // from the end of one word to the start of the next.
                    edit->PlaceCaret(start, left);
                } else {
                    // Coming from the left the caret ends the word before a gap.
                    edit->PlaceCaret(to, !left);
                }
            } else {
                edit->SetSelection(left ? start : end, left ? start : end, -1, false);
            }
        } else if (key == kAVKeyHome || key == kAVKeyEnd) {
            // The start or end of the line; with Shift the range grows to it.
            const ASInt32 to = key == kAVKeyHome ? 0 : length;
            if (shift)
                edit->SetSelection(std::min(anchor, to), std::max(anchor, to), to, false);
            else
                edit->SetSelection(to, to, -1, false);
        } else if (key == kAVKeyDelete) {
            // Before a word gap, Delete takes the gap.
            if (n == 0 && edit->DeleteWordGapAfterCaret())
                return 1;
            edit->DeleteText(start, n > 0 ? n : std::max<ASInt32>(edit->NextCode(start) - start, 1));
        } else if (typed == kPasteChar) {
            PasteTextExecute(nullptr);
        } else if (typed == kCutChar) {
            CutTextExecute(nullptr);
        } else if (typed == kSelectAllChar) {
            SelectAllTextExecute(nullptr);
        } else if (typed >= 32 && typed != 127 && !(typed >= 0x80 && typed < 0xA0)) {
            // A character typed over a range takes its place.
            std::string utf8;
            vq::sys::AppendUtf8(utf8, typed);
            edit->ReplaceText(start, n, utf8);
        }
    } catch (...) {
        ClearSelectionOf(doc);
    }
    return 1;
}

}  // namespace v5objtool
