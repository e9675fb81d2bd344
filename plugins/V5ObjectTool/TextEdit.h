#pragma once
// In-place editing of one text line of the object tool. While the edit
// lasts the line's runs are out of the page: the page is written without
// them and the edit draws them from a private form over the view, with a
// red dashed frame, the selected characters inverted and a blinking caret
// (overlays of the view). Typing, deleting and copying work on the form's
// one text element; ending the edit puts that element back into the page
// where the line's text stood in painting order.
//
// Positions are byte offsets into the text, one byte a character in the
// font's own encoding, counted over the runs in order.

#include <string>
#include <vector>

#include "core/hft/VqTypes.h"
#include "plugins/V5ObjectTool/QuadRegion.h"
#include "plugins/V5ObjectTool/TextFormat.h"

namespace v5objtool {

class CVqPageObject;

inline constexpr const char* kTextSelectionType = "TextSelectionServer";

// The distance between the images of (0, 0) and (0, 1) under m: the size a
// text rendering matrix shows its characters at.
double FixedMatrixYScale(const ASFixedMatrix& m);

class CVqTextSelection {
public:
    // Begins editing line, an entry of the page object list built for the
    // document's page; check IsValid afterwards.
    CVqTextSelection(AVDoc doc, ASInt32 pageNum, CVqPageObject* line);
    // Ends editing: the text goes back into the page.
    ~CVqTextSelection();
    CVqTextSelection(const CVqTextSelection&) = delete;
    CVqTextSelection& operator=(const CVqTextSelection&) = delete;

    bool IsValid() const { return mForm != nullptr; }
    AVDoc Doc() const { return mDoc; }
    ASInt32 PageNum() const { return mPageNum; }

    void GetRange(ASInt32* start, ASInt32* end) const;
    ASInt32 RangeLength() const { return mEnd - mStart; }
    ASInt32 Caret() const { return mCaret; }
    // The text's byte count (0 for an invalid edit).
    ASInt32 NumBytes() const;

    // Selects start..end with the caret (the moving end) at caret, -1
    // meaning the end that moved. Out-of-range ends beep and are clamped; a
    // start past the end collapses the range to the end.
    void SetSelection(ASInt32 start, ASInt32 end, ASInt32 caret = -1, bool force = false);
    // Shift+arrows: count characters forward (direction 0) or backward (1)
    // from the caret.
    void ExtendSelection(ASInt32 count, ASInt32 direction);
    void SelectAll();
    // The caret position for a page point: after a character when the
    // point is at or right of its middle, the end of the text when no
    // character is under the point.
    ASInt32 HitTestChar(ASFixed x, ASFixed y) const;
    ASInt32 HitTest(const ASFixedPoint& p) const { return HitTestChar(p.h, p.v); }

    // Draws the form, the frame and the highlight over the view (on), or
    // takes them away and repaints the text's box (off).
    bool DrawSelection(bool on);
    // The box of characters from..to-1 in page space (to -1: the end);
    // from at the end gives a zero-wide box at the right of the last one.
    ASFixedRect GetTextBBox(ASInt32 from, ASInt32 to = -1) const;
    void InvalidatePageRect(const ASFixedRect& rect) const;

    // The editing operations; failures are reported, never raised.
    // Inserts bytes at the start of the range; typing keeps one undo group
    // per run of keystrokes.
    bool InsertText(const std::string& bytes);
    bool DeleteText(ASInt32 position, ASInt32 count);
    // count bytes from position, as they are in the font's encoding.
    std::string GetSelectedText(ASInt32 position, ASInt32 count) const;
    // The same as UTF-8, each run read through its font.
    std::string GetSelectedUtf8(ASInt32 position, ASInt32 count) const;
    // Puts those characters on the clipboard as UTF-8; false for count 0 or
    // when the clipboard refuses them.
    bool CopyTextToClipboard(ASInt32 position, ASInt32 count) const;

    // One tick of the caret: shows or hides it as the blink phase turns.
    void BlinkCaret();
    bool CaretDrawn() const { return mCaretDrawn; }
    const std::vector<ASFixedQuad>& Quads() const { return mQuads; }
    // The region shown inverted on the view (empty when none).
    const QuadRegion& ShownHighlight() const { return mShownHighlight; }
    // The form that holds the text being edited.
    CosObj FormObj() const;
    // The edited text element (owned by the edit's content), or null.
    PDEText Text() const;

    // The attributes formatting applies and the selection reads back.
    TextAttributes& Attributes() { return mAttributes; }
    // Writes the edited text into the edit's form; raises on failure.
    void WriteEditingForm();

private:
    bool BeginEditing();
    bool EndEditing();
    // Puts the runs of the edited text back where the line stood and
    // writes the page; raises on failure.
    void PutTextBack(PDEText text);
    // After a failure: the page's Contents and Resources as before the edit
    // (and the list read afresh when dropList).
    void RestorePage(bool dropList);
    void BuildQuads(ASInt32 start, ASInt32 end);
    void ReadTypingStyle();
    // Shows the region of the quads when the range is not empty, taking
    // away what was shown before.
    void ShowHighlight(bool on);
    AVPageView View() const;
    bool ShowsPage(AVPageView view) const;
    // Records a typing step from the form before to the form now.
    void RecordTyping(CosObj before, const ASFixedRect& repaint);

    AVDoc mDoc = nullptr;
    ASInt32 mPageNum = 0;
    CVqPageObject* mLine = nullptr;  // the list's; compared by identity only once the edit began
    ASFixedRect mLineBox{};
    ASFixed mLineKey = 0;
    ASFixedMatrix mLineMatrix{0x10000, 0, 0, 0x10000, 0, 0};

    ASInt32 mStart = -1;
    ASInt32 mEnd = -1;
    ASInt32 mCaret = -1;
    bool mBlinkOn = true;
    bool mCaretSuppressed = false;
    bool mCaretDrawn = false;
    ASInt32 mCaretPoints[4] = {};
    std::vector<ASFixedQuad> mQuads;
    QuadRegion mShownHighlight;

    PDEForm mForm = nullptr;
    ASFixedRect mFormBox{};  // the form's BBox in page space
    PDEContent mContent = nullptr;
    // One run with the style typing uses: the character before the caret,
    // kept when the text is emptied.
    PDEText mStyle = nullptr;

    // What the begin took from the page: its dictionary, its Contents and
    // Resources before, and the top-level element the line's first run
    // was in (the text goes back after it).
    CosObj mPage{};
    CosObj mContentsBefore{};
    CosObj mResourcesBefore{};
    ASInt32 mPutBackAfter = -1;
    // The same place in the page as written without the line, where undo
    // puts the text back.
    ASInt32 mUndoAfter = -1;

    // Keystrokes inserted one after another share one undo group.
    bool mInserting = false;
    bool mTypingRun = false;

    TextAttributes mAttributes;
};

// A press inside the edited line at device (x, y): places the caret there
// and, while the button is held, selects from it to the pointer; Escape
// puts the caret back at the press. Runs the view's mouse loop.
void DragSelectText(CVqTextSelection& edit, AVPageView view, ASInt32 x, ASInt32 y);

// The document's edit, when its selection is one; null otherwise.
CVqTextSelection* GetTextSelection(AVDoc doc);

// Where copied text goes; the GUI layer's clipboard unless a test sets
// another (null restores it).
using EditClipboardWriter = bool (*)(const std::string& utf8);
void SetEditClipboardWriter(EditClipboardWriter writer);

}  // namespace v5objtool
