#pragma once
// The plug-in's string table: the captions, tooltips and descriptions of its
// ribbon elements, menus and panes, by resource id.

#include "core/hft/VqBaseTypes.h"

namespace v5annots {

enum AnnotsStringId : ASUns32 {
    kStrComments = 1028,
    kStrHighlightText = 1033,
    kStrUnderlineText = 1034,
    kStrCrossOutText = 1035,
    kStrCommentsDescription = 1045,
    kStrComplete = 1080,
    kStrCancel = 1081,
    kStrStickyNote = 1049,
    kStrAttachFile = 1051,
    kStrMigrate = 1052,
    kStrExportComments = 1053,
    kStrImportComments = 1054,
    kStrHighlightTools = 1099,
    kStrMyIdentity = 1109,
    kStrPencil = 1104,
    kStrPencilEraser = 1107,
};

// Makes the table the one the utility library's string look-up reads.
void RegisterAnnotsStrings();

// The text of id; an empty text when the table has none.
const char* AnnotsString(ASUns32 id);

}  // namespace v5annots
