#pragma once
// The conversion engine: rebuilds a PDF document as a Word document page by
// page. For each page it reads the words, cuts them into blocks of text
// (columns, headings, captions, footnotes) in reading order, groups each
// block's words in lines and its lines in paragraphs, gives the Word page
// the PDF page's size and margins, draws the page's figures (its pictures
// and drawings apart from the text) as pictures, and types each block
// either as flowing paragraphs (blank lines, exact spacing, indents, tab
// stops), each figure a picture in line where it stands in the reading
// order, its labels after it, or as one text box at the block's place over
// the figures, which lie behind the text; pages are separated by next-page
// sections. Progress shows on the
// host's status bar and in a window with Stop; waiting events are handled
// between steps, with the program's other windows taking no input while a
// conversion runs.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Libraries/ZURid/Utilities/pdf/CBPProgress.h"
#include "core/hft/VqTypes.h"
#include "plugins/Shared/ProgressWindow.h"
#include "plugins/V5PDF2Word/ConvWord.h"
#include "plugins/V5PDF2Word/PageFigures.h"
#include "plugins/V5PDF2Word/PageLayout.h"
#include "plugins/V5PDF2Word/PagePicture.h"
#include "plugins/V5PDF2Word/WordDocBuilder.h"

namespace v5pdf2word {

// Four whole points: left, top, right, bottom.
struct PageRect {
    ASInt32 left = 0;
    ASInt32 top = 0;
    ASInt32 right = 0;
    ASInt32 bottom = 0;
    bool operator==(const PageRect&) const = default;
};

// A line of exact height has its baseline this share of the height from
// its top (as Word and LibreOffice set it), so the line above it ends the
// rest below its own baseline.
inline constexpr double kBaselineShare = 0.8;
// A line alone in its paragraph is this many times its size high, and no
// line is made lower than kMinLineEms of its size.
inline constexpr double kSingleLineEms = 1.15;
inline constexpr double kMinLineEms = 0.8;
// A line this little (points) closer than its height is left at it.
inline constexpr double kLineSlack = 0.25;

// An underline or a strike-out is a line this thin at most (points, with
// its stroke), from kUnderlineReachEms of the size under a word's baseline
// to kUnderlineRiseEms over it, or through its small letters; its words
// cover kDecorationCover of it, the spaces between them (kDecorationSpaceEms
// of the size each) aside.
inline constexpr double kDecorationPoints = 2.5;
inline constexpr double kUnderlineReachEms = 0.35;
inline constexpr double kUnderlineRiseEms = 0.05;
inline constexpr double kStrikeLowEms = 0.15;
inline constexpr double kStrikeHighEms = 0.5;
inline constexpr double kDecorationCover = 0.85;
inline constexpr double kDecorationSpaceEms = 0.4;

// Text margins start here, and never exceed it.
inline constexpr ASInt32 kMaxMargin = 70;

// Pixels per point of a page's drawing of region: wanted, but never more
// pixels than the crop box holds at kDrawingScale, so that what a page's
// figures and backdrop cost is what drawing the page once costs.
double PageScale(double wanted, const ASFixedRect& region, const ASFixedRect& crop);

class CPdf2WordConverter {
public:
    // The document is written as .docx when backend is null.
    explicit CPdf2WordConverter(std::unique_ptr<WordBackend> backend = nullptr);
    ~CPdf2WordConverter();
    CPdf2WordConverter(const CPdf2WordConverter&) = delete;
    CPdf2WordConverter& operator=(const CPdf2WordConverter&) = delete;

    void SetOptions(bool useWordTextBox, bool includeImages, bool retainSizeAndMargins, bool supportUnicode,
                    bool openInWord);
    // The whole conversion of every page (pageIndex -1) or of one, saved to
    // outputPath. A page that cannot be read or written is left out and the
    // rest go on; Stop ends the pages and saves those converted. False when
    // it could not start (no document, no Word document, or another
    // conversion still running), or when a page was left out (an error
    // while it was converted, or none of the page's words reached the
    // document); a failure the user should know of shows why, naming every
    // page left out.
    bool Run(PDDoc doc, ASInt32 pageIndex, const char* outputPath);

    // What runs between steps to keep the program's windows painted where
    // there is no progress window; by default the GUI layer's pump.
    void SetPump(std::function<void()> pump) { mPump = std::move(pump); }
    // Makes the progress window with Stop of a run (null: none); by default
    // the plug-ins' shared window over the main frame.
    using ProgressWindowMaker = std::function<std::unique_ptr<plugshell::StopProgress>()>;
    void SetProgressWindow(ProgressWindowMaker maker) { mWindowMaker = std::move(maker); }

    // The page model, one page at a time.
    void SetDocument(PDDoc doc)
    {
        mDoc = doc;
        mFontMatches.clear();
    }
    bool CreateWordFinder();
    void DestroyWordFinder();
    // Acquires the page and reads its rotation; ClosePage releases it.
    void OpenPage(ASInt32 pageIndex);
    void ClosePage();
    // The page's words set as SetPageWords sets them, with no figures.
    bool ReadPageWords(ASInt32 pageIndex);
    // The page's words (in the finder's order, boxes already upright) cut
    // into blocks in reading order, the labels inside a figure (its box
    // upright as the words') apart from the text beside it, each block's
    // words in reading order grouped in lines and its lines in paragraphs,
    // with the text margins, for the crop box set.
    void SetPageWords(std::vector<std::unique_ptr<CConvWord>> words, const std::vector<ASFixedRect>& figures = {});
    void SetCropBox(const ASFixedRect& crop) { mCropBox = crop; }
    // Types the lines of the current page into the document.
    void TypeLines();
    void ReleaseWordList(ASInt32 pageIndex);
    void FreeWords() { mWords.clear(); }
    void FreeLines()
    {
        mLines.clear();
        mBlocks.clear();
    }
    // A line's box in whole points from the crop box's top-left corner.
    PageRect GetLineBox(const ConvLine& line) const;
    // The box around a block's lines, the same way.
    PageRect GetBlockBox(const ConvBlock& block) const;
    static bool IsSameStyle(const CConvWord* a, const CConvWord* b);
    // A word's box moved into the upright page of that rotation.
    static ASFixedRect RotateWordBox(const ASFixedRect& box, ASInt16 rotation, const ASFixedRect& crop);
    static ASFixedRect TransposeBox(const ASFixedRect& box) { return {box.bottom, box.right, box.top, box.left}; }

    const std::vector<std::unique_ptr<CConvWord>>& Words() const { return mWords; }
    const std::vector<ConvLine>& Lines() const { return mLines; }
    const std::vector<ConvBlock>& Blocks() const { return mBlocks; }
    const PageRect& Margins() const { return mMargins; }
    const PageRect& PageRectangle() const { return mPageRect; }
    const ASFixedRect& CropBox() const { return mCropBox; }
    CWordDocBuilder& Builder() { return mBuilder; }

    // Whether a conversion is running in this process.
    static bool IsRunning();

private:
    // Stop pressed while a page was read: the page is left out.
    struct StopRequest {};

    bool Start(PDDoc doc);
    void NewPage();
    // Saves the document and shows it; false when it could not be saved.
    bool Finish(const char* path);
    void ConvertPage(ASInt32 pageIndex);
    // The words of the page in the finder's order, boxes upright, with the
    // crop box and page rectangle read.
    std::vector<std::unique_ptr<CConvWord>> FindPageWords(ASInt32 pageIndex);
    void FlushText();
    // Types lines[first..last], one paragraph, of a block whose box is box.
    void TypeParagraph(ASInt32 first, ASInt32 last, const ConvBlock& block, const PageRect& box, bool firstInStory);
    // The right edge a text box around blocks[index] may widen to: short of
    // the next block on its right, within the page.
    ASInt32 RoomRight(std::size_t index, const std::vector<PageRect>& boxes) const;
    // A line's baseline, points down from the crop box's top.
    double BaselineFromTop(ASInt32 line) const;
    // The exact height of the lines of lines[first..last], one paragraph:
    // their spacing on the page, or a single line's for its size.
    double LineHeight(ASInt32 first, ASInt32 last) const;
    void SetSpaceBefore(float points);
    void SetFirstLineIndent(float points);
    void SetRightIndent(float points);
    void SetJustified(bool justified);
    // What the page draws apart from its text: its figures and backdrop
    // drawn into mFigures and mBackdrops (with images on), the colour of
    // words the word finder cannot read (a separation, an ICC-based or
    // indexed colour), and what lies behind each word where the document
    // would not show it.
    void ConvertDrawing();
    void ColourInks(const std::vector<TextInk>& inks);
    // The lines among marks that run under words (an underline) or through
    // them (a strike-out), as the words' own: the words are marked, the
    // lines taken out of marks and their boxes answered.
    std::vector<ASFixedRect> TakeDecorations(std::vector<DrawnMark>& marks);
    // Whether anything but the page's white is drawn under a word.
    bool DrawnUnderWords(const std::vector<DrawnMark>& marks) const;
    // The ground under each word, read from the page's drawing.
    void MeasureGrounds(const RegionPixels& grounds);
    // Grounds the document shows only as the words' own shading: flowing
    // text does not stand where the page's drawing is, and without images
    // nothing of it is drawn.
    bool ShadesGrounds() const { return !mUseWordTextBox || !mIncludeImages; }
    // A picture into the document behind the text at its place.
    void PlacePicture(const PageFigure& figure, const PagePicture& picture);
    void TypeFigure(std::size_t index, bool firstOnPage);
    void TypeBlock(std::size_t index, const std::vector<PageRect>& boxes, bool& firstOnPage);
    // A figure's box as the words' boxes are kept (upright), in whole points
    // from the crop box's top-left corner.
    PageRect FigureRect(const PageFigure& figure) const;
    void UpdateMargins(const ASFixedRect& box, bool first);
    void ClampMargins();
    void ShowPageText();
    // A text on the status bar and in the progress window.
    void ShowText(const char* text);
    void ShowPagesDone(ASInt32 done);
    void PumpMessages();
    // Handles the waiting events and answers whether Stop was pressed.
    bool StopPressed();
    // Raises StopRequest when Stop was pressed.
    void StopIfPressed();

    CBPProgress mProgress;
    std::string mPending;
    CWordDocBuilder mBuilder;
    std::function<void()> mPump;
    ProgressWindowMaker mWindowMaker;
    std::unique_ptr<plugshell::StopProgress> mWindow;
    bool mStopped = false;

    PDDoc mDoc = nullptr;
    PDPage mPage = nullptr;
    ASInt32 mPageIndex = 0;
    ASInt16 mRotation = 0;
    PDWordFinder mFinder = nullptr;
    FontMatches mFontMatches;  // of the document being converted
    std::vector<std::unique_ptr<CConvWord>> mWords;
    std::vector<ConvLine> mLines;
    std::vector<ConvBlock> mBlocks;
    ASFixedRect mCropBox{};
    ASFixedRect mMediaBox{};
    PageRect mPageRect;
    PageRect mMargins;

    bool mUseWordTextBox = true;
    bool mIncludeImages = true;
    bool mRetainSizeAndMargins = true;
    bool mSupportUnicode = false;
    bool mOpenInWord = true;
    std::string mOutputPath;
    // The page's figures and their pictures.
    struct FigurePicture {
        PageFigure figure;
        PagePicture picture;
    };
    std::vector<FigurePicture> mFigures;
    // The rules, frames and grounds outside the figures, drawn behind the
    // text in both layouts.
    std::vector<FigurePicture> mBackdrops;
    // While typing a page: the last word typed, the bottom (upright page
    // space) of what was typed last, and the paragraph format the next
    // paragraph takes over from the one before it.
    const CConvWord* mPrevious = nullptr;
    std::optional<ASFixed> mBottomBefore;
    float mSpaceBefore = 0;
    float mFirstLineIndent = 0;
    float mRightIndent = 0;
    bool mJustified = false;
    // The right edge of the text box being filled, points from the crop
    // box's left edge.
    ASInt32 mBoxRight = 0;
    // Where the last line written into the text box ends, points down from
    // the crop box's top, as the document sets lines of exact height.
    double mWrittenEnd = 0;
    // Characters (other than blanks) the builder took on the current page.
    std::size_t mTyped = 0;
    // Pages that went into the document, and those left out, in order.
    ASInt32 mPagesWritten = 0;
    std::vector<ASInt32> mLostPages;
};

}  // namespace v5pdf2word
