#pragma once
// The stamps a new repository starts with: the words a reviewer puts on a
// document (Approved, Draft, Confidential, ...), each drawn by the program
// as vector content of its own, a word in Helvetica-Bold inside a rounded
// frame, in the colour its meaning takes.

#include <string>
#include <vector>

namespace stamper {

struct StandardStamp {
    const char* name;     // its name in the gallery (Subj)
    const char* pdfName;  // the standard stamp name (the annotation's Name)
    const char* word;     // what it shows
    double rgb[3];
};

// In gallery order.
const std::vector<StandardStamp>& StandardStamps();

// The picture of a stamp: its size in points and the content that draws it
// with the font resource F1 (Helvetica-Bold, WinAnsiEncoding).
struct StampDrawing {
    double width = 0;
    double height = 0;
    std::string content;
};
StampDrawing DrawStandardStamp(const StandardStamp& stamp);

}  // namespace stamper
