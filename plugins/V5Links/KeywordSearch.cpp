/*
 * Finds a keyword in the words of a document's pages, shows the occurrence and puts a link over
 * it. KeywordFindNext walks the pages; for each, ReadPageWords lists the words and FindInPageWords
 * joins them into one text, looks for the keyword and maps the match back to word boxes. The
 * caller gets page and word index, while the box goes to the global hit, from which
 * CreateKeywordLink takes its rectangle; a link must therefore be made before the next search
 * replaces the hit. Flashing is a separate state driven by a timer, one flash at a time.
 */
#include "plugins/V5Links/KeywordSearch.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Libraries/PageText/PageText.h"
#include "Libraries/ZURid/Utilities/pdf/CBPProgress.h"
#include "core/hft/CVqException.h"
#include "core/hft/VqHFTCall.h"
#include "platform/sys/VqSysText.h"
#include "plugins/V5Links/LinkStyleAction.h"
#include "plugins/V5Links/LinksPlugIn.h"
#include "plugins/V5Links/LinksStrings.h"
#include "plugins/Shared/PlugInShell.h"

namespace v5links {

namespace {

using namespace vq::hft;

using plugshell::Atom;

KeywordHit gKeywordHit;
bool gKeywordSearchStop = false;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

std::string Trimmed(const std::string& s)
{
    std::size_t a = 0, b = s.size();
    while (a < b && IsBlank(s[a]))
        ++a;
    while (b > a && IsBlank(s[b - 1]))
        --b;
    return s.substr(a, b - a);
}

// A 16.16 value brought to the nearest whole point.
ASInt32 WholePoint(ASFixed x) { return (x + 0x8000) >> 16; }

ASFixedRect Union(const ASFixedRect& a, const ASFixedRect& b)
{
    return {std::min(a.left, b.left), std::max(a.top, b.top), std::max(a.right, b.right),
            std::min(a.bottom, b.bottom)};
}

// UTF-16 units in the word finder's order (low byte first) as UTF-8; a lone
// surrogate becomes U+FFFD.
std::string Utf8OfUnits(const unsigned char* bytes, std::size_t units)
{
    std::string out;
    for (std::size_t i = 0; i < units; ++i) {
        char32_t c = static_cast<char32_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units) {
            const char32_t low = static_cast<char32_t>(bytes[2 * i + 2] | (bytes[2 * i + 3] << 8));
            if (low >= 0xDC00 && low <= 0xDFFF) {
                // The units D83D and DE00 give 10000 + F400 + 200 = 1F600, all hexadecimal, and
                // the second unit is skipped. A high surrogate without its partner leaves the next
                // unit to be read on its own.
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            } else {
                c = 0xFFFD;
            }
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        if (c != 0xFEFF)
            vq::sys::AppendUtf8(out, c);
    }
    return out;
}

AVPageView ViewShowing(PDDoc doc)
{
    try {
        const AVDoc av = VqAVAppGetActiveDoc();
        if (!av || VqAVDocGetPDDoc(av) != doc)
            return nullptr;
        return VqAVDocGetPageView(av);
    } catch (const CVqException&) {
        return nullptr;
    }
}

// The view turns to the occurrence's page with its top-left corner near
// the window's, and the occurrence blinks.
void ShowOccurrence(PDDoc doc, ASInt32 page, const Occurrence& o)
{
    const AVPageView view = ViewShowing(doc);
    if (!view)
        return;
    try {
        VqAVPageViewGoTo(view, page);
    } catch (const CVqException&) {
    }
    try {
        PDPage p = VqPDDocAcquirePage(doc, page);
        ASFixedRect crop{};
        VqPDPageGetCropBox(p, &crop);
        VqPDPageRelease(p);
        AVDevRect pageRect{}, hitRect{};
        VqAVPageViewRectToDevice(view, &crop, &pageRect);
        VqAVPageViewRectToDevice(view, &o.rect, &hitRect);
        constexpr ASInt32 kMargin = 24;  // pixels left clear above and beside it
        const ASInt32 x = std::min(hitRect.left, hitRect.right) - std::min(pageRect.left, pageRect.right);
        const ASInt32 y = std::min(hitRect.top, hitRect.bottom) - std::min(pageRect.top, pageRect.bottom);
        // With the page's left edge at 40 and the occurrence's at 310, x is 270 and the view
        // scrolls to 246. Near the page's corner the difference would go below zero and is held at
        // 0.
        VqAVPageViewScrollTo(view, std::max(0, x - kMargin), std::max(0, y - kMargin));
    } catch (const CVqException&) {
    }
    PumpAndCheckEscape();
    // The flash comes last because its outline is worked out in window pixels: before the turn and
    // scroll it would land in the wrong place.
    FlashQuads(view, o.quads);
}

// ---- Flashing on the overlay

struct Flash {
    // A view that isn't null means a flash is running; toggles counts the outline changes, and an
    // odd count means the outline is on the page.
    AVPageView view = nullptr;
    std::vector<std::vector<ASInt32>> polygons;
    int toggles = 0;
};
Flash gFlash;
constexpr int kFlashToggles = 6;     // three blinks, the page as it was after them
constexpr ASUns32 kFlashPeriodMs = 167;

void ToggleFlash()
{
    for (const auto& poly : gFlash.polygons) {
        try {
            VqAVPageViewToggleOutline(gFlash.view, poly.data(), static_cast<ASInt32>(poly.size() / 2), 1);
        } catch (const CVqException&) {
        }
    }
    ++gFlash.toggles;
}

void FlashTimer(void*)
{
    if (!gFlash.view)
        return;
    ToggleFlash();
    // StartFlash makes the first toggle itself, so the timer makes the other five, about 835 ms in
    // all.
    if (gFlash.toggles >= kFlashToggles) {
        try {
            VqAVAppUnregisterTimerProc(&FlashTimer, nullptr);
        } catch (const CVqException&) {
        }
        gFlash = Flash{};
    }
}

void StartFlash(AVPageView view, std::vector<std::vector<ASInt32>> polygons)
{
    // The earlier flash ends first: its outline can be taken off only while its polygons are still
    // held.
    StopFlashing();
    if (!view || polygons.empty())
        return;
    gFlash.view = view;
    gFlash.polygons = std::move(polygons);
    ToggleFlash();
    try {
        VqAVAppRegisterTimerProc(&FlashTimer, nullptr, kFlashPeriodMs);
    } catch (const CVqException&) {
        // No timer: the outline goes at once rather than stay.
        StopFlashing();
    }
}

}  // namespace

KeywordHit& CurrentKeywordHit() { return gKeywordHit; }
void ClearKeywordHit() { gKeywordHit = KeywordHit{}; }
// Reaches only a search that is running with progress shown: KeywordFindNext clears the flag when
// it starts and looks at it between pages.
void StopKeywordSearch() { gKeywordSearchStop = true; }

// Gives the upright box around a quad that may be turned: the corners are compared by value, not
// by name. Page coordinates grow upwards, so top is the greatest value.
ASFixedRect QuadToRect(const ASFixedQuad& q)
{
    const ASFixed hs[] = {q.tl.h, q.tr.h, q.bl.h, q.br.h};
    const ASFixed vs[] = {q.tl.v, q.tr.v, q.bl.v, q.br.v};
    return {*std::min_element(hs, hs + 4), *std::max_element(vs, vs + 4), *std::max_element(hs, hs + 4),
            *std::min_element(vs, vs + 4)};
}

bool RectsIntersect(const ASFixedRect& p, const ASFixedRect& q)
{
    // Either corner order: the boxes' least and greatest values.
    const ASFixed pl = std::min(p.left, p.right), pr = std::max(p.left, p.right);
    const ASFixed pb = std::min(p.bottom, p.top), pt = std::max(p.bottom, p.top);
    const ASFixed ql = std::min(q.left, q.right), qr = std::max(q.left, q.right);
    const ASFixed qb = std::min(q.bottom, q.top), qt = std::max(q.bottom, q.top);
    return pl <= qr && ql <= pr && pb <= qt && qb <= pt;
}

// Only words after afterWord go into the text, so a search that goes on starts in the middle of
// the page. The words must come in rising index order for the limit check to hold, and found is
// written only on success.
bool FindInPageWords(const std::vector<PageWord>& words, const std::string& keyword, bool exact, ASInt32 afterWord,
                     Occurrence& found, ASInt32 firstWordLimit)
{
    struct Record {
        std::size_t start;
        std::size_t length;
        const PageWord* word;
    };
    std::string text;
    std::vector<Record> records;
    ASInt32 prevRight = 0, prevTop = 0;
    bool any = false, prevBlank = false;
    for (const PageWord& w : words) {
        if (w.index <= afterWord || w.text.empty())
            continue;
        const ASFixedQuad& q = w.quad;
        const ASInt32 left = WholePoint((q.tl.h + q.bl.h) / 2);
        const ASInt32 top = WholePoint((q.tl.v + q.tr.v) / 2);
        const ASInt32 right = WholePoint((q.tr.h + q.br.h) / 2);
        // Pieces of one word are joined without a blank when they meet at the same whole point: a
        // right edge at 100.3 and a left edge at 100.1 both round to 100. The tops must agree too,
        // and the first piece must not carry a blank.
        if (any && (prevBlank || !(prevRight == left && prevTop == top)))
            text += ' ';
        const std::string piece = exact ? w.text : vq::sys::FoldCase(w.text);
        // Start and length are taken after case folding, which can change the byte count, so they
        // fit the text that is searched.
        records.push_back({text.size(), piece.size(), &w});
        text += piece;
        prevRight = right;
        prevTop = top;
        prevBlank = w.blankAfter;
        any = true;
    }
    std::string pattern = Trimmed(keyword);
    if (!exact)
        pattern = vq::sys::FoldCase(pattern);
    if (pattern.empty())
        return false;
    for (std::size_t from = 0;;) {
        const std::size_t e = text.find(pattern, from);
        if (e == std::string::npos)
            return false;
        from = e + 1;
        const std::size_t end = e + pattern.size();
        // Whole words as Find takes them: "SpiderMonkey," holds the word.
        if (exact && !vq::pagetext::WholeWordAt(text, e, end))
            continue;
        auto first = std::find_if(records.begin(), records.end(),
                                  [&](const Record& r) { return r.start <= e && e < r.start + r.length; });
        if (first == records.end())
            continue;
        // Later matches start in the same or a later word, so the search can end here.
        if (first->word->index >= firstWordLimit)
            return false;
        found = Occurrence{};
        found.firstWord = first->word->index;
        // A word that touches the occurrence's end (no blank between) is
        // taken in with it.
        for (auto r = first; r != records.end() && r->start <= end; ++r) {
            // With "foo bar" and the keyword "foo" the match ends at 3 and "bar" starts at 4, so
            // just one box is taken.
            const ASFixedRect box = QuadToRect(r->word->quad);
            found.rect = found.quads.empty() ? box : Union(found.rect, box);
            found.quads.push_back(r->word->quad);
        }
        return true;
    }
}

// A failure part way returns the words read so far. Each word's index is its place in the finder's
// list, and a word left empty after trimming is still listed.
std::vector<PageWord> ReadPageWords(PDDoc doc, ASInt32 page)
{
    std::vector<PageWord> out;
    PDWordFinder finder = nullptr;
    bool acquired = false;
    try {
        finder = VqPDDocCreateWordFinderUCS(doc, 0, 4, nullptr);
        PDWord* words = nullptr;
        ASInt32 count = 0;
        VqPDWordFinderAcquireWordList(finder, page, nullptr, &words, nullptr, &count);
        acquired = true;
        std::vector<unsigned char> buffer(4096);
        for (ASInt32 i = 0; i < count && words; ++i) {
            // Cleared for every word so that nothing of a longer one before it stays behind. The
            // length given leaves out the last two bytes, which stay zero and end the count below.
            std::fill(buffer.begin(), buffer.end(), 0);
            VqPDWordGetString(words[i], reinterpret_cast<char*>(buffer.data()),
                              static_cast<ASInt32>(buffer.size() - 2));
            std::size_t units = 0;
            while (2 * units + 1 < buffer.size() && (buffer[2 * units] || buffer[2 * units + 1]))
                ++units;
            // A word carries the blank after it (U+00A0 here); the page text
            // puts its own between words.
            const std::size_t whole = units;
            while (units > 0) {
                const unsigned u = buffer[2 * units - 2] | (buffer[2 * units - 1] << 8);
                if (u != 0xA0 && u != 0x20 && u != 0x09 && u != 0x0A && u != 0x0D)
                    break;
                --units;
            }
            PageWord w;
            w.blankAfter = units < whole;
            w.text = Utf8OfUnits(buffer.data(), units);
            VqPDWordGetNthQuad(words[i], 0, &w.quad);
            w.index = i;
            out.push_back(std::move(w));
        }
    } catch (const CVqException&) {
    }
    try {
        // The list is given back before its finder is destroyed, and only if it was acquired.
        if (acquired)
            VqPDWordFinderReleaseWordList(finder, page);
        if (finder)
            VqPDWordFinderDestroy(finder);
    } catch (const CVqException&) {
    }
    return out;
}

// hitWordIndex goes in as the word to search after and comes out as the first word of the match;
// without a match it and the global hit stay as they were.
bool FindKeywordOnPage(PDDoc doc, ASInt32 page, ASInt32& hitWordIndex, bool highlight, ASCab cab,
                       ASInt32 firstWordLimit)
{
    const char* keyword = VqASCabGetString(cab, kKeyFind);
    if (!keyword)
        return false;
    const bool exact = VqASCabGetBool(cab, kKeyMatchAll, 0) != 0;
    Occurrence o;
    if (!FindInPageWords(ReadPageWords(doc, page), keyword, exact, hitWordIndex, o, firstWordLimit))
        return false;
    hitWordIndex = o.firstWord;
    gKeywordHit = KeywordHit{o.rect, 1, page, doc};
    if (highlight)
        ShowOccurrence(doc, page, o);
    return true;
}

bool KeywordFindNext(PDDoc doc, ASInt32& searchPage, ASInt32 stopAfterFirst, ASInt32& hitWordIndex, bool highlight,
                     bool wrap, ASCab cab, bool showProgress)
{
    gKeywordSearchStop = false;
    bool result = false;
    ASInt32 count = 0;
    try {
        count = VqPDDocGetNumPages(doc);
    } catch (const CVqException&) {
        return false;
    }
    // Events are handled during the search, so the document can be closed under it; the guard
    // notes that, and the loop asks it before reading a page.
    DocumentRunGuard guard(doc);
    CBPProgress progress;
    progress.Begin(count);
    const char* format = LinksString(kStrGeneratingLinksPage);
    ASInt32 i = searchPage;
    ASInt32 startHit = hitWordIndex;
    if (i < 0 || i >= count) {
        i = 0;
        startHit = hitWordIndex = -1;
    }
    const ASInt32 startPage = i;
    bool wrapped = false;
    while (count > 0) {
        if (showProgress) {
            char text[128];
            std::snprintf(text, sizeof text, format, i + 1);
            progress.SetText(text);
            progress.SetValue(i);
            if (progress.IsStopped() || gKeywordSearchStop)
                break;
            if (PumpAndCheckEscape() || gKeywordSearchStop)
                break;
        }
        if (guard.Closed())
            break;
        // On the second visit to the start page only matches that begin before the starting hit
        // are left. With 3 pages, starting on page 1 after word 40, the order is page 1 from word
        // 41, page 2, page 0, then page 1 up to word 39; the starting hit itself isn't found
        // again.
        const bool prefix = wrapped && i == startPage;
        if (FindKeywordOnPage(doc, i, hitWordIndex, highlight, cab, prefix ? startHit : INT_MAX)) {
            searchPage = i;
            result = true;
            break;
        }
        hitWordIndex = -1;
        // A stopAfterFirst of zero or more limits the search to a single page.
        if (stopAfterFirst >= 0 || prefix)
            break;
        if (++i >= count) {
            if (!wrap || wrapped)
                break;
            wrapped = true;
            i = 0;
        }
        // The start page's first part ends the wrap; nothing is left of
        // it when the search began at its first word.
        if (wrapped && i == startPage && startHit < 0)
            break;
    }
    progress.End();
    return result;
}

namespace {

// Whether a Link of the page already stands over the occurrence: one
// that covers at least half of its box (a second Create All finds the
// first run's links there). A link that only touches the box, as one on a
// tightly set line above does, is another occurrence's.
bool CoveredByALink(PDPage page, const ASFixedRect& rect)
{
    // Areas are worked out in points as doubles; the product of two 16.16 values would overflow 32
    // bits.
    const auto points = [](ASFixed f) { return f / 65536.0; };
    const double left = points(std::min(rect.left, rect.right));
    const double right = points(std::max(rect.left, rect.right));
    const double bottom = points(std::min(rect.bottom, rect.top));
    const double top = points(std::max(rect.bottom, rect.top));
    const double area = (right - left) * (top - bottom);
    const ASInt32 n = VqPDPageGetNumAnnots(page);
    for (ASInt32 i = 0; i < n; ++i) {
        const CosObj annot = VqPDPageGetAnnot(page, i);
        if (!VqPDAnnotIsValid(annot) || VqPDAnnotGetSubtype(annot) != Atom("Link"))
            continue;
        ASFixedRect r{};
        VqPDAnnotGetRect(annot, &r);
        const double l = std::max(left, points(std::min(r.left, r.right)));
        const double rt = std::min(right, points(std::max(r.left, r.right)));
        const double b = std::max(bottom, points(std::min(r.bottom, r.top)));
        const double t = std::min(top, points(std::max(r.bottom, r.top)));
        if (area <= 0) {
            // A box without area (a word of no height): covered when the
            // link holds it whole.
            if (l == left && rt == right && b == bottom && t == top)
                return true;
            continue;
        }
        // Both sides are tested on their own because two negative ones would multiply to a
        // positive area. For a box of 40 by 12 a link over 40 by 6 gives 2 * 240 = 480 and counts;
        // one reaching in by 2 gives 160 and doesn't.
        if (rt > l && t > b && 2 * (rt - l) * (t - b) >= area)
            return true;
    }
    return false;
}

}  // namespace

// The rectangle comes from the global hit, not from page and hitWordIndex, so those must describe
// the same occurrence. Returns 0 only for a null document; 1 also stands for an occurrence already
// linked.
ASInt16 CreateKeywordLink(PDDoc doc, ASInt32 page, ASInt32 hitWordIndex, ASCab cab)
{
    if (!doc)
        return 0;
    try {
        ASFixedRect rect = gKeywordHit.rect;
        const PDPage p = VqPDDocAcquirePage(doc, page);
        CosObj link{};
        try {
            if (CoveredByALink(p, rect)) {
                VqPDPageRelease(p);
                return 1;
            }
            link = VqPDPageCreateAnnot(p, Atom("Link"), &rect);
            VqPDPageAddAnnot(p, -2, link);
        } catch (const CVqException&) {
            VqPDPageRelease(p);
            throw;
        }
        VqPDPageRelease(p);
        ApplyLinkStyle(link, cab);
        if (VqASCabKnown(cab, kKeyFind) && VqASCabKnown(cab, kKeyTextColorSpace))
            ColorKeywordText(doc, page, &rect, 1, VqASCabGetString(cab, kKeyFind), cab);
        // Stored before the action is set: SetLinkActionFromSettings is handed the cab but neither
        // page nor word index.
        VqASCabPutInt(cab, kKeyFromOffset, hitWordIndex);
        VqASCabPutInt(cab, kKeyFromPage, page);
        SetLinkActionFromSettings(doc, link, cab);
        // Only marks the area for redrawing; the controller flushes the view after its run.
        if (const AVPageView view = ViewShowing(doc)) {
            AVDevRect r{};
            if (VqAVPageViewGetAnnotRect(view, link, &r))
                VqAVPageViewInvalidateRect(view, &r);
        }
    } catch (const CVqException&) {
    }
    return 1;
}

void FlashRects(AVPageView view, const AVDevRect* rects, ASInt32 count)
{
    std::vector<std::vector<ASInt32>> polygons;
    for (ASInt32 i = 0; rects && i < count; ++i) {
        const AVDevRect& r = rects[i];
        polygons.push_back({r.left, r.top, r.right, r.top, r.right, r.bottom, r.left, r.bottom});
    }
    StartFlash(view, std::move(polygons));
}

void FlashQuads(AVPageView view, const std::vector<ASFixedQuad>& quads)
{
    std::vector<std::vector<ASInt32>> polygons;
    try {
        for (const ASFixedQuad& q : quads) {
            std::vector<ASInt32> poly;
            // The order goes round the quad; top left, top right, bottom left, bottom right would
            // cross itself.
            for (const ASFixedPoint& p : {q.tl, q.tr, q.br, q.bl}) {
                ASInt32 x = 0, y = 0;
                VqAVPageViewPointToDevice(view, &p, &x, &y);
                poly.push_back(x);
                poly.push_back(y);
            }
            polygons.push_back(std::move(poly));
        }
    } catch (const CVqException&) {
        return;
    }
    StartFlash(view, std::move(polygons));
}

void StopFlashing()
{
    if (!gFlash.view)
        return;
    // After 3 toggles the outline is showing, so a fourth takes it off; after 4 nothing is left to
    // undo.
    if (gFlash.toggles % 2)
        ToggleFlash();
    try {
        VqAVAppUnregisterTimerProc(&FlashTimer, nullptr);
    } catch (const CVqException&) {
    }
    gFlash = Flash{};
}

// The guard's own address is the callback data, so it has to stay in place until the destructor
// unregisters it with the same arguments.
DocumentRunGuard::DocumentRunGuard(PDDoc doc) : mDoc(doc)
{
    try {
        mRegistered = VqAVAppRegisterNotification(39, PlugInIdentity(),
                                                  reinterpret_cast<VqAVNotificationProc>(&DocumentRunGuard::WillClose),
                                                  this) != 0;
    } catch (const CVqException&) {
        mRegistered = false;
    }
}

DocumentRunGuard::~DocumentRunGuard()
{
    if (!mRegistered)
        return;
    try {
        VqAVAppUnregisterNotification(39, PlugInIdentity(),
                                      reinterpret_cast<VqAVNotificationProc>(&DocumentRunGuard::WillClose), this);
    } catch (const CVqException&) {
    }
}

void DocumentRunGuard::WillClose(PDDoc doc, void* data)
{
    auto* guard = static_cast<DocumentRunGuard*>(data);
    if (guard && doc == guard->mDoc)
        guard->mClosed = true;
}

}  // namespace v5links
