#include "plugins/V5Links/LinksStrings.h"

#include <algorithm>
#include <iterator>

namespace v5links {

namespace {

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
    {1074, "%d weblinks were added to this document."},
    {1090, "modify link"},
};

}  // namespace

const char* LinksString(ASUns32 id)
{
    const auto it = std::lower_bound(std::begin(kStrings), std::end(kStrings), id,
                                     [](const Entry& e, ASUns32 key) { return e.id < key; });
    return it != std::end(kStrings) && it->id == id ? it->text : "";
}

}  // namespace v5links
