#pragma once
// What the object tool's ribbon panel and menus ask of the text formatting
// code: filled by it at start-up, each entry null until then (the panel's
// controls then change nothing and show nothing). The attributes read back
// are the caret's: what the next typed characters take.

#include <string>
#include <vector>

#include "core/hft/VqTypes.h"

namespace v5objtool {

class CVqTextSelection;

// A size as the size boxes write sizes: to a hundredth of a point without
// trailing zeros, whatever the process's locale ("8.97", "13", "8.5").
std::string FormatSize(double size);
// A typed size, whatever the process's locale; 0 when it is no number.
double ParseSize(const char* text);

// One face of the font box: its name (a subset's without its tag, the
// family the user knows), its kind (1 system, 2 document, 3 subset) and
// whether it is a symbol font (shown without its face).
struct FontBoxItem {
    std::string name;
    ASInt32 kind = 1;
    bool symbol = false;
    void* entry = nullptr;  // the formatting code's own font entry
    // An installed font's face as the ribbon draws it ("family", then
    // ":bold" and ":italic" as they apply); empty: its name.
    std::string face;
};

struct CaretAttributes {
    std::string fontName;
    double size = 0;
    ASUns32 color = 0;  // 0x00BBGGRR
    ASInt32 caseMode = 0;
    // The formatting code's own font entry, when it has one: the box's
    // names repeat once subset tags are left out.
    void* fontEntry = nullptr;
};

struct TextFormatLink {
    // The document's fonts, then the system's (made once and kept).
    std::vector<FontBoxItem> (*fontList)(AVDoc doc) = nullptr;
    bool (*readCaret)(CVqTextSelection* edit, CaretAttributes* out) = nullptr;
    // Store the attribute as the edit's and apply it to the selected range
    // when there is one; false when nothing could be changed.
    bool (*applyFont)(CVqTextSelection* edit, void* entry) = nullptr;
    bool (*applySize)(CVqTextSelection* edit, double size) = nullptr;
    bool (*applyCase)(CVqTextSelection* edit, ASInt32 mode) = nullptr;
    bool (*applyColor)(CVqTextSelection* edit, ASUns32 color) = nullptr;
    // The Text Properties dialog over the document's edit.
    void (*properties)(AVDoc doc) = nullptr;
};

TextFormatLink& TextFormat();

}  // namespace v5objtool
