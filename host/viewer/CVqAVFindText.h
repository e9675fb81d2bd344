#pragma once
// The find bar's search, without windows: it walks the pages of the active
// document from the page in view, through each page's text (a phrase is
// found across words and lines, and across a word hyphenated at a line's
// end), optionally the comments of each page and then the bookmark titles,
// in either direction, and shows each hit (the words selected and
// highlighted, the comment focused, the bookmark shown). One search state serves the whole program and goes on
// from the last hit while the text, the options, the document and the page
// stay the same. Text is UTF-8 throughout, so words in any script are found.

#include <set>
#include <string>
#include <string_view>

#include "Libraries/PageText/PageText.h"
#include "core/hft/VqTypes.h"

class CVqAVApp;
class CVqAVCommandTable;
class CVqAVDoc;

// Commands of the find bar.
enum AVFindCommand : ASInt32 {
    kCmdFindBox = 33074,
    kCmdFindOptions = 33075,
    kCmdFindPrevious = 33076,
    kCmdFindNext = 33077,
    kCmdFindHide = 33078,
    kCmdFindIncludeBookmarks = 33086,
    kCmdFindWholeWords = 33087,
    kCmdFindCaseSensitive = 33088,
    kCmdFindNothing = 33089,
    kCmdFindIncludeComments = 33090,
    kCmdFind = 33091,
};

struct AVFindOptions {
    bool wholeWords = false;
    bool caseSensitive = false;
    bool bookmarks = false;
    bool comments = false;
    bool operator==(const AVFindOptions&) const = default;
};

// Lower case for comparing without regard to case: ASCII, Latin-1, Latin
// Extended-A, Greek (final sigma as sigma) and Cyrillic.
std::string FoldCase(std::string_view utf8);
// Whether a candidate text (a comment, a title) matches the find text:
// both trimmed, white space runs as one space; without case sensitivity
// both folded; whole words must be equal, otherwise the find text must
// occur in it. prepared is the find text as PrepareFindText gives it.
bool FindTextMatches(std::string_view candidate, std::string_view prepared, const AVFindOptions& options);
// The find text as FindTextMatches and the page text's search take it.
std::string PrepareFindText(std::string_view text, const AVFindOptions& options);

class CVqAVFindText {
public:
    // Preference section and keys of the options.
    static constexpr const char* kSection = "kFindText";
    static constexpr const char* kWholeWords = "kFindTextWholeWords";
    static constexpr const char* kCaseSensitive = "kFindTextCaseSensitive";
    static constexpr const char* kIncludeBookmarks = "kFindTextIncludeBookmarks";
    static constexpr const char* kIncludeComments = "kFindTextIncludeComments";

    explicit CVqAVFindText(CVqAVApp& app) : mApp(app) {}
    ~CVqAVFindText();
    CVqAVFindText(const CVqAVFindText&) = delete;
    CVqAVFindText& operator=(const CVqAVFindText&) = delete;

    void BindCommands(CVqAVCommandTable& table);
    // The drawing procedure that highlights the word found, registered at
    // start-up and taken back at exit.
    void RegisterDrawing(bool doRegister);

    AVFindOptions ReadOptions();
    // Find Next (forward) and Find Previous with the find box's text: an
    // empty text does nothing; when nothing more is found the view goes back
    // to the page the run began on, the end-of-search message shows and the
    // state is reset.
    void RunSearch(bool forward);
    void RunSearch(const std::string& text, bool forward);
    // One search step: true when a hit was shown.
    bool Search(const std::string& text, bool forward);
    // Drops the run (the page, its words, the word finder, the hit).
    void Reset();

    // What the last hit was, for the tests and the highlight.
    enum class HitKind { None, Word, Comment, Bookmark };
    struct Hit {
        HitKind kind = HitKind::None;
        ASInt32 page = -1;
        ASInt32 index = -1;  // the first word's or the annotation's
        std::string text;    // as found, UTF-8
    };
    const Hit& LastHit() const { return mHit; }
    ASInt32 StartPage() const { return mStartPage; }
    ASInt32 CurrentPage() const { return mCurPage; }
    bool Searching() const { return mFinder != nullptr; }
    // The document the run searches, null between runs.
    AVDoc SearchedDocument() const { return mDoc; }
    // The word found, while the find engine keeps it highlighted itself.
    PDTextSelect HitSelection() const { return mHitSelect; }

private:
    bool StartRun(CVqAVDoc& doc, const std::string& text, const AVFindOptions& options, ASInt32 page);
    bool TakePage(ASInt32 page);
    void ReleasePage();
    bool SearchPages(bool forward);
    bool SearchWords(bool forward);
    bool SearchComments(bool forward);
    bool SearchBookmarks(bool forward);
    bool BookmarkInProgress() const;
    // Selects and shows a match on the current page: its words, and of the
    // first and last of them only what it covers.
    void ShowMatch(const vq::pagetext::PageText::Match& match);
    void ShowComment(PDAnnot annot, ASInt32 index);
    void SetHitSelection(PDTextSelect select);
    void SetProgressText(const std::string& text);
    void SetProgressValue(ASInt32 value);
    void RepaintHit();
    CVqAVDoc* SearchedDoc() const;
    static void DrawHit(AVPageView view, AVDevRect* update, void* clientData);

    CVqAVApp& mApp;
    AVDoc mDoc = nullptr;
    ASInt32 mPageCount = 0;
    PDWordFinder mFinder = nullptr;
    ASInt32 mStartPage = -1;
    ASInt32 mCurPage = -1;
    PDPage mPage = nullptr;
    PDWord* mWords = nullptr;
    ASInt32 mWordCount = 0;
    bool mWordListHeld = false;
    static constexpr ASInt32 kNone = -0x7fffffff;
    ASInt32 mLastWord = kNone;
    ASInt32 mAnnotCount = 0;
    ASInt32 mLastAnnot = -1;
    CosObj mLastBookmark{};
    std::string mText;
    std::string mPrepared;
    AVFindOptions mOptions;
    bool mFound = false;
    Hit mHit;
    // The word found when no "Text" selection server takes it: the engine
    // owns it and draws it over the page.
    PDTextSelect mHitSelect = nullptr;
    // The hit handed to the document's text selection server, which owns
    // and draws it; taken away again with the hit while it is still there.
    void* mServedSelect = nullptr;
    // The current page's words as running text.
    vq::pagetext::PageText mPageText;
    bool mDrawingRegistered = false;
};
