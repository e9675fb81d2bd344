/*
 * Builds a PDF outline from the text on a document's pages. Words from the word finder are merged
 * into lines, each finished line is tested against the configured levels, and matches wait in a
 * short queue until they become bookmarks with a destination and an undo record. A level's
 * position in the settings is also its depth in the outline. The flag gIdle tells that no build is
 * running and serves as the stop signal too: the page loop ends once it turns true. Bookmarks made
 * before a stop or an error stay.
 */
#include "plugins/V5Bookmarks/BookmarkBuilder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "Libraries/ZURid/Utilities/pdf/CBPProgress.h"
#include "core/hft/CVqException.h"
#include "core/hft/VqHFTCall.h"
#include "platform/sys/VqSysText.h"
#include "plugins/V5Bookmarks/BookmarkTree.h"
#include "plugins/V5Bookmarks/BookmarkUndo.h"
#include "plugins/V5Bookmarks/BookmarksPlugIn.h"
#include "plugins/V5Bookmarks/PatternMatcher.h"
#include "plugins/Shared/PlugInShell.h"

namespace bookmarks {

using namespace vq::hft;

namespace {

constexpr const char* kProgressText = "Building page %d of %d...";
constexpr const char* kPlaceholderTitle = "Unknown";
// Number of levels with a counter of their own; AddNumbering counts deeper ones on the last.
constexpr int kCounters = 20;

// False from the construction of a Builder to the end of the build. BuildForActiveDocument refuses
// to start while it is false.
bool gIdle = true;

using plugshell::Atom;
using plugshell::IsNull;

ASFixed Abs(ASFixed v) { return v < 0 ? -v : v; }

// Both ends count as inside. Sorting them lets a negative tolerance work like a positive one:
// centre 10 with tolerance -2 gives the ends 12 and 8, so 8 to 12 matches.
bool InTolerance(ASFixed value, ASFixed centre, ASFixed tolerance)
{
    const ASFixed a = centre - tolerance;
    const ASFixed b = centre + tolerance;
    return value >= std::min(a, b) && value <= std::max(a, b);
}

// UTF-16 units in the host's byte order to UTF-8; a lone surrogate
// becomes U+FFFD (the text comes from a file).
std::string Utf16ToUtf8(const char* bytes, std::size_t length)
{
    std::string out;
    // An odd last byte is left out.
    const std::size_t count = length / 2;
    for (std::size_t i = 0; i < count; ++i) {
        // Takes the low byte first. The casts to unsigned char matter: a plain char above 0x7F
        // could be sign-extended and spoil the upper half of the unit.
        auto unit = [&](std::size_t k) {
            return static_cast<char32_t>(static_cast<unsigned char>(bytes[2 * k]) |
                                         (static_cast<unsigned char>(bytes[2 * k + 1]) << 8));
        };
        char32_t c = unit(i);
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < count && unit(i + 1) >= 0xDC00 && unit(i + 1) <= 0xDFFF) {
            // Joins a surrogate pair: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            // The extra step of i skips the second half.
            c = 0x10000 + ((c - 0xD800) << 10) + (unit(i + 1) - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        // Zero units are dropped, as the text is later passed on as a C string and would end
        // there.
        if (c == 0)
            continue;
        vq::sys::AppendUtf8(out, c);
    }
    return out;
}

bool IsKeywordDelimiter(char c)
{
    static const char kDelimiters[] = " .,;:()[]{}/?!%&#@~=+-><";
    // The length leaves out the array's closing zero. Bytes of multi-byte UTF-8 characters are not
    // in the list, so an accented letter next to a keyword counts as part of the word.
    return c != '\0' && std::char_traits<char>::find(kDelimiters, sizeof kDelimiters - 1, c) != nullptr;
}

std::string Trim(const std::string& s)
{
    const std::size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos)
        return {};
    const std::size_t b = s.find_last_not_of(" \t\r\n");
    return s.substr(a, b - a + 1);
}

// A word of the page as the builder sees it: its text and its box in the
// page's default space.
struct WordBox {
    std::string text;
    ASFixed left = 0, bottom = 0, right = 0, top = 0;
    PDWord word = nullptr;
    bool spaceAfter = false;  // the finder's word ended in spaces
};

// The line being put together. y1 holds the bottom edge of its first word and y2 a top edge; an
// empty text means that no line has begun.
struct Line {
    ASFixed left = 0, y1 = 0, right = 0, y2 = 0;
    std::string text;
    ASInt32 level = -1;
    // The word the line began with, even if another was later put in front of it. MatchLevel reads
    // the line's font, size and colour from it.
    PDWord firstWord = nullptr;
    ASInt32 page = -1;
    bool spaceAfter = false;
    void Clear() { *this = Line{}; }
};

// A line that matched a level, perhaps with following lines joined to it, waiting in the queue to
// become a bookmark.
struct Heading {
    ASFixed left = 0, y1 = 0, right = 0, y2 = 0;
    std::string text;
    ASInt32 level = -1;
    PDWord firstWord = nullptr;
    ASInt32 page = -1;
};

// The overwrite of an outline as an undo step: the old root's entries are
// kept in a new dictionary, which undo puts back in the catalog (its items
// made its children again); redo puts back the root the build filled.
struct OverwriteStep {
    CosDoc cosDoc;
    bool hadOutlines = false;
    CosObj saved{};  // the old root's copy
    CosObj built{};  // the root the build made, known after the first undo
};

// Null unless the document is the active one, so undo or redo in another document refreshes no
// tree.
AVDoc ViewerDocOf(CosDoc cosDoc)
{
    const AVDoc active = VqAVAppGetActiveDoc();
    return active && VqPDDocGetCosDoc(VqAVDocGetPDDoc(active)) == cosDoc ? active : nullptr;
}

// Errors end here because the outline has already been changed: a tree that cannot be refreshed
// must not turn a finished undo into a failed one.
void RefillTreeOf(CosDoc cosDoc)
{
    try {
        if (const AVDoc doc = ViewerDocOf(cosDoc))
            Pane().RefillTree(doc);
    } catch (const CVqException&) {
    }
}

ASBool UndoOverwrite(void* data)
{
    auto* s = static_cast<OverwriteStep*>(data);
    try {
        const CosObj catalog = VqCosDocGetRoot(s->cosDoc);
        const CosObj current = VqCosDictGet(catalog, Atom("Outlines"));
        // Keeps hold of the built outline before the catalog loses it; RedoOverwrite has no other
        // way to find it.
        if (VqCosObjGetType(current) == CosDict)
            s->built = current;
        if (s->hadOutlines) {
            VqCosDictPut(catalog, Atom("Outlines"), s->saved);
            // The saved root is a copy and thus another object, so each top-level item has to name
            // it as its parent. Deeper items point to their own parents and need no change.
            for (CosObj item = VqCosDictGet(s->saved, Atom("First")); VqCosObjGetType(item) == CosDict;
                 item = VqCosDictGet(item, Atom("Next")))
                VqCosDictPut(item, Atom("Parent"), s->saved);
        } else {
            VqCosDictRemove(catalog, Atom("Outlines"));
        }
    } catch (const CVqException&) {
        return 0;
    }
    RefillTreeOf(s->cosDoc);
    return 1;
}

ASBool RedoOverwrite(void* data)
{
    auto* s = static_cast<OverwriteStep*>(data);
    try {
        const CosObj catalog = VqCosDocGetRoot(s->cosDoc);
        // The built items still name this root as their parent, so nothing is relinked. With no
        // built root the redone state is a document without an outline.
        if (VqCosObjGetType(s->built) == CosDict)
            VqCosDictPut(catalog, Atom("Outlines"), s->built);
        else
            VqCosDictRemove(catalog, Atom("Outlines"));
    } catch (const CVqException&) {
        return 0;
    }
    RefillTreeOf(s->cosDoc);
    return 1;
}

void FreeOverwrite(void* data) { delete static_cast<OverwriteStep*>(data); }

// Records the overwrite before the outline goes: a copy of the root's
// entries (its items stay in the file once unlinked).
void RecordOverwrite(PDDoc doc, UndoGroup& undo)
{
    auto* step = new OverwriteStep{};
    try {
        step->cosDoc = VqPDDocGetCosDoc(doc);
        const CosObj catalog = VqCosDocGetRoot(step->cosDoc);
        const CosObj root = VqCosDictGet(catalog, Atom("Outlines"));
        step->hadOutlines = VqCosObjGetType(root) == CosDict;
        if (step->hadOutlines) {
            step->saved = VqCosNewDict(step->cosDoc, 1, 4);
            struct Copy {
                static ASBool Entry(CosObj key, CosObj value, void* data)
                {
                    // A direct value belongs to one container: the copy gets its own.
                    const CosObj to = *static_cast<CosObj*>(data);
                    VqCosDictPut(to, VqCosNameValue(key),
                                 VqCosObjIsIndirect(value) ? value : VqCosObjCopy(value, VqCosObjGetDoc(to), 0));
                    return 1;
                }
            };
            VqCosObjEnum(root, &Copy::Entry, &step->saved);
        }
    } catch (const CVqException&) {
        // Without a copy there is no undo step for the overwrite, but the build goes on.
        delete step;
        return;
    }
    // The step is handed over together with its free procedure, so it must not be deleted here
    // afterwards.
    undo.AddClient(&UndoOverwrite, &RedoOverwrite, &FreeOverwrite, step);
}

// The state of one build over one document. The settings and the undo group are held by reference
// and must outlive it. A page's words, line and queue last for that page, while the current
// bookmark and the counters carry over to the next.
class Builder {
public:
    Builder(PDDoc doc, const BuilderSettings& settings, UndoGroup& undo)
        : mDoc(doc), mSettings(settings), mUndo(undo)
    {
        // If a call below throws, the destructor does not run; BuildBookmarks therefore sets the
        // flag back itself as well.
        gIdle = false;
        mRoot = VqPDDocGetBookmarkRoot(doc);
        mCurrent = mRoot;
        // Read before the first bookmark is added, so it marks where the old outline begins; null
        // if there is none.
        mFirstExisting = VqPDBookmarkGetFirstChild(mRoot);
        mFinder = VqPDDocCreateWordFinderUCS(doc, 0, 4, nullptr);
    }
    ~Builder()
    {
        try {
            if (mFinder)
                VqPDWordFinderDestroy(mFinder);
        } catch (const CVqException&) {
        }
        gIdle = true;
    }
    // A copy would destroy the word finder a second time.
    Builder(const Builder&) = delete;
    Builder& operator=(const Builder&) = delete;

    void ProcessPage(ASInt32 index);
    ASInt32 Made() const { return mMade; }

private:
    bool BeginPage(ASInt32 index);
    void EndPage();
    bool ReadWord(PDWord word, WordBox& out);
    void AddWord(const WordBox& w);
    void FlushLine();
    bool CommitHeading();
    ASInt32 FindLevel(const Line& line);
    bool MatchLevel(const BuilderLevel& level, const Line& line);
    bool IsNewHeading(const Heading& h);
    void AddNumbering(Heading& h);
    void Place(Heading& h);
    CosObj AddBookmark(CosObj parent, bool child, const std::string& title);
    void SetDestination(CosObj bookmark, const Heading& h);

    PDDoc mDoc;
    const BuilderSettings& mSettings;
    UndoGroup& mUndo;
    CosObj mRoot{};
    CosObj mFirstExisting{};
    CosObj mCurrent{};
    // Zero-based level of mCurrent, -1 while that is the root. Place changes the two together.
    ASInt32 mCurrentLevel = -1;
    // Level of the line just before, -1 if it matched none, so that only adjacent lines are joined
    // into one heading.
    ASInt32 mLastLineLevel = -1;
    PDWordFinder mFinder = nullptr;
    ASInt32 mCounters[kCounters] = {};
    ASInt32 mMade = 0;

    ASInt32 mPageIndex = -1;
    PDPage mPage = nullptr;
    ASFixedMatrix mMatrix{};
    ASFixedMatrix mInverse{};
    PDWord* mWords = nullptr;
    ASInt32 mWordCount = 0;
    bool mWordsHeld = false;
    Line mLine;
    // Headings in reading order, oldest in front. Only the newest can still take up another line.
    std::deque<Heading> mQueue;
};

// Sets each member as soon as its resource is acquired, so that after an exception EndPage can
// release just what was obtained.
bool Builder::BeginPage(ASInt32 index)
{
    mPageIndex = index;
    mPage = VqPDDocAcquirePage(mDoc, index);
    VqPDPageGetDefaultMatrix(mPage, &mMatrix);
    VqASFixedMatrixInvert(&mInverse, &mMatrix);
    mWords = nullptr;
    mWordCount = 0;
    VqPDWordFinderAcquireWordList(mFinder, index, nullptr, &mWords, nullptr, &mWordCount);
    mWordsHeld = true;
    return true;
}

// Releases in two separate try blocks, so a failure with the word list does not keep the page
// acquired. A second call finds nothing left to release.
void Builder::EndPage()
{
    try {
        if (mWordsHeld)
            VqPDWordFinderReleaseWordList(mFinder, mPageIndex);
    } catch (const CVqException&) {
    }
    mWordsHeld = false;
    try {
        if (mPage)
            VqPDPageRelease(mPage);
    } catch (const CVqException&) {
    }
    mPage = nullptr;
    mWords = nullptr;
    mWordCount = 0;
}

void Builder::ProcessPage(ASInt32 index)
{
    try {
        BeginPage(index);
    } catch (const CVqException&) {
        // A page that cannot be read makes no headings.
        EndPage();
        return;
    }
    try {
        mLine.Clear();
        for (ASInt32 i = 0; i < mWordCount; ++i) {
            WordBox w;
            if (mWords[i] && ReadWord(mWords[i], w))
                AddWord(w);
        }
        // The last line has no following word that would finish it.
        FlushLine();
        // Headings never span pages.
        while (CommitHeading()) {
        }
    } catch (const CVqException&) {
        // Drops the unfinished headings and releases the page before the error goes on to
        // BuildBookmarks, which ends the run.
        mQueue.clear();
        mLine.Clear();
        EndPage();
        throw;
    }
    mQueue.clear();
    EndPage();
}

bool Builder::ReadWord(PDWord word, WordBox& out)
{
    ASFixedQuad quad{};
    if (!VqPDWordGetNthQuad(word, 0, &quad))
        return false;
    // The box of the quad's corners in the page's default space.
    const ASFixedPoint corners[4] = {quad.tl, quad.tr, quad.bl, quad.br};
    // On a rotated page a quad's top left corner may land elsewhere, so the box takes the extremes
    // of all four transformed corners.
    bool first = true;
    for (const ASFixedPoint& c : corners) {
        ASFixedPoint p{};
        VqASFixedMatrixTransform(&p, &mMatrix, &c);
        if (first) {
            out.left = out.right = p.h;
            out.bottom = out.top = p.v;
            first = false;
        }
        out.left = std::min(out.left, p.h);
        out.right = std::max(out.right, p.h);
        out.bottom = std::min(out.bottom, p.v);
        out.top = std::max(out.top, p.v);
    }
    // The word's text: UTF-16 units; a length of 255 means at least that
    // many bytes, so read whole units.
    const ASInt32 length = VqPDWordGetLength(word) & ~1;
    // Two spare zero bytes keep the buffer from being empty and end the text with a zero unit.
    std::string bytes(static_cast<std::size_t>(length) + 2, '\0');
    if (length > 0)
        VqPDWordGetString(word, bytes.data(), length);
    out.text = Utf16ToUtf8(bytes.data(), static_cast<std::size_t>(length));
    // The finder keeps the spaces after a word in it; the line puts its own
    // between words.
    const std::size_t whole = out.text.size();
    // Strips space, tab, the no-break space, the ideographic space and U+2000 to U+200B. The last
    // two groups are three bytes long in UTF-8, hence the different lengths cut off.
    for (;;) {
        if (!out.text.empty() && (out.text.back() == ' ' || out.text.back() == '\t'))
            out.text.pop_back();
        else if (out.text.size() >= 2 && out.text.compare(out.text.size() - 2, 2, "\xC2\xA0") == 0)
            out.text.resize(out.text.size() - 2);
        else if (out.text.size() >= 3 && (out.text.compare(out.text.size() - 3, 3, "\xE3\x80\x80") == 0 ||
                                          (out.text.compare(out.text.size() - 3, 2, "\xE2\x80") == 0 &&
                                           static_cast<unsigned char>(out.text.back()) <= 0x8B)))
            out.text.resize(out.text.size() - 3);
        else
            break;
    }
    out.spaceAfter = out.text.size() < whole;
    out.word = word;
    // A word of nothing but spaces is refused and does not reach the line.
    return !out.text.empty();
}

void Builder::AddWord(const WordBox& w)
{
    const ASFixed height = Abs(w.bottom - w.top);
    // A tenth of the word's height serves both as the allowed shift of the baseline and as the
    // smallest gap that makes a space: 1.2 points for a word 12 points high.
    const ASFixed threshold = height / 10;
    // Compares with the bottom of the line's first word, which later words do not change, so small
    // shifts cannot add up along a line.
    bool newLine = mLine.text.empty() || Abs(mLine.y1 - w.bottom) > threshold;
    // With exactText a word must match the line's level on its own to join it. A heading followed
    // by body text on the same baseline is thus cut where the style changes.
    if (mSettings.exactText && !newLine) {
        Line single;
        single.left = w.left;
        single.y1 = w.bottom;
        single.right = w.right;
        single.y2 = w.top;
        single.text = w.text;
        single.firstWord = w.word;
        const ASInt32 level = FindLevel(single);
        // A word without a level starts a new line even after another such word.
        newLine = level < 0 || level != mLine.level;
    }
    // Words apart by a tenth of their height, or with spaces after the
    // first, get a space between them; touching words none.
    auto apart = [&](ASFixed gap, bool space) { return space || (gap > 0 && gap >= threshold); };
    if (!newLine) {
        if (w.left < mLine.left) {
            mLine.text = w.text + (apart(mLine.right - w.left, w.spaceAfter) ? " " : "") + mLine.text;
            mLine.left = w.left;
        } else {
            // With a threshold of 1.2, a gap of 0.5 joins "Chap" and "ter" to "Chapter", while a
            // gap of 3 puts a space between two words.
            mLine.text += (apart(w.left - mLine.right, mLine.spaceAfter) ? " " : "") + w.text;
            mLine.spaceAfter = w.spaceAfter;
        }
        mLine.right = std::max(mLine.right, w.right);
        mLine.y2 = w.top;
        return;
    }
    // Finishes the old line before its fields are overwritten.
    FlushLine();
    mLine.text = w.text;
    mLine.left = w.left;
    mLine.y1 = w.bottom;
    mLine.right = w.right;
    mLine.y2 = w.top;
    mLine.firstWord = w.word;
    mLine.spaceAfter = w.spaceAfter;
    // Needed at once, since the next word's level is compared with it; without exactText the level
    // is looked up only in FlushLine.
    if (mSettings.exactText)
        mLine.level = FindLevel(mLine);
}

void Builder::FlushLine()
{
    // The first word of a page comes here before there is a line. The reset keeps its line from
    // being joined to a heading further back.
    if (mLine.text.empty()) {
        mLastLineLevel = -1;
        mLine.Clear();
        return;
    }
    // The level is found before the numbers are stripped, so a mask or keyword can still refer to
    // them.
    mLine.level = FindLevel(mLine);
    mLine.page = mPageIndex;
    const ASInt32 level = mLine.level;
    if (level >= 0 && mSettings.levels[static_cast<std::size_t>(level)].leadingNumbers == 2)
        mLine.text = StripLeadingNumbers(mLine.text);
    // A line of numbers alone, such as "12", is empty after stripping and makes no heading.
    if (level >= 0 && !mLine.text.empty()) {
        Heading* newest = mQueue.empty() ? nullptr : &mQueue.back();
        // Joins a heading broken over several lines: the level must allow it, and both the newest
        // heading and the line just before must have the same level. An unmatched line in between
        // starts a new heading.
        if (newest && mSettings.levels[static_cast<std::size_t>(level)].multiline && newest->level == level &&
            mLastLineLevel == level) {
            newest->text += " " + mLine.text;
            newest->y1 = std::max(newest->y1, mLine.y1);
            newest->left = std::min(newest->left, mLine.left);
            newest->right = std::max(newest->right, mLine.right);
        } else {
            // Measured before the push: with three headings waiting, the fourth sends the oldest
            // on, and three remain.
            const bool full = mQueue.size() > 2;
            mQueue.push_back(Heading{mLine.left, mLine.y1, mLine.right, mLine.y2, mLine.text, level, mLine.firstWord,
                                     mLine.page});
            if (full)
                CommitHeading();
        }
    }
    mLastLineLevel = level;
    mLine.Clear();
}

// The first matching level wins, so a broad level placed before a narrow one hides it. An error
// counts as no match.
ASInt32 Builder::FindLevel(const Line& line)
{
    try {
        for (std::size_t i = 0; i < mSettings.levels.size(); ++i)
            if (MatchLevel(mSettings.levels[i], line))
                return static_cast<ASInt32>(i);
    } catch (const CVqException&) {
    }
    return -1;
}

// All conditions switched on must hold. A level with none switched on takes each line whose first
// word has a readable style.
bool Builder::MatchLevel(const BuilderLevel& level, const Line& line)
{
    if (level.isLeft && !InTolerance(line.left, level.left, level.leftTolerance))
        return false;
    if (!line.firstWord)
        return false;
    PDFont font = nullptr;
    ASFixed size = 0;
    PDColorValue colour{};
    std::string fontName;
    try {
        // The first character of the first word speaks for the whole line.
        const PDStyle style = VqPDWordGetNthCharStyle(mFinder, line.firstWord, 0);
        if (!style)
            return false;
        font = VqPDStyleGetFont(style);
        size = VqPDStyleGetFontSize(style);
        if (level.isFontSize && !InTolerance(size, level.fontSize, level.fontSizeTolerance))
            return false;
        char name[64] = {};
        if (font)
            VqPDFontGetName(font, name, sizeof name);
        fontName = name;
        if (level.isFontName) {
            std::string wanted = level.fontName;
            std::string have = fontName;
            // A subset font carries a prefix before a plus sign. If only one name has it, it is
            // cut off: "Body" matches "ABCDEF+Body". If both have one they are compared whole, so
            // "ABCDEF+Body" and "GHIJKL+Body" differ.
            const std::size_t wantedPlus = wanted.find('+');
            const std::size_t havePlus = have.find('+');
            const bool wantedPrefix = wantedPlus != std::string::npos && wantedPlus > 0;
            const bool havePrefix = havePlus != std::string::npos && havePlus > 0;
            if (wantedPrefix && !havePrefix)
                wanted = wanted.substr(wantedPlus + 1);
            else if (havePrefix && !wantedPrefix)
                have = have.substr(havePlus + 1);
            if (wanted != have)
                return false;
        }
        VqPDStyleGetColor(style, &colour);
    } catch (const CVqException&) {
        return false;
    }
    if (level.isColor) {
        const ASInt32 space = colour.space <= 2 ? colour.space : 1;
        if (space != level.colorSpace)
            return false;
        // Only the values that the colour space uses are compared, and they must be exactly equal.
        const int components = space == 0 ? 1 : space == 1 ? 3 : 4;
        for (int i = 0; i < components; ++i)
            if (colour.value[i] != level.color[i])
                return false;
    }
    if (level.isMask) {
        // Compiled anew for each line: errors make the condition fail.
        PatternPtr program = CompilePattern(level.mask.c_str());
        if (!program || !MatchPattern(program.get(), line.text.c_str()))
            return false;
    }
    // With include false the list works the other way: a line containing one of the keywords is
    // refused.
    if (level.isKeywordList && ContainsKeyword(line.text, level.keywords) != level.include)
        return false;
    return true;
}

// Returns false only for an empty queue, which lets ProcessPage drain it in a loop; a heading
// dropped as repeated still returns true.
bool Builder::CommitHeading()
{
    if (mQueue.empty())
        return false;
    Heading h = std::move(mQueue.front());
    mQueue.pop_front();
    // Compared before numbering, while the text is still as on the page. A repeated heading
    // therefore uses up no number.
    if (IsNewHeading(h)) {
        if (mSettings.levels[static_cast<std::size_t>(h.level)].leadingNumbers == 1)
            AddNumbering(h);
        Place(h);
    }
    return true;
}

bool Builder::IsNewHeading(const Heading& h)
{
    const BuilderLevel& level = mSettings.levels[static_cast<std::size_t>(h.level)];
    if (!level.ignoreRepeated)
        return true;
    try {
        if (VqPDBookmarkEqual(mCurrent, mRoot))
            return true;
        // Climbs from the last bookmark to the depth given by the heading's level and compares
        // with that one only. A title repeated at the top of each page is dropped, while the same
        // title under another branch is kept.
        CosObj at = mCurrent;
        ASInt32 depth = VqPDBookmarkGetDepth(at);
        while (depth > h.level && !IsNull(at)) {
            at = VqPDBookmarkGetParent(at);
            --depth;
        }
        if (depth != h.level || IsNull(at))
            return true;
        std::string title = DecodeTitle(TitleBytes(at));
        // The bookmark got its number from AddNumbering and the heading has none yet: "2.1 Scope"
        // has to become "Scope" to be found equal.
        if (level.leadingNumbers == 1)
            title = StripLeadingNumbers(title);
        return title != h.text;
    } catch (const CVqException&) {
        // In doubt the heading counts as new.
        return true;
    }
}

// Relies on mCurrentLevel still describing the previous bookmark, so it must run before Place.
// Headings of levels 0, 1, 1, 0, 1 get the numbers 1, 1.1, 1.2, 2, 2.1.
void Builder::AddNumbering(Heading& h)
{
    const ASInt32 l = std::min<ASInt32>(h.level, kCounters - 1);
    if (l < mCurrentLevel) {
        for (ASInt32 i = l + 1; i < kCounters; ++i)
            mCounters[i] = 0;
    } else if (l > mCurrentLevel) {
        // Levels jumped over count as 1, matching the placeholders that Place makes for them:
        // after "1", a heading two levels deeper becomes "1.1.1".
        for (ASInt32 i = std::max<ASInt32>(mCurrentLevel + 1, 0); i < l; ++i)
            mCounters[i] = 1;
        mCounters[l] = 0;
    }
    ++mCounters[l];
    std::string prefix;
    for (ASInt32 i = 0; i <= l; ++i)
        prefix += (i ? "." : "") + std::to_string(mCounters[i]);
    h.text = prefix + " " + h.text;
}

// Adds a bookmark as the parent's last child or after the sibling, moves
// a new top-level one in front of the old outline when asked, and records
// its undo step.
CosObj Builder::AddBookmark(CosObj at, bool child, const std::string& title)
{
    const CosObj parent = child ? at : VqPDBookmarkGetParent(at);
    std::vector<CosObj> ancestors;
    // The limit of 64 ends the walk even if damaged parent links form a circle.
    for (CosObj p = parent; VqCosObjGetType(p) == CosDict && ancestors.size() < 64; p = VqPDBookmarkGetParent(p))
        ancestors.push_back(p);
    // Adding a bookmark changes the counts of its ancestors, so undo gets their values from before
    // and after.
    const Counts before = ReadCounts(ancestors);
    const std::string bytes = TitleFromHost(title.data(), static_cast<ASInt32>(title.size()));
    const CosObj made = child ? VqPDBookmarkAddNewChildEx(at, bytes.data(), static_cast<ASInt32>(bytes.size()))
                              : VqPDBookmarkAddNewSiblingEx(at, bytes.data(), static_cast<ASInt32>(bytes.size()));
    ++mMade;
    // Each new top-level bookmark goes directly in front of the old outline's first one, which
    // keeps the new ones in reading order.
    if (mSettings.insertion == 2 && VqPDBookmarkEqual(parent, mRoot) && !IsNull(mFirstExisting)) {
        VqPDBookmarkUnlink(made);
        VqPDBookmarkAddPrev(mFirstExisting, made);
    }
    // The placement is read after the possible move, so the step records where the bookmark really
    // ended up.
    mUndo.AddAdd(made, PlacementOf(made), before, ReadCounts(ancestors));
    return made;
}

void Builder::Place(Heading& h)
{
    ASInt32 level = h.level;
    const std::string& title = h.text;
    CosObj made{};
    try {
        if (level > mCurrentLevel) {
            // Fills skipped levels: going from level 0 to level 2 adds one "Unknown" and puts the
            // heading below it.
            while (level - mCurrentLevel > 1) {
                mCurrent = AddBookmark(mCurrent, true, kPlaceholderTitle);
                ++mCurrentLevel;
            }
            made = AddBookmark(mCurrent, true, title);
        } else {
            // Climbs to the bookmark at the heading's own level; the new one then becomes its next
            // sibling.
            while (level < mCurrentLevel && !IsNull(mCurrent)) {
                mCurrent = VqPDBookmarkGetParent(mCurrent);
                --mCurrentLevel;
            }
            if (IsNull(mCurrent))
                mCurrent = mRoot;
            // The root has no siblings, so the heading becomes its child and counts as level 0.
            if (VqPDBookmarkEqual(mCurrent, mRoot)) {
                made = AddBookmark(mRoot, true, title);
                level = 0;
            } else {
                made = AddBookmark(mCurrent, false, title);
            }
        }
    } catch (const CVqException&) {
        // A heading that cannot be placed is skipped, and the build continues with the next.
        return;
    }
    mCurrent = made;
    mCurrentLevel = level;
    try {
        // The root's open state means nothing: only real parents.
        const CosObj parent = VqPDBookmarkGetParent(made);
        // Done after the child was added, so that the parent has something to open or collapse.
        if (VqCosObjGetType(parent) == CosDict && !VqPDBookmarkEqual(parent, mRoot))
            VqPDBookmarkSetOpen(parent, mSettings.collapse ? 0 : 1);
    } catch (const CVqException&) {
    }
    SetDestination(made, h);
}

void Builder::SetDestination(CosObj bookmark, const Heading& h)
{
    PDPage page = nullptr;
    try {
        page = VqPDDocAcquirePage(mDoc, h.page);
        ASFixedMatrix matrix{}, inverse{};
        VqPDPageGetDefaultMatrix(page, &matrix);
        VqASFixedMatrixInvert(&inverse, &matrix);
        // The heading's box is in the page's default space, where ReadWord put it; the inverse
        // matrix takes it back to the coordinates a destination uses.
        const ASFixedRect box{h.left, h.y2, h.right, h.y1};
        ASFixedRect rect{};
        VqASFixedMatrixTransformRect(&rect, &inverse, &box);
        const PDViewDest dest = VqPDViewDestCreate(mDoc, page, mSettings.fitType, rect, mSettings.zoom);
        if (VqPDViewDestIsValid(dest))
            VqPDBookmarkSetAction(bookmark, VqPDActionNewFromDest(mDoc, dest, mDoc));
    } catch (const CVqException&) {
        // The bookmark stays without an action.
    }
    // Outside the first try block, so the page is released after a failure above too; it is null
    // if acquiring it failed.
    try {
        if (page)
            VqPDPageRelease(page);
    } catch (const CVqException&) {
    }
}

}  // namespace

std::string LevelKey(const char* key, int level) { return std::string(key) + std::to_string(level); }

ASFixed FixedFromDouble(double value)
{
    // Converts to 16.16 fixed point, rounding halves away from zero: 1.5 becomes 98304. The limits
    // are tested before the cast, since casting a double outside the integer's range is undefined.
    const double scaled = value * 65536.0 + (value < 0 ? -0.5 : 0.5);
    if (scaled >= 2147483647.0)
        return 0x7FFFFFFF;
    if (scaled <= -2147483648.0)
        return static_cast<ASFixed>(-0x7FFFFFFF - 1);
    return static_cast<ASFixed>(std::trunc(scaled));
}

// Indexes 0 and 1 both give XYZ and differ only in the zoom that LoadBuilderSettings sets; an
// index outside 0 to 8 is treated as 0.
const char* FitTypeOfView(ASInt32 index)
{
    static const char* const kFits[] = {"XYZ", "XYZ", "FitH", "FitV", "Fit", "FitBH", "FitR", "FitBH", "FitBV"};
    return index >= 0 && index <= 8 ? kFits[index] : kFits[0];
}

BuilderSettings LoadBuilderSettings(ASCab cab)
{
    BuilderSettings s;
    if (!cab)
        return s;
    try {
        s.insertion = VqASCabGetInt(cab, "mbuilderInsertion", 0);
        s.collapse = VqASCabGetBool(cab, "mbuilderColapse", 1) != 0;
        s.exactText = VqASCabGetBool(cab, "mbuilderTextOnly", 0) != 0;
        ASInt32 view = VqASCabGetInt(cab, "mmagnification", 0);
        if (view < 0 || view > 8)
            view = 0;
        s.fitType = Atom(FitTypeOfView(view));
        const float zoom = static_cast<float>(VqASCabGetInt(cab, "mmagPercent", 100)) / 100.0f;
        // In a PDF destination a zoom of 0 keeps the reader's current one. For other views 150
        // percent becomes 1.5 in fixed point.
        s.zoom = view == 0 ? 0 : FixedFromDouble(zoom);
        s.batch = VqASCabGetBool(cab, "mIsBatch", 1) != 0;
        // Keys count from 1, the vector from 0. The first level whose type is missing or not 0
        // ends the list, so a gap hides the levels after it.
        for (int n = 1; n <= kBuilderLevels; ++n) {
            if (VqASCabGetInt(cab, LevelKey("mtype", n).c_str(), -1) != 0)
                break;
            BuilderLevel l;
            auto key = [&](const char* k) { return LevelKey(k, n); };
            auto flag = [&](const char* k, bool def) { return VqASCabGetBool(cab, key(k).c_str(), def ? 1 : 0) != 0; };
            auto number = [&](const char* k, double def) {
                return FixedFromDouble(VqASCabGetDouble(cab, key(k).c_str(), def));
            };
            auto text = [&](const char* k) {
                const char* v = VqASCabGetString(cab, key(k).c_str());
                return std::string(v ? v : "");
            };
            l.isFontName = flag("misFontName", false);
            if (l.isFontName)
                l.fontName = text("mfontName");
            l.isFontSize = flag("misFontSize", false);
            if (l.isFontSize) {
                l.fontSize = number("mfontSize", 0.0);
                l.fontSizeTolerance = number("mfontSizeTol", 0.0);
            }
            l.isColor = flag("misFontColor", false);
            if (l.isColor) {
                l.colorSpace = VqASCabGetInt(cab, key("mfontColorSpace").c_str(), 0);
                // The component comes before the level number in the key: component 2 of level 1
                // is read from "mfontColorValue21".
                for (int c = 0; c < 4; ++c)
                    l.color[c] = number(("mfontColorValue" + std::to_string(c)).c_str(), 0.0);
            }
            l.isLeft = flag("misFontRectLeft", false);
            if (l.isLeft) {
                l.left = number("mrectLeft", -1.0);
                l.leftTolerance = number("mrectLeftTol", 4.0);
            }
            l.isMask = flag("misFontMask", false);
            if (l.isMask)
                l.mask = text("mmask");
            l.isKeywordList = flag("misKeywordList", false);
            if (l.isKeywordList) {
                l.include = flag("minclude", true);
                // The text may name a file; it is read here, once, so later changes to it do not
                // affect a running build.
                l.keywords = ParseKeywordList(text("mkeywordList"));
            }
            l.multiline = flag("mMultiline", false);
            l.ignoreRepeated = flag("mIgnoreHeadings", false);
            l.leadingNumbers = VqASCabGetInt(cab, key("mLeadingNumbers").c_str(), 0);
            s.levels.push_back(std::move(l));
        }
    } catch (const CVqException&) {
        // The levels read so far stay.
    }
    return s;
}

// Takes one keyword per line, or a single line naming an existing file whose content is used
// instead. If that file cannot be opened, the path itself remains as the keyword.
std::vector<std::string> ParseKeywordList(const std::string& text)
{
    std::string source = text;
    const std::string path = Trim(text);
    std::error_code error;
    if (!path.empty() && path.find('\n') == std::string::npos && std::filesystem::is_regular_file(path, error)) {
        std::ifstream in(path, std::ios::binary);
        if (in) {
            source.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
    }
    std::vector<std::string> out;
    std::size_t start = 0;
    // Reaches the last line without a line break too: there start becomes size + 1 and the loop
    // ends. Blank lines are skipped, and Trim also removes the carriage return of Windows line
    // ends.
    while (start <= source.size()) {
        std::size_t end = source.find('\n', start);
        if (end == std::string::npos)
            end = source.size();
        const std::string keyword = Trim(source.substr(start, end - start));
        if (!keyword.empty())
            out.push_back(keyword);
        start = end + 1;
    }
    return out;
}

// Finds whole words regardless of case: "art" is found in "State of the Art" but not in "Part 1".
bool ContainsKeyword(const std::string& text, const std::vector<std::string>& keywords)
{
    const std::string folded = FoldCaseUtf8(text);
    for (const std::string& k : keywords) {
        const std::string keyword = FoldCaseUtf8(k);
        if (keyword.empty())
            continue;
        // Goes on one byte after a rejected hit, since a later one may stand alone, as in "cart
        // art".
        for (std::size_t at = folded.find(keyword); at != std::string::npos; at = folded.find(keyword, at + 1)) {
            const std::size_t end = at + keyword.size();
            const bool startOk = at == 0 || IsKeywordDelimiter(folded[at - 1]);
            const bool endOk = end == folded.size() || IsKeywordDelimiter(folded[end]);
            if (startOk && endOk)
                return true;
        }
    }
    return false;
}

// Cuts all leading digits, dots and spaces: "2.1 Scope" gives "Scope", but "3D view" gives "D
// view".
std::string StripLeadingNumbers(const std::string& text)
{
    const std::size_t end = text.find_first_not_of("0123456789 .");
    return end == std::string::npos ? std::string() : text.substr(end);
}

bool BuilderIdle() { return gIdle; }
// Takes effect before the next page; the page in work is finished.
void StopBuild() { gIdle = true; }

BuildResult BuildBookmarks(ASCab settings, PDDoc doc, const BuildPageProc& afterPage)
{
    BuildResult result;
    if (!settings || !doc)
        return result;
    const BuilderSettings s = LoadBuilderSettings(settings);
    UndoGroup undo(kAddTitle);
    ASInt32 pages = 0;
    try {
        // Both steps come before the Builder, which notes the first existing bookmark, and the
        // record comes before the outline is destroyed, as it copies the root.
        if (s.insertion == 0) {
            RecordOverwrite(doc, undo);
            DestroyOutline(doc);
        }
        pages = VqPDDocGetNumPages(doc);
    } catch (const CVqException&) {
        return result;
    }
    CBPProgress progress;
    if (!s.batch)
        progress.Begin(pages);
    try {
        // The constructor clears gIdle, which the loop condition needs in order to start at all.
        Builder builder(doc, s, undo);
        for (ASInt32 i = 0; i < pages && !gIdle; ++i) {
            if (!s.batch) {
                progress.SetValue(i + 1);
                char text[96];
                std::snprintf(text, sizeof text, kProgressText, static_cast<int>(i + 1), static_cast<int>(pages));
                progress.SetText(text);
            }
            builder.ProcessPage(i);
            // Counts pages that could not be read as well; they merely produce no headings.
            result.pagesDone = i + 1;
            if (afterPage)
                afterPage(i + 1, pages);
        }
        result.bookmarks = builder.Made();
    } catch (const CVqException&) {
        // What was made up to here stays.
    }
    // True after StopBuild as well as after an error that ended the loop early.
    result.stopped = result.pagesDone < pages;
    gIdle = true;
    if (!s.batch)
        progress.End();
    return result;
}

BuildResult BuildForActiveDocument(ASCab settings, const BuildPageProc& afterPage)
{
    // One build at a time: a call made while another is running returns an empty result.
    if (!gIdle || !settings)
        return {};
    AVDoc doc = nullptr;
    PDDoc pd = nullptr;
    try {
        doc = VqAVAppGetActiveDoc();
        pd = doc ? VqAVDocGetPDDoc(doc) : nullptr;
        if (!pd)
            return {};
    } catch (const CVqException&) {
        return {};
    }
    const BuildResult result = BuildBookmarks(settings, pd, afterPage);
    try {
        // Refilled after a stopped build too, since the bookmarks made so far remain in the
        // document.
        Pane().RefillTree(doc);
    } catch (const CVqException&) {
    }
    return result;
}

}  // namespace bookmarks
