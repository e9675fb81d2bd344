#pragma once
// The text of a focused text field as a text box edits it: the caret, the
// selection between its anchor and the caret, and the edits and moves of a
// text box's keys and clicks, with Undo and Redo of the edits made since the
// field took the focus. Positions count code points; the field's value is
// stored by the caller after each edit.

#include <cstddef>
#include <string>
#include <vector>

namespace vq::formfields {

class FieldTextEdit {
public:
    // The text a field shows as it takes the focus, the caret after its end.
    // maxLength (0 for none) bounds what typing may add.
    void Reset(const std::string& utf8, std::size_t maxLength = 0);
    // The text as the field holds it after a change from elsewhere: the
    // caret and anchor stay where they can.
    void Sync(const std::string& utf8);

    std::string Text() const;
    std::size_t Size() const { return mText.size(); }
    char32_t At(std::size_t index) const { return mText[index]; }
    std::size_t Caret() const { return mCaret; }
    std::size_t Anchor() const { return mAnchor; }
    bool HasSelection() const { return mCaret != mAnchor; }
    std::size_t SelectionStart() const { return mCaret < mAnchor ? mCaret : mAnchor; }
    std::size_t SelectionEnd() const { return mCaret < mAnchor ? mAnchor : mCaret; }

    // The caret to a position (cut to the text); extend keeps the anchor.
    void MoveTo(std::size_t at, bool extend);
    // One character left or right; without extend, a selection collapses
    // to its side of that direction instead.
    void Left(bool extend);
    void Right(bool extend);
    void SelectAll();
    // The word (or run of spaces, or mark) the character at index belongs
    // to; the last character's past the end.
    void SelectWord(std::size_t at);
    // The start and end of the line (between line breaks) a position is on.
    std::size_t LineStart(std::size_t at) const;
    std::size_t LineEnd(std::size_t at) const;

    // Replaces the selection with text, cut so the whole stays within the
    // maximum length; the caret after it. False when nothing changed.
    // Characters typed one after another undo together.
    bool Insert(const std::string& utf8);
    // Text from the clipboard: an undo step of its own, its line breaks
    // turned into spaces for a field of one line, cut as Insert cuts.
    bool Paste(const std::string& utf8, bool multiline);
    // The selected text, and Cut, which takes it away.
    std::string SelectedText() const;
    bool Cut();
    // The text, caret and selection before the last edit, and again after
    // it. False when there is nothing to undo or redo.
    bool Undo();
    bool Redo();
    bool CanUndo() const { return !mUndo.empty(); }
    bool CanRedo() const { return !mRedo.empty(); }
    // Backspace and Delete: the selection, else the character before or
    // after the caret.
    bool DeleteBackward();
    bool DeleteForward();

private:
    struct State {
        std::u32string text;
        std::size_t caret = 0;
        std::size_t anchor = 0;
    };
    bool EraseSelection();
    bool InsertPoints(std::u32string added);
    // Keeps the state before an edit as an undo step, unless typing goes on.
    void Remember(const State& before, bool typing);
    State Now() const { return {mText, mCaret, mAnchor}; }
    void Restore(const State& state);

    std::vector<State> mUndo;
    std::vector<State> mRedo;
    bool mTyping = false;  // the last step was typing, which more typing joins

    std::u32string mText;
    std::size_t mCaret = 0;
    std::size_t mAnchor = 0;
    std::size_t mMaxLength = 0;
};

}  // namespace vq::formfields
