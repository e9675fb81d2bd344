#include "syntax/VqGlyphNames.h"

#include <algorithm>

namespace vq::syntax {

namespace {

#include "VqGlyphListData.inc"

// The code point of upper-case hexadecimal digits, or 0 when they are none
// or spell a surrogate or more than Unicode has.
std::uint32_t CodePointOf(std::string_view digits)
{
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

const char* GlyphListEntry::Name() const { return kVqGlyphNames + nameAt; }

int GlyphListCount() { return kVqGlyphListCount; }

const GlyphListEntry& GlyphListAt(int index) { return kVqGlyphList[index]; }

const GlyphListEntry* FindGlyphListEntry(std::string_view name)
{
    const auto* end = kVqGlyphListByName + kVqGlyphListCount;
    const auto* it = std::lower_bound(kVqGlyphListByName, end, name, [](std::uint16_t index, std::string_view n) {
        return std::string_view(kVqGlyphList[index].Name()) < n;
    });
    return it != end && kVqGlyphList[*it].Name() == name ? &kVqGlyphList[*it] : nullptr;
}

namespace {

// Appends a code point as UTF-16 when it fits the text's four units.
void Append(GlyphText* text, std::uint32_t code)
{
    const int need = code >= 0x10000 ? 2 : 1;
    if (text->count + need > 4)
        return;
    if (code >= 0x10000) {
        code -= 0x10000;
        text->units[text->count++] = static_cast<std::uint16_t>(0xD800 + (code >> 10));
        text->units[text->count++] = static_cast<std::uint16_t>(0xDC00 + (code & 0x3FF));
    } else {
        text->units[text->count++] = static_cast<std::uint16_t>(code);
    }
}

// One component of a name: the lists' entry, "uni" and groups of four
// digits, or "u" and four to six.
void AppendComponent(GlyphText* text, std::string_view name)
{
    if (const GlyphListEntry* entry = FindGlyphListEntry(name)) {
        for (int i = 0; i < 6 && entry->text[i] && text->count < 4; ++i)
            text->units[text->count++] = entry->text[i];
        return;
    }
    if (name.size() >= 7 && (name.size() - 3) % 4 == 0 && name.substr(0, 3) == "uni") {
        // Every group must spell a code point, or the name spells nothing.
        std::uint32_t codes[8] = {};
        const size_t n = std::min<size_t>((name.size() - 3) / 4, 8);
        for (size_t i = 0; i < n; ++i) {
            codes[i] = CodePointOf(name.substr(3 + 4 * i, 4));
            if (!codes[i])
                return;
        }
        for (size_t i = 0; i < n; ++i)
            Append(text, codes[i]);
        return;
    }
    if (name.size() >= 5 && name.size() <= 7 && name[0] == 'u') {
        if (const std::uint32_t code = CodePointOf(name.substr(1)))
            Append(text, code);
    }
}

}  // namespace

GlyphText GlyphNameText(std::string_view name)
{
    GlyphText text;
    if (const GlyphListEntry* entry = FindGlyphListEntry(name)) {
        while (text.count < 4 && entry->text[text.count])
            text.units[text.count] = entry->text[text.count], ++text.count;
        return text;
    }
    std::uint32_t code = 0;
    if (name.size() == 7 && name.substr(0, 3) == "uni")
        code = CodePointOf(name.substr(3));
    else if (name.size() >= 5 && name.size() <= 7 && name[0] == 'u')
        code = CodePointOf(name.substr(1));
    if (code)
        Append(&text, code);
    return text;
}

GlyphText ComposedGlyphNameText(std::string_view name)
{
    GlyphText text = GlyphNameText(name);
    if (text.count > 0)
        return text;
    // A variant ("a.sc", "f_f.liga") reads as the name before its suffix;
    // a ligature's name ("f_f", "f_f_i") as its components, one after
    // another.
    const size_t dot = name.find('.');
    if (dot == 0)
        return text;
    if (dot != std::string_view::npos)
        name = name.substr(0, dot);
    for (size_t at = 0; at <= name.size();) {
        const size_t end = std::min(name.find('_', at), name.size());
        if (end > at)
            AppendComponent(&text, name.substr(at, end - at));
        at = end + 1;
    }
    return text;
}

}  // namespace vq::syntax
