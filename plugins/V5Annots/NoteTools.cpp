/*
 * Handles the cursors and clicks of three placing tools that share one pattern: test the point,
 * move an annotation already there if it may be edited, otherwise create a new one. The attachment
 * and text box clicks fill in their annotation from a preferences section before adding it as an
 * undo step; the note click leaves creation to the comment service. Two pieces of state outlive a
 * click: the file asker and the pending note, which a one-shot timer opens. Positions go back and
 * forth between device pixels, for the mouse and repainting, and page units, for annotation
 * rectangles.
 */
#include "plugins/V5Annots/NoteTools.h"

#include <cstring>

#include "core/hft/VqHFTCall.h"
#include "platform/sys/VqSysPdfText.h"
#include "plugins/V5Annots/AnnotCommon.h"
#include "plugins/V5Annots/AnnotProperties.h"
#include "plugins/V5Annots/AnnotsNumbers.h"
#include "plugins/V5Annots/AnnotsPreferences.h"
#include "plugins/V5Annots/AppearanceBuilders.h"
#include "plugins/V5Annots/Attachments.h"
#include "plugins/V5Annots/CommentOps.h"
#include "plugins/V5Annots/CommentServices.h"
#include "plugins/V5Annots/CommentTools.h"
#include "plugins/V5Annots/FreeTextSession.h"
#include "plugins/Shared/PlugInShell.h"

namespace v5annots {

namespace {

using namespace vq::hft;

using plugshell::Atom;

double CabDouble(ASCab cab, const char* key, double fallback)
{
    return VqASCabKnown(cab, key) ? VqASCabGetDouble(cab, key, fallback) : fallback;
}

// The annotation of subtype under the point, when there is one.
bool AnnotOfSubtypeAt(AVPageView view, ASInt32 x, ASInt32 y, const char* subtype, CosObj* annot, bool* other)
{
    *other = false;
    CosObj found{};
    if (!VqAVPageViewIsAnnotAtPoint(view, x, y, &found))
        return false;
    // A different subtype counts as a miss but sets other, so a caller can tell a foreign
    // annotation from an empty spot.
    if (VqPDAnnotGetSubtype(found) != Atom(subtype)) {
        *other = true;
        return false;
    }
    *annot = found;
    return true;
}

// Gives the annotation under the point the focus and moves it when it may
// be edited; false when the click should create a new one.
bool FocusAndMoveOwn(AVPageView view, ASInt32 x, ASInt32 y, const char* subtype)
{
    CosObj annot{};
    bool other = false;
    if (!AnnotOfSubtypeAt(view, x, y, subtype, &annot, &other))
        return false;
    // Focus is given before the edit check, so a locked annotation is focused too, although the
    // click then goes on to create a new one.
    VqAVPageViewSetFocusAnnot(view, annot, 0);
    if (!AnnotIsEditable(annot))
        return false;
    MoveAnnotByDragging(view, annot, x, y);
    return true;
}

// Three outcomes: the pointer over the tool's own subtype, cursor 221 over an empty spot, and no
// change over an annotation of another subtype. An error also leaves the cursor as it is, and the
// result is still 1.
ASBool OwnSubtypeCursor(AVPageView view, ASInt32 x, ASInt32 y, const char* subtype)
{
    try {
        CosObj annot{};
        bool other = false;
        if (AnnotOfSubtypeAt(view, x, y, subtype, &annot, &other))
            VqAVSysSetCursor(VqAVSysGetStandardCursor(kCursorPointer));
        else if (!other)
            VqAVSysSetCursor(VqAVSysGetStandardCursor(221));
    } catch (const CVqException&) {
    }
    return 1;
}

// The static is built on first use, and the setter and the dialog code share this one instance
// through the returned reference.
OpenFileNameAsker& NoteAsker()
{
    static OpenFileNameAsker asker;
    return asker;
}

// The test's hook, else the program's open dialog for any existing file.
bool AskAttachmentFile(std::string& path)
{
    if (NoteAsker())
        return NoteAsker()(path);
    AVFileDialogRec dialog{sizeof(AVFileDialogRec), 0, 1, 0, nullptr, nullptr, "All Files (*.*)|*.*"};
    char* chosen = nullptr;
    try {
        chosen = VqAVAppChooseFile(&dialog);
    } catch (const CVqException&) {
        return false;
    }
    // Null means no file was chosen, which the caller treats as a cancel.
    if (!chosen)
        return false;
    // The path is copied before the host's buffer is released; the buffer came from the host, so
    // it goes back through VqASMemFree.
    path = chosen;
    VqASMemFree(chosen);
    return true;
}

// The note whose pop-up opens on the next idle turn.
struct PendingNote {
    CosObj annot{};
    bool set = false;
};
// There is one slot only: a second note placed before the idle turn replaces the first, and just
// the later one opens.
PendingNote gPendingNote;

void OpenPendingNote(void*)
{
    // One turn only: the timer goes before anything else runs.
    try {
        VqAVAppUnregisterTimerProc(&OpenPendingNote, nullptr);
    } catch (const CVqException&) {
    }
    // The slot is emptied before the note opens, so code run by the opening finds no note still
    // pending.
    const PendingNote note = gPendingNote;
    gPendingNote = PendingNote{};
    try {
        // The note may have been removed between the click and this turn, so it is checked again
        // before use.
        if (note.set && VqPDAnnotIsValid(note.annot))
            VqPDAnnotSetOpen(note.annot, 1);
    } catch (const CVqException&) {
    }
    // A separate try, so the default tool comes back even when the pop-up could not be opened.
    try {
        ReturnToDefaultTool();
    } catch (const CVqException&) {
    }
}

void MakeHandActive()
{
    const AVDoc doc = VqAVAppGetActiveDoc();
    const AVTool hand = VqAVAppGetToolByType(Atom("Hand"));
    if (doc && hand)
        VqAVDocSetActiveTool(doc, hand, 1);
}

// Only a forward slash separates: "/a/b.pdf" gives "b.pdf", a path without a slash is returned
// whole, and one ending in a slash gives an empty name.
std::string BaseName(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// Setting an empty asker brings the program's own dialog back, since AskAttachmentFile tests the
// hook before calling it.
void SetOpenFileNameAsker(OpenFileNameAsker asker) { NoteAsker() = std::move(asker); }

ASBool NoteToolCursor(AVTool, AVPageView view, ASInt32 x, ASInt32 y) { return OwnSubtypeCursor(view, x, y, "Text"); }

ASBool NoteToolClick(AVTool, AVPageView view, ASInt32 x, ASInt32 y, ASInt16, ASInt16)
{
    if (FocusAndMoveOwn(view, x, y, "Text"))
        return 1;
    // Errors of the note service reach the host's handling of the click.
    const CosObj annot = CommentAddNote(view, x, y);
    // The slot is filled before the timer is registered, so the callback cannot find it empty.
    gPendingNote = PendingNote{annot, true};
    VqAVAppRegisterTimerProc(&OpenPendingNote, nullptr, 1);
    return 1;
}

ASBool AttachmentToolCursor(AVTool, AVPageView view, ASInt32 x, ASInt32 y)
{
    try {
        CosObj annot{};
        const bool over = VqAVPageViewIsAnnotAtPoint(view, x, y, &annot) != 0;
        VqAVSysSetCursor(VqAVSysGetStandardCursor(over ? kCursorPointer : 455));
    } catch (const CVqException&) {
    }
    return 1;
}

ASBool AttachmentToolClick(AVTool, AVPageView view, ASInt32 x, ASInt32 y, ASInt16, ASInt16)
{
    try {
        CosObj under{};
        // Any subtype will do here. One that may not be edited falls through, and a new attachment
        // is placed over it.
        if (VqAVPageViewIsAnnotAtPoint(view, x, y, &under) && AnnotIsEditable(under)) {
            VqAVPageViewSetFocusAnnot(view, under, 0);
            MoveAnnotByDragging(view, under, x, y);
            return 1;
        }
    } catch (const CVqException&) {
        return 1;
    }

    std::string path;
    // An empty path from a hook that reports success is treated like a cancel.
    if (!AskAttachmentFile(path) || path.empty())
        return 1;

    try {
        const std::string name = BaseName(path);
        const PDPage page = VqAVPageViewGetPage(view);
        const PDDoc pd = VqPDPageGetDoc(page);
        // The file is embedded before the annotation is created, so a failure here leaves no
        // half-made annotation behind.
        const CosObj spec = BuildEmbeddedFileSpec(name.c_str(), path.c_str(), pd);
        ASFixedPoint p{};
        VqAVPageViewDevicePointToPage(view, x, y, &p);
        // The click is the top-left corner, and page y grows upwards, so the height is subtracted:
        // a click at (100, 700) gives left 100, top 700, right 109, bottom 682.
        ASFixedRect rect{p.h, p.v, p.h + FloatToFixed(9), p.v - FloatToFixed(18)};
        AVDevRect onView{};
        VqAVPageViewRectToDevice(view, &rect, &onView);

        const ASCab section = MarkupSubSection(kAttachmentSection);
        const CosObj annot = VqPDPageCreateAnnot(page, Atom("FileAttachment"), &rect);
        VqPDAnnotSetFlags(annot, 4);
        PDColorValue color{};
        color.space = 1;
        color.value[0] = FloatToFixed(CabDouble(section, kPropRed, 0.388));
        color.value[1] = FloatToFixed(CabDouble(section, kPropGreen, 0.392));
        color.value[2] = FloatToFixed(CabDouble(section, kPropBlue, 0.4));
        VqPDAnnotSetColor(annot, &color);
        AnnotPutCurrentDate(annot, "CreationDate");
        AnnotSetAuthor(annot, nullptr);
        VqAVPageViewInvalidateRect(view, &onView);
        VqAVPageViewFlushInvalidRects(view);

        const CosDoc cos = VqCosObjGetDoc(annot);
        const std::string subject = vq::sys::Utf8ToPdfText("File Attachment");
        VqCosDictPut(annot, Atom("Subj"),
                     VqCosNewString(cos, 0, subject.data(), static_cast<ASInt32>(subject.size())));
        VqCosDictPut(annot, Atom("Name"), VqCosNewName(cos, 0, Atom("Paperclip")));
        VqCosDictPut(annot, Atom("FS"), spec);
        const std::string contents = vq::sys::Utf8ToPdfText(name.c_str());
        VqCosDictPut(annot, Atom("Contents"),
                     VqCosNewString(cos, 0, contents.data(), static_cast<ASInt32>(contents.size())));
        const double opacity = CabDouble(section, kPropOpacity, 1.0);
        // Only a value strictly between 0 and 1 is written. At 0.5, CA and both icon appearances
        // are made; 1, 0 or an out-of-range preference writes no CA, which PDF reads as fully
        // opaque.
        if (opacity > 0 && opacity < 1) {
            VqCosDictPut(annot, Atom("CA"), VqCosNewFixed(cos, 0, FloatToFixed(opacity)));
            AnnotBuildIconAppearance(annot, Atom("N"), opacity);
            AnnotBuildIconAppearance(annot, Atom("D"), opacity);
        }
        // Added last, once all entries are in place, so the annotation is complete when the undo
        // step takes it.
        AddCommentAsUndoStep(page, -2, annot);
        MakeHandActive();
        return 1;
    } catch (const CVqException& e) {
        // The buffer starts zeroed and one byte less than its size is offered, so the text stays
        // terminated.
        char message[256] = {};
        try {
            VqASGetErrorString(e.Code(), message, sizeof message - 1);
        } catch (const CVqException&) {
            // A failed lookup may have left partial text; clearing it selects the fixed message
            // below.
            message[0] = 0;
        }
        try {
            VqAVAlertNote(message[0] ? message : "Could not open the file");
        } catch (const CVqException&) {
        }
        // Kept apart from the alert, so a failing alert does not stop the tool change.
        try {
            MakeHandActive();
        } catch (const CVqException&) {
        }
        return 0;
    }
}

void MoveAnnotByDragging(AVPageView view, CosObj annot, ASInt32 x, ASInt32 y)
{
    ASFixedRect rect{};
    VqPDAnnotGetRect(annot, &rect);
    ASFixedRect crop{};
    VqPDPageGetCropBox(VqAVPageViewGetPage(view), &crop);
    AVDevRect r{};
    AVDevRect bounds{};
    VqAVPageViewRectToDevice(view, &rect, &r);
    VqAVPageViewRectToDevice(view, &crop, &bounds);
    // The result starts equal to the original, so a drag that writes nothing counts as unmoved
    // below.
    AVDevRect n = r;
    VqAVPageViewDragRect(view, x, y, &r, &n, 0, &bounds);
    if (n.left == r.left && n.top == r.top && n.right == r.right && n.bottom == r.bottom)
        return;
    const ASFixedRect moved = MovedAnnotRect(view, annot, r, n);
    VqPDAnnotSetRect(annot, &moved);
    // Both the old and the new place are repainted; otherwise the annotation's image would stay
    // where it was.
    VqAVPageViewInvalidateRect(view, &r);
    VqAVPageViewInvalidateRect(view, &n);
    VqAVPageViewFlushInvalidRects(view);
}

ASBool TextBoxToolCursor(AVTool, AVPageView view, ASInt32 x, ASInt32 y)
{
    return OwnSubtypeCursor(view, x, y, "FreeText");
}

ASBool TextBoxToolKey(AVTool, ASUns16, ASInt16) { return 0; }

ASBool TextBoxToolClick(AVTool, AVPageView view, ASInt32 x, ASInt32 y, ASInt16, ASInt16)
{
    try {
        if (FocusAndMoveOwn(view, x, y, "FreeText"))
            return 1;
    } catch (const CVqException&) {
        // The click ends here, so a failed move does not go on to create a new box at the same
        // point.
        return 1;
    }

    CosObj annot{};
    AVDevRect band{x, y, x, y};
    try {
        VqAVPageViewTrackRubberBand(view, x, y, &band);
        // A drag with no width or no height counts as a click, even if it is long in the other
        // direction.
        if (band.right == band.left || band.bottom == band.top) {
            ASFixedRect page{};
            VqAVPageViewDeviceRectToPage(view, &band, &page);
            // The default size is applied in page units, so it does not depend on the zoom: a
            // corner at (100, 700) gives right 230 and bottom 570. The result goes back into band,
            // which serves both the creation and the later repaint.
            page.right = page.left + FloatToFixed(kDefaultTextBoxSize);
            page.bottom = page.top - FloatToFixed(kDefaultTextBoxSize);
            VqAVPageViewRectToDevice(view, &page, &band);
        }
        ASFixedRect rect{};
        VqAVPageViewDeviceRectToPage(view, &band, &rect);
        const PDPage page = VqAVPageViewGetPage(view);
        annot = VqPDPageCreateAnnot(page, Atom("FreeText"), &rect);
        const ASCab section = MarkupSubSection(kFreeTextSection);
        PDColorValue color{};
        color.space = 1;
        color.value[0] = FloatToFixed(CabDouble(section, kPropRed, 1.0));
        color.value[1] = FloatToFixed(CabDouble(section, kPropGreen, 1.0));
        color.value[2] = FloatToFixed(CabDouble(section, kPropBlue, 1.0));
        VqPDAnnotSetColor(annot, &color);
        const double opacity = CabDouble(section, kPropOpacity, 1.0);
        const CosDoc cos = VqCosObjGetDoc(annot);
        if (opacity > 0 && opacity < 1)
            VqCosDictPut(annot, Atom("CA"), VqCosNewFixed(cos, 0, FloatToFixed(opacity)));
        WriteNewCommentEntries(annot, "Text box");
        VqCosDictPut(annot, Atom("Name"), VqCosNewName(cos, 0, Atom("Comment")));
        // The size less one leaves the terminating zero out of the PDF string.
        VqCosDictPut(annot, Atom("DS"),
                     VqCosNewString(cos, 0, kTextBoxStyle, static_cast<ASInt32>(sizeof kTextBoxStyle - 1)));
        SetFreeTextDefaultDA(annot, CabDouble(section, "BorderRedValue", 0.0),
                             CabDouble(section, "BorderGreenValue", 0.0), CabDouble(section, "BorderBlueValue", 0.0));
        AnnotWriteBorderProps(annot, section, true);
        AddCommentAsUndoStep(page, -2, annot);
    } catch (const CVqException&) {
        // Not added: the box is not on the page, and the tool stays.
        return 0;
    }

    // The box is already on the page by now, so an error in repainting or in starting the editor
    // is dropped and the click still counts as handled.
    try {
        VqAVPageViewInvalidateRect(view, &band);
        VqAVPageViewFlushInvalidRects(view);
        // The tool changes before the box gets the focus and its editor starts, so typing does not
        // begin under the text box tool.
        ReturnToDefaultTool();
        VqAVPageViewSetFocusAnnot(view, annot, 0);
        if (const AVDoc doc = VqAVPageViewGetAVDoc(view))
            StartFreeTextEditing(doc, annot);
    } catch (const CVqException&) {
    }
    return 1;
}

}  // namespace v5annots
