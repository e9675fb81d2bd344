/*
 * Runs the find bar's search as a state machine that keeps its place between calls. RunSearch
 * wraps Search in progress reporting and the end-of-search message; Search either goes on with the
 * current run or has StartRun begin a new one, then tries pages, and bookmark titles after them.
 * The run holds one page at a time with its word list, so TakePage and ReleasePage must alternate,
 * and Reset takes everything down in a fixed order. A word hit goes to the document's text
 * selection server when there is one, otherwise it is kept here and painted by DrawHit.
 * BindCommands ties the find commands and the option toggles to all this.
 */
#include "host/viewer/CVqAVFindText.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "core/hft/VqBookmarkServices.h"
#include "core/hft/VqHFTCall.h"
#include "Libraries/PageText/PageText.h"
#include "host/app/CVqAVApp.h"
#include "host/app/CVqAVDoc.h"
#include "host/app/VqAVStrings.h"
#include "host/viewer/CVqAVPageView.h"
#include "host/viewer/CVqAVStatusBar.h"
#include "platform/sys/VqSysPdfText.h"
#include "platform/sys/VqSysText.h"
#include "host/app/VqAVAtom.h"

using namespace vq::hft;

namespace {


// Outline trees come from files: a walk that meets a bookmark twice, or
// goes on past this many steps, stops.
constexpr std::size_t kMaxBookmarkSteps = 1000000;

// The document's outline root, or the null object when it has none: asking
// the core for the root of a document without one would make it, and a
// search must leave the document as it was.
CosObj ExistingBookmarkRoot(PDDoc doc)
{
    const CosObj catalog = VqCosDocGetRoot(VqPDDocGetCosDoc(doc));
    if (VqCosObjGetType(VqCosDictGet(catalog, VqASAtomFromString("Outlines"))) != CosDict)
        return CosObj{};
    return VqPDDocGetBookmarkRoot(doc);
}

using vq::pagetext::TrimSpaces;

using vq::host::Atom;

// An object whose type cannot be read counts as null, so a walk over a damaged outline ends there
// instead of throwing.
bool IsNullObj(CosObj obj)
{
    try {
        return VqCosObjGetType(obj) == CosNull;
    } catch (...) {
        return true;
    }
}

// The UTF-8 text of a string entry of a dictionary; empty when absent.
std::string StringEntry(CosObj dict, const char* key)
{
    const CosObj value = VqCosDictGet(dict, Atom(key));
    if (VqCosObjGetType(value) != CosString)
        return {};
    // The length comes from the core and not from a terminator, as the string may hold zero bytes.
    // A null pointer or a negative length gives an empty text.
    ASInt32 length = 0;
    const char* bytes = VqCosStringValue(value, &length);
    return vq::sys::PdfTextToUtf8(std::string_view(bytes ? bytes : "", bytes ? std::max(length, 0) : 0));
}

}  // namespace

std::string FoldCase(std::string_view utf8) { return vq::sys::FoldCase(utf8); }

std::string PrepareFindText(std::string_view text, const AVFindOptions& options)
{
    return vq::pagetext::PrepareFindText(text, options.caseSensitive);
}

bool FindTextMatches(std::string_view candidate, std::string_view prepared, const AVFindOptions& options)
{
    // An empty find text would otherwise occur in every candidate, since find gives position 0 for
    // it.
    if (candidate.empty() || prepared.empty())
        return false;
    const std::string text = vq::pagetext::PrepareFindText(candidate, options.caseSensitive);
    // Whole words here compares the entire candidate, not single words in it: with "one" prepared,
    // the title "Chapter One" matches without the option (case ignored) but not with it.
    return options.wholeWords ? text == prepared : text.find(prepared) != std::string::npos;
}

CVqAVFindText::~CVqAVFindText()
{
    Reset();
    RegisterDrawing(false);
}

// The flag makes repeated calls harmless. The registry keeps this object as client data, so the
// procedure must be taken back before the object goes, which the destructor sees to.
void CVqAVFindText::RegisterDrawing(bool doRegister)
{
    // The cast hides the signature from the compiler: a change to the parameters of DrawHit would
    // not be caught here.
    auto proc = reinterpret_cast<AVRecordProc>(&CVqAVFindText::DrawHit);
    if (doRegister && !mDrawingRegistered) {
        mApp.Registries().RegisterViewProc(CVqAVRegistries::ViewProcKind::Drawing, proc, this);
        mDrawingRegistered = true;
    } else if (!doRegister && mDrawingRegistered) {
        mApp.Registries().UnregisterViewProc(CVqAVRegistries::ViewProcKind::Drawing, proc);
        mDrawingRegistered = false;
    }
}

// Draws only a hit kept in mHitSelect; one handed to a selection server leaves that null, so it is
// not painted twice. Views of other documents are passed over by comparing handles.
void CVqAVFindText::DrawHit(AVPageView handle, AVDevRect*, void* clientData)
{
    auto* self = static_cast<CVqAVFindText*>(clientData);
    CVqAVPageView* view = CVqAVPageView::Find(handle);
    if (!self || !view || !self->mHitSelect || view->Document().Handle() != self->mDoc)
        return;
    if (self->mHit.page < 0 || self->mHit.page >= view->PageCount())
        return;
    // The highlight is drawn on the hit's page whatever page the pointer is
    // over.
    const ASInt32 previous = view->SetPageNum(self->mHit.page);
    // A failure is swallowed here so that the page number set above is put back in either case.
    try {
        view->HighlightText(self->mHitSelect);
    } catch (...) {
    }
    view->SetPageNum(previous);
}

// Read anew at each search, so a toggled option shows up as a difference from mOptions and starts
// a new run. Without the preference section all options are off.
AVFindOptions CVqAVFindText::ReadOptions()
{
    AVFindOptions o;
    const ASCab cab = mApp.Preferences().GetSection(kSection);
    if (!cab)
        return o;
    o.wholeWords = VqASCabGetBool(cab, kWholeWords, 0) != 0;
    o.caseSensitive = VqASCabGetBool(cab, kCaseSensitive, 0) != 0;
    o.bookmarks = VqASCabGetBool(cab, kIncludeBookmarks, 0) != 0;
    o.comments = VqASCabGetBool(cab, kIncludeComments, 0) != 0;
    return o;
}

// The document is looked up by its handle each time and no pointer to it is kept; callers must
// expect null when it is not found.
CVqAVDoc* CVqAVFindText::SearchedDoc() const { return mDoc ? mApp.DocTemplate().Find(mDoc) : nullptr; }

// Releases by mCurPage, so it must run before mCurPage moves on and before the finder is
// destroyed. It can be called with nothing held, and the fields are cleared even when a release
// throws.
void CVqAVFindText::ReleasePage()
{
    if (mWordListHeld && mFinder) {
        try {
            VqPDWordFinderReleaseWordList(mFinder, mCurPage);
        } catch (...) {
        }
    }
    mWordListHeld = false;
    mWords = nullptr;
    mWordCount = 0;
    if (mPage) {
        try {
            VqPDPageRelease(mPage);
        } catch (...) {
        }
        mPage = nullptr;
    }
}

// Replaces the hit on show and takes over select: it goes either to the text selection server or
// into mHitSelect, which is destroyed here on the next call. Callers must not use select
// afterwards. Null only takes the old hit away.
void CVqAVFindText::SetHitSelection(PDTextSelect select)
{
    CVqAVDoc* doc = SearchedDoc();
    if (mHitSelect) {
        RepaintHit();
        try {
            VqPDTextSelectDestroy(mHitSelect);
        } catch (...) {
        }
        mHitSelect = nullptr;
    }
    // The atom is asked for only where a selection is at stake: a finder
    // reset as the program ends (a second start handing its files over)
    // outlives the core's tables.
    if (void* served = std::exchange(mServedSelect, nullptr); served && doc && !select) {
        // The last hit still selected goes, whatever the new search finds;
        // a selection the person made since stays.
        if (doc->GetSelection() == served && doc->GetSelectionType() == Atom("Text"))
            doc->ClearSelection(1);
    }
    // With a new selection at hand the old served one was only forgotten above, not cleared,
    // because the new one is set next.
    if (!select)
        return;
    const ASAtom text = Atom("Text");
    if (doc && mApp.Registries().GetSelectionServerByType(text)) {
        // The selection server owns the selection from here on and draws it.
        if (doc->SetSelection(text, select, 1))
            mServedSelect = select;
        return;
    }
    mHitSelect = select;
    RepaintHit();
}

// Invalidates the whole client area and not just the hit's rectangle, so the old and the new
// highlight are both covered. Does nothing without a view or window.
void CVqAVFindText::RepaintHit()
{
    CVqAVDoc* doc = SearchedDoc();
    CVqAVPageView* view = doc ? doc->GetPageView() : nullptr;
    if (!view || !view->Window())
        return;
    const AVDevSize size = view->Window()->ClientSize();
    view->Window()->Invalidate({AVDevRect{0, 0, size.cx, size.cy}});
}

// The order matters: SetHitSelection finds the document through mDoc, and ReleasePage needs
// mFinder and mCurPage, so these are cleared only afterwards. The text and options stay, but the
// null mDoc makes the next Search start a new run.
void CVqAVFindText::Reset()
{
    SetHitSelection(nullptr);
    ReleasePage();
    if (mFinder) {
        try {
            VqPDWordFinderDestroy(mFinder);
        } catch (...) {
        }
        mFinder = nullptr;
    }
    mDoc = nullptr;
    mPageCount = 0;
    mStartPage = -1;
    mFound = false;
    mLastBookmark = CosObj{};
    mCurPage = -1;
    mLastWord = kNone;
    mAnnotCount = 0;
    mLastAnnot = -1;
    mHit = Hit{};
}

// The page before must have been released, as mPage and the word list are overwritten. On failure,
// what was already acquired stays in the fields for ReleasePage to give back.
bool CVqAVFindText::TakePage(ASInt32 page)
{
    CVqAVDoc* doc = SearchedDoc();
    if (!doc || !mFinder)
        return false;
    mCurPage = page;
    mLastWord = kNone;
    mLastAnnot = -1;
    try {
        mPage = VqPDDocAcquirePage(doc->GetPDDoc(), page);
        mWordCount = VqPDWordFinderAcquireWordList(mFinder, page, nullptr, &mWords, nullptr, &mWordCount);
        // Set only once the call above has returned, so a throw there does not lead to releasing a
        // list that was never acquired.
        mWordListHeld = true;
        if (mWordCount < 0 || !mWords)
            mWordCount = 0;
        // Built with the same case setting as mPrepared, as the two are compared directly.
        mPageText.Build(mWords, mWordCount, mOptions.caseSensitive);
        mAnnotCount = VqPDPageGetNumAnnots(mPage);
    } catch (...) {
        return false;
    }
    return true;
}

// May fail with mDoc already set but no finder; Search tests for the missing finder and so starts
// afresh next time.
bool CVqAVFindText::StartRun(CVqAVDoc& doc, const std::string& text, const AVFindOptions& options, ASInt32 page)
{
    Reset();
    mText = text;
    mOptions = options;
    mPrepared = PrepareFindText(text, options);
    try {
        mDoc = doc.Handle();
        mPageCount = VqPDDocGetNumPages(doc.GetPDDoc());
        // The root stands for "no bookmark hit yet": BookmarkInProgress turns true once
        // mLastBookmark has moved off it.
        mLastBookmark = ExistingBookmarkRoot(doc.GetPDDoc());
        if (mPageCount <= 0)
            return false;
        // Page indices count from 0: in a document of 5 pages a start page of 7 becomes 4.
        mStartPage = std::clamp(page, 0, mPageCount - 1);
        // The UTF-16 finder: words keep every script, where the byte finder
        // knows only one code page.
        mFinder = VqPDDocCreateWordFinderUCS(doc.GetPDDoc(), 0, 2, nullptr);
    } catch (...) {
        return false;
    }
    return mFinder && TakePage(mStartPage);
}

bool CVqAVFindText::BookmarkInProgress() const
{
    if (!mOptions.bookmarks || IsNullObj(mLastBookmark) || !mDoc)
        return false;
    try {
        CVqAVDoc* doc = SearchedDoc();
        return doc && !VqPDBookmarkEqual(mLastBookmark, ExistingBookmarkRoot(doc->GetPDDoc()));
    } catch (...) {
        return false;
    }
}

bool CVqAVFindText::Search(const std::string& text, bool forward)
{
    CVqAVDoc* doc = mApp.ActiveDocument();
    CVqAVPageView* view = doc ? doc->GetPageView() : nullptr;
    if (!doc || !view)
        return false;
    const AVFindOptions options = ReadOptions();
    const ASInt32 p = std::max(view->GetPageNum(), 0);
    // During the bookmark walk the page in view plays no part, so a page change then does not
    // throw the walk back to the pages.
    const bool inBookmarks = doc->Handle() == mDoc && mFinder && options == mOptions && BookmarkInProgress();
    // Turning to another page by hand restarts the search there: after a hit on page 4, Find Next
    // with page 9 in view begins a new run whose start page is 9.
    const bool newRun = doc->Handle() != mDoc || !mFinder || (!inBookmarks && p != mCurPage) || text != mText ||
                        !(options == mOptions);
    if (newRun && !StartRun(*doc, text, options, p))
        return false;
    // Once a bookmark was hit the pages are done with for this run, in both directions; Find
    // Previous then moves back among the bookmarks only.
    if (!BookmarkInProgress() && SearchPages(forward)) {
        mFound = true;
        return true;
    }
    if (mOptions.bookmarks) {
        SetProgressText(AVLoadString(kAVStrSearchingBookmarks));
        if (SearchBookmarks(forward)) {
            mFound = true;
            return true;
        }
    }
    return false;
}

void CVqAVFindText::SetProgressText(const std::string& text)
{
    void* clientData = nullptr;
    ASProgressMonitor monitor = mApp.DocProgressMonitor(&clientData);
    if (!monitor || !monitor->setText)
        return;
    ASText t = nullptr;
    try {
        t = VqASTextFromScriptString(text.c_str(), 0);
        monitor->setText(t, clientData);
    } catch (...) {
    }
    // Outside the try block, so the text is freed even when setText throws.
    if (t)
        VqASTextDestroy(t);
}

void CVqAVFindText::SetProgressValue(ASInt32 value)
{
    void* clientData = nullptr;
    ASProgressMonitor monitor = mApp.DocProgressMonitor(&clientData);
    if (monitor && monitor->setCurrValue)
        monitor->setCurrValue(value, clientData);
}

// Takes up the current page where the last hit left it, then goes around the document until the
// start page comes up again. With 5 pages and start page 3, forward visits 3, 4, 0, 1, 2 and
// backward 3, 2, 1, 0, 4. A single page wraps onto itself and ends at once.
bool CVqAVFindText::SearchPages(bool forward)
{
    for (;;) {
        SetProgressText("Searching page " + std::to_string(mCurPage + 1) + " of " + std::to_string(mPageCount) + "...");
        SetProgressValue(mCurPage);
        // On each page the words come before the comments, whatever the direction. Once the
        // comments have been entered, the words are not searched again.
        const bool commentUnderWay = mOptions.comments && mAnnotCount > 0 && mLastAnnot != -1;
        if (!commentUnderWay && SearchWords(forward))
            return true;
        if (mOptions.comments && mAnnotCount > 0 && SearchComments(forward))
            return true;
        ReleasePage();
        ASInt32 next = forward ? mCurPage + 1 : mCurPage - 1;
        if (next >= mPageCount)
            next = 0;
        if (next < 0)
            next = mPageCount - 1;
        // Every page has been searched once.
        if (next == mStartPage)
            return false;
        if (!TakePage(next))
            return false;
    }
}

bool CVqAVFindText::SearchWords(bool forward)
{
    if (mWordCount <= 0)
        return false;
    // A phrase may run over several words and lines; the next hit begins
    // in a word after (before) the one the last hit began in.
    const ASInt32 from = mLastWord == kNone ? (forward ? 0 : mWordCount) : (forward ? mLastWord + 1 : mLastWord);
    vq::pagetext::PageText::Match match;
    if (!mPageText.Find(mPrepared, mOptions.wholeWords, forward, from, match)) {
        // Marks the words as used up in this direction, so that another call finds nothing more
        // going the same way.
        mLastWord = forward ? mWordCount - 1 : 0;
        return false;
    }
    // The first word is kept, not the last, so overlapping hits are found: in "a b a b a" the
    // phrase "a b a" is hit at word 0 and again at word 2.
    mLastWord = match.first;
    mHit = Hit{HitKind::Word, mCurPage, match.first, mPageText.Excerpt(match.first, match.last)};
    ShowMatch(match);
    return true;
}

void CVqAVFindText::ShowMatch(const vq::pagetext::PageText::Match& match)
{
    CVqAVDoc* doc = SearchedDoc();
    CVqAVPageView* view = doc ? doc->GetPageView() : nullptr;
    if (!view)
        return;
    try {
        if (view->GetPageNum() != mCurPage)
            mApp.AppFrame().StatusBar().GoToPageClamped(mCurPage);
        // Words by their place in the list, which the selection's own finder
        // lists alike; of "trees." the word "trees" is highlighted alone.
        const PDTextSelectRange range{match.first, match.last, match.firstUnit,
                                      std::max<ASInt32>(match.lastUnitEnd, 1)};
        PDTextSelect select = VqPDTextSelectCreateRangesEx(mPage, &range, 1);
        if (!select)
            return;
        // The box must be taken before SetHitSelection, which gives the selection away.
        ASFixedRect box{};
        VqPDTextSelectGetBoundingRect(select, &box);
        SetHitSelection(select);
        // Set before the conversion below, so that the box is read as lying on the hit's page.
        view->SetPageNum(mCurPage);
        AVDevRect device{};
        view->PageRectToDevice(&box, &device);
        ASFixedPoint layout{};
        view->DevicePointToLayout(device.left, device.top, &layout);
        // The layout point is in 16.16 fixed point: 7864320 / 65536 gives 120. The hit's top left
        // corner is what is scrolled to.
        view->ScrollToPoint({layout.h / 65536, layout.v / 65536});
        view->RestartRepaintTimer();
    } catch (...) {
        // The hit counts even when it cannot be shown.
    }
}

bool CVqAVFindText::SearchComments(bool forward)
{
    // -1 means no comment of this page was looked at yet: with 3 annotations, forward begins at 0
    // and backward at 2.
    ASInt32 i = mLastAnnot == -1 ? (forward ? 0 : mAnnotCount - 1) : mLastAnnot + (forward ? 1 : -1);
    for (; i >= 0 && i < mAnnotCount; i += forward ? 1 : -1) {
        // Noted before the test, so an annotation that is invalid or throws is passed over for
        // good and the next call goes on behind it.
        mLastAnnot = i;
        try {
            const PDAnnot annot = VqPDPageGetAnnot(mPage, i);
            if (!VqPDAnnotIsValid(annot))
                continue;
            // The contents read whole: a UTF-16 text holds zero bytes.
            const std::string text = StringEntry(VqPDAnnotGetCosObj(annot), "Contents");
            if (FindTextMatches(text, mPrepared, mOptions)) {
                mHit = Hit{HitKind::Comment, mCurPage, i, std::string(TrimSpaces(text))};
                ShowComment(annot, i);
                return true;
            }
        } catch (...) {
        }
    }
    return false;
}

// A comment is shown by focus and not by selection, so a word highlighted earlier is taken away
// first.
void CVqAVFindText::ShowComment(PDAnnot annot, ASInt32)
{
    SetHitSelection(nullptr);
    mApp.AppFrame().StatusBar().GoToPageClamped(mCurPage);
    CVqAVDoc* doc = SearchedDoc();
    if (CVqAVPageView* view = doc ? doc->GetPageView() : nullptr) {
        try {
            view->SetPageNum(mCurPage);
            view->SetFocusAnnot(annot);
        } catch (...) {
        }
    }
}

// Walks the outline depth first from the last hit without testing that one again. A parent is
// tested before its children in both directions: for A with children A1 and A2, followed by B,
// forward gives A, A1, A2, B and backward B, A, A2, A1. Coming back up to the root ends the walk.
bool CVqAVFindText::SearchBookmarks(bool forward)
{
    CVqAVDoc* doc = SearchedDoc();
    if (!doc)
        return false;
    CosObj root{};
    try {
        root = ExistingBookmarkRoot(doc->GetPDDoc());
    } catch (...) {
        return false;
    }
    if (IsNullObj(root))
        return false;
    CosObj b = IsNullObj(mLastBookmark) ? root : mLastBookmark;
    bool climbing = false;
    std::set<ASUns32> entered;
    for (std::size_t steps = 0; steps < kMaxBookmarkSteps; ++steps) {
        try {
            // climbing means b was reached from its children: its title and children are done, and
            // only its siblings are left to try.
            if (climbing && VqPDBookmarkEqual(b, root))
                return false;
            if (!climbing) {
                // Only bookmarks entered from above or from the side are recorded, so climbing
                // back through a parent is not taken for a loop. The set lasts for one call.
                if (!entered.insert(VqCosObjGetID(b)).second && !VqPDBookmarkEqual(b, mLastBookmark))
                    return false;  // a loop in the outline
                if (!VqPDBookmarkEqual(b, mLastBookmark)) {
                    const std::string title = StringEntry(VqPDBookmarkGetCosObj(b), "Title");
                    if (FindTextMatches(title, mPrepared, mOptions)) {
                        mHit = Hit{HitKind::Bookmark, -1, -1, std::string(TrimSpaces(title))};
                        mLastBookmark = b;
                        SetHitSelection(nullptr);
                        // The pane's procedure is optional: without it the hit still counts and
                        // the walk goes on from it next time.
                        if (auto show = reinterpret_cast<BookmarkSelectInPaneProc>(
                                Slot(kBookmarkServicesEntry, kBookmarkSelectInPaneSel)))
                            show(doc->Handle(), &b, 1);
                        return true;
                    }
                }
                if (VqPDBookmarkHasChildren(b)) {
                    b = forward ? VqPDBookmarkGetFirstChild(b) : VqPDBookmarkGetLastChild(b);
                    if (IsNullObj(b))
                        return false;
                    continue;
                }
            }
            const CosObj sibling = forward ? VqPDBookmarkGetNext(b) : VqPDBookmarkGetPrev(b);
            if (!IsNullObj(sibling)) {
                b = sibling;
                climbing = false;
            } else {
                b = VqPDBookmarkGetParent(b);
                climbing = true;
                if (IsNullObj(b))
                    return false;
            }
        } catch (...) {
            return false;
        }
    }
    return false;
}

void CVqAVFindText::RunSearch(bool forward)
{
    RunSearch(mApp.AppFrame().StatusBar().GetFindText(), forward);
}

void CVqAVFindText::RunSearch(const std::string& text, bool forward)
{
    CVqAVDoc* doc = mApp.ActiveDocument();
    if (text.empty() || !doc)
        return;
    void* clientData = nullptr;
    ASProgressMonitor monitor = mApp.DocProgressMonitor(&clientData);
    if (monitor && monitor->beginOperation)
        monitor->beginOperation(clientData);
    doc->GetProgressBar().SetTextOnly(true);
    if (monitor && monitor->setDuration)
        monitor->setDuration(100, clientData);
    SetProgressValue(0);
    bool found = false;
    // Nothing may escape here, or the operation begun above would not be ended. A search that
    // throws counts as not found.
    try {
        found = Search(text, forward);
    } catch (...) {
        found = false;
    }
    // The active document is asked for again, as the one from before the search may no longer be
    // it.
    if (CVqAVDoc* still = mApp.ActiveDocument()) {
        if (monitor && monitor->endOperation)
            monitor->endOperation(clientData);
        // A later operation shows its bar again.
        still->GetProgressBar().SetTextOnly(false);
    }
    if (found)
        return;
    // Tells a run that had hits and has now ended from one that never had any; this picks the
    // message.
    const bool foundBefore = mFound;
    // The start page must be used before Reset sets it to -1.
    mApp.AppFrame().StatusBar().GoToPageClamped(mStartPage);
    mApp.Ui().AlertNote(AVLoadString(foundBefore ? kAVStrFindFinished : kAVStrFindNotFound));
    Reset();
}

// The handlers capture this object and the status bar by reference, so both must outlive the use
// of the table.
void CVqAVFindText::BindCommands(CVqAVCommandTable& table)
{
    CVqAVStatusBar& bar = mApp.AppFrame().StatusBar();
    const auto withDoc = [this](AVCommandUI& ui) { ui.Enable(mApp.ActiveDocument() != nullptr); };
    const auto showFindBox = [this, &bar] {
        if (!mApp.ActiveDocument())
            return;
        CVqAVStatusBarWindow* window = bar.Window();
        // The hint appears only when this call brings the box up, not when it was already showing
        // or does not fit.
        if (window && !window->FindGroupShown() && window->FindGroupFits()) {
            bar.ShowFindBox();
            const ASCab prefs = mApp.Preferences().GetSection("kPreferences");
            // A missing preference section or key counts as hints being on.
            if (!prefs || VqASCabGetBool(prefs, "kPrefAppExtendedTooltips", 1))
                window->ShowFindHint(AVLoadString(kAVStrFindHint));
        }
        bar.FocusFindBox();
    };
    table.Bind(kCmdFind, kCmdFind, [showFindBox](ASInt32) { showFindBox(); }, withDoc);
    table.Bind(kCmdFindBox, kCmdFindBox, [this, showFindBox](ASInt32) {
        if (!mApp.ActiveDocument())
            return;
        // The search comes first, so that the focus ends up in the find box whatever the hit has
        // focused.
        RunSearch(true);
        showFindBox();
    });
    const auto hasText = [this, &bar](AVCommandUI& ui) {
        ui.Enable(mApp.ActiveDocument() != nullptr && !bar.GetFindText().empty());
    };
    table.Bind(kCmdFindPrevious, kCmdFindPrevious, [this](ASInt32) { RunSearch(false); }, hasText);
    table.Bind(kCmdFindNext, kCmdFindNext, [this](ASInt32) { RunSearch(true); }, hasText);
    table.Bind(kCmdFindHide, kCmdFindHide,
               [this, &bar](ASInt32) {
                   if (mApp.ActiveDocument())
                       bar.HideFindBox();
               },
               [this, &bar](AVCommandUI& ui) {
                   ui.Enable(mApp.ActiveDocument() != nullptr);
                   ui.SetCheck(bar.Window() && bar.Window()->FindGroupShown());
               });
    const std::pair<ASInt32, const char*> toggles[] = {
        {kCmdFindIncludeBookmarks, kIncludeBookmarks},
        {kCmdFindWholeWords, kWholeWords},
        {kCmdFindCaseSensitive, kCaseSensitive},
        {kCmdFindIncludeComments, kIncludeComments},
    };
    for (const auto& [id, key] : toggles) {
        const char* k = key;
        table.Bind(id, id,
                   [this, k](ASInt32) {
                       if (!mApp.ActiveDocument())
                           return;
                       // Only the stored preference is flipped. The running search notices at its
                       // next step, through ReadOptions, and begins again from the page in view.
                       if (const ASCab cab = mApp.Preferences().GetSection(kSection))
                           VqASCabPutBool(cab, k, VqASCabGetBool(cab, k, 0) ? 0 : 1);
                   },
                   [this, k](AVCommandUI& ui) {
                       const ASCab cab = mApp.Preferences().GetSection(kSection);
                       ui.SetCheck(cab && VqASCabGetBool(cab, k, 0));
                   });
    }
    table.Bind(kCmdFindOptions, kCmdFindOptions, [](ASInt32) {});
    table.Bind(kCmdFindNothing, kCmdFindNothing, [](ASInt32) {});
}
