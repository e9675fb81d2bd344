/*
 * Names each text by a fixed number and hands it out by that number. PageEditString looks up a
 * single text, for alerts or the progress bar, and some of these texts are printf formats the
 * caller fills in. PageEditRangeMessages supplies the set that CPageRangeList reports from when it
 * refuses a typed range.
 */
#pragma once
// The plug-in's string table: captions, tooltips, descriptions, menu titles,
// undo titles and the messages of its commands and dialogs, by resource id.

#include "core/hft/VqBaseTypes.h"

// A declaration is enough because the struct is only returned by reference here; code that reads
// its members needs the full definition.
struct PageRangeMessages;

namespace pageedit {

// The values are written out and have gaps, so a new entry must take an unused number and leave
// the others as they are.
enum PageEditStringId : ASUns32 {
    kStrInsert = 11,
    kStrDelete = 12,
    kStrExtract = 13,
    kStrReplace = 14,
    kStrPages = 16,
    kStrRotate = 17,
    kStrBookmarksAsSource = 18,
    kStrBookmarksExpandAll = 19,
    kStrBookmarksCollapseAll = 20,
    kStrBookmarksExpandLocal = 21,
    kStrNameNothing = 22,
    kStrNamePageRange = 23,
    kStrNameNumber = 24,
    kStrNamePadded = 25,
    kStrNameLetters = 26,
    kStrInvalidSplitOperation = 27,
    kStrSourceProtected = 31,
    kStrSplit = 33,
    kStrInvalidSplitRange = 40,
    kStrSinglePageSplit = 42,
    kStrCrop = 43,
    kStrInsertDescription = 44,
    kStrDeleteDescription = 45,
    kStrExtractDescription = 46,
    kStrReplaceDescription = 47,
    kStrRotateDescription = 48,
    kStrSplitDescription = 49,
    kStrCropDescription = 51,
    kStrPagesDescription = 52,
    kStrReplacingPages = 54,
    kStrInsertingPages = 55,
    kStrExtractingPages = 56,
    kStrSplittingPages = 57,
    kStrDeletingPages = 58,
    kStrCroppingPages = 59,
    kStrRotatingPages = 60,
    kStrMenuInsert = 65,
    kStrMenuReplace = 66,
    kStrMenuExtract = 67,
    kStrMenuDelete = 68,
    kStrMenuCrop = 69,
    kStrMenuRotate = 70,
    kStrMenuEmbed = 71,
    kStrMenuRemove = 72,
    kStrMenuEnlarge = 73,
    kStrMenuReduce = 74,
    kStrCropHeaderTitle = 75,
    kStrCropHeaderDescription = 76,
    kStrReplaceHeaderTitle = 77,
    kStrReplaceHeaderDescription = 78,
    kStrSplitHeaderTitle = 79,
    kStrSplitHeaderDescription = 80,
    kStrUndoRotate = 81,
    kStrUndoCrop = 82,
    kStrUndoDelete = 83,
    kStrUnsupportedFile = 86,
    kStrProductName = 88,
    kStrUnknownError = 100,
    // Shown by the delete dialog and by the extract dialog when it deletes afterwards, so the
    // wording has to suit both.
    kStrAllPagesDelete = 101,
    kStrConfirmDelete = 102,
    kStrConfirmRotate = 103,
    kStrNoPagesToExtract = 104,
    kStrRangeFirstBelowOne = 110,
    kStrRangeLastBelowOne = 111,
    kStrRangeFirstNotValid = 112,
    kStrRangeLastNotValid = 113,
    kStrRangeEmpty = 114,
    kStrRangeNoPageNumber = 115,
    kStrRangeNoPageText = 116,
    kStrRangeNotWellDefined = 117,
    kStrRangeDecimal = 118,
    // A printf format that gets one int, the refused page number counted from one.
    kStrNoSourcePage = 120,
    kStrStartAfterEnd = 121,
    // A printf format that gets the destination's page count, not the number typed.
    kStrDestinationOutOfRange = 122,
    kStrNoDocumentSelected = 123,
    kStrReplaceByItself = 124,
    // A printf format that gets two ints and then a C string: first page, last page, document
    // path.
    kStrConfirmReplace = 125,
    kStrNoOriginalPage = 126,
    kStrNoReplacementPage = 127,
    kStrNoFileSelected = 128,
    kStrPagesNotExtracted = 129,
    kStrPagesNotExtractedKept = 130,
};

// The text of id; an empty text when the table has none.
const char* PageEditString(ASUns32 id);

// The page-range parser's messages in this plug-in's words; this build
// refuses decimal numbers.
const PageRangeMessages& PageEditRangeMessages();

}  // namespace pageedit
