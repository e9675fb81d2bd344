/*
 * Finds web addresses in the text of a document's pages and lays link annotations with URI actions
 * over them. CreateWebLinks goes through the chosen pages and has a word finder call
 * WebLinkWordProc for each word; words are joined into a candidate until it ends, and
 * FlushUrlCandidate turns a complete one into links. The state of the run is in gRun, shared by
 * the callbacks and the public functions, so one run can go on at a time. SetWebLinkPages and
 * BeginWebLinkRun come before CreateWebLinks, and ResetWebLinks gives everything back. The text
 * rules for where an address begins, goes on and ends are plain functions that need no document.
 */
#include "plugins/V5Links/WebLinks.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Libraries/PageRange/CPageRangeList.h"
#include "Libraries/ZURid/Utilities/pdf/CBPProgress.h"
#include "core/hft/CVqException.h"
#include "core/hft/VqHFTCall.h"
#include "platform/sys/VqSysText.h"
#include "plugins/Shared/CActionMaker.h"
#include "plugins/V5Links/KeywordSearch.h"
#include "plugins/V5Links/LinksPlugIn.h"
#include "plugins/V5Links/LinksStrings.h"
#include "plugins/V5Links/WebLinksDialog.h"
#include "plugins/Shared/PlugInShell.h"

namespace v5links {

// One prefix to a line, in lower case because the text is lowered before it is compared. The last
// line needs its line feed too, or ParseUrlPrefixes drops it.
const char* const kUrlPrefixText =
    "dns://\nfax:\nfile:///\nftp://\ngo://\ngopher://\nhttp://\nhttps://\nimap://\nldap://\nmailto:\nnews:\n"
    "nntp://\npop://\npres:\nsnmp://\ntel:\ntelnet://\nabout:\naim:\ncallto:\nfeed:\nirc://\nircs://\nlastfm://\n"
    "mms://\nmsnim:\npsyc:\nrsync:\nsecondlife:\nskype:\nssh://\nymsgr:\nwww.\n";

namespace {

using namespace vq::hft;

using plugshell::Atom;

// The address being put together from words, with the places of those words.
struct Candidate {
    std::string text;
    // The first quads of its words, line by line: an address broken at a
    // line's end gets a link over its part on each line, so no link covers
    // the other words of those lines.
    std::vector<std::vector<ASFixedQuad>> lines;
    // True while no blank has ended the address, so the next word may still belong to it.
    bool open = false;
    bool Empty() const { return lines.empty(); }
    void Add(const ASFixedQuad& quad, bool newLine)
    {
        if (newLine || lines.empty())
            lines.emplace_back();
        lines.back().push_back(quad);
    }
    void Clear()
    {
        text.clear();
        lines.clear();
        open = false;
    }
};

struct WebLinkRun {
    std::vector<ASInt32> pages;
    ASInt32 count = 0;
    bool cancel = false;
    ASInt32 mode = 0;
    PDWordFinder finder = nullptr;
    PDDoc finderDoc = nullptr;
    bool registered = false;
    ASInt32 rotation = 0;
    ASInt32 wordPage = -1;
    Candidate candidate;
};
// The word finder's callback gets no client data, so it finds the run here.
WebLinkRun gRun;

// Reads the word as UTF-16 with the low byte first and returns UTF-8. The bytes 41 00 give 0x0041,
// "A"; a unit of two zero bytes ends the text. The buffer is zeroed and larger than the size
// passed on.
std::string Utf8OfWord(PDWord word)
{
    unsigned char buffer[2052] = {};
    VqPDWordGetString(word, reinterpret_cast<char*>(buffer), 2048);
    std::u16string units;
    // The blank after a word comes as U+00A0: it ends an address as a space.
    for (std::size_t i = 0; i + 1 < 2048 && (buffer[i] || buffer[i + 1]); i += 2) {
        const char16_t u = static_cast<char16_t>(buffer[i] | (buffer[i + 1] << 8));
        units.push_back(u == 0xA0 ? u' ' : u);
    }
    std::string out;
    // Text with a broken surrogate pair cannot be converted as a whole; each surrogate then
    // becomes U+FFFD and the rest of the word is kept.
    if (!vq::sys::Utf16ToUtf8(units, out)) {
        out.clear();
        for (char16_t u : units)
            vq::sys::AppendUtf8(out, u >= 0xD800 && u <= 0xDFFF ? 0xFFFD : u);
    }
    return out;
}

bool IsCompleteAddress(const std::string& lower)
{
    for (const std::string& p : UrlPrefixes())
        if (p.size() < lower.size() && lower.compare(0, p.size(), p) == 0)
            return true;
    return false;
}

// Changes ASCII letters only, so UTF-8 bytes and the length stay as they are. MatchesUrlPrefix
// relies on this: a position found in the lowered text is used in the original one.
std::string Lower(const std::string& s)
{
    std::string out = s;
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
    return out;
}

// The scheme and host of an address (without regard to case) and its rest.
void SplitAddress(const std::string& a, std::string& head, std::string& rest)
{
    std::size_t hostStart = 0;
    const std::size_t slashes = a.find("://");
    if (slashes != std::string::npos) {
        hostStart = slashes + 3;
    } else if (Lower(a).rfind("www.", 0) != 0) {
        // "mailto:", "tel:": the scheme alone is the part without case.
        const std::size_t colon = a.find(':');
        // Without a colon the head is empty and the whole text is compared with its case.
        const std::size_t cut = colon == std::string::npos ? 0 : colon + 1;
        head = Lower(a.substr(0, cut));
        rest = a.substr(cut);
        return;
    }
    const std::size_t hostEnd = std::min(a.find_first_of("/?#", hostStart), a.size());
    head = Lower(a.substr(0, hostEnd));
    rest = a.substr(hostEnd);
}

// Looks for a link annotation that touches the rectangle and whose URI means the same address, so
// a second run does not put links on top of the first ones. If reading the annotations fails, the
// answer is false and the link is made.
bool HasSameWebLink(PDPage page, const ASFixedRect& rect, const std::string& address)
{
    try {
        const ASInt32 n = VqPDPageGetNumAnnots(page);
        for (ASInt32 i = 0; i < n; ++i) {
            const CosObj annot = VqPDPageGetAnnot(page, i);
            if (!VqPDAnnotIsValid(annot) || VqPDAnnotGetSubtype(annot) != Atom("Link"))
                continue;
            const PDAction action = VqPDLinkAnnotGetAction(annot);
            if (!VqPDActionIsValid(action))
                continue;
            CActionMaker maker;
            maker.SetAction(action);
            if (maker.GetSubtype() != Atom("URI") || !SameWebAddress(maker.GetURI(), address))
                continue;
            ASFixedRect r{};
            VqPDAnnotGetRect(annot, &r);
            // Page space has top above bottom. Rectangles that just share an edge count as
            // overlapping.
            if (r.left <= rect.right && r.right >= rect.left && r.top >= rect.bottom && r.bottom <= rect.top)
                return true;
        }
    } catch (const CVqException&) {
    }
    return false;
}

// Ends the candidate: makes its links if it is a complete address, and clears it in either case.
void FlushUrlCandidate()
{
    Candidate& c = gRun.candidate;
    // Punctuation is cut from the address alone; the rectangles still cover the whole words.
    const std::string text = AddressWithoutSentenceEnd(c.text);
    if (IsCompleteAddress(Lower(text)) && !c.Empty()) {
        PDPage page = nullptr;
        try {
            // An address without a scheme is stored as a web address: a
            // reader would take it for a file name.
            const std::string address = Lower(text).rfind("www.", 0) == 0 ? "http://" + text : text;
            page = VqPDDocAcquirePage(gRun.finderDoc, gRun.wordPage);
            bool made = false;
            for (const std::vector<ASFixedQuad>& line : c.lines) {
                // Grows from the first word of the line to the smallest rectangle around all of
                // its words.
                ASFixedRect rect = QuadToRect(line.front());
                for (const ASFixedQuad& q : line) {
                    const ASFixedRect b = QuadToRect(q);
                    rect = {std::min(rect.left, b.left), std::max(rect.top, b.top), std::max(rect.right, b.right),
                            std::min(rect.bottom, b.bottom)};
                }
                if (HasSameWebLink(page, rect, address) || HasSameWebLink(page, rect, text))
                    continue;
                const CosObj link = VqPDPageCreateAnnot(page, Atom("Link"), &rect);
                // All zero, so the link has no visible border.
                const PDLinkAnnotBorder none{};
                VqPDLinkAnnotSetBorder(link, &none);
                CActionMaker maker;
                maker.SetDocument(gRun.finderDoc);
                if (maker.CreateURIAction(address.c_str()))
                    VqPDLinkAnnotSetAction(link, maker.GetAction());
                VqPDPageAddAnnot(page, -2, link);
                made = true;
            }
            // One web link, whatever the number of lines it stands on.
            if (made)
                ++gRun.count;
        } catch (const CVqException&) {
        }
        // Released in a block of its own, so the page is given back even when making the links
        // threw.
        try {
            if (page)
                VqPDPageRelease(page);
        } catch (const CVqException&) {
        }
    }
    c.Clear();
}

// Decides whether a word extends the candidate, ends it or starts a new one. A word on another
// line first has to pass AddressGoesOn; then the joined text must still fit a prefix. A blank in
// it ends the address at once, otherwise the candidate stays open for the next word.
void AddWordToUrlCandidate(ASInt32 page, PDWord word)
{
    if (gRun.mode != 1)
        return;
    Candidate& c = gRun.candidate;
    const std::string wordText = Utf8OfWord(word);
    if (page != gRun.wordPage) {
        c.text.clear();
        c.open = false;
    }
    ASFixedQuad quad{};
    VqPDWordGetNthQuad(word, 0, &quad);
    std::string text = c.text + wordText;
    bool newLine = false;
    if (!wordText.empty() && !c.Empty()) {
        // Against the first word of the candidate's last line.
        const ASFixedQuad& a = c.lines.back().front();
        // On a page turned by 90 or 270 degrees the lines run along the other axis, so the
        // horizontal coordinates tell them apart.
        const bool upright = gRun.rotation == 0 || gRun.rotation == 180;
        // The middle of the word's left edge, from 16.16 fixed point to points: 712 and 700 give
        // 706. The sum is made in double because two large fixed values could overflow.
        const double m = (upright ? (quad.tl.v + static_cast<double>(quad.bl.v))
                                  : (quad.tl.h + static_cast<double>(quad.bl.h))) / 65536.0 / 2;
        const double a1 = (upright ? a.tl.v : a.tl.h) / 65536.0, a2 = (upright ? a.bl.v : a.bl.h) / 65536.0;
        // Same line when that middle lies within the height of the earlier word; min and max are
        // needed because a rotation can swap the two ends.
        if (m < std::min(a1, a2) || m > std::max(a1, a2)) {
            // An address that ran to the line's end goes on here when this
            // word reads as more of it.
            if (c.open && AddressGoesOn(c.text, wordText)) {
                newLine = true;
            } else {
                // The word starts over on its own, without the text of the address just finished.
                FlushUrlCandidate();
                text = wordText;
            }
        }
    }
    ASInt32 cut = -1;
    const bool fits = !wordText.empty() && MatchesUrlPrefix(text, &cut);
    if (!fits && c.open)
        FlushUrlCandidate();
    if (fits && cut >= 0) {
        c.Add(quad, newLine);
        c.text = text.substr(0, static_cast<std::size_t>(cut));
        FlushUrlCandidate();
    } else if (fits) {
        c.Add(quad, newLine);
        c.text = text;
        c.open = true;
    } else {
        c.Clear();
    }
}

// Returning 0 stops the word finder, which is how a cancel takes effect inside a page. A word that
// throws is skipped and the next one is read.
ASBool WebLinkWordProc(PDWordFinder, PDWord word, ASInt32 page, void*)
{
    if (gRun.cancel)
        return 0;
    try {
        AddWordToUrlCandidate(page, word);
    } catch (const CVqException&) {
    }
    gRun.wordPage = page;
    return 1;
}

void OnWebLinkDocWillClose(PDDoc doc, void*)
{
    // The word finder was made from this document, so it has to go while the document is still
    // open.
    if (doc == gRun.finderDoc)
        ReleaseWebLinkWordFinder();
    gRun.finderDoc = nullptr;
}

void UnregisterWebLinkNotifications();

void OnWebLinkAppShutdown(void*) { UnregisterWebLinkNotifications(); }

void RegisterWebLinkNotifications()
{
    try {
        VqAVAppRegisterNotification(39, PlugInIdentity(), reinterpret_cast<VqAVNotificationProc>(&OnWebLinkDocWillClose),
                                    nullptr);
        VqAVAppRegisterNotification(1002, PlugInIdentity(),
                                    reinterpret_cast<VqAVNotificationProc>(&OnWebLinkAppShutdown), nullptr);
    } catch (const CVqException&) {
    }
    // Set even when a registration threw, so it is not tried again until
    // UnregisterWebLinkNotifications has cleared the flag.
    gRun.registered = true;
}

void UnregisterWebLinkNotifications()
{
    if (!gRun.registered)
        return;
    // The types and procedures must match those of RegisterWebLinkNotifications. Each has its own
    // try, so one failure does not keep the other registered.
    for (const auto& [type, proc] : {std::pair{39, reinterpret_cast<VqAVNotificationProc>(&OnWebLinkDocWillClose)},
                                     std::pair{1002, reinterpret_cast<VqAVNotificationProc>(&OnWebLinkAppShutdown)}}) {
        try {
            VqAVAppUnregisterNotification(type, PlugInIdentity(), proc, nullptr);
        } catch (const CVqException&) {
        }
    }
    gRun.registered = false;
}

// Keeps one word finder for all pages of a document and replaces it when the document changes.
// False when none can be made, which ends the run.
bool EnsureWebLinkWordFinder(PDDoc doc)
{
    if (!gRun.registered)
        RegisterWebLinkNotifications();
    if (doc != gRun.finderDoc)
        ReleaseWebLinkWordFinder();
    // Set after the release, which clears it.
    gRun.finderDoc = doc;
    if (gRun.finder)
        return true;
    try {
        gRun.finder = VqPDDocCreateWordFinderUCS(doc, 0, 4, nullptr);
    } catch (const CVqException&) {
        gRun.finder = nullptr;
    }
    return gRun.finder != nullptr;
}

}  // namespace

// Takes lines ended by a line feed, with or without a carriage return; text after the last line
// feed is ignored and null gives an empty list. Empty lines must be left out, since an empty
// prefix would fit any text.
std::vector<std::string> ParseUrlPrefixes(const char* text)
{
    std::vector<std::string> out;
    const std::string s = text ? text : "";
    std::size_t at = 0;
    for (std::size_t lf; (lf = s.find('\n', at)) != std::string::npos; at = lf + 1) {
        std::string line = s.substr(at, lf - at);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty())
            out.push_back(line);
    }
    return out;
}

const std::vector<std::string>& UrlPrefixes()
{
    static const std::vector<std::string> prefixes = ParseUrlPrefixes(kUrlPrefixText);
    return prefixes;
}

const PageRangeMessages& LinksRangeMessages()
{
    static const PageRangeMessages messages{
        LinksString(kStrRangeFirstBelowOne), LinksString(kStrRangeLastBelowOne),
        LinksString(kStrRangeFirstNotValid), LinksString(kStrRangeLastNotValid),
        LinksString(kStrRangeRequired),      LinksString(kStrRangeNoPageNumber),
        LinksString(kStrRangeNoPageText),    LinksString(kStrRangeNotWellDefined),
        nullptr};
    return messages;
}

namespace {

bool EndsWith(const std::string& s, const char* end)
{
    const std::size_t n = std::strlen(end);
    return s.size() >= n && s.compare(s.size() - n, n, end) == 0;
}

// Counts without overlap. The piece must not be empty, or the search would not move on.
std::size_t CountOf(const std::string& s, const char* piece)
{
    std::size_t n = 0;
    for (std::size_t at = s.find(piece); at != std::string::npos; at = s.find(piece, at + std::strlen(piece)))
        ++n;
    return n;
}

// Bytes from 0x80 up belong to UTF-8 characters outside ASCII and count as letters here.
bool IsAlnum(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u >= 0x80;
}

}  // namespace

// Cuts marks from the end until one belongs to the address. "x/y)." loses the dot, then the
// bracket that nothing opened, and leaves "x/y"; "x_(y)" keeps its bracket because the counts are
// equal.
std::string AddressWithoutSentenceEnd(const std::string& address)
{
    // Closing marks with their opening ones (UTF-8); a quote that opens and
    // closes alike is unmatched when it stands an odd number of times.
    static const std::pair<const char*, const char*> kPairs[] = {
        {"(", ")"}, {"[", "]"}, {"{", "}"}, {"<", ">"}, {"\"", "\""}, {"'", "'"},
        {"\xE2\x80\x9C", "\xE2\x80\x9D"}, {"\xE2\x80\x98", "\xE2\x80\x99"}, {"\xC2\xAB", "\xC2\xBB"},
        {"\xE2\x80\xB9", "\xE2\x80\xBA"}};
    std::string a = address;
    for (bool cut = true; cut && !a.empty();) {
        cut = false;
        if (std::strchr(".,;:!?", a.back())) {
            a.pop_back();
            cut = true;
            continue;
        }
        for (const auto& [open, close] : kPairs) {
            if (!EndsWith(a, close))
                continue;
            const std::size_t closes = CountOf(a, close);
            const bool same = std::strcmp(open, close) == 0;
            if (same ? closes % 2 == 1 : closes > CountOf(a, open)) {
                a.resize(a.size() - std::strlen(close));
                cut = true;
            }
            // The end can match just one of the pairs; if something was cut, the outer loop looks
            // at the new end.
            break;
        }
    }
    return a;
}

bool AddressGoesOn(const std::string& addressSoFar, const std::string& nextWord)
{
    const std::string word = AddressWithoutSentenceEnd(nextWord.substr(0, nextWord.find(' ')));
    if (word.empty() || addressSoFar.empty())
        return false;
    if (!IsAlnum(word.front()) && !std::strchr("/~_%#?&=-.", word.front()))
        return false;
    // A line that begins an address of its own: a list of them.
    const std::string lower = Lower(word);
    for (const std::string& p : UrlPrefixes())
        if (lower.compare(0, p.size(), p) == 0)
            return false;
    // Characters seldom found in ordinary words are enough by themselves.
    if (word.find_first_of("/?=&#%~_@") != std::string::npos)
        return true;
    // A dot between two letters or digits, as in "page.html".
    for (std::size_t i = 1; i + 1 < word.size(); ++i)
        if (word[i] == '.' && IsAlnum(word[i - 1]) && IsAlnum(word[i + 1]))
            return true;
    // A dot there may as well end a sentence.
    return std::strchr("-_~?&=#%+@:", addressSoFar.back()) != nullptr;
}

bool MatchesUrlPrefix(const std::string& text, ASInt32* cut)
{
    std::string s = Lower(text);
    const std::size_t blank = s.find(' ');
    if (cut)
        *cut = blank == std::string::npos ? -1 : static_cast<ASInt32>(blank);
    if (blank != std::string::npos)
        s.resize(blank);
    for (const std::string& p : UrlPrefixes()) {
        if (p.size() < s.size() ? s.compare(0, p.size(), p) == 0 : p.compare(0, s.size(), s) == 0)
            return true;
    }
    return false;
}

// Scheme and host are compared without case and the rest with it, so "/A" and "/a" are different
// addresses.
bool SameWebAddress(const std::string& a, const std::string& b)
{
    std::string ha, ra, hb, rb;
    SplitAddress(a, ha, ra);
    SplitAddress(b, hb, rb);
    return ha == hb && ra == rb;
}

bool PageRangeFromSettings(PDDoc doc, ASCab cab, CPageRangeList* list)
{
    if (!doc || !cab || !list)
        return false;
    try {
        // Set first, since a typed range is parsed against the page count.
        list->SetPageCount(VqPDDocGetNumPages(doc));
        list->SetMode(CPageRangeList::kAll);
        list->ClearMessage();
        const ASInt32 choice = VqASCabGetInt(cab, "kPRCPageRangeRB", 0);
        if (choice == 1) {
            const AVDoc av = VqAVDocFromPDDoc(doc);
            const AVPageView view = av ? VqAVDocGetPageView(av) : nullptr;
            if (!view)
                return false;
            const ASInt32 page = VqAVPageViewGetPageNum(view);
            // The view counts pages from 0, the list's ranges from 1.
            return list->SetSingleRange(page + 1, page + 1);
        }
        if (choice == 3) {
            const char* text = VqASCabGetString(cab, "kPRCPageRange");
            // An empty or faulty range gives false, and the caller then makes no links.
            return list->ParseRanges(text ? text : "") && list->Message().empty();
        }
        return list->SetMode(choice);
    } catch (const CVqException&) {
        return false;
    }
}

// Replaces the pages with the list's, counted from 0. An empty set makes CreateWebLinks use the
// position itself as the page number, which is what a null list asks for.
bool SetWebLinkPages(const CPageRangeList* list)
{
    gRun.pages.clear();
    if (!list)
        return true;
    for (ASInt32 i = 0; i < list->GetPageCount(); ++i)
        if (list->ContainsPage(i))
            gRun.pages.push_back(i);
    return true;
}

// Needed before each CreateWebLinks: a cancel left from the run before would end the new one at
// its first page. Words are collected in mode 1 alone. The chosen pages are not touched.
void BeginWebLinkRun(ASInt32 mode)
{
    gRun.mode = mode;
    gRun.count = 0;
    gRun.cancel = false;
}

ASInt32 WebLinkCount() { return gRun.count; }
void CancelWebLinkRun() { gRun.cancel = true; }

// Starts at a position in the chosen pages, not at a page number. False means the run stopped
// between pages: the list ended, it was cancelled, the document closed or there is no word finder.
// True means it broke off within a page, by a cancel, an incomplete enumeration or an exception.
bool CreateWebLinks(PDDoc doc, ASInt32 position, bool showProgress, CBPProgress* progress)
{
    DocumentRunGuard guard(doc);
    for (;; ++position) {
        ASInt32 page = position;
        if (!gRun.pages.empty()) {
            if (position < 0 || position >= static_cast<ASInt32>(gRun.pages.size()))
                return false;
            page = gRun.pages[static_cast<std::size_t>(position)];
        }
        if (showProgress && progress) {
            char text[160];
            std::snprintf(text, sizeof text, LinksString(kStrCreatingWebLinksPage), page + 1);
            progress->SetValue(position);
            progress->SetText(text);
            if (progress->IsStopped())
                gRun.cancel = true;
        }
        // Events are handled here, so the user may close the document; that is why the guard is
        // asked right after it and before the document is used again.
        if (PumpAndCheckEscape())
            gRun.cancel = true;
        if (gRun.cancel || guard.Closed())
            return false;
        if (!EnsureWebLinkWordFinder(doc))
            return false;
        // An address does not carry over from one page to the next.
        gRun.candidate.Clear();
        try {
            const PDPage p = VqPDDocAcquirePage(doc, page);
            const ASInt32 rotate = VqPDPageGetRotate(p);
            VqPDPageRelease(p);
            // Anything but a quarter turn counts as upright.
            gRun.rotation = rotate == 90 || rotate == 180 || rotate == 270 ? rotate : 0;
            const bool complete =
                VqPDWordFinderEnumWords(gRun.finder, page, reinterpret_cast<PDWordProc>(&WebLinkWordProc), nullptr) != 0;
            // The last address on a page has no word after it to end it, so it is finished here.
            if (!gRun.candidate.Empty() && gRun.mode == 1)
                FlushUrlCandidate();
            if (gRun.cancel || !complete) {
                gRun.candidate.Clear();
                return true;
            }
        } catch (const CVqException&) {
            gRun.candidate.Clear();
            return true;
        }
    }
}

void ReleaseWebLinkWordFinder()
{
    try {
        if (gRun.finder)
            VqPDWordFinderDestroy(gRun.finder);
    } catch (const CVqException&) {
    }
    // Cleared even when the destroy call threw, so the same finder is not destroyed twice.
    gRun.finder = nullptr;
    gRun.finderDoc = nullptr;
}

void ResetWebLinks()
{
    // Both calls need the old state, the finder and the registered flag, so they come before gRun
    // is replaced.
    ReleaseWebLinkWordFinder();
    UnregisterWebLinkNotifications();
    gRun = WebLinkRun{};
}

// Asks for the settings, runs over the chosen pages and reports the number of links added. The cab
// from the dialog belongs to this function.
void CreateWebLinksCommand()
{
    ASCab cab = nullptr;
    if (!RunWebLinksDialog(cab))
        return;
    try {
        const AVDoc av = VqAVAppGetActiveDoc();
        const PDDoc doc = av ? VqAVDocGetPDDoc(av) : nullptr;
        if (!doc) {
            VqASCabDestroy(cab);
            return;
        }
        CPageRangeList list(0, LinksRangeMessages());
        const bool pages = PageRangeFromSettings(doc, cab, &list);
        // The list holds the pages by now, so the cab can go before the run, whatever the range
        // turned out to be.
        VqASCabDestroy(cab);
        if (!pages)
            return;
        SetWebLinkPages(&list);
        BeginWebLinkRun(1);
        CBPProgress progress;
        progress.Begin(VqPDDocGetNumPages(doc));
        progress.SetText(LinksString(kStrCreatingWebLinks));
        // The result is not needed: the report gives the count reached, also after a cancelled
        // run.
        CreateWebLinks(doc, 0, true, &progress);
        progress.End();
        char text[160];
        std::snprintf(text, sizeof text, LinksString(kStrWebLinksAdded), WebLinkCount());
        // A report of work done, not a warning.
        plugshell::AlertDone(text);
    } catch (const CVqException&) {
    }
}

}  // namespace v5links
