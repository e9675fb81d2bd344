#pragma once
// The optimizer's string table: the texts its command, dialog and passes
// show, by resource id.

#include "core/hft/VqBaseTypes.h"

namespace optimizer {

enum OptimizerStringId : ASUns32 {
    kStrAttachmentsFailed = 1003,
    kStrThumbnailsFailed = 1004,
    kStrFontsFailed = 1005,
    kStrNamedDestsFailed = 1006,
    kStrFormsFailed = 1008,
    kStrAnnotsFailed = 1009,
    kStrBookmarksFailed = 1011,
    kStrCancel = 1017,
    kStrCopyFailed = 1018,
    kStrPathFailed = 1019,
    kStrPreparationFailed = 1020,
    kStrPdfFilter = 1021,
    kStrSaveFirst = 1022,
    kStrOptimizeDocument = 1023,
    kStrDescription = 1024,
    kStrSaveFailed = 1025,
    kStrJavaScriptFailed = 1026,
    kStrNoPermission = 1029,
    kStrHeaderTitle = 1030,
    kStrHeaderDescription = 1031,
};

// The text of id from this plug-in's own table; "" when it has none.
const char* OptimizerText(ASUns32 id);

// Makes the table the one the utility library's string look-up reads.
void RegisterOptimizerStrings();

}  // namespace optimizer
