/*
 * Keeps the texts the user sees in one table and finds them by number. PageEditString searches it
 * by halves, which works only while the ids ascend, and answers an empty text for an unknown id.
 * PageEditRangeMessages gathers the page-range texts through that lookup once and hands out the
 * same set from then on. Texts with %s or %d are formats, so whoever fills them in must pass
 * arguments of matching type and order.
 */
#include "plugins/V5PageEdit/PageEditStrings.h"

#include <algorithm>
#include <iterator>

#include "Libraries/PageRange/CPageRangeList.h"

namespace pageedit {

namespace {

// A number and its text. The table is constant and its texts are literals, so pointers handed out
// stay valid while the module is loaded and must not be freed.
struct Entry {
    // Ids have gaps, such as 15 between 14 and 16, so an id is not a position in the table. A new
    // entry belongs at its sorted place; one out of order can make itself or its neighbours
    // impossible to find.
    ASUns32 id;
    // In menu titles a single & marks the access key and && shows one ampersand. Formats with
    // similar wording can differ in their argument: 115 takes a number for the page and 116 a
    // text, so exchanging them breaks the formatting. 125 takes two numbers and then a text, in
    // that order.
    const char* text;
};

// Sorted by id; the texts users see, word for word.
constexpr Entry kStrings[] = {
    {11, "Insert"},
    {12, "Delete"},
    {13, "Extract"},
    {14, "Replace"},
    {16, "Pages"},
    {17, "Rotate"},
    {18, "Do not change"},
    {19, "Expand all"},
    {20, "Collapse all"},
    {21, "Expand local"},
    {22, "Nothing"},
    {23, "The page range (pxx_pyy)"},
    {24, "The number starting at"},
    {25, "A padded number staring at"},
    {26, "A letter (a-z)"},
    {27, "An invalid string operation is selected."},
    {31, "The file \"%s\" is protected. It cannot be used for this command."},
    {33, "Split"},
    {40, "A page range provided is invalid. Please ensure page range exists in document and try again."},
    {42, "Single page documents cannot be split. "},
    {43, "Crop"},
    {44, "Insert extra pages or whole documents into your PDF file."},
    {45, "Delete pages from your PDF file."},
    {46, "Extract a range of pages from the PDF file.\n\nPages can also be removed and extracted from the current file "
         "at the same time."},
    {47, "Replace one or more pages in the file while retaining the bookmarks, links, and annotations on those pages."},
    {48, "Rotate one or more pages in your PDF file."},
    {49, "Extract a range of pages from your PDF file.\n\nSplit the document via groups of pages, page ranges, "
         "bookmarks and more."},
    {50, "Are you sure want to remove all embedded page images from the document?"},
    {51, "Drag and select the area of the page to crop to and then double-click on the crop area and specify which "
         "pages to crop."},
    {52, "Open the Pages pane, which you can use to navigate a long document through small pictures of each page."},
    {54, "Replacing pages..."},
    {55, "Inserting new pages..."},
    {56, "Extracting pages..."},
    {57, "Splitting pages..."},
    {58, "Deleting pages..."},
    {59, "Cropping pages..."},
    {60, "Rotating Pages..."},
    {65, "&Insert Pages..."},
    {66, "Replace &Pages..."},
    {67, "&Extract Pages..."},
    {68, "&Delete Pages..."},
    {69, "&Crop Pages..."},
    {70, "&Rotate Pages..."},
    {71, "Embed &All Page Thumbnails"},
    {72, "Re&move Embedded Page Thumbnails"},
    {73, "Enlarge Page &Thumbnails"},
    {74, "Reduce Page T&humbnails"},
    {75, "Cropping && resizing pages"},
    {76, "To adjust the precise area of the page to crop, use the margin options below."},
    {77, "Replacing pages in your document"},
    {78, "Use the options below to remove and replace pages in the one task."},
    {79, "Splitting && extracting pages from a PDF"},
    {80, "To start, choose one of the three splitting methods to use: split by groups of pages, bookmarks, or a "
         "specific page range."},
    {81, "Rotate pages"},
    {82, "Crop pages"},
    {83, "Delete pages"},
    {84, "Move pages"},
    {86, "The selected file is an unsupported file type or corrupt."},
    {88, "Velto PDF Professional"},
    {100, "Unknown error."},
    {101, "All pages cannot be deleted. One page must remain  in the document."},
    {102, "Are you sure you want to delete the selected pages from the document?"},
    {103, "Are you sure you want to rotate the selected pages in the document?"},
    {104, "No pages to extract."},
    {110, "The starting page number must be greater than or equal to one."},
    {111, "The ending page number must be greater than or equal to one."},
    {112, "The starting page number '%s' is not a valid number."},
    {113, "The ending page number '%s' is not a valid number."},
    {114, "A page range is required."},
    {115, "No page number %d exists in this document."},
    {116, "No page number %s exists in this document."},
    {117, "The page range '%s' must be well defined."},
    {118, "Decimal numbers cannot be used to specific a page range."},
    {120, "There is no page number '%d' in the source document."},
    {121, "The starting page number must be less or the same as the ending page number."},
    {122, "The number you have entered is out of range. Document has %d pages."},
    {123, "No document was selected."},
    {124, "A document cannot be replaced by itself. Please select a different document."},
    {125, "Are you sure you want to replace pages %d to %d in %s"},
    {126, "The original document does not contain a page numbered %d."},
    {127, "The document you have selected to take replacement pages from does not contain a page numbered %d."},
    {128, "<no file selected>"},
    {129, "These pages could not be extracted: %s."},
    {130, "These pages could not be extracted and stay in the document: %s."},
    {131, "The crop box of these pages could not be set: %s."},
    {132, "The document was split into one file in the folder %s."},
    {133, "The document was split into %d files in the folder %s."},
};

}  // namespace

// Answers "" and not null for an unknown id, so the result can be passed on as a text unchecked;
// ShowError and its neighbours rely on that.
const char* PageEditString(ASUns32 id)
{
    // Finds the first entry whose id is not below the one asked for. For 14 that is "Replace"
    // itself; for 15 it is the entry with id 16.
    const auto it = std::lower_bound(std::begin(kStrings), std::end(kStrings), id,
                                     [](const Entry& e, ASUns32 key) { return e.id < key; });
    // The end test must come first, since an id above the last entry, such as 200, leaves nothing
    // to read. The comparison of ids then turns away a near miss: 15 stopped at 16 and gives "".
    return it != std::end(kStrings) && it->id == id ? it->text : "";
}

// The set is built on the first call, and later calls return the same object, so the reference may
// be kept.
const PageRangeMessages& PageEditRangeMessages()
{
    // The values are matched to the members by position alone. All nine are texts, so a swapped
    // pair still compiles and shows up only as a wrong message; the order must follow the
    // declaration of PageRangeMessages.
    static const PageRangeMessages messages{
        PageEditString(kStrRangeFirstBelowOne), PageEditString(kStrRangeLastBelowOne),
        PageEditString(kStrRangeFirstNotValid), PageEditString(kStrRangeLastNotValid),
        PageEditString(kStrRangeEmpty),         PageEditString(kStrRangeNoPageNumber),
        PageEditString(kStrRangeNoPageText),    PageEditString(kStrRangeNotWellDefined),
        PageEditString(kStrRangeDecimal),
    };
    return messages;
}

}  // namespace pageedit
