#pragma once
// The stamp plug-in's texts by resource id.

namespace stamper {

enum StamperStringId : int {
    kStrText = 1003,
    kStrInsert = 1004,
    kStrBatesNumber = 1006,
    kStrStamp = 1010,
    kStrManageStamps = 1012,
    kStrCreateNewStamp = 1015,
    kStrRecentlyUsed = 1016,
    kStrCollection = 1019,
    kStrRepositoryInUse = 1020,
    kStrCursorFailed = 1022,
    kStrApplyClickFailed = 1023,
    kStrUnsupportedFile = 1024,
    kStrFileMissing = 1025,
    kStrApplyFailed = 1026,
    kStrSpecifyFile = 1027,
    kStrSizeRange = 1028,
    kStrBatesDescription = 1029,
    kStrStampDescription = 1030,
    kStrNoPermission = 1031,
    kStrBatesHeaderTitle = 1033,
    kStrBatesHeaderDescription = 1034,
    kStrSpecifyName = 1035,
    kStrBatesCaption = 1036,
    // Texts without a resource of their own.
    kStrComment = 2000,
    kStrUndoBates = 2001,
    kStrStampProperties = 2002,
    kStrManageStampsCaption = 2003,
    kStrConfirmDelete = 2004,
    kStrConfirmDeleteCaption = 2005,
    kStrMakeFailed = 2006,
};

// The text of id; "" for an unknown id.
const char* StamperString(int id);

}  // namespace stamper
