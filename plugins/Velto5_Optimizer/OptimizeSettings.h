#pragma once
// The optimizer's settings: the keys of the preference section
// "OptimizerPluginPrefs" that steer the passes, and the window-free side of
// the Optimize Document dialog (what it loads, where it stands on the
// screen, what it stores).

#include "core/hft/VqTypes.h"

namespace optimizer {

inline constexpr const char* kOptimizerSection = "OptimizerPluginPrefs";

inline constexpr const char* kKeyRemoveAnnot = "OptimizeKeyRemoveAnnot";
inline constexpr const char* kKeyRemoveForms = "OptimizeKeyRemoveForms";
inline constexpr const char* kKeyRemoveJavaScript = "OptimizeKeyRemoveJavaScript";
inline constexpr const char* kKeyRemoveLinks = "OptimizeKeyRemoveLinks";
inline constexpr const char* kKeyRemoveBmk = "OptimizeKeyRemoveBmk";
inline constexpr const char* kKeyRemoveAttach = "OptimizeKeyRemoveAttach";
inline constexpr const char* kKeyRemoveNamedDest = "OptimizeKeyRemoveNamedDest";
inline constexpr const char* kKeyRemoveThumb = "OptimizeKeyRemoveThumb";
inline constexpr const char* kKeyRemoveFonts = "OptimizeKeyRemoveFonts";
inline constexpr const char* kKeyLinearize = "OptimizeKeyLinearize";
inline constexpr const char* kKeyRemoveInvalid = "OptimizeKeyRemoveInvalid";
inline constexpr const char* kKeyCompressionPercent = "OptimizeKeyCompressionPercent";
// The resolution, in pixels per inch as drawn on the page, below which the
// percent never takes an image; 72 when the section does not name one.
inline constexpr const char* kKeyMinimumResolution = "OptimizeKeyMinimumResolution";
inline constexpr const char* kKeyDialogX = "OptimizeKeyOptimizeDlgX";
inline constexpr const char* kKeyDialogY = "OptimizeKeyOptimizeDlgY";
inline constexpr const char* kKeyIsBatch = "IsBatch";

// The percent the dialog shows before the user chose one.
inline constexpr ASInt32 kDefaultDialogPercent = 50;

// Each check box of the dialog with the key it edits.
struct OptimizeBox {
    int controlId;
    const char* key;
};
inline constexpr OptimizeBox kOptimizeBoxes[] = {
    {1053, kKeyRemoveAnnot},      {1055, kKeyRemoveForms},   {1057, kKeyRemoveJavaScript},
    {1059, kKeyRemoveLinks},      {1061, kKeyRemoveBmk},     {1062, kKeyRemoveAttach},
    {1063, kKeyRemoveNamedDest},  {1064, kKeyRemoveThumb},   {1065, kKeyRemoveFonts},
    {1066, kKeyLinearize},        {1069, kKeyRemoveInvalid},
};
inline constexpr int kOptimizeBoxCount = static_cast<int>(sizeof kOptimizeBoxes / sizeof kOptimizeBoxes[0]);

// What the dialog edits: one flag per box (in kOptimizeBoxes' order), the
// percent, its place on the screen and the batch flag it keeps.
struct OptimizeSettings {
    bool boxes[kOptimizeBoxCount] = {};
    ASInt32 percent = kDefaultDialogPercent;
    ASInt32 x = 0;
    ASInt32 y = 0;
    bool batch = false;
};

// The size of the dialog and of the screen it opens on, in pixels.
struct DialogPlace {
    ASInt32 width = 0;
    ASInt32 height = 0;
    ASInt32 screenWidth = 0;
    ASInt32 screenHeight = 0;
};

// One coordinate of the dialog: the stored value when it lies on the
// screen (0 to the screen's extent), else the centred one.
ASInt32 DialogCoordinate(ASInt32 stored, ASInt32 extent, ASInt32 screenExtent);

// The dialog's values from the section (a null section gives the defaults),
// its position placed on the screen. Failures to read leave defaults.
OptimizeSettings LoadOptimizeSettings(ASCab section, const DialogPlace& place);

// Stores every value under its key; a null section stores nothing. Failures
// are dropped: the dialog still closes.
void StoreOptimizeSettings(ASCab section, const OptimizeSettings& settings);

// The optimizer's section of the program's preferences; null without one.
ASCab OptimizerSection();

}  // namespace optimizer
