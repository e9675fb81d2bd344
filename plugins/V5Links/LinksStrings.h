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
    kStrMore = 1009,
    kStrNoPageNumber = 1010,
    kStrAutomatic = 1020,
    kStrGoToDest = 1021,
    kStrGoToPage = 1022,
    kStrOpenFilePage = 1023,
    kStrOpenFileDest = 1024,
    kStrOpenUrl = 1025,
    kStrNoAction = 1026,
    kStrNextInstance = 1027,
    kStrUndefined = 1028,
    kStrOfPages = 1029,
    kStrLoadingDests = 1030,
    kStrGeneratingLinksPage = 1032,
    kStrInitializing = 1033,
    kStrGeneratingPageLinks = 1034,
    kStrKeywordNotFound = 1035,
    kStrNewLinkDescription = 1036,
    kStrPageLinksDescription = 1037,
    kStrKeywordLinksDescription = 1038,
    kStrLinkDescription = 1039,
    kStrCreateLinkTitle = 1056,
    kStrCreateLinkDescription = 1057,
    kStrKeywordTitle = 1058,
    kStrKeywordDescription = 1059,
    kStrPageLinksTitle = 1060,
    kStrPageLinksDescription2 = 1061,
    kStrUndoNewLink = 1066,
    kStrUndoDeleteLink = 1067,
    kStrUndoMoveLink = 1068,
    kStrUndoResizeLink = 1069,
    kStrCreateWebLinks = 1070,
    kStrWebLinksDescription = 1071,
    kStrCreatingWebLinks = 1072,
    kStrCreatingWebLinksPage = 1073,
    kStrWebLinksAdded = 1074,
    kStrUndoModifyLink = 1090,
    // The page-range texts of this plug-in's build of the parser and tab.
    kStrRangeOfPages = 18062,
    kStrRangeRequired = 18063,
    kStrRangeFirstBelowOne = 18064,
    kStrRangeFirstNotValid = 18065,
    kStrRangeLastNotValid = 18066,
    kStrRangeLastBelowOne = 18067,
    kStrRangeNoPageNumber = 18068,
    kStrRangeNoPageText = 18069,
    kStrRangeNotWellDefined = 18070,
    kStrRangeIllegalCharacter = 18071,
};

// The text of id; an empty text when the table has none.
const char* LinksString(ASUns32 id);

}  // namespace v5links
