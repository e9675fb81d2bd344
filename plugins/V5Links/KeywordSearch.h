#pragma once
// Finding a word or phrase in the page text, one occurrence at a time,
// showing it in the page view and linking it; the overlap test and the
// flashing of rectangles that the page links share.

#include <climits>
#include <string>
#include <vector>

#include "core/hft/VqTypes.h"

namespace v5links {

// The occurrence found last: its bounding box, page and document. count 0:
// there is none.
struct KeywordHit {
    ASFixedRect rect{};
    ASInt32 count = 0;
    ASInt32 page = 0;
    PDDoc doc = nullptr;
};
KeywordHit& CurrentKeywordHit();
void ClearKeywordHit();
// Ends a running search at its next page (the dialog's Close).
void StopKeywordSearch();

// A word of a page as the search sees it: its text (UTF-8), its first
// quad and its place in the page's word list.
struct PageWord {
    std::string text;
    ASFixedQuad quad{};
    ASInt32 index = 0;
    // The word ended with a blank (the finder's quad then covers it too).
    bool blankAfter = true;
};

// An occurrence in a page's words: the first word's index, the words'
// quads and their bounding box.
struct Occurrence {
    ASInt32 firstWord = -1;
    std::vector<ASFixedQuad> quads;
    ASFixedRect rect{};
};

// The first occurrence of keyword in the words after afterWord whose first
// word comes before firstWordLimit. Without exact the case of each
// character is ignored and the keyword may lie inside words; with exact it
// must stand on word boundaries, and a match inside a longer word is
// passed over for a later whole one. Words that touch on a line are read
// as one text.
bool FindInPageWords(const std::vector<PageWord>& words, const std::string& keyword, bool exact, ASInt32 afterWord,
                     Occurrence& found, ASInt32 firstWordLimit = INT_MAX);
// The words of a page, through the core's Unicode word finder; those read
// before an error when the page cannot be read to its end.
std::vector<PageWord> ReadPageWords(PDDoc doc, ASInt32 page);

// One page from the word after hitWordIndex (-1: from the first); on
// success the current occurrence and hitWordIndex are set, and with
// highlight the active view shows and flashes it.
bool FindKeywordOnPage(PDDoc doc, ASInt32 page, ASInt32& hitWordIndex, bool highlight, ASCab settings,
                       ASInt32 firstWordLimit = INT_MAX);
// Page by page from searchPage until a page holds an occurrence; with
// wrap, every page once: to the last page, then from the first, and last
// the start page's words before hitWordIndex. stopAfterFirst >= 0 ends
// after the first page searched. Between pages waiting events are handled
// and Escape, Close or the document closing stop the search.
bool KeywordFindNext(PDDoc doc, ASInt32& searchPage, ASInt32 stopAfterFirst, ASInt32& hitWordIndex, bool highlight,
                     bool wrap, ASCab settings, bool showProgress);
// A Link over the current occurrence on page with the cab's look and
// action; 0 for a null document.
ASInt16 CreateKeywordLink(PDDoc doc, ASInt32 page, ASInt32 hitWordIndex, ASCab settings);

ASFixedRect QuadToRect(const ASFixedQuad& quad);
// Whether the rectangles share a point (edges included).
bool RectsIntersect(const ASFixedRect& p, const ASFixedRect& q);

// Blinks the rectangles (device space) or the quads (page space) three
// times on the view's overlay, driven by a host timer.
void FlashRects(AVPageView view, const AVDevRect* rects, ASInt32 count);
void FlashQuads(AVPageView view, const std::vector<ASFixedQuad>& quads);
// Ends a flash at once, the page as it was.
void StopFlashing();

// Handles the waiting events; true when Escape was pressed.
bool PumpAndCheckEscape();

// Watches a document during a run that handles events between pages: the
// run stops before it touches a document that closed.
class DocumentRunGuard {
public:
    explicit DocumentRunGuard(PDDoc doc);
    ~DocumentRunGuard();
    DocumentRunGuard(const DocumentRunGuard&) = delete;
    DocumentRunGuard& operator=(const DocumentRunGuard&) = delete;
    bool Closed() const { return mClosed; }
    static void WillClose(PDDoc doc, void* data);

private:
    PDDoc mDoc;
    bool mClosed = false;
    bool mRegistered = false;
};

// The text colouring of the found words (kPILTextColorSpace): the page's
// text elements under the rectangles are matched against the keyword's
// words; no window of the plug-in asks for it, and as matching changes no
// element, nothing is written back.
ASInt16 ColorKeywordText(PDDoc doc, ASInt32 page, const ASFixedRect* rects, ASInt32 count, const char* keyword,
                         ASCab settings);

}  // namespace v5links
