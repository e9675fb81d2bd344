/*
 * Turns glyph names into UTF-16 text. A name is first looked up in the glyph list, through an
 * index sorted by name; one that is not listed is read as uni or u followed by hexadecimal digits.
 * A name that fits neither gives empty text.
 */
#include "Libraries/PdfSyntax/VqGlyphNames.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace vq::syntax {

namespace {

#include "VqGlyphListData.inc"

// The entries in the order of their names, made once.
const std::vector<const GlyphListEntry*>& ByName()
{
    // Holds pointers, so the table keeps its own order for GlyphListAt. strcmp and the string_view
    // comparison of the lookup both order by unsigned bytes, which the binary search relies on.
    static const std::vector<const GlyphListEntry*> sorted = [] {
        std::vector<const GlyphListEntry*> v;
        v.reserve(kVqGlyphListCount);
        for (const GlyphListEntry& e : kVqGlyphList)
            v.push_back(&e);
        std::sort(v.begin(), v.end(),
                  [](const GlyphListEntry* a, const GlyphListEntry* b) { return std::strcmp(a->name, b->name) < 0; });
        return v;
    }();
    return sorted;
}

// The code point of upper-case hexadecimal digits, or 0 when they are none
// or spell a surrogate or more than Unicode has.
std::uint32_t CodePointOf(std::string_view digits)
{
    // The callers pass four to six digits, so the value cannot overflow.
    std::uint32_t value = 0;
    for (const char c : digits) {
        if (c >= '0' && c <= '9')
            value = value * 16 + static_cast<std::uint32_t>(c - '0');
        else if (c >= 'A' && c <= 'F')
            value = value * 16 + static_cast<std::uint32_t>(c - 'A' + 10);
        else
            return 0;
    }
    if ((value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF)
        return 0;
    return value;
}

}  // namespace

int GlyphListCount() { return kVqGlyphListCount; }

// The index runs from 0 to GlyphListCount() - 1, in the table's order.
const GlyphListEntry& GlyphListAt(int index) { return kVqGlyphList[index]; }

const GlyphListEntry* FindGlyphListEntry(std::string_view name)
{
    const auto& sorted = ByName();
    const auto it = std::lower_bound(sorted.begin(), sorted.end(), name,
                                     [](const GlyphListEntry* e, std::string_view n) { return e->name < n; });
    return it != sorted.end() && (*it)->name == name ? *it : nullptr;
}

GlyphText GlyphNameText(std::string_view name)
{
    GlyphText text;
    if (const GlyphListEntry* entry = FindGlyphListEntry(name)) {
        // An entry's text ends at a zero unit or when all four are in use.
        while (text.count < 4 && entry->text[text.count])
            text.units[text.count] = entry->text[text.count], ++text.count;
        return text;
    }
    std::uint32_t code = 0;
    if (name.size() == 7 && name.substr(0, 3) == "uni")
        code = CodePointOf(name.substr(3));
    else if (name.size() >= 5 && name.size() <= 7 && name[0] == 'u')
        code = CodePointOf(name.substr(1));
    if (code >= 0x10000) {
        // Above 0xFFFF a surrogate pair is needed: u1F600 leaves 0xF600, which gives D83D and
        // DE00.
        code -= 0x10000;
        text.units[0] = static_cast<std::uint16_t>(0xD800 + (code >> 10));
        text.units[1] = static_cast<std::uint16_t>(0xDC00 + (code & 0x3FF));
        text.count = 2;
    } else if (code) {
        text.units[0] = static_cast<std::uint16_t>(code);
        text.count = 1;
    }
    return text;
}

}  // namespace vq::syntax
