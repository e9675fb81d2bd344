#pragma once
// The watermark plug-in's texts by resource id.

#include <initializer_list>
#include <string>

namespace watermarks {

enum WatermarkStringId : int {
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
    kStrSelectQuoted = 73,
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
    kStrHeaderFooter = 145,
};

// The text of id; "" for an unknown id.
const char* WatermarkString(int id);
// The text of id with its "%s" filled from args in order.
std::string FormatWatermarkString(int id, std::initializer_list<std::string> args);

}  // namespace watermarks
