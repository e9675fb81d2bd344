/*
 * Describes the fonts of a document as rows of name, type, encoding and image number.
 * ListDocumentFonts lets the core enumerate the fonts and passes its vector as client data to
 * AddFont, which asks the three text functions in turn and appends a row when none of the texts is
 * empty. The image follows from the type text, so the strings in FontTypeText and FontTypeImage
 * have to stay in step. Errors of the core become empty texts.
 */
#include "host/dialogs/CVqDocPropFontsModel.h"

#include <string_view>

#include "core/hft/VqHFTCall.h"
#include "platform/sys/VqSysCodePage.h"
#include "platform/sys/VqSysText.h"
#include "host/app/VqAVAtom.h"

namespace {

using namespace vq::hft;

using vq::host::Atom;

std::string NameOf(CosObj name)
{
    // The null test matters because a std::string must not be built from a null pointer.
    const char* text = VqASAtomGetString(VqCosNameValue(name));
    return text ? text : std::string();
}

// Font names are bytes; those that are no UTF-8 are shown as Latin text.
std::string Displayable(const std::string& bytes)
{
    std::u16string units;
    // The conversion serves as a test of validity here; its output is dropped and the bytes are
    // returned unchanged.
    if (vq::sys::Utf8ToUtf16(bytes, units))
        return bytes;
    std::string out;
    // In code page 1252 the single byte 0xE9 is an e with an acute accent, which comes back as two
    // UTF-8 bytes.
    if (vq::sys::CodePageToUtf16(1252, bytes, units) && vq::sys::Utf16ToUtf8(units, out))
        return out;
    return {};
}

ASBool AddFont(PDFont font, void*, void* clientData)
{
    auto* items = static_cast<std::vector<DocPropFontItem>*>(clientData);
    DocPropFontItem item;
    item.name = FontNameText(font);
    if (item.name.empty())
        return false;
    item.type = FontTypeText(font);
    if (item.type.empty())
        return false;
    item.encoding = FontEncodingText(font);
    if (item.encoding.empty())
        return false;
    item.image = FontTypeImage(item.type);
    items->push_back(std::move(item));
    return true;
}

}  // namespace

std::string FontNameText(PDFont font)
{
    try {
        // The first call, without a buffer, asks for the length; the second fills a buffer with
        // one extra byte for the terminator, which the resize then drops.
        const ASInt32 length = VqPDFontGetName(font, nullptr, 0);
        if (length <= 0)
            return {};
        std::string name(static_cast<std::size_t>(length) + 1, '\0');
        VqPDFontGetName(font, name.data(), static_cast<ASInt32>(name.size()));
        name.resize(static_cast<std::size_t>(length));
        name = Displayable(name);
        if (name.empty())
            return {};
        // A subset carries a six-letter tag and a "+" before its name.
        if (name.find('+') == 6)
            return name.substr(7) + " (Embedded Subset)";
        // A name with a subset tag has returned above: "ABCDEF+Arial" gives "Arial (Embedded
        // Subset)" without this question being asked.
        if (VqPDFontIsEmbedded(font))
            name += " (Embedded)";
        return name;
    } catch (...) {
        return {};
    }
}

std::string FontTypeText(PDFont font)
{
    try {
        const char* subtypeText = VqASAtomGetString(VqPDFontGetSubtype(font));
        const std::string subtype = subtypeText ? subtypeText : "";
        if (subtype == "Type1")
            return "Type 1";
        if (subtype == "MMType1")
            return "MM";
        if (subtype == "Type3")
            return "Type 3";
        // Subtypes without a wording of their own, such as "TrueType", are shown as they stand.
        if (subtype != "Type0")
            return subtype;
        const CosObj dict = PDFontGetCosObj(font);
        if (!VqCosDictKnown(dict, Atom("DescendantFonts")))
            return "Type 0";
        // A Type0 font is a composite whose glyphs come from its descendant, so the descendant's
        // subtype decides the wording. Where it cannot be told, the plain "Type 0" remains.
        const CosObj descendant = VqCosArrayGet(VqCosDictGet(dict, Atom("DescendantFonts")), 0);
        if (VqCosObjGetType(descendant) != CosDict || !VqCosDictKnown(descendant, Atom("Subtype")))
            return "Type 0";
        const std::string cid = NameOf(VqCosDictGet(descendant, Atom("Subtype")));
        if (cid == "CIDFontType0")
            return "Type 1 (CID)";
        if (cid == "CIDFontType2")
            return "TrueType (CID)";
        return "Type 0";
    } catch (...) {
        return {};
    }
}

std::string FontEncodingText(PDFont font)
{
    try {
        const CosObj dict = PDFontGetCosObj(font);
        if (!VqCosDictKnown(dict, Atom("Encoding")))
            return "Built-in";
        const CosObj encoding = VqCosDictGet(dict, Atom("Encoding"));
        const CosType type = VqCosObjGetType(encoding);
        // Relies on the order of the CosType values: CosDict and the types after it count as
        // "Custom", the ones before it are read as a name.
        if (type >= CosDict)
            return "Custom";
        const std::string name = NameOf(encoding);
        if (name == "MacRomanEncoding")
            return "Roman";
        if (name == "WinAnsiEncoding")
            return "Ansi";
        if (name == "StandardEncoding")
            return "Standard";
        return Displayable(name);
    } catch (...) {
        return {};
    }
}

int FontTypeImage(const std::string& type)
{
    if (type == "Type 1" || type == "MM")
        return 0;
    // "TrueType" arrives here as the raw subtype, "TrueType (CID)" from the descendant's
    // CIDFontType2.
    if (type == "TrueType" || type == "TrueType (CID)")
        return 1;
    if (type == "Type 3" || type == "Type 0" || type == "Type 1 (CID)")
        return 2;
    return 3;
}

std::vector<DocPropFontItem> ListDocumentFonts(PDDoc doc)
{
    std::vector<DocPropFontItem> items;
    try {
        VqPDDocGetCosDoc(doc);
        const ASInt32 pages = VqPDDocGetNumPages(doc);
        // The last page is given by index, so a document without pages would ask for page -1. Rows
        // gathered before an error are kept.
        if (pages > 0)
            VqPDDocEnumFonts(doc, 0, pages - 1, &AddFont, &items, nullptr, nullptr);
    } catch (...) {
    }
    return items;
}
