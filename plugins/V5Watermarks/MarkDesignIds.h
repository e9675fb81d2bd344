/*
 * Numbers the controls of several dialogs, so that a failed check in the model can name the
 * control to focus. The values are fixed explicitly, gaps included, and must match the controls
 * the dialogs create. An id is unique only within one dialog.
 */
#pragma once
// The control ids of the mark design and destination dialogs, which the
// dialogs' models name too (the control a refused value takes the focus to).

namespace watermarks {

enum : int {
    kIdName = 1014,
    kIdPath = 1015,
    kIdSize = 1016,
    kIdPageNumber = 1017,
    kIdPageSpin = 1018,
    kIdHorizontal = 1019,
    kIdOverlay = 1020,
    kIdUnderlay = 1021,
    kIdUnit = 1022,
    kIdVertical = 1023,
    kIdRotation = 1024,
    kIdOpacity = 1025,
    kIdHorizontalFrom = 1026,
    kIdVerticalFrom = 1027,
    kIdApplyOn = 1028,
    kIdPagesRadio = 1029,
    kIdFromRadio = 1030,
    kIdStampOn = 1031,
    kIdPagesText = 1032,
    kIdFromPage = 1033,
    kIdEvery = 1034,
    kIdBorderColor = 1035,
    kIdWeight = 1036,
    kIdDashed = 1037,
    kIdAction = 1038,
    kIdHorizontalUnit = 1039,
    kIdVerticalUnit = 1040,
    kIdHorizontalSpin = 1045,
    kIdVerticalSpin = 1046,
    kIdRotationSpin = 1047,
    kIdOpacitySpin = 1048,
    kIdBrowse = 1050,
    kIdSizeSpin = 1051,
    kIdDashedLabel = 1065,
    kIdWeightLabel = 1066,
    kIdEveryLabel = 1067,
    kIdPagesLabel = 1068,
    kIdText = 1069,
    kIdLineSpacing = 1070,
    kIdWordWrap = 1071,
    kIdDynamicText = 1072,
    kIdInsert = 1073,
    kIdFontType = 1074,
    kIdSystemFont = 1075,
    kIdFontColor = 1076,
    kIdUnderline = 1077,
    kIdFontSize = 1078,
    kIdEmbed = 1079,
    kIdStandardFont = 1080,
    kIdFillColor = 1081,
    kIdOutline = 1082,
    kIdPageNumberLabel = 1088,
    kIdTextNameLabel = 1089,
    kIdFileNameLabel = 1090,
};

// The destination dialogs.
enum : int {
    // The page field of the local dialog and the file field of the remote one share 1014, as they
    // belong to different dialogs; WriteDestination picks the page id by its remote flag. 1079 and
    // 1080 likewise recur among the design ids above.
    kIdDestPage = 1014,
    kIdDestFile = 1014,
    kIdDestRemotePage = 1015,
    kIdDestBrowse = 1083,
    kIdDestFit = 1079,
    kIdDestZoom = 1080,
};

}  // namespace watermarks
