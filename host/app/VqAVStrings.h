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
    kAVStrInvalidEmail = 145,
    // Document security: the Security tab and the two settings dialogs.
    kAVStrNoRecipient = 134,
    kAVStrNoSecurityPermission = 135,
    kAVStrPasswordSecurityCaption = 191,
    kAVStrLess = 193,
    kAVStrMore = 194,
    kAVStrNoOpenPassword = 214,
    kAVStrNoPermissionsPassword = 215,
    kAVStrCertificateSecurityTitle = 243,
    kAVStrCertificateSecurityDescription = 267,
    kAVStrPasswordSecurityTitle = 268,
    kAVStrPasswordSecurityDescription = 269,
    kAVStrSamePasswords = 311,
    kAVStrChangesPages = 2900,  // 2900 to 2903, after kAVStrChangesNone
    kAVStrAlgorithmAes = 2904,  // 2904 to 2906
    kAVStrEncryptAll = 2907,    // 2907, 2908, then kAVStrEncryptAttachments
    kAVStrEncryptAttachments = 2910,
    kAVStrUserPasswordMismatch = 2911,
    kAVStrOwnerPasswordMismatch = 2912,
    kAVStrAllowed = 2916,
    kAVStrChangesNone = 2917,
    kAVStrPrintingNone = 2918,  // 2918 to 2920
    kAVStrNotAllowed = 2927,
    // The find bar's messages and hint.
    kAVStrFindFinished = 226,
    kAVStrFindNotFound = 227,
    kAVStrSearchingBookmarks = 228,
    kAVStrSearchingPage = 229,
    kAVStrCheckingForUpdates = 238,
    kAVStrFindHint = 240,
    kAVStrToolMenuNextPage = 244,
    kAVStrToolMenuPrevPage = 245,
    kAVStrToolMenuAddNote = 246,
    kAVStrToolMenuAddBookmark = 247,
    kAVStrToolMenuPrint = 248,
    kAVStrToolMenuFind = 249,
    kAVStrToolMenuSelectAll = 251,
    kAVStrToolMenuDeselectAll = 252,
    // The Custom Values dialog's header.
    kAVStrCustomValuesTitle = 270,
    kAVStrCustomValuesDescription = 271,
    // The Preferences dialog's header: a title and a description per panel.
    kAVStrPrefGeneralTitle = 272,
    kAVStrPrefGeneralDescription = 273,
    kAVStrPrefIdentityTitle = 276,
    kAVStrPrefIdentityDescription = 277,
    kAVStrPrefPdf2WordTitle = 278,
    kAVStrPrefPdf2WordDescription = 279,
    kAVStrPrefUpdateTitle = 280,
    kAVStrPrefUpdateDescription = 281,
    kAVStrPasswordOpenCaption = 285,
    kAVStrPasswordPermissionsCaption = 286,
    // A file secured for a digital ID whose key is kept under its password.
    kAVStrPasswordDigitalIdCaption = 287,
    // Whose password that is: <NAMES> the digital IDs, as 'A' or 'B'.
    kAVStrPasswordDigitalIdPrompt = 288,
    kAVStrWrongOpenPassword = 2930,
    // The About box's links.
    kAVStrWebsite = 289,
    kAVStrSupport = 290,
    // The Document Properties dialog: the Custom Values button's two
    // captions, the tabs' titles and the Initial View's refusals.
    kAVStrAdd = 300,
    kAVStrChange = 301,
    kAVStrTabSummary = 302,
    kAVStrTabSecurity = 303,
    kAVStrTabFonts = 304,
    kAVStrTabInitialView = 305,
    kAVStrInvalidOpenPage = 306,
    kAVStrInvalidMagnification = 307,
    kAVStrFormFieldsNotice = 314,
    kAVStrUnsupportedFormNotice = 316,
    kAVStrDeselectAll = 425,
    kAVStrAlertCaption = 57344,
};

// The text of id; "" when the table has none.
const char* AVLoadString(ASUns32 id);
