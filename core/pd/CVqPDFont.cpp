/*
 * Reads a PDF font dictionary on demand and answers questions about its name, subtype, box,
 * widths, embedding and character encoding. Results such as the name and the widths are kept in
 * the font object after the first successful read, and Reread drops those that must follow a
 * changed dictionary. For a Type0 font the name, box, widths and embedding come from its
 * descendant font, while the encoding comes from the font's own dictionary. Methods record an
 * error and return a failure value; the services at the end turn that into a raised error.
 * Services that take a font handle look it up among the open documents' fonts before reading
 * through it.
 */
#include "core/pd/CVqPDFont.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/as/CVqAtomManagement.h"
#include "core/as/CVqBuiltinEncodingTables.h"
#include "core/as/CVqLibError.h"
#include "core/as/VqServiceGuard.h"
#include "core/hft/VqServices.h"
#include "core/pd/CVqGlyphList.h"
#include "core/pd/CVqPDDoc.h"
#include "core/pd/CVqPDDocManagement.h"
#include "core/pd/CVqPDFontManagement.h"
#include "core/pd/VqStandardFontMetrics.h"
#include "syntax/VqGlyphNames.h"
#include "core/as/VqCoreHelpers.h"

namespace {

using vq::core::Atom;

using Predef = VqPredefinedAtom;


bool IsType(CosObj obj, CosType type) { return VqCosObjGetType(obj) == type; }

// Converts a whole number to 16.16 fixed point. The shift is done on the unsigned value because
// box coordinates can be negative: -2 becomes 0xFFFE0000, which is -2.0.
ASFixed FixedOfInt(ASInt32 value) { return static_cast<ASFixed>(static_cast<ASUns32>(value) << 16); }

// The built-in table an encoding name stands for, or null. MacExpertEncoding
// reads as MacRomanEncoding.
const CVqEncodingTable* BuiltinTable(ASAtom name)
{
    using Tables = CVqBuiltinEncodingTables;
    if (name == Atom(Predef::WinAnsiEncoding))
        return &Tables::WinAnsi();
    if (name == Atom(Predef::MacRomanEncoding) || name == Atom(Predef::MacExpertEncoding))
        return &Tables::MacRoman();
    if (name == Atom(Predef::StandardEncoding))
        return &Tables::Standard();
    if (name == Atom(Predef::PDFDocEncoding))
        return &Tables::PDFDoc();
    return nullptr;
}

// The registered PD document over a Cos document, or null: the look-up
// records why and is not raised.
PDDoc PDDocOfCosDoc(CosDoc cosDoc)
{
    // The look-up raises when no PD document matches. PDFontFromCosObj needs a plain null in that
    // case, so the exception stops here.
    try {
        return VqPDDocFromCosDoc(cosDoc);
    } catch (const CVqException&) {
        return nullptr;
    }
}

// Whether a handle is a font of an open document: looked up, never read.
bool IsRegisteredFont(PDFont font)
{
    if (!font)
        return false;
    // Only the address is compared with the fonts each open document holds. A stale or foreign
    // handle is therefore rejected without being dereferenced.
    CVqPDDocManagement& docs = CVqPDDocManagement::Instance();
    for (ASInt32 i = 0; i < docs.GetCount(); ++i) {
        PDDoc doc = docs.GetDocAt(i);
        if (doc && doc->Fonts().Holds(font))
            return true;
    }
    return false;
}

// A slot's check of its font: registered and a Font dictionary; else the
// slot's message, raised as a bad parameter.
void RequireFont(PDFont font, const char* message)
{
    // The order matters: IsValid reads through the handle, so it may run only once the handle is
    // known to be registered.
    if (!IsRegisteredFont(font) || !font->IsValid()) {
        VQ_REPORT(message, kVqErrBadParameter, 0);
        VqRaise(kVqErrBadParameter);
    }
}

}  // namespace

// Nothing is read from the dictionary here. The null, zero and empty values set above are the "not
// read yet" marks that the getters test.
CVqPDFont::CVqPDFont(CosObj dict)
    : subtype_(ASAtomNull),
      descendant_(nullptr),
      bbox_{},
      widths_(nullptr),
      widthsLoaded_(0),
      name_{},
      unicodeTable_(nullptr),
      dict_(dict)
{
}

// The two blocks come from different allocators and must go back to the same ones: widths_ from
// calloc to free, unicodeTable_ from VqASMemAlloc to VqASMemFree. The descendant is only
// forgotten, since it came from a document's font collection through PDFontFromCosObj.
CVqPDFont::~CVqPDFont()
{
    subtype_ = ASAtomNull;
    descendant_ = nullptr;
    bbox_ = {};
    widthsLoaded_ = 0;
    std::free(widths_);
    widths_ = nullptr;
    name_[0] = 0;
    if (unicodeTable_)
        VqASMemFree(unicodeTable_);
    unicodeTable_ = nullptr;
    dict_ = CosObj{};
}

// Makes the next request read the name, widths and translation table from the dictionary again.
// The widths block stays allocated, because GetWidths clears and refills it in place. The subtype,
// descendant and box keep their values.
void CVqPDFont::Reread()
{
    name_[0] = 0;
    widthsLoaded_ = 0;
    if (unicodeTable_)
        VqASMemFree(unicodeTable_);
    unicodeTable_ = nullptr;
}

// True when the dictionary's Type is the name Font. A dictionary that cannot be read gives false
// rather than an error, which lets RequireFont report the message of the calling service.
ASBool CVqPDFont::IsValid() const
{
    try {
        const CosObj type = VqCosDictGet(dict_, Atom(Predef::Type));
        return IsType(type, CosName) && VqCosNameValue(type) == Atom(Predef::Font);
    } catch (const CVqException&) {
        return false;
    }
}

// Kept only after a successful read. After a failure subtype_ is still ASAtomNull, so the next
// call tries again.
ASBool CVqPDFont::GetSubtype()
{
    if (subtype_ != ASAtomNull)
        return true;
    try {
        const CosObj subtype = VqCosDictGet(dict_, Atom(Predef::Subtype));
        if (!IsType(subtype, CosName)) {
            VQ_REPORT("Cannot get SubType of PDFont, due the preview error", kVqErrPDBadFont, 0);
            return false;
        }
        subtype_ = VqCosNameValue(subtype);
        return true;
    } catch (const CVqException&) {
        VQ_REPORT("Cannot get SubType of PDFont, due the preview error", kVqErrPDBadFont, 0);
        return false;
    }
}

ASBool CVqPDFont::GetDescendant()
{
    if (descendant_)
        return true;
    // Only a Type0 font has descendants. GetSubtype must run first, as it fills the subtype_
    // compared here.
    if (!GetSubtype() || subtype_ != Atom(Predef::Type0)) {
        VQ_REPORT("Cannot get descendant font, due font is not Type0 font.", kVqErrBadParameter, 0);
        return false;
    }
    try {
        // Only the first entry of DescendantFonts is used. Going through PDFontFromCosObj makes
        // the descendant a font of the document's collection, so its handle also passes the
        // services' registration check.
        const CosObj first = VqCosArrayGet(VqCosDictGet(dict_, Atom(Predef::DescendantFonts)), 0);
        descendant_ = PDFontFromCosObj(first);
    } catch (const CVqException&) {
        descendant_ = nullptr;
    }
    // Both a raised error and a null result end up here. The second happens when no PD document is
    // registered for the dictionary's Cos document.
    if (!descendant_) {
        VQ_REPORT("Cannot get descendant font, due the preview error.", kVqErrPDBadFont, 0);
        return false;
    }
    return true;
}

// Picks the dictionary that holds the descriptor and the widths: the descendant's for a Type0
// font, the font's own otherwise. Cos errors are not caught here, so callers must call it inside
// their own try block.
ASBool CVqPDFont::GetWorkingDict(CosObj* dict)
{
    // A font whose Subtype cannot be read is not a Type0 font.
    const CosObj subtype = VqCosDictGet(dict_, Atom(Predef::Subtype));
    if (IsType(subtype, CosName) && VqCosNameValue(subtype) == Atom(Predef::Type0)) {
        if (!GetDescendant())
            return false;
        *dict = descendant_->dict_;
        return true;
    }
    *dict = dict_;
    return true;
}

// An empty name_ means not read yet. For a Type0 font the name is the descendant's, and Name
// serves only when BaseFont is absent.
ASBool CVqPDFont::GetName()
{
    if (name_[0])
        return true;
    try {
        CosObj dict;
        if (!GetWorkingDict(&dict)) {
            VQ_REPORT_PREVIOUS("Cannot get Name of PDFont, due the preview error.");
            return false;
        }
        const ASAtom key = VqCosDictKnown(dict, Atom(Predef::BaseFont)) ? Atom(Predef::BaseFont) : Atom(Predef::Name);
        const CosObj value = VqCosDictGet(dict, key);
        if (!IsType(value, CosName)) {
            VQ_REPORT("Cannot get Name of PDFont, due the preview error.", kVqErrPDBadFont, 0);
            return false;
        }
        const char* text = CVqAtomManagement::Instance().GetString(VqCosNameValue(value));
        if (!text || !*text) {
            VQ_REPORT("Cannot get Name of PDFont, due lNameP is NULL.", kVqErrInternalError, 0);
            return false;
        }
        // Longer names are cut to kNameSize - 1 characters. strncpy leaves such a name without a
        // terminator, so the next line adds it.
        std::strncpy(name_, text, kNameSize - 1);
        name_[kNameSize - 1] = 0;
        return true;
    } catch (const CVqException&) {
        VQ_REPORT("Cannot get Name of PDFont, due the preview error.", kVqErrPDBadFont, 0);
        return false;
    }
}

// A box of four zeros means not read yet, so a font whose box really is all zeros is simply read
// again at each call.
ASBool CVqPDFont::GetBBox()
{
    if (bbox_.left || bbox_.top || bbox_.right || bbox_.bottom)
        return true;
    try {
        CosObj dict;
        if (!GetWorkingDict(&dict)) {
            VQ_REPORT_PREVIOUS("Cannot get FontBBox of PDFont, due the preview error");
            return false;
        }
        const CosObj descriptor = VqCosDictGet(dict, Atom(Predef::FontDescriptor));
        if (IsType(descriptor, CosDict) && VqCosDictKnown(descriptor, Atom(Predef::FontBBox))) {
            const CosObj box = VqCosDictGet(descriptor, Atom(Predef::FontBBox));
            ASFixed v[4];
            for (ASInt32 i = 0; i < 4; ++i)
                v[i] = VqCosFixedValue(VqCosArrayGet(box, i));
            // FontBBox lists the lower left corner and then the upper right one, while the
            // rectangle takes elements 0, 3, 2, 1. The array [-100 -200 1000 900] is stored as
            // {-100, 900, 1000, -200}, each in fixed point.
            bbox_ = {v[0], v[3], v[2], v[1]};
            return true;
        }
        const VqStandardFontRecord* standard = GetName() ? VqFindStandardFont(name_) : nullptr;
        // A font that gives no box has its stand-in's, as it has its widths.
        if (!standard)
            standard = VqStandInStandardFont(GetName() ? name_ : "", 0, 400, 0, false);
        // The record holds whole numbers, so each one is shifted into fixed point to match a box
        // read from the file.
        bbox_ = {FixedOfInt(standard->bbox[0]), FixedOfInt(standard->bbox[1]), FixedOfInt(standard->bbox[2]),
                 FixedOfInt(standard->bbox[3])};
        return true;
    } catch (const CVqException&) {
        VQ_REPORT("Cannot get FontBBox of PDFont, due the preview error", kVqErrPDBadFont, 0);
        return false;
    }
}

// Fills the first 256 entries of work for a font without a Widths array, using the metrics of a
// standard font. Cos and memory exceptions are left to GetWidths, its caller, which then drops the
// table.
ASBool CVqPDFont::StandInWidths(ASInt16* work, CosObj dict)
{
    const CosObj descriptor = VqCosDictGet(dict, Atom(Predef::FontDescriptor));
    // Reads a numeric descriptor entry, or gives the fallback when the descriptor or the number is
    // missing. Fixed values are divided by 65536, so a raw -819200 becomes -12.5.
    auto number = [&](const char* key, double fallback) {
        if (!IsType(descriptor, CosDict))
            return fallback;
        const CosObj value = VqCosDictGet(descriptor, VqASAtomFromString(key));
        return IsType(value, CosInteger) || IsType(value, CosFixed) ? VqCosFixedValue(value) / 65536.0 : fallback;
    };
    // Flags is a bit field beyond the fixed-point range.
    const CosObj flagsEntry = IsType(descriptor, CosDict) ? VqCosDictGet(descriptor, Atom(Predef::Flags)) : CosObj{};
    const ASInt32 flags = IsType(flagsEntry, CosInteger) ? VqCosIntegerValue(flagsEntry) : 0;
    const double missing = number("MissingWidth", 0);
    ASBool embedded = 0;
    const VqStandardFontRecord* standIn =
        VqStandInStandardFont(GetName() ? name_ : "", flags, number("FontWeight", 400), number("ItalicAngle", 0),
                              IsEmbedded(&embedded) && embedded);
    const std::string_view standInName = standIn->name;
    if (standInName == "Symbol" || standInName == "ZapfDingbats") {
        // Their codes are their own encoding's.
        std::copy(standIn->widths, standIn->widths + 256, work);
        return true;
    }
    // Each code takes the width of the glyph its character names in the
    // stand-in; a code whose character the stand-in lacks is MissingWidth
    // wide.
    std::unordered_map<ASUns16, ASInt16> byUnicode;
    VqForEachStandardGlyph(standIn, [&](const char* glyph, ASInt16 width) {
        const vq::syntax::GlyphText text = vq::syntax::GlyphNameText(glyph);
        if (text.count == 1)
            byUnicode.emplace(text.units[0], width);
    });
    ASUns16* unicode = AcquireUnicodeTable();
    for (int code = 0; code < 256; ++code) {
        // Clamped before the cast so that an extreme MissingWidth still fits the 16-bit entry:
        // 40000 becomes 32767.
        ASInt16 width = static_cast<ASInt16>(std::clamp(missing, -32768.0, 32767.0));
        if (unicode) {
            // The no-break space the tables give code 32 and unknown names is
            // measured as a space.
            const ASUns16 u = unicode[code] == 0xA0 && code == 32 ? 0x20 : unicode[code];
            if (const auto found = byUnicode.find(u); found != byUnicode.end())
                width = found->second;
        } else if (standIn->widths[code]) {
            width = standIn->widths[code];
        }
        work[code] = width;
    }
    // This copy was made for the call and belongs to it. It is separate from unicodeTable_, which
    // ToUnicode keeps.
    if (unicode)
        VqASMemFree(unicode);
    return true;
}

// Hands out the font's own table of kWidthCount entries, which the caller must neither free nor
// change. Simple fonts are indexed by character code and fill at most the first 256 entries; CID
// fonts are indexed by CID.
ASBool CVqPDFont::GetWidths(const ASInt16** widths)
{
    if (widthsLoaded_ == 1) {
        *widths = widths_;
        return true;
    }
    // Read once: a table that could not be filled is dropped and read again
    // at the next request.
    struct Dropped {
        // A reference to the member itself, so freeing the block also sets widths_ to null and the
        // next request allocates a new one.
        ASInt16*& table;
        bool keep = false;
        ~Dropped()
        {
            if (!keep) {
                std::free(table);
                table = nullptr;
            }
        }
    };
    // Zeroed memory: the codes a font gives no width are 0. A table read
    // before is read again in place.
    if (widths_)
        std::memset(widths_, 0, kWidthCount * sizeof(ASInt16));
    else
        widths_ = static_cast<ASInt16*>(std::calloc(kWidthCount, sizeof(ASInt16)));
    if (!widths_) {
        VQ_REPORT("Cannot get Widths of PDFont, due the preview error", kVqErrOutOfMemory, 0);
        return false;
    }
    // Placed outside the try block, so it covers the early returns and the catch handlers as well.
    // Unless keep is set, a half-filled table is freed on the way out.
    Dropped dropped{widths_};
    ASInt16* const work = widths_;
    try {
        CosObj dict;
        if (!GetWorkingDict(&dict)) {
            VQ_REPORT_PREVIOUS("Cannot get Widths of PDFont, due the preview error");
            return false;
        }
        // Works out whose dictionary was chosen by comparing object id and document. When it is
        // not this font's own, GetWorkingDict has already set descendant_.
        CVqPDFont* working = (dict.id == dict_.id && dict.doc == dict_.doc) ? this : descendant_;
        // An unreadable subtype becomes ASAtomNull, which matches neither CID type, so the font is
        // read as a simple one.
        const ASAtom subtype = working->GetSubtype() ? working->Subtype() : ASAtomNull;
        if (subtype == Atom(Predef::CIDFontType0) || subtype == Atom(Predef::CIDFontType2)) {
            // CIDs that W leaves out, or all of them without W, are DW wide
            // (1000 when DW is missing), as the file means them.
            const ASAtom dwKey = VqASAtomFromString("DW");
            const CosObj dw = VqCosDictGet(dict, dwKey);
            const ASInt32 defaultWidth =
                IsType(dw, CosInteger) || IsType(dw, CosFixed) ? VqCosIntegerValue(dw) : 1000;
            // Every CID gets the default first and W then overwrites the ones it lists. The value
            // is clamped because the entries are 16 bits wide.
            std::fill(work, work + kWidthCount, static_cast<ASInt16>(std::clamp(defaultWidth, -32768, 32767)));
            if (VqCosDictKnown(dict, Atom(Predef::W))) {
                const CosObj w = VqCosDictGet(dict, Atom(Predef::W));
                const ASInt32 length = VqCosArrayLength(w);
                // W mixes two forms: a first CID with an array of widths, or a first CID, a last
                // CID and one width. For [10 [500 600] 20 22 700], CID 10 gets 500, CID 11 gets
                // 600, and CIDs 20 to 22 get 700. The index moves by 2 after the first form and by
                // 3 after the second.
                for (ASInt32 i = 0; i < length;) {
                    // Held in 64 bits so that first + k cannot overflow when a file gives a CID
                    // near the 32-bit limit.
                    const ASInt64 first = VqCosIntegerValue(VqCosArrayGet(w, i));
                    const CosObj next = VqCosArrayGet(w, i + 1);
                    if (IsType(next, CosArray)) {
                        const ASInt32 count = VqCosArrayLength(next);
                        // Stops at the end of the table, however long the array is. Elements that
                        // fall on negative CIDs are read but not stored.
                        for (ASInt32 k = 0; k < count && first + k < kWidthCount; ++k) {
                            const ASInt32 value = VqCosIntegerValue(VqCosArrayGet(next, k));
                            if (first + k >= 0)
                                work[static_cast<std::size_t>(first + k)] = static_cast<ASInt16>(value);
                        }
                        i += 2;
                    } else {
                        // Cutting the range at the last table entry keeps the writes inside the
                        // block and bounds the loop for a huge last CID.
                        const ASInt64 last = std::min<ASInt64>(VqCosIntegerValue(next), kWidthCount - 1);
                        const ASInt32 value = VqCosIntegerValue(VqCosArrayGet(w, i + 2));
                        // CIDs below 0 are not stored.
                        for (ASInt64 cid = std::max<ASInt64>(first, 0); cid <= last; ++cid)
                            work[static_cast<std::size_t>(cid)] = static_cast<ASInt16>(value);
                        i += 3;
                    }
                }
            }
        } else if (!VqCosDictKnown(dict, Atom(Predef::Widths))) {
            // A standard font takes its published metrics, any other font
            // those of the standard font that stands in for it, as readers
            // measure and draw it, rather than losing its text; each code
            // the width of the glyph it names through the font's encoding.
            if (!StandInWidths(work, dict))
                return false;
        } else {
            // Widths[0] belongs to FirstChar. With FirstChar 32, LastChar 34 and Widths [250 333
            // 408], codes 32, 33 and 34 get 250, 333 and 408, and all other codes stay 0. LastChar
            // is cut to 255, the highest one-byte code.
            const ASInt64 first = VqCosIntegerValue(VqCosDictGet(dict, Atom(Predef::FirstChar)));
            const ASInt64 last = std::min<ASInt64>(VqCosIntegerValue(VqCosDictGet(dict, Atom(Predef::LastChar))), 255);
            const CosObj array = VqCosDictGet(dict, Atom(Predef::Widths));
            // Every element is read, so a short array fails whatever FirstChar says.
            for (ASInt64 code = first; code <= last; ++code) {
                const ASInt32 value = VqCosIntegerValue(VqCosArrayGet(array, static_cast<ASInt32>(code - first)));
                // A negative FirstChar still uses up array elements, so the later codes keep their
                // right widths, but there is no entry to store a negative code in.
                if (code >= 0)
                    work[static_cast<std::size_t>(code)] = static_cast<ASInt16>(value);
            }
        }
        // Set only once the whole table has been filled. Anything that leaves earlier makes the
        // guard free the table and leaves widthsLoaded_ at 0, so the next call starts over.
        dropped.keep = true;
        widthsLoaded_ = 1;
        *widths = widths_;
        return true;
    } catch (const CVqException&) {
        VQ_REPORT("Cannot get Widths of PDFont, due the preview error", kVqErrPDBadFont, 0);
        return false;
    } catch (const std::bad_alloc&) {
        VQ_REPORT("Cannot get Widths of PDFont, due the preview error", kVqErrOutOfMemory, 0);
        return false;
    }
}

// The values are indexed by character code, not from the start of the range: entry first is the
// first one read, so the array must reach at least index last. With first 65 and last 67, entries
// 65 to 67 are used.
ASBool CVqPDFont::SetWidths(ASInt32 first, ASInt32 last, const ASInt16* widths)
{
    // Codes index a 256-entry array.
    if (first < 0 || first > 255 || last < 0 || last > 255) {
        VQ_REPORT("Cannot set widths for this PDFont, due first or last code is out of range.", kVqErrBadParameter, 0);
        return false;
    }
    if (!GetName()) {
        VQ_REPORT_PREVIOUS("Cannot set widths for this PDFont, due the preview error.");
        return false;
    }
    // A standard font keeps its published metrics. That case, a null array and a reversed range
    // all succeed without changing anything.
    if (VqFindStandardFont(name_) || !widths || last < first)
        return true;
    try {
        const CosDoc doc = VqCosObjGetDoc(dict_);
        VqCosDictPut(dict_, Atom(Predef::FirstChar), VqCosNewInteger(doc, false, first));
        VqCosDictPut(dict_, Atom(Predef::LastChar), VqCosNewInteger(doc, false, last));
        // The range includes both ends, so it holds last - first + 1 widths: 65 to 67 gives three.
        const CosObj array = VqCosNewArray(doc, false, last - first + 1);
        for (ASInt32 k = 0; k <= last - first; ++k)
            VqCosArrayPut(array, k, VqCosNewInteger(doc, false, widths[first + k]));
        VqCosDictPut(dict_, Atom(Predef::Widths), array);
    } catch (const CVqException&) {
        VQ_REPORT("Cannot set widths for this PDFont, due the preview error.", VqASGetLastErrorCode(), 0);
        return false;
    }
    // Widths not read yet are read from the dictionary just written.
    if (widths_) {
        // Codes outside the new range become 0, as reading the new Widths array of a simple font
        // would give. The caller's array must not be the font's own table, because it is cleared
        // here before the copy.
        std::fill(widths_, widths_ + 256, 0);
        std::copy(widths + first, widths + last + 1, widths_ + first);
    }
    return true;
}

// The return value tells whether the question could be answered; the answer itself goes into
// *embedded. No FontDescriptor means a successful "not embedded", while a descriptor that is not a
// dictionary is a failure.
ASBool CVqPDFont::IsEmbedded(ASBool* embedded)
{
    try {
        CosObj dict;
        if (!GetWorkingDict(&dict)) {
            VQ_REPORT_PREVIOUS("Cannot obtain if is font embedded, due the preview error.");
            return false;
        }
        if (!VqCosDictKnown(dict, Atom(Predef::FontDescriptor))) {
            *embedded = false;
            return true;
        }
        const CosObj descriptor = VqCosDictGet(dict, Atom(Predef::FontDescriptor));
        if (!IsType(descriptor, CosDict)) {
            VQ_REPORT("Font not containts FontDescriptor.", kVqErrPDBadFont, 0);
            return false;
        }
        *embedded = VqCosDictKnown(descriptor, Atom(Predef::FontFile)) || VqCosDictKnown(descriptor, Atom(Predef::FontFile2)) ||
                    VqCosDictKnown(descriptor, Atom(Predef::FontFile3));
        return true;
    } catch (const CVqException&) {
        VQ_REPORT("Cannot obtain if is font embedded, due the preview error.", VqASGetLastErrorCode(), 0);
        return false;
    }
}

// Builds a new table from code to character at each call. The caller owns it and must release it
// with VqASMemFree. It starts from a built-in encoding and applies Differences on top; null means
// the error has been recorded.
ASUns16* CVqPDFont::AcquireUnicodeTable()
{
    auto* table = static_cast<ASUns16*>(VqASMemAlloc(kTableUnits * sizeof(ASUns16)));
    if (!table) {
        VQ_REPORT("Cannot allocate memory for encoding table.", kVqErrOutOfMemory, 0);
        return nullptr;
    }
    // Frees the table before reporting, so each use must return at once: the table may not be
    // touched afterwards.
    auto refuse = [&](const char* message) -> ASUns16* {
        VqASMemFree(table);
        VQ_REPORT(message, kVqErrEncBadFontEncoding, 0);
        return nullptr;
    };
    try {
        const CosObj encoding = VqCosDictGet(dict_, Atom(Predef::Encoding));
        const CosType type = VqCosObjGetType(encoding);
        // StandardEncoding is the base when the font has no Encoding, or has an Encoding
        // dictionary without BaseEncoding.
        const CVqEncodingTable* base = &CVqBuiltinEncodingTables::Standard();
        CosObj differences{};
        if (type == CosName) {
            base = BuiltinTable(VqCosNameValue(encoding));
            if (!base)
                return refuse("Cannot acquire encoding table for this PDFont, due Encoding not contains standart "
                              "encoding.");
        } else if (type == CosDict) {
            if (VqCosDictKnown(encoding, Atom(Predef::BaseEncoding))) {
                base = BuiltinTable(VqCosNameValue(VqCosDictGet(encoding, Atom(Predef::BaseEncoding))));
                if (!base)
                    return refuse("Cannot acquire encoding table for this PDFont, due BaseEncoding not contains "
                                  "standart encoding.");
            }
            differences = VqCosDictGet(encoding, Atom(Predef::Differences));
        } else if (type != CosNull) {
            return refuse("Cannot acquire encoding table for this PDFont, due Encoding is not name or dictionary.");
        }
        // Differences are written into this copy, because the built-in table is shared by all
        // fonts that use the encoding.
        std::copy(base->Values(), base->Values() + kTableUnits, table);

        // Runs of a code followed by the glyph names of it and the next codes.
        const ASInt32 length = IsType(differences, CosArray) ? VqCosArrayLength(differences) : 0;
        // For [39 /quotesingle 96 /grave /a], code 39 becomes quotesingle, the number 96 ends that
        // run, and codes 96 and 97 become grave and a.
        for (ASInt32 i = 0; i < length;) {
            // The number is consumed here whatever follows it, so the outer loop always moves on,
            // even when two numbers stand side by side.
            ASInt64 code = VqCosIntegerValue(VqCosArrayGet(differences, i++));
            for (; i < length; ++i, ++code) {
                const CosObj name = VqCosArrayGet(differences, i);
                if (!IsType(name, CosName))
                    break;
                // A code outside the table is skipped but still counted, so the names after it
                // keep their places. In a run starting at -1, the second name goes to code 0.
                if (code < 0 || code > 255)
                    continue;
                const char* glyph = CVqAtomManagement::Instance().GetString(VqCosNameValue(name));
                if (FindUnicodeByGlyphName(glyph, &table[code], 1) > 2)
                    VQ_REPORT("Glyph name must be converted to 2 or more unicode character. Using only first "
                              "character.",
                              kVqWarnEncNoError, 0);
            }
        }
        return table;
    } catch (const CVqException&) {
        return refuse("Cannot acquire encoding table for this PDFont, due the preview error.");
    }
}

// Translates through a table that is built at first use and kept until Reread or destruction.
// Returns -1 when that table cannot be built; the cause has been recorded by then.
ASInt32 CVqPDFont::ToUnicode(const ASUns8* bytes, ASInt32 count, ASUns16* buffer, ASInt32 length)
{
    if (!unicodeTable_) {
        unicodeTable_ = AcquireUnicodeTable();
        if (!unicodeTable_) {
            VQ_REPORT_PREVIOUS("Cannot acquire translation table.");
            return -1;
        }
    }
    // A negative count marks a zero-terminated string. Strings holding zero bytes need their real
    // count.
    if (count < 0)
        count = static_cast<ASInt32>(std::strlen(reinterpret_cast<const char*>(bytes)));
    // Without a buffer the capacity is forced to 0, whatever length the caller passed.
    return CVqEncodingTable::BytesToUnicode(unicodeTable_, bytes, count, buffer, buffer ? length : 0);
}

// Table services.

PDFont PDFontFromCosObj(CosObj dict)
{
    return VQ_SERVICE("PDFontFromCosObj", [&]() -> PDFont {
        ASAtom type = ASAtomNull;
        try {
            // Reading the name raises when Type is not usable as one. That is reported as a bad
            // parameter, the same error code as for a dictionary of another type.
            type = VqCosNameValue(VqCosDictGet(dict, Atom(Predef::Type)));
        } catch (const CVqException&) {
            VQ_REPORT("fontObj in function PDFontFromCosObj is invalid, due cannot determine Type of CosObj.",
                      kVqErrBadParameter, 0);
            VqRaise(kVqErrBadParameter);
        }
        if (type != Atom(Predef::Font)) {
            VQ_REPORT("fontObj in function PDFontFromCosObj is invalid.", kVqErrBadParameter, 0);
            VqRaise(kVqErrBadParameter);
        }
        // A font needs a document to hold it. When no PD document is registered over the Cos
        // document, the result is null and nothing is raised, so callers must check for it.
        PDDoc doc = PDDocOfCosDoc(VqCosObjGetDoc(dict));
        if (!doc)
            return nullptr;
        CVqPDFont* font = doc->Fonts().FindOrCreate(dict);
        if (!font)
            CVqLibError::RaiseLast();
        return font;
    });
}

ASInt32 VqPDFontGetName(PDFont font, char* buffer, ASInt32 size)
{
    return VQ_SERVICE("VqPDFontGetName", [&]() -> ASInt32 {
        if (buffer && size <= 0) {
            VQ_REPORT("font or buffer in function VqPDFontGetName is invalid.", kVqErrBadParameter, 0);
            VqRaise(kVqErrBadParameter);
        }
        RequireFont(font, "font or buffer in function VqPDFontGetName is invalid.");
        if (!font->GetName())
            CVqLibError::RaiseLast();
        // The full length is returned even when the copy is cut, so a caller can tell that it was.
        // A 12-character name with size 8 gives 7 characters and a terminator, and returns 12. A
        // null buffer only asks for the length.
        const ASInt32 length = static_cast<ASInt32>(std::strlen(font->Name()));
        if (buffer) {
            std::strncpy(buffer, font->Name(), static_cast<std::size_t>(size));
            if (length >= size)
                buffer[size - 1] = 0;
        }
        return length;
    });
}

ASAtom VqPDFontGetSubtype(PDFont font)
{
    return VQ_SERVICE("VqPDFontGetSubtype", [&]() -> ASAtom {
        RequireFont(font, "font in function VqPDFontGetSubtype is invalid.");
        if (!font->GetSubtype())
            CVqLibError::RaiseLast();
        return font->Subtype();
    });
}

void VqPDFontGetBBox(PDFont font, ASFixedRect* bbox)
{
    VQ_SERVICE("VqPDFontGetBBox", [&]() {
        if (!bbox) {
            VQ_REPORT("font or bboxP in function VqPDFontGetBBox is invalid.", kVqErrBadParameter, 0);
            VqRaise(kVqErrBadParameter);
        }
        RequireFont(font, "font or bboxP in function VqPDFontGetBBox is invalid.");
        // The caller's rectangle is written only after a successful read, so on an error it keeps
        // its old contents.
        if (!font->GetBBox())
            CVqLibError::RaiseLast();
        *bbox = font->BBox();
    });
}

void VqPDFontGetWidths(PDFont font, ASInt16* widths)
{
    VQ_SERVICE("VqPDFontGetWidths", [&]() {
        // The widths go into the caller's 256 values.
        if (!widths) {
            VQ_REPORT("font in function VqPDFontGetWidths is invalid.", kVqErrBadParameter, 0);
            VqRaise(kVqErrBadParameter);
        }
        RequireFont(font, "font in function VqPDFontGetWidths is invalid.");
        const ASInt16* all = nullptr;
        if (!font->GetWidths(&all))
            CVqLibError::RaiseLast();
        // The font's table is longer than this for CID fonts; the caller gets only entries 0 to
        // 255. It is a copy, so it stays as it is when the font is read again.
        std::copy(all, all + 256, widths);
    });
}

ASBool VqPDFontIsEmbedded(PDFont font)
{
    return VQ_SERVICE("VqPDFontIsEmbedded", [&]() -> ASBool {
        RequireFont(font, "font in function VqPDFontIsEmbedded is invalid.");
        ASBool embedded = false;
        if (!font->IsEmbedded(&embedded))
            CVqLibError::RaiseLast();
        return embedded;
    });
}

ASUns16* VqPDFontAcquireXlateTable(PDFont font)
{
    return VQ_SERVICE("VqPDFontAcquireXlateTable", [&]() -> ASUns16* {
        RequireFont(font, "font in function VqPDFontAcquireXlateTable is invalid.");
        // The caller gets a table of its own and hands it back through VqPDFontXlateTableRelease,
        // which uses the matching deallocator.
        ASUns16* table = font->AcquireUnicodeTable();
        if (!table)
            CVqLibError::RaiseLast();
        return table;
    });
}

ASBool VqPDFontXlateTableRelease(ASUns16* table)
{
    return VQ_SERVICE("VqPDFontXlateTableRelease", [&]() -> ASBool {
        if (!table) {
            VQ_REPORT("table in function VqPDFontXlateTableRelease is invalid.", kVqErrBadParameter, 0);
            VqRaise(kVqErrBadParameter);
        }
        VqASMemFree(table);
        return true;
    });
}

CosObj PDFontGetCosObj(PDFont font)
{
    return VQ_SERVICE("PDFontGetCosObj", [&]() -> CosObj {
        RequireFont(font, "font in function PDFontGetCosObj is invalid.");
        return font->GetCosObj();
    });
}

PDFont VqPDFontGetDescendant(PDFont font)
{
    return VQ_SERVICE("VqPDFontGetDescendant", [&]() -> PDFont {
        // Not a Font check, but still never read through an unknown address.
        if (!IsRegisteredFont(font))
            VQ_BAD_PARAM("VqPDFontGetDescendant");
        // A registered font that is not Type0 raises the bad parameter error recorded by
        // GetDescendant.
        if (!font->GetDescendant())
            CVqLibError::RaiseLast();
        return font->Descendant();
    });
}

ASInt32 VqPDFontXlateToHost(PDFont font, const ASUns8* bytes, ASInt32 count, char* buffer, ASInt32 size)
{
    return VQ_SERVICE("VqPDFontXlateToHost", [&]() -> ASInt32 {
        // A negative count is refused here, unlike in VqPDFontXlateToUCS, because the count sizes
        // the intermediate buffer below.
        if (!bytes || count < 0) {
            VQ_REPORT("One of parameters in function VqPDFontXlateToHost is invalid.", kVqErrBadParameter, 0);
            VqRaise(kVqErrBadParameter);
        }
        RequireFont(font, "One of parameters in function VqPDFontXlateToHost is invalid.");
        std::vector<ASUns16> units;
        try {
            // One unit per byte is enough, since the translation table gives each one-byte code a
            // single UTF-16 unit.
            units.resize(static_cast<std::size_t>(count));
        } catch (const std::bad_alloc&) {
            VQ_REPORT("Not eught memory to translate string to host encoding.", kVqErrOutOfMemory, 0);
            VqRaise(kVqErrOutOfMemory);
        }
        const ASInt32 translated = font->ToUnicode(bytes, count, units.data(), count);
        if (translated < 0)
            CVqLibError::RaiseLast();
        // Second half of the translation: the font's codes have become UTF-16 units, and these are
        // now mapped to WinAnsi bytes in the caller's buffer.
        const ASInt32 written = CVqBuiltinEncodingTables::WinAnsi().FromUnicode(
            units.data(), translated, reinterpret_cast<ASUns8*>(buffer), size);
        if (written < 0)
            CVqLibError::RaiseLast();
        return written;
    });
}

ASInt32 VqPDFontXlateToUCS(PDFont font, const ASUns8* bytes, ASInt32 count, char16_t* buffer, ASInt32 size)
{
    return VQ_SERVICE("VqPDFontXlateToUCS", [&]() -> ASInt32 {
        if (!bytes) {
            VQ_REPORT("One of parameters in function VqPDFontXlateToUCS is invalid.", kVqErrBadParameter, 0);
            VqRaise(kVqErrBadParameter);
        }
        RequireFont(font, "One of parameters in function VqPDFontXlateToUCS is invalid.");
        // Size and result are both in bytes, while ToUnicode counts 2-byte units. A size of 9
        // leaves room for 4 units. A buffer too small for one unit is treated as no buffer.
        const bool writing = buffer && size >= 2;
        const ASInt32 units =
            font->ToUnicode(bytes, count, writing ? reinterpret_cast<ASUns16*>(buffer) : nullptr, writing ? size / 2 : 0);
        if (units < 0)
            CVqLibError::RaiseLast();
        return units * 2;
    });
}

void VqPDFontGetASTextName(PDFont font, ASBool strip, ASText text)
{
    VQ_SERVICE("VqPDFontGetASTextName", [&]() {
        if (!text) {
            VQ_REPORT("font or NametoFill in function VqPDFontGetASTextName is invalid.", kVqErrBadParameter, 0);
            VqRaise(kVqErrBadParameter);
        }
        RequireFont(font, "font or NametoFill in function VqPDFontGetASTextName is invalid.");
        if (!font->GetName())
            CVqLibError::RaiseLast();
        const char* name = font->Name();
        // A subset prefix: six letters and a plus sign.
        if (strip && std::strlen(name) > 6 && name[6] == '+')
            name += 7;
        // With strip set, "ABCDEF+Helvetica" is passed on as "Helvetica". Only the local pointer
        // moves past the prefix; the name kept in the font still has it.
        VqASTextSetScriptString(text, name, 0);
    });
}

ASBool VqPDFontSetWidths(PDFont font, ASInt32 first, ASInt32 last, const ASInt16* widths)
{
    return VQ_SERVICE("VqPDFontSetWidths", [&]() -> ASBool {
        RequireFont(font, "font in function VqPDFontSetWidths is invalid.");
        // The range is checked in the method, which records the error raised here. A true result
        // also covers the cases where the method leaves the font unchanged.
        if (!font->SetWidths(first, last, widths))
            CVqLibError::RaiseLast();
        return true;
    });
}

// Empty entries of the font group.
ASBool VqPDFontStub120() { return 0; }
ASInt32 VqPDFontStub121() { return 0; }
ASInt32 VqPDFontStub122() { return 0; }
void VqPDFontStub123() {}
void VqPDFontStub124() {}
void VqPDFontStub129() {}
ASBool VqPDFontStub130() { return 0; }
void VqPDFontStub133() {}
void VqPDFontStub134() {}
void VqPDFontStub189() {}
ASInt32 VqPDFontStub301() { return 0; }
ASInt32 VqPDFontStub302() { return 0; }
ASInt32 VqPDFontStub303() { return 0; }
