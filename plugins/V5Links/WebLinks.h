#pragma once
// Web links: addresses in the page text that begin with one of 34 prefixes
// become Link annotations with a URI action over their words; and the page
// choice of the "Create Weblinks" window as pages.

#include <string>
#include <vector>

#include "Libraries/ZURid/Utilities/pdf/CBPProgress.h"
#include "core/hft/VqTypes.h"

class CPageRangeList;
struct PageRangeMessages;

namespace v5links {

// The prefixes, one a line, as the plug-in ships them.
extern const char* const kUrlPrefixText;
// The prefix text cut into lines (loaded once).
std::vector<std::string> ParseUrlPrefixes(const char* text);
const std::vector<std::string>& UrlPrefixes();

// The page-range texts of this plug-in's build of the parser.
const PageRangeMessages& LinksRangeMessages();

// The pages the cab's choice names: kPRCPageRangeRB 0 all, 1 the page the
// document's view shows, 3 the text of kPRCPageRange, another number that
// predefined set. False when there is no such page or the text does not
// parse.
bool PageRangeFromSettings(PDDoc doc, ASCab cab, CPageRangeList* list);
// The run's pages from the list (ascending; none: every page).
bool SetWebLinkPages(const CPageRangeList* list);
// Starts a run: the count 0, no cancel.
void BeginWebLinkRun(ASInt32 mode);
// Scans the run's pages from position; with progress the status bar shows
// each page. Escape or the document closing stops it before the next page.
bool CreateWebLinks(PDDoc doc, ASInt32 position, bool showProgress, CBPProgress* progress = nullptr);
ASInt32 WebLinkCount();
void CancelWebLinkRun();

// Whether text (with the first blank cut off) begins with a prefix or is
// the beginning of one; cut gets the blank's place, else -1.
bool MatchesUrlPrefix(const std::string& text, ASInt32* cut);
// An address as a sentence holds it, without what ends the sentence: the
// punctuation . , ; : ! ? and a closing bracket or quote the address does
// not open, as often as they stand at its end.
std::string AddressWithoutSentenceEnd(const std::string& address);
// Whether the first word of the next line reads as more of an address that
// ran to a line's end: not the beginning of an address of its own, and
// either holding what only addresses hold inside a word (a slash, ?, =, &,
// #, %, ~, _, @, a dot between letters or digits) or following a break an
// address cannot end at (a hyphen, =, & and the like; not a dot, which may
// end a sentence).
bool AddressGoesOn(const std::string& addressSoFar, const std::string& nextWord);
// Two addresses name the same target: scheme and host without regard to
// case, the rest exactly.
bool SameWebAddress(const std::string& a, const std::string& b);

// The cached word finder goes (its document closing, unload).
void ReleaseWebLinkWordFinder();
void ResetWebLinks();

// The "Create Weblinks..." command: the page choice, the run over the
// active document with progress, and the count in a note.
void CreateWebLinksCommand();

}  // namespace v5links
