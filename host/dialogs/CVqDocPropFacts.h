#pragma once
// The texts the Summary tab of the document properties shows about a
// document: its dates, file, folder, size, PDF version and page size. None
// of them changes the document; each gives the empty text when the core
// raises.

#include <functional>
#include <string>

#include "core/hft/VqASExtraTypes.h"
#include "core/hft/VqTypes.h"

// A PDF date ("D:20240305140309+01'00'") in the viewer's local time of that
// date (daylight saving as it was then), as "Tuesday, March 5 2024,
// 14:03:09"; "Today" or "Yesterday" stand for the weekday when the date is
// in the month of now. now is the local time record to compare the day
// with; null reads the clock. Empty for an empty or unreadable text.
std::string FormatDocDate(const std::string& text, const ASTimeRec* now = nullptr);
// A date whose year 2000 was written as "19100" (an odd count of digits
// after "D:") becomes "D:2000" and the rest; every other text stays as it is.
std::string RepairDateText(const std::string& text);

// The display path of the document's file; empty on an error.
std::string DocumentDisplayPath(PDDoc doc);
// The part of path after its last separator ('/' or '\').
std::string DocumentFileName(const std::string& path);
// The folder of path (before its last separator), cut from its end until
// width says it is narrower than maxWidth pixels, then followed by "...".
std::string GetLocationText(const std::string& path, const std::function<int(const std::string&)>& width,
                            int maxWidth = 551);
// "2.00 KB (2 048 Bytes)", "1.00 MB (1 048 576 Bytes)".
std::string FileSizeText(ASUns64 bytes);
// The size of the file at path as FileSizeText; empty when it cannot be read.
std::string GetFileSizeText(const std::string& path);
// The PDF version alone, "1.4"; empty on an error.
std::string GetPdfVersionText(PDDoc doc);
// Width and height of a page's crop box in the unit of "kPrefAppDefaultUnits"
// (0 in, 1 cm, 2 mm, 3 pt); empty for another unit.
std::string PageSizeText(double widthPoints, double heightPoints, ASInt32 units);
// Of page pageNum of doc; empty on an error.
std::string GetPageSizeText(PDDoc doc, ASInt32 pageNum, ASInt32 units);
