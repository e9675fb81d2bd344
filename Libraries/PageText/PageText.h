#pragma once
// A page's words read as running text, the way a copy of them reads and a
// search for a phrase finds them: words on one line apart where a gap or a
// space parts them, lines apart, and a word hyphenated at the end of a line
// whole again for the search. Over the word finder's words, through the
// core's tables; the program's find bar and copy and the form filler's find
// use it, so the three read a page alike.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/hft/VqTypes.h"

namespace vq::pagetext {

// What stands between two words of a page.
enum class WordGap { None, Space, NewLine };

// By their first quads: a new line when the bottom edges, rounded to the
// nearest point, differ; on one line a space when the next word begins a
// tenth of the line's height or more after the last one ends (or jumps back
// over more than the height), else nothing (words the finder split at
// punctuation touch).
WordGap GapBetweenWords(const ASFixedQuad& last, const ASFixedQuad& next);

// A word's text (UTF-16 words of the finder) as UTF-8, whatever its length;
// a lone surrogate reads as U+FFFD. Raises the core's errors.
std::string WordText(PDWord word);

// The text a copy of a text selection puts on the clipboard: the words in
// page order, those of one line run together as GapBetweenWords parts
// them, a line break before each word on another line. False, with nothing
// made, when the words cannot be read or there are none.
bool SelectionCopyText(PDTextSelect selection, std::u16string& text);

// The find text as Find takes it: trimmed, every run of white space one
// space, and folded unless the case counts.
std::string PrepareFindText(std::string_view text, bool caseSensitive);
// s without the spaces (any the find text counts as one) at its ends.
std::string_view TrimSpaces(std::string_view s);

// Whether text[begin, end) stands as whole words: it neither begins nor
// ends inside a run of letters and digits (punctuation and spaces part
// words). The find bar's whole words, shared with the keyword links.
bool WholeWordAt(std::string_view text, std::size_t begin, std::size_t end);

// A phrase search over one page's words.
class PageText {
public:
    // Reads the words (raises the core's errors). Words of one line run
    // together as a copy puts them; a line end reads as a space, except
    // after a word that ends in a hyphen before a word that begins with a
    // letter: the two parts join, and a search finds them with the hyphen
    // and without it ("mixed-" and "mode" as "mixed-mode" and "mixedmode").
    // White space runs are one space; the text is folded unless the case
    // counts.
    void Build(const PDWord* words, ASInt32 count, bool caseSensitive);
    // Build from the words' texts and first quads, for tests and callers
    // that hold them already.
    struct Word {
        std::string text;  // UTF-8
        ASFixedQuad quad{};
    };
    void Build(const std::vector<Word>& words, bool caseSensitive);

    // A match: the first and last word it covers, and where in them it
    // begins and ends, in the words' UTF-16 units (end exclusive), so what
    // is shown of it can leave out what the words hold beyond it.
    struct Match {
        ASInt32 first = 0;
        ASInt32 last = 0;
        ASInt32 firstUnit = 0;
        ASInt32 lastUnitEnd = 0;
    };
    // The next match of a prepared find text: forward, the first that
    // begins in word `from` or after it; backward, the last that begins
    // before word `from`. With whole words, a match must neither begin nor
    // end inside a run of letters and digits. False when there is none.
    bool Find(std::string_view prepared, bool wholeWords, bool forward, ASInt32 from, Match& match) const;
    // The same, giving the first and last word.
    bool Find(std::string_view prepared, bool wholeWords, bool forward, ASInt32 from, ASInt32& first,
              ASInt32& last) const;

    // What the page shows of words first to last, as the page text reads
    // them but unfolded, trimmed.
    std::string Excerpt(ASInt32 first, ASInt32 last) const;
    // The text searched with a hyphen at a line's end left out.
    const std::string& Text() const { return joined_.text; }

private:
    // How a hyphen at a line's end before a letter is read.
    enum class LineHyphen { Drop, Keep };

    // One reading of the page: its text, where each word stands in it, and
    // for every byte of the text the word's UTF-16 units it comes from
    // (begin, end); a space between words takes the end of the word before.
    struct Reading {
        std::string text;
        std::vector<std::pair<std::size_t, std::size_t>> spans;
        std::vector<std::pair<ASInt32, ASInt32>> units;
    };

    // A reading of `words`, folded when `fold`.
    static Reading Read(const std::vector<Word>& words, LineHyphen hyphen, bool fold);
    // The first (forward) or last (backward) match in one reading.
    static bool FindIn(const Reading& reading, std::string_view prepared, bool wholeWords, bool forward, ASInt32 from,
                       Match& match, std::size_t& at);

    Reading joined_;
    Reading kept_;
    Reading shown_;
};

}  // namespace vq::pagetext
