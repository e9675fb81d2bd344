#pragma once
// The main program's string table: the texts its dialogs, bars and messages
// show, by resource id. The utility library's own texts are found too.

#include "core/hft/VqBaseTypes.h"

enum AVStringId : ASUns32 {
    kAVStrNoUpdates = 11,
    kAVStrProductName = 129,
    kAVStrCheckingForUpdates = 238,
    kAVStrPasswordOpenCaption = 285,
    kAVStrPasswordPermissionsCaption = 286,
    kAVStrFormFieldsNotice = 314,
    kAVStrUnsupportedFormNotice = 316,
    kAVStrDeselectAll = 425,
    kAVStrAlertCaption = 57344,
};

// The text of id; "" when the table has none.
const char* AVLoadString(ASUns32 id);
