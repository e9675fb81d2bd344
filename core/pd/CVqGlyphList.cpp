/*
 * Forwards lookups to the glyph table in vq::syntax and adds argument checks, a fallback character
 * and bounded copying.
 */
#include "core/pd/CVqGlyphList.h"

#include "core/as/CVqLibError.h"

namespace {

constexpr ASUns16 kGlyphNoBreakSpace = 0x00A0;

}  // namespace

ASInt32 CVqGlyphList::Count() { return vq::syntax::GlyphListCount(); }

const VqGlyphListEntry& CVqGlyphList::Entry(ASInt32 index) { return vq::syntax::GlyphListAt(index); }

const VqGlyphListEntry* CVqGlyphList::Find(const char* name) { return vq::syntax::FindGlyphListEntry(name); }

ASInt32 FindUnicodeByGlyphName(const char* name, ASUns16* buffer, ASInt32 length)
{
    if (!name || (buffer && length < 0)) {
        VQ_REPORT("Bad input param in function FindUnicodeByGlyphName.", kVqErrBadParameter, 0);
        return -1;
    }
    vq::syntax::GlyphText text = vq::syntax::GlyphNameText(name);
    if (text.count == 0) {
        text.units[0] = kGlyphNoBreakSpace;
        text.count = 1;
    }
    // A null buffer skips the copy and leaves length unread, so a caller can ask for the size
    // first.
    if (buffer) {
        for (ASInt32 i = 0; i < length; ++i)
            buffer[i] = i < text.count ? text.units[i] : 0;
    }
    // Does not depend on length: two units copied into a buffer of one still give 3, and a result
    // above length means no terminating zero was written.
    return text.count + 1;
}
