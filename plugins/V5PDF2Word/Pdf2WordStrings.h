#pragma once
// The plug-in's string table: the texts the conversion shows, by resource id.

#include "core/hft/VqBaseTypes.h"

namespace v5pdf2word {

enum Pdf2WordStringId : ASUns32 {
    kStrOptionsButton = 2,
    kStrSaveFailed = 4,
    kStrStarting = 5,
    kStrCannotCreate = 6,
    kStrFinalizing = 7,
    kStrNotOpened = 8,
    kStrConvertingPage = 1032,
    kStrConvertingImages = 1033,
    kStrWordDocument = 1028,
    kStrDescription = 1029,
    kStrPdfToWord = 1030,
    kStrConvert = 1031,
    kStrOptionsTitle = 1035,
    kStrOptionsDescription = 1036,
    kStrNoPermission = 1037,
    // %s: the pages, as "3, 7, 11-14".
    kStrPageLostSaved = 1038,
    kStrPagesLostSaved = 1039,
    kStrPageLost = 1040,
    kStrPagesLost = 1041,
};

// The text of id from this plug-in's own table; "" when it has none.
const char* Pdf2WordText(ASUns32 id);

// Makes the table the one the utility library's string look-up reads.
void RegisterPdf2WordStrings();

}  // namespace v5pdf2word
