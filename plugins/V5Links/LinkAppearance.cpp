/*
 * Moves a link's look between the annotation's own entries and a preference cab, and reads single
 * traits of it. EnsureDefaultProperties fills the cab, ApplyDefaultAppearance writes the cab into
 * a link, and MakeDefaultFromLink goes the other way. Colours are doubles in the cab and 16.16
 * fixed numbers in the link, so FixedOf converts in one direction and a division by 65536 in the
 * other. IsUnderlined catches core exceptions; the other functions that call the core let them
 * through to the caller.
 */
#include "plugins/V5Links/LinkAppearance.h"

#include <cmath>
#include <string>

#include "core/hft/VqHFTCall.h"
#include "plugins/Shared/PlugInShell.h"

namespace v5links {

namespace {

using namespace vq::hft;

using plugshell::Atom;

// The cab takes the block over and frees it when the entry is replaced.
void PutLetter(ASCab cab, const char* key, char letter)
{
    // Two bytes hold the letter and its terminator. The block must come from the core's allocator
    // because the cab frees it.
    char* block = static_cast<char*>(VqASMemAlloc(2));
    block[0] = letter;
    block[1] = '\0';
    VqASCabPutString(cab, key, block);
}

std::string CabString(ASCab cab, const char* key, const char* fallback)
{
    // A missing key and a null text both give the fallback, but an entry that is present and empty
    // comes back empty. ApplyDefaultAppearance therefore tests for empty strings before it makes
    // names of them.
    if (!VqASCabKnown(cab, key))
        return fallback;
    const char* text = VqASCabGetString(cab, key);
    return text ? text : fallback;
}

// The first letter of a name entry; 0 when the entry is no name.
char NameLetter(CosObj dict, const char* key)
{
    const CosObj value = VqCosDictGet(dict, Atom(key));
    if (VqCosObjGetType(value) != CosName)
        return 0;
    const char* text = VqASAtomGetString(VqCosNameValue(value));
    // An empty name gives 0 as well, so HighlightMode treats it like a missing H.
    return text && *text ? text[0] : 0;
}

}  // namespace

ASFixed FixedOf(double value)
{
    const double scaled = value * 65536.0;
    // The cast alone would drop the fraction. For 1/255 the scaled value is 257.004 and gives 257;
    // a scaled -1.5 becomes -2.
    return static_cast<ASFixed>(scaled < 0 ? std::ceil(scaled - 0.5) : std::floor(scaled + 0.5));
}

char HighlightMode(CosObj link)
{
    const char mode = NameLetter(link, "H");
    return mode ? mode : 'I';
}

bool IsUnderlined(CosObj link)
{
    try {
        const CosObj style = VqCosDictGet(link, Atom("BS"));
        if (VqCosObjGetType(style) != CosDict)
            return false;
        const CosObj s = VqCosDictGet(style, Atom("S"));
        // The whole name is compared here, unlike NameLetter, so a longer name that starts with U
        // does not count.
        return VqCosObjGetType(s) == CosName && VqCosNameValue(s) == Atom("U");
    } catch (const CVqException&) {
        return false;
    }
}

ASCab EnsureDefaultProperties(ASCab section)
{
    if (!VqASCabKnown(section, kDefaultPropertiesKey))
        VqASCabPutCab(section, kDefaultPropertiesKey, VqASCabNew());
    // Fetched from the section even when just made, so a new cab and an old one take the same path
    // through the key checks below.
    const ASCab cab = VqASCabGetCab(section, kDefaultPropertiesKey);
    if (!VqASCabKnown(cab, "H"))
        PutLetter(cab, "H", 'N');
    if (!VqASCabKnown(cab, "S"))
        PutLetter(cab, "S", 'S');
    if (!VqASCabKnown(cab, "W"))
        VqASCabPutInt(cab, "W", 1);
    if (!VqASCabKnown(cab, "RedValue"))
        VqASCabPutDouble(cab, "RedValue", 0.0);
    if (!VqASCabKnown(cab, "GreenValue"))
        VqASCabPutDouble(cab, "GreenValue", 0.0);
    if (!VqASCabKnown(cab, "BlueValue"))
        VqASCabPutDouble(cab, "BlueValue", 1.0);
    return cab;
}

void ApplyDefaultAppearance(CosObj link, ASCab defaults)
{
    // A cab without W gives width 0, which means no border, not the 1 that EnsureDefaultProperties
    // puts there. Run that first where a visible border is wanted.
    const ASInt32 width = VqASCabGetInt(defaults, "W", 0);
    const std::string highlight = CabString(defaults, "H", "N");
    const std::string style = CabString(defaults, "S", "S");
    PDColorValue colour{};
    colour.space = 1;  // RGB
    colour.value[0] = FixedOf(VqASCabGetDouble(defaults, "RedValue", 0.0));
    colour.value[1] = FixedOf(VqASCabGetDouble(defaults, "GreenValue", 0.0));
    colour.value[2] = FixedOf(VqASCabGetDouble(defaults, "BlueValue", 1.0));
    PDLinkAnnotBorder border{};
    border.width = width;
    if (style == "D") {
        border.dashArrayLen = 1;
        border.dashArray[0] = 3 * ASFixedOne;
    }
    VqPDAnnotSetColor(link, &colour);
    VqPDLinkAnnotSetBorder(link, &border);
    const CosDoc doc = VqCosObjGetDoc(link);
    if (!highlight.empty())
        VqCosDictPut(link, Atom("H"), VqCosNewName(doc, 0, Atom(highlight.c_str())));
    // BS is looked up after the border is set and S goes in last, so the cab's letter stands over
    // what the border call left. Without a BS dictionary at this point S is skipped.
    const CosObj bs = VqCosDictGet(link, Atom("BS"));
    if (!style.empty() && VqCosObjGetType(bs) == CosDict)
        VqCosDictPut(bs, Atom("S"), VqCosNewName(doc, 0, Atom(style.c_str())));
}

void MakeDefaultFromLink(CosObj link, ASCab defaults)
{
    const CosObj bs = VqCosDictGet(link, Atom("BS"));
    if (VqCosObjGetType(bs) != CosDict)
        return;
    const CosObj width = VqCosDictGet(bs, Atom("W"));
    if (VqCosObjGetType(width) != CosInteger)
        return;
    VqASCabPutInt(defaults, "W", VqCosIntegerValue(width));
    const char highlight = NameLetter(link, "H");
    if (!highlight)
        return;
    PutLetter(defaults, "H", highlight);
    const char style = NameLetter(bs, "S");
    if (!style)
        return;
    PutLetter(defaults, "S", style);
    PDColorValue colour{};
    if (!VqPDAnnotGetColor(link, &colour))
        return;
    // Dividing by a power of two is exact: 32768 is stored as 0.5, and FixedOf turns that into
    // 32768 again.
    VqASCabPutDouble(defaults, "RedValue", colour.value[0] / 65536.0);
    VqASCabPutDouble(defaults, "GreenValue", colour.value[1] / 65536.0);
    VqASCabPutDouble(defaults, "BlueValue", colour.value[2] / 65536.0);
}

}  // namespace v5links
