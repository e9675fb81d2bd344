#pragma once
// The look and the action of a link made in bulk (keyword links, page
// links), read from a settings cab with the keyword dialog's keys.

#include <string>

#include "core/hft/VqTypes.h"

namespace v5links {

// Keys of the settings cabs of the bulk link creators.
inline constexpr const char* kKeyFind = "kPILStrFind";
inline constexpr const char* kKeyMatchAll = "kPILMatchAll";
inline constexpr const char* kKeyActionType = "kKWActionType";
inline constexpr const char* kKeyNamedDest = "kKWNamedDest";
inline constexpr const char* kKeyActionPage = "kKWActionPageNum";
inline constexpr const char* kKeyActionName = "kKWActionNamedDest";
inline constexpr const char* kKeyDocPath = "kKWDocPathName";
inline constexpr const char* kKeyUrl = "kKWActionURLPath";
inline constexpr const char* kKeyStoredUrls = "kKWStoredURLPath";
inline constexpr const char* kKeyStyleType = "kPILStyleType";
inline constexpr const char* kKeyStyleWidth = "kPILStyleWidth";
inline constexpr const char* kKeyStyleStyle = "kPILStyleStyle";
inline constexpr const char* kKeyColorSpace = "kPILStyleColorSpace";
inline constexpr const char* kKeyColorValue[4] = {"kPILStyleColorValue0", "kPILStyleColorValue1",
                                                  "kPILStyleColorValue2", "kPILStyleColorValue3"};
inline constexpr const char* kKeyHighlight = "kPILStyleHighlight";
inline constexpr const char* kKeyMagnification = "kPILPLinkMagnif";
inline constexpr const char* kKeyZoom = "kPILPLinkZoom";
inline constexpr const char* kKeyFromPage = "kPILFromPage";
inline constexpr const char* kKeyFromOffset = "kPILFromOffset";
inline constexpr const char* kKeyTextColorSpace = "kPILTextColorSpace";
inline constexpr const char* kKeyWindowX = "kWndPosX";
inline constexpr const char* kKeyWindowY = "kWndPosY";

// Action types of kKWActionType.
enum KeywordActionType : ASInt32 {
    kActionGoTo = 0,
    kActionGoToR = 1,
    kActionUri = 2,
    kActionNextInstance = 3,
    kActionNone = 4,
};

// Highlight, border width, dash or underline and colour from the cab's
// style keys; a key the cab lacks (or an integer below 0) leaves that part
// as the core made it. Errors of the dash and colour steps reach the caller.
ASBool ApplyLinkStyle(PDAnnot link, ASCab settings);
// The action of kKWActionType with the magnification of kPILPLinkMagnif;
// the link keeps no action when none can be made.
ASBool SetLinkActionFromSettings(PDDoc doc, PDAnnot link, ASCab settings);

// The cab's text at key; empty when it has none.
std::string StringOf(ASCab cab, const char* key);

}  // namespace v5links
