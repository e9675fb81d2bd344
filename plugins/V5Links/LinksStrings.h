#pragma once
// The plug-in's string table: captions, tooltips, descriptions, progress
// texts and undo titles, by resource id.

#include "core/hft/VqBaseTypes.h"

namespace v5links {

enum LinksStringId : ASUns32 {
    kStrNavigation = 1002,
    kStrLink = 1003,
    kStrNewLink = 1004,
    kStrAutoPageLinks = 1005,
    kStrAutoKeywordLinks = 1006,
    kStrNewLinkDescription = 1036,
    kStrPageLinksDescription = 1037,
    kStrKeywordLinksDescription = 1038,
    kStrLinkDescription = 1039,
    kStrCreateLinkTitle = 1056,
    kStrCreateLinkDescription = 1057,
    kStrUndoNewLink = 1066,
    kStrUndoDeleteLink = 1067,
    kStrUndoMoveLink = 1068,
    kStrUndoResizeLink = 1069,
    kStrCreateWebLinks = 1070,
    kStrWebLinksDescription = 1071,
    kStrCreatingWebLinks = 1072,
    kStrWebLinksAdded = 1074,
    kStrUndoModifyLink = 1090,
};

// The text of id; an empty text when the table has none.
const char* LinksString(ASUns32 id);

}  // namespace v5links
