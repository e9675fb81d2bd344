/*
 * Gives every text of the plug-in a number and declares the two ways to read it: as it stands, or
 * with its gaps filled. Callers pass the id as a plain int, so ids worked out by arithmetic, such
 * as those of the dynamic text names, are accepted too.
 */
#pragma once
// The watermark plug-in's texts by resource id.

#include <initializer_list>
#include <string>

namespace watermarks {

// The values are explicit and have gaps, so a new entry does not shift the others. A number in a
// gap, such as 25, has no text and reads as "". A new id also needs its case in WatermarkString,
// or it reads as "" as well.
enum WatermarkStringId : int {
    kStrWatermarkProfilesFilter = 13,
    kStrOpenProfile = 15,
    kStrNewProfile = 16,
    kStrMarkText = 17,
    kStrMarkImage = 18,
    kStrMarkPdf = 19,
    kStrDeleteSelectedWatermarks = 20,
    kStrDeleteWatermark = 21,
    kStrDeleteWatermarkProfile = 22,
    kStrInsertMarkName = 23,
    kStrSelectSourcePdf = 24,
    kStrInsertText = 31,
    kStrInsertSourceImage = 32,
    kStrOpenSourceForActions = 33,
    kStrSourceImageMissing = 47,
    kStrSourceFileMissing = 48,
    kStrPageDoesNotExist = 49,
    kStrCannotOpenDocument = 50,
    kStrCannotModify = 51,
    kStrPageCorrupted = 52,
    kStrResourcesCorrupted = 53,
    kStrPageRange = 54,
    kStrCannotSetAction = 55,
    kStrUnknownError = 58,
    kStrCannotWatermark = 59,
    kStrStandardFont = 60,
    kStrSystemFont = 61,
    kStrCannotCreateImage = 65,
    kStrNone = 69,
    kStrSelectQuoted = 73,
    kStrImportProfile = 77,
    kStrImportOf = 78,
    kStrExportProfile = 79,
    // Only the first id of the run has a name; the id of token n is this value plus n, so the
    // fourth token is 85.
    kStrFirstDynamicTextName = 82,  // to 101, in token order
    kStrWatermark = 120,
    kStrGraphics = 121,
    kStrImage = 122,
    kStrHeaderFooterCaption = 123,
    kStrText = 124,
    kStrManageWatermarks = 125,
    kStrApplyToDocument = 126,
    kStrManageHeaders = 127,
    kStrHeaderDescription = 128,
    kStrImageDescription = 129,
    kStrWatermarkDescription = 130,
    kStrNoPermission = 131,
    kStrAddingWatermark = 132,
    kStrAddingHeader = 133,
    kStrDesignTextHeader = 134,
    kStrDesignTextWatermark = 135,
    kStrDesignImageHeader = 136,
    kStrDesignImageWatermark = 137,
    kStrDesignPdfHeader = 138,
    kStrDesignPdfWatermark = 139,
    kStrDeleteSelectedHeaders = 140,
    kStrDeleteHeader = 141,
    kStrDeleteHeaderProfile = 142,
    kStrHeaderProfilesFilter = 143,
    kStrManageHeadersCaption = 144,
    kStrHeaderFooter = 145,
    kStrHeaderFooterName = 146,
    kStrWatermarkName = 147,
};

// The text of id; "" for an unknown id.
const char* WatermarkString(int id);
// The text of id with its "%s" filled from args in order.
std::string FormatWatermarkString(int id, std::initializer_list<std::string> args);

}  // namespace watermarks
