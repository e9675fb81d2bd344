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
    kStrBatesDescription = 1029,
    kStrStampDescription = 1030,
    kStrNoPermission = 1031,
    kStrBatesHeaderTitle = 1033,
    kStrBatesHeaderDescription = 1034,
    kStrUndoBates = 1035,
    kStrBatesCaption = 1036,
    // Texts without a resource of their own.
    kStrComment = 2000,
};

// The text of id; "" for an unknown id.
const char* StamperString(int id);

}  // namespace stamper
