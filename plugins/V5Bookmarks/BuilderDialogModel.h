#pragma once
// What the builder's two dialogs read from and write to the settings cab,
// without windows: the Build Bookmarks dialog's options and level
// summaries, the Select Bookmark Attributes dialog's values of one level
// (lengths shown in the current unit, stored in points), the example a
// dragged rectangle picks on the page, and the settings files.

#include <array>
#include <string>

#include "core/hft/VqTypes.h"

namespace bookmarks {

// The dialog's unit list: "mm", "cm", "inch", "points".
enum ShownUnit : int { kShownMillimetres = 0, kShownCentimetres = 1, kShownInches = 2, kShownPoints = 3 };
// The current unit: 0 when the plug-in is loaded, kept nowhere else.
int CurrentLengthUnit();
void SetCurrentLengthUnit(int unit);
double PointsToShown(double points, int unit);
double ShownToPoints(double shown, int unit);
// The short name of a shown unit ("mm", "cm", "In", "pt").
std::string ShownUnitName(int unit);

// "Size:12.00 Indent:..." as the dialog shows level n (1 to 5); empty for
// a level not in use.
std::string LevelSummary(ASCab cab, int level);

// The Build Bookmarks dialog's options: the list index of the view (0 to
// 5, as stored), the zoom in percent, insertion, collapse, exact text.
struct BuilderOptions {
    int view = 1;
    int zoom = 100;
    int insertion = 0;
    bool collapse = true;
    bool exactText = false;
};
inline constexpr int kMinZoom = 12;
inline constexpr int kMaxZoom = 1600;
int ClampZoom(int percent);

BuilderOptions LoadBuilderOptions(ASCab cab);
// Writes the options and "mIsBatch" false.
void StoreBuilderOptions(ASCab cab, const BuilderOptions& options);
// Level n is valid when the levels before it are, its "mtype" is 0 or
// more, and its summary differs from every earlier one's.
std::array<bool, 5> ValidLevels(ASCab cab);
void ClearLevel(ASCab cab, int level);

// Settings files: the whole cab in the cab text form. Import reads into a
// cab of its own and replaces the settings only when the file was whole;
// both answer false with the message to show.
bool ImportSettings(ASCab cab, const std::string& path, std::string* message);
bool ExportSettings(ASCab cab, const std::string& path, std::string* message);
inline constexpr const char* kSettingsFilter = "Build bookmarks files (*.inb)|*.inb||";
inline constexpr const char* kSettingsExtension = "inb";

// The values of one level as the attributes dialog shows them.
struct LevelValues {
    bool isFontName = true, isFontSize = true, isColor = false, isLeft = false, isMask = false, isKeywords = false;
    std::string fontName;
    double size = 12.0, sizeTolerance = 0.5;
    double left = 0.0, leftTolerance = 0.0;  // in the current unit
    std::string mask, keywords;
    bool include = true, ignoreRepeated = true, multiline = false;
    int leadingNumbers = 0;
    // The colour as stored: space (0 gray, 1 RGB, 2 CMYK) and components.
    int colorSpace = 0;
    double color[4] = {};
};
inline constexpr std::size_t kMaxTextLength = 255;

// Reads level n with the dialog's defaults (left tolerance 5 of the
// current unit).
LevelValues LoadLevel(ASCab cab, int level);
// The first value out of its range, as the message to show; empty when all
// are in range. The checks run in the dialog's order.
std::string CheckLevel(const LevelValues& values);
// Writes level n as accepted: "mtype" 0, the conditions, a font name only
// when longer than one character, lengths in points.
void StoreLevel(ASCab cab, int level, const LevelValues& values);
// The colour button's RGB (red in the low byte) for the stored colour.
ASUns32 ButtonColour(const LevelValues& values);
// A colour picked with the button: always RGB.
void PickColour(LevelValues& values, ASUns32 rgb);
// The left edge and tolerance shown in another unit, which becomes current.
void ChangeUnit(LevelValues& values, int unit);
// The example word's font name, size and colour, and the left edge (in
// points), into the values; the condition switches stay.
void FillFromExample(LevelValues& values, PDWordFinder finder, PDWord word, ASFixed left);

}  // namespace bookmarks
