#pragma once
// In-place editing of one text line of the object tool. The edit works on
// a copy of the line's runs, one text element; until its first change the
// page keeps the line and the document stays as it was, the edit drawing
// only a red dashed frame, the selected characters inverted and a blinking
// caret (overlays of the view). The first change lifts the line: the page
// is written without its runs and the edit draws them from a private form
// over the view. Ending a lifted edit puts the text back into the page
// where the line's text stood in painting order.
//
// Positions are byte offsets into the text, counted over the runs in
// order. A character is one code of its font's encoding: one byte in a
// simple font, one to four in a composite font as its code space says; a
// position always stands where a code begins or at the end, so no edit
// splits a code.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/hft/VqTypes.h"
#include "plugins/V5ObjectTool/FontText.h"
#include "plugins/V5ObjectTool/QuadRegion.h"
#include "plugins/V5ObjectTool/TextFormat.h"

namespace v5objtool {

class CVqPageObject;

inline constexpr const char* kTextSelectionType = "TextSelectionServer";
// The undo groups of the edit's keystrokes.
inline constexpr const char* kTypingTitle = "Typing";
inline constexpr const char* kDeleteTextTitle = "Delete Text";

// The distance between the images of (0, 0) and (0, 1) under m: the size a
// text rendering matrix shows its characters at.
double FixedMatrixYScale(const ASFixedMatrix& m);

// The codes of run `run` of text, whose first byte is at offset. Raises.
std::vector<TextCode> RunCodes(PDEText text, ASInt32 run, ASInt32 offset, FontTextDecoder& decoder);
// The bytes of a run. Raises.
std::string RunBytesOf(PDETextItem item);
// Where the codes of text begin, then its byte count. Raises.
std::vector<ASInt32> CodeBoundsOf(PDEText text);

class CVqTextSelection {
public:
    // Begins editing line, an entry of the page object list built for the
    // document's page; check IsValid afterwards.
    CVqTextSelection(AVDoc doc, ASInt32 pageNum, CVqPageObject* line);
    // Ends editing: the text goes back into the page.
    ~CVqTextSelection();
    CVqTextSelection(const CVqTextSelection&) = delete;
    CVqTextSelection& operator=(const CVqTextSelection&) = delete;

    bool IsValid() const { return mContent != nullptr; }
    // Takes the line out of the page and into the edit's form, once, before
    // the first change of the text; false (the page as it was) when the
    // page cannot be written.
    bool Lift();
    // Whether the line was lifted, so the document changed.
    bool Lifted() const { return mForm != nullptr; }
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
    // Selects the word holding the character at position (letters and
    // digits together, or a run of spaces, or one other character); a gap
    // of a space's width between characters ends a word as a space does.
    void SelectWordAt(ASInt32 position);
    // The character under a page point: the one whose box holds it, else
    // the nearest end of the text.
    ASInt32 HitTestCharUnder(const ASFixedPoint& p) const;
    // The codes of the text in order, each with the characters its font
    // reads it as; empty when the text cannot be read.
    std::vector<TextCode> Codes() const;
    // Where the codes begin, then the byte count ({0} for an empty text).
    std::vector<ASInt32> CodeBounds() const;
    // The position one character on from position, or back; the end and 0
    // stay.
    ASInt32 NextCode(ASInt32 position) const;
    ASInt32 PreviousCode(ASInt32 position) const;
    // The caret position for a page point: after a character when the
    // point is at or right of its middle; in a gap between characters of
    // the line, at the nearer one's edge; else the end of the text.
    // beforeGap (may be null) tells, for a position where a word gap of
    // the line stands (words set apart by a move), whether the point was
    // at the end of the word before the gap rather than at the start of the
    // word after it.
    ASInt32 HitTestChar(ASFixed x, ASFixed y, bool* beforeGap = nullptr) const;
    ASInt32 HitTest(const ASFixedPoint& p, bool* beforeGap = nullptr) const { return HitTestChar(p.h, p.v, beforeGap); }
    // A word gap between the words of the line (a move, no space of the
    // font) stands before the character at position.
    bool WordGapBefore(ASInt32 position) const;
    // The caret at position; where a word gap stands there, before it (at
    // the end of the word before, where typing goes on that word and the
    // gap stays after what is typed) or after it (at the start of the
    // next word). Every other change of the selection puts it after.
    void PlaceCaret(ASInt32 position, bool beforeGap);
    bool CaretBeforeGap() const { return mCaretBeforeGap; }

    // Draws the form, the frame and the highlight over the view (on), or
    // takes them away and repaints the text's box (off).
    bool DrawSelection(bool on);
    // The box of characters from..to-1 in page space (to -1: the end);
    // from at the end gives a zero-wide box at the right of the last one.
    ASFixedRect GetTextBBox(ASInt32 from, ASInt32 to = -1) const;
    void InvalidatePageRect(const ASFixedRect& rect) const;

    // The editing operations; failures are reported, never raised.
    // Inserts UTF-8 text at the start of the range, each character with the
    // code its font shows it with, or in the nearest installed font that
    // has it when its font has none; typing keeps one undo group per run of
    // keystrokes ("Typing", or "Delete Text" for a run of deletions).
    bool InsertText(const std::string& utf8);
    bool DeleteText(ASInt32 position, ASInt32 count);
    // Backspace with the caret after a word gap, one typed at the end or
    // the move that stands between two words of the line: one gap goes, as
    // a space would. False when no gap stands before the caret.
    bool DeleteWordGapBeforeCaret();
    // Delete with the caret before a word gap: the gap goes, the words
    // meet as above. False when no gap stands after the caret.
    bool DeleteWordGapAfterCaret();
    // Typing over a range: count characters from position deleted and
    // utf8 inserted in their place, one "Typing" step.
    bool ReplaceText(ASInt32 position, ASInt32 count, const std::string& utf8);
    // count bytes from position, as they are in the font's encoding.
    std::string GetSelectedText(ASInt32 position, ASInt32 count) const;
    // The same as UTF-8, each run read through its font.
    std::string GetSelectedUtf8(ASInt32 position, ASInt32 count) const;
    // The same as a copy gives it: a space between two characters that
    // stand a word apart as the word finder reads them (words set apart
    // by moves, with no space of the font between them).
    std::string GetCopiedText(ASInt32 position, ASInt32 count) const;
    // Puts those characters on the clipboard as GetCopiedText gives them;
    // false for count 0 or when the clipboard refuses them. The runs they
    // are in are kept too, for a paste of that text into the document.
    bool CopyTextToClipboard(ASInt32 position, ASInt32 count) const;
    // Pastes utf8 at the start of the range. Text this document's last cut
    // or copy put on the clipboard comes back as it was cut: its faces,
    // sizes and the gaps between its words (a justified line stays as
    // wide); any other text is typed in.
    bool PasteText(const std::string& utf8);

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
    // A font taken in this edit for characters the line's own could not
    // show: typing after it goes back to the line's font.
    void NoteStandIn(CosObj dict) { mStandIns.push_back(dict); }
    // The composite fonts this edit made for installed faces, by the face's
    // path: they grow with what is written in them.
    std::map<std::string, CosObj>& CompositeStandIns() { return mComposites; }
    // Records one undo group titled title for the change from the form
    // before (FormObj() taken before the change) to the form now; a change
    // of the same run of keystrokes joins the group before when joins.
    void RecordTextStep(const char* title, bool joins, CosObj before, const ASFixedRect& repaint);

private:
    // HitTestChar's position, and whether the point was on the right half
    // of the character before it or nearest a character's right edge.
    ASInt32 HitTestSide(ASFixed x, ASFixed y, bool* rightEdge) const;
    bool BeginEditing();
    // Takes one word gap from before the character at the caret, as
    // Backspace and Delete do.
    bool RemoveWordGapAt();
    // Where text typed at a caret before a word gap begins once gaps were
    // typed there (null: where the word before the gap ends); the caret
    // is drawn there.
    void SetTypingOrigin(const ASFixedMatrix* origin);
    bool EndEditing();
    // Puts the runs of the edited text back where the line stood and
    // writes the page; raises on failure.
    void PutTextBack(PDEText text);
    // After a failure: the page's Contents and Resources as before the edit
    // (and the list read afresh when dropList).
    void RestorePage(bool dropList);
    // The changes of the lifted text: true when made. InsertChars records a
    // "Typing" step from formBefore; DeleteChars a "Delete Text" one when
    // record is set.
    // at, when given, is where the first character typed stands (typing
    // over a range: where the range began).
    bool InsertChars(const std::string& utf8, CosObj formBefore, const ASFixedMatrix* at = nullptr);
    // The runs the last copy kept, put in at the caret; false when they are
    // not this document's.
    bool PasteCopiedRuns();
    bool DeleteChars(ASInt32 position, ASInt32 count, bool record);
    void BuildQuads(ASInt32 start, ASInt32 end);
    void ReadTypingStyle();
    // Shows the region of the quads when the range is not empty, taking
    // away what was shown before.
    void ShowHighlight(bool on);
    AVPageView View() const;
    bool ShowsPage(AVPageView view) const;
    // Adds bytes in font at character at, with the style's state and
    // colours, moving the rest of the line on. Raises.
    // A run typed before a word gap begins at origin, where the text before
    // the gap ends, rather than where the character at `at` stands.
    void AddRun(ASInt32 at, PDEFont font, const std::string& bytes, const TypingStyle& style,
                const ASFixedMatrix* origin = nullptr);
    // A typed space the font has no glyph for: the text from at on moves
    // on by the line's word gap, or, at the end, a run without text in
    // font marks where the next word begins. Raises.
    // Gives the gap's width in page units.
    double AddWordGap(ASInt32 at, PDEFont font, const TypingStyle& style);
    // The gap between words of the line in page units: the middle one of
    // the gaps between its runs that are wider than kerning and narrower
    // than an em, else a third of an em of size.
    double LineWordGap(double size) const;
    // The run that a word gap before character `at` moved on (at the end,
    // the run without text typed there); -1 when there is none.
    ASInt32 RunAfterWordGap(ASInt32 at) const;
    ASFixedMatrix EndBefore(ASInt32 at) const;
    // Whether font is one taken in this edit for a character the line's
    // font could not show.
    bool IsStandIn(PDEFont font) const;
    // The font of the nearest run before `at` that is no stand-in, else of
    // the nearest after it, acquired (the caller releases it); null when
    // none.
    PDEFont OwnFontNear(ASInt32 at) const;
    // The page as the edit leaves it: unchanged, its Contents and Resources
    // from before; changed, written as undo and redo write it. Raises.
    void WriteEndedPage(PDEText text);

    AVDoc mDoc = nullptr;
    ASInt32 mPageNum = 0;
    CVqPageObject* mLine = nullptr;  // the list's; compared by identity only once the edit began
    ASFixedRect mLineBox{};
    ASFixed mLineKey = 0;
    ASFixedMatrix mLineMatrix{0x10000, 0, 0, 0x10000, 0, 0};

    ASInt32 mStart = -1;
    ASInt32 mEnd = -1;
    ASInt32 mCaret = -1;
    bool mCaretBeforeGap = false;
    std::optional<ASFixedMatrix> mTypingOrigin;
    bool mBlinkOn = true;
    bool mCaretSuppressed = false;
    bool mCaretDrawn = false;
    ASInt32 mCaretPoints[4] = {};
    std::vector<ASFixedQuad> mQuads;
    QuadRegion mShownHighlight;
    bool mShowingHighlight = false;

    PDEForm mForm = nullptr;  // made by the lift
    ASFixedRect mFormBox{};   // the form's BBox in page space
    PDEContent mContent = nullptr;
    // A lift failed: the line's text went back into the page as new runs,
    // so it is never lifted again.
    bool mLiftFailed = false;
    // One run with the style typing uses: the character before the caret,
    // kept when the text is emptied.
    PDEText mStyle = nullptr;

    // What the lift took from the page: its dictionary, its Contents and
    // Resources before, and the top-level element the line's first run
    // was in (the text goes back after it).
    CosObj mPage{};
    CosObj mContentsBefore{};
    CosObj mResourcesBefore{};
    ASInt32 mPutBackAfter = -1;
    // The same place in the page as written without the line, where undo
    // puts the text back.
    ASInt32 mUndoAfter = -1;

    // The page's Contents and Resources as the lift wrote them, without
    // the line: what each text step of this edit is played over.
    CosObj mKeptContents{};
    CosObj mKeptResources{};
    // The build of the page object list they were written from.
    std::uint64_t mKeptFrom = 0;
    // Whether a change of the text (characters or formatting) was made.
    bool mChanged = false;

    // Keystrokes inserted one after another share one undo group.
    bool mInserting = false;
    bool mTypingRun = false;
    const char* mRunTitle = nullptr;

    TextAttributes mAttributes;
    // The fonts taken in place of one that could not show a character.
    std::vector<CosObj> mStandIns;
    std::map<std::string, CosObj> mComposites;
};

// A press inside the edited line at device (x, y): places the caret there
// and, while the button is held, selects from it to the pointer; Escape
// puts the caret back at the press. Runs the view's mouse loop.
void DragSelectText(CVqTextSelection& edit, AVPageView view, ASInt32 x, ASInt32 y);

// The document's edit, when its selection is one; null otherwise.
CVqTextSelection* GetTextSelection(AVDoc doc);

// Forgets the runs the last cut or copy kept (the document goes, is saved
// or loses activation); unregister also gives up the notification that
// watches the document's closing (the plug-in unloads).
void ForgetCopiedText(bool unregister = false);

// Where copied text goes; the GUI layer's clipboard unless a test sets
// another (null restores it).
using EditClipboardWriter = bool (*)(const std::string& utf8);
void SetEditClipboardWriter(EditClipboardWriter writer);

}  // namespace v5objtool
