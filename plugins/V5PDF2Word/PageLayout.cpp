#include "plugins/V5PDF2Word/PageLayout.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/hft/VqWordBreak.h"

namespace v5pdf2word {

namespace {

// Columns are parted by a gap free of words from their top to their bottom
// at least this many times the page's usual font size wide, with each side
// at least this share of the text's width and two lines high.
constexpr double kColumnGapEms = 0.8;
constexpr double kMinColumnShare = 0.2;
// Lines whose baselines stand further apart than this many times their font
// size (single spacing and a blank line) belong to different blocks.
constexpr double kBlockGapEms = 2.0;
// Blocks within blocks end here; what is left is one block.
constexpr int kMaxBlockDepth = 16;
// A line ends at the block's right edge when it comes this many times its
// font size short of it at most; the block is set justified when this share
// of the lines that go on to another line of their paragraph do.
constexpr double kFlushEms = 0.3;
constexpr double kFlushShare = 0.75;
// A line that ends this far short of its block's right edge (this many
// times its size, and this share of the block's width) ends its paragraph,
// whatever the next line begins with.
constexpr double kShortEms = 4.0;
constexpr double kShortShare = 0.3;
// Words begin at one column's edge within this many points.
constexpr double kEdgeTolerance = 0.5;
// A block narrower than this many times its font size holds no prose whose
// lines hold a word each.
constexpr double kMinProseEms = 10.0;
// A block of lines at one indent reads as a listing (every line a
// paragraph) when more than this share of its lines stop where the next
// line's first word would have fitted.
constexpr double kRaggedShare = 0.5;
constexpr std::size_t kMinListingLines = 3;
// A word's middle half of its height: where its letters stand, so the boxes
// of the lines above and below, which the font's box makes tall, never
// reach into it.
constexpr double kCoreShare = 0.25;
// Two columns are a table's when this share of the rows of the side with
// fewer (two at least), and half those of the other, stand on a baseline of
// the other side, within this many times the font size, both sides overlap
// by this share of the lower one's height, and one side holds short cells:
// at most this many words a row (the typical row of a name, a number, a
// label). Columns of running text or of listings hold more words a line.
constexpr double kSharedRowShare = 0.6;
constexpr double kSharedLongerShare = 0.5;
constexpr std::size_t kMinSharedRows = 2;
constexpr double kRowTolerance = 0.3;
constexpr double kTableOverlapShare = 0.5;
constexpr std::size_t kMaxCellWords = 2;
// Or more than this share of one side's rows hold cells a column gap apart,
// in columns (a gap free of its words from its top to its bottom), this
// many words a row at most.
constexpr double kCellRowShare = 0.5;
// Text under one of two columns is under both when that column's text above
// it ends within this many sizes of the other's end.
constexpr double kTailEms = 2.5;
constexpr double kMaxRowCells = 4;
// Labels beside values of a few lines: this share of the labels (the side
// with fewer rows) on a value's row, at most this many lines to a label,
// values of this many words a line at most.
constexpr double kLabelRowShare = 0.8;
constexpr std::size_t kMaxValueLines = 3;
constexpr double kMaxValueWords = 6;

double Pt(ASFixed v) { return v / 65536.0; }

// The word's font size in points; its height for text without a usable size.
double Em(const CConvWord& w)
{
    const double size = std::fabs(Pt(w.size));
    if (size >= 1)
        return size;
    const double height = Pt(w.box.top) - Pt(w.box.bottom);
    return height >= 1 ? height : 1;
}

double Median(std::vector<double> v, double otherwise)
{
    if (v.empty())
        return otherwise;
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
}

struct Span {
    double from;
    double to;
};

class BlockCutter {
public:
    BlockCutter(const WordList& words, const std::vector<ASFixedRect>& figures) : words_(words)
    {
        for (const ASFixedRect& f : figures)
            figures_.push_back({{Pt(f.left), Pt(f.right)}, {Pt(f.bottom), Pt(f.top)}});
        std::vector<double> ems;
        ems.reserve(words.size());
        for (const auto& w : words)
            ems.push_back(Em(*w));
        gap_ = std::max(kColumnGapEms * Median(std::move(ems), 1), 1.0);
    }

    struct Block {
        std::vector<std::size_t> words;
        bool table = false;
        std::vector<Span> gaps;
    };

    // Indices of the words, block by block in reading order.
    std::vector<Block> Blocks()
    {
        std::vector<std::size_t> all(words_.size());
        for (std::size_t i = 0; i < all.size(); ++i)
            all[i] = i;
        Cut(std::move(all), 0);
        return std::move(blocks_);
    }

private:
    double Left(std::size_t i) const { return Pt(words_[i]->box.left); }
    double Right(std::size_t i) const { return Pt(words_[i]->box.right); }
    double Top(std::size_t i) const { return Pt(words_[i]->box.top); }
    double Bottom(std::size_t i) const { return Pt(words_[i]->box.bottom); }
    double MiddleX(std::size_t i) const { return (Left(i) + Right(i)) / 2; }
    double MiddleY(std::size_t i) const { return (Top(i) + Bottom(i)) / 2; }
    double CoreTop(std::size_t i) const { return Top(i) - kCoreShare * (Top(i) - Bottom(i)); }
    double CoreBottom(std::size_t i) const { return Bottom(i) + kCoreShare * (Top(i) - Bottom(i)); }

    // The stretches of [from, to] that no word of the set covers, as wide as
    // a column gap at least.
    std::vector<Span> Free(std::vector<std::size_t> set, double from, double to) const
    {
        std::sort(set.begin(), set.end(), [&](std::size_t a, std::size_t b) { return Left(a) < Left(b); });
        std::vector<Span> free;
        double reach = from;
        for (std::size_t i : set) {
            if (Left(i) - reach >= gap_)
                free.push_back({reach, Left(i)});
            reach = std::max(reach, Right(i));
        }
        if (to - reach >= gap_)
            free.push_back({reach, to});
        return free;
    }

    // The gaps between the words of a set as wide as a column gap, inside
    // the set's own width: text on both sides.
    std::vector<Span> Gutters(std::vector<std::size_t> set) const
    {
        std::sort(set.begin(), set.end(), [&](std::size_t a, std::size_t b) { return Left(a) < Left(b); });
        std::vector<Span> gutters;
        double reach = set.empty() ? 0 : Right(set[0]);
        for (std::size_t k = 1; k < set.size(); ++k) {
            const std::size_t i = set[k];
            if (Left(i) - reach >= gap_)
                gutters.push_back({reach, Left(i)});
            reach = std::max(reach, Right(i));
        }
        return gutters;
    }

    // Where two sets of stretches, each in order, overlap by a gap's width.
    std::vector<Span> Common(const std::vector<Span>& a, const std::vector<Span>& b) const
    {
        std::vector<Span> out;
        for (std::size_t i = 0, j = 0; i < a.size() && j < b.size();) {
            const Span both{std::max(a[i].from, b[j].from), std::min(a[i].to, b[j].to)};
            if (both.to - both.from >= gap_)
                out.push_back(both);
            (a[i].to < b[j].to ? i : j)++;
        }
        return out;
    }

    // Whether text of the set runs across one of the stretches from its
    // one side to its other: words closer than a column gap run on. Text
    // that only reaches into a stretch (a line of a column longer than
    // those above it, a first line set in) does not cross it.
    bool Crosses(std::vector<std::size_t> set, const std::vector<Span>& spans) const
    {
        std::sort(set.begin(), set.end(), [&](std::size_t a, std::size_t b) { return Left(a) < Left(b); });
        std::vector<Span> runs;
        for (std::size_t i : set) {
            if (runs.empty() || Left(i) - runs.back().to >= gap_)
                runs.push_back({Left(i), Right(i)});
            else
                runs.back().to = std::max(runs.back().to, Right(i));
        }
        for (const Span& r : runs)
            for (const Span& s : spans)
                if (r.from < s.from && r.to > s.to)
                    return true;
        return false;
    }

    // Bands of words parted by a level line that crosses no word's letters,
    // from the top down.
    std::vector<std::vector<std::size_t>> Slabs(std::vector<std::size_t> region) const
    {
        std::sort(region.begin(), region.end(), [&](std::size_t a, std::size_t b) {
            return CoreTop(a) > CoreTop(b) || (CoreTop(a) == CoreTop(b) && a < b);
        });
        std::vector<std::vector<std::size_t>> slabs;
        double low = 0;
        for (std::size_t i : region) {
            if (slabs.empty() || CoreTop(i) <= low) {
                slabs.emplace_back();
                low = CoreBottom(i);
            }
            slabs.back().push_back(i);
            low = std::min(low, CoreBottom(i));
        }
        return slabs;
    }

    // Whether the slab below stands a blank line or more under the one
    // above: their nearest bottoms (baselines for one font) compared with
    // the larger font size of the two.
    bool FarBelow(const std::vector<std::size_t>& above, const std::vector<std::size_t>& below) const
    {
        double lowest = Bottom(above[0]);
        double em = 0;
        for (std::size_t i : above) {
            lowest = std::min(lowest, Bottom(i));
            em = std::max(em, Em(*words_[i]));
        }
        double highest = Bottom(below[0]);
        for (std::size_t i : below) {
            highest = std::max(highest, Bottom(i));
            em = std::max(em, Em(*words_[i]));
        }
        return lowest - highest > kBlockGapEms * em;
    }

    // Whether the words [begin, end) stand in one figure and the rest of the
    // region [otherBegin, otherEnd) outside it: a figure's labels beside the
    // text next to the figure.
    template <class It>
    bool Labels(It begin, It end, It otherBegin, It otherEnd) const
    {
        const auto inside = [&](const Figure& f, std::size_t i) {
            return MiddleX(i) >= f.x.from && MiddleX(i) <= f.x.to && MiddleY(i) >= f.y.from && MiddleY(i) <= f.y.to;
        };
        return std::any_of(figures_.begin(), figures_.end(), [&](const Figure& f) {
            return std::all_of(begin, end, [&](std::size_t i) { return inside(f, i); }) &&
                   std::none_of(otherBegin, otherEnd, [&](std::size_t i) { return inside(f, i); });
        });
    }

    // Side by side: the widest gap free of words from the top of the region
    // to its bottom that parts two columns, or false. The words left of a
    // gap end before it and those right of it start after it: running
    // extremes over the words by their right and by their left edges tell
    // every gap's two sides apart without walking them.
    bool ColumnCut(const std::vector<std::size_t>& region, double* cut) const
    {
        double from = Left(region[0]);
        double to = Right(region[0]);
        for (std::size_t i : region) {
            from = std::min(from, Left(i));
            to = std::max(to, Right(i));
        }
        const std::size_t n = region.size();
        std::vector<std::size_t> byRight = region;
        std::vector<std::size_t> byLeft = region;
        std::sort(byRight.begin(), byRight.end(), [&](std::size_t a, std::size_t b) { return Right(a) < Right(b); });
        std::sort(byLeft.begin(), byLeft.end(), [&](std::size_t a, std::size_t b) { return Left(a) < Left(b); });
        // Lowest top and highest bottom of the first k words by right edge,
        // and of the words from k on by left edge.
        std::vector<double> leftTop(n + 1, 0), leftBottom(n + 1, 0), rightTop(n + 1, 0), rightBottom(n + 1, 0);
        for (std::size_t k = 0; k < n; ++k) {
            const std::size_t i = byRight[k];
            leftTop[k + 1] = k ? std::min(leftTop[k], Top(i)) : Top(i);
            leftBottom[k + 1] = k ? std::max(leftBottom[k], Bottom(i)) : Bottom(i);
            const std::size_t j = byLeft[n - 1 - k];
            rightTop[n - 1 - k] = k ? std::min(rightTop[n - k], Top(j)) : Top(j);
            rightBottom[n - 1 - k] = k ? std::max(rightBottom[n - k], Bottom(j)) : Bottom(j);
        }
        const double minWidth = kMinColumnShare * (to - from);
        double widest = 0;
        for (const Span& g : Free(region, from, to)) {
            if (g.from - from < minWidth || to - g.to < minWidth || g.to - g.from <= widest)
                continue;
            const std::size_t nl = static_cast<std::size_t>(
                std::upper_bound(byRight.begin(), byRight.end(), g.from,
                                 [&](double x, std::size_t i) { return x < Right(i); }) -
                byRight.begin());
            const std::size_t firstRight = static_cast<std::size_t>(
                std::lower_bound(byLeft.begin(), byLeft.end(), g.to,
                                 [&](std::size_t i, double x) { return Left(i) < x; }) -
                byLeft.begin());
            if (nl == 0 || firstRight >= n)
                continue;
            // Two words one wholly above the other on each side, but for a
            // figure's labels, which may stand on one line.
            const auto leftEnd = byRight.begin() + static_cast<std::ptrdiff_t>(nl);
            const auto rightBegin = byLeft.begin() + static_cast<std::ptrdiff_t>(firstRight);
            if (leftTop[nl] > leftBottom[nl] && !Labels(byRight.begin(), leftEnd, rightBegin, byLeft.end()))
                continue;
            if (rightTop[firstRight] > rightBottom[firstRight] &&
                !Labels(rightBegin, byLeft.end(), byRight.begin(), leftEnd))
                continue;
            widest = g.to - g.from;
            *cut = g.from;
        }
        return widest > 0;
    }

    // Text of one side that stands below the other side's end, a blank line
    // under its own side's text, which ends about where the other does (two
    // columns ending together, then a heading or a note under one of them):
    // it is no column's, and goes from side into tail, after both. A column
    // running on below the other at its own spacing stays.
    void TakeTail(std::vector<std::size_t>& side, const std::vector<std::size_t>& other,
                  std::vector<std::size_t>& tail) const
    {
        if (side.empty() || other.empty() || !tail.empty())
            return;
        double otherBottom = Bottom(other[0]);
        for (std::size_t i : other)
            otherBottom = std::min(otherBottom, Bottom(i));
        std::vector<std::vector<std::size_t>> bands = Slabs(side);
        double lowest = 0;
        double em = 0;
        for (std::size_t k = 0; k < bands.size(); ++k) {
            double top = Top(bands[k][0]);
            for (std::size_t i : bands[k])
                top = std::max(top, Top(i));
            if (k > 0 && top < otherBottom && lowest >= otherBottom - kTailEms * em &&
                FarBelow(bands[k - 1], bands[k])) {
                std::vector<std::size_t> kept;
                for (std::size_t j = 0; j < k; ++j)
                    kept.insert(kept.end(), bands[j].begin(), bands[j].end());
                for (std::size_t j = k; j < bands.size(); ++j)
                    tail.insert(tail.end(), bands[j].begin(), bands[j].end());
                side = std::move(kept);
                return;
            }
            for (std::size_t i : bands[k]) {
                lowest = k == 0 && i == bands[k][0] ? Bottom(i) : std::min(lowest, Bottom(i));
                em = std::max(em, Em(*words_[i]));
            }
        }
    }

    // The rows of a set of words: their baselines (the lowest bottom of
    // each group of words standing on one), top down, with the number of
    // words on each and the largest size.
    struct Row {
        double base;
        double em;
        std::size_t words;
    };
    std::vector<Row> Rows(std::vector<std::size_t> set) const
    {
        std::sort(set.begin(), set.end(), [&](std::size_t a, std::size_t b) { return Bottom(a) > Bottom(b); });
        std::vector<Row> rows;
        for (std::size_t i : set) {
            const double em = Em(*words_[i]);
            if (!rows.empty() && rows.back().base - Bottom(i) <= kRowTolerance * std::max(em, rows.back().em)) {
                rows.back().base = std::min(rows.back().base, Bottom(i));
                rows.back().em = std::max(rows.back().em, em);
                ++rows.back().words;
            } else {
                rows.push_back({Bottom(i), em, 1});
            }
        }
        return rows;
    }

    // Whether the columns either side of cut are a table's (kSharedRowShare
    // and the rest above).
    bool IsTable(const std::vector<std::size_t>& region, double cut) const
    {
        std::vector<std::size_t> left, right;
        for (std::size_t i : region)
            (Right(i) <= cut ? left : right).push_back(i);
        if (left.empty() || right.empty())
            return false;
        const std::vector<Row> a = Rows(left);
        const std::vector<Row> b = Rows(right);
        std::size_t shared = 0;
        for (const Row& r : a)
            shared += std::any_of(b.begin(), b.end(), [&](const Row& o) {
                          return std::fabs(o.base - r.base) <= kRowTolerance * std::max(o.em, r.em);
                      })
                          ? 1
                          : 0;
        const std::size_t fewer = std::min(a.size(), b.size());
        const std::size_t more = std::max(a.size(), b.size());
        if (shared < kMinSharedRows || static_cast<double>(shared) < kSharedRowShare * static_cast<double>(fewer))
            return false;
        // Labels beside values that run to a few lines each (an infobox):
        // nearly every label on a value's first line, a few lines of short
        // values to a label.
        const bool labelled = a.size() < b.size() && MedianWords(a) <= static_cast<double>(kMaxCellWords) &&
                              static_cast<double>(shared) >= kLabelRowShare * static_cast<double>(fewer) &&
                              more <= kMaxValueLines * shared && MedianWords(b) <= kMaxValueWords;
        if (static_cast<double>(shared) < kSharedLongerShare * static_cast<double>(more) && !labelled)
            return false;
        const auto extent = [&](const std::vector<std::size_t>& set) {
            Span s{Bottom(set[0]), Top(set[0])};
            for (std::size_t i : set) {
                s.from = std::min(s.from, Bottom(i));
                s.to = std::max(s.to, Top(i));
            }
            return s;
        };
        const Span ea = extent(left);
        const Span eb = extent(right);
        const double overlap = std::min(ea.to, eb.to) - std::max(ea.from, eb.from);
        if (overlap < kTableOverlapShare * std::min(ea.to - ea.from, eb.to - eb.from))
            return false;
        // Short cells: a word or two a row, or a few in columns of their
        // own (the names and numbers of a table), where prose runs on.
        const auto cells = [&](const std::vector<Row>& rows, const std::vector<std::size_t>& set) {
            const double words = MedianWords(rows);
            return words <= static_cast<double>(kMaxCellWords) ||
                   (words <= kMaxRowCells && !Gutters(set).empty() &&
                    static_cast<double>(RowsOfCells(set)) > kCellRowShare * static_cast<double>(rows.size()));
        };
        return cells(a, left) || cells(b, right);
    }

    static double MedianWords(const std::vector<Row>& rows)
    {
        std::vector<double> counts;
        for (const Row& r : rows)
            counts.push_back(static_cast<double>(r.words));
        return Median(std::move(counts), 0);
    }

    // How many rows of a set hold two words or more a column gap apart.
    std::size_t RowsOfCells(std::vector<std::size_t> set) const
    {
        std::sort(set.begin(), set.end(), [&](std::size_t a, std::size_t b) {
            return Bottom(a) > Bottom(b) || (Bottom(a) == Bottom(b) && Left(a) < Left(b));
        });
        std::size_t rows = 0;
        for (std::size_t k = 0; k < set.size();) {
            std::size_t end = k + 1;
            const double em = Em(*words_[set[k]]);
            while (end < set.size() && Bottom(set[k]) - Bottom(set[end]) <= kRowTolerance * em)
                ++end;
            std::vector<std::size_t> row(set.begin() + static_cast<std::ptrdiff_t>(k),
                                         set.begin() + static_cast<std::ptrdiff_t>(end));
            rows += Gutters(std::move(row)).empty() ? 0 : 1;
            k = end;
        }
        return rows;
    }

    void Cut(std::vector<std::size_t> region, int depth)
    {
        if (region.size() < 2 || depth >= kMaxBlockDepth) {
            Leaf(std::move(region));
            return;
        }
        double cut = 0;
        if (ColumnCut(region, &cut)) {
            if (IsTable(region, cut)) {
                std::vector<Span> gaps = Gutters(region);
                Leaf(std::move(region), true, std::move(gaps));
                return;
            }
            std::vector<std::size_t> left, right, below;
            for (std::size_t i : region)
                (Right(i) <= cut ? left : right).push_back(i);
            TakeTail(left, right, below);
            TakeTail(right, left, below);
            Cut(std::move(left), depth + 1);
            Cut(std::move(right), depth + 1);
            Cut(std::move(below), depth + 1);
            return;
        }
        // One above the other: bands that share a gutter (columns side by
        // side), or that have none (text across), go together; a band whose
        // text crosses the gutters of the bands above it (a heading across
        // columns, the text under them), or text across a blank line below
        // text across, begins a new group. A band on one side of the
        // gutters (a column running on below the other) stays.
        std::vector<std::vector<std::size_t>> groups;
        std::vector<Span> shared;
        std::vector<std::size_t> previous;
        // Bands of the group with their gutters: two make columns.
        int columnBands = 0;
        for (std::vector<std::size_t>& slab : Slabs(std::move(region))) {
            std::vector<Span> gutters = Gutters(slab);
            const bool hasGutters = !gutters.empty();
            bool join = false;
            // Text across the page parts into blocks at a blank line;
            // columns part so once they are cut apart, as a column may run
            // on below a gap the other has not.
            if (!groups.empty() && !(columnBands < 2 && FarBelow(previous, slab))) {
                if (!shared.empty() && !gutters.empty()) {
                    std::vector<Span> both = Common(shared, gutters);
                    join = !both.empty();
                    if (join)
                        gutters = std::move(both);
                } else if (shared.empty() && gutters.empty()) {
                    join = true;
                } else if (!shared.empty()) {
                    // Text below columns that end together, a blank line
                    // down, is no column's: it comes after them all.
                    join = !Crosses(slab, shared) &&
                           !(columnBands >= 2 && !Gutters(previous).empty() && FarBelow(previous, slab));
                    if (join)
                        gutters = shared;
                } else {
                    join = !Crosses(groups.back(), gutters);
                }
            }
            shared = std::move(gutters);
            columnBands = (join ? columnBands : 0) + (hasGutters ? 1 : 0);
            if (join)
                groups.back().insert(groups.back().end(), slab.begin(), slab.end());
            else
                groups.push_back(slab);
            previous = std::move(slab);
        }
        if (groups.size() < 2) {
            Leaf(groups.empty() ? std::vector<std::size_t>{} : std::move(groups[0]));
            return;
        }
        for (std::vector<std::size_t>& group : groups)
            Cut(std::move(group), depth + 1);
    }

    void Leaf(std::vector<std::size_t> region, bool table = false, std::vector<Span> gaps = {})
    {
        if (region.empty())
            return;
        // The finder's order within a block.
        std::sort(region.begin(), region.end());
        blocks_.push_back(Block{std::move(region), table, std::move(gaps)});
    }

    struct Figure {
        Span x;
        Span y;
    };

    const WordList& words_;
    std::vector<Figure> figures_;  // points, y up
    double gap_ = 1.0;
    std::vector<Block> blocks_;
};

// A line of a block as the paragraph test sees it, in points, y up.
struct LineShape {
    double left = 0;
    double right = 0;
    double base = 0;  // bottom of its first word
    double em = 0;
    double firstWidth = 0;  // of its first word
    bool tabbed = false;
    bool hyphenated = false;  // ends with a word broken by a hyphen
    bool fixedPitch = true;   // every word in a fixed-pitch font
    std::size_t words = 0;
};

// Whether the text's last character (host bytes, or UTF-16 little-endian
// units) is one of two.
unsigned LastChar(const CConvWord& w)
{
    const std::string& t = w.text;
    if (w.unicode)
        return t.size() >= 2 ? (static_cast<unsigned char>(t[t.size() - 2]) |
                                (static_cast<unsigned char>(t[t.size() - 1]) << 8))
                             : 0;
    return t.empty() ? 0 : static_cast<unsigned char>(t.back());
}

unsigned CharAt(const CConvWord& w, std::size_t index)
{
    const std::string& t = w.text;
    if (w.unicode)
        return 2 * index + 1 < t.size()
                   ? (static_cast<unsigned char>(t[2 * index]) | (static_cast<unsigned char>(t[2 * index + 1]) << 8))
                   : 0;
    return index < t.size() ? static_cast<unsigned char>(t[index]) : 0;
}

std::size_t CharCount(const CConvWord& w) { return w.unicode ? w.text.size() / 2 : w.text.size(); }

// Letters of ASCII and Latin-1, the host encoding's and Unicode's alike.
bool IsLetter(unsigned c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= 0xC0 && c <= 0xFF && c != 0xD7 && c != 0xF7);
}

}  // namespace

std::vector<WordBlock> SplitIntoBlocks(WordList words, const std::vector<ASFixedRect>& figures)
{
    std::vector<WordBlock> out;
    for (const BlockCutter::Block& block : BlockCutter(words, figures).Blocks()) {
        out.emplace_back();
        out.back().table = block.table;
        for (const Span& g : block.gaps)
            out.back().gaps.push_back(ColumnGap{g.from, g.to});
        for (std::size_t i : block.words)
            out.back().words.push_back(std::move(words[i]));
    }
    return out;
}

double Baseline(const CConvWord& w)
{
    return Pt(w.box.bottom) + w.belowBase * (Pt(w.box.top) - Pt(w.box.bottom));
}

double LetterSize(const CConvWord& w)
{
    const double size = w.emShare * (Pt(w.box.top) - Pt(w.box.bottom));
    return size > 0 ? size : Em(w);
}

std::vector<WordList> GroupLines(WordList words)
{
    std::vector<std::size_t> order(words.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return LetterSize(*words[a]) > LetterSize(*words[b]); });
    struct Line {
        double middle;
        double bottom;
        double top;
        std::vector<std::size_t> members;
    };
    // By middle, top down; a band is at most kBandAboveEms + kBandBelowEms
    // of the largest size high, so the lines that may hold a middle lie that
    // far from it at most.
    std::vector<Line> lines;
    double reach = 0;
    for (std::size_t i : order) {
        const CConvWord& w = *words[i];
        const double mid = LineMiddle(w);
        const auto from = std::lower_bound(lines.begin(), lines.end(), mid + reach,
                                           [](const Line& l, double m) { return l.middle > m; });
        Line* best = nullptr;
        for (auto it = from; it != lines.end() && it->middle >= mid - reach; ++it)
            if (mid >= it->bottom && mid <= it->top &&
                (!best || std::fabs(it->middle - mid) < std::fabs(best->middle - mid)))
                best = &*it;
        if (best) {
            best->members.push_back(i);
            continue;
        }
        reach = std::max(reach, (kBandAboveEms + kBandBelowEms) * LetterSize(w));
        const auto at = std::lower_bound(lines.begin(), lines.end(), mid,
                                         [](const Line& l, double m) { return l.middle > m; });
        lines.insert(at, Line{mid, LineBandBottom(w), LineBandTop(w), {i}});
    }
    std::vector<WordList> out;
    out.reserve(lines.size());
    for (Line& line : lines) {
        std::sort(line.members.begin(), line.members.end());
        std::stable_sort(line.members.begin(), line.members.end(),
                         [&](std::size_t a, std::size_t b) { return words[a]->box.left < words[b]->box.left; });
        out.emplace_back();
        for (std::size_t i : line.members)
            out.back().push_back(std::move(words[i]));
    }
    return out;
}

double BreakDistance(const CConvWord& word)
{
    const ASInt32 space = word.spaceWidth > 0 ? word.spaceWidth : kDefaultSpaceWidth;
    return std::min(VqPDWordBreakDistance(space, Em(word)), kWordGapEms * Em(word));
}

bool EndsWithSpace(const CConvWord& word)
{
    const unsigned c = LastChar(word);
    return c == ' ' || c == 0xA0;
}

bool EndsHyphenated(const CConvWord& word, const CConvWord& next)
{
    const std::size_t n = CharCount(word);
    const unsigned last = LastChar(word);
    return n >= 2 && (last == '-' || last == 0xAD) && IsLetter(CharAt(word, n - 2)) && IsLetter(CharAt(next, 0));
}

bool SetApart(const CConvWord& previous, const CConvWord& next)
{
    return std::fabs(Em(previous) - Em(next)) > kSetApartPoints ||
           std::fabs(Pt(previous.box.bottom) - Pt(next.box.bottom)) > kSetApartPoints;
}

namespace {

// Spacing accents, as units and as the host encoding's codes (ˆ and ˜ of
// WinAnsi): drawn over a letter, they are no word of their own.
bool IsSpacingAccent(unsigned c, bool unicode)
{
    switch (c) {
    case 0x5E: case 0x60: case 0x7E: case 0xA8: case 0xAF: case 0xB4: case 0xB8:
        return true;
    case 0x88: case 0x98:
        return !unicode;
    default:
        return unicode && (c == 0x2C6 || c == 0x2C7 || c == 0x2C9 || (c >= 0x2D8 && c <= 0x2DD));
    }
}

}  // namespace

WordJoint JointBetween(const CConvWord& previous, const CConvWord& next)
{
    const double gap = Pt(next.box.left) - Pt(previous.box.right);
    if (gap > next.GetRoundedSize())
        return WordJoint::kTab;
    if (EndsWithSpace(previous))
        return WordJoint::kNone;
    // Words the finder found apart that are drawn over each other (two
    // labels of a figure set too close) are two words; an accent drawn over
    // its letter is none.
    if (gap < -kOverlapEms * Em(previous) && !IsSpacingAccent(LastChar(previous), previous.unicode) &&
        !IsSpacingAccent(CharAt(next, 0), next.unicode))
        return WordJoint::kSpace;
    // A raised or smaller word (a superscript, a footnote's mark, an index)
    // is a word of its own past the smallest visible gap.
    const double apart = SetApart(previous, next) ? kRaisedGapEms * Em(previous) : BreakDistance(previous);
    if (SetApart(previous, next) ? gap < apart : gap <= apart)
        return WordJoint::kNone;
    return WordJoint::kSpace;
}

std::vector<double> ColumnEdges(const WordList& words, const std::vector<ConvLine>& lines)
{
    // Each word after the first of its line: where it begins, where the one
    // before it ends, its baseline and its size.
    struct Start {
        double x;
        double before;
        double base;
        double em;
    };
    std::vector<Start> starts;
    for (const ConvLine& line : lines) {
        for (ASInt32 j = line.first + 1; j <= line.last; ++j) {
            const CConvWord& w = *words[static_cast<std::size_t>(j)];
            starts.push_back({Pt(w.box.left), Pt(words[static_cast<std::size_t>(j - 1)]->box.right), Pt(w.box.bottom),
                              Em(w)});
        }
    }
    std::sort(starts.begin(), starts.end(), [](const Start& a, const Start& b) { return a.x < b.x; });
    std::vector<double> edges;
    for (std::size_t i = 0; i < starts.size();) {
        std::size_t end = i + 1;
        while (end < starts.size() && starts[end].x - starts[i].x <= kEdgeTolerance)
            ++end;
        if (end - i >= kMinEdgeLines) {
            // A column runs on line after line, each at most two lines below
            // the one before; words of prose meet at one place on lines here
            // and there.
            std::vector<Start> at(starts.begin() + static_cast<std::ptrdiff_t>(i),
                                  starts.begin() + static_cast<std::ptrdiff_t>(end));
            std::sort(at.begin(), at.end(), [](const Start& a, const Start& b) { return a.base > b.base; });
            std::size_t run = 1;
            double low = at[0].before;
            double high = low;
            for (std::size_t k = 1; k < at.size() && run < kMinEdgeLines; ++k) {
                const double step = at[k - 1].base - at[k].base;
                if (step < 0.5 * at[k].em || step > 2.5 * at[k].em) {
                    run = 1;
                    low = high = at[k].before;
                    continue;
                }
                ++run;
                low = std::min(low, at[k].before);
                high = std::max(high, at[k].before);
                if (run >= kMinEdgeLines && high - low >= kEdgeSpreadEms * at[k].em)
                    edges.push_back(starts[i].x);
            }
        }
        i = end;
    }
    return edges;
}

bool AtColumnEdge(const std::vector<double>& edges, const CConvWord& previous, const CConvWord& next)
{
    const double x = Pt(next.box.left);
    return std::any_of(edges.begin(), edges.end(), [&](double e) {
        return x >= e - kEdgeTolerance && x <= e + kEdgeTolerance && Pt(previous.box.right) <= e + kEdgeTolerance;
    });
}

void FindParagraphs(const WordList& words, std::vector<ConvLine>& lines, ASInt32 first, ASInt32 last,
                    const std::vector<double>& edges)
{
    if (first > last)
        return;
    std::vector<LineShape> shapes;
    double blockLeft = 0;
    double blockRight = 0;
    for (ASInt32 k = first; k <= last; ++k) {
        const ConvLine& line = lines[static_cast<std::size_t>(k)];
        const CConvWord& f = *words[static_cast<std::size_t>(line.first)];
        LineShape s;
        s.left = Pt(f.box.left);
        s.right = Pt(f.box.right);
        s.base = Pt(f.box.bottom);
        s.em = Em(f);
        s.firstWidth = Pt(f.box.right) - Pt(f.box.left);
        s.words = static_cast<std::size_t>(line.last - line.first + 1);
        for (ASInt32 j = line.first; j <= line.last; ++j) {
            const CConvWord& w = *words[static_cast<std::size_t>(j)];
            s.left = std::min(s.left, Pt(w.box.left));
            s.right = std::max(s.right, Pt(w.box.right));
            s.fixedPitch = s.fixedPitch && w.fixedPitch;
            if (j > line.first && (JointBetween(*words[static_cast<std::size_t>(j - 1)], w) == WordJoint::kTab ||
                                   AtColumnEdge(edges, *words[static_cast<std::size_t>(j - 1)], w)))
                s.tabbed = true;
        }
        if (k < last)
            s.hyphenated = EndsHyphenated(*words[static_cast<std::size_t>(line.last)],
                                          *words[static_cast<std::size_t>(lines[static_cast<std::size_t>(k + 1)].first)]);
        blockLeft = k == first ? s.left : std::min(blockLeft, s.left);
        blockRight = k == first ? s.right : std::max(blockRight, s.right);
        shapes.push_back(s);
    }
    // The block's line spacing: the usual distance of two baselines that
    // stand as close as lines of text do.
    std::vector<double> steps;
    for (std::size_t k = 1; k < shapes.size(); ++k) {
        const double d = shapes[k - 1].base - shapes[k].base;
        const double em = std::max(shapes[k - 1].em, shapes[k].em);
        if (d >= 0.5 * em && d <= 1.6 * em)
            steps.push_back(d);
    }
    const double pitch = Median(std::move(steps), 0);

    // The line above ended where the first word of the next would not have
    // fitted after it. A word broken by a hyphen goes on whatever room the
    // line left; a line well short of the edge ends its paragraph.
    std::vector<bool> full(shapes.size(), false);
    std::size_t ragged = 0;
    bool oneIndent = true;
    for (std::size_t k = 0; k + 1 < shapes.size(); ++k) {
        const LineShape& a = shapes[k];
        const LineShape& b = shapes[k + 1];
        const double em = std::max(a.em, b.em);
        const double tolerance = 0.5 * em;
        const bool short_ = blockRight - a.right > std::max(kShortEms * em, kShortShare * (blockRight - blockLeft));
        full[k] = a.hyphenated || (!short_ && a.right + 0.25 * em + b.firstWidth >= blockRight - tolerance);
        if (!full[k])
            ++ragged;
        oneIndent = oneIndent && std::fabs(a.left - b.left) <= tolerance;
    }
    // Lines that begin as a listing's do, each at the block's one indent and
    // most of them stopping short, or all in a fixed-pitch font, are
    // paragraphs of their own.
    const bool listing = shapes.size() >= kMinListingLines && oneIndent &&
                         static_cast<double>(ragged) > kRaggedShare * static_cast<double>(shapes.size() - 1);

    lines[static_cast<std::size_t>(first)].paragraph = true;
    bool previousBegins = true;
    for (std::size_t k = 1; k < shapes.size(); ++k) {
        const LineShape& a = shapes[k - 1];
        const LineShape& b = shapes[k];
        const double em = std::max(a.em, b.em);
        const double tolerance = 0.5 * em;
        const double d = a.base - b.base;
        const bool sameSize = std::fabs(a.em - b.em) <= 0.1 * em;
        const bool spaced = pitch > 0 && d >= 0.5 * em && d <= pitch * 1.15 + 0.5;
        // The first line may stand in by an indent, the others stay at the
        // paragraph's edge.
        const bool edge = std::fabs(a.left - b.left) <= tolerance ||
                          (previousBegins && a.left > b.left && a.left - b.left <= 4 * em &&
                           b.left - blockLeft <= tolerance);
        // A line of one word goes on to another only in a block as wide as
        // prose (a long word filling its line) or broken by a hyphen: a
        // column of numbers or names keeps its lines.
        const bool prose = !listing && !a.fixedPitch && !b.fixedPitch &&
                           (a.words > 1 || a.hyphenated || blockRight - blockLeft >= kMinProseEms * em);
        const bool goesOn = prose && !a.tabbed && !b.tabbed && sameSize && spaced && edge && full[k - 1];
        lines[static_cast<std::size_t>(first) + k].paragraph = !goesOn;
        previousBegins = !goesOn;
    }

    // Justified text: the lines that go on to another line of their
    // paragraph end at the block's right edge, all of them in the block
    // but a few that a long word left short; a block of ragged lines has
    // only its longest there.
    const auto flush = [&](std::size_t k) { return blockRight - shapes[k].right <= kFlushEms * shapes[k].em; };
    std::size_t inner = 0;
    std::size_t flushInner = 0;
    for (std::size_t k = 0; k + 1 < shapes.size(); ++k) {
        if (lines[static_cast<std::size_t>(first) + k + 1].paragraph)
            continue;
        ++inner;
        if (flush(k))
            ++flushInner;
    }
    if (flushInner < 2 || flushInner < kFlushShare * static_cast<double>(inner))
        return;
    for (std::size_t k = 0; k < shapes.size();) {
        std::size_t end = k;
        while (end + 1 < shapes.size() && !lines[static_cast<std::size_t>(first) + end + 1].paragraph)
            ++end;
        bool all = end > k;
        for (std::size_t j = k; j < end && all; ++j)
            all = flush(j);
        lines[static_cast<std::size_t>(first) + k].justified = all;
        k = end + 1;
    }
}

}  // namespace v5pdf2word
