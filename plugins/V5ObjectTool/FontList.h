#pragma once
// The fonts text editing offers: the fonts of the document's pages first,
// then the installed fonts, in the order found (a font both used and
// installed is listed twice). Built once per document and kept until the
// document loses activation or is saved.

#include <memory>
#include <string>
#include <vector>

#include "core/hft/VqTypes.h"

namespace v5objtool {

// A portable face description in place of the platform's logical-font
// record: what a toolkit font for the list's previews is made from.
struct FaceDescription {
    std::string family;
    ASInt32 charset = 0;
    ASInt32 weight = 400;
    bool italic = false;
};

enum FontKind : ASInt32 {
    kSystemFont = 1,
    kDocumentFontWithSystemFont = 2,
    kSubsetOrUnmatchedFont = 3,
};

struct FontEntry {
    std::string name;
    ASInt32 kind = kSystemFont;
    // The document's font dictionary; null for an installed font the
    // document does not use yet (the first use copies it in).
    CosObj fontObj{};
    PDSysFont sysFont = nullptr;
    FaceDescription face;  // installed fonts only
    std::string path;      // the installed font's file (UTF-8); empty for the document's
    ASInt32 widthsSet = 0;
    bool embedded = false;  // a document font whose program the file carries
};

using FontEntryRef = std::shared_ptr<FontEntry>;

// A font's name as the font box shows it: a subset's without its six-letter
// tag and "+", any other as it is.
std::string FontNameShown(const std::string& name);

// Copies source into target field by field.
void TextStyleCopy(FontEntry& target, const FontEntry& source);

// The list as built last (empty before).
const std::vector<FontEntryRef>& FontList();

// Empties the list, then collects the document's fonts and the installed
// ones. The installed fonts are read in one pass of the core's cached list.
void FillFontList(AVDoc doc);
// Builds the list for doc unless it holds that document's fonts already;
// true when it has entries.
bool EnsureFontList(AVDoc doc);
// The entry of a font dictionary of the document, added after its other
// fonts when the pages' own resources did not name it (a font a page
// inherits from the page tree, say); null when it is no font.
FontEntryRef AddDocumentFont(AVDoc doc, CosObj dict);
// Empties the list (the document lost activation or is being saved).
void ClearFontList();

}  // namespace v5objtool
