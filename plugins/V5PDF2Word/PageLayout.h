#pragma once
// The layout of a page's words as a reader sees it: blocks of text (columns,
// headings, captions, footnotes) told apart by the gaps between them and put
// in reading order, the lines of a block joined into paragraphs where a
// reader would join them, and what goes between two words of a line. No
// window and no core call: words in, indices out.

#include <memory>
#include <vector>

#include "plugins/V5PDF2Word/ConvWord.h"

namespace v5pdf2word {

using WordList = std::vector<std::unique_ptr<CConvWord>>;

// A block as the page's words make it: its words, and whether they stand
// in rows and columns (a table: each row a line, its cells apart at the
// gaps between the columns).
struct WordBlock {
    WordList words;
    bool table = false;
    std::vector<ColumnGap> gaps;
};

// The words in blocks in reading order: side by side, the left block before
// the right; one above the other, the upper first (a heading across two
// columns, then the left column, then the right). Lines further apart than
// a blank line part blocks too. The words of a block keep their order.
// Columns whose lines stand on shared baselines, one of them of short cells
// (a word or two a line: names, numbers, labels), are a table, one block,
// never read column after column. The words inside one of the figures
// (boxes as the words', upright) beside text outside it are the figure's
// labels: a column of their own, though they stand on one line.
std::vector<WordBlock> SplitIntoBlocks(WordList words, const std::vector<ASFixedRect>& figures = {});

// Marks which of lines[first..last] (one block's lines, their words in
// words) begin a paragraph: a line goes on its paragraph when it has the
// paragraph's left edge (or the first line was indented), follows at the
// block's line spacing in the same size, and the line before it was full
// (its next word would not have fitted after it, and it did not end well
// short of the block's right edge). Lines with a tab (or a word at a
// column's edge) stand alone, and so do lines of a single word in a block
// narrower than prose and the lines of a listing: lines in a fixed-pitch
// font, or a block of lines at one indent most of which stop short.
void FindParagraphs(const WordList& words, std::vector<ConvLine>& lines, ASInt32 first, ASInt32 last,
                    const std::vector<double>& edges = {});

// Where a word's letters stand, to tell its line from the lines above and
// below: its baseline (points, upright page space), the height its size
// takes, the middle of its small letters, and the band of its line from a
// little under the baseline to the top of its capitals. Close lines of a
// font with a tall box overlap in their boxes, never in these; a raised
// or lowered smaller word (an index) has its middle within its line's band.
double Baseline(const CConvWord& w);
double LetterSize(const CConvWord& w);
inline constexpr double kMiddleEms = 0.3;
inline constexpr double kBandAboveEms = 0.75;
inline constexpr double kBandBelowEms = 0.15;
inline double LineMiddle(const CConvWord& w) { return Baseline(w) + kMiddleEms * LetterSize(w); }
inline double LineBandTop(const CConvWord& w) { return Baseline(w) + kBandAboveEms * LetterSize(w); }
inline double LineBandBottom(const CConvWord& w) { return Baseline(w) - kBandBelowEms * LetterSize(w); }

// The words of a block in lines, top down, each line's words left to right
// (words that start at one place in the order they came). The larger words
// set the lines; a word joins the line whose band holds its middle (an
// index raised or lowered, a note's mark), or begins a line of its own.
std::vector<WordList> GroupLines(WordList words);

// What the conversion writes between two words of a line.
enum class WordJoint { kNone, kSpace, kTab };

// Between previous and next on one line: a tab past a gap wider than the
// font size; a space where the previous word does not end with one and the
// gap parts words as the word finder parts them, or, for words set apart
// (a superscript or an index after its word), where any gap of
// kRaisedGapEms shows, or where the words overlap by more than kOverlapEms
// of the size (but for an accent over its letter); else nothing.
WordJoint JointBetween(const CConvWord& previous, const CConvWord& next);
inline constexpr double kOverlapEms = 0.1;

// Where a column begins that its neighbour on the left comes close to (a
// gutter narrower than a column gap): the places (points) where a word
// begins after another word of its line on kMinEdgeLines lines or more, one
// under the other (each at most two and a half sizes below the one before),
// the words before it ending at places at least kEdgeSpreadEms of the size
// apart (the ragged ends of a column, not the aligned fields of a listing).
inline constexpr std::size_t kMinEdgeLines = 4;
inline constexpr double kEdgeSpreadEms = 1.0;
std::vector<double> ColumnEdges(const WordList& words, const std::vector<ConvLine>& lines);
// Whether next, after previous on its line, begins at one of the edges.
bool AtColumnEdge(const std::vector<double>& edges, const CConvWord& previous, const CConvWord& next);

// Words whose sizes or baselines differ by more than this many points are
// set apart, as a superscript is from its word.
inline constexpr double kSetApartPoints = 0.5;
inline constexpr double kRaisedGapEms = 0.03;
bool SetApart(const CConvWord& previous, const CConvWord& next);

// Whether the word's text ends with a space (or a no-break space).
bool EndsWithSpace(const CConvWord& word);

// Whether a line ending with word, joined to a line beginning with next, ends
// with a word broken by a hyphen: a hyphen after a letter, and a letter
// beginning the next line. The word is made whole without the hyphen, as
// readers of the page's text (pdftotext) make it.
bool EndsHyphenated(const CConvWord& word, const CConvWord& next);

// A font without a space of its own is taken to have one of this many
// thousandths of its size (a quarter, as common text faces have).
inline constexpr ASInt32 kDefaultSpaceWidth = 250;

// The gap (points) past which two words of a line are set apart: the word
// finder's, but no more than kWordGapEms of the size, where a reader of the
// page (pdftotext) sees a space between them. Labels of a figure in text
// objects of their own, narrowly apart, stay two words.
inline constexpr double kWordGapEms = 0.1;
double BreakDistance(const CConvWord& word);

}  // namespace v5pdf2word
