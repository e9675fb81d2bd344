#include "plugins/V5Stamper/StamperStrings.h"

namespace stamper {

const char* StamperString(int id)
{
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
    default: return "";
    }
}

}  // namespace stamper
