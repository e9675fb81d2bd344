/*
 * Keeps an edited text as code points, with a caret and an anchor whose gap is the selection, and
 * turns UTF-8 into points on the way in and back on the way out. An edit takes a copy of the whole
 * state with Now, changes the text, and hands the copy to Remember, which decides whether it
 * becomes an undo step. Undo and Redo swap such copies between two stacks. Moves, selections and a
 * Sync that brings a different text end the typing run, so what is typed next starts a new step.
 */
#include "formfiller/viewer/fields/FieldTextEdit.h"

#include <algorithm>
#include <vector>

#include "Libraries/FieldAppearance/FieldCos.h"

namespace vq::formfields {

namespace {

enum class CharClass { Space, Word, Mark };

// What a double click takes together: letters and digits (of any script),
// runs of spaces, and each other mark alone.
CharClass ClassOf(char32_t c)
{
    // Line breaks count as Space too, which is why Insert ends a typing run at them; SelectWord
    // has to tell them from blanks itself.
    if (c == U' ' || c == U'\t' || c == U'\n' || c == U'\r' || c == 0xA0 || (c >= 0x2000 && c <= 0x200B) ||
        c == 0x3000)
        return CharClass::Space;
    // 0xD7 and 0xF7 are the multiplication and division signs amid the Latin letters, and the two
    // ranges left out hold punctuation and symbols. An ASCII apostrophe is a Mark, so a double
    // click in "don't" takes "don" or "t", not both.
    if ((c >= U'0' && c <= U'9') || (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || c == U'_' ||
        (c >= 0xC0 && c != 0xD7 && c != 0xF7 && !(c >= 0x2010 && c <= 0x2BFF) && !(c >= 0x3000 && c <= 0x303F)))
        return CharClass::Word;
    return CharClass::Mark;
}

bool IsLineBreak(char32_t c) { return c == U'\n' || c == U'\r'; }

std::u32string ToPoints(const std::string& utf8)
{
    const std::vector<char32_t> points = detail::CodePoints(utf8);
    return std::u32string(points.begin(), points.end());
}

}  // namespace

// A text already longer than maxLength stays whole here: the limit is applied in InsertPoints
// alone.
void FieldTextEdit::Reset(const std::string& utf8, std::size_t maxLength)
{
    mText = ToPoints(utf8);
    mMaxLength = maxLength;
    mCaret = mAnchor = mText.size();
    mUndo.clear();
    mRedo.clear();
    mTyping = false;
}

void FieldTextEdit::Sync(const std::string& utf8)
{
    std::u32string text = ToPoints(utf8);
    // A value changed from elsewhere is no edit of ours to undo.
    if (text != mText) {
        mUndo.clear();
        mRedo.clear();
        mTyping = false;
    }
    mText = std::move(text);
    // A shorter text pulls both ends back: with caret 9 and anchor 4, a new text of 6 points gives
    // 6 and 4.
    mCaret = std::min(mCaret, mText.size());
    mAnchor = std::min(mAnchor, mText.size());
}

std::string FieldTextEdit::Text() const
{
    std::string out;
    for (const char32_t c : mText)
        out += detail::Utf8Of(c);
    return out;
}

void FieldTextEdit::MoveTo(std::size_t at, bool extend)
{
    mTyping = false;
    mCaret = std::min(at, mText.size());
    if (!extend)
        mAnchor = mCaret;
}

void FieldTextEdit::Left(bool extend)
{
    // With a selection the caret goes to the selection's start and no further, even when it
    // already stands there.
    if (!extend && HasSelection())
        MoveTo(SelectionStart(), false);
    else
        MoveTo(mCaret > 0 ? mCaret - 1 : 0, extend);
}

void FieldTextEdit::Right(bool extend)
{
    if (!extend && HasSelection())
        MoveTo(SelectionEnd(), false);
    else
        MoveTo(mCaret + 1, extend);
}

void FieldTextEdit::SelectAll()
{
    mTyping = false;
    mAnchor = 0;
    mCaret = mText.size();
}

void FieldTextEdit::SelectWord(std::size_t at)
{
    if (mText.empty()) {
        MoveTo(0, false);
        return;
    }
    mTyping = false;
    // The text is not empty here, so size() - 1 cannot wrap around; a click past the end takes the
    // last character.
    const std::size_t index = std::min(at, mText.size() - 1);
    const CharClass kind = ClassOf(mText[index]);
    std::size_t start = index, end = index + 1;
    // In "ab  cd" a click at 2 widens to start 2 and end 4, both blanks. A Mark keeps its single
    // character.
    if (kind != CharClass::Mark) {
        // A run of spaces stops at a line break: the click takes one line's.
        const auto same = [&](std::size_t i) {
            return ClassOf(mText[i]) == kind && IsLineBreak(mText[i]) == IsLineBreak(mText[index]);
        };
        while (start > 0 && same(start - 1))
            --start;
        while (end < mText.size() && same(end))
            ++end;
    }
    mAnchor = start;
    mCaret = end;
}

std::size_t FieldTextEdit::LineStart(std::size_t at) const
{
    std::size_t i = std::min(at, mText.size());
    while (i > 0 && !IsLineBreak(mText[i - 1]))
        --i;
    return i;
}

std::size_t FieldTextEdit::LineEnd(std::size_t at) const
{
    std::size_t i = std::min(at, mText.size());
    while (i < mText.size() && !IsLineBreak(mText[i]))
        ++i;
    return i;
}

bool FieldTextEdit::EraseSelection()
{
    if (!HasSelection())
        return false;
    const std::size_t start = SelectionStart();
    mText.erase(start, SelectionEnd() - start);
    mCaret = mAnchor = start;
    return true;
}

void FieldTextEdit::Remember(const State& before, bool typing)
{
    mRedo.clear();
    // Typing "a", "b", "c" pushes only the state before "a", so one Undo takes all three away. The
    // check for an empty mUndo makes sure a joined edit has a step to join.
    if (!(typing && mTyping && !mUndo.empty()))
        mUndo.push_back(before);
    mTyping = typing;
}

void FieldTextEdit::Restore(const State& state)
{
    mText = state.text;
    mCaret = state.caret;
    mAnchor = state.anchor;
    mTyping = false;
}

bool FieldTextEdit::Undo()
{
    if (mUndo.empty())
        return false;
    // The present state must be saved before Restore overwrites it, or Redo would have nothing to
    // return to.
    mRedo.push_back(Now());
    Restore(mUndo.back());
    mUndo.pop_back();
    return true;
}

bool FieldTextEdit::Redo()
{
    if (mRedo.empty())
        return false;
    mUndo.push_back(Now());
    Restore(mRedo.back());
    mRedo.pop_back();
    return true;
}

std::string FieldTextEdit::SelectedText() const
{
    std::string out;
    for (std::size_t i = SelectionStart(); i < SelectionEnd(); ++i)
        out += detail::Utf8Of(mText[i]);
    return out;
}

bool FieldTextEdit::Cut()
{
    const State before = Now();
    if (!EraseSelection())
        return false;
    Remember(before, false);
    return true;
}

bool FieldTextEdit::Insert(const std::string& utf8)
{
    const State before = Now();
    // A typed space or line break ends the word that undoes together.
    const std::u32string added = ToPoints(utf8);
    // HasSelection is asked before InsertPoints clears the selection: a character typed over a
    // selection is a step of its own, so Undo brings the replaced text back.
    const bool typing = added.size() == 1 && ClassOf(added.front()) != CharClass::Space && !HasSelection();
    if (!InsertPoints(added))
        return false;
    Remember(before, typing);
    return true;
}

bool FieldTextEdit::Paste(const std::string& utf8, bool multiline)
{
    std::u32string added = ToPoints(utf8);
    if (!multiline) {
        std::u32string line;
        for (std::size_t i = 0; i < added.size(); ++i) {
            // The CR of a CR LF pair is dropped and its LF becomes the blank, so the pair gives
            // one space instead of two.
            if (added[i] == U'\r' && i + 1 < added.size() && added[i + 1] == U'\n')
                continue;
            line += IsLineBreak(added[i]) ? U' ' : added[i];
        }
        added = std::move(line);
    }
    const State before = Now();
    if (!InsertPoints(std::move(added)))
        return false;
    Remember(before, false);
    return true;
}

bool FieldTextEdit::InsertPoints(std::u32string added)
{
    // The selection is about to go, so its room counts as free: at a limit of 10, a text of 8 with
    // 3 selected keeps 5 and takes up to 5 more. When kept reaches the limit, the 0 stands in for
    // an unsigned difference that would wrap around.
    const std::size_t kept = mText.size() - (SelectionEnd() - SelectionStart());
    if (mMaxLength > 0)
        added.resize(std::min(added.size(), mMaxLength > kept ? mMaxLength - kept : 0));
    // A full field keeps its selection rather than lose it to nothing.
    if (added.empty())
        return false;
    EraseSelection();
    mText.insert(mCaret, added);
    mCaret += added.size();
    mAnchor = mCaret;
    return true;
}

bool FieldTextEdit::DeleteBackward()
{
    const State before = Now();
    if (EraseSelection()) {
        Remember(before, false);
        return true;
    }
    if (mCaret == 0)
        return false;
    // Remembered only once it is certain that something goes, so a Backspace at the start leaves
    // no empty undo step and does not clear Redo.
    Remember(before, false);
    // A CR LF pair is one line break.
    const std::size_t count = mCaret >= 2 && mText[mCaret - 2] == U'\r' && mText[mCaret - 1] == U'\n' ? 2 : 1;
    mText.erase(mCaret - count, count);
    mCaret = mAnchor = mCaret - count;
    return true;
}

bool FieldTextEdit::DeleteForward()
{
    const State before = Now();
    if (EraseSelection()) {
        Remember(before, false);
        return true;
    }
    if (mCaret >= mText.size())
        return false;
    Remember(before, false);
    const std::size_t count = mCaret + 1 < mText.size() && mText[mCaret] == U'\r' && mText[mCaret + 1] == U'\n' ? 2 : 1;
    mText.erase(mCaret, count);
    return true;
}

}  // namespace vq::formfields
