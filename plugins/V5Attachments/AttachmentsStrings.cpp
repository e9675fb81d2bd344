/*
 * Turns a resource id into the English text shown on the ribbon, in the menus and as the pane's
 * caption. The texts are string literals, so a returned pointer stays valid for the whole run and
 * must not be freed.
 */
#include "plugins/V5Attachments/AttachmentsStrings.h"

namespace v5attach {

const char* AttachmentsString(int id)
{
    switch (id) {
    case kStrAttachments: return "Attachments";
    case kStrEditDescription: return "Edit Description ...";
    case kStrAddAttachment: return "Add Attachment ...";
    case kStrSaveAttachment: return "Save Attachment ...";
    case kStrOpenAttachment: return "Open Attachment";
    case kStrDeleteAttachment: return "Delete Attachment";
    case kStrFiles: return "Files";
    case kStrAttach: return "Attach";
    case kStrPaneDescription:
        return "Open the Attachments pane, which shows a list of all files attached to the document.\n\nVirtually "
               "any common type of file can be attached and stored inside a PDF document.";
    case kStrAttachDescription:
        return "Attach another document to this PDF file.\n\nAny file type can be embedded inside a PDF file and is "
               "then accessible to recipients of the PDF file. To view the attached file they must have the "
               "appropriate document viewer.";
    case kStrOpen: return "Open";
    case kStrSave: return "Save";
    case kStrAdd: return "Add";
    case kStrDelete: return "Delete";
    // An empty string rather than null, so the result can go straight into a call that expects
    // text.
    default: return "";
    }
}

}  // namespace v5attach
