/*
 * Keeps one list of fonts for a document, the document's own first and the installed ones behind
 * them. FillFontList gathers both through enumeration callbacks, and EnsureFontList runs it again
 * when the list is empty or another document is asked for. AddDocumentFont puts a later font in
 * front of the installed ones, which keeps that order. The list and the document it belongs to are
 * shared state and must change together. Entries are shared pointers, so one that a caller holds
 * outlives a refill.
 */
#include "plugins/V5ObjectTool/FontList.h"

#include <algorithm>
#include <cstring>

#include "core/hft/VqHFTCall.h"
#include "plugins/Shared/PlugInShell.h"

namespace v5objtool {

namespace {

using namespace vq::hft;

constexpr ASInt32 kWaitCursor = 258;

std::vector<FontEntryRef> gFontList;
// The document the list was built for: another document's fonts are not
// offered for this one.
PDDoc gFontListDoc = nullptr;

// Whether a font dictionary carries its glyphs: a font program in its
// descriptor (a composite font's in its descendant's), or Type 3 glyphs.
bool CarriesProgram(CosObj font)
{
    // The result lives outside the lambda, so a lookup that raises leaves the answer reached so
    // far, which starts as false.
    bool carries = false;
    plugshell::Quietly([&] {
        if (VqCosObjGetType(font) != CosDict)
            return;
        const CosObj subtype = VqCosDictGet(font, plugshell::Atom("Subtype"));
        if (VqCosObjGetType(subtype) == CosName && VqCosNameValue(subtype) == plugshell::Atom("Type3")) {
            carries = true;
            return;
        }
        CosObj described = font;
        const CosObj descendants = VqCosDictGet(font, plugshell::Atom("DescendantFonts"));
        if (VqCosObjGetType(descendants) == CosArray && VqCosArrayLength(descendants) > 0)
            described = VqCosArrayGet(descendants, 0);
        if (VqCosObjGetType(described) != CosDict)
            return;
        const CosObj descriptor = VqCosDictGet(described, plugshell::Atom("FontDescriptor"));
        if (VqCosObjGetType(descriptor) != CosDict)
            return;
        for (const char* key : {"FontFile", "FontFile2", "FontFile3"})
            if (VqCosObjGetType(VqCosDictGet(descriptor, plugshell::Atom(key))) == CosStream)
                carries = true;
    });
    return carries;
}

// The entry of a document font, as the list holds it.
FontEntryRef DocumentFontEntry(PDFont font)
{
    auto entry = std::make_shared<FontEntry>();
    // The length passed is one less than the buffer and the last byte is set to zero, so strlen
    // below ends inside the array.
    char name[256] = {};
    VqPDFontGetName(font, name, 255);
    name[255] = 0;
    entry->name = name;
    // A six-letter subset tag and "+" mark a subset.
    entry->kind = std::strlen(name) > 6 && name[6] == '+' ? kSubsetOrUnmatchedFont : kDocumentFontWithSystemFont;
    entry->fontObj = PDFontGetCosObj(font);
    entry->widthsSet = 0;
    entry->embedded = CarriesProgram(entry->fontObj);
    // A name without a subset tag settles the kind only for now. The system font is looked up
    // through a temporary wrapper, and when the lookup returns none the entry becomes
    // kSubsetOrUnmatchedFont.
    if (entry->kind == kDocumentFontWithSystemFont) {
        PDEFont wrapper = nullptr;
        try {
            wrapper = VqPDEFontCreateFromCosObj(&entry->fontObj);
            entry->sysFont = wrapper ? VqPDEFontGetSysFont(wrapper) : nullptr;
            if (!entry->sysFont)
                entry->kind = kSubsetOrUnmatchedFont;
        } catch (const CVqException&) {
            entry->sysFont = nullptr;
        }
        if (wrapper)
            plugshell::Quietly([&] { VqPDERelease(reinterpret_cast<PDEObject>(wrapper)); });
    }
    return entry;
}

// Returning 0 ends the enumeration, so a font that raises stops the document's part of the list;
// the fonts gathered before it are kept.
ASBool CollectDocumentFont(PDFont font, void*, void* data)
{
    auto* list = static_cast<std::vector<FontEntryRef>*>(data);
    try {
        list->push_back(DocumentFontEntry(font));
        return 1;
    } catch (const CVqException&) {
        return 0;
    }
}

// Returns 1 even after a caught failure, so one bad font is skipped and the next still comes. The
// entry is added as the last step, which keeps half-filled entries out of the list.
ASBool CollectSystemFont(PDSysFont font, void* data)
{
    auto* list = static_cast<std::vector<FontEntryRef>*>(data);
    PDSysFontPlatData* platform = nullptr;
    try {
        auto entry = std::make_shared<FontEntry>();
        if (const char* name = VqASAtomGetString(VqPDSysFontGetName(font)))
            entry->name = name;
        entry->kind = kSystemFont;
        entry->fontObj = VqCosNewNull();
        entry->sysFont = font;
        entry->widthsSet = 1;
        platform = VqPDSysFontAcquirePlatformData(font);
        if (platform && platform->lf) {
            const VqLOGFONTA& lf = *platform->lf;
            // A face name may fill its array without a terminator, so the length is bounded by the
            // array's size.
            entry->face.family.assign(lf.lfFaceName, strnlen(lf.lfFaceName, sizeof lf.lfFaceName));
            entry->face.charset = lf.lfCharSet;
            entry->face.weight = lf.lfWeight;
            entry->face.italic = lf.lfItalic != 0;
        }
        if (platform && platform->fontPath) {
            if (char* shown = VqASFileSysDisplayStringFromPath(nullptr, platform->fontPath)) {
                entry->path = shown;
                VqASMemFree(shown);
            }
        }
        list->push_back(std::move(entry));
    } catch (const CVqException&) {
    } catch (const std::bad_alloc&) {
    }
    // platform is declared outside the try block so that it is also released after a caught
    // failure.
    if (platform)
        plugshell::Quietly([&] { VqPDSysFontReleasePlatformData(platform); });
    return 1;
}

}  // namespace

// "ABCDEF+Arial" is shown as "Arial". "ABCDEF+" stays whole, since nothing would be left of it,
// and so does "Abcdef+Arial", whose tag is not all capitals.
std::string FontNameShown(const std::string& name)
{
    if (name.size() > 7 && name[6] == '+' &&
        std::all_of(name.begin(), name.begin() + 6, [](char c) { return c >= 'A' && c <= 'Z'; }))
        return name.substr(7);
    return name;
}

// Overwrites an existing entry in place, so everyone who shares target sees the new font. A field
// not listed here would keep target's old value.
void TextStyleCopy(FontEntry& target, const FontEntry& source)
{
    target.name = source.name;
    target.kind = source.kind;
    target.fontObj = source.fontObj;
    target.sysFont = source.sysFont;
    target.face = source.face;
    target.path = source.path;
    target.widthsSet = source.widthsSet;
    target.embedded = source.embedded;
}

const std::vector<FontEntryRef>& FontList() { return gFontList; }

void ClearFontList()
{
    gFontList.clear();
    gFontListDoc = nullptr;
}

// The old list goes first, so a null document, or one whose PDDoc cannot be had, leaves the list
// empty instead of offering another document's fonts.
void FillFontList(AVDoc doc)
{
    ClearFontList();
    if (!doc)
        return;
    PDDoc pd = nullptr;
    try {
        pd = VqAVDocGetPDDoc(doc);
    } catch (const CVqException&) {
        return;
    }
    AVCursor kept = nullptr;
    plugshell::Quietly([&] {
        kept = VqAVSysGetCursor();
        VqAVSysSetCursor(VqAVSysGetStandardCursor(kWaitCursor));
    });
    // Each enumeration has its own try block: when the document's fonts fail, the installed ones
    // are still listed.
    std::vector<FontEntryRef> list;
    try {
        const ASInt32 pages = VqPDDocGetNumPages(pd);
        // Pages count from 0, so a document of 10 pages is asked for 0 to 9. With no pages the
        // last number would be -1, hence the test.
        if (pages > 0)
            VqPDDocEnumFonts(pd, 0, pages - 1, &CollectDocumentFont, &list, nullptr, nullptr);
    } catch (const CVqException&) {
    }
    try {
        VqPDEnumSysFonts(&CollectSystemFont, &list);
    } catch (const CVqException&) {
    }
    gFontList = std::move(list);
    gFontListDoc = pd;
    plugshell::Quietly([&] { VqAVSysSetCursor(kept); });
}

FontEntryRef AddDocumentFont(AVDoc doc, CosObj dict)
{
    try {
        if (!EnsureFontList(doc) || VqCosObjGetType(dict) != CosDict)
            return nullptr;
        // A dictionary already listed returns its existing entry, so no duplicate arises.
        // Installed fonts carry the null object and are passed over.
        for (const FontEntryRef& e : gFontList)
            if (VqCosObjGetType(e->fontObj) != CosNull && VqCosObjEqual(e->fontObj, dict))
                return e;
        const PDFont font = PDFontFromCosObj(dict);
        if (!font)
            return nullptr;
        FontEntryRef entry = DocumentFontEntry(font);
        // After the document's other fonts, before the installed ones.
        const auto installed = std::find_if(gFontList.begin(), gFontList.end(),
                                            [](const FontEntryRef& e) { return e->kind == kSystemFont; });
        // With no installed font in the list, the search gives the end and the entry is appended.
        // The insertion can move the vector's storage, so iterators into FontList() must not be
        // kept across this call.
        gFontList.insert(installed, entry);
        return entry;
    } catch (const CVqException&) {
        return nullptr;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// A filled list for the same document is used again without a new scan. When a refill is due for a
// null doc, FillFontList only clears, and the result is false.
bool EnsureFontList(AVDoc doc)
{
    PDDoc pd = nullptr;
    plugshell::Quietly([&] { pd = doc ? VqAVDocGetPDDoc(doc) : nullptr; });
    if (gFontList.empty() || pd != gFontListDoc)
        FillFontList(doc);
    return !gFontList.empty();
}

}  // namespace v5objtool
