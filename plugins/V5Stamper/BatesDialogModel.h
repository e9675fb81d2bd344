#pragma once
// What the Bates Numbering dialog shows and checks, without its window: the
// field values as the controls hold them, loaded from and written to the
// settings cab, the preview text and the checks Apply runs. The window
// copies controls to fields and back and shows what a check answers.

#include <string>
#include <vector>

#include "core/hft/VqTypes.h"

namespace stamper {

// Control ids of the dialog, as the checks name the field to focus.
enum BatesControl : int {
    kIdPrefix = 1019,
    kIdSuffix = 1020,
    kIdPreview = 1021,
    kIdSystemFont = 1024,
    kIdStandardFont = 1025,
    kIdSize = 1023,
    kIdHorizontal = 1030,
    kIdVertical = 1033,
    kIdRotation = 1037,
    kIdOpacity = 1039,
    kIdPagesText = 1045,
    kIdFromPage = 1047,
    kIdEvery = 1049,
    kIdStartAt = 1051,
    kIdCounter = 1052,
    kIdType = 1022,
    kIdEmbed = 1026,
    kIdColor = 1027,
    kIdUnit = 1028,
    kIdHorizontalFrom = 1031,
    kIdHorizontalUnit = 1032,
    kIdVerticalUnit = 1034,
    kIdVerticalFrom = 1036,
    kIdUnderlay = 1041,
    kIdStampOnRadio = 1042,
    kIdStampOn = 1043,
    kIdPagesRadio = 1044,
    kIdFromPageRadio = 1046,
    kIdEveryLabel = 1048,
    kIdPagesLabel = 1050,
    kIdSizeSpin = 1053,
    kIdHorizontalSpin = 1054,
    kIdVerticalSpin = 1035,
    kIdRotationSpin = 1038,
    kIdOpacitySpin = 1040,
};

struct BatesFields {
    std::string prefix;
    std::string startAt = "000001";
    std::string suffix;
    std::string preview;
    bool counter = false;
    int type = 0;  // 0 standard fonts, 1 system fonts
    std::string size = "12";
    int standardFont = 0;
    std::string systemFont;
    bool embed = false;
    int colorIndex = 1;               // entry of the colour combo
    ASInt32 customColor = 0xFFFFFF;   // what the "Custom..." entry carries
    int unit = 0;
    std::string horizontal = "0";
    int horizontalFrom = 0;
    std::string vertical = "0";
    int verticalFrom = 0;
    std::string rotation = "0";
    std::string opacity = "100";
    bool underlay = false;
    int pages = 0;  // 0 stamp on, 1 page-range text, 2 from page
    int stampOn = 0;
    std::string pagesText;
    std::string fromPage = "1";
    std::string every = "1";
};

// The fields from cab; systemFonts are the entries of the system-font list
// (a name not among them selects the first).
BatesFields LoadBatesFields(ASCab cab, const std::vector<std::string>& systemFonts);
// Writes the fields into cab. Call after a successful check.
void SaveBatesFields(const BatesFields& fields, ASCab cab);

std::string BatesPreview(const BatesFields& fields);

// The colour the colour entry stands for (-1 for "(none)").
ASInt32 BatesFieldColor(const BatesFields& fields);

struct BatesCheck {
    bool ok = true;
    std::string message;
    int focus = 0;           // control to focus
    bool selectAll = false;  // select the field's text
};

// Apply's checks, in order; may rewrite fields as the dialog does (offsets
// with "," as ".", an empty start as "000001"). pageCount: the active
// document's pages.
BatesCheck CheckBatesFields(BatesFields& fields, ASInt32 pageCount);

// The installed fonts' names for the system-font list.
std::vector<std::string> InstalledFontNames();

// The active document's page count; 100000 without one or when it cannot
// be read.
ASInt32 ActiveDocPageCount();

// A decimal number read without the locale ("1.5"); false when text holds
// anything else.
bool ReadDecimalField(const std::string& text, double* value);
bool ReadIntField(const std::string& text, long long* value);

}  // namespace stamper
