#include "core/pd/CVqPDTextWalker.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "core/as/CVqAtomManagement.h"
#include "core/as/CVqFixed.h"
#include "core/as/CVqLibError.h"
#include "core/hft/VqWordBreak.h"
#include "core/hft/VqServices.h"
#include "core/pd/CVqPDContentLink.h"
#include "core/pd/CVqPDStyle.h"
#include "core/as/VqCoreHelpers.h"

namespace {

using vq::core::Atom;

using vq::core::D;
using vq::core::F;

// `first` then `second`.
ASFixedMatrix Then(const ASFixedMatrix& first, const ASFixedMatrix& second)
{
    ASFixedMatrix r;
    ASFixedMatrixMultiply(&r, &first, &second);
    return r;
}

bool IsWalkerDict(CosObj obj) { return VqCosObjGetType(obj) == CosDict; }

}  // namespace

CVqPDTextWalker::CVqPDTextWalker(PDDoc doc) : doc_(doc)
{
    // What cannot be read (a font or form that is missing, an operator with
    // bad operands) loses only its own text: the rest of the page still
    // gives its words.
    skipFailures_ = true;
}

CVqPDTextWalker::~CVqPDTextWalker()
{
    for (CVqPDStyle* s : styles_)
        delete s;
    ReleaseFonts();
}

void CVqPDTextWalker::ReleaseFonts()
{
    for (FontInfo* info : fontCache_) {
        CVqPDContentLink::Get().Release(reinterpret_cast<PDEObject>(info->font));
        delete info;
    }
    fontCache_.clear();
    lastFont_ = nullptr;
}

ASBool CVqPDTextWalker::OpenWalk(const CosObj* content, const CosObj* resources)
{
    for (CVqPDStyle* s : styles_)
        delete s;
    styles_.clear();
    style_ = nullptr;
    auto fresh = std::make_unique<CVqPDStyle>();
    styles_.push_back(fresh.get());
    style_ = fresh.release();
    breakPending_ = false;
    marked_.clear();
    hiddenDepth_ = 0;
    isOpen_ = true;
    return CVqContentParser::Open(content, resources);
}

ASBool CVqPDTextWalker::CloseWalk()
{
    for (CVqPDStyle* s : styles_)
        delete s;
    styles_.clear();
    style_ = nullptr;
    ReleaseFonts();
    isOpen_ = false;
    return CVqContentParser::Close();
}

ASBool CVqPDTextWalker::Run(ASInt32 rotation, const ASFixedMatrix* initialCtm)
{
    style_->Reset(rotation);
    if (initialCtm)
        style_->ctm = *initialCtm;
    return Parse();
}

bool CVqPDTextWalker::WalkPage(ASInt32 pageNum, const char* cannotAcquire, const char* cannotParse,
                               const std::function<bool(PDPage)>& walk)
{
    pageNum_ = pageNum;
    PDPage page = nullptr;
    try {
        page = VqPDDocAcquirePage(doc_, pageNum);
    } catch (const CVqException& e) {
        CVqLibError::Report(cannotAcquire, e.Code(), 0, __FILE__, __LINE__);
        throw;
    }
    // What the reader sees: the crop box within the media box, and the
    // optional content the document shows.
    try {
        ASFixedRect media{}, crop{};
        VqPDPageGetMediaBox(page, &media);
        VqPDPageGetCropBox(page, &crop);
        auto box = [](const ASFixedRect& r) {
            return Box{std::min(D(r.left), D(r.right)), std::min(D(r.bottom), D(r.top)),
                       std::max(D(r.left), D(r.right)), std::max(D(r.bottom), D(r.top))};
        };
        const Box m = box(media);
        const Box c = box(crop);
        visible_ = {std::max(m.left, c.left), std::max(m.bottom, c.bottom), std::min(m.right, c.right),
                    std::min(m.top, c.top)};
        // A page whose boxes leave nothing is read whole rather than empty.
        if (visible_.left >= visible_.right || visible_.bottom >= visible_.top)
            visible_ = kEverywhere;
    } catch (const CVqException&) {
        visible_ = kEverywhere;
    }
    ReadOffGroups();
    // A page whose content cannot be opened gives no walk at all: that is
    // raised, never answered as a page without words.
    try {
        const CosObj contents = VqPDPageGetContents(page);
        const CosObj resources = VqPDPageGetResources(page);
        if (!Open(&contents, &resources))
            CVqLibError::RaiseLast();
    } catch (const CVqException& e) {
        CVqLibError::Report(cannotParse, e.Code(), 0, __FILE__, __LINE__);
        try {
            VqPDPageRelease(page);
        } catch (const CVqException&) {
        }
        throw;
    }
    bool result = false;
    try {
        result = walk(page);
    } catch (const CVqException& e) {
        // What was found before the failure stands.
        CVqLibError::Report(cannotParse, e.Code(), 0, __FILE__, __LINE__);
        result = !StopRequested();
    }
    try {
        VqPDPageRelease(page);
    } catch (const CVqException&) {
        // The walk's answer stands; the release failure is reported.
    }
    return result;
}

void CVqPDTextWalker::InheritChain(const CVqPDTextWalker& parent, CosObj form)
{
    parent_ = &parent;
    offGroups_ = parent.offGroups_;
    formChain_ = parent.formChain_;
    formChain_.push_back(VqCosObjGetID(form));
}

void CVqPDTextWalker::ReadOffGroups()
{
    offGroups_.clear();
    try {
        const CosObj root = VqCosDocGetRoot(VqPDDocGetCosDoc(doc_));
        const CosObj properties = IsWalkerDict(root) ? VqCosDictGet(root, VqASAtomFromString("OCProperties")) : CosObj{};
        const CosObj config = IsWalkerDict(properties) ? VqCosDictGet(properties, VqASAtomFromString("D")) : CosObj{};
        const CosObj off = IsWalkerDict(config) ? VqCosDictGet(config, VqASAtomFromString("OFF")) : CosObj{};
        if (VqCosObjGetType(off) != CosArray)
            return;
        for (ASInt32 i = 0, n = std::min<ASInt32>(VqCosArrayLength(off), 1 << 16); i < n; ++i) {
            const CosObj group = VqCosArrayGet(off, i);
            if (VqCosObjIsIndirect(group))
                offGroups_.push_back(VqCosObjGetID(group));
        }
    } catch (const CVqException&) {
        // Optional content that cannot be read is shown.
    }
}

bool CVqPDTextWalker::IsOff(CosObj oc) const
{
    if (offGroups_.empty() || !IsWalkerDict(oc))
        return false;
    auto off = [&](CosObj group) {
        return VqCosObjIsIndirect(group) &&
               std::find(offGroups_.begin(), offGroups_.end(), VqCosObjGetID(group)) != offGroups_.end();
    };
    const CosObj type = VqCosDictGet(oc, Atom(VqPredefinedAtom::Type));
    if (VqCosObjGetType(type) != CosName || VqCosNameValue(type) != VqASAtomFromString("OCMD"))
        return off(oc);
    // A membership dictionary: shown when any of its groups is on, unless
    // its policy says otherwise.
    const CosObj groups = VqCosDictGet(oc, VqASAtomFromString("OCGs"));
    std::vector<CosObj> members;
    if (VqCosObjGetType(groups) == CosArray) {
        for (ASInt32 i = 0, n = std::min<ASInt32>(VqCosArrayLength(groups), 256); i < n; ++i)
            members.push_back(VqCosArrayGet(groups, i));
    } else if (IsWalkerDict(groups)) {
        members.push_back(groups);
    }
    if (members.empty())
        return false;
    const CosObj policy = VqCosDictGet(oc, VqASAtomFromString("P"));
    const std::string p = VqCosObjGetType(policy) == CosName ? VqASAtomGetString(VqCosNameValue(policy)) : "";
    if (p == "AllOn")
        return std::any_of(members.begin(), members.end(), off);
    if (p == "AnyOff")
        return std::none_of(members.begin(), members.end(), off);
    if (p == "AllOff")
        return !std::all_of(members.begin(), members.end(), off);
    return std::all_of(members.begin(), members.end(), off);
}

ASBool CVqPDTextWalker::OpBeginMarked()
{
    if (marked_.size() < 4096)
        marked_.push_back(false);
    return ClearStack();
}

ASBool CVqPDTextWalker::OpBeginMarkedProps()
{
    // BDC /OC /name: the content is hidden while the group it names is off.
    bool hides = false;
    const char* name = nullptr;
    if (GetStackTop() == 2 && GetTokenType(0) == kTokenName && GetTokenType(1) == kTokenName && PopName(&name)) {
        const char* tag = nullptr;
        if (PopName(&tag) && std::strcmp(tag, "OC") == 0) {
            try {
                hides = IsOff(FindResource(VqASAtomFromString("Properties"), name));
            } catch (const CVqException&) {
            }
        }
    }
    if (marked_.size() < 4096) {
        marked_.push_back(hides);
        hiddenDepth_ += hides ? 1 : 0;
    }
    return ClearStack();
}

ASBool CVqPDTextWalker::OpEndMarked()
{
    if (!marked_.empty()) {
        hiddenDepth_ -= marked_.back() ? 1 : 0;
        marked_.pop_back();
    }
    return ClearStack();
}

bool CVqPDTextWalker::Visible(double x0, double y0, double x1, double y1) const
{
    return std::max(x0, x1) >= visible_.left && std::min(x0, x1) <= visible_.right &&
           std::max(y0, y1) >= visible_.bottom && std::min(y0, y1) <= visible_.top;
}

bool CVqPDTextWalker::PopMatrix(ASFixedMatrix* m)
{
    return PopNumber(&m->v) && PopNumber(&m->h) && PopNumber(&m->d) && PopNumber(&m->c) && PopNumber(&m->b) &&
           PopNumber(&m->a);
}

ASBool CVqPDTextWalker::OpSaveGState()
{
    CVqPDStyle* copy = new (std::nothrow) CVqPDStyle();
    if (!copy) {
        VQ_REPORT("Out of memory.", kVqErrOutOfMemory, 0);
        return false;
    }
    copy->CopyFrom(*style_);
    styles_.push_back(copy);
    style_ = copy;
    breakPending_ = true;
    return true;
}

ASBool CVqPDTextWalker::OpRestoreGState()
{
    if (styles_.empty()) {
        VQ_REPORT("Pop PDStyle error.", kVqErrInternalError, 0);
        return false;
    }
    CVqPDStyle* popped = styles_.back();
    styles_.pop_back();
    if (styles_.empty()) {
        // The walk's first style stays: an unbalanced Q ends the walk.
        styles_.push_back(popped);
        VQ_REPORT("Fetch PDStyle error.", kVqErrInternalError, 0);
        return false;
    }
    style_ = styles_.back();
    delete popped;
    breakPending_ = true;
    return true;
}

ASBool CVqPDTextWalker::OpConcatMatrix()
{
    ASFixedMatrix m;
    if (!PopMatrix(&m))
        return false;
    style_->ctm = Then(m, style_->ctm);
    breakPending_ = true;
    return true;
}

ASBool CVqPDTextWalker::OpBeginText()
{
    style_->textMatrix = kVqIdentityMatrix;
    style_->lineMatrix = kVqIdentityMatrix;
    style_->ctmApplied = 0;
    breakPending_ = true;
    spoiled_ = false;
    return ClearStack();
}

ASBool CVqPDTextWalker::OpEndText()
{
    breakPending_ = true;
    spoiled_ = false;
    return true;
}

ASBool CVqPDTextWalker::OpSetCharSpacing() { return PopNumber(&style_->charSpacing) || Spoil(); }
ASBool CVqPDTextWalker::OpSetWordSpacing() { return PopNumber(&style_->wordSpacing) || Spoil(); }
ASBool CVqPDTextWalker::OpSetHorizontalScaling() { return PopNumber(&style_->horizScaling) || Spoil(); }
ASBool CVqPDTextWalker::OpSetLeading() { return PopNumber(&style_->leading) || Spoil(); }
ASBool CVqPDTextWalker::OpSetTextRender() { return PopNumber(&style_->renderMode) || Spoil(); }
ASBool CVqPDTextWalker::OpSetTextRise() { return PopNumber(&style_->rise) || Spoil(); }

CosObj CVqPDTextWalker::FindResource(ASAtom type, const char* name) const
{
    const CosObj resources = Resources();
    const CosObj category = IsWalkerDict(resources) ? VqCosDictGet(resources, type) : CosObj{};
    if (IsWalkerDict(category)) {
        const CosObj found = VqCosDictGetByName(category, name, static_cast<ASInt32>(std::strlen(name)));
        if (VqCosObjGetType(found) != CosNull)
            return found;
    }
    return parent_ ? parent_->FindResource(type, name) : CosObj{};
}

CosObj CVqPDTextWalker::GetFromResources(ASAtom type, const char* name)
{
    try {
        const CosObj found = FindResource(type, name);
        if (VqCosObjGetType(found) != CosNull)
            return found;
        const CosObj resources = Resources();
        if (!IsWalkerDict(resources) || !IsWalkerDict(VqCosDictGet(resources, type)))
            VQ_REPORT("The resource type is missing.", kVqErrInternalError, 0);
        else
            VQ_REPORT("The resorce name is missing.", kVqErrInternalError, 0);
        return CosObj{};
    } catch (const CVqException&) {
        VQ_REPORT("GetFromResources error due to the previous error.", VqASGetLastErrorCode(), 0);
    }
    return CosObj{};
}

bool CVqPDTextWalker::ScaleType3Widths(CosObj dict, FontInfo* info)
{
    try {
        if (!IsWalkerDict(dict))
            return false;
        const CosObj subtype = VqCosDictGet(dict, Atom(VqPredefinedAtom::Subtype));
        if (VqCosObjGetType(subtype) != CosName || VqCosNameValue(subtype) != VqASAtomFromString("Type3"))
            return false;
        auto number = [](CosObj n, double fallback) {
            const CosType t = VqCosObjGetType(n);
            if (t == CosInteger)
                return static_cast<double>(VqCosIntegerValue(n));
            if (t == CosFixed)
                return D(VqCosFixedValue(n));
            return fallback;
        };
        // The glyph space's unit along the baseline, in text space.
        double scale = 0.001;
        const CosObj matrix = VqCosDictGet(dict, VqASAtomFromString("FontMatrix"));
        if (VqCosObjGetType(matrix) == CosArray && VqCosArrayLength(matrix) == 6)
            scale = number(VqCosArrayGet(matrix, 0), 0.001);
        const CosObj widths = VqCosDictGet(dict, Atom(VqPredefinedAtom::Widths));
        if (VqCosObjGetType(widths) != CosArray)
            return false;
        const ASInt32 first = static_cast<ASInt32>(number(VqCosDictGet(dict, Atom(VqPredefinedAtom::FirstChar)), 0));
        const ASInt32 count = VqCosArrayLength(widths);
        for (ASInt32 i = 0; i < count && first + i < 256; ++i) {
            if (first + i < 0)
                continue;
            // Widths in glyph space may be fractions (FontMatrix [1 0 0 1]):
            // read exactly, then scaled.
            const double w = number(VqCosArrayGet(widths, i), 0) * scale * 1000;
            info->scaledWidths[first + i] = static_cast<ASInt16>(std::lround(std::clamp(w, -32768.0, 32767.0)));
        }
        return true;
    } catch (const CVqException&) {
        return false;
    }
}

CVqPDTextWalker::FontInfo* CVqPDTextWalker::MakeFontInfo(PDEFont font, const char* name)
{
    CVqPDContentLink& link = CVqPDContentLink::Get();
    auto info = std::make_unique<FontInfo>();
    info->name = name;
    // A font whose widths cannot be read still has text: it is measured as
    // if its glyphs had no width.
    static const ASInt16 kNoWidths[256] = {};
    if (!link.GetWidthTable(font, &info->widths)) {
        info->widths = kNoWidths;
        info->noWidths = true;
    }
    // Read every one-byte code once when all codes are one byte long: a
    // simple font, or a composite one whose code space has one-byte codes.
    bool oneByte = true;
    bool composite = false;
    CosObj dict{};
    try {
        if (link.GetFontDict(font, &dict)) {
            const CosObj subtype = VqCosDictGet(dict, Atom(VqPredefinedAtom::Subtype));
            composite = VqCosObjGetType(subtype) == CosName && VqCosNameValue(subtype) == Atom(VqPredefinedAtom::Type0);
        }
    } catch (const CVqException&) {
        composite = true;
    }
    if (!composite && ScaleType3Widths(dict, info.get())) {
        info->widths = info->scaledWidths;
        info->noWidths = false;
    }
    for (int code = 0; composite && oneByte && code < 256; ++code) {
        const ASUns8 two[2] = {static_cast<ASUns8>(code), 0};
        oneByte = link.GetCodeLength(font, two, 2) == 1;
    }
    for (int code = 0; oneByte && code < 256; ++code) {
        const ASUns8 byte = static_cast<ASUns8>(code);
        ASUns16 units[8] = {};
        const ASInt32 n = link.TranslateToUnicode(font, &byte, 1, units, 8);
        if (n < 0 || n > FontInfo::kMaxUnits) {
            oneByte = false;
            break;
        }
        info->unitCount[code] = static_cast<ASUns8>(n);
        for (ASInt32 k = 0; k < n; ++k)
            info->units[code][k] = units[k];
        // The built-in encodings read code 32 as a no-break space; words
        // give it as the space it is, so text written from them breaks and
        // reads as the page's.
        if (code == 32 && n == 1 && units[0] == 0xA0)
            info->units[code][0] = 0x20;
    }
    info->simple = oneByte;
    // The space is the glyph whose text is a space (or a no-break space, as
    // the built-in encodings may read code 32): code 32 unless the font
    // gives that code other text (a subset numbering its glyphs from 1, a
    // visible-space glyph), else whichever code it gave the space. Without
    // one, words are told apart by gaps of a tenth of the size and more, as
    // readers tell them.
    ASInt32 space = 0;
    const bool type3 = info->widths == info->scaledWidths;
    const auto isSpace = [&](int code) {
        return info->unitCount[code] == 1 && (info->units[code][0] == 0x20 || info->units[code][0] == 0xA0);
    };
    const auto width32 = [&] { return type3 ? info->widths[32] : link.GetSpaceWidth(font); };
    if (info->simple) {
        if (isSpace(32))
            space = width32();
        for (int code = 0; space <= 0 && code < 256; ++code) {
            if (isSpace(code) && info->widths[code] > 0)
                space = info->widths[code];
        }
        // Code 32 without any text is taken for the space it usually is.
        if (space <= 0 && info->unitCount[32] == 0)
            space = width32();
        if (space <= 0)
            space = 150;
    } else {
        space = width32();
        if (space <= 0 && type3)
            space = 150;
    }
    info->spaceWidth = space > 0 ? space : 0;
    info->font = font;
    return info.release();
}

ASBool CVqPDTextWalker::OpSetFont()
{
    const char* name = nullptr;
    if (!PopNumber(&style_->fontSize) || !PopName(&name))
        return Spoil();
    for (FontInfo* info : fontCache_) {
        if (info->name == name) {
            style_->SetFont(info->font);
            return true;
        }
    }
    // Until a font that can be read is set, text is passed over.
    style_->SetFont(nullptr);
    const CosObj dict = GetFromResources(Atom(VqPredefinedAtom::Font), name);
    if (VqCosObjGetType(dict) == CosNull)
        return false;
    PDEFont font = nullptr;
    try {
        font = CVqPDContentLink::Get().CreateFont(&dict);
    } catch (const CVqException&) {
        return false;
    }
    FontInfo* info = nullptr;
    try {
        info = MakeFontInfo(font, name);
        if (info)
            fontCache_.push_back(info);
    } catch (const std::bad_alloc&) {
        delete info;
        info = nullptr;
        VQ_REPORT("Out of memory.", kVqErrOutOfMemory, 0);
    }
    if (!info) {
        CVqPDContentLink::Get().Release(reinterpret_cast<PDEObject>(font));
        return false;
    }
    style_->SetFont(font);
    return true;
}

const CVqPDTextWalker::FontInfo* CVqPDTextWalker::CurrentFont()
{
    if (!style_ || !style_->font)
        return nullptr;
    if (lastFont_ && lastFont_->font == style_->font)
        return lastFont_;
    for (FontInfo* info : fontCache_) {
        if (info->font == style_->font) {
            lastFont_ = info;
            return info;
        }
    }
    return nullptr;
}

double CVqPDTextWalker::BreakDistance() const
{
    const FontInfo* font = const_cast<CVqPDTextWalker*>(this)->CurrentFont();
    const double space = font ? font->spaceWidth : 0;
    // The space width is in thousandths of text space of a font of size 1.
    return VqPDWordBreakDistance(space, std::fabs(D(style_->fontSize)));
}

void CVqPDTextWalker::ApplyCtm()
{
    if (style_->ctmApplied)
        return;
    style_->textMatrix = Then(style_->textMatrix, style_->ctm);
    style_->lineMatrix = style_->textMatrix;
    style_->ctmApplied = 1;
}

void CVqPDTextWalker::MoveText(double tx, double ty)
{
    ApplyCtm();
    if (style_->font) {
        // Along the line, what counts is the gap between where the text
        // shown since the line began ends and where the next begins: text
        // placed piece by piece (kerned, or glyph by glyph) stays one word.
        const ASFixedMatrix& text = style_->textMatrix;
        const ASFixedMatrix& line = style_->lineMatrix;
        const double a = D(line.a);
        const double b = D(line.b);
        const double norm = a * a + b * b;
        const double shown = norm > 0 ? ((D(text.h) - D(line.h)) * a + (D(text.v) - D(line.v)) * b) / norm : 0;
        if (ty != 0)
            breakPending_ = true;
        else if (tx - shown > BreakDistance())
            breakPending_ = true;
    }
    const ASFixedMatrix move{ASFixedOne, 0, 0, ASFixedOne, F(tx), F(ty)};
    style_->lineMatrix = Then(move, style_->lineMatrix);
    style_->textMatrix = style_->lineMatrix;
}

ASBool CVqPDTextWalker::OpMoveText()
{
    ASFixed tx = 0;
    ASFixed ty = 0;
    if (!PopNumber(&ty) || !PopNumber(&tx))
        return Spoil();
    MoveText(D(tx), D(ty));
    return true;
}

ASBool CVqPDTextWalker::OpMoveTextSetLeading()
{
    ASFixed tx = 0;
    ASFixed ty = 0;
    if (!PopNumber(&ty) || !PopNumber(&tx))
        return Spoil();
    style_->leading = -ty;
    MoveText(D(tx), D(ty));
    return true;
}

ASBool CVqPDTextWalker::OpNextLine()
{
    MoveText(0, -D(style_->leading));
    return ClearStack();
}

ASBool CVqPDTextWalker::OpSetTextMatrix()
{
    ASFixedMatrix m;
    if (!PopMatrix(&m))
        return Spoil();
    const ASFixedMatrix next = Then(m, style_->ctm);
    // Both origins in user space: a move along the line, or across it by
    // more than the break distance (scaled as the text is), begins new text.
    const ASFixedMatrix& current = style_->textMatrix;
    if (!style_->font) {
        if (current.h != next.h)
            breakPending_ = true;
    } else {
        // Text placed at where the shown text ends, give or take the
        // rounding of the writer's numbers, goes on; a gap of the break
        // distance or a step back begins new text.
        const double along = D(next.h) - D(current.h);
        const double alongScale = std::hypot(D(next.a), D(next.b));
        const double scale = std::hypot(D(next.c), D(next.d));
        if (along > BreakDistance() * alongScale || along < -0.01 * alongScale)
            breakPending_ = true;
        else if (std::trunc(std::fabs(D(current.v) - D(next.v))) > BreakDistance() * scale)
            breakPending_ = true;
    }
    style_->textMatrix = next;
    style_->lineMatrix = next;
    style_->ctmApplied = 1;
    return true;
}

bool CVqPDTextWalker::SumWidths(const FontInfo& font, const ASUns8* bytes, ASInt32 length, ASInt32* width,
                                ASInt32* spaces)
{
    if (!font.simple) {
        ASInt32 s = 0;
        const ASInt32 w = font.noWidths ? 0 : CVqPDContentLink::Get().SumWidths(font.font, bytes, length, &s);
        if (w < 0)
            return false;
        *width = w;
        *spaces = s;
        return true;
    }
    ASInt32 w = 0;
    ASInt32 s = 0;
    for (ASInt32 i = 0; i < length; ++i) {
        w += font.widths[bytes[i]];
        s += bytes[i] == 32;
    }
    *width = w;
    *spaces = s;
    return true;
}

double CVqPDTextWalker::Advance(ASInt32 width, ASFixed adjustment, ASInt32 length, ASInt32 spaces) const
{
    return ((width - D(adjustment)) * 0.001 * D(style_->fontSize) + D(style_->charSpacing) * length +
            D(style_->wordSpacing) * spaces) *
           D(style_->horizScaling) * 0.01;
}

void CVqPDTextWalker::AdvanceOrigin(double tx)
{
    ASFixedMatrix& m = style_->textMatrix;
    m.h = F(D(m.h) + tx * D(m.a));
    m.v = F(D(m.v) + tx * D(m.b));
}

ASBool CVqPDTextWalker::OpShowText()
{
    const ContentStringToken* string = nullptr;
    if (!PopString(&string))
        return false;
    ApplyCtm();
    // Only a stop asked for by the caller ends the walk; a string that
    // cannot be read loses its own text.
    switch (ShowString(string->Bytes(), string->length, 0, string->offset, false)) {
    case Shown::kDone:
        return true;
    case Shown::kStopped:
        RequestStop();
        return false;
    case Shown::kFailed:
        break;
    }
    return false;
}

ASBool CVqPDTextWalker::OpShowTextArray()
{
    ContentToken token;
    if (!Pop(&token))
        return false;
    if (token.type == kTokenString) {
        Push(token);
        return OpShowText();
    }
    ASInt32 start = -1;
    for (ASInt32 i = GetStackTop() - 1; i >= 0; --i) {
        if (GetTokenType(i) == kTokenArrayBegin) {
            start = i;
            break;
        }
    }
    if (start < 0)
        return false;
    ApplyCtm();
    const ASInt32 top = GetStackTop();
    for (ASInt32 i = start + 1; i < top; ++i) {
        if (GetTokenType(i) == kTokenNumber && (i == start + 1 || GetTokenType(i - 1) != kTokenString)) {
            // A number after no string (leading the array, or the second
            // of two) moves the text as readers draw it, and past the break
            // distance parts words as a number after a string does: a
            // superscript's mark and the word set a space after it stay
            // apart, and a word kerned on after it stays whole.
            const double tx = Advance(0, GetToken(i).number, 0, 0);
            AdvanceOrigin(tx);
            if (-D(GetToken(i).number) * 0.001 * std::fabs(D(style_->fontSize)) > BreakDistance())
                breakPending_ = true;
            continue;
        }
        if (GetTokenType(i) != kTokenString)
            continue;
        const ContentStringToken* string = GetToken(i).string;
        const ASFixed adjustment = i + 1 < top && GetTokenType(i + 1) == kTokenNumber ? GetToken(i + 1).number : 0;
        const Shown shown = ShowString(string->Bytes(), string->length, adjustment, string->offset, true);
        if (shown != Shown::kDone) {
            if (shown == Shown::kStopped)
                RequestStop();
            SetStackTop(start);
            return false;
        }
    }
    SetStackTop(start);
    return true;
}

ASBool CVqPDTextWalker::OpSetCharWidth()
{
    return Pop(nullptr) && Pop(nullptr);
}

ASBool CVqPDTextWalker::OpSetCacheDevice()
{
    for (int i = 0; i < 6; ++i)
        if (!Pop(nullptr))
            return false;
    return true;
}

ASBool CVqPDTextWalker::OpSetFillColorSpace()
{
    const char* name = nullptr;
    if (!PopName(&name))
        return false;
    if (std::strcmp(name, "DeviceRGB") == 0) {
        style_->colorSpace = 1;
    } else if (std::strcmp(name, "DeviceCMYK") == 0) {
        style_->colorSpace = 2;
    } else {
        style_->colorSpace = 0;
        if (std::strcmp(name, "DeviceGray") != 0)
            style_->color[0] = 0;
    }
    return true;
}

ASBool CVqPDTextWalker::OpSetFillColor()
{
    static constexpr int kComponents[3] = {1, 3, 4};
    if (style_->colorSpace > 2)
        return ClearStack();
    for (int i = kComponents[style_->colorSpace] - 1; i >= 0; --i)
        if (!PopNumber(&style_->color[i]))
            return false;
    return true;
}

ASBool CVqPDTextWalker::OpSetFillGray()
{
    style_->colorSpace = 0;
    return PopNumber(&style_->color[0]);
}

ASBool CVqPDTextWalker::OpSetFillRGB()
{
    style_->colorSpace = 1;
    return PopNumber(&style_->color[2]) && PopNumber(&style_->color[1]) && PopNumber(&style_->color[0]);
}

ASBool CVqPDTextWalker::OpSetFillCMYK()
{
    style_->colorSpace = 2;
    return PopNumber(&style_->color[3]) && PopNumber(&style_->color[2]) && PopNumber(&style_->color[1]) &&
           PopNumber(&style_->color[0]);
}

bool CVqPDTextWalker::LookUpXObject(FormToWalk* walk)
{
    breakPending_ = true;
    const char* name = nullptr;
    if (!PopName(&name))
        return false;
    const CosObj obj = GetFromResources(Atom(VqPredefinedAtom::XObject), name);
    if (VqCosObjGetType(obj) == CosNull)
        return false;
    try {
        if (VqCosObjGetType(obj) != CosStream || !IsWalkerDict(VqCosStreamDict(obj))) {
            VQ_REPORT("WordFinder:It's not possible to read a XObject.", kVqErrInternalError, 0);
            return false;
        }
        const CosObj dict = VqCosStreamDict(obj);
        const CosObj subtype = VqCosDictGet(dict, Atom(VqPredefinedAtom::Subtype));
        if (VqCosObjGetType(subtype) != CosName || VqCosNameValue(subtype) != Atom(VqPredefinedAtom::Form))
            return true;
        // A form in hidden content, or in optional content of its own that
        // is off, shows nothing.
        if (Hidden() || IsOff(VqCosDictGet(dict, VqASAtomFromString("OC"))))
            return true;
        // A form that draws itself, directly or through others, is walked
        // once; a chain of forms is followed to a bounded depth.
        const ASUns32 id = VqCosObjGetID(obj);
        if (std::find(formChain_.begin(), formChain_.end(), id) != formChain_.end() ||
            formChain_.size() >= kMaxFormDepth) {
            VQ_REPORT("The form XObject is already being walked.", kVqErrInternalError, 0);
            return true;
        }
        walk->form = obj;
        const CosObj own = VqCosDictGet(dict, Atom(VqPredefinedAtom::Resources));
        walk->resources = IsWalkerDict(own) ? own : Resources();
        ASFixedMatrix matrix = kVqIdentityMatrix;
        const CosObj array = VqCosDictGet(dict, Atom(VqPredefinedAtom::Matrix));
        if (VqCosObjGetType(array) == CosArray && VqCosArrayLength(array) == 6) {
            ASFixed* fields[6] = {&matrix.a, &matrix.b, &matrix.c, &matrix.d, &matrix.h, &matrix.v};
            for (ASInt32 i = 0; i < 6; ++i) {
                const CosObj n = VqCosArrayGet(array, i);
                const CosType t = VqCosObjGetType(n);
                if (t == CosInteger)
                    *fields[i] = F(static_cast<double>(VqCosIntegerValue(n)));
                else if (t == CosFixed)
                    *fields[i] = VqCosFixedValue(n);
            }
        }
        walk->ctm = Then(matrix, style_->ctm);
        // The form's box clips what it draws: its corners on the page, within
        // what is seen where it is drawn.
        walk->visible = visible_;
        const CosObj bbox = VqCosDictGet(dict, VqASAtomFromString("BBox"));
        if (VqCosObjGetType(bbox) == CosArray && VqCosArrayLength(bbox) == 4) {
            double v[4] = {};
            bool numbers = true;
            for (ASInt32 i = 0; i < 4; ++i) {
                const CosObj n = VqCosArrayGet(bbox, i);
                const CosType t = VqCosObjGetType(n);
                if (t == CosInteger)
                    v[i] = VqCosIntegerValue(n);
                else if (t == CosFixed)
                    v[i] = D(VqCosFixedValue(n));
                else
                    numbers = false;
            }
            if (numbers) {
                const ASFixedMatrix& m = walk->ctm;
                Box on{1e30, 1e30, -1e30, -1e30};
                for (const auto& [x, y] : {std::pair{v[0], v[1]}, {v[0], v[3]}, {v[2], v[1]}, {v[2], v[3]}}) {
                    const double px = x * D(m.a) + y * D(m.c) + D(m.h);
                    const double py = x * D(m.b) + y * D(m.d) + D(m.v);
                    on = {std::min(on.left, px), std::min(on.bottom, py), std::max(on.right, px),
                          std::max(on.top, py)};
                }
                walk->visible = {std::max(on.left, visible_.left), std::max(on.bottom, visible_.bottom),
                                 std::min(on.right, visible_.right), std::min(on.top, visible_.top)};
            }
        }
        walk->walk = true;
        return true;
    } catch (const CVqException&) {
        VQ_REPORT("WordFinder:It's not possible to read a XObject.", kVqErrInternalError, 0);
        return false;
    }
}
