/*
 * Wraps a document font for page content: it builds or attaches a font dictionary, measures text,
 * turns codes into Unicode and characters back into codes, and embeds the program of an installed
 * font. The methods work from docFont_ and its Cos dictionary; the kind, the ToUnicode table, the
 * encoding tables, the face and the system font are read on first use and kept. Decoding runs
 * through ReadKind, GetCodeLength and CodeText in that order, and encoding searches backwards
 * through the same sources. The table services at the end check their arguments before they hand
 * over to the object.
 */
#include "core/pde/CVqPDEFont.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "core/as/CVqAtomManagement.h"
#include "core/as/CVqBuiltinEncodingTables.h"
#include "core/as/CVqLibError.h"
#include "core/as/VqASStmCloser.h"
#include "core/as/VqServiceGuard.h"
#include "core/hft/VqServices.h"
#include "core/pd/CVqPDFont.h"
#include "core/pd/CVqPDSysFont.h"
#include "core/pd/CVqPDSysFontManagement.h"
#include "core/pd/CVqToUnicodeTable.h"
#include "core/pde/CVqPDECodeMap.h"
#include "core/pde/CVqPDEDefaults.h"
#include "core/pde/CVqPDEFontSubset.h"
#include "syntax/VqGlyphNames.h"
#include "platform/sys/VqSysText.h"
#include "core/as/VqCoreHelpers.h"

namespace {

using vq::core::Atom;


// Runs a step that signals failure by raising; false, with `message`
// reported under the raised code, when it raised.
// `code` replaces the raised code when given.
template <class Step>
ASBool Guarded(const char* message, Step&& step, ASErrorCode code = 0)
{
    // A step that merely returns early counts as success, so a step that can fail without raising
    // must tell its caller through a captured variable. Running out of memory is reported as such
    // even when a replacement code was given.
    try {
        step();
        return true;
    } catch (const CVqException&) {
        VQ_REPORT(message, code ? code : VqASGetLastErrorCode(), 0);
    } catch (const std::bad_alloc&) {
        VQ_REPORT(message, kVqErrOutOfMemory, 0);
    }
    return false;
}

// The first six bytes are a subset tag when the seventh is "+".
const char* WithoutSubsetTag(const char* name) { return std::strlen(name) > 7 && name[6] == '+' ? name + 7 : name; }

// Gives 16.16 fixed point: 0.5 becomes 32768. The clamp comes before the rounding so that the
// result fits 32 bits; 40000.0 would be 2621440000 and saturates at 2147483647.
ASFixed ClampedToFixed(double value)
{
    return static_cast<ASFixed>(std::lround(std::clamp(value * 65536.0, -2147483648.0, 2147483647.0)));
}

// CodeText leaves codes under these names to the document font's own translation; a simple font
// with an encoding of another name is read through the standard encoding instead.
bool IsBuiltinEncoding(ASAtom name)
{
    return name == Atom(VqPredefinedAtom::WinAnsiEncoding) || name == Atom(VqPredefinedAtom::MacRomanEncoding) ||
           name == Atom(VqPredefinedAtom::MacExpertEncoding) || name == Atom(VqPredefinedAtom::StandardEncoding) ||
           name == Atom(VqPredefinedAtom::PDFDocEncoding);
}

bool IsNamed(CosObj obj) { return VqCosObjGetType(obj) == CosName; }

}  // namespace

CVqPDEFont::CVqPDEFont() : CVqPDEObject(kFont) {}

CVqPDEFont::~CVqPDEFont() { Clear(); }

// Finds out once whether codes are single bytes or follow a composite font's encoding. CodeText
// and ReadCompositeCodes rely on the result without asking for it, so their callers run this
// first.
void CVqPDEFont::ReadKind()
{
    if (kind_ != Kind::kUnread)
        return;
    kind_ = Kind::kSimple;
    const CosObj dict = PDFontGetCosObj(docFont_);
    const CosObj subtype = VqCosDictGet(dict, Atom(VqPredefinedAtom::Subtype));
    const CosObj toUnicode = VqCosDictGet(dict, Atom(VqPredefinedAtom::ToUnicode));
    // Only a name is looked at here: with Identity-H or Identity-V a two-byte code is itself the
    // character. A ToUnicode stream is left to GetToUnicodeTable.
    if (IsNamed(toUnicode)) {
        const std::string name = VqASAtomGetString(VqCosNameValue(toUnicode));
        identityToUnicode_ = name == "Identity-H" || name == "Identity-V";
    }
    // The code map exists for Type0 fonts alone, so a use of codeMap_ has to come after the simple
    // kind has been ruled out.
    if (IsNamed(subtype) && VqCosNameValue(subtype) == Atom(VqPredefinedAtom::Type0)) {
        kind_ = Kind::kComposite;
        codeMap_ = std::make_unique<CVqPDECodeMap>();
        codeMap_->Load(dict);
    }
}

// Finds what codes mean when the dictionary leaves that to the embedded program: a charmap of the
// program gives the glyph of each code, and the glyph's name gives the text. Codes named by the
// Differences are marked in codeKnown_ and left out, so that CodeText and DrawsCode go on to other
// sources for them. builtin_ is set once at least one code has text.
void CVqPDEFont::ReadBuiltinEncoding()
{
    // Set before the work, so that the early returns below count as read too and the question is
    // not asked again for each code.
    builtinRead_ = true;
    const CosObj dict = PDFontGetCosObj(docFont_);
    const CosObj encoding = VqCosDictGet(dict, Atom(VqPredefinedAtom::Encoding));
    const CosType type = VqCosObjGetType(encoding);
    // Differences over no base encoding lie over the program's own; a base
    // encoding or a named encoding leaves nothing to the program.
    if (type == CosName || type == CosStream ||
        (type == CosDict && VqCosDictKnown(encoding, Atom(VqPredefinedAtom::BaseEncoding))))
        return;
    if (type != CosNull && type != CosDict)
        return;
    // OpenEmbeddedFace also succeeds when the descriptor holds no program stream, leaving face_
    // null; hence the last test.
    if (VqPDFontIsEmbedded(docFont_) != 1 || (!face_ && !OpenEmbeddedFace()) || !face_)
        return;
    if (type == CosDict) {
        const CosObj differences = VqCosDictGet(encoding, VqASAtomFromString("Differences"));
        if (VqCosObjGetType(differences) == CosArray) {
            // An integer sets the code and each name after it takes the next one: [39 /quotesingle
            // /a 96 /grave] marks 39, 40 and 96. Names before the first integer find code at -1
            // and are passed over, as are those that run past 255.
            ASInt32 code = -1;
            const ASInt32 n = VqCosArrayLength(differences);
            for (ASInt32 i = 0; i < n; ++i) {
                const CosObj item = VqCosArrayGet(differences, i);
                if (VqCosObjGetType(item) == CosInteger)
                    code = VqCosIntegerValue(item);
                else if (IsNamed(item) && code >= 0 && code <= 255)
                    codeKnown_[code++] = true;
            }
        }
    }
    // Type 1 and compact programs carry their encoding as a charmap of
    // their own; a symbolic TrueType program its symbol cmap.
    bool symbol = false;
    // The first charmap the face has is taken, so the order matters: the program's own custom
    // encoding goes before the standard and expert ones, and the symbol and Roman cmaps come last.
    bool selected = false;
    for (FT_Encoding e : {FT_ENCODING_ADOBE_CUSTOM, FT_ENCODING_ADOBE_STANDARD, FT_ENCODING_ADOBE_EXPERT,
                          FT_ENCODING_MS_SYMBOL, FT_ENCODING_APPLE_ROMAN}) {
        if (FT_Select_Charmap(face_, e) == 0) {
            symbol = e == FT_ENCODING_MS_SYMBOL;
            selected = true;
            break;
        }
    }
    // The text is derived from glyph names, so a face without them can add nothing.
    if (!selected || !FT_HAS_GLYPH_NAMES(face_))
        return;
    char name[64];
    for (int code = 0; code < 256; ++code) {
        if (codeKnown_[code])
            continue;
        // Symbol cmaps often hold their codes from 0xF000 up: code 0x41 is asked for as 0xF041
        // first and as plain 0x41 if that gives glyph 0, the missing glyph.
        FT_UInt gid = FT_Get_Char_Index(face_, symbol ? 0xF000u + code : static_cast<FT_ULong>(code));
        if (gid == 0 && symbol)
            gid = FT_Get_Char_Index(face_, static_cast<FT_ULong>(code));
        if (gid == 0 || FT_Get_Glyph_Name(face_, gid, name, sizeof name) != 0)
            continue;
        const vq::syntax::GlyphText text = vq::syntax::ComposedGlyphNameText(name);
        if (text.count >= 1) {
            // From the first text stored here, CodeText answers from this table for each code the
            // Differences do not name, and no longer reaches the encodings for it.
            builtinText_[code] = text;
            builtin_ = true;
        }
    }
}

ASBool CVqPDEFont::IsValid() { return docFont_ != nullptr; }

void CVqPDEFont::Clear()
{
    // The document font and the system font are only forgotten, not freed: this object borrows
    // them. The face and its bytes are its own.
    docFont_ = nullptr;
    fontBoxRead_ = false;
    sysFont_ = nullptr;
    // A memory face reads straight from the buffer it was opened on, so it has to be closed before
    // fontData_ is emptied.
    if (face_ && FT_Done_Face(face_) != 0)
        VQ_REPORT("Cannot destroy face for PDEFont.", kVqWarnInternalError, 0);
    face_ = nullptr;
    fontData_.clear();
    fontData_.shrink_to_fit();
    toUnicode_.reset();
}

// Ties this object to the document font of a dictionary. The system font and the box found for an
// earlier dictionary are dropped first, as both were derived from it.
ASBool CVqPDEFont::AttachCosObj(CosObj dict)
{
    sysFont_ = nullptr;
    fontBoxRead_ = false;
    if (!Guarded("Cannot create PDEFont, due the preview error.", [&] { docFont_ = PDFontFromCosObj(dict); }))
        return false;
    // A dictionary outside any document has no document font; a font
    // without one could answer nothing.
    if (!docFont_) {
        VQ_REPORT("Cannot create PDEFont, due the font dictionary belongs to no document.", kVqErrBadParameter, 0);
        return false;
    }
    return true;
}

// Builds a font dictionary in the scratch document and attaches it, so that a made font is then
// handled like one that was read. A standard font gets neither widths nor descriptor. Others get
// the caller's widths, a descriptor with the metrics and, when stm is given, the program stream
// under the key that fits the subtype. A raise on the way fails the call before anything is
// attached.
ASBool CVqPDEFont::CreateFromAttributes(const PDEFontAttributes& attrs, ASInt32 first, ASInt32 last,
                                        const ASInt32* widths, ASAtom encoding, VqASStm stm, ASInt32 length1,
                                        ASInt32 length2, ASInt32 length3)
{
    CosObj dict{};
    const bool built = Guarded("Cannot create PDEFont, due cannot create cos representation of font.", [&] {
        const CosDoc doc = CVqPDEDefaults::Instance().GetScratchCosDoc();
        auto name = [&](ASAtom atom) { return VqCosNewName(doc, false, atom); };
        auto integer = [&](ASInt32 value) { return VqCosNewInteger(doc, false, value); };
        dict = VqCosNewDict(doc, true, 8);
        VqCosDictPut(dict, Atom(VqPredefinedAtom::Type), name(Atom(VqPredefinedAtom::Font)));
        VqCosDictPut(dict, Atom(VqPredefinedAtom::Subtype), name(attrs.subtype));
        VqCosDictPut(dict, Atom(VqPredefinedAtom::BaseFont), name(attrs.name));
        const bool standard = CVqPDSysFontManagement::IsStandardFontName(attrs.name);
        // The caller's array starts at code 0: a negative first code has no width there.
        if (!standard && widths && first >= 0 && first <= last) {
            VqCosDictPut(dict, Atom(VqPredefinedAtom::FirstChar), integer(first));
            VqCosDictPut(dict, Atom(VqPredefinedAtom::LastChar), integer(last));
            // Both ends count: first 32 and last 126 give 95 entries, and entry 0 is widths[32].
            const CosObj array = VqCosNewArray(doc, true, last - first + 1);
            for (ASInt32 i = 0; i <= last - first; ++i)
                VqCosArrayInsert(array, i, integer(widths[first + i]));
            VqCosDictPut(dict, Atom(VqPredefinedAtom::Widths), array);
        }
        // 0xFFFF stands for "no encoding", the same value GetAttributes gives when the entry is
        // not a name.
        if (encoding != 0xFFFF)
            VqCosDictPut(dict, Atom(VqPredefinedAtom::Encoding), name(encoding));
        // Readers know the standard fonts by name, so the dictionary is complete here; a program
        // passed in stm is not used for them.
        if (standard)
            return;
        const CosObj fd = VqCosNewDict(doc, true, 16);
        VqCosDictPut(fd, Atom(VqPredefinedAtom::Type), name(Atom(VqPredefinedAtom::FontDescriptor)));
        VqCosDictPut(fd, Atom(VqPredefinedAtom::FontName), name(attrs.name));
        VqCosDictPut(fd, Atom(VqPredefinedAtom::Flags), integer(attrs.flags));
        const CosObj box = VqCosNewArray(doc, false, 4);
        // A PDF rectangle is written as left, bottom, right, top.
        const ASFixed corners[4] = {attrs.bbox.left, attrs.bbox.bottom, attrs.bbox.right, attrs.bbox.top};
        for (int i = 0; i < 4; ++i)
            VqCosArrayInsert(box, i, VqCosNewFixed(doc, false, corners[i]));
        VqCosDictPut(fd, Atom(VqPredefinedAtom::FontBBox), box);
        const std::pair<VqPredefinedAtom, ASInt16> metrics[] = {
            {VqPredefinedAtom::ItalicAngle, attrs.italicAngle}, {VqPredefinedAtom::Ascent, attrs.ascent},
            {VqPredefinedAtom::Descent, attrs.descent},         {VqPredefinedAtom::Leading, attrs.leading},
            {VqPredefinedAtom::CapHeight, attrs.capHeight},     {VqPredefinedAtom::XHeight, attrs.xHeight},
            {VqPredefinedAtom::StemV, attrs.stemV},             {VqPredefinedAtom::StemH, attrs.stemH},
            {VqPredefinedAtom::AvgWidth, attrs.avgWidth},       {VqPredefinedAtom::MaxWidth, attrs.maxWidth},
            {VqPredefinedAtom::MissingWidth, attrs.missingWidth}};
        for (const auto& [key, value] : metrics)
            VqCosDictPut(fd, Atom(key), integer(value));
        if (stm) {
            const CosObj program = VqCosInitializeStream(doc, true, stm, 0, false, VqCosNewDict(doc, false, 4),
                                                         VqCosNewNull(), -1);
            const CosObj programDict = VqCosStreamDict(program);
            const ASAtom subtype = attrs.subtype;
            const ASAtom kind = attrs.programKind;
            // Subtype and programKind together pick the key: FontFile for Type 1 with its three
            // lengths, FontFile2 for TrueType outlines with one, FontFile3 for compact programs,
            // which carry a Subtype instead of lengths. For a Type0 font programKind alone decides
            // between the last two.
            if (subtype == Atom(VqPredefinedAtom::Type1) || subtype == Atom(VqPredefinedAtom::MMType1)) {
                if (kind == Atom(VqPredefinedAtom::Type1C)) {
                    // A compact program names its kind on its own stream.
                    VqCosDictPut(programDict, Atom(VqPredefinedAtom::Subtype), name(kind));
                    VqCosDictPut(fd, Atom(VqPredefinedAtom::FontFile3), program);
                } else {
                    VqCosDictPut(programDict, Atom(VqPredefinedAtom::Length1), integer(length1));
                    VqCosDictPut(programDict, Atom(VqPredefinedAtom::Length2), integer(length2));
                    VqCosDictPut(programDict, Atom(VqPredefinedAtom::Length3), integer(length3));
                    VqCosDictPut(fd, Atom(VqPredefinedAtom::FontFile), program);
                }
            } else if (subtype == Atom(VqPredefinedAtom::TrueType)) {
                VqCosDictPut(programDict, Atom(VqPredefinedAtom::Length1), integer(length1));
                VqCosDictPut(fd, Atom(VqPredefinedAtom::FontFile2), program);
            } else if (subtype == Atom(VqPredefinedAtom::Type0)) {
                if (kind == Atom(VqPredefinedAtom::CIDFontType0)) {
                    // FontFile3 of a CID-keyed compact program is named CIDFontType0C.
                    VqCosDictPut(programDict, Atom(VqPredefinedAtom::Subtype),
                                 name(VqASAtomFromString("CIDFontType0C")));
                    VqCosDictPut(fd, Atom(VqPredefinedAtom::FontFile3), program);
                } else if (kind == Atom(VqPredefinedAtom::CIDFontType2)) {
                    VqCosDictPut(programDict, Atom(VqPredefinedAtom::Length1), integer(length1));
                    VqCosDictPut(fd, Atom(VqPredefinedAtom::FontFile2), program);
                }
            }
        }
        VqCosDictPut(dict, Atom(VqPredefinedAtom::FontDescriptor), fd);
    });
    // The dictionary is attached only when the step above ran to its end, so a half-built one is
    // not used.
    return built && AttachCosObj(dict);
}

// Reads each property in a step of its own, so that the report says which one failed, all under
// one error code. The record is filled as the steps go: after a false result it may be partly
// written. Fields not set here, such as the flags and the ascent, stay as the caller left them,
// which is why the callers in this class start from a zeroed record.
ASBool CVqPDEFont::GetAttributes(PDEFontAttributes* attrs)
{
    char name[CVqPDFont::kNameSize] = {};
    if (!Guarded("Cannot determine name of font, due the preview error.", [&] {
            VqPDFontGetName(docFont_, name, sizeof name);
            // The last byte is forced to zero, so a name that fills the buffer is cut rather than
            // left without an end.
            name[sizeof name - 1] = 0;
            attrs->name = VqASAtomFromString(name);
        }, kVqErrPDEFontAttributes))
        return false;
    if (!Guarded("Cannot determine type of font, due the preview error.",
                 [&] { attrs->subtype = VqPDFontGetSubtype(docFont_); }, kVqErrPDEFontAttributes))
        return false;
    attrs->reserved = 0xFFFF;
    // The field holds a name only: an encoding that is a dictionary, or none at all, stays at
    // 0xFFFF.
    attrs->encoding = 0xFFFF;
    if (!Guarded("Cannot determine encoding of font, due the preview error.", [&] {
            const CosObj encoding = VqCosDictGet(PDFontGetCosObj(docFont_), Atom(VqPredefinedAtom::Encoding));
            if (IsNamed(encoding))
                attrs->encoding = VqCosNameValue(encoding);
        }, kVqErrPDEFontAttributes))
        return false;
    attrs->bbox = ASFixedRect{};
    if (!Guarded("Cannot determine BBox of font, due the preview error.",
                 [&] { VqPDFontGetBBox(docFont_, &attrs->bbox); }, kVqErrPDEFontAttributes))
        return false;
    // No system font is looked up for this flag, so it is 0 as long as none has been found by
    // another method.
    attrs->noVerticalMetrics = sysFont_ && sysFont_->GetKindFlag() == 1 ? 1 : 0;
    // The PostScript name is the same name as above; when it is empty, psName is left untouched.
    return Guarded("Cannot determine postscript name of font, due the preview error.", [&] {
        if (name[0])
            attrs->psName = VqASAtomFromString(name);
    }, kVqErrPDEFontAttributes);
}

// Keeps the box after the first successful read. A failed read is not remembered, so the next call
// tries again; attaching a dictionary, clearing and embedding make it read afresh.
ASBool CVqPDEFont::GetFontBBox(ASFixedRect* bbox)
{
    if (!fontBoxRead_) {
        PDEFontAttributes attrs{};
        if (!GetAttributes(&attrs))
            return false;
        fontBox_ = attrs.bbox;
        fontBoxRead_ = true;
    }
    *bbox = fontBox_;
    return true;
}

// Looks the installed font up by this font's attributes and keeps it. When the search answers
// null, the result is still true with *font null, and the next call searches again.
ASBool CVqPDEFont::GetSysFont(PDSysFont* font)
{
    if (!sysFont_) {
        PDEFontAttributes attrs{};
        if (!GetAttributes(&attrs)) {
            VQ_REPORT("Cannot get PDSysFont for PDEFont, due cannot get attributes for PDEFont",
                      VqASGetLastErrorCode(), 0);
            return false;
        }
        if (!Guarded("Cannot get PDSysFont for PDEFont, due the preview error.", [&] {
                // Installed fonts carry no subset tag, so "ABCDEF+Name" is searched as "Name".
                // WithoutSubsetTag returns the same pointer when there is no tag, so comparing the
                // pointers is enough to tell.
                const char* full = VqASAtomGetString(attrs.name);
                const char* family = WithoutSubsetTag(full);
                if (family != full)
                    attrs.name = attrs.psName = VqASAtomFromString(family);
                sysFont_ = PDFindSysFont(&attrs, sizeof attrs, 0xFFFFFFFFu);
            }))
            return false;
    }
    *font = sysFont_;
    return true;
}

// Puts the installed font's program into the document. It finds the system font, makes sure it
// opens, maps its file and then takes one of two ways: a TrueType font in WinAnsiEncoding that may
// be subset goes to the subset keeper, and any other TrueType font gets the whole file as a stream
// on its descriptor. The remaining subtypes are refused with a report.
ASBool CVqPDEFont::EmbedNow()
{
    // The font's dictionary changes: its box is read afresh.
    fontBoxRead_ = false;
    if (!sysFont_) {
        PDEFontAttributes attrs{};
        // GetAttributes only reports its failure; raising it again here lets the guarded step end
        // as failed instead of going on to search with half-filled attributes.
        if (!Guarded("Cannot get system font for PDEFont, due the preview error.", [&] {
                if (!GetAttributes(&attrs))
                    CVqLibError::RaiseLast();
                sysFont_ = PDFindSysFont(&attrs, sizeof attrs, 0xFFFFFFFFu);
            }))
            return false;
    }
    if (!sysFont_) {
        VQ_REPORT("Cannot embed font, due cannot get system font.", kVqErrPDEFontNotFound, 0);
        return false;
    }
    // A font listed but never opened yet proves usable before its file is
    // copied in.
    if (!sysFont_->EnsureOpen()) {
        VQ_REPORT_PREVIOUS("Cannot embed font, due the preview error.");
        return false;
    }
    // The path comes as UTF-16 while the embedding function takes a UTF-8 string, so both steps
    // must work before the file is touched.
    std::u16string path;
    std::string utf8;
    if (!sysFont_->GetPath(path) || !vq::sys::Utf16ToUtf8(path, utf8)) {
        VQ_REPORT("Cannot embed font, due cannot get path to system font.", kVqErrPDEFontNotFound, 0);
        return false;
    }
    // The program is mapped from its file: only what is read of it loads.
    vq::sys::FontFileBytes program;
    const vq::sys::EmbedFontFileProc embed = CVqPDSysFontManagement::Instance().GetEmbedFontFromFile();
    // The size limit is there because the memory stream below takes the length as a signed 32-bit
    // number. Whatever goes wrong at this point, a missing function, a refusal, an empty file or
    // one too large, is reported under the one licence code.
    if (!embed || embed(utf8.c_str(), program) != vq::sys::EmbedFontResult::kOk || program.empty() ||
        program.size() > 0x7FFFFFFFu) {
        VQ_REPORT("Cannot embed font.", kVqErrPDEFontLicensed, 0);
        return false;
    }
    // A font made from an installed font shows text typed or written by the
    // program: it goes in as a subset that grows with that text.
    if (VqPDFontGetSubtype(docFont_) == Atom(VqPredefinedAtom::TrueType)) {
        bool winAnsi = false;
        if (!Guarded("Cannot embed font, due the preview error.", [&] {
                const CosObj encoding = VqCosDictGet(PDFontGetCosObj(docFont_), Atom(VqPredefinedAtom::Encoding));
                winAnsi = IsNamed(encoding) && VqCosNameValue(encoding) == Atom(VqPredefinedAtom::WinAnsiEncoding);
            }))
            return false;
        if (winAnsi && CVqPDEFontSubsets::MaySubset({program.data(), program.size()})) {
            // The program is moved into Embed, so this way has to end here with either result: the
            // code below would find it emptied.
            if (!CVqPDEFontSubsets::Instance().Embed(PDFontGetCosObj(docFont_), std::move(program)))
                return false;
            // The font's name is now the subset's.
            docFont_->ForgetName();
            return true;
        }
    }
    // These subtypes are told apart from unknown ones only to report a different error; neither
    // kind is embedded.
    const ASAtom unimplemented[] = {Atom(VqPredefinedAtom::Type0),        Atom(VqPredefinedAtom::Type1),
                                    Atom(VqPredefinedAtom::MMType1),      Atom(VqPredefinedAtom::CIDFontType0),
                                    Atom(VqPredefinedAtom::CIDFontType2), Atom(VqPredefinedAtom::Type3)};
    VqASStm memory = nullptr;
    // Success is kept here and not taken from Guarded, because the refusals inside the step report
    // and return without raising, which Guarded would count as success.
    ASBool done = false;
    Guarded("Cannot embed font, due the preview error.", [&] {
        memory = VqASMemStmOpen(reinterpret_cast<const char*>(program.data()), static_cast<ASInt32>(program.size()));
        VqASStmCloser closer(memory);
        const CosObj dict = PDFontGetCosObj(docFont_);
        const CosDoc doc = VqCosObjGetDoc(dict);
        const CosObj stream =
            VqCosInitializeStream(doc, true, memory, 0, false, VqCosNewDict(doc, false, 2), VqCosNewNull(), -1);
        const ASAtom kind = VqPDFontGetSubtype(docFont_);
        if (kind == Atom(VqPredefinedAtom::TrueType)) {
            const CosObj fd = VqCosDictGet(dict, Atom(VqPredefinedAtom::FontDescriptor));
            if (VqCosObjGetType(fd) != CosDict) {
                // Nothing to hang the program on: refused rather than dropped silently.
                VQ_REPORT("Cannot embed font, due font has no font descriptor.", kVqErrPDCannotEmbed, 0);
                return;
            }
            VqCosDictPut(fd, Atom(VqPredefinedAtom::FontFile2), stream);
            done = true;
        } else if (std::find(std::begin(unimplemented), std::end(unimplemented), kind) != std::end(unimplemented)) {
            VQ_REPORT("Cannot embed font, due embeding this type of font is not implemented.", kVqErrNotImplemented,
                      0);
        } else {
            VQ_REPORT("Cannot embed font, due subtype of font is unknown.", kVqErrPDCannotEmbed, 0);
        }
    });
    return done;
}

// Hands out the document font's own table, indexed by character code; the caller borrows it and
// must not free it.
ASBool CVqPDEFont::GetWidthTable(const ASInt16** widths)
{
    if (!docFont_->GetWidths(widths)) {
        VQ_REPORT_PREVIOUS("Cannot get widths for this PDEFont, due the preview error.");
        return false;
    }
    return true;
}

// Adds up the widths of the codes in a run, or answers -1 when the table cannot be had. When
// spaces is given, it receives the number of single-byte codes 32 and is reset to 0 first.
ASInt32 CVqPDEFont::SumWidths(const ASUns8* bytes, ASInt32 length, ASInt32* spaces)
{
    const ASInt16* table = nullptr;
    if (!GetWidthTable(&table)) {
        VQ_REPORT_PREVIOUS("Cannot sumary widths of text, due cannot get widths from font.");
        return -1;
    }
    if (spaces)
        *spaces = 0;
    ASInt32 sum = 0;
    // With one-byte codes the byte is the index, which saves the call to GetCodeLength for each
    // character.
    if (HasOneByteCodes()) {
        // Text is measured run by run as it is read, written and selected.
        for (ASInt32 p = 0; p < length; ++p) {
            sum += table[bytes[p]];
            if (spaces && bytes[p] == 32)
                ++*spaces;
        }
        return sum;
    }
    for (ASInt32 p = 0; p < length;) {
        ASInt32 n = GetCodeLength(bytes + p, length - p);
        if (n < 0) {
            VQ_REPORT("Cannot correct sumary widths of text, due cannot get one CID length.", kVqWarnInternalError,
                      0);
            // A byte that starts no readable code is skipped alone with a warning, so one bad byte
            // does not spoil the rest of the sum.
            ++p;
            continue;
        }
        // A length of 0 would keep the loop where it is, so at least one byte is consumed.
        n = std::max<ASInt32>(n, 1);
        ASUns32 code = 0;
        // Codes are stored high byte first: 0x12 0x34 is code 0x1234.
        for (ASInt32 i = 0; i < n; ++i)
            code = (code << 8) | bytes[p + i];
        // Codes from 0xFFFF up are not looked up and add nothing to the sum.
        if (code < 0xFFFF)
            sum += table[code];
        // Only the one-byte code 32 counts, as PDF applies word spacing to that alone: the
        // two-byte code 0x00 0x20 is not a space here.
        if (spaces && n == 1 && bytes[p] == 32)
            ++*spaces;
        p += n;
    }
    return sum;
}

// 0 in spaceWidth_ means "not read yet", so a font whose space really has width 0 is simply summed
// again on each call.
ASInt32 CVqPDEFont::GetSpaceWidth()
{
    if (spaceWidth_ == 0) {
        const ASUns8 space = 32;
        const ASInt32 width = SumWidths(&space, 1, nullptr);
        // A failed sum is answered, never kept as a width.
        if (width < 0)
            return -1;
        spaceWidth_ = width;
    }
    return spaceWidth_;
}

// Tells how many bytes the code at the start of the run takes, or -1 on failure. A composite font
// asks its encoding's code space first, then assumes two bytes if there is no usable ToUnicode
// map, and only then lets that map decide. The result is cut to the bytes left, so an empty run
// gives 0 for a simple font and callers that step by it must raise it to 1.
ASInt32 CVqPDEFont::GetCodeLength(const ASUns8* bytes, ASInt32 length)
{
    ASInt32 n = -1;
    const bool ran = Guarded("Cannot translate text to unicode with this PDEFont, due the preview error.", [&] {
        ReadKind();
        // A simple font's codes are single bytes, whatever its ToUnicode
        // map spells them as.
        if (kind_ == Kind::kSimple) {
            n = length > 0 ? 1 : 0;
            return;
        }
        // A composite font's codes follow its encoding's code space.
        if (const int spaced = codeMap_->CodeLength(bytes, length); spaced > 0) {
            n = spaced;
            return;
        }
        // Negative means the dictionary has not been asked yet; after that it is 0 or 1. CodeText
        // and ReadCompositeCodes share the flag and fill it in the same way.
        if (hasToUnicode_ < 0)
            hasToUnicode_ = VqCosDictKnown(PDFontGetCosObj(docFont_), Atom(VqPredefinedAtom::ToUnicode)) ? 1 : 0;
        if (!hasToUnicode_ || identityToUnicode_) {
            // An unknown CMap: two-byte codes, as most are.
            n = std::min<ASInt32>(length, 2);
            return;
        }
        const CVqToUnicodeTable* table = GetToUnicodeTable();
        if (!table) {
            VQ_REPORT_PREVIOUS("Cannot determine if CID is word break, due cannot get ToUnicode table.");
            return;
        }
        n = table->GetCIDLength(bytes, length);
        if (n < 0)
            VQ_REPORT_PREVIOUS("Cannot determine if CID is word break, due cannot get CID length.");
    });
    if (!ran)
        return -1;
    // A code is never longer than the bytes left.
    return n > length ? length : n;
}

// Makes the table on the first call and keeps it even when the entry is not a stream or loading
// fails: the failure is reported once, and later calls get the table as it then stands. Null is
// returned only when the table could not be allocated, so a result that is not null does not prove
// that a map was read.
CVqToUnicodeTable* CVqPDEFont::GetToUnicodeTable()
{
    if (toUnicode_)
        return toUnicode_.get();
    toUnicode_.reset(new (std::nothrow) CVqToUnicodeTable());
    if (!toUnicode_) {
        VQ_REPORT("Cannot get ToUnicode table, due cannot allocate memory for it.", kVqErrOutOfMemory, 0);
        return nullptr;
    }
    Guarded("Cannot get ToUnicode table, due the preview error.", [&] {
        const CosObj stream = VqCosDictGet(PDFontGetCosObj(docFont_), Atom(VqPredefinedAtom::ToUnicode));
        if (VqCosObjGetType(stream) != CosStream)
            return;
        VqASStm stm = VqCosStreamOpenStm(stream, 2);
        VqASStmCloser closer(stm);
        // Loading depends on whether codes are single bytes, and TranslateGlyphIdsToUnicode can
        // get here before the kind is known.
        ReadKind();
        if (!toUnicode_->Load(stm, kind_ == Kind::kSimple))
            CVqLibError::RaiseLast();
    });
    return toUnicode_.get();
}

// Translates through the ToUnicode map alone, without the fallbacks of CodeText, and answers the
// bytes of text written or -1.
ASInt32 CVqPDEFont::TranslateGlyphIdsToUnicode(const ASUns8* bytes, ASInt32 length, ASUns16* buffer, ASInt32 size)
{
    const CVqToUnicodeTable* table = GetToUnicodeTable();
    if (!table)
        return -1;
    // size counts bytes, the table counts 16-bit units: 10 bytes are 5 units, one of them the
    // terminator, so at most 8 is returned. A buffer of fewer than 2 bytes gives 0.
    const ASInt32 units = table->ToUnicode(bytes, length, buffer, size / 2);
    if (units < 0)
        return -1;
    // What was written: the buffer takes the text and its terminator.
    return 2 * std::min(units, std::max<ASInt32>(size / 2 - 1, 0));
}

// Reads one code by the first source that has an answer: the ToUnicode map; for a composite font
// its CID; then the program's own encoding, the texts read from the Differences, the standard
// encoding when the font's encoding is not usable, and last the document font's translation. True
// with an empty text means the code reads as nothing; false means the ToUnicode map failed. It can
// raise, so callers guard it, and they must have run ReadKind before.
bool CVqPDEFont::CodeText(const ASUns8* bytes, ASInt32 length, std::u16string* text)
{
    text->clear();
    const CosObj dict = PDFontGetCosObj(docFont_);
    if (hasToUnicode_ < 0)
        hasToUnicode_ = VqCosDictKnown(dict, Atom(VqPredefinedAtom::ToUnicode)) ? 1 : 0;
    std::uint32_t code = 0;
    for (ASInt32 i = 0; i < length; ++i)
        code = code << 8 | bytes[i];
    // The ToUnicode map first: what it maps stands, what it leaves out is
    // read from the encoding, as readers do.
    if (hasToUnicode_ && !identityToUnicode_) {
        const CVqToUnicodeTable* table = GetToUnicodeTable();
        if (!table)
            return false;
        ASUns16 units[CVqToUnicodeTable::kTextUnits] = {};
        const ASInt32 n = table->ToUnicode(bytes, length, units, CVqToUnicodeTable::kTextUnits);
        if (n < 0)
            return false;
        if (n > 0) {
            // The last unit of the buffer is the terminator's, so a longer text is cut to one unit
            // less than the buffer holds.
            text->assign(reinterpret_cast<const char16_t*>(units),
                         static_cast<size_t>(std::min<ASInt32>(n, CVqToUnicodeTable::kTextUnits - 1)));
            return true;
        }
    }
    if (kind_ == Kind::kComposite) {
        char32_t u = 0;
        // With an Identity ToUnicode the two bytes are the character: 0x00 0x41 reads as "A".
        // Otherwise the code goes to its CID and the CID to a character, with 0 for none.
        if (identityToUnicode_ && length == 2)
            u = code;
        else
            u = codeMap_->CidUnicode(codeMap_->Cid(code, length));
        // Characters beyond U+FFFF need two units: U+1F600 less 0x10000 is 0xF600, whose upper
        // bits 0x3D give 0xD83D and whose lower ten bits 0x200 give 0xDE00.
        if (u >= 0x10000 && u < 0x110000) {
            text->push_back(static_cast<char16_t>(0xD800 + ((u - 0x10000) >> 10)));
            text->push_back(static_cast<char16_t>(0xDC00 + ((u - 0x10000) & 0x3FF)));
        } else if (u != 0) {
            text->push_back(static_cast<char16_t>(u));
        }
        return true;
    }
    if (!builtinRead_)
        ReadBuiltinEncoding();
    // The tables have 256 entries, and the mask keeps the index inside them. A code the
    // Differences name is passed on, because they override the program.
    if (builtin_ && !codeKnown_[code & 0xFF]) {
        const vq::syntax::GlyphText& glyph = builtinText_[code & 0xFF];
        text->append(reinterpret_cast<const char16_t*>(glyph.units), static_cast<size_t>(glyph.count));
        return true;
    }
    // A glyph the Differences name as a ligature ("f_f", "ffi") or a
    // variant ("a.sc") reads as all its letters.
    if (!differencesRead_)
        ReadDifferences();
    if (differences_ && differences_[code & 0xFF].count > 0) {
        const vq::syntax::GlyphText& glyph = differences_[code & 0xFF];
        text->append(reinterpret_cast<const char16_t*>(glyph.units), static_cast<size_t>(glyph.count));
        return true;
    }
    const CosObj encoding = VqCosDictGet(dict, Atom(VqPredefinedAtom::Encoding));
    // Tells whether the document font can be asked: with no encoding, a predefined one, or a
    // dictionary whose base is absent or predefined. A stream, or a name outside the list, leaves
    // it false.
    bool known = false;
    switch (VqCosObjGetType(encoding)) {
    case CosNull:
        known = true;
        break;
    case CosName:
        known = IsBuiltinEncoding(VqCosNameValue(encoding));
        break;
    case CosDict: {
        const CosObj base = VqCosDictGet(encoding, Atom(VqPredefinedAtom::BaseEncoding));
        known = VqCosObjGetType(base) == CosNull || (IsNamed(base) && IsBuiltinEncoding(VqCosNameValue(base)));
        break;
    }
    default:
        break;
    }
    // An encoding no reader knows (Identity-H on a simple font, a base
    // encoding of another name) or Differences that cannot be read whole
    // read as the standard encoding under the glyphs the Differences name,
    // as readers read them.
    if (!known || encodingUnreadable_) {
        // Starts with the standard encoding's character and lets the Differences replace it. For
        // code 65 with [65 /g12] the name gives no text and "A" stays, while [65 /.notdef] empties
        // it.
        vq::syntax::GlyphText glyph;
        if (const ASUns16 standard = CVqBuiltinEncodingTables::Standard().Values()[code & 0xFF]) {
            glyph.units[0] = standard;
            glyph.count = 1;
        }
        const CosObj differences = VqCosObjGetType(encoding) == CosDict
                                       ? VqCosDictGet(encoding, VqASAtomFromString("Differences"))
                                       : CosObj{};
        const ASInt32 n = VqCosObjGetType(differences) == CosArray ? VqCosArrayLength(differences) : 0;
        // Kept in 64 bits so that counting on from a very large integer in the array cannot
        // overflow.
        ASInt64 at = -1;
        for (ASInt32 i = 0; i < n; ++i) {
            const CosObj item = VqCosArrayGet(differences, i);
            if (VqCosObjGetType(item) == CosInteger) {
                at = VqCosIntegerValue(item);
            } else if (at >= 0 && IsNamed(item)) {
                // The count moves on for each name, whether or not it is the one wanted. The loop
                // does not stop at a match, so the last name given for a code wins.
                if (at++ != (code & 0xFF))
                    continue;
                // A name of the writer's own leaves the standard encoding's.
                const char* name = CVqAtomManagement::Instance().GetString(VqCosNameValue(item));
                const vq::syntax::GlyphText named = vq::syntax::ComposedGlyphNameText(name);
                if (named.count > 0 || std::strcmp(name, ".notdef") == 0)
                    glyph = named;
            }
        }
        text->append(reinterpret_cast<const char16_t*>(glyph.units), static_cast<size_t>(glyph.count));
        return true;
    }
    char16_t unit = 0;
    ASInt32 bytesOut = -1;
    // A raise leaves bytesOut at -1 and is then treated like a negative answer: this font cannot
    // translate with its encoding.
    try {
        bytesOut = VqPDFontXlateToUCS(docFont_, bytes, 1, &unit, 2);
    } catch (const CVqException&) {
    }
    if (bytesOut < 0) {
        // With the flag set, the second call takes the standard encoding branch above and returns
        // there, so it goes one level deep. The flag stays set, which spares later codes the
        // failing attempt.
        encodingUnreadable_ = true;
        return CodeText(bytes, length, text);
    }
    if (bytesOut >= 2 && unit)
        text->push_back(unit);
    return true;
}

// Fills a table of 256 texts for the codes whose names the document font would not read in full.
// Names that give exactly one character keep a count of 0 and so fall through to the later steps
// of CodeText.
void CVqPDEFont::ReadDifferences()
{
    // Set first, so that a missing or unreadable array is not read again for each code.
    differencesRead_ = true;
    try {
        const CosObj encoding = VqCosDictGet(PDFontGetCosObj(docFont_), Atom(VqPredefinedAtom::Encoding));
        if (VqCosObjGetType(encoding) != CosDict)
            return;
        const CosObj differences = VqCosDictGet(encoding, VqASAtomFromString("Differences"));
        if (VqCosObjGetType(differences) != CosArray)
            return;
        auto table = std::make_unique<vq::syntax::GlyphText[]>(256);
        ASInt64 code = -1;
        for (ASInt32 i = 0, n = VqCosArrayLength(differences); i < n; ++i) {
            const CosObj item = VqCosArrayGet(differences, i);
            if (VqCosObjGetType(item) == CosInteger) {
                code = VqCosIntegerValue(item);
            } else if (IsNamed(item) && code >= 0) {
                // Only what the document font's own table reads otherwise:
                // names of several characters, or of the composed kind.
                if (code <= 255) {
                    const char* name = CVqAtomManagement::Instance().GetString(VqCosNameValue(item));
                    const vq::syntax::GlyphText plain = vq::syntax::GlyphNameText(name);
                    if (plain.count != 1)
                        table[code] = vq::syntax::ComposedGlyphNameText(name);
                    // A name of the writer's own (g12, glyph5) says nothing:
                    // the code reads as in the standard encoding, as
                    // readers read it.
                    const ASUns16 standard = CVqBuiltinEncodingTables::Standard().Values()[code];
                    // .notdef is kept out because it says that the code has no glyph; a standard
                    // character must not take its place.
                    if (plain.count == 0 && table[code].count == 0 && standard &&
                        std::strcmp(name, ".notdef") != 0) {
                        table[code].units[0] = standard;
                        table[code].count = 1;
                    }
                }
                ++code;
            }
        }
        // The table is handed over only when the whole array has been read; after a raise there is
        // none, and CodeText goes on without it.
        differences_ = std::move(table);
    } catch (const CVqException&) {
        differences_.reset();
    } catch (const std::bad_alloc&) {
        differences_.reset();
    }
}

// Decodes a run code by code and answers the number of units. Without a buffer it counts only: a
// text of 5 units gives 5, while with room for 3 it gives 3. No terminator is added. If a code
// fails midway the result is -1, though the buffer may already hold the text before it.
ASInt32 CVqPDEFont::TranslateToUnicode(const ASUns8* bytes, ASInt32 length, ASUns16* buffer, ASInt32 units)
{
    ASInt32 result = -1;
    Guarded("Cannot translate text to unicode with this PDEFont, due the preview error.", [&] {
        ReadKind();
        ASInt32 written = 0;
        std::u16string text;
        for (ASInt32 p = 0; p < length;) {
            ASInt32 n = GetCodeLength(bytes + p, length - p);
            if (n < 0)
                return;
            // An answer of 0 still consumes one byte, so the loop comes to its end.
            n = std::max<ASInt32>(n, 1);
            if (!CodeText(bytes + p, n, &text))
                return;
            for (char16_t u : text) {
                // Counting goes on past the end of the buffer, so that the length of the whole
                // text is known; the result is cut to the buffer afterwards.
                if (written < units && buffer)
                    buffer[written] = u;
                ++written;
            }
            p += n;
        }
        result = buffer ? std::min(written, units) : written;
    });
    return result;
}

// Opens the program in the font descriptor as a FreeType face. True does not mean that there is a
// face: without a descriptor or a program stream the call succeeds and face_ stays null, so
// callers test face_ as well. False means that reading or opening failed.
ASBool CVqPDEFont::OpenEmbeddedFace()
{
    CosObj program{};
    if (!Guarded("Cannot make SumBBoxes, due the preview error.", [&] {
            const CosObj fd = VqCosDictGet(PDFontGetCosObj(docFont_), Atom(VqPredefinedAtom::FontDescriptor));
            if (VqCosObjGetType(fd) != CosDict)
                return;
            // The first key that holds a stream is used; later ones are not looked at.
            for (VqPredefinedAtom key :
                 {VqPredefinedAtom::FontFile, VqPredefinedAtom::FontFile2, VqPredefinedAtom::FontFile3}) {
                const CosObj entry = VqCosDictGet(fd, Atom(key));
                if (VqCosObjGetType(entry) == CosStream) {
                    program = entry;
                    return;
                }
            }
        }))
        return false;
    if (VqCosObjGetType(program) != CosStream)
        return true;
    if (!Guarded("Cannot allocate memory to hold data from font stream.", [&] {
            VqASStm stm = VqCosStreamOpenStm(program, 2);
            VqASStmCloser closer(stm);
            constexpr ASUns32 kChunk = 65536;
            for (;;) {
                // The buffer grows by a chunk and is cut back to what arrived; a short read ends
                // the loop. A program of 150000 bytes comes as 65536, 65536 and 18928, and one of
                // exactly 65536 takes a second, empty read.
                const size_t old = fontData_.size();
                fontData_.resize(old + kChunk);
                const ASUns32 got =
                    vq::core::ReadKeepingCut(reinterpret_cast<char*>(fontData_.data() + old), kChunk, stm);
                fontData_.resize(old + got);
                if (got < kChunk)
                    break;
            }
        }))
        return false;
    const FT_Library library = CVqPDSysFontManagement::Instance().GetLibrary();
    // FreeType does not copy the bytes, so fontData_ must be neither resized nor freed while this
    // face is open.
    if (!library || fontData_.empty() ||
        FT_New_Memory_Face(library, fontData_.data(), static_cast<FT_Long>(fontData_.size()), 0, &face_) != 0) {
        face_ = nullptr;
        VQ_REPORT("Cannot create FT_Face from font stream.", kVqErrInternalError, 0);
        return false;
    }
    return true;
}

ASBool CVqPDEFont::GetCharBBox(ASUns8 code, ASInt32 box[4])
{
    // Both tests come before the scaling below, which divides by the units per em.
    if (FT_Load_Char(face_, code, FT_LOAD_NO_SCALE) != 0 || face_->units_per_EM == 0) {
        VQ_REPORT("Character was not loaded.", kVqErrInternalError, 0);
        return false;
    }
    const FT_BBox& b = face_->bbox;
    const long em = face_->units_per_EM;
    // Scales font units to thousandths of the em, in the order left, top, right, bottom that
    // SumBBoxes expects. Multiplying first keeps the precision: 1638 units of 2048 give 799, where
    // dividing first would give 0.
    box[0] = static_cast<ASInt32>(b.xMin * 1000 / em);
    box[1] = static_cast<ASInt32>(b.yMax * 1000 / em);
    box[2] = static_cast<ASInt32>(b.xMax * 1000 / em);
    box[3] = static_cast<ASInt32>(b.yMin * 1000 / em);
    return true;
}

// Unites the boxes of the single-byte codes in a run. The rectangle starts at zero and only grows,
// so it always takes in the origin. The embedded program is preferred; without one, an installed
// font of the same name serves and is kept in sysFont_.
ASBool CVqPDEFont::SumBBoxes(const ASUns8* bytes, ASInt32 length, ASFixedRect* rect)
{
    *rect = ASFixedRect{};
    if (!face_ && VqPDFontIsEmbedded(docFont_) == 1 && !OpenEmbeddedFace())
        return false;
    if (!face_ && !sysFont_) {
        if (!docFont_->GetName()) {
            VQ_REPORT_PREVIOUS("Cannot make SumBBoxes, due the preview error.");
            return false;
        }
        // Names are compared as atoms, so only an installed font of exactly this name will do; no
        // substitute is looked for.
        const ASAtom name = VqASAtomFromString(docFont_->Name());
        auto& fonts = CVqPDSysFontManagement::Instance();
        for (ASInt32 i = 0; i < fonts.GetCount() && !sysFont_; ++i) {
            CVqPDSysFont* candidate = fonts.GetAt(i);
            if (candidate && candidate->GetNameAtom() == name)
                sysFont_ = candidate;
        }
        if (!sysFont_) {
            VQ_REPORT("Cannot make SumBBoxes, due font is not embeded or instaled on system.", kVqErrCosReadError, 0);
            return false;
        }
    }
    for (ASInt32 i = 0; i < length; ++i) {
        ASInt32 box[4];
        // A code without a box is passed over and leaves the rectangle as it is.
        if (!(face_ ? GetCharBBox(bytes[i], box) : sysFont_->GetCharBBox(bytes[i], box)))
            continue;
        // Thousandths become fixed point with the em as 1: 500 gives 0.5, stored as 32768.
        rect->left = std::min(rect->left, ClampedToFixed(box[0] * 0.001));
        rect->top = std::max(rect->top, ClampedToFixed(box[1] * 0.001));
        rect->right = std::max(rect->right, ClampedToFixed(box[2] * 0.001));
        rect->bottom = std::min(rect->bottom, ClampedToFixed(box[3] * 0.001));
    }
    return true;
}

ASBool CVqPDEFont::SetWidths(ASInt32 first, ASInt32 last, const ASInt16* widths)
{
    // The caller's widths start at `first`; the document font's are indexed
    // by code.
    ASInt16 byCode[256] = {};
    // With first 65 and last 67 the three widths land at indexes 65 to 67, and the other entries
    // stay 0.
    if (first >= 0 && last <= 255 && first <= last)
        std::copy(widths, widths + (last - first + 1), byCode + first);
    return Guarded("Cannot set widths for this PDEFont, due the preview error.",
                   [&] { VqPDFontSetWidths(docFont_, first, last, byCode); });
}

// Tells whether showing the code draws something, so that EncodeChar does not pick a code a reader
// would leave blank. text is the character the code reads as, needed where glyphs are found by
// character. A code without a positive width is refused at once, and for an embedded program the
// answer comes from its charmaps. The lookups may raise; the caller catches that.
bool CVqPDEFont::DrawsCode(ASUns8 code, char32_t text)
{
    const ASInt16* widths = nullptr;
    if (!docFont_->GetWidths(&widths) || !widths || widths[code] <= 0)
        return false;
    if (VqPDFontIsEmbedded(docFont_) != 1)
        return true;  // a reader finds the glyph by the code's name
    if (!face_ && !OpenEmbeddedFace())
        return false;
    if (!face_)
        return false;
    const ASAtom subtype = VqPDFontGetSubtype(docFont_);
    if (subtype == Atom(VqPredefinedAtom::Type3))
        return true;
    const CosObj dict = PDFontGetCosObj(docFont_);
    const CosObj fd = VqCosDictGet(dict, Atom(VqPredefinedAtom::FontDescriptor));
    const CosObj flagsObj = VqCosObjGetType(fd) == CosDict ? VqCosDictGet(fd, Atom(VqPredefinedAtom::Flags)) : CosObj{};
    // The value 4 is the Symbolic bit of the descriptor's Flags: 34 (32 + 2) is not symbolic,
    // while 4 is. Missing flags count as not symbolic.
    const bool symbolic = VqCosObjGetType(flagsObj) == CosInteger && (VqCosIntegerValue(flagsObj) & 4) != 0;
    const bool hasEncoding = VqCosDictKnown(dict, Atom(VqPredefinedAtom::Encoding)) != 0;
    // The charmap chosen here is the face's only while asked: the boxes
    // read it too.
    const FT_CharMap kept = face_->charmap;
    // Selecting a charmap changes the face even when the character is then not found, so whatever
    // order is tried, the charmap kept above has to be put back at the end.
    auto lookup = [&](FT_Encoding encoding, FT_ULong c) {
        return FT_Select_Charmap(face_, encoding) == 0 && FT_Get_Char_Index(face_, c) != 0;
    };
    bool found = false;
    if (subtype == Atom(VqPredefinedAtom::TrueType)) {
        // A symbolic font's codes are its cmap's own; a font with an
        // encoding finds glyphs by the characters the codes name.
        if (hasEncoding && !symbolic)
            found = text && lookup(FT_ENCODING_UNICODE, text);
        // A symbol cmap may hold codes as they are or from 0xF000 up, so 0x41 is tried as both
        // 0x41 and 0xF041, and the Roman cmap after that.
        if (!found)
            found = lookup(FT_ENCODING_MS_SYMBOL, code) || lookup(FT_ENCODING_MS_SYMBOL, 0xF000u + code) ||
                    lookup(FT_ENCODING_APPLE_ROMAN, code);
        // With neither an encoding nor the symbolic flag, the code's own cmap entries go first and
        // the character is the last resort.
        if (!found && !symbolic && !hasEncoding)
            found = text && lookup(FT_ENCODING_UNICODE, text);
    } else {
        if (!builtinRead_)
            ReadBuiltinEncoding();
        // Codes the program's own encoding holds; others by the name of
        // their character, which the program's glyph names give.
        if (builtin_ && !codeKnown_[code])
            found = lookup(FT_ENCODING_ADOBE_CUSTOM, code) || lookup(FT_ENCODING_ADOBE_STANDARD, code);
        if (!found)
            found = text && lookup(FT_ENCODING_UNICODE, text);
    }
    if (kept)
        FT_Set_Charmap(face_, kept);
    return found;
}

// Finds the byte that both reads as the character and draws a glyph, or -1. It is CodeText turned
// round: the texts of all 256 codes are read once and kept, and the lowest code that fits is
// returned. Composite fonts are refused here; EncodeCode serves them.
ASInt32 CVqPDEFont::EncodeChar(char32_t u)
{
    ReadKind();
    if (kind_ != Kind::kSimple || u == 0)
        return -1;
    CVqPDEFontSubsets& subsets = CVqPDEFontSubsets::Instance();
    const CosObj dict = PDFontGetCosObj(docFont_);
    // A font whose subset is still growing gets its codes from the subset keeper, so the texts
    // kept below are not consulted for it.
    if (subsets.IsGrowing(dict))
        return subsets.CodeFor(dict, u);
    if (!codeTexts_) {
        auto texts = std::make_unique<std::u16string[]>(256);
        for (int c = 0; c < 256; ++c) {
            const ASUns8 byte = static_cast<ASUns8>(c);
            // A code that cannot be read gets an empty text, which matches nothing since the
            // wanted string has at least one unit; the other codes stay usable.
            try {
                if (!CodeText(&byte, 1, &texts[c]))
                    texts[c].clear();
            } catch (const CVqException&) {
                texts[c].clear();
            }
        }
        codeTexts_ = std::move(texts);
    }
    // Whole strings are compared, so a code that reads as several letters, such as a ligature,
    // does not stand in for its first one.
    std::u16string wanted;
    if (u >= 0x10000) {
        wanted.push_back(static_cast<char16_t>(0xD800 + ((u - 0x10000) >> 10)));
        wanted.push_back(static_cast<char16_t>(0xDC00 + ((u - 0x10000) & 0x3FF)));
    } else {
        wanted.push_back(static_cast<char16_t>(u));
    }
    for (int c = 0; c < 256; ++c) {
        // The core reads the encodings' space as U+00A0 too.
        const std::u16string& text = codeTexts_[c];
        // Only code 32 may answer a plain space with U+00A0; other codes that read as a no-break
        // space do not.
        const bool same = text == wanted || (u == 0x20 && c == 32 && text == u"\u00A0");
        if (!same)
            continue;
        // A raise counts as "does not draw", and the search goes on with the next code.
        try {
            if (DrawsCode(static_cast<ASUns8>(c), u))
                return c;
        } catch (const CVqException&) {
        }
    }
    return -1;
}

// Turns the ToUnicode map round into a table from character to code bytes for EncodeCode. It works
// with codeMap_, so it is for composite fonts only. The table is stored even when it stays empty,
// so it is built once.
void CVqPDEFont::ReadCompositeCodes()
{
    auto codes = std::make_unique<std::map<char32_t, std::string>>();
    if (hasToUnicode_ < 0)
        hasToUnicode_ = VqCosDictKnown(PDFontGetCosObj(docFont_), Atom(VqPredefinedAtom::ToUnicode)) ? 1 : 0;
    // What the ToUnicode map says a code reads as is what a reader copies:
    // a code it maps to the character, in the code space, with a glyph.
    if (hasToUnicode_ && !identityToUnicode_) {
        if (const CVqToUnicodeTable* table = GetToUnicodeTable()) {
            table->ForEachCode([&](const ASUns8* bytes, int count, const ASUns16* text) {
                // An entry is taken only when it is a single character. D83D DE00 is one, a pair:
                // 0xF400 + 0x200 + 0x10000 is U+1F600. A longer text, such as a ligature's, is
                // left out.
                char32_t u = text[0];
                if (u >= 0xD800 && u <= 0xDBFF && text[1] >= 0xDC00 && text[1] <= 0xDFFF && text[2] == 0)
                    u = 0x10000 + ((u - 0xD800) << 10) + (text[1] - 0xDC00);
                else if (text[1] != 0)
                    return;
                // The first code found for a character stays. A code whose length differs from
                // what the encoding's code space says is left out, because a reader would split
                // the bytes differently.
                if (codes->count(u) || codeMap_->CodeLength(bytes, count) != count)
                    return;
                std::uint32_t code = 0;
                for (int i = 0; i < count; ++i)
                    code = code << 8 | bytes[i];
                // A code without a glyph is not entered, which leaves the character open for a
                // later code that has one.
                if (codeMap_->DrawsCid(codeMap_->Cid(code, count)))
                    codes->emplace(u, std::string(reinterpret_cast<const char*>(bytes), static_cast<size_t>(count)));
            });
        }
    }
    compositeCodes_ = std::move(codes);
}

// Writes the code for a character and answers its length in bytes, or 0 when the font cannot show
// it. A simple font goes through EncodeChar, a composite one through the reversed ToUnicode map
// first and through its CIDs after that.
ASInt32 CVqPDEFont::EncodeCode(char32_t u, ASUns8 code[4])
{
    ReadKind();
    if (u == 0)
        return 0;
    if (kind_ == Kind::kSimple) {
        const ASInt32 c = EncodeChar(u);
        if (c < 0)
            return 0;
        code[0] = static_cast<ASUns8>(c);
        return 1;
    }
    if (!compositeCodes_)
        ReadCompositeCodes();
    if (const auto found = compositeCodes_->find(u); found != compositeCodes_->end()) {
        std::copy(found->second.begin(), found->second.end(), code);
        return static_cast<ASInt32>(found->second.size());
    }
    // Without a map of its own, an Identity font's codes are its CIDs, and
    // the CIDs read as the program's cmap or the Identity ToUnicode say.
    if (!codeMap_->Identity() || (hasToUnicode_ && !identityToUnicode_))
        return 0;
    // Under an Identity ToUnicode the CID is the character's own number, which two bytes can hold
    // up to U+FFFF. CID 0 is the missing glyph, so it doubles as "none".
    const std::uint32_t cid = identityToUnicode_ ? (u <= 0xFFFF ? u : 0) : codeMap_->CidOfUnicode(u);
    if (cid == 0 || cid > 0xFFFF || !codeMap_->DrawsCid(cid))
        return 0;
    // High byte first, as CodeText reads it: CID 0x0123 is written as 0x01 0x23.
    code[0] = static_cast<ASUns8>(cid >> 8);
    code[1] = static_cast<ASUns8>(cid & 0xFF);
    return 2;
}

ASBool CVqPDEFont::GetCosObj(CosObj* obj)
{
    return Guarded("Cannot get cos object for this PDEFont, due the preview error.",
                   [&] { *obj = PDFontGetCosObj(docFont_); });
}

// Table services.

namespace {

// Does not return, so the checks in the services need no branch of their own after it.
[[noreturn]] void BadParameter(const char* text)
{
    VQ_REPORT(text, kVqErrBadParameter, 0);
    VqRaise(kVqErrBadParameter);
}

// The checks every service of the family makes first: a usable font of the
// right type and the named pointers present.
void RequireFont(PDEFont font, const char* text, bool pointersPresent = true)
{
    // The order matters: null is ruled out before the type is looked at, and the type before the
    // object is asked whether it is valid.
    if (!font || !pointersPresent)
        BadParameter(text);
    VqPDECheckType(VqPDEObjectOf(font), CVqPDEObject::kFont);
    if (!font->IsValid())
        BadParameter(text);
}

// Turns a false result into a raise of the error last reported. It suits only steps where zero
// means failure; services whose 0 is a real answer, such as a sum of widths, test for a negative
// result themselves.
template <class Step>
auto Checked(Step&& step)
{
    auto result = step();
    if (!result)
        CVqLibError::RaiseLast();
    return result;
}

}  // namespace

PDEFont VqPDEFontCreate(const PDEFontAttributes* attrs, ASInt32 size, ASInt32 first, ASInt32 last,
                        const ASInt32* widths, const char* /*unused*/, ASAtom encoding, VqASStm program,
                        ASInt32 length1, ASInt32 length2, ASInt32 length3)
{
    return VQ_SERVICE("VqPDEFontCreate", [&]() {
        // The size must match exactly, so a caller built with another layout of the record is
        // refused before a field is read.
        if (!attrs || size != static_cast<ASInt32>(sizeof(PDEFontAttributes)))
            BadParameter("Bad parameter in function VqPDEFontCreate.");
        return VqPDENewObject<CVqPDEFont>([&](CVqPDEFont* font) {
            return font->CreateFromAttributes(*attrs, first, last, widths, encoding, program, length1, length2,
                                              length3);
        });
    });
}

PDEFont VqPDEFontCreateFromCosObj(const CosObj* dict)
{
    return VQ_SERVICE("VqPDEFontCreateFromCosObj", [&]() {
        if (!dict)
            BadParameter("Bad parameter in function VqPDEFontCreateFromCosObj.");
        return VqPDENewObject<CVqPDEFont>([&](CVqPDEFont* font) { return font->AttachCosObj(*dict); });
    });
}

PDEFont PDEFontCreateFromSysFont(PDSysFont sysFont)
{
    return VQ_SERVICE("PDEFontCreateFromSysFont", [&]() {
        // The handle is looked for among the known system fonts before it is used, so one that is
        // not in the list is refused.
        if (!sysFont || !CVqPDSysFontManagement::Instance().Contains(sysFont))
            BadParameter("Bad parameter in function PDEFontCreateFromSysFont.");
        PDEFontAttributes attrs{};
        VqPDSysFontGetAttrs(sysFont, &attrs, sizeof attrs);
        // The font keeps 16-bit widths while the create service takes 32-bit ones, so they are
        // widened here. A font without a width table gets zeros.
        ASInt32 widths[256] = {};
        if (const ASInt16* glyphWidths = sysFont->GetWidths())
            std::copy(glyphWidths, glyphWidths + 256, widths);
        // No program goes in at this point; VqPDEFontEmbedNow can add it later. For a TrueType
        // font the WinAnsiEncoding given here is also what lets that call embed a subset.
        return VqPDEFontCreate(&attrs, sizeof attrs, 0, 255, widths, nullptr,
                               Atom(VqPredefinedAtom::WinAnsiEncoding), nullptr, 0, 0, 0);
    });
}

ASBool VqPDEFontGetAttrs(PDEFont font, PDEFontAttributes* attrs, ASInt32 size)
{
    return VQ_SERVICE("VqPDEFontGetAttrs", [&]() {
        // A smaller record would be written past its end.
        RequireFont(font, "Bad parameter in function VqPDEFontGetAttrs.",
                    attrs && size == static_cast<ASInt32>(sizeof(PDEFontAttributes)));
        return Checked([&] { return font->GetAttributes(attrs); });
    });
}

ASBool VqPDEFontGetCosObj(PDEFont font, CosObj* obj)
{
    return VQ_SERVICE("VqPDEFontGetCosObj", [&]() {
        RequireFont(font, "Bad parameter in function VqPDEFontGetCosObj.", obj != nullptr);
        return Checked([&] { return font->GetCosObj(obj); });
    });
}

ASInt32 VqPDEFontSumWidths(PDEFont font, const ASUns8* bytes, ASInt32 length)
{
    return VQ_SERVICE("VqPDEFontSumWidths", [&]() {
        RequireFont(font, "Bad parameter in function VqPDEFontSumWidths.", bytes && length > 0);
        const ASInt32 sum = font->SumWidths(bytes, length, nullptr);
        // Only -1 marks a failure; a sum of 0 is a valid answer.
        if (sum == -1)
            CVqLibError::RaiseLast();
        return sum;
    });
}

PDSysFont VqPDEFontGetSysFont(PDEFont font)
{
    return VQ_SERVICE("VqPDEFontGetSysFont", [&]() {
        RequireFont(font, "Bad parameter in function VqPDEFontGetSysFont.");
        PDSysFont sysFont = nullptr;
        // Raises only when the lookup failed. A search that ended without a font passes null on to
        // the caller.
        if (!font->GetSysFont(&sysFont))
            CVqLibError::RaiseLast();
        return sysFont;
    });
}

ASBool VqPDEFontEmbedNow(PDEFont font, ASBool flag)
{
    return VQ_SERVICE("VqPDEFontEmbedNow", [&]() {
        // flag has to be set: a zero is refused as a bad parameter, not taken as a request to do
        // nothing.
        RequireFont(font, "Bad parameter in function VqPDEFontEmbedNow.", flag != 0);
        return Checked([&] { return font->EmbedNow(); });
    });
}

ASInt32 VqPDEFontEncodeChar(PDEFont font, ASUns32 u)
{
    return VQ_SERVICE("VqPDEFontEncodeChar", [&]() {
        RequireFont(font, "Bad parameter in function VqPDEFontEncodeChar.", u <= 0x10FFFF);
        // -1 is returned and not raised: a character the font cannot show is an ordinary answer
        // that the caller tests for.
        return font->EncodeChar(static_cast<char32_t>(u));
    });
}

ASBool VqPDEFontSharesProgram(PDEFont font, PDEFont other)
{
    return VQ_SERVICE("VqPDEFontSharesProgram", [&]() -> ASBool {
        RequireFont(font, "Bad parameter in function VqPDEFontSharesProgram.");
        RequireFont(other, "Bad parameter in function VqPDEFontSharesProgram.");
        CosObj a{};
        CosObj b{};
        if (!font->GetCosObj(&a) || !other->GetCosObj(&b))
            CVqLibError::RaiseLast();
        // The comparison is made on the font dictionaries, so two separate objects over the same
        // dictionary are compared like any others.
        return CVqPDEFontSubsets::Instance().SameProgram(a, b);
    });
}

ASInt32 VqPDEFontEncodeCode(PDEFont font, ASUns32 u, ASUns8* code, ASInt32 size)
{
    return VQ_SERVICE("VqPDEFontEncodeCode", [&]() {
        RequireFont(font, "Bad parameter in function VqPDEFontEncodeCode.", code && size >= 4 && u <= 0x10FFFF);
        // The code is built in a local buffer and only its n bytes are copied, so the rest of the
        // caller's buffer is untouched; for n = 0 nothing is written.
        ASUns8 bytes[4] = {};
        const ASInt32 n = font->EncodeCode(static_cast<char32_t>(u), bytes);
        std::copy(bytes, bytes + n, code);
        return n;
    });
}

ASInt32 VqPDEFontGetCodeLength(PDEFont font, const ASUns8* bytes, ASInt32 length)
{
    return VQ_SERVICE("VqPDEFontGetCodeLength", [&]() {
        RequireFont(font, "Bad parameter in function VqPDEFontGetCodeLength.", bytes && length >= 0);
        // Answered before the clamp below, whose lower bound of 1 would lie above an upper bound
        // of 0.
        if (length == 0)
            return 0;
        const ASInt32 n = font->GetCodeLength(bytes, length);
        if (n < 0)
            CVqLibError::RaiseLast();
        // At least 1 and at most the bytes given, so a caller that steps by the result moves
        // forward and stays within its text.
        return std::clamp<ASInt32>(n, 1, length);
    });
}

ASInt32 VqPDEFontGetText(PDEFont font, const ASUns8* bytes, ASInt32 length, char16_t* buffer, ASInt32 units)
{
    return VQ_SERVICE("VqPDEFontGetText", [&]() {
        RequireFont(font, "Bad parameter in function VqPDEFontGetText.",
                    bytes && length >= 0 && units >= 0 && (buffer || units == 0));
        // A null buffer, allowed only with units 0, makes this a measuring call: the caller gets
        // the length, allocates and calls again.
        const ASInt32 n = font->TranslateToUnicode(bytes, length, reinterpret_cast<ASUns16*>(buffer), units);
        if (n < 0)
            CVqLibError::RaiseLast();
        return n;
    });
}

ASBool VqPDEFontSetWidths(PDEFont font, ASInt32 first, ASInt32 last, const ASInt16* widths)
{
    return VQ_SERVICE("VqPDEFontSetWidths", [&]() {
        // The range is settled here because the widths are copied into a table of 256 entries.
        RequireFont(font, "Bad parameter in function VqPDEFontSetWidths.",
                    widths && first >= 0 && first <= last && last <= 255);
        return Checked([&] { return font->SetWidths(first, last, widths); });
    });
}

void VqPDEFontGetWidths(PDEFont font, ASInt16 widths[256])
{
    VQ_SERVICE("VqPDEFontGetWidths", [&]() {
        RequireFont(font, "Bad parameter in function VqPDEFontGetWidths.", widths != nullptr);
        const ASInt16* table = nullptr;
        if (!font->GetWidthTable(&table))
            CVqLibError::RaiseLast();
        // The caller gets a copy, so later changes to the font's table do not show in it.
        std::copy(table, table + 256, widths);
    });
}

ASInt32 VqPDEFontTranslateGlyphIdsToUnicode(PDEFont font, const ASUns8* bytes, ASInt32 length, ASUns16* buffer,
                                            ASInt32 size)
{
    return VQ_SERVICE("VqPDEFontTranslateGlyphIdsToUnicode", [&]() {
        RequireFont(font, "Bad parameter in function VqPDEFontTranslateGlyphIdsToUnicode.",
                    bytes && buffer && length >= 0 && size >= 0);
        // size and the result are both in bytes, unlike VqPDEFontGetText, which counts 16-bit
        // units.
        const ASInt32 written = font->TranslateGlyphIdsToUnicode(bytes, length, buffer, size);
        if (written < 0)
            CVqLibError::RaiseLast();
        return written;
    });
}
