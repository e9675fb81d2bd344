#pragma once
// Small services over the window system that plug-ins reach through the
// viewer table (cursors, modifier keys, mouse state, beep), and helpers that
// the host's views, printing and documents share: fixed-point and colour
// conversion, a form's box and matrix, and the temporary "Untitled" files
// of documents that have no file of their own.

#include <string>
#include <vector>

#include "core/hft/VqTypes.h"
#include "host/viewer/CVqAVPageViewSite.h"

// The shapes the window layer draws a standard cursor with.
enum class AVCursorShape {
    None,  // no such cursor
    Arrow,
    Cross,
    SizeAll,
    SizeNESW,
    SizeWE,
    SizeNS,
    SizeNWSE,
    IBeam,
    Hand,
    No,
    Wait,
    Icon,  // one of the program's own cursors, drawn from an icon
};

struct AVCursorSpec {
    AVCursorShape shape = AVCursorShape::None;
    const char* icon = nullptr;  // Icon: the icon's name
    int hotX = 0;
    int hotY = 0;
};

// Cursor ids name system cursors; every other id names one of the program's
// own cursors, None when the program has no cursor of that id.
AVCursorSpec StandardCursorSpec(ASInt32 cursorId);

// The keys of the modifier set, as the window layer reads them.
struct AVModifierKeys {
    bool shift = false;
    bool control = false;  // either Control key
    bool space = false;
};
ASUns16 ModifierMask(const AVModifierKeys& keys);

double FixedToDouble(const ASFixed* value);

// Gray and RGB values as 0x00BBGGRR; any other colour space gives 0.
ASUns32 ColorValueToCOLORREF(const PDColorValue& color);

// A form XObject's BBox (four numbers) and Matrix (six); false when either is
// missing or unreadable (the box is filled when only the matrix failed).
ASUns8 GetFormBBoxAndMatrix(CosObj form, ASFixed bbox[4], ASFixed matrix[6]);

// A path for a new temporary document: the first free "Untitled<n>.pdf" in
// the user's private temporary folder. The file is not made here, but the
// path is remembered as one this process made. Null when there is no such
// folder or the name would be too long.
VqASPathName AVSysNewUntitledTempPath();
// Deletes the temporary documents this process made (at exit). Files of
// the same names that another run left behind stay.
void AVSysDeleteUntitledTempFiles();
// The folder the temporary documents go to, ending with '/'; empty when
// there is none.
std::string AVSysUntitledTempFolder();
