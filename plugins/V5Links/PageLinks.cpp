/*
 * Turns printed page numbers, such as those in a table of contents, into links to the pages they
 * name. The tool's drag sets a shared region, FindPageNumbers picks the words inside it that read
 * as valid page numbers, and CreatePageLinks runs over the chosen pages and adds a link over each
 * hit. An all-zero region stands for the whole media box. Pages are zero-based in the code, but
 * one-based in the range list and in the texts users see.
 */
#include "plugins/V5Links/PageLinks.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "Libraries/PageRange/CPageRangeList.h"
#include "Libraries/ZURid/Utilities/pdf/CBPProgress.h"
#include "core/hft/CVqException.h"
#include "core/hft/VqHFTCall.h"
#include "plugins/V5Links/KeywordSearch.h"
#include "plugins/V5Links/LinkStyleAction.h"
#include "plugins/V5Links/LinksPlugIn.h"
#include "plugins/V5Links/LinksStrings.h"
#include "plugins/V5Links/PageLinksDialog.h"
#include "plugins/V5Links/WebLinks.h"
#include "plugins/Shared/PlugInShell.h"

namespace v5links {

namespace {

using namespace vq::hft;

using plugshell::Atom;

// In page coordinates; written by the tool's drag, read when links are made, and shared with other
// code through PageLinkRegion.
ASFixedRect gRegion{};
AVToolRec gPageLinkTool{};

// The number a word reads as: blanks skipped, an optional sign, then the
// digits up to the first other character; 0 without digits.
long NumberOf(const std::string& text)
{
    // Trailing characters are ignored: " 12." reads as 12, "-3" as -3 and "iv" as 0.
    // FindPageNumbers then drops whatever is below 1.
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    long n = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) && n < 1000000000; ++i)
        n = n * 10 + (text[i] - '0');
    return negative ? -n : n;
}

// Gives -1 when the document has no open view; CreatePageLinks then refuses a "current page" run.
ASInt32 ViewPageOf(PDDoc doc)
{
    const AVDoc av = VqAVDocFromPDDoc(doc);
    const AVPageView view = av ? VqAVDocGetPageView(av) : nullptr;
    return view ? VqAVPageViewGetPageNum(view) : -1;
}

ASAtom PageLinkType(AVTool) { return Atom("CreatePageLink"); }
// The dialog follows the tool: it appears on activation and goes on deactivation.
// AutoPageLinksCommand therefore only needs to switch tools.
void PageLinkActivate(AVTool, ASBool) { ShowPageLinksDialog(); }
void PageLinkDeactivate(AVTool) { HidePageLinksDialog(); }
ASBool PageLinkAdjustCursor(AVTool, AVPageView, ASInt32, ASInt32)
{
    try {
        VqAVSysSetCursor(VqAVSysGetStandardCursor(221));
        return 1;
    } catch (const CVqException&) {
        return 0;
    }
}

}  // namespace

ASFixedRect& PageLinkRegion() { return gRegion; }
void ResetPageLinkRegion() { gRegion = ASFixedRect{}; }

// Appends to hits and returns true only when this call added something, so the caller may pass a
// vector already in use. Hits found before an exception are kept.
bool FindPageNumbers(PDDoc doc, ASInt32 page, ASFixed x0, ASFixed y0, ASFixed x1, ASFixed y1,
                     std::vector<PageNumberHit>& hits)
{
    const std::size_t before = hits.size();
    try {
        const ASInt32 pages = VqPDDocGetNumPages(doc);
        // The corners may come in any order. A word must lie strictly inside: one that touches the
        // edge is left out.
        const ASFixed left = std::min(x0, x1), bottom = std::min(y0, y1), right = std::max(x0, x1),
                      top = std::max(y0, y1);
        for (const PageWord& w : ReadPageWords(doc, page)) {
            const ASFixedRect box = QuadToRect(w.quad);
            if (!(box.left > left && box.bottom > bottom && box.right < right && box.top < top))
                continue;
            const long n = NumberOf(w.text);
            // In a ten-page document "7" becomes target 6, while "0" and "11" are dropped because
            // no such page exists.
            if (n >= 1 && n <= pages)
                hits.push_back({box.left, box.bottom, box.right, box.top, static_cast<ASInt32>(n - 1)});
        }
    } catch (const CVqException&) {
    }
    return hits.size() > before;
}

void ShowPageNumberRects(AVPageView view, const std::vector<PageNumberHit>& hits)
{
    if (!view || hits.empty())
        return;
    std::vector<AVDevRect> rects;
    try {
        for (const PageNumberHit& h : hits) {
            const ASFixedRect r{h.left, h.top, h.right, h.bottom};
            AVDevRect d{};
            VqAVPageViewRectToDevice(view, &r, &d);
            // Device coordinates can run the other way from page coordinates, so the edges are put
            // in order before flashing.
            rects.push_back({std::min(d.left, d.right), std::min(d.top, d.bottom), std::max(d.left, d.right),
                             std::max(d.top, d.bottom)});
        }
    } catch (const CVqException&) {
        return;
    }
    FlashRects(view, rects.data(), static_cast<ASInt32>(rects.size()));
}

bool CreatePageLinksOnPage(PDDoc doc, ASInt32 page, ASCab cab)
{
    if (!doc)
        return false;
    PDPage p = nullptr;
    try {
        p = VqPDDocAcquirePage(doc, page);
        if (!gRegion.left && !gRegion.top && !gRegion.right && !gRegion.bottom)
            VqPDPageGetMediaBox(p, &gRegion);
        std::vector<PageNumberHit> hits;
        FindPageNumbers(doc, page, gRegion.left, gRegion.top, gRegion.right, gRegion.bottom, hits);
        for (const PageNumberHit& h : hits) {
            // Caught per hit, so one link that fails does not stop the rest of the page.
            try {
                ASFixedRect r{h.left, h.top, h.right, h.bottom};
                const CosObj link = VqPDPageCreateAnnot(p, Atom("Link"), &r);
                VqPDPageAddAnnot(p, -2, link);
                ApplyLinkStyle(link, cab);
                // The cab carries the action to SetLinkActionFromSettings, so these three values
                // must be written before that call. They overwrite the caller's settings, and the
                // last hit's target remains there.
                VqASCabPutInt(cab, kKeyActionType, kActionGoTo);
                VqASCabPutBool(cab, kKeyNamedDest, 0);
                VqASCabPutInt(cab, kKeyActionPage, h.target);
                SetLinkActionFromSettings(doc, link, cab);
            } catch (const CVqException&) {
            }
        }
        // Sent once after the loop rather than per link, and not at all when nothing was found.
        if (!hits.empty())
            VqPDPageNotifyContentsDidChangeEx(p, 1);
    } catch (const CVqException&) {
    }
    // Kept apart from the work above so the page is released even when that work raised; p is null
    // if acquiring it failed.
    try {
        if (p)
            VqPDPageRelease(p);
    } catch (const CVqException&) {
    }
    return true;
}

bool CreatePageLinks(PDDoc doc, ASCab cab)
{
    if (!doc || !cab)
        return false;
    ASInt32 pages = 0;
    try {
        pages = VqPDDocGetNumPages(doc);
    } catch (const CVqException&) {
        return false;
    }
    CPageRangeList list(pages, LinksRangeMessages());
    list.ClearMessage();
    // Type 0 takes a predefined set, where 5 is handled here and the others go to the list's own
    // modes; any other type parses the text the user typed.
    if (VqASCabGetInt(cab, "kPILPagesDefType", 0) == 0) {
        const ASInt32 set = VqASCabGetInt(cab, "kPILPagesDefined", 0);
        if (set == 5) {
            // The current page is the one the document's view shows.
            ASInt32 current = -1;
            try {
                current = ViewPageOf(doc);
            } catch (const CVqException&) {
            }
            // The view's page is zero-based and the list counts from one: view page 4 becomes the
            // range 5 to 5.
            if (current < 0 || !list.SetSingleRange(current + 1, current + 1))
                return false;
        } else if (!list.SetMode(set)) {
            return false;
        }
    } else {
        const char* text = VqASCabGetString(cab, "kPILPagesRange");
        if (!text || !list.ParseRanges(text) || !list.Message().empty())
            return false;
    }
    DocumentRunGuard guard(doc);
    const char* format = LinksString(kStrGeneratingPageLinks);
    bool processed = false;
    bool stopped = false;
    for (int r = 0; r < list.GetCount() && !stopped; ++r) {
        const CPageRangeItem* range = list.GetAt(r);
        // A range may be given backwards. For 9 to 5, first is 5 and last is 9, so the loop visits
        // pages 4 to 8, shows 5 to 9 and moves the progress value from 0 to 4.
        const int first = std::min(range->GetFirst(), range->GetLast());
        const int last = std::max(range->GetFirst(), range->GetLast());
        CBPProgress progress;
        progress.Begin(last - first);
        for (int page = first - 1; page <= last - 1; ++page) {
            // Checked before each page, so a stop never cuts a page short. Links already made
            // stay, and the outer loop ends as well.
            if (progress.IsStopped() || PumpAndCheckEscape() || guard.Closed()) {
                stopped = true;
                break;
            }
            char text[128];
            std::snprintf(text, sizeof text, format, page + 1);
            progress.SetText(text);
            progress.SetValue(page - (first - 1));
            if (list.ContainsPage(page) && CreatePageLinksOnPage(doc, page, cab))
                processed = true;
        }
        progress.End();
    }
    return processed;
}

ASBool PageLinkToolClick(AVTool, AVPageView view, ASInt32 x, ASInt32 y, ASInt16, ASInt16)
{
    try {
        const AVDoc av = VqAVAppGetActiveDoc();
        const PDDoc doc = av ? VqAVDocGetPDDoc(av) : nullptr;
        if (!doc)
            return 0;
        const ASInt32 page = VqAVPageViewGetPageNum(view);
        AVDevRect band{};
        VqAVPageViewTrackRubberBand(view, x, y, &band);
        // A plain click or a flat drag has no area, so it returns the region to "whole page".
        if (band.right != band.left && band.bottom != band.top) {
            VqAVPageViewDeviceRectToPage(view, &band, &gRegion);
        } else {
            ResetPageLinkRegion();
        }
        // A copy, so that filling in the media box for this search leaves the stored region all
        // zero.
        ASFixedRect region = gRegion;
        if (!region.left && !region.top && !region.right && !region.bottom) {
            const PDPage p = VqPDDocAcquirePage(doc, page);
            VqPDPageGetMediaBox(p, &region);
            VqPDPageRelease(p);
        }
        std::vector<PageNumberHit> hits;
        if (FindPageNumbers(doc, page, region.left, region.top, region.right, region.bottom, hits)) {
            ShowPageNumberRects(view, hits);
            ShowPageLinksDialog();
        }
    } catch (const CVqException&) {
    }
    return 1;
}

void RegisterPageLinkTool()
{
    // The record is static because its address is the tool handle itself, as PageLinkTool returns
    // it. AutoPageLinksCommand finds the tool by the type name its GetType gives.
    gPageLinkTool = AVToolRec{};
    gPageLinkTool.size = sizeof(AVToolRec);
    gPageLinkTool.GetType = &PageLinkType;
    gPageLinkTool.Activate = &PageLinkActivate;
    gPageLinkTool.Deactivate = &PageLinkDeactivate;
    gPageLinkTool.DoClick = reinterpret_cast<AVRecordProc>(&PageLinkToolClick);
    gPageLinkTool.AdjustCursor = reinterpret_cast<AVRecordProc>(&PageLinkAdjustCursor);
    VqAVAppRegisterTool(&gPageLinkTool);
}

AVTool PageLinkTool() { return &gPageLinkTool; }

void AutoPageLinksCommand()
{
    try {
        const AVDoc av = VqAVAppGetActiveDoc();
        const AVTool tool = av ? VqAVAppGetToolByType(Atom("CreatePageLink")) : nullptr;
        if (tool)
            VqAVDocSetActiveTool(av, tool, 1);
    } catch (const CVqException&) {
    }
}

}  // namespace v5links
