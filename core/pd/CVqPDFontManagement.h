#pragma once
// A document's PD fonts: at most one per font dictionary, made on first
// request and owned here until the document is destroyed or reopened.

#include "Libraries/ZURid/Utilities/CBPArray.h"
#include "core/hft/VqTypes.h"

class CVqPDFont;

class CVqPDFontManagement {
public:
    CVqPDFontManagement() = default;
    // Deletes every font.
    ~CVqPDFontManagement();
    CVqPDFontManagement(const CVqPDFontManagement&) = delete;
    CVqPDFontManagement& operator=(const CVqPDFontManagement&) = delete;

    // The font of `dict`: the first one made over an equal dictionary, else a
    // new one. Null, with the failure recorded, when it cannot be made.
    CVqPDFont* FindOrCreate(CosObj dict);
    // The font made over an equal dictionary; null when none was.
    CVqPDFont* Find(CosObj dict);
    // Deletes every font and empties the registry; pointers handed out
    // before become stale.
    void DestroyAll();

    ASInt32 GetCount() const { return fonts_.GetCount(); }
    // Whether the address is a font of this registry; reads nothing through it.
    ASBool Holds(const CVqPDFont* font) const;

private:
    CBPArray fonts_;  // CVqPDFont addresses in order of creation
};

// The PD font of dict and of its descendant, when their document made
// them, read the dictionaries afresh at their next use: the font grew.
// Never raises.
void PDFontReread(CosObj dict);
