#pragma once
// The plug-in's string table: the texts it shows, by resource id.

#include "core/hft/VqBaseTypes.h"

namespace v5createpdf {

enum CreatePDFStringId : ASUns32 {
    kStrName = 1014,
    kStrSize = 1015,
    kStrFilePath = 1017,
    kStrFromFile = 1018,
    kStrCreateDescription = 1020,
    kStrFromClipboard = 1021,
    kStrCombineDescription = 1022,
    kStrCombineCaption = 1023,
    kStrCreateCaption = 1024,
    kStrConvert = 1025,
    kStrConvertingFile = 1026,
    kStrFromFileDescription = 1027,
    kStrFromClipboardDescription = 1028,
    kStrCreatePdf = 1029,
    kStrCombineFiles = 1030,
    kStrCombining = 1031,
    kStrConvertingToPdf = 1032,
    kStrCombineTitle = 1033,
    kStrCombineHeader = 1034,
    kStrCreateTitle = 1035,
    kStrCreateHeader = 1036,
    kStrNoFolder = 1039,
    kStrConvertingNamed = 1040,
    kStrCancel = 1041,
    kStrAskPlace = 1011,
    kStrSpecificFolder = 1012,
    kStrSameFolder = 1013,
};

// The text of id from this plug-in's own table; "" when it has none.
const char* CreatePDFText(ASUns32 id);

// Makes the table the one the utility library's string look-up reads.
void RegisterCreatePDFStrings();

}  // namespace v5createpdf
