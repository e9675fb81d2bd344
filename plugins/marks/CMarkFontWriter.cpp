/*
 * Makes the font a text mark is drawn with, measures text in it and adds it to page resources,
 * then reads and edits a document's named destinations. The constructor makes a default font
 * without a document; SetStandardFont or SetSystemFont may replace it, and both need SetDocument
 * to have been called. AddFontResource copies the current font into the page's document, remembers
 * that copy for later pages and records the resource name the page content must use. Errors raised
 * by the core come back as false, an empty or partial result, or a null font.
 */
#include "plugins/marks/CMarkFontWriter.h"

#include <cstring>

#include "core/hft/VqHFTCall.h"
#include "plugins/marks/CBPDoc.h"
#include "plugins/marks/MarkNumbers.h"
#include "plugins/marks/MarkKeys.h"

namespace marks {

using namespace vq::hft;

namespace {

// An indirect dictionary holding copies of a direct one's entries, so that
// every page can name it; other objects as they are.
CosObj IndirectCopy(CosObj obj, CosDoc cos)
{
    // An object that is already indirect can be named by many pages as it stands, so it needs no
    // second copy.
    if (VqCosObjIsIndirect(obj) || VqCosObjGetType(obj) != CosDict)
        return obj;
    struct Into {
        CosObj dict;
        CosDoc cos;
    } into{VqCosNewDict(cos, 1, 8), cos};
    // The callback is a plain function pointer and cannot capture, so the target dictionary and
    // document travel through the data pointer. Returning 1 keeps the enumeration going.
    VqCosObjEnum(
        obj,
        [](CosObj key, CosObj value, void* data) -> ASBool {
            auto* i = static_cast<Into*>(data);
            VqCosDictPut(i->dict, VqCosNameValue(key), VqCosObjCopy(value, i->cos, 1));
            return 1;
        },
        &into);
    return into.dict;
}

// The graphics state's set-flags of measured text.
constexpr ASUns32 kMeasureGStateFlags = 0x8E0;

}  // namespace

CMarkFontWriter::CMarkFontWriter()
{
    try {
        // The fill and stroke specs below share this one object, which the destructor releases
        // once. A failure leaves it null and construction goes on.
        mColorSpace = VqPDEColorSpaceCreateFromName(Key("DeviceRGB"));
    } catch (const CVqException&) {
        mColorSpace = nullptr;
    }
    mGState.setFlags = kMeasureGStateFlags;
    mGState.fillColorSpec.space = mColorSpace;
    mGState.strokeColorSpec.space = mColorSpace;
    mGState.lineWidth = ASFixedOne;
    mGState.miterLimit = 10 * ASFixedOne;
    mGState.flatness = ASFixedOne;
    // The standard font is made without a document: only the check needs one.
    try {
        PDEFontAttributes attrs{};
        attrs.name = Key("Times-Roman");
        attrs.subtype = Key("Type1");
        attrs.encoding = Key("WinAnsiEncoding");
        mFont = VqPDEFontCreate(&attrs, sizeof attrs, 0, 255, nullptr, nullptr, Key("WinAnsiEncoding"), nullptr, 0, 0,
                                0);
    } catch (const CVqException&) {
        mFont = nullptr;
    }
}

CMarkFontWriter::~CMarkFontWriter()
{
    // Release errors are swallowed here and in ReleaseFont, because an exception leaving a
    // destructor would end the program.
    ReleaseFont();
    if (mColorSpace) {
        try {
            VqPDERelease(reinterpret_cast<PDEObject>(mColorSpace));
        } catch (const CVqException&) {
        }
    }
}

void CMarkFontWriter::ReleaseFont()
{
    if (!mFont)
        return;
    try {
        VqPDERelease(reinterpret_cast<PDEObject>(mFont));
    } catch (const CVqException&) {
    }
    mFont = nullptr;
    // The remembered copy belongs to the font just released. If it stayed valid, AddFontResource
    // would put the old font on the page under the new font's name.
    mCopiedFontDoc = nullptr;
}

void CMarkFontWriter::SetTextColor(double r, double g, double b)
{
    mTextColor[0] = r;
    mTextColor[1] = g;
    mTextColor[2] = b;
}

void CMarkFontWriter::GetTextColor(double* r, double* g, double* b) const
{
    // A caller that needs only some of the components may pass null for the others.
    if (r)
        *r = mTextColor[0];
    if (g)
        *g = mTextColor[1];
    if (b)
        *b = mTextColor[2];
}

void CMarkFontWriter::SetBorderAndTextColor(double r, double g, double b)
{
    SetBorderColor(r, g, b);
    SetTextColor(r, g, b);
}

bool CMarkFontWriter::SetStandardFont(const char* name)
{
    if (!WriterCosDoc() || !name || !*name)
        return false;
    mEmbedded = false;
    mStandard = true;
    const bool symbolic = std::strcmp(name, "Symbol") == 0 || std::strcmp(name, "ZapfDingbats") == 0;
    // The old font goes before the new one is made, so a failure below leaves mFont null.
    // MeasureText then leaves its box alone and AddFontResource answers false.
    ReleaseFont();
    mSymbolic = symbolic;
    try {
        PDEFontAttributes attrs{};
        attrs.name = Key(name);
        attrs.subtype = Key("Type1");
        // A null encoding leaves a symbolic font its built-in one; WinAnsiEncoding would map its
        // codes to the wrong glyphs.
        attrs.encoding = symbolic ? ASAtomNull : Key("WinAnsiEncoding");
        mFont = VqPDEFontCreate(&attrs, sizeof attrs, 0, 255, nullptr, nullptr, attrs.encoding, nullptr, 0, 0, 0);
        return mFont != nullptr;
    } catch (const CVqException&) {
        mFont = nullptr;
        return false;
    }
}

bool CMarkFontWriter::SetSystemFont(const char* name, bool embed)
{
    if (!WriterCosDoc() || !name)
        return false;
    mEmbedded = embed;
    mStandard = false;
    try {
        PDEFontAttributes attrs{};
        attrs.name = Key(name);
        const PDSysFont sysFont = PDFindSysFont(&attrs, sizeof attrs, kPDSysFontMatchName);
        if (sysFont) {
            const PDEFont font = PDEFontCreateFromSysFont(sysFont);
            if (font) {
                // Released only once the new font exists, so a failed lookup or creation keeps the
                // current font usable.
                ReleaseFont();
                mFont = font;
                mSymbolic = false;
                if (embed) {
                    // A font whose licence forbids embedding is written
                    // without its program.
                    try {
                        mEmbedded = VqPDEFontEmbedNow(font, 1) != 0;
                    } catch (const CVqException&) {
                        mEmbedded = false;
                    }
                }
            }
        }
        return true;
    } catch (const CVqException&) {
        return false;
    }
}

ASInt32 CMarkFontWriter::CountSystemFonts() const
{
    ASInt32 count = 0;
    try {
        VqPDEnumSysFonts(
            [](PDSysFont, void* data) -> ASBool {
                // If the enumeration raises an error, the fonts counted up to then are still
                // returned.
                ++*static_cast<ASInt32*>(data);
                return 1;
            },
            &count);
    } catch (const CVqException&) {
    }
    return count;
}

std::string CMarkFontWriter::GetSystemFontName(ASInt32 index) const
{
    struct Find {
        ASInt32 left;
        PDSysFont found = nullptr;
    } find{index};
    // The search counts down to zero, so a negative index has to be turned away before it starts.
    if (index < 0)
        return {};
    try {
        VqPDEnumSysFonts(
            [](PDSysFont font, void* data) -> ASBool {
                auto* f = static_cast<Find*>(data);
                // Counts down as fonts go by: index 2 sees 2, 1, then 0 and takes the third font.
                // Returning 0 then stops the enumeration.
                if (f->left-- == 0) {
                    f->found = font;
                    return 0;
                }
                return 1;
            },
            &find);
        if (find.found)
            return VqASAtomGetString(VqPDSysFontGetName(find.found));
    } catch (const CVqException&) {
    }
    return {};
}

std::vector<std::string> CMarkFontWriter::SystemFontNames()
{
    std::vector<std::string> names;
    try {
        VqPDEnumSysFonts(
            [](PDSysFont font, void* data) -> ASBool {
                static_cast<std::vector<std::string>*>(data)->emplace_back(
                    VqASAtomGetString(VqPDSysFontGetName(font)));
                return 1;
            },
            &names);
    } catch (const CVqException&) {
    }
    return names;
}

bool CMarkFontWriter::MeasureText(const std::string& bytes, ASFixedRect* box, double size)
{
    // With nothing to measure the box is not written, so callers should give it a sensible value
    // first.
    if (!box || !mFont || bytes.empty())
        return true;
    PDEText text = nullptr;
    try {
        text = VqPDETextCreate();
        // The size is carried by the matrix while the text state keeps a font size of 1. For size
        // 12 the matrix scales by 12 both ways, and its zero offsets put the start of the baseline
        // at the origin.
        const ASFixedMatrix matrix{FloatToFixed(size), 0, 0, FloatToFixed(size), 0, 0};
        PDETextStateRecord state{};
        state.fontSize = ASFixedOne;
        // The horizontal scale is a percentage, so 100 means unstretched.
        state.hScale = 100 * ASFixedOne;
        PDETextItem item = VqPDETextItemCreate(reinterpret_cast<const ASUns8*>(bytes.data()),
                                               static_cast<ASInt32>(bytes.size()), mFont, &mGState,
                                               static_cast<ASInt32>(sizeof mGState), &state,
                                               static_cast<ASInt32>(sizeof state), &matrix);
        // The item must be released whether or not it was added. On failure it is released here
        // and the error passed to the outer handler; on success the text holds its own reference.
        try {
            VqPDETextAddItem(text, 0, item);
        } catch (const CVqException&) {
            VqPDERelease(reinterpret_cast<PDEObject>(item));
            throw;
        }
        VqPDERelease(reinterpret_cast<PDEObject>(item));
        VqPDETextGetBBox(text, kPDETextRun, 0, box);
    } catch (const CVqException&) {
    }
    if (text) {
        try {
            VqPDERelease(reinterpret_cast<PDEObject>(text));
        } catch (const CVqException&) {
        }
    }
    return true;
}

bool CMarkFontWriter::AddFontResource(ASInt32 pageIndex)
{
    CosObj resources{};
    // This call also gives the page a resource dictionary when it neither has nor inherits one.
    if (!GetPageResources(pageIndex, &resources) || !mFont)
        return false;
    PDPage page = nullptr;
    try {
        page = VqPDDocAcquirePage(mDoc->GetPDDoc(), pageIndex);
        const CosDoc cos = VqCosObjGetDoc(VqPDPageGetCosObj(page));
        // Without a font dictionary an empty one serves the name search below. It is not put on
        // the page; AddPageResource makes the actual entry.
        CosObj fonts = VqCosDictGet(resources, Key("Font"));
        if (VqCosObjGetType(fonts) != CosDict)
            fonts = VqCosNewDict(cos, 0, 1);
        std::string name;
        if (!FindFreeResourceName(name, "VqF", fonts))
            VqASRaiseError(kVqErrBadParameter);
        // The font lives outside the document: it is copied into each
        // document once, and every page names that copy.
        CosObj font{};
        // The copy is reused while the document and the font stay the same. SetDocument and
        // ReleaseFont both clear mCopiedFontDoc, which forces a new copy.
        if (mCopiedFontDoc == cos) {
            font = mCopiedFont;
        } else {
            VqPDEFontGetCosObj(mFont, &font);
            if (VqCosObjGetDoc(font) != cos)
                font = IndirectCopy(VqCosObjCopy(font, cos, 1), cos);
            mCopiedFont = font;
            mCopiedFontDoc = cos;
        }
        AddPageResource(page, "Font", name, font);
        // Set only after the resource was added, so a failure keeps the earlier name.
        mFontName = name;
        try {
            VqPDPageNotifyContentsDidChange(page);
        } catch (const CVqException&) {
        }
        VqPDPageRelease(page);
        return true;
    } catch (const CVqException&) {
        if (page) {
            try {
                VqPDPageRelease(page);
            } catch (const CVqException&) {
            }
        }
        return false;
    }
}

CDestsNameTree::CDestsNameTree(PDDoc doc) : mDoc(doc)
{
    try {
        // A failed lookup leaves an empty object; IsValid is asked before the tree is used.
        mTree = VqPDDocGetNameTree(doc, Key("Dests"));
    } catch (const CVqException&) {
        mTree = CosObj{};
    }
}

bool CDestsNameTree::IsValid() const
{
    try {
        return VqPDNameTreeIsValid(mTree) != 0;
    } catch (const CVqException&) {
        return false;
    }
}

bool CDestsNameTree::Create()
{
    try {
        mTree = VqPDDocCreateNameTree(mDoc, Key("Dests"));
        return IsValid();
    } catch (const CVqException&) {
        return false;
    }
}

void CDestsNameTree::CollectNames()
{
    // Cleared first, so a document without a usable tree reports a count of 0, not the names of an
    // earlier call.
    mNames.clear();
    if (!IsValid())
        return;
    try {
        VqPDNameTreeEnum(
            mTree,
            [](CosObj key, CosObj, void* data) -> ASBool {
                auto* names = static_cast<std::vector<std::string>*>(data);
                if (names->size() >= kMaxNames)
                    return 0;
                if (VqCosObjGetType(key) == CosString) {
                    ASInt32 length = 0;
                    const char* bytes = VqCosStringValue(key, &length);
                    // PDF strings may hold zero bytes, so the name is built from the reported
                    // length and not up to a terminator.
                    names->emplace_back(bytes ? bytes : "", bytes && length > 0 ? length : 0);
                }
                return 1;
            },
            &mNames);
    } catch (const CVqException&) {
    }
}

std::string CDestsNameTree::GetName(ASInt32 index) const
{
    return index >= 0 && index < GetCount() ? mNames[static_cast<std::size_t>(index)] : std::string();
}

bool CDestsNameTree::Get(const std::string& name, CosObj* value) const
{
    try {
        return IsValid() && VqPDNameTreeGet(mTree, name.data(), static_cast<ASInt32>(name.size()), value) != 0;
    } catch (const CVqException&) {
        return false;
    }
}

// The collected names are a snapshot: Put and Remove do not touch them, so CollectNames must run
// again before GetCount and GetName reflect a change.
bool CDestsNameTree::Put(const std::string& name, CosObj destination)
{
    if (!IsValid() && !Create())
        return false;
    try {
        const CosObj key =
            VqCosNewString(VqPDDocGetCosDoc(mDoc), 0, name.data(), static_cast<ASInt32>(name.size()));
        VqPDNameTreePut(mTree, key, destination);
        return true;
    } catch (const CVqException&) {
        return false;
    }
}

bool CDestsNameTree::Remove(const std::string& name)
{
    try {
        if (!IsValid())
            return false;
        VqPDNameTreeRemove(mTree, name.data(), static_cast<ASInt32>(name.size()));
        // True means the call raised no error; it does not tell whether the name was present.
        return true;
    } catch (const CVqException&) {
        return false;
    }
}

}  // namespace marks
