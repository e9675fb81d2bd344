#pragma once
// The highlight, cross-out and underline tools: the user drags across text
// (or a rectangle over it) and the words covered become one annotation of
// the tool's subtype, one quadrilateral per word. Each tool keeps a cache of
// whole-page text selections that tells its cursor whether the pointer is
// over text; an entry is dropped when its document's pages are inserted,
// deleted or moved, when its page's content changes and when its document
// closes, so a page never answers with another page's words.

#include <vector>

#include "core/hft/VqTypes.h"
#include "plugins/V5Annots/CommentOps.h"
#include "plugins/V5Annots/TextMarkup.h"

namespace v5annots {

// The kind of the tool of that type ("Highlight", "StrikeOut", "Underline");
// false for another tool.
bool MarkupToolKind(AVTool tool, MarkupKind* kind);

// The cache entry of the page for the tool of kind, made on first use. The
// first entry of any tool starts watching the core's page and document
// notices.
PageTextSelection* MarkupPageText(MarkupKind kind, PDDoc doc, PDPage page);
// Drops the entries of doc in every tool's cache: all of them when pageNum
// is negative, else those of that page.
void DropMarkupPageTexts(PDDoc doc, ASInt32 pageNum);
// Empties the cache of one tool (its deactivation).
void FreeMarkupPageTexts(MarkupKind kind);
// Empties every cache and stops watching (unload).
void ReleaseMarkupPageTexts();
// Forgets every cache without calling the core or the host (tests).
void ForgetMarkupPageTexts();
// The number of entries in the tool's cache.
int MarkupPageTextCount(MarkupKind kind);

// The first quad of every word of the selection whose text is not only
// blanks (space, tab, CR, LF), as eight numbers each in the order x1 y1
// (upper left), x2 y2 (upper right), x3 y3 (lower left), x4 y4 (lower
// right), in the selection's word order.
std::vector<ASFixed> SelectedWordQuads(PDTextSelect selection);

// The tool record's procedures.
void MarkupToolDeactivate(AVTool tool);
ASBool MarkupToolAdjustCursor(AVTool tool, AVPageView view, ASInt32 x, ASInt32 y);
ASBool MarkupToolClick(AVTool tool, AVPageView view, ASInt32 x, ASInt32 y, ASInt16 modifiers, ASInt16 clickCount);

// Makes the annotation of kind over the selected words on the page: Rect
// is the selection's bounding box widened by 0.24 times its height on each
// side, QuadPoints one quad per word (SelectedWordQuads), the colour and
// opacity of the tool's section, which writes the appearance. Null, and
// nothing made, when the selection covers no word that is not blank.
// The core's errors reach the caller.
CosObj CreateMarkupAnnot(MarkupKind kind, AVPageView view, PDPage page, PDTextSelect selection);
// The same with the subject given: the comment services' markups take
// their subtype's name as their subject.
CosObj CreateMarkupAnnot(MarkupKind kind, AVPageView view, PDPage page, PDTextSelect selection, const char* subject);

}  // namespace v5annots
