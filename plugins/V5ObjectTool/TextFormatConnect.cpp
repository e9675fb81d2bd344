#include "plugins/V5ObjectTool/TextFormatConnect.h"

#include "plugins/V5ObjectTool/FontList.h"
#include "plugins/V5ObjectTool/TextEdit.h"
#include "plugins/V5ObjectTool/TextFormat.h"
#include "plugins/V5ObjectTool/TextFormatLink.h"
#include "plugins/V5ObjectTool/TextPropertiesModel.h"

namespace v5objtool {
namespace {

// The symbol character set of a face description.
constexpr ASInt32 kSymbolCharset = 2;
// The lightest weight a face description calls bold.
constexpr ASInt32 kFaceBoldWeight = 600;

std::vector<FontBoxItem> ListFontsForBox(AVDoc doc)
{
    std::vector<FontBoxItem> items;
    if (!doc || !EnsureFontList(doc))
        return items;
    for (const FontEntryRef& font : FontList()) {
        FontBoxItem item;
        item.name = FontNameShown(font->name);
        item.kind = font->kind;
        item.symbol = font->face.charset == kSymbolCharset;
        item.entry = font.get();
        if (!font->face.family.empty())
            item.face = font->face.family + (font->face.weight >= kFaceBoldWeight ? ":bold" : "") +
                        (font->face.italic ? ":italic" : "");
        items.push_back(item);
    }
    return items;
}

bool ReadCaretAttributes(CVqTextSelection* edit, CaretAttributes* out)
{
    if (!edit || !edit->IsValid() || !out || !ReadAttributes(*edit))
        return false;
    const TextAttributes& a = edit->Attributes();
    out->fontName = a.font ? a.font->name : std::string();
    out->fontEntry = a.font.get();
    out->size = a.size;
    out->color = a.fill;
    out->caseMode = a.caseMode;
    return true;
}

// Makes change the edit's only pending change and applies it to the
// selected characters; with none selected it waits for the next typed ones.
template <typename Set>
bool ApplyOne(CVqTextSelection* edit, std::uint32_t change, Set set)
{
    if (!edit || !edit->IsValid())
        return false;
    TextAttributes& a = edit->Attributes();
    if (!set(a))
        return false;
    ASInt32 start = 0, end = 0;
    edit->GetRange(&start, &end);
    // Choices made with nothing selected add up for the next typed ones.
    a.changes = end > start ? change : a.changes | change;
    return end > start ? ApplyAttributes(*edit, start, end - start) : true;
}

bool ApplyFontEntry(CVqTextSelection* edit, void* entry)
{
    return ApplyOne(edit, kChangeFont, [entry](TextAttributes& a) {
        // The box's entry stands only while the list it came from does.
        for (const FontEntryRef& font : FontList())
            if (font.get() == entry) {
                a.font = font;
                return true;
            }
        return false;
    });
}

bool ApplySize(CVqTextSelection* edit, double size)
{
    return ApplyOne(edit, kChangeSize, [size](TextAttributes& a) {
        a.size = size;
        return size > 0;
    });
}

bool ApplyCase(CVqTextSelection* edit, ASInt32 mode)
{
    return ApplyOne(edit, kChangeCase, [mode](TextAttributes& a) {
        a.caseMode = mode;
        return true;
    });
}

bool ApplyFill(CVqTextSelection* edit, ASUns32 color)
{
    return ApplyOne(edit, kChangeFill, [color](TextAttributes& a) {
        a.fill = color;
        return true;
    });
}

void ShowTextProperties(AVDoc doc) { TextPropertiesExecute(doc); }

}  // namespace

void ConnectTextFormat()
{
    TextFormatLink& link = TextFormat();
    link.fontList = &ListFontsForBox;
    link.readCaret = &ReadCaretAttributes;
    link.applyFont = &ApplyFontEntry;
    link.applySize = &ApplySize;
    link.applyCase = &ApplyCase;
    link.applyColor = &ApplyFill;
    link.properties = &ShowTextProperties;
}

}  // namespace v5objtool
