#pragma once
// What the comment tools, the annotation handlers and the comments pane share
// about one annotation: its comment type and display name, whether it may be
// edited and whether it is a reply, its author, the UTF-8 text of its
// strings, a per-page cache of whole-page text selections, and moving it on
// the view. Annotations are passed as their dictionaries.

#include <functional>

#include "core/hft/VqTypes.h"
#include "plugins/Shared/AttachmentServices.h"

namespace v5annots {

// Comment type codes, as the comments pane sorts and names them.
enum CommentType : ASInt16 {
    kCommentUnknown = -1,
    kCommentNote = 0,
    kCommentHighlight = 1,
    kCommentStrikeOut = 2,
    kCommentUnderline = 3,
    kCommentStamp = 4,
    kCommentFreeText = 5,
    kCommentLine = 6,
    kCommentSquare = 7,
    kCommentCircle = 8,
    kCommentPolygon = 9,
    kCommentCloud = 10,
    kCommentPolyLine = 11,
    kCommentInk = 12,
    kCommentEraser = 13,
    kCommentAttachment = 14,
    kCommentSound = 15,
    kCommentReply = 16,
};

// The code of the annotation's Subtype; a Text annotation with an IRT entry
// that is not null is a reply. kCommentUnknown for another subtype or when
// the dictionary cannot be read.
ASInt16 GetCommentType(CosObj annot);
// "Note", "Highlights", ... ; "Unknown type" for -1 and codes above 16.
const char* GetCommentTypeName(ASInt16 code);

// Whether annotating is allowed on the active document: it has a core
// document whose permissions are all granted (-1) or allow changes (0x8) or
// annotations (0x20). False without an active document.
inline bool AnnotatingAllowed() { return attachsvc::DocAllowsAnnotating(); }
// The one test before an annotation is changed by the user: annotating is
// allowed and the annotation is not locked (flag 0x80).
using attachsvc::AnnotIsEditable;
// Whether IRT is a dictionary that is a valid annotation; false on errors.
bool AnnotIsReply(CosObj annot);

// Takes annot off page as one undo step under the Delete command's title
// (see plugshell::RemoveAnnotAsUndoStep).
bool RemoveAnnotAsUndoStep(PDPage page, CosObj annot, bool* group = nullptr);
// A comment a tool or command puts on page, as one undo step titled with
// its type's name; the second form records it for a comment the core has
// just appended.
void AddCommentAsUndoStep(PDPage page, ASInt32 addAfter, CosObj annot);
void RecordCommentAdded(PDPage page, CosObj annot);
// Runs change (a change of annot between its change notices) as one undo
// step under title: undo gives the annotation back every entry it had
// before, its appearance, Rect and M included, and redo those it had after,
// the very objects, without rebuilding anything. The group flag is as for
// RemoveAnnotAsUndoStep. A change that raises is taken back, and what it
// raised goes on.
void ChangeCommentAsUndoStep(CosObj annot, const char* title, bool* group, const std::function<void()>& change);

// A sticky note's box, in page units.
inline constexpr double kNoteWidth = 20;
inline constexpr double kNoteHeight = 18;
// A reply shows in its thread, never on the page: it lies in a note's box at
// the upper left corner of what it answers (rect, either way round), with a
// note's flags (print, no zoom, no rotate) and Hidden, so no reader draws it.
inline constexpr ASInt32 kReplyFlags = 30;
ASFixedRect ReplyRect(const ASFixedRect& parent);

// The current user's name (UTF-8) in a block of the core's heap, which the
// caller frees with VqASMemFree.
char* CurrentUserName();
// T = text (UTF-8) as a new string object; the current user's name when
// text is null.
void AnnotSetAuthor(CosObj annot, const char* text);
// key = the current local time as a PDF date string ("D:..."), put with the
// object layer, so no change notice follows.
void AnnotPutCurrentDate(CosObj annot, const char* key);
// The UTF-8 text of a Cos string in a block of the core's heap.
using attachsvc::CosStringToAnsi;

// A page's words as one text selection, kept per document and page in a
// list that the caller owns (newest first).
struct PageTextSelection {
    PDDoc doc = nullptr;
    ASInt32 pageNum = 0;
    PDTextSelect selection = nullptr;
    PageTextSelection* next = nullptr;
};
// The entry of (doc, page), made on first use and put at the head.
PageTextSelection* GetPageTextSelection(PDDoc doc, PDPage page, PageTextSelection** listHead);
// Destroys every entry and its selection; the list is empty afterwards.
void FreePageTextSelections(PageTextSelection** listHead);

// Moves the annotation by (dx, dy) device pixels when it stays inside the
// view's current page (its crop box), and repaints the old and new places.
// False when it would leave the page and stays where it was.
bool MoveAnnotByDeviceOffset(CosObj annot, AVPageView view, ASInt32 dx, ASInt32 dy);

// The Rect the annotation takes when its rectangle on the view goes from
// from to to. A move (the same size) shifts its Rect by the page offset and
// keeps the size to the last bit, so that a move is never taken for a
// resize through the view's rounding; any other change is to in page space.
ASFixedRect MovedAnnotRect(AVPageView view, CosObj annot, const AVDevRect& from, const AVDevRect& to);

}  // namespace v5annots
