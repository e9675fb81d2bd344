#include "plugins/V5PDF2Word/Pdf2WordConverter.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "Libraries/ZURid/Utilities/CBPFileSpec.h"
#include "Libraries/ZURid/Utilities/pdf/CBPImage.h"
#include "Libraries/ZURid/Utilities/ui/BPEscapeFlag.h"
#include "core/hft/VqHFTCall.h"
#include "platform/sys/VqSysShell.h"
#include "platform/ui/VqUiServices.h"
#include "plugins/V5PDF2Word/Pdf2WordStrings.h"

namespace v5pdf2word {

using namespace vq::hft;

namespace {

// Content element types the image walk tells apart.
constexpr ASInt32 kPDEImage = 3;
constexpr ASInt32 kPDEForm = 4;
constexpr ASInt32 kPDEContainer = 12;
constexpr ASInt32 kPDEGroup = 17;

// Pictures are exported at this resolution.
constexpr double kImageResolution = 100;
// The utility library's code of TIFF files.
constexpr ASInt32 kTiffFileType = 3;

// The owner under which this plug-in acquires page content.
const char kContentOwner = 0;

bool gRunning = false;

// An alert of the host; a host that cannot show it must not stop the run.
void Alert(const char* text)
{
    try {
        VqAVAlertNote(text);
    } catch (const CVqException&) {
    }
}

// A fixed value rounded to whole points: add a half and shift (arithmetic).
ASInt32 Round(ASInt64 v) { return static_cast<ASInt32>((v + 0x8000) >> 16); }
double Points(ASInt64 v) { return static_cast<double>(v) / 65536.0; }
ASInt32 Trunc(double points) { return static_cast<ASInt32>(points); }

std::u16string Units(const std::string& bytes)
{
    std::u16string units(bytes.size() / 2, u'\0');
    for (std::size_t i = 0; i < units.size(); ++i)
        units[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                         (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
    return units;
}

// Marks the conversion running for as long as it lives.
class RunningMark {
public:
    RunningMark() { gRunning = true; }
    ~RunningMark() { gRunning = false; }
    RunningMark(const RunningMark&) = delete;
    RunningMark& operator=(const RunningMark&) = delete;
};

}  // namespace

CPdf2WordConverter::CPdf2WordConverter(std::unique_ptr<WordBackend> backend)
    : mBuilder(std::move(backend)), mPump([] { BPPumpMessagesCheckEscape(); })
{
}

CPdf2WordConverter::~CPdf2WordConverter()
{
    FreeWords();
    FreeLines();
    ClosePage();
    DestroyWordFinder();
}

bool CPdf2WordConverter::IsRunning() { return gRunning; }

void CPdf2WordConverter::SetOptions(bool useWordTextBox, bool includeImages, bool retainSizeAndMargins,
                                    bool supportUnicode, bool openInWord)
{
    mUseWordTextBox = useWordTextBox;
    mIncludeImages = includeImages;
    mRetainSizeAndMargins = retainSizeAndMargins;
    mSupportUnicode = supportUnicode;
    mOpenInWord = openInWord;
}

void CPdf2WordConverter::PumpMessages()
{
    if (mPump)
        mPump();
}

// Page words and lines.

bool CPdf2WordConverter::CreateWordFinder()
{
    if (!mDoc)
        return false;
    DestroyWordFinder();
    if (mSupportUnicode)
        mFinder = VqPDDocCreateWordFinderUCS(mDoc, static_cast<ASInt16>(0), static_cast<ASUns16>(4), nullptr);
    else
        mFinder = VqPDDocCreateWordFinder(mDoc, nullptr, nullptr, nullptr, static_cast<ASInt16>(0),
                                          static_cast<ASUns16>(8), nullptr);
    return true;
}

void CPdf2WordConverter::DestroyWordFinder()
{
    if (!mFinder)
        return;
    PDWordFinder finder = mFinder;
    mFinder = nullptr;
    try {
        VqPDWordFinderDestroy(finder);
    } catch (const CVqException&) {
    }
}

void CPdf2WordConverter::OpenPage(ASInt32 pageIndex)
{
    ClosePage();
    mPageIndex = pageIndex;
    mPage = VqPDDocAcquirePage(mDoc, pageIndex);
    mRotation = VqPDPageGetRotate(mPage);
}

void CPdf2WordConverter::ClosePage()
{
    if (!mPage)
        return;
    PDPage page = mPage;
    mPage = nullptr;
    try {
        VqPDPageRelease(page);
    } catch (const CVqException&) {
    }
}

void CPdf2WordConverter::ReleaseWordList(ASInt32 pageIndex)
{
    if (mFinder)
        VqPDWordFinderReleaseWordList(mFinder, pageIndex);
}

ASFixedRect CPdf2WordConverter::RotateWordBox(const ASFixedRect& b, ASInt16 rotation, const ASFixedRect& c)
{
    switch (rotation) {
    case 90:
        return {b.bottom - c.left, c.top - b.left, b.top - c.left, c.top - b.right};
    case 180:
        return {c.right - b.right, c.top - b.bottom, c.right - b.left, c.top - b.top};
    case 270:
        return {c.right - b.top, b.bottom - c.bottom, c.right - b.bottom, b.left - c.bottom};
    default:
        return b;
    }
}

bool CPdf2WordConverter::IsSameStyle(const CConvWord* a, const CConvWord* b)
{
    if (!a || !b)
        return false;
    return a->fontName == b->fontName && a->GetRoundedSize() == b->GetRoundedSize() && a->bold == b->bold &&
           a->italic == b->italic && a->red == b->red && a->green == b->green && a->blue == b->blue;
}

void CPdf2WordConverter::InsertWordSorted(std::vector<std::unique_ptr<CConvWord>>& into,
                                          std::unique_ptr<CConvWord> word)
{
    const ASFixed mid = static_cast<ASFixed>((static_cast<ASInt64>(word->box.top) + word->box.bottom) / 2);
    auto at = into.begin();
    for (; at != into.end(); ++at) {
        const CConvWord& p = **at;
        // p lies below the new word's middle, or straddles it and starts to
        // the right of the new word.
        if (p.box.top < mid || (p.box.bottom <= mid && word->box.right < p.box.left))
            break;
    }
    into.insert(at, std::move(word));
}

namespace {

// Columns are told apart by a gap free of words from their top to their
// bottom at least this many times the page's usual word height, with each
// side at least this share of the text's width and two lines high.
constexpr double kColumnGapHeights = 1.0;
constexpr double kMinColumnShare = 0.2;
// Columns within columns end here; what is left is one block.
constexpr int kMaxBlockDepth = 16;

struct Span {
    double from;
    double to;
};

class BlockCutter {
public:
    BlockCutter(const std::vector<std::unique_ptr<CConvWord>>& words) : words_(words)
    {
        std::vector<double> heights;
        heights.reserve(words.size());
        for (const auto& w : words)
            heights.push_back(Top(w) - Bottom(w));
        if (!heights.empty()) {
            std::nth_element(heights.begin(), heights.begin() + heights.size() / 2, heights.end());
            gap_ = std::max(heights[heights.size() / 2] * kColumnGapHeights, 1.0);
        }
    }

    // Indices of the words, block by block in reading order.
    std::vector<std::vector<std::size_t>> Blocks()
    {
        std::vector<std::size_t> all(words_.size());
        for (std::size_t i = 0; i < all.size(); ++i)
            all[i] = i;
        Cut(std::move(all), 0);
        return std::move(blocks_);
    }

private:
    double Left(std::size_t i) const { return words_[i]->box.left / 65536.0; }
    double Right(std::size_t i) const { return words_[i]->box.right / 65536.0; }
    double Top(std::size_t i) const { return Top(words_[i]); }
    double Bottom(std::size_t i) const { return Bottom(words_[i]); }
    static double Top(const std::unique_ptr<CConvWord>& w) { return w->box.top / 65536.0; }
    static double Bottom(const std::unique_ptr<CConvWord>& w) { return w->box.bottom / 65536.0; }

    // Bands of words whose heights overlap, from the top down.
    std::vector<std::vector<std::size_t>> Stripes(std::vector<std::size_t> region) const
    {
        std::sort(region.begin(), region.end(), [&](std::size_t a, std::size_t b) { return Top(a) > Top(b); });
        std::vector<std::vector<std::size_t>> stripes;
        double low = 0;
        for (std::size_t i : region) {
            if (stripes.empty() || Top(i) <= low) {
                stripes.emplace_back();
                low = Bottom(i);
            }
            stripes.back().push_back(i);
            low = std::min(low, Bottom(i));
        }
        return stripes;
    }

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

    void Cut(std::vector<std::size_t> region, int depth)
    {
        if (region.size() < 2 || depth >= kMaxBlockDepth) {
            Leaf(std::move(region));
            return;
        }
        double from = Left(region[0]);
        double to = Right(region[0]);
        for (std::size_t i : region) {
            from = std::min(from, Left(i));
            to = std::max(to, Right(i));
        }
        // Side by side: the widest gap that parts two columns. The words
        // left of a gap end before it and those right of it start after it:
        // running extremes over the words by their right and by their left
        // edges tell every gap's two sides apart without walking them.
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
        double cut = 0;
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
            // Two words one wholly above the other on each side.
            if (nl == 0 || firstRight >= n || leftTop[nl] > leftBottom[nl] ||
                rightTop[firstRight] > rightBottom[firstRight])
                continue;
            widest = g.to - g.from;
            cut = g.from;
        }
        std::vector<std::size_t> left, right;
        if (widest > 0)
            for (std::size_t i : region)
                (Right(i) <= cut ? left : right).push_back(i);
        if (widest > 0) {
            Cut(std::move(left), depth + 1);
            Cut(std::move(right), depth + 1);
            return;
        }
        // One above the other: runs of bands that share a gap apart from
        // bands that do not (text across the page between columns).
        std::vector<std::vector<std::size_t>> groups;
        std::vector<Span> shared;
        for (std::vector<std::size_t>& stripe : Stripes(std::move(region))) {
            const std::vector<Span> free = Free(stripe, from, to);
            if (!groups.empty()) {
                std::vector<Span> both = Common(shared, free);
                if ((!shared.empty() && !both.empty()) || (shared.empty() && free.empty())) {
                    shared = std::move(both);
                    groups.back().insert(groups.back().end(), stripe.begin(), stripe.end());
                    continue;
                }
            }
            shared = free;
            groups.push_back(std::move(stripe));
        }
        if (groups.size() < 2) {
            Leaf(groups.empty() ? std::vector<std::size_t>{} : std::move(groups[0]));
            return;
        }
        for (std::vector<std::size_t>& group : groups)
            Cut(std::move(group), depth + 1);
    }

    void Leaf(std::vector<std::size_t> region)
    {
        if (region.empty())
            return;
        // The finder's order within a block.
        std::sort(region.begin(), region.end());
        blocks_.push_back(std::move(region));
    }

    const std::vector<std::unique_ptr<CConvWord>>& words_;
    double gap_ = 1.0;
    std::vector<std::vector<std::size_t>> blocks_;
};

}  // namespace

std::vector<std::vector<std::unique_ptr<CConvWord>>> CPdf2WordConverter::SplitIntoBlocks(
    std::vector<std::unique_ptr<CConvWord>> words)
{
    std::vector<std::vector<std::unique_ptr<CConvWord>>> out;
    for (const std::vector<std::size_t>& block : BlockCutter(words).Blocks()) {
        out.emplace_back();
        for (std::size_t i : block)
            out.back().push_back(std::move(words[i]));
    }
    return out;
}

void CPdf2WordConverter::UpdateMargins(const ASFixedRect& box, bool first)
{
    const PageRect m{Trunc(Points(static_cast<ASInt64>(box.left) - mCropBox.left)),
                     Trunc(Points(static_cast<ASInt64>(mCropBox.top) - box.top)),
                     Trunc(Points(static_cast<ASInt64>(mCropBox.right) - box.right)),
                     Trunc(Points(static_cast<ASInt64>(box.bottom) - mCropBox.bottom))};
    if (first) {
        mMargins = m;
        return;
    }
    mMargins.left = std::min(mMargins.left, m.left);
    mMargins.top = std::min(mMargins.top, m.top);
    mMargins.right = std::min(mMargins.right, m.right);
    mMargins.bottom = std::min(mMargins.bottom, m.bottom);
}

void CPdf2WordConverter::ClampMargins()
{
    for (ASInt32* v : {&mMargins.left, &mMargins.top, &mMargins.right, &mMargins.bottom}) {
        if (*v < 1)
            *v = 0;
        if (*v > kMaxMargin)
            *v = kMaxMargin;
    }
}

bool CPdf2WordConverter::ReadPageWords(ASInt32 pageIndex)
{
    VqPDPageGetCropBox(mPage, &mCropBox);
    VqPDPageGetMediaBox(mPage, &mMediaBox);
    if (mRotation == 90 || mRotation == 270) {
        mCropBox = TransposeBox(mCropBox);
        mMediaBox = TransposeBox(mMediaBox);
    }
    mPageRect = PageRect{Round(mCropBox.left), Round(static_cast<ASInt64>(mMediaBox.top) - mCropBox.top),
                         Round(mCropBox.right), Round(static_cast<ASInt64>(mMediaBox.top) - mCropBox.bottom)};

    PDWord* table = nullptr;
    ASInt32 count = 0;
    VqPDWordFinderAcquireWordList(mFinder, pageIndex, nullptr, &table, nullptr, &count);
    std::vector<std::unique_ptr<CConvWord>> words;
    for (ASInt32 i = 0; table && i < count; ++i) {
        PDWord word = table[i];
        if (!word || VqPDWordGetLength(word) == 0)
            continue;
        auto conv = std::make_unique<CConvWord>(mFinder, word, mSupportUnicode, &mFontMatches);
        if (conv->text.empty())
            continue;
        conv->box = RotateWordBox(conv->box, mRotation, mCropBox);
        words.push_back(std::move(conv));
    }
    SetPageWords(std::move(words));
    return true;
}

void CPdf2WordConverter::SetPageWords(std::vector<std::unique_ptr<CConvWord>> words)
{
    FreeWords();
    FreeLines();
    mMargins = PageRect{kMaxMargin, kMaxMargin, kMaxMargin, kMaxMargin};
    // Flowing text follows the columns; text boxes sit where the words are,
    // in whatever order.
    std::vector<std::size_t> blockStarts;
    if (mUseWordTextBox) {
        for (auto& word : words)
            InsertWordSorted(mWords, std::move(word));
    } else {
        for (std::vector<std::unique_ptr<CConvWord>>& block : SplitIntoBlocks(std::move(words))) {
            blockStarts.push_back(mWords.size());
            std::vector<std::unique_ptr<CConvWord>> sorted;
            for (auto& word : block)
                InsertWordSorted(sorted, std::move(word));
            for (auto& word : sorted)
                mWords.push_back(std::move(word));
        }
    }

    ConvLine line;
    ASInt32 previousBottom = 0;
    const ASInt32 n = static_cast<ASInt32>(mWords.size());
    for (ASInt32 i = 0; i < n; ++i) {
        const ASFixedRect& box = mWords[static_cast<std::size_t>(i)]->box;
        const ASInt32 top = Round(static_cast<ASInt64>(mCropBox.top) - box.top);
        const ASInt32 bottom = Round(static_cast<ASInt64>(mCropBox.top) - box.bottom);
        UpdateMargins(box, i == 0);
        // A word whose middle is not below the previous word's bottom (a
        // superscript, a slightly raised word) stays on its line.
        const bool blockStart = std::binary_search(blockStarts.begin(), blockStarts.end(), static_cast<std::size_t>(i));
        if (i > 0 && ((top + bottom) / 2 > previousBottom || blockStart)) {
            line.last = i - 1;
            mLines.push_back(line);
            line = ConvLine{i, i};
        }
        if (i == n - 1) {
            line.last = i;
            mLines.push_back(line);
        }
        previousBottom = bottom;
    }
    ClampMargins();
}

PageRect CPdf2WordConverter::GetLineBox(const ConvLine& line) const
{
    PageRect r;
    for (ASInt32 i = line.first; i <= line.last; ++i) {
        const ASFixedRect& b = mWords[static_cast<std::size_t>(i)]->box;
        const PageRect w{Round(static_cast<ASInt64>(b.left) - mCropBox.left),
                         Round(static_cast<ASInt64>(mCropBox.top) - b.top),
                         Round(static_cast<ASInt64>(b.right) - mCropBox.left),
                         Round(static_cast<ASInt64>(mCropBox.top) - b.bottom)};
        if (i == line.first) {
            r = w;
            continue;
        }
        r.left = std::min(r.left, w.left);
        r.top = std::min(r.top, w.top);
        r.right = std::max(r.right, w.right);
        r.bottom = std::max(r.bottom, w.bottom);
    }
    return r;
}

// The conversion.

bool CPdf2WordConverter::Start(PDDoc doc)
{
    mDoc = doc;
    mFontMatches.clear();
    if (!CreateWordFinder())
        return false;
    PumpMessages();
    mProgress.Begin(3);
    mProgress.SetText(Pdf2WordText(kStrStarting));
    mProgress.SetValue(1);
    // Writing the document ourselves, there is no program to start and no
    // version to refuse.
    mBuilder.StartWord();
    PumpMessages();
    mProgress.SetValue(2);
    if (!mBuilder.NewDocument()) {
        Alert(Pdf2WordText(kStrCannotCreate));
        mBuilder.QuitWord();
        mProgress.End();
        DestroyWordFinder();
        return false;
    }
    mProgress.SetValue(3);
    mProgress.End();
    PumpMessages();
    return true;
}

bool CPdf2WordConverter::Run(PDDoc doc, ASInt32 pageIndex, const char* outputPath)
{
    // Events handled during a conversion could start another one.
    if (gRunning)
        return false;
    RunningMark running;
    // Nor may they close the document under it: the windows take no input.
    vq::ui::InputBlock block;
    if (!Start(doc))
        return false;
    ASInt32 first = 0;
    ASInt32 end = VqPDDocGetNumPages(mDoc);
    if (pageIndex >= 0) {
        first = pageIndex;
        end = pageIndex + 1;
    }
    mProgress.Begin(end - first);
    mLostPage = -1;
    ASInt32 current = first;
    try {
        for (ASInt32 i = first; i < end; ++i) {
            current = i;
            PumpMessages();
            if (mProgress.IsStopped())
                break;
            mProgress.SetValue(i + 1);
            ConvertPage(i);
            if (i < end - 1)
                NewPage();
        }
    } catch (...) {
        // What reached the document so far is kept and saved, but the
        // pages from this one on are missing from it.
        if (mLostPage < 0)
            mLostPage = current;
    }
    mProgress.End();
    Finish(outputPath);
    if (mLostPage < 0)
        return true;
    char text[160];
    std::snprintf(text, sizeof text, Pdf2WordText(kStrTextLost), static_cast<int>(mLostPage + 1));
    Alert(text);
    return false;
}

void CPdf2WordConverter::NewPage() { mBuilder.NewPage(mUseWordTextBox); }

void CPdf2WordConverter::Finish(const char* path)
{
    if (path && *path)
        mOutputPath = path;
    PumpMessages();
    mProgress.Begin(1);
    mProgress.SetText(Pdf2WordText(kStrFinalizing));
    // A document that misses text is not shown as if it were the result.
    bool show = mOpenInWord && mLostPage < 0;
    if (!mBuilder.SaveAs(mOutputPath)) {
        PumpMessages();
        Alert(Pdf2WordText(kStrSaveFailed));
        show = false;
    }
    PumpMessages();
    // A file that was not saved cannot be shown.
    if (show)
        mBuilder.ShowWord(true);
    mBuilder.QuitWord();
    DestroyWordFinder();
    mProgress.End();
}

void CPdf2WordConverter::ShowPageText()
{
    char text[64];
    std::snprintf(text, sizeof text, Pdf2WordText(kStrConvertingPage), static_cast<int>(mPageIndex + 1));
    mProgress.SetText(text);
}

void CPdf2WordConverter::ConvertPage(ASInt32 pageIndex)
{
    // The page, its word list and the records go on every way out.
    struct PageEnd {
        CPdf2WordConverter& c;
        ASInt32 index;
        bool listAcquired = false;
        ~PageEnd()
        {
            c.FreeWords();
            c.FreeLines();
            c.mPending.clear();
            if (listAcquired) {
                try {
                    c.ReleaseWordList(index);
                } catch (const CVqException&) {
                }
            }
            c.ClosePage();
        }
    } end{*this, pageIndex};

    OpenPage(pageIndex);
    ShowPageText();
    end.listAcquired = true;
    ReadPageWords(pageIndex);
    if (mRetainSizeAndMargins) {
        mBuilder.SetPageSize(mPageRect.left, mPageRect.top, mPageRect.right, mPageRect.bottom);
        mBuilder.SetMargins(static_cast<float>(mMargins.left - 5), static_cast<float>(mMargins.right - 10),
                            static_cast<float>(mMargins.top - 5), static_cast<float>(mMargins.bottom - 10));
    }
    if (mIncludeImages) {
        mProgress.SetText(Pdf2WordText(kStrConvertingImages));
        try {
            ConvertImages();
        } catch (...) {
            // The page's text is converted all the same.
        }
        ShowPageText();
    }
    mTyped = 0;
    TypeLines();
    // Words found on the page and none of their letters written: the
    // conversion failed, whatever else it wrote.
    if (!mWords.empty() && mTyped == 0 && mLostPage < 0)
        mLostPage = pageIndex;
}

void CPdf2WordConverter::TypeLines()
{
    const CConvWord* previous = nullptr;
    for (std::size_t k = 0; k < mLines.size(); ++k) {
        const ConvLine& line = mLines[k];
        const PageRect box = GetLineBox(line);
        const CConvWord& f = *mWords[static_cast<std::size_t>(line.first)];
        if (!mUseWordTextBox) {
            if (k == 0) {
                const ASInt32 n = (Round(static_cast<ASInt64>(mCropBox.top) - f.box.top) - mMargins.top) / 12;
                if (n > 0) {
                    mBuilder.SetFontSize(12);
                    mBuilder.SetExactLineSpacing(13);
                    mBuilder.TypeParagraphs(n);
                }
                mBuilder.SetExactLineSpacing(static_cast<float>(f.GetRoundedSize()));
            } else {
                mBuilder.TypeParagraphs(1);
                const CConvWord& last = *mWords[static_cast<std::size_t>(mLines[k - 1].last)];
                ASInt32 d = Trunc(Points(static_cast<ASInt64>(last.box.bottom) - f.box.bottom));
                if (d / 14 > 2) {
                    const ASInt32 blank = d / 14 - 1;
                    mBuilder.SetFontSize(12);
                    mBuilder.SetExactLineSpacing(14);
                    mBuilder.TypeParagraphs(blank);
                    d -= 14 * blank;
                }
                if (d < f.GetRoundedSize())
                    d = f.GetRoundedSize();
                mBuilder.SetExactLineSpacing(static_cast<float>(d));
            }
            mBuilder.SetLeftIndent(
                static_cast<float>(Points(static_cast<ASInt64>(f.box.left) - mCropBox.left) - mMargins.left));
        } else {
            mBuilder.AddTextBox(box.left, box.top, box.right, box.bottom);
        }
        mBuilder.SetFont(f);
        mBuilder.ClearTabStops();
        ASInt32 previousRight = 0;
        for (ASInt32 j = line.first; j <= line.last; ++j) {
            const CConvWord& w = *mWords[static_cast<std::size_t>(j)];
            if (!IsSameStyle(&w, previous)) {
                FlushText();
                mBuilder.SetFont(w);
            }
            if (previousRight > 0) {
                const double x = Points(w.box.left);
                if (x - previousRight <= w.GetRoundedSize()) {
                    // A gap of 2 points or less joins the words.
                    if (j != line.first && x > previousRight + 2)
                        mPending += ' ';
                } else {
                    const double stop = mUseWordTextBox ? x - box.left : x - mMargins.left;
                    mBuilder.AddTabStop(static_cast<float>(stop));
                    mPending += '\t';
                }
            }
            if (mSupportUnicode) {
                FlushText();
                const std::u16string units = Units(w.text);
                if (mBuilder.TypeUnicode(units.data(), static_cast<int>(units.size())))
                    mTyped += std::count_if(units.begin(), units.end(), [](char16_t u) { return u > u' '; });
            } else {
                mPending += w.text;
            }
            previous = &w;
            previousRight = Trunc(Points(w.box.right));
        }
        FlushText();
    }
}

void CPdf2WordConverter::FlushText()
{
    if (mPending.empty())
        return;
    if (mBuilder.TypeText(mPending))
        mTyped += std::count_if(mPending.begin(), mPending.end(), [](char c) { return c != ' ' && c != '\t'; });
    mPending.clear();
}

// Images.

CPdf2WordConverter::ImageMatrix CPdf2WordConverter::ImageMatrix::From(const ASFixedMatrix& f)
{
    return {f.a / 65536.0, f.b / 65536.0, f.c / 65536.0, f.d / 65536.0, f.h / 65536.0, f.v / 65536.0};
}

CPdf2WordConverter::ImageMatrix CPdf2WordConverter::ImageMatrix::Then(const ImageMatrix& n) const
{
    return {a * n.a + b * n.c,       a * n.b + b * n.d,       c * n.a + d * n.c,
            c * n.b + d * n.d,       h * n.a + v * n.c + n.h, h * n.b + v * n.d + n.v};
}

ASFixedRect CPdf2WordConverter::ImageMatrix::Bounds(const ASFixedRect& box) const
{
    const double xs[2] = {box.left / 65536.0, box.right / 65536.0};
    const double ys[2] = {box.bottom / 65536.0, box.top / 65536.0};
    double left = 0, right = 0, bottom = 0, top = 0;
    for (int i = 0; i < 4; ++i) {
        const double x = xs[i & 1] * a + ys[i >> 1] * c + h;
        const double y = xs[i & 1] * b + ys[i >> 1] * d + v;
        left = i ? std::min(left, x) : x;
        right = i ? std::max(right, x) : x;
        bottom = i ? std::min(bottom, y) : y;
        top = i ? std::max(top, y) : y;
    }
    // Kept within what a fixed number holds.
    const auto fixed = [](double p) { return static_cast<ASFixed>(std::clamp(p, -32767.0, 32767.0) * 65536.0); };
    return {fixed(left), fixed(top), fixed(right), fixed(bottom)};
}

void CPdf2WordConverter::ConvertImages()
{
    void* owner = const_cast<char*>(&kContentOwner);
    PDEContent content = VqPDPageAcquirePDEContent(mPage, owner);
    struct Release {
        PDPage page;
        void* owner;
        ~Release()
        {
            try {
                VqPDPageReleasePDEContent(page, owner);
            } catch (const CVqException&) {
            }
        }
    } release{mPage, owner};
    if (content)
        CollectImages(content, 0, ImageMatrix{});
}

void CPdf2WordConverter::CollectImages(PDEContent content, int depth, const ImageMatrix& m)
{
    if (!mIncludeImages || !content || depth > kMaxContentDepth)
        return;
    std::vector<PDEElement> images;
    const ASInt32 count = VqPDEContentGetNumElems(content);
    for (ASInt32 i = 0; i < count; ++i) {
        PDEElement element = VqPDEContentGetElem(content, i);
        if (!element)
            continue;
        switch (VqPDEGetType(reinterpret_cast<PDEObject>(element))) {
        case kPDEImage:
            images.push_back(element);
            break;
        case kPDEForm: {
            // A form's elements lie in its own space, which its matrix maps
            // onto the page.
            ASFixedMatrix f{};
            VqPDEElementGetMatrix(element, &f);
            CollectImages(VqPDEFormGetContent(reinterpret_cast<PDEForm>(element)), depth + 1,
                          ImageMatrix::From(f).Then(m));
            break;
        }
        case kPDEContainer:
            CollectImages(VqPDEContainerGetContent(reinterpret_cast<PDEContainer>(element)), depth + 1, m);
            break;
        case kPDEGroup:
            CollectImages(VqPDEGroupGetContent(reinterpret_cast<PDEGroup>(element)), depth + 1, m);
            break;
        default:
            break;
        }
    }
    for (PDEElement image : images)
        PlaceImage(image, m);
}

void CPdf2WordConverter::PlaceImage(PDEElement element, const ImageMatrix& m)
{
    ASFixedRect box{};
    VqPDEElementGetBBox(element, &box);
    box = m.Bounds(box);
    const float left = static_cast<float>(Points(static_cast<ASInt64>(box.left) - mCropBox.left) - 5);
    const float top = static_cast<float>(Points(static_cast<ASInt64>(mCropBox.top) - box.top) - 15);
    const float width = static_cast<float>(Points(static_cast<ASInt64>(box.right) - box.left));
    const float height = static_cast<float>(Points(static_cast<ASInt64>(box.top) - box.bottom));
    if (VqPDEGetType(reinterpret_cast<PDEObject>(element)) != kPDEImage || !mIncludeImages)
        return;

    static unsigned counter = 0;
    const std::string folder = vq::sys::TempDir();
    if (folder.empty())
        return;
    const std::string path = folder + "pdf2word-" + std::to_string(++counter) + ".tif";
    CBPFileSpec file(path.c_str());
    file.SetFileType(kTiffFileType);
    const std::string written = file.GetNarrow();
    try {
        CBPImage image(reinterpret_cast<PDEImage>(element));
        if (image.SaveToFile(file, kImageResolution))
            mBuilder.InsertPicture(written, left, top, width, height);
    } catch (...) {
        // An image that cannot be written is left out.
    }
    std::remove(written.c_str());
}

}  // namespace v5pdf2word
