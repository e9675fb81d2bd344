/*
 * Keeps the plug-in's user-visible texts in one constant table and hands them out by id.
 * RegisterAnnotsStrings gives the utility library the table and its length, and AnnotsString then
 * asks that library instead of searching the table itself. Registering must therefore come before
 * the first look-up; SetupSDK does it as soon as the handshake is accepted. A new text needs a row
 * at its place in the id order, and an enumerator in the header only if code refers to it by name:
 * 1057, for example, has a row but no enumerator.
 */
#include "plugins/V5Annots/AnnotsStrings.h"

#include <iterator>

#include "Libraries/ZURid/Utilities/BPStrings.h"

namespace v5annots {

namespace {

// Sorted by id; the texts users see, word for word.
constexpr BPStringEntry kAnnotsStrings[] = {
    {1028, "Comments"},
    {1033, "Highlight Text"},
    {1034, "Underline Text"},
    {1035, "Cross-Out Text"},
    {1045, "Open the Comments pane, which shows a list of all text and drawing mark-ups in a document, as well as "
           "stamp attachments and text boxes.\n\nUse the toolbar in the Commenting pane to sort and manage the "
           "feedback in the document. "},
    {1046, "Click on the document where you would like the sticky note to appear."},
    {1047, "Highlight text and add a comment about it in the associated pop-up note."},
    {1048, "Attach a file as an annotation."},
    {1049, "Sticky Note"},
    {1050, "Highlight"},
    {1051, "Attach File"},
    {1052, "Migrate"},
    {1053, "Export Comments"},
    {1054, "Import Comments"},
    {1057, "Rectangle"},
    {1058, "Draw a rectangle on the page and type a comment in its pop-up note."},
    {1076, "Line"},
    {1077, "Draw a line on the page and type a comment in its pop-up note."},
    {1078, "Polygon Line"},
    {1079, "Draw a series of connected lines by clicking once for each new segment. Right-click to complete."},
    {1080, "Complete"},
    {1081, "Cancel"},
    {1091, "Polygon"},
    {1092, "Draw a polygon by clicking once to create each segment. Finish by double clicking on the starting point."},
    {1093, "Oval"},
    {1094, "Draw an oval on the page and type a comment in its pop-up note."},
    {1095, "Import and export comments between documents."},
    {1096, "Highlight text and type a comment in its pop-up note."},
    {1097, "Strikethrough text and type a comment in its pop-up note."},
    {1098, "Underline text and type a comment in its pop-up note."},
    {1099, "Highlight Tools"},
    {1100, "Arrow"},
    {1101, "Draw an arrow on the page and type a comment in its pop-up note."},
    {1102, "Cloud"},
    {1103, "Draw a cloud by clicking once to create each segment. Finish by double clicking the starting point."},
    {1104, "Pencil"},
    {1105, "Add a freehand drawing to the page by clicking and dragging your pointer. Finish it by selecting another "
           "tool."},
    {1107, "Pencil Eraser"},
    {1108, "Click and drag the pointer over the areas of the pencil drawing you want to erase."},
    {1109, "My Identity"},
    {1110, "View your profile used in your comments."},
};

}  // namespace

// The count is taken from the array, so adding a row needs no change here.
void RegisterAnnotsStrings() { BPSetModuleStrings(kAnnotsStrings, std::size(kAnnotsStrings)); }

const char* AnnotsString(ASUns32 id)
{
    // The library's null for an unknown id becomes an empty text, so callers can pass the result
    // on as a caption without a test: 1081 gives "Cancel", while 1082, which has no row, gives the
    // empty text.
    const char* text = BPLoadString(id);
    return text ? text : "";
}

}  // namespace v5annots
