#pragma once
// The request of a page command: a cab (for most commands a preference
// section, so the last choices come back) that the command entry fills, the
// dialog edits and the operation reads. Page numbers in keys are zero-based;
// in range texts one-based.

#include <string>
#include <vector>

#include "core/hft/VqTypes.h"

namespace pageedit {

inline constexpr const char* kSectionInsert = "kPageEditInsert";
inline constexpr const char* kSectionDelete = "kPageEditDelete";
inline constexpr const char* kSectionExtract = "kPageEditExtract";
inline constexpr const char* kSectionRotate = "kPageEditRotate";
inline constexpr const char* kSectionCrop = "kPageEditCrop";

inline constexpr const char* kPageKeyDestPagesCount = "kPageKeyDestPagesCount";
inline constexpr const char* kPageKeyCurrentPage = "kPageKeyCurrentPage";
inline constexpr const char* kPageKeyPageRange = "kPageKeyPageRange";
inline constexpr const char* kPageKeyLastSelPageRangeRB = "kPageKeyLastSelPageRangeRB";
inline constexpr const char* kPageKeyLastSelRangeType = "kPageKeyLastSelRangeType";
inline constexpr const char* kPageKeyEvenPage = "kPageKeyEvenPage";
inline constexpr const char* kPageKeyOddPage = "kPageKeyOddPage";
inline constexpr const char* kPageKeyRotateAngle = "kPageKeyRotateAngle";
inline constexpr const char* kPageKeyDeleteAfterExtract = "kPageKeyDeleteAfterExtract";
inline constexpr const char* kPageKeySourceFilePath = "kPageKeySourceFilePath";
inline constexpr const char* kPageKeySourceFileName = "kPageKeySourceFileName";
inline constexpr const char* kPageKeySourcePagesCount = "kPageKeySourcePagesCount";
inline constexpr const char* kPageKeyBeforePage = "kPageKeyBeforePage";
inline constexpr const char* kPageKeyDestPage = "kPageKeyDestPage";
inline constexpr const char* kPageKeyFromPage = "kPageKeyFromPage";
inline constexpr const char* kPageKeyToPage = "kPageKeyToPage";
inline constexpr const char* kPageKeyPagesCount = "kPageKeyPagesCount";
inline constexpr const char* kPageKeyLastSelDestPageRB = "kPageKeyLastSelDestPageRB";
inline constexpr const char* kPageKeyCurrentFileName = "kPageKeyCurrentFileName";
inline constexpr const char* kPageKeyCropLeft = "kPageKeyCropLeft";
inline constexpr const char* kPageKeyCropTop = "kPageKeyCropTop";
inline constexpr const char* kPageKeyCropRight = "kPageKeyCropRight";
inline constexpr const char* kPageKeyCropBottom = "kPageKeyCropBottom";
inline constexpr const char* kPageKeyCropToolUsed = "kPageKeyCropToolUsed";
inline constexpr const char* kPageKeyPageToPreview = "kPageKeyPageToPreview";

// The page-range choices kept under kPageKeyLastSelPageRangeRB.
enum RangeChoice : ASInt32 {
    kRangeAll = 0,
    kRangeFirst = 1,
    kRangeLast = 2,
    kRangeSelection = 3,
    kRangeCurrent = 4,
    kRangePages = 5,
};

// The text of a key; empty when the key is missing.
std::string RequestText(ASCab request, const char* key);
// Puts a copy of text under key; any length is kept whole.
void PutRequestText(ASCab request, const char* key, const std::string& text);

// The range text of selected pages (zero-based, ascending): runs of
// following pages as "first-last", a single page as "n-n": {1,2,3,6} gives
// "2-4,7-7".
std::string SelectionRangeText(const std::vector<ASInt32>& selected);
// Stores the selection's text under kPageKeyPageRange, and with a selection
// also the choice 3; true when something was selected.
bool StoreSelection(ASCab request, const std::vector<ASInt32>& selected);

// The pages a request names: per range item in the order written, its pages
// (zero-based, ascending) of the parity the request keeps; an item written
// high to low names none. message is the parser's when it refused the text
// (an empty or missing text names every page).
struct RequestPages {
    std::vector<std::vector<ASInt32>> items;
    std::string message;
};
RequestPages SelectedPages(ASCab request, ASInt32 defaultPageCount);

// Each page of the request once, highest first: the order pages are
// deleted and turned in, so each one is the page the request named.
std::vector<ASInt32> DistinctPagesDescending(const RequestPages& pages);

}  // namespace pageedit
