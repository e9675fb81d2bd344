/*
 * Maps numeric ids to the plug-in's user-visible texts through one constant table and a binary
 * search. The table must stay in ascending id order, since the search relies on it and nothing
 * checks it at run time. Several texts are printf formats, so their conversions have to agree with
 * the arguments their callers pass: CreatePageLinks, for example, formats text 1034 with one int.
 */
#include "plugins/V5Links/LinksStrings.h"

#include <algorithm>
#include <iterator>

namespace v5links {

namespace {

// One row of the table. The text points to a string literal, so it lives as long as the module and
// nobody frees it.
struct Entry {
    ASUns32 id;
    const char* text;
};

// Sorted by id; the texts users see, word for word.
constexpr Entry kStrings[] = {
    {1002, "Navigation"},
    {1003, "Link"},
    {1004, "New Link"},
    {1005, "Auto Page Links..."},
    {1006, "Auto Keyword Links..."},
    {1009, "More..."},
    {1010, "There is no page number %d in this document."},
    {1020, "Automatic"},
    {1021, "Go to Dest '%s'"},
    {1022, "Go to Page %d"},
    {1023, "Open file '%s'; Page: %d"},
    {1024, "Open file '%s'; Dest: '%s'"},
    {1025, "Open URL '%s'"},
    {1026, "No action"},
    {1027, "Go to next instance"},
    {1028, "Undefined"},
    {1029, "of %d"},
    {1030, "Loading named destinations..."},
    {1032, "Generating links... (page %d)"},
    {1033, "Initializing..."},
    {1034, "Generating links... (page %d)"},
    {1035, "Your keyword or phrase was not found in the document. No links were created."},
    {1036, "Add a new link to an action that will be performed when the user clicks on the link."},
    {1037, "Automatically create links to pages by selecting the numbering used in table of contents and indexes."},
    {1038, "Automatically scan your document and add a hyperlink to each instance of a keyword or phrase."},
    {1039, "Add a new link to an action that will be performed when the user clicks on the link."},
    {1040, "Edit"},
    {1041, "Align"},
    {1042, "Center"},
    {1043, "Distribute"},
    {1044, "Size"},
    {1045, "Use Current Appearance as New Default"},
    {1046, "Properties..."},
    {1047, "Left"},
    {1048, "Right"},
    {1049, "Top"},
    {1050, "Bottom"},
    {1051, "Horizontally"},
    {1052, "Vertically"},
    {1053, "Horizontally"},
    {1054, "Vertically"},
    {1055, "Both"},
    {1056, "Adding links to your document"},
    {1057, "To start, select the type of link action to perform: go to a page in a PDF file, open a webpage, or open "
           "another file."},
    {1058, "Making words into active links"},
    {1059, "To start, enter the word or phrase you want to add a link from, select the type of link action, and then "
           "set the properties of the links."},
    {1060, "Making numbering into active page links"},
    {1061, "To start, with your pointer, select the region of the page you want to scan for numbering and apply page "
           "links to them."},
    {1062, "Delete"},
    {1063, "Width"},
    {1064, "Height"},
    {1065, "Both"},
    {1066, "new link"},
    {1067, "delete link"},
    {1068, "move link"},
    {1069, "resize link"},
    {1070, "Create Weblinks..."},
    {1071, "Automatically scan your document and add a link to any text recognised to be a valid URL."},
    {1072, "Creating weblinks\xE2\x80\xA6"},
    {1073, "Creating weblinks\xE2\x80\xA6 (Page %d)"},
    {1074, "%d weblinks were added to this document."},
    {1090, "modify link"},
    {18062, "of %d"},
    {18063, "A page range is required."},
    {18064, "The starting page number must be greater than or equal to one."},
    {18065, "The starting page number '%s' is not a valid page number."},
    {18066, "The ending page number '%s' is not a valid page number."},
    {18067, "The ending page number must be greater than or equal to one."},
    {18068, "There is no page number %d in this document."},
    {18069, "There is no page number %s in this document."},
    {18070, "The page range '%s' must be well defined."},
    {18071, "Page range contain illegal character."},
};

}  // namespace

// Never returns null, so callers can hand the result straight to the host or to a format call. An
// unknown id gives an empty text rather than an error, which makes a missing row show up as a
// blank caption.
const char* LinksString(ASUns32 id)
{
    // Finds the first row whose id is not below the one asked for. A row placed out of order could
    // be missed, along with its neighbours.
    const auto it = std::lower_bound(std::begin(kStrings), std::end(kStrings), id,
                                     [](const Entry& e, ASUns32 key) { return e.id < key; });
    // Both tests are needed because the ids have gaps. Asking for 1007 stops at the row for 1009,
    // whose id differs, and gives the empty text; asking for 18072 runs past the last row, which
    // must not be read.
    return it != std::end(kStrings) && it->id == id ? it->text : "";
}

}  // namespace v5links
