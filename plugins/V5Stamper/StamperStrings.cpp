/*
 * Maps a numeric text id to the fixed English wording the stamp plug-in shows. One switch hands
 * back pointers to string literals, so the storage lasts as long as the program and the caller
 * must neither free nor change it. No state is kept, so calls do not depend on each other or on
 * any order.
 */
#include "plugins/V5Stamper/StamperStrings.h"

namespace stamper {

const char* StamperString(int id)
{
    // The ids have gaps, for example 1004 is followed by 1006, so an id cannot serve as an array
    // index.
    switch (id) {
    case kStrText: return "Text";
    case kStrInsert: return "Insert";
    case kStrBatesNumber: return "Bates Number";
    case kStrStamp: return "Stamp";
    case kStrManageStamps: return "Manage Stamps...";
    case kStrCreateNewStamp: return "Create New Stamp...";
    case kStrRecentlyUsed: return "Recently Used";
    case kStrCollection: return "Collection";
    case kStrComment: return "Comment";
    case kStrBatesDescription: return "Insert Bates numbering to apply a unique number to each page in your document.";
    case kStrStampDescription:
        return "Add a stamp annotation (like Draft, Confidential, and Approved) to show the status of the "
               "document. ";
    case kStrNoPermission:
        return "Stamps, watermarks, headers and footers cannot be added to this document because its security "
               "permissions do not allow it.";
    case kStrBatesHeaderTitle: return "Adding Bates numbers";
    case kStrBatesHeaderDescription:
        return "To start, use the Prefix, Suffix, and Start at boxes to design your Bates numbering scheme.";
    case kStrUndoBates: return "Bates numbering";
    case kStrRepositoryInUse:
        return "Could not update stamp.\nThe stamp repository is in use by another process.";
    case kStrBatesCaption: return "Bates Numbering";
    case kStrCursorFailed: return "An error occurred during stamp cursor creation.";
    case kStrApplyClickFailed: return "An error occurred while applying the stamp.";
    case kStrUnsupportedFile: return "Unsupported file";
    case kStrFileMissing: return "The specified file does not exist.";
    case kStrApplyFailed: return "An error ocurred while stamping the document.";
    case kStrSpecifyFile: return "Please specify an input stamp file.";
    // A printf format, not finished text: it takes two ints, the low bound first, and each %%
    // prints one percent sign. With 10 and 400 it reads "within 10% to 400%".
    case kStrSizeRange: return "Stamp size must be within %d%% to %d%% of its original size.";
    case kStrSpecifyName: return "Please specify the stamp name.";
    case kStrStampProperties: return "Stamp Properties";
    case kStrManageStampsCaption: return "Manage Stamps";
    case kStrConfirmDelete: return "Are you sure you want to delete this stamp?";
    case kStrConfirmDeleteCaption: return "Confirm Stamp Deletion";
    case kStrMakeFailed: return "The stamp could not be made. The stamps are as they were.";
    // An unknown id gives an empty string and not null, so the result can go straight into string
    // functions.
    default: return "";
    }
}

}  // namespace stamper
