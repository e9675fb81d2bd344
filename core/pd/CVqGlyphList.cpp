#include "core/pd/CVqGlyphList.h"

#include <cstring>

#include "core/as/CVqLibError.h"

namespace {

#include "VqGlyphListData.inc"

constexpr ASUns16 kNoBreakSpace = 0x00A0;

// The unit of a name "uniXXXX" (four upper-case hexadecimal digits, not a
// surrogate), or 0 for any other name.
ASUns16 UnicodeOfUniName(const char* name)
{
    if (std::strncmp(name, "uni", 3) != 0 || std::strlen(name) != 7)
        return 0;
    unsigned value = 0;
    for (int i = 3; i < 7; ++i) {
        const char c = name[i];
        unsigned digit = 0;
        if (c >= '0' && c <= '9')
            digit = static_cast<unsigned>(c - '0');
        else if (c >= 'A' && c <= 'F')
            digit = static_cast<unsigned>(c - 'A' + 10);
        else
            return 0;
        value = value * 16 + digit;
    }
    if (value >= 0xD800 && value <= 0xDFFF)
        return 0;
    return static_cast<ASUns16>(value);
}

}  // namespace

ASInt32 CVqGlyphList::Count() { return kVqGlyphListCount; }

const VqGlyphListEntry& CVqGlyphList::Entry(ASInt32 index) { return kVqGlyphList[index]; }

const VqGlyphListEntry* CVqGlyphList::Find(const char* name)
{
    // A linear scan: it runs once per Differences name while a font's
    // translation table is built.
    for (const VqGlyphListEntry& entry : kVqGlyphList)
        if (std::strcmp(entry.name, name) == 0)
            return &entry;
    return nullptr;
}

ASInt32 FindUnicodeByGlyphName(const char* name, ASUns16* buffer, ASInt32 length)
{
    if (!name || (buffer && length < 0)) {
        VQ_REPORT("Bad input param in function FindUnicodeByGlyphName.", kVqErrBadParameter, 0);
        return -1;
    }
    ASUns16 uni[2] = {kNoBreakSpace, 0};
    const ASUns16* text = uni;
    if (const VqGlyphListEntry* entry = CVqGlyphList::Find(name))
        text = entry->text;
    else if (const ASUns16 unit = UnicodeOfUniName(name))
        uni[0] = unit;

    ASInt32 textLength = 0;
    while (text[textLength])
        ++textLength;
    if (buffer) {
        for (ASInt32 i = 0; i < length; ++i)
            buffer[i] = i < textLength ? text[i] : 0;
    }
    return textLength + 1;
}
