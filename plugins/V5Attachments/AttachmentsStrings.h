#pragma once
// The attachments plug-in's texts by resource id.

namespace v5attach {

enum AttachmentsStringId : int {
    kStrAttachments = 1004,
    kStrEditDescription = 1005,
    kStrAddAttachment = 1006,
    kStrSaveAttachment = 1007,
    kStrOpenAttachment = 1008,
    kStrDeleteAttachment = 1009,
    kStrFiles = 1010,
    kStrAttach = 1011,
    kStrPaneDescription = 1012,
    kStrAttachDescription = 1013,
    kStrOpen = 32771,
    kStrSave = 32772,
    kStrAdd = 32773,
    kStrDelete = 32774,
};

// The text of id; "" for an unknown id.
const char* AttachmentsString(int id);

}  // namespace v5attach
