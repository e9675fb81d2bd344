#pragma once
// Page links: page numbers printed in a region of a page (a table of
// contents, an index) become links to those pages, on the pages the
// "Auto Page Links" window chooses; and the "CreatePageLink" tool that
// marks the region.

#include <vector>

#include "core/hft/VqTypes.h"

namespace v5links {

struct PageNumberHit {
    ASFixed left = 0, bottom = 0, right = 0, top = 0;
    ASInt32 target = 0;  // zero-based
};

// The region the tool dragged (page space); all zero: none, and the first
// page scanned gives its media box.
ASFixedRect& PageLinkRegion();
void ResetPageLinkRegion();

// The words of the page strictly inside the region that read as a page
// number of the document (Arabic numerals; "12." reads 12).
bool FindPageNumbers(PDDoc doc, ASInt32 page, ASFixed x0, ASFixed y0, ASFixed x1, ASFixed y1,
                     std::vector<PageNumberHit>& hits);
void ShowPageNumberRects(AVPageView view, const std::vector<PageNumberHit>& hits);
// The pages of the cab's choice (kPILPagesDefType, kPILPagesDefined,
// kPILPagesRange; the current page is the one the document's view shows),
// each linked with progress; Escape or the document closing stop the run
// between pages. True when a page was processed.
bool CreatePageLinks(PDDoc doc, ASCab settings);
bool CreatePageLinksOnPage(PDDoc doc, ASInt32 page, ASCab settings);

// The "CreatePageLink" tool.
void RegisterPageLinkTool();
AVTool PageLinkTool();
ASBool PageLinkToolClick(AVTool tool, AVPageView view, ASInt32 x, ASInt32 y, ASInt16 modifiers, ASInt16 clicks);
// "Auto Page Links...": the tool becomes the active document's tool.
void AutoPageLinksCommand();

}  // namespace v5links
