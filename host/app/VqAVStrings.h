#pragma once
// The main program's string table: the texts its dialogs, bars and messages
// show, by resource id. The utility library's own texts are found too.

#include "core/hft/VqBaseTypes.h"

enum AVStringId : ASUns32 {
    kAVStrNoUpdates = 11,
    kAVStrProductName = 129,
    // Titles of the page view's "AVTool" menu.
    kAVStrToolMenuHand = 141,
    kAVStrToolMenuZoomIn = 143,
    kAVStrToolMenuZoomOut = 144,
    kAVStrCheckingForUpdates = 238,
    kAVStrToolMenuNextPage = 244,
    kAVStrToolMenuPrevPage = 245,
    kAVStrToolMenuAddNote = 246,
    kAVStrToolMenuAddBookmark = 247,
    kAVStrToolMenuPrint = 248,
    kAVStrToolMenuFind = 249,
    kAVStrToolMenuSelectAll = 251,
    kAVStrToolMenuDeselectAll = 252,
    kAVStrPasswordOpenCaption = 285,
    kAVStrPasswordPermissionsCaption = 286,
    kAVStrFormFieldsNotice = 314,
    kAVStrUnsupportedFormNotice = 316,
    kAVStrDeselectAll = 425,
    kAVStrAlertCaption = 57344,
};

// The text of id; "" when the table has none.
const char* AVLoadString(ASUns32 id);
