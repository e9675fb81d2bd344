#include "plugins/V5PDF2Word/Pdf2WordConverter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>

#include "Libraries/ZURid/Utilities/ui/BPEscapeFlag.h"
#include "core/hft/VqHFTCall.h"
#include "platform/sys/VqSysShell.h"
#include "platform/sys/VqSysStandIn.h"
#include "platform/ui/VqUiServices.h"
#include "plugins/V5PDF2Word/Pdf2WordStrings.h"

namespace v5pdf2word {

using namespace vq::hft;

namespace {

// A figure's labels stand this many times their size from its drawing at
// most.
constexpr ASInt32 kLabelReachEms = 3;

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

// Pages counted from 0, in order, as a person reads them: "3, 7, 11-14".
std::string PageListText(const std::vector<ASInt32>& pages)
{
    std::string text;
    for (std::size_t i = 0; i < pages.size();) {
        std::size_t j = i;
        while (j + 1 < pages.size() && pages[j + 1] == pages[j] + 1)
            ++j;
        if (!text.empty())
            text += ", ";
        text += std::to_string(pages[i] + 1);
        if (j > i)
            text += "-" + std::to_string(pages[j] + 1);
        i = j + 1;
    }
    return text;
}

// What the person is told of the pages a conversion could not convert, and
// whether the document they now have lacks them.
std::string LostPagesText(const std::vector<ASInt32>& pages, bool saved)
{
    const bool one = pages.size() == 1;
    std::string text = Pdf2WordText(saved ? (one ? kStrPageLostSaved : kStrPagesLostSaved)
                                          : (one ? kStrPageLost : kStrPagesLost));
    text.replace(text.find("%s"), 2, PageListText(pages));
    return text;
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
    // The font configuration read to name the faces that stand in for the
    // document's fonts is the conversion's: kept, it would hold its memory
    // for the rest of the program's life.
    vq::sys::DropStandIns();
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
    // The progress window pumps as it looks for Stop.
    if (mWindow) {
        if (mWindow->CheckStop())
            mStopped = true;
    } else if (mPump) {
        mPump();
    }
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
           a->italic == b->italic && a->red == b->red && a->green == b->green && a->blue == b->blue &&
           a->hasGround == b->hasGround && a->underline == b->underline && a->strike == b->strike &&
           a->widthScale == b->widthScale &&
           (!a->hasGround || (a->groundRed == b->groundRed && a->groundGreen == b->groundGreen &&
                              a->groundBlue == b->groundBlue));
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
    SetPageWords(FindPageWords(pageIndex));
    return true;
}

WordList CPdf2WordConverter::FindPageWords(ASInt32 pageIndex)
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
        if (mRotation != 0) {
            conv->pageBox = conv->box;
            conv->hasPageBox = true;
        }
        conv->box = RotateWordBox(conv->box, mRotation, mCropBox);
        words.push_back(std::move(conv));
    }
    return words;
}

void CPdf2WordConverter::SetPageWords(std::vector<std::unique_ptr<CConvWord>> words,
                                      const std::vector<ASFixedRect>& figures)
{
    FreeWords();
    FreeLines();
    mMargins = PageRect{kMaxMargin, kMaxMargin, kMaxMargin, kMaxMargin};
    // Block by block in reading order; within a block, words in reading
    // order grouped in lines, the lines in paragraphs.
    for (WordBlock& block : SplitIntoBlocks(std::move(words), figures)) {
        if (block.words.empty())
            continue;
        const ASInt32 firstLine = static_cast<ASInt32>(mLines.size());
        for (WordList& inLine : GroupLines(std::move(block.words))) {
            ConvLine line{static_cast<ASInt32>(mWords.size()), 0};
            for (auto& w : inLine) {
                UpdateMargins(w->box, mWords.empty());
                mWords.push_back(std::move(w));
            }
            line.last = static_cast<ASInt32>(mWords.size()) - 1;
            mLines.push_back(line);
        }
        const ASInt32 lastLine = static_cast<ASInt32>(mLines.size()) - 1;
        mBlocks.push_back(ConvBlock{firstLine, lastLine, block.table, std::move(block.gaps), {}});
    }
    // Columns set close run down the page across blocks; a table's rows are
    // never joined: each stays at its height.
    const std::vector<double> edges = ColumnEdges(mWords, mLines);
    for (ConvBlock& block : mBlocks) {
        block.edges = edges;
        if (!block.table)
            FindParagraphs(mWords, mLines, block.firstLine, block.lastLine, edges);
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

PageRect CPdf2WordConverter::GetBlockBox(const ConvBlock& block) const
{
    PageRect r = GetLineBox(mLines[static_cast<std::size_t>(block.firstLine)]);
    for (ASInt32 k = block.firstLine + 1; k <= block.lastLine; ++k) {
        const PageRect l = GetLineBox(mLines[static_cast<std::size_t>(k)]);
        r.left = std::min(r.left, l.left);
        r.top = std::min(r.top, l.top);
        r.right = std::max(r.right, l.right);
        r.bottom = std::max(r.bottom, l.bottom);
    }
    return r;
}

// The conversion.

bool CPdf2WordConverter::Start(PDDoc doc)
{
    mDoc = doc;
    mSpaceBefore = 0;
    mFirstLineIndent = 0;
    mRightIndent = 0;
    mJustified = false;
    mFontMatches.clear();
    if (!CreateWordFinder())
        return false;
    PumpMessages();
    mProgress.Begin(3);
    ShowText(Pdf2WordText(kStrStarting));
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
    // Nor may they close the document under it: the program's windows take
    // no input but the progress window's Stop, or none at all where that
    // window cannot be made.
    mWindow = mWindowMaker ? mWindowMaker() : plugshell::MakeProgressWindow();
    struct WindowEnd {
        std::unique_ptr<plugshell::StopProgress>& window;
        ~WindowEnd() { window.reset(); }
    } windowEnd{mWindow};
    std::optional<vq::ui::InputBlock> block;
    if (!mWindow)
        block.emplace();
    mStopped = false;
    // A page tree that cannot be read ends the conversion before anything
    // is started, with a message instead of an error let out.
    ASInt32 end = 0;
    try {
        end = VqPDDocGetNumPages(doc);
    } catch (const CVqException&) {
        Alert(Pdf2WordText(kStrCannotCreate));
        return false;
    }
    if (!Start(doc))
        return false;
    ASInt32 first = 0;
    if (pageIndex >= 0) {
        first = pageIndex;
        end = pageIndex + 1;
    }
    mProgress.Begin(end - first);
    if (mWindow)
        mWindow->SetRange(0, end - first);
    mLostPages.clear();
    mPagesWritten = 0;
    for (ASInt32 i = first; i < end; ++i) {
        // The bar shows the pages done.
        ShowPagesDone(i - first);
        if (StopPressed())
            break;
        try {
            ConvertPage(i);
        } catch (const StopRequest&) {
            // Stopped while the page was read and drawn: nothing of it went
            // into the document.
            break;
        } catch (...) {
            // A page that cannot be read (a damaged file) is left out; the
            // pages after it are converted all the same.
            if (mLostPages.empty() || mLostPages.back() != i)
                mLostPages.push_back(i);
        }
    }
    if (!mStopped)
        ShowPagesDone(end - first);
    mProgress.End();
    const bool saved = Finish(outputPath);
    if (mLostPages.empty())
        return true;
    Alert(LostPagesText(mLostPages, saved).c_str());
    return false;
}

void CPdf2WordConverter::NewPage() { mBuilder.NewPage(mUseWordTextBox); }

bool CPdf2WordConverter::Finish(const char* path)
{
    if (path && *path)
        mOutputPath = path;
    PumpMessages();
    mProgress.Begin(1);
    ShowText(Pdf2WordText(kStrFinalizing));
    // A document that misses pages is not shown as if it were the result.
    bool show = mOpenInWord && mLostPages.empty();
    const bool saved = mBuilder.SaveAs(mOutputPath);
    // What is said from here on stands alone, not over the progress window.
    mWindow.reset();
    if (!saved) {
        PumpMessages();
        Alert(Pdf2WordText(kStrSaveFailed));
        show = false;
    }
    PumpMessages();
    // A file that was not saved cannot be shown; one the desktop has no
    // program for is named, so the person knows where the result went.
    if (show && !mBuilder.ShowWord(true)) {
        std::string text = Pdf2WordText(kStrNotOpened);
        text.replace(text.find("%s"), 2, mOutputPath);
        Alert(text.c_str());
    }
    mBuilder.QuitWord();
    DestroyWordFinder();
    mProgress.End();
    return saved;
}

void CPdf2WordConverter::ShowPageText()
{
    char text[64];
    std::snprintf(text, sizeof text, Pdf2WordText(kStrConvertingPage), static_cast<int>(mPageIndex + 1));
    ShowText(text);
}

void CPdf2WordConverter::ShowText(const char* text)
{
    mProgress.SetText(text);
    if (mWindow)
        mWindow->SetText(text);
}

void CPdf2WordConverter::ShowPagesDone(ASInt32 done)
{
    mProgress.SetValue(done);
    if (mWindow)
        mWindow->SetPos(done);
}

bool CPdf2WordConverter::StopPressed()
{
    PumpMessages();
    return mStopped;
}

void CPdf2WordConverter::StopIfPressed()
{
    if (StopPressed())
        throw StopRequest{};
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
            c.mFigures.clear();
            c.mBackdrops.clear();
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
    // The drawing is read before the words are cut into blocks: a figure's
    // labels are a block of their own, apart from the text beside it.
    mWords = FindPageWords(pageIndex);
    if (mIncludeImages)
        ShowText(Pdf2WordText(kStrConvertingImages));
    try {
        ConvertDrawing();
    } catch (const StopRequest&) {
        throw;
    } catch (...) {
        // The page's text is converted all the same.
    }
    StopIfPressed();
    std::vector<ASFixedRect> figures;
    for (const FigurePicture& f : mFigures)
        figures.push_back(RotateWordBox(f.figure.box, mRotation, mCropBox));
    WordList words = std::move(mWords);
    SetPageWords(std::move(words), figures);
    // Read and drawn: the page goes into the document, after a section
    // break when a page went in before it.
    if (mPagesWritten++ > 0)
        NewPage();
    if (mRetainSizeAndMargins) {
        mBuilder.SetPageSize(mPageRect.left, mPageRect.top, mPageRect.right, mPageRect.bottom);
        mBuilder.SetMargins(static_cast<float>(mMargins.left - 5), static_cast<float>(mMargins.right - 10),
                            static_cast<float>(mMargins.top - 5), static_cast<float>(mMargins.bottom - 10));
    }
    if (mIncludeImages) {
        ShowPageText();
        // The backdrop lies behind everything; text boxes float over the
        // figures, which lie behind them.
        for (const FigurePicture& b : mBackdrops)
            PlacePicture(b.figure, b.picture);
        if (mUseWordTextBox)
            for (const FigurePicture& f : mFigures)
                PlacePicture(f.figure, f.picture);
    }
    mTyped = 0;
    TypeLines();
    // Words found on the page and none of their letters written: the
    // conversion failed, whatever else it wrote.
    if (!mWords.empty() && mTyped == 0)
        mLostPages.push_back(pageIndex);
}

namespace {

// The usual distance (points) between the baselines of lines[first..last],
// read at their first words; 0 for one line.
double Pitch(const std::vector<std::unique_ptr<CConvWord>>& words, const std::vector<ConvLine>& lines, ASInt32 first,
             ASInt32 last)
{
    std::vector<double> steps;
    for (ASInt32 k = first + 1; k <= last; ++k) {
        const CConvWord& a = *words[static_cast<std::size_t>(lines[static_cast<std::size_t>(k - 1)].first)];
        const CConvWord& b = *words[static_cast<std::size_t>(lines[static_cast<std::size_t>(k)].first)];
        steps.push_back(Points(static_cast<ASInt64>(a.box.bottom) - b.box.bottom));
    }
    if (steps.empty())
        return 0;
    std::nth_element(steps.begin(), steps.begin() + static_cast<std::ptrdiff_t>(steps.size() / 2), steps.end());
    // Tenths of a point are as close as a layout can tell.
    return std::round(steps[steps.size() / 2] * 10) / 10;
}

// Points rounded to the twentieths the document keeps.
double Twentieths(double points) { return std::round(points * 20) / 20; }

}  // namespace

double CPdf2WordConverter::BaselineFromTop(ASInt32 line) const
{
    const ConvLine& l = mLines[static_cast<std::size_t>(line)];
    return Points(mCropBox.top) - Baseline(*mWords[static_cast<std::size_t>(l.first)]);
}

double CPdf2WordConverter::LineHeight(ASInt32 first, ASInt32 last) const
{
    const double pitch = Pitch(mWords, mLines, first, last);
    if (pitch > 0)
        return Twentieths(pitch);
    const CConvWord& f = *mWords[static_cast<std::size_t>(mLines[static_cast<std::size_t>(first)].first)];
    return Twentieths(kSingleLineEms * std::max(f.GetRoundedSize(), 1));
}

void CPdf2WordConverter::SetSpaceBefore(float points)
{
    if (points != mSpaceBefore && mBuilder.SetSpaceBefore(points))
        mSpaceBefore = points;
}

void CPdf2WordConverter::SetFirstLineIndent(float points)
{
    if (points != mFirstLineIndent && mBuilder.SetFirstLineIndent(points))
        mFirstLineIndent = points;
}

void CPdf2WordConverter::SetRightIndent(float points)
{
    if (points != mRightIndent && mBuilder.SetRightIndent(points))
        mRightIndent = points;
}

void CPdf2WordConverter::SetJustified(bool justified)
{
    if (justified != mJustified && mBuilder.SetJustified(justified))
        mJustified = justified;
}

ASInt32 CPdf2WordConverter::RoomRight(std::size_t index, const std::vector<PageRect>& boxes) const
{
    const PageRect& b = boxes[index];
    ASInt32 room = Round(static_cast<ASInt64>(mCropBox.right) - mCropBox.left);
    for (std::size_t k = 0; k < boxes.size(); ++k) {
        const PageRect& o = boxes[k];
        if (k != index && o.top < b.bottom && o.bottom > b.top && o.left >= b.right)
            room = std::min(room, o.left - 2);
    }
    return room;
}

void CPdf2WordConverter::TypeLines()
{
    mPrevious = nullptr;
    mBottomBefore.reset();
    std::vector<PageRect> boxes;
    for (const ConvBlock& block : mBlocks)
        boxes.push_back(GetBlockBox(block));
    bool firstOnPage = true;
    if (mUseWordTextBox || mFigures.empty()) {
        for (std::size_t b = 0; b < mBlocks.size(); ++b)
            TypeBlock(b, boxes, firstOnPage);
        return;
    }

    // Flowing text: a figure goes before the first block that begins below
    // its top and shares its width (or, with none in its column, before the
    // first below it), the blocks inside it (its labels) after it; a figure
    // below all text goes last.
    const std::size_t none = mFigures.size();
    std::vector<std::size_t> labelOf(mBlocks.size(), none);
    std::vector<PageRect> figures;
    for (const FigurePicture& f : mFigures)
        figures.push_back(FigureRect(f.figure));
    for (std::size_t b = 0; b < mBlocks.size(); ++b) {
        const CConvWord& w = *mWords[static_cast<std::size_t>(mLines[static_cast<std::size_t>(mBlocks[b].firstLine)].first)];
        // Labels stand beside or under the figure's drawing, within three
        // of their sizes (the numbers of an axis, the names under a chart);
        // a title over it keeps its place before it.
        const ASInt32 size = std::max(w.GetRoundedSize(), 1);
        const ASInt32 reach = kLabelReachEms * size;
        for (std::size_t f = 0; f < figures.size() && labelOf[b] == none; ++f) {
            const PageRect& r = figures[f];
            if (boxes[b].left >= r.left - reach && boxes[b].right <= r.right + reach && boxes[b].top >= r.top - size / 2 &&
                boxes[b].bottom <= r.bottom + reach)
                labelOf[b] = f;
        }
    }
    std::vector<std::vector<std::size_t>> before(mBlocks.size() + 1);
    for (std::size_t f = 0; f < figures.size(); ++f) {
        const PageRect& r = figures[f];
        std::size_t below = mBlocks.size();
        std::size_t column = mBlocks.size();
        for (std::size_t b = 0; b < mBlocks.size() && column == mBlocks.size(); ++b) {
            if (labelOf[b] != none || boxes[b].top < r.top)
                continue;
            below = std::min(below, b);
            if (boxes[b].left < r.right && boxes[b].right > r.left)
                column = b;
        }
        before[column < mBlocks.size() ? column : below].push_back(f);
    }
    for (std::size_t b = 0; b <= mBlocks.size(); ++b) {
        for (std::size_t f : before[b]) {
            TypeFigure(f, firstOnPage);
            firstOnPage = false;
            const ASFixed figureBottom = *mBottomBefore;
            for (std::size_t k = 0; k < mBlocks.size(); ++k)
                if (labelOf[k] == f)
                    TypeBlock(k, boxes, firstOnPage);
            // What follows stands below the figure and its labels both.
            mBottomBefore = std::min(figureBottom, *mBottomBefore);
        }
        if (b < mBlocks.size() && labelOf[b] == none)
            TypeBlock(b, boxes, firstOnPage);
    }
}

void CPdf2WordConverter::TypeBlock(std::size_t b, const std::vector<PageRect>& boxes, bool& firstOnPage)
{
    const ConvBlock& block = mBlocks[b];
    if (mUseWordTextBox) {
        const ASInt32 room = RoomRight(b, boxes);
        // The box's top stands where its first line, of the height its
        // paragraph takes, puts that line's baseline on the page's.
        ASInt32 q = block.firstLine;
        while (q < block.lastLine && !mLines[static_cast<std::size_t>(q + 1)].paragraph)
            ++q;
        const double top = BaselineFromTop(block.firstLine) - kBaselineShare * LineHeight(block.firstLine, q);
        mBuilder.AddTextBox(boxes[b].left, static_cast<int>(std::floor(top)), boxes[b].right, boxes[b].bottom, room);
        mWrittenEnd = std::floor(top);
        mBoxRight = CWordDocBuilder::TextBoxRight(boxes[b].right, room);
        // A text box's text begins in a paragraph of its own format.
        mSpaceBefore = 0;
        mFirstLineIndent = 0;
        mRightIndent = 0;
        mJustified = false;
    }
    bool firstInStory = mUseWordTextBox || firstOnPage;
    for (ASInt32 p = block.firstLine; p <= block.lastLine;) {
        ASInt32 q = p;
        while (q < block.lastLine && !mLines[static_cast<std::size_t>(q + 1)].paragraph)
            ++q;
        TypeParagraph(p, q, block, boxes[b], firstInStory);
        firstInStory = false;
        firstOnPage = false;
        p = q + 1;
    }
}

void CPdf2WordConverter::TypeParagraph(ASInt32 first, ASInt32 last, const ConvBlock& block, const PageRect& box,
                                       bool firstInStory)
{
    const CConvWord& f = *mWords[static_cast<std::size_t>(mLines[static_cast<std::size_t>(first)].first)];
    // The first line's left edge, and the edge the others keep, in points
    // from the crop box's left edge.
    const auto lineLeft = [&](ASInt32 k) {
        const ConvLine& line = mLines[static_cast<std::size_t>(k)];
        ASFixed left = mWords[static_cast<std::size_t>(line.first)]->box.left;
        for (ASInt32 j = line.first + 1; j <= line.last; ++j)
            left = std::min(left, mWords[static_cast<std::size_t>(j)]->box.left);
        return Points(static_cast<ASInt64>(left) - mCropBox.left);
    };
    const double firstLeft = lineLeft(first);
    double edge = first < last ? lineLeft(first + 1) : firstLeft;
    for (ASInt32 k = first + 2; k <= last; ++k)
        edge = std::min(edge, lineLeft(k));
    const double pitch = Pitch(mWords, mLines, first, last);
    const int size = f.GetRoundedSize();
    // Points from the last line typed down to this paragraph's first.
    const double down = mBottomBefore ? Points(static_cast<ASInt64>(*mBottomBefore) - f.box.bottom) : 0;

    if (!mUseWordTextBox) {
        if (firstInStory) {
            const ASInt32 n = (Round(static_cast<ASInt64>(mCropBox.top) - f.box.top) - mMargins.top) / 12;
            if (n > 0) {
                SetSpaceBefore(0);
                mBuilder.SetFontSize(12);
                mBuilder.SetExactLineSpacing(13);
                mBuilder.TypeParagraphs(n);
            }
            mBuilder.SetExactLineSpacing(static_cast<float>(pitch > 0 ? pitch : size));
            SetSpaceBefore(0);
        } else {
            mBuilder.TypeParagraphs(1);
            ASInt32 d = Trunc(down);
            if (d / 14 > 2) {
                const ASInt32 blank = d / 14 - 1;
                SetSpaceBefore(0);
                mBuilder.SetFontSize(12);
                mBuilder.SetExactLineSpacing(14);
                mBuilder.TypeParagraphs(blank);
                d -= 14 * blank;
            }
            if (pitch > 0) {
                // Every line of a paragraph takes its spacing: what the
                // first stands further down goes before it.
                mBuilder.SetExactLineSpacing(static_cast<float>(pitch));
                SetSpaceBefore(static_cast<float>(std::max(0.0, d - pitch)));
            } else {
                if (d < size)
                    d = size;
                mBuilder.SetExactLineSpacing(static_cast<float>(d));
                SetSpaceBefore(0);
            }
        }
        mBuilder.SetLeftIndent(static_cast<float>(edge - mMargins.left));
        SetJustified(mLines[static_cast<std::size_t>(first)].justified);
    } else {
        // Each line on the page's baseline: the room from where the line
        // written last ends down to this one's baseline holds the space
        // before and the part of the line above its baseline; a line closer
        // than its height is made lower.
        if (!firstInStory)
            mBuilder.TypeParagraphs(1);
        double height = LineHeight(first, last);
        const double room = BaselineFromTop(first) - mWrittenEnd;
        double before = room - kBaselineShare * height;
        if (before < -kLineSlack) {
            height = Twentieths(std::max(room / kBaselineShare, kMinLineEms * size));
            before = 0;
        }
        before = Twentieths(std::max(0.0, before));
        mBuilder.SetExactLineSpacing(static_cast<float>(height));
        SetSpaceBefore(static_cast<float>(before));
        mWrittenEnd += before + height * (last - first + 1);
        if (std::fabs(edge - box.left) >= 0.05 || !firstInStory)
            mBuilder.SetLeftIndent(static_cast<float>(edge - box.left));
        // Justified lines end where the page's do, short of the room the box
        // keeps at its right for a face set wider.
        const bool justified = mLines[static_cast<std::size_t>(first)].justified;
        SetJustified(justified);
        SetRightIndent(justified ? static_cast<float>(mBoxRight - box.right) : 0.0f);
    }
    SetFirstLineIndent(static_cast<float>(std::round((firstLeft - edge) * 10) / 10));
    mBuilder.SetFont(f);
    mBuilder.ClearTabStops();

    for (ASInt32 k = first; k <= last; ++k) {
        const ConvLine& line = mLines[static_cast<std::size_t>(k)];
        for (ASInt32 j = line.first; j <= line.last; ++j) {
            const CConvWord& w = *mWords[static_cast<std::size_t>(j)];
            // The space before an underlined or struck word goes in the
            // style before it when that has no line: the line begins with
            // the word.
            const bool lineBegins = mPrevious && j > line.first && (w.underline || w.strike) &&
                                    !mPrevious->underline && !mPrevious->strike;
            bool spaceTyped = false;
            if (!IsSameStyle(&w, mPrevious)) {
                if (lineBegins && JointBetween(*mWords[static_cast<std::size_t>(j - 1)], w) == WordJoint::kSpace &&
                    !AtColumnEdge(block.edges, *mWords[static_cast<std::size_t>(j - 1)], w) && !block.table) {
                    mPending += ' ';
                    spaceTyped = true;
                }
                FlushText();
                mBuilder.SetFont(w);
            }
            if (j > line.first && !spaceTyped) {
                const CConvWord& before = *mWords[static_cast<std::size_t>(j - 1)];
                // A table's cells are apart wherever they stand across a
                // gap between its columns, however narrow.
                const bool cell = AtColumnEdge(block.edges, before, w) ||
                                  (block.table && std::any_of(block.gaps.begin(), block.gaps.end(), [&](const ColumnGap& g) {
                                       return Points(before.box.right) <= g.from + 0.01 && Points(w.box.left) >= g.to - 0.01;
                                   }));
                switch (cell ? WordJoint::kTab : JointBetween(before, w)) {
                case WordJoint::kTab: {
                    const double x = Points(w.box.left);
                    mBuilder.AddTabStop(static_cast<float>(mUseWordTextBox ? x - box.left : x - mMargins.left));
                    mPending += '\t';
                    break;
                }
                case WordJoint::kSpace:
                    mPending += ' ';
                    break;
                case WordJoint::kNone:
                    break;
                }
            } else if (k > first) {
                // Lines joined in a paragraph: a space between them, or
                // nothing after a word broken by a hyphen.
                const CConvWord& end = *mWords[static_cast<std::size_t>(j - 1)];
                if (!EndsWithSpace(end) && !EndsHyphenated(end, w))
                    mPending += ' ';
            }
            std::string text = w.text;
            const std::size_t hyphen = w.unicode ? 2 : 1;
            if (j == line.last && k < last && text.size() > hyphen &&
                EndsHyphenated(w, *mWords[static_cast<std::size_t>(j + 1)]))
                text.erase(text.size() - hyphen);
            // The space after an underlined or struck word goes with the
            // word after it when that has no line: the line ends with the word.
            bool spaceAfter = false;
            if (j < line.last && (w.underline || w.strike) && text.size() > hyphen && EndsWithSpace(w)) {
                const CConvWord& next = *mWords[static_cast<std::size_t>(j + 1)];
                if (next.underline != w.underline || next.strike != w.strike) {
                    text.erase(text.size() - hyphen);
                    spaceAfter = true;
                }
            }
            if (mSupportUnicode) {
                FlushText();
                const std::u16string units = Units(text);
                if (mBuilder.TypeUnicode(units.data(), static_cast<int>(units.size())))
                    mTyped += std::count_if(units.begin(), units.end(), [](char16_t u) { return u > u' '; });
            } else {
                mPending += text;
            }
            mPrevious = &w;
            if (spaceAfter) {
                FlushText();
                mBuilder.SetFont(*mWords[static_cast<std::size_t>(j + 1)]);
                mPrevious = mWords[static_cast<std::size_t>(j + 1)].get();
                mPending += ' ';
            }
        }
    }
    FlushText();
    mBottomBefore = mWords[static_cast<std::size_t>(mLines[static_cast<std::size_t>(last)].last)]->box.bottom;
}

void CPdf2WordConverter::FlushText()
{
    if (mPending.empty())
        return;
    if (mBuilder.TypeText(mPending))
        mTyped += std::count_if(mPending.begin(), mPending.end(), [](char c) { return c != ' ' && c != '\t'; });
    mPending.clear();
}

// What the page draws.

namespace {

// A word's box as the page's content draws it (not turned upright).
const ASFixedRect& ContentBox(const CConvWord& w) { return w.hasPageBox ? w.pageBox : w.box; }

bool Inside(const ASFixedRect& box, ASInt64 x, ASInt64 y)
{
    return x > box.left && x < box.right && y > box.bottom && y < box.top;
}

ASInt64 MiddleX(const ASFixedRect& b) { return (static_cast<ASInt64>(b.left) + b.right) / 2; }
ASInt64 MiddleY(const ASFixedRect& b) { return (static_cast<ASInt64>(b.top) + b.bottom) / 2; }

bool Meet(const ASFixedRect& a, const ASFixedRect& b)
{
    return a.left < b.right && b.left < a.right && a.bottom < b.top && b.bottom < a.top;
}

// A ground this light (each component, 0..1) is the page's white: the
// document's paper shows it without help.
constexpr double kPaperLightness = 0.92;
// Pixels per point of the drawing read for what lies behind the words.
constexpr double kGroundScale = 1.0;

ASInt32 Component(double v) { return static_cast<ASInt32>(std::lround(std::clamp(v, 0.0, 1.0) * 65535.0)); }

ASFixedRect Union(const ASFixedRect& a, const ASFixedRect& b)
{
    return {std::min(a.left, b.left), std::max(a.top, b.top), std::max(a.right, b.right), std::min(a.bottom, b.bottom)};
}

}  // namespace

double PageScale(double wanted, const ASFixedRect& region, const ASFixedRect& crop)
{
    const double area = (static_cast<double>(region.right) - region.left) / 65536.0 *
                        ((static_cast<double>(region.top) - region.bottom) / 65536.0);
    const double page = (static_cast<double>(crop.right) - crop.left) / 65536.0 *
                        ((static_cast<double>(crop.top) - crop.bottom) / 65536.0);
    if (!(area > 0) || !(page > 0))
        return wanted;
    return std::min(wanted, kDrawingScale * std::sqrt(page / area));
}

void CPdf2WordConverter::ConvertDrawing()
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
    if (!content)
        return;
    // The page's own crop box: what the content draws is not turned.
    ASFixedRect crop{};
    VqPDPageGetCropBox(mPage, &crop);
    const HoldsText holdsText = [&](const ASFixedRect& box) {
        return std::any_of(mWords.begin(), mWords.end(), [&](const std::unique_ptr<CConvWord>& w) {
            return Inside(box, MiddleX(ContentBox(*w)), MiddleY(ContentBox(*w)));
        });
    };
    std::vector<TextInk> inks;
    std::vector<DrawnMark> marks = CollectMarks(content, crop, holdsText, &inks);
    ColourInks(inks);
    StopIfPressed();
    // Lines under or through words are the words' underline and strike,
    // which go with the words wherever the document sets them; they are no
    // rules of the page's backdrop, nor a ground under the words.
    const std::vector<ASFixedRect> lines = mRotation == 0 ? TakeDecorations(marks) : std::vector<ASFixedRect>{};
    std::vector<ASFixedRect> decorations = lines;
    // Flowing, the grounds under words are the words' own shading: drawn
    // where the page has them they would lie under other text than theirs.
    std::vector<DrawnMark> under = marks;
    if (!mUseWordTextBox) {
        const double cropArea = Points(static_cast<ASInt64>(crop.right) - crop.left) *
                                Points(static_cast<ASInt64>(crop.top) - crop.bottom);
        std::vector<DrawnMark> kept;
        for (DrawnMark& m : marks) {
            const double area = Points(static_cast<ASInt64>(m.box.right) - m.box.left) *
                                Points(static_cast<ASInt64>(m.box.top) - m.box.bottom);
            if (m.kind == DrawnMark::Kind::kGround && !m.paper && area < kPageGroundShare * cropArea)
                decorations.push_back(m.box);
            else
                kept.push_back(std::move(m));
        }
        marks = std::move(kept);
    }
    const auto among = [](const std::vector<ASFixedRect>& boxes, ASInt32 type, const ASFixedRect& box) {
        const ASFixed slack = 2 * ASFixedOne;
        return type == kPDEPath && std::any_of(boxes.begin(), boxes.end(), [&](const ASFixedRect& d) {
                   return std::abs(box.left - d.left) <= slack && std::abs(box.right - d.right) <= slack &&
                          std::abs(box.top - d.top) <= slack && std::abs(box.bottom - d.bottom) <= slack;
               });
    };
    const auto decoration = [&](ASInt32 type, const ASFixedRect& box) { return among(decorations, type, box); };
    const bool grounds = ShadesGrounds() && DrawnUnderWords(under);
    if (!mIncludeImages && !grounds)
        return;
    PageDrawing drawing;
    if (mIncludeImages)
        drawing = GroupFigures(marks, crop);

    // Everything but the text, drawn once for the page however many figures
    // it has: each figure's picture is cut from it, and it tells what lies
    // behind each word. A figure drawn on its own would draw again whatever
    // reaches into it (a picture under the whole page, its soft mask).
    std::optional<ASFixedRect> all;
    double allScale = grounds ? kGroundScale : 0;
    if (grounds)
        all = crop;
    for (const PageFigure& figure : drawing.figures) {
        all = all ? Union(*all, figure.box) : figure.box;
        allScale = std::max(allScale, figure.scale);
    }
    if (all) {
        RegionPixels pixels;
        try {
            KeepElement keep;
            if (!lines.empty())
                keep = [&](ASInt32 type, const ASFixedRect& box) { return !among(lines, type, box); };
            DrawPixels(content, *all, PageScale(allScale, *all, crop), keep, pixels);
        } catch (...) {
            // What cannot be drawn is left out: no figures, no grounds.
            pixels = RegionPixels{};
        }
        if (grounds)
            MeasureGrounds(pixels);
        for (const PageFigure& figure : drawing.figures) {
            PagePicture picture = pixels.Cut(figure.box);
            if (!picture.png.empty())
                mFigures.push_back({figure, std::move(picture)});
        }
        StopIfPressed();
    }
    if (drawing.backdrops.empty())
        return;

    // The backdrop, drawn once too: the page's rules, frames and grounds,
    // not what of a figure reaches into them. The figure has its own
    // picture, which flowing text puts elsewhere.
    const auto outsideFigures = [&](ASInt32 type, const ASFixedRect& box) {
        if ((type != kPDEPath && type != kPDEForm) || decoration(type, box))
            return false;
        const ASFixed slack = ASFixedOne;
        return std::none_of(drawing.figures.begin(), drawing.figures.end(), [&](const PageFigure& f) {
            return box.left >= f.box.left - slack && box.right <= f.box.right + slack &&
                   box.bottom >= f.box.bottom - slack && box.top <= f.box.top + slack;
        });
    };
    ASFixedRect region = drawing.backdrops.front().box;
    double scale = 0;
    for (const PageFigure& backdrop : drawing.backdrops) {
        region = Union(region, backdrop.box);
        scale = std::max(scale, backdrop.scale);
    }
    RegionPixels pixels;
    try {
        DrawPixels(content, region, PageScale(scale, region, crop), outsideFigures, pixels);
    } catch (...) {
        // A backdrop that cannot be drawn is left out.
        return;
    }
    for (const PageFigure& backdrop : drawing.backdrops) {
        PagePicture picture = pixels.Cut(backdrop.box);
        if (!picture.png.empty())
            mBackdrops.push_back({backdrop, std::move(picture)});
    }
}

std::vector<ASFixedRect> CPdf2WordConverter::TakeDecorations(std::vector<DrawnMark>& marks)
{
    std::vector<ASFixedRect> taken;
    std::vector<DrawnMark> kept;
    for (DrawnMark& m : marks) {
        const double left = Points(m.box.left), right = Points(m.box.right);
        const double bottom = Points(m.box.bottom), top = Points(m.box.top);
        const double middle = (top + bottom) / 2;
        // One line along the page's axis, thin.
        bool line = m.kind == DrawnMark::Kind::kRule && right - left > 0 && top - bottom <= kDecorationPoints;
        // The words it runs under or through, and how much of it they cover.
        std::vector<std::pair<CConvWord*, bool>> on;
        double covered = 0;
        for (std::size_t i = 0; line && i < mWords.size(); ++i) {
            CConvWord& w = *mWords[i];
            // Its letters, the space it ends with aside.
            const double wl = Points(w.box.left);
            const double wr = Points(w.box.right) - (EndsWithSpace(w) ? (w.spaceWidth > 0 ? w.spaceWidth : kDefaultSpaceWidth) *
                                                                            Points(w.size) / 1000
                                                                      : 0);
            const double overlap = std::min(wr, right) - std::max(wl, left);
            if (overlap <= 0.5 * (wr - wl))
                continue;
            const double base = Baseline(w);
            const double em = LetterSize(w);
            if (middle >= base - kUnderlineReachEms * em && middle <= base + kUnderlineRiseEms * em)
                on.emplace_back(&w, false);
            else if (middle >= base + kStrikeLowEms * em && middle <= base + kStrikeHighEms * em)
                on.emplace_back(&w, true);
            else
                continue;
            covered += overlap;
        }
        // A rule longer than its words (a field's line, a row's rule) stays
        // the page's, the spaces between the words aside.
        double spaces = 0;
        for (const auto& [w, strike] : on)
            spaces += kDecorationSpaceEms * LetterSize(*w);
        if (on.empty() || covered + spaces < kDecorationCover * (right - left)) {
            kept.push_back(std::move(m));
            continue;
        }
        for (auto& [w, strike] : on)
            (strike ? w->strike : w->underline) = true;
        taken.push_back(m.box);
    }
    marks = std::move(kept);
    return taken;
}

void CPdf2WordConverter::ColourInks(const std::vector<TextInk>& inks)
{
    // One drawing per colour: a form in a spot colour shows a few.
    std::vector<std::pair<const TextInk*, std::array<double, 3>>> drawn;
    // A word takes one ink, the first whose run holds it.
    std::vector<bool> inked(mWords.size(), false);
    for (const TextInk& ink : inks) {
        std::array<double, 3> rgb{};
        if (!ink.device) {
            const auto same = std::find_if(drawn.begin(), drawn.end(), [&](const auto& d) {
                return d.first->fill.space == ink.fill.space &&
                       d.first->fill.value.deviceNColors == ink.fill.value.deviceNColors &&
                       std::equal(std::begin(ink.fill.value.color), std::end(ink.fill.value.color),
                                  std::begin(d.first->fill.value.color));
            });
            if (same != drawn.end()) {
                rgb = same->second;
            } else {
                try {
                    if (!DrawnColour(ink.fill, rgb.data()))
                        continue;
                } catch (...) {
                    continue;
                }
                drawn.emplace_back(&ink, rgb);
            }
        }
        for (std::size_t i = 0; i < mWords.size(); ++i) {
            CConvWord& w = *mWords[i];
            const ASFixedRect& b = ContentBox(w);
            if (inked[i] || !Inside(ink.box, MiddleX(b), MiddleY(b)))
                continue;
            inked[i] = true;
            if (ink.device)
                rgb = {w.red / 65535.0, w.green / 65535.0, w.blue / 65535.0};
            // See-through text shows its colour over the page's white.
            const auto shown = [&](double v) { return ink.opacity * v + (1 - ink.opacity); };
            w.red = Component(shown(rgb[0]));
            w.green = Component(shown(rgb[1]));
            w.blue = Component(shown(rgb[2]));
        }
    }
}

bool CPdf2WordConverter::DrawnUnderWords(const std::vector<DrawnMark>& marks) const
{
    return std::any_of(marks.begin(), marks.end(), [&](const DrawnMark& m) {
        return !m.paper && std::any_of(mWords.begin(), mWords.end(),
                                       [&](const std::unique_ptr<CConvWord>& w) { return Meet(m.box, ContentBox(*w)); });
    });
}

void CPdf2WordConverter::MeasureGrounds(const RegionPixels& grounds)
{
    for (const auto& w : mWords) {
        double rgb[3];
        if (!grounds.MeanOverWhite(ContentBox(*w), rgb))
            continue;
        if (rgb[0] >= kPaperLightness && rgb[1] >= kPaperLightness && rgb[2] >= kPaperLightness)
            continue;
        w->hasGround = true;
        w->groundRed = Component(rgb[0]);
        w->groundGreen = Component(rgb[1]);
        w->groundBlue = Component(rgb[2]);
    }
}

PageRect CPdf2WordConverter::FigureRect(const PageFigure& figure) const
{
    const ASFixedRect b = RotateWordBox(figure.box, mRotation, mCropBox);
    return {Round(static_cast<ASInt64>(b.left) - mCropBox.left), Round(static_cast<ASInt64>(mCropBox.top) - b.top),
            Round(static_cast<ASInt64>(b.right) - mCropBox.left),
            Round(static_cast<ASInt64>(mCropBox.top) - b.bottom)};
}

namespace {

// A picture's bytes in a file of the temporary folder for the builder, which
// reads it at once; removed on the way out.
class TempPicture {
public:
    explicit TempPicture(const std::string& png)
    {
        static unsigned counter = 0;
        const std::string folder = vq::sys::TempDir();
        if (folder.empty())
            return;
        path_ = folder + "pdf2word-" + std::to_string(++counter) + ".png";
        std::ofstream out(path_, std::ios::binary | std::ios::trunc);
        out.write(png.data(), static_cast<std::streamsize>(png.size()));
        if (!out)
            path_.clear();
    }
    ~TempPicture()
    {
        if (!path_.empty())
            std::remove(path_.c_str());
    }
    TempPicture(const TempPicture&) = delete;
    TempPicture& operator=(const TempPicture&) = delete;
    // Empty when the file could not be written.
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

}  // namespace

void CPdf2WordConverter::PlacePicture(const PageFigure& figure, const PagePicture& picture)
{
    const ASFixedRect& box = figure.box;
    // Where the page shows the figure, as the text boxes are placed: from
    // the crop box's top-left corner.
    const float left = static_cast<float>(Points(static_cast<ASInt64>(box.left) - mCropBox.left));
    const float top = static_cast<float>(Points(static_cast<ASInt64>(mCropBox.top) - box.top));
    const float width = static_cast<float>(Points(static_cast<ASInt64>(box.right) - box.left));
    const float height = static_cast<float>(Points(static_cast<ASInt64>(box.top) - box.bottom));
    const TempPicture file(picture.png);
    if (!file.Path().empty())
        mBuilder.InsertPicture(file.Path(), left, top, width, height);
}

void CPdf2WordConverter::TypeFigure(std::size_t index, bool firstOnPage)
{
    const PageFigure& figure = mFigures[index].figure;
    const PageRect r = FigureRect(figure);
    const ASFixedRect upright = RotateWordBox(figure.box, mRotation, mCropBox);
    if (!firstOnPage)
        mBuilder.TypeParagraphs(1);
    // The room above it: from what was typed last, or from the top margin.
    const double above = mBottomBefore ? Points(static_cast<ASInt64>(*mBottomBefore) - upright.top)
                                       : static_cast<double>(r.top - mMargins.top);
    SetSpaceBefore(static_cast<float>(std::max(0.0, std::round(above * 10) / 10)));
    mBuilder.SetLeftIndent(static_cast<float>(r.left - mMargins.left));
    SetFirstLineIndent(0);
    SetJustified(false);
    mBuilder.ClearTabStops();
    const TempPicture file(mFigures[index].picture.png);
    // The picture is drawn as the page's content has it, unturned.
    if (!file.Path().empty())
        mBuilder.InsertInlinePicture(file.Path(),
                                     static_cast<float>(Points(static_cast<ASInt64>(figure.box.right) - figure.box.left)),
                                     static_cast<float>(Points(static_cast<ASInt64>(figure.box.top) - figure.box.bottom)));
    mBottomBefore = upright.bottom;
    mPrevious = nullptr;
}

}  // namespace v5pdf2word
