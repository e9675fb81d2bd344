#include "core/pd/CVqContentParser.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "syntax/CVqContentLexer.h"
#include "core/as/CVqFixed.h"
#include "core/as/CVqLibError.h"
#include "core/as/VqCoreHelpers.h"
#include "core/cos/CVqCosDoc.h"
#include "core/cos/CVqXRef.h"
#include "core/hft/VqServices.h"

namespace {

using vq::syntax::CVqContentLexer;
using vq::syntax::Token;
using vq::syntax::TokenFault;
using vq::syntax::TokenKind;

bool IsLetter(ASUns8 c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// How the dispatcher delimits an operator once its letters are read.
enum class After : ASUns8 {
    kWhite,  // the next byte must be white space (or the end)
    kNone,   // the next byte is not read
};

struct OperatorEntry {
    const char* text;
    CVqContentParser::Slot slot;
    After after;
};

using S = CVqContentParser;
constexpr OperatorEntry kOperators[] = {
    {"q", S::kSaveGState, After::kWhite},
    {"Q", S::kRestoreGState, After::kWhite},
    {"cm", S::kConcatMatrix, After::kNone},
    {"w", S::kSetLineWidth, After::kWhite},
    {"J", S::kSetLineCap, After::kWhite},
    {"j", S::kSetLineJoin, After::kWhite},
    {"M", S::kSetMiterLimit, After::kWhite},
    {"d", S::kSetDash, After::kWhite},
    {"ri", S::kSetRenderingIntent, After::kNone},
    {"i", S::kSetFlatness, After::kWhite},
    {"gs", S::kSetExtGState, After::kNone},
    {"BT", S::kBeginText, After::kNone},
    {"ET", S::kEndText, After::kNone},
    {"Tc", S::kSetCharSpacing, After::kNone},
    {"Tw", S::kSetWordSpacing, After::kNone},
    {"Tz", S::kSetHorizontalScaling, After::kNone},
    {"TL", S::kSetLeading, After::kNone},
    {"Tf", S::kSetFont, After::kNone},
    {"Tr", S::kSetTextRender, After::kNone},
    {"Ts", S::kSetTextRise, After::kNone},
    {"Td", S::kMoveText, After::kNone},
    {"TD", S::kMoveTextSetLeading, After::kNone},
    {"Tm", S::kSetTextMatrix, After::kNone},
    {"T*", S::kNextLine, After::kNone},
    {"Tj", S::kShowText, After::kNone},
    {"'", S::kNextLineShowText, After::kWhite},
    {"\"", S::kSpacingNextLineShowText, After::kWhite},
    {"TJ", S::kShowTextArray, After::kNone},
    {"d0", S::kSetCharWidth, After::kNone},
    {"d1", S::kSetCacheDevice, After::kNone},
    {"CS", S::kSetStrokeColorSpace, After::kNone},
    {"cs", S::kSetFillColorSpace, After::kNone},
    {"SC", S::kSetStrokeColor, After::kWhite},
    {"SCN", S::kSetStrokeColorN, After::kNone},
    {"sc", S::kSetFillColor, After::kWhite},
    {"scn", S::kSetFillColorN, After::kNone},
    {"G", S::kSetStrokeGray, After::kWhite},
    {"g", S::kSetFillGray, After::kWhite},
    {"RG", S::kSetStrokeRGB, After::kNone},
    {"rg", S::kSetFillRGB, After::kNone},
    {"K", S::kSetStrokeCMYK, After::kWhite},
    {"k", S::kSetFillCMYK, After::kWhite},
    {"sh", S::kPaintShading, After::kNone},
    {"m", S::kMoveTo, After::kWhite},
    {"l", S::kLineTo, After::kWhite},
    {"c", S::kCurveTo, After::kWhite},
    {"v", S::kCurveToV, After::kWhite},
    {"y", S::kCurveToY, After::kWhite},
    {"h", S::kClosePath, After::kNone},
    {"re", S::kAppendRect, After::kNone},
    {"S", S::kStroke, After::kWhite},
    {"s", S::kCloseStroke, After::kWhite},
    {"f", S::kFill, After::kWhite},
    {"F", S::kFillCompat, After::kWhite},
    {"f*", S::kFillEvenOdd, After::kNone},
    {"B", S::kFillStroke, After::kWhite},
    {"B*", S::kFillStrokeEvenOdd, After::kNone},
    {"b", S::kCloseFillStroke, After::kWhite},
    {"b*", S::kCloseFillStrokeEvenOdd, After::kNone},
    {"n", S::kEndPath, After::kWhite},
    {"W", S::kClip, After::kWhite},
    {"W*", S::kClipEvenOdd, After::kNone},
    {"MP", S::kMarkPoint, After::kNone},
    {"DP", S::kMarkPointProps, After::kNone},
    {"BMC", S::kBeginMarked, After::kNone},
    {"BDC", S::kBeginMarkedProps, After::kNone},
    {"EMC", S::kEndMarked, After::kNone},
    {"Do", S::kDoXObject, After::kNone},
    {"BX", S::kBeginCompat, After::kNone},
    {"EX", S::kEndCompat, After::kNone},
    {"BI", S::kBeginImage, After::kNone},
    {"ID", S::kImageData, After::kNone},
    {"EI", S::kEndImage, After::kNone},
};

// Keywords that push operands; recognised letter by letter without looking
// at the byte after them. Slot kOpen marks them.
struct KeywordEntry {
    const char* text;
    ContentTokenType type;
    ASInt32 value;
};
constexpr KeywordEntry kKeywords[] = {
    {"true", kTokenBoolean, 1}, {"TRUE", kTokenBoolean, 1}, {"false", kTokenBoolean, 0},
    {"FALSE", kTokenBoolean, 0}, {"null", kTokenNull, 0},
};

// Operators and keywords by their first character, for the few
// comparisons each operator token needs.
struct Spelling {
    const char* text;
    std::size_t length;
    const OperatorEntry* op;       // null for a keyword
    const KeywordEntry* keyword;   // null for an operator
};

const std::vector<Spelling>& SpellingsOf(ASUns8 first)
{
    static const auto* table = [] {
        auto* t = new std::vector<Spelling>[256];
        for (const OperatorEntry& op : kOperators)
            t[static_cast<ASUns8>(op.text[0])].push_back({op.text, std::strlen(op.text), &op, nullptr});
        for (const KeywordEntry& k : kKeywords)
            t[static_cast<ASUns8>(k.text[0])].push_back({k.text, std::strlen(k.text), nullptr, &k});
        return t;
    }();
    return table[first];
}

// What text[0, length) spells, and whether a longer spelling starts with it.
struct Lookup {
    const Spelling* exact = nullptr;
    bool extends = false;
};

Lookup LookUp(const char* text, std::size_t length)
{
    Lookup found;
    for (const Spelling& s : SpellingsOf(static_cast<ASUns8>(text[0]))) {
        if (s.length < length || std::memcmp(s.text, text, length) != 0)
            continue;
        if (s.length == length)
            found.exact = &s;
        else
            found.extends = true;
    }
    return found;
}

// The spelling that is exactly these few letters (an operator is one to
// three), or null: compared letter by letter, since every operator of a
// page passes here.
const Spelling* SpelledExactly(const char* text, std::size_t length)
{
    for (const Spelling& s : SpellingsOf(static_cast<ASUns8>(text[0]))) {
        if (s.length != length)
            continue;
        std::size_t i = 1;
        while (i < length && s.text[i] == text[i])
            ++i;
        if (i == length)
            return &s;
    }
    return nullptr;
}

const ContentToken kNoToken{};

}  // namespace

// The private heap of operand values: blocks handed out from large chunks
// and dropped together.
class CVqContentParser::Arena {
public:
    void* Alloc(std::size_t size)
    {
        size = (size + 15) & ~static_cast<std::size_t>(15);
        while (current_ < chunks_.size() && used_ + size > chunks_[current_].size) {
            ++current_;
            used_ = 0;
        }
        if (current_ == chunks_.size()) {
            const std::size_t chunkSize = size > kChunk ? size : kChunk;
            std::unique_ptr<unsigned char[]> chunk(new (std::nothrow) unsigned char[chunkSize]);
            if (!chunk)
                return nullptr;
            chunks_.push_back(Chunk{std::move(chunk), chunkSize});
            used_ = 0;
        }
        void* block = chunks_[current_].bytes.get() + used_;
        used_ += size;
        return block;
    }

    // Nothing handed out is used any more: the chunks serve again, so a
    // long content reuses the same few instead of taking new memory for
    // every operand it reads.
    void Rewind()
    {
        current_ = 0;
        used_ = 0;
    }

private:
    static constexpr std::size_t kChunk = 64 * 1024;
    struct Chunk {
        std::unique_ptr<unsigned char[]> bytes;
        std::size_t size;
    };
    std::vector<Chunk> chunks_;
    std::size_t current_ = 0;
    std::size_t used_ = 0;
};

CVqContentParser::CVqContentParser() = default;

CVqContentParser::~CVqContentParser()
{
    // This class's own Close: a subclass's state is gone by now.
    CVqContentParser::Close();
}

ASBool CVqContentParser::Open(const CosObj* content, const CosObj* resources)
{
    top_ = 0;
    compatDepth_ = 0;
    skipped_ = 0;
    stopRequested_ = false;
    delivered_ = 0;
    tooLong_ = false;
    lexer_.reset();
    isArray_ = false;
    streamCount_ = streamIndex_ = 0;
    content_ = content ? *content : CosObj{};
    resources_ = resources ? *resources : CosObj{};
    maxBytes_ = kMaxContentBytes;
    bool opened = false;
    try {
        const ASInt64 fileLength = VqCosObjGetType(content_) != CosNull && content_.doc->GetXRef()
                                       ? content_.doc->GetXRef()->GetFileLength()
                                       : 0;
        if (fileLength > 0)
            maxBytes_ = std::clamp(std::min(fileLength, kMaxContentBytes) * kMaxExpansion, kMinContentBytes,
                                   kMaxContentBytes);
        switch (VqCosObjGetType(content_)) {
        case CosNull:
            opened = true;
            break;
        case CosArray:
            isArray_ = true;
            streamCount_ = VqCosArrayLength(content_);
            opened = streamCount_ == 0 || OpenStream(0);
            break;
        case CosStream:
            opened = OpenStream(0);
            break;
        default:
            break;
        }
    } catch (const CVqException&) {
        opened = false;
    }
    if (!opened) {
        VQ_REPORT("The content is invalid.", kVqErrInternalError, 0);
        return false;
    }
    if (arena_) {
        VQ_REPORT("Cannot create the parser heap.", kVqErrOutOfMemory, 0);
        return false;
    }
    try {
        arena_ = std::make_unique<Arena>();
        stack_.resize(64);
        buffer_.resize(kBufferSize);
        // The content is read a buffer at a time as the lexer asks for it;
        // the limits of names, numbers and strings are this parser's own.
        vq::syntax::LexOptions options;
        // A name reaching the buffer (its bytes and the 0) is cut.
        options.maxNameLength = kMaxNameLength - 1;
        options.maxNumberLength = kMaxNumberLength;
        options.maxStringLength = kMaxStringLength;
        lexer_ = std::make_unique<CVqContentLexer>(static_cast<vq::syntax::ByteSource&>(*this), options);
    } catch (const std::bad_alloc&) {
        VQ_REPORT("Cannot create contents buffers.", kVqErrOutOfMemory, 0);
        return false;
    }
    return true;
}

ASBool CVqContentParser::OpenStream(ASInt32 index)
{
    const CosObj stream = isArray_ ? VqCosArrayGet(content_, index) : content_;
    if (VqCosObjGetType(stream) != CosStream)
        return false;
    stream_ = VqCosStreamOpenStm(stream, 2);
    streamIndex_ = index;
    return stream_ != nullptr;
}

void CVqContentParser::CloseStream(bool* ok)
{
    if (!stream_)
        return;
    try {
        VqASStmClose(stream_);
    } catch (const CVqException&) {
        *ok = false;
    }
    stream_ = nullptr;
}

ASBool CVqContentParser::Close()
{
    bool ok = true;
    CloseStream(&ok);
    arena_.reset();
    lexer_.reset();
    top_ = 0;
    return ok;
}

std::string_view CVqContentParser::NextBlock()
{
    if (!stream_ || tooLong_)
        return {};
    ASInt32 size = 0;
    try {
        auto* into = reinterpret_cast<char*>(buffer_.data());
        while (size < kBufferSize) {
            const ASUns32 want = static_cast<ASUns32>(kBufferSize - size);
            // Data cut short end like a short read: the next stream of an
            // array goes on.
            const ASUns32 got = vq::core::ReadKeepingCut(into + size, want, stream_);
            size += static_cast<ASInt32>(got);
            if (got == want)
                break;
            // A short read: the next stream of an array goes on where this
            // one stopped, with nothing between them.
            bool ok = true;
            CloseStream(&ok);
            if (!ok || !isArray_ || streamIndex_ + 1 >= streamCount_ || !OpenStream(streamIndex_ + 1))
                break;
        }
    } catch (const CVqException&) {
        // A stream that cannot be read ends the content here.
        bool ok = true;
        CloseStream(&ok);
    }
    if (delivered_ + size > maxBytes_) {
        // Content past the bound is not lexed: the parse ends as too complex.
        tooLong_ = true;
        return {};
    }
    delivered_ += size;
    return {reinterpret_cast<const char*>(buffer_.data()), static_cast<std::size_t>(size)};
}

ASInt64 CVqContentParser::CurrentOffset() const { return lexer_ ? lexer_->Offset() : 0; }

ASBool CVqContentParser::ReadByte(ASUns8* byte)
{
    const int c = lexer_ ? lexer_->Get() : -1;
    if (c < 0)
        return false;
    if (byte)
        *byte = static_cast<ASUns8>(c);
    return true;
}

ASBool CVqContentParser::ReadTokenChar(ASUns8* byte)
{
    if (!ReadByte(byte))
        return false;
    if (CVqContentLexer::IsWhite(*byte))
        *byte = 0;
    return true;
}

// Operand stack.

ASBool CVqContentParser::Push(const ContentToken& token)
{
    if (top_ >= kMaxStack) {
        VQ_REPORT("Stack overflow.", kVqErrExceptionStackOverflow, 0);
        return false;
    }
    if (static_cast<std::size_t>(top_) >= stack_.size()) {
        try {
            stack_.resize(std::min<std::size_t>(stack_.size() * 2 + 64, kMaxStack));
        } catch (const std::bad_alloc&) {
            VQ_REPORT("Stack overflow.", kVqErrExceptionStackOverflow, 0);
            return false;
        }
    }
    stack_[static_cast<std::size_t>(top_++)] = token;
    return true;
}

ASBool CVqContentParser::Pop(ContentToken* token)
{
    if (top_ <= 0) {
        top_ = 0;
        VQ_REPORT("Token Stack Underflow.", kVqErrInternalError, 0);
        return false;
    }
    --top_;
    if (token)
        *token = stack_[static_cast<std::size_t>(top_)];
    return true;
}

ASBool CVqContentParser::PopOperand(ContentToken* token, ContentTokenType type)
{
    ContentToken popped;
    if (!Pop(&popped))
        return false;
    if (popped.type != type) {
        VQ_REPORT("Bad Operands For Token.", kVqErrInternalError, 0);
        return false;
    }
    if (token)
        *token = popped;
    return true;
}

ASBool CVqContentParser::PopString(const ContentStringToken** string)
{
    ContentToken token;
    if (!PopOperand(&token, kTokenString))
        return false;
    *string = token.string;
    return true;
}

ASBool CVqContentParser::PopNumber(ASFixed* number)
{
    ContentToken token;
    if (!PopOperand(&token, kTokenNumber))
        return false;
    if (number)
        *number = token.number;
    return true;
}

ASBool CVqContentParser::PopReal(double* number)
{
    ContentToken token;
    if (!PopOperand(&token, kTokenNumber))
        return false;
    *number = token.real;
    return true;
}

ASBool CVqContentParser::PopName(const char** name)
{
    ContentToken token;
    if (!PopOperand(&token, kTokenName))
        return false;
    *name = token.name;
    return true;
}

void CVqContentParser::SetStackTop(ASInt32 newTop)
{
    if (newTop >= 0 && newTop <= top_)
        top_ = newTop;
}

const ContentToken& CVqContentParser::GetToken(ASInt32 index) const
{
    if (index < 0 || index >= top_)
        return kNoToken;
    return stack_[static_cast<std::size_t>(index)];
}

char* CVqContentParser::ArenaCopy(const void* bytes, std::size_t length)
{
    auto* block = arena_ ? static_cast<char*>(arena_->Alloc(length + 1)) : nullptr;
    if (!block) {
        VQ_REPORT("Out Of Memory For Heap.", kVqErrOutOfMemory, 0);
        return nullptr;
    }
    if (length)
        std::memcpy(block, bytes, length);
    block[length] = 0;
    return block;
}

// Handlers.

ASBool CVqContentParser::CallHandler(Slot slot)
{
    using Handler = ASBool (CVqContentParser::*)();
    static constexpr Handler kHandlers[kSlotCount] = {
        nullptr, nullptr, &S::OpSaveGState, &S::OpRestoreGState, &S::OpConcatMatrix, &S::OpSetLineWidth,
        &S::OpSetLineCap, &S::OpSetLineJoin, &S::OpSetMiterLimit, &S::OpSetDash, &S::OpSetRenderingIntent,
        &S::OpSetFlatness, &S::OpSetExtGState, &S::OpBeginText, &S::OpEndText, &S::OpSetCharSpacing,
        &S::OpSetWordSpacing, &S::OpSetHorizontalScaling, &S::OpSetLeading, &S::OpSetFont,
        &S::OpSetTextRender, &S::OpSetTextRise, &S::OpMoveText, &S::OpMoveTextSetLeading,
        &S::OpSetTextMatrix, &S::OpNextLine, &S::OpShowText, &S::OpNextLineShowText,
        &S::OpSpacingNextLineShowText, &S::OpShowTextArray, &S::OpSetCharWidth, &S::OpSetCacheDevice,
        &S::OpSetStrokeColorSpace, &S::OpSetFillColorSpace, &S::OpSetStrokeColor, &S::OpSetStrokeColorN,
        &S::OpSetFillColor, &S::OpSetFillColorN, &S::OpSetStrokeGray, &S::OpSetFillGray,
        &S::OpSetStrokeRGB, &S::OpSetFillRGB, &S::OpSetStrokeCMYK, &S::OpSetFillCMYK, &S::OpPaintShading,
        &S::OpMoveTo, &S::OpLineTo, &S::OpCurveTo, &S::OpCurveToV, &S::OpCurveToY, &S::OpClosePath,
        &S::OpAppendRect, &S::OpStroke, &S::OpCloseStroke, &S::OpFill, &S::OpFillCompat, &S::OpFillEvenOdd,
        &S::OpFillStroke, &S::OpFillStrokeEvenOdd, &S::OpCloseFillStroke, &S::OpCloseFillStrokeEvenOdd,
        &S::OpEndPath, &S::OpClip, &S::OpClipEvenOdd, &S::OpMarkPoint, &S::OpMarkPointProps,
        &S::OpBeginMarked, &S::OpBeginMarkedProps, &S::OpEndMarked, &S::OpDoXObject, &S::OpBeginCompat,
        &S::OpEndCompat, &S::OpBeginImage, &S::OpImageData, &S::OpEndImage,
    };
    if (slot <= kClose || slot >= kSlotCount)
        return false;
    return (this->*kHandlers[slot])();
}

ASBool CVqContentParser::ReadInlineImageData(std::string* data)
{
    if (!lexer_ || !lexer_->InlineImageData(data)) {
        VQ_REPORT("Bad Token.", kVqErrInternalError, 0);
        return false;
    }
    return true;
}

ASBool CVqContentParser::OpImageData()
{
    ClearStack();
    if (!ReadInlineImageData(nullptr))
        return false;
    return ClearStack();
}

// Tokens.

bool CVqContentParser::PushMarker(ContentTokenType type)
{
    ContentToken token;
    token.type = type;
    if (!Push(token)) {
        VQ_REPORT("Bad Token.", kVqErrInternalError, 0);
        return false;
    }
    return true;
}

bool CVqContentParser::DictEnd()
{
    for (ASInt32 i = top_ - 1; i >= 0; --i) {
        if (stack_[static_cast<std::size_t>(i)].type != kTokenDictBegin)
            continue;
        // The entries go with the Dict entry that replaces them.
        const ASInt32 count = top_ - i - 1;
        const std::size_t bytes = sizeof(ContentTokenList) + static_cast<std::size_t>(count) * sizeof(ContentToken);
        auto* list = arena_ ? static_cast<ContentTokenList*>(arena_->Alloc(bytes)) : nullptr;
        if (!list) {
            VQ_REPORT("Out Of Memory For Heap.", kVqErrOutOfMemory, 0);
            return false;
        }
        list->count = count;
        auto* items = const_cast<ContentToken*>(list->Items());
        for (ASInt32 k = 0; k < count; ++k)
            new (&items[k]) ContentToken(stack_[static_cast<std::size_t>(i + 1 + k)]);
        top_ = i;
        ContentToken token;
        token.type = kTokenDict;
        token.dict = list;
        if (!Push(token)) {
            VQ_REPORT("Bad Token.", kVqErrInternalError, 0);
            return false;
        }
        return true;
    }
    return true;  // no << below: ignored
}

ASBool CVqContentParser::TokenToCosObj(CosDoc doc, const ContentToken* tokens, ASInt32 count, ASInt32* at,
                                       CosObj* out, ASInt32 depth)
{
    constexpr ASInt32 kMaxDepth = 32;
    if (*at >= count || depth > kMaxDepth) {
        VQ_REPORT("Bad Operands For Token.", kVqErrInternalError, 0);
        return false;
    }
    const ContentToken& t = tokens[(*at)++];
    try {
        switch (t.type) {
        case kTokenNull:
            *out = VqCosNewNull();
            return true;
        case kTokenName:
            *out = VqCosNewNameFromBytes(doc, false, t.name, static_cast<ASInt32>(std::strlen(t.name)));
            return true;
        case kTokenNumber:
            *out = (t.number & 0xFFFF) == 0 ? VqCosNewInteger(doc, false, t.number >> 16)
                                            : VqCosNewFixed(doc, false, t.number);
            return true;
        case kTokenString:
            *out = VqCosNewString(doc, false, reinterpret_cast<const char*>(t.string->Bytes()), t.string->length);
            return true;
        case kTokenBoolean:
            *out = VqCosNewBoolean(doc, false, t.boolean ? 1 : 0);
            return true;
        case kTokenArrayBegin: {
            const CosObj array = VqCosNewArray(doc, false, 0);
            ASInt32 length = 0;
            while (*at < count && tokens[*at].type != kTokenArrayEnd) {
                CosObj item;
                if (!TokenToCosObj(doc, tokens, count, at, &item, depth + 1))
                    return false;
                VqCosArrayInsert(array, length++, item);
            }
            if (*at >= count)
                break;  // no ArrayEnd
            ++*at;
            *out = array;
            return true;
        }
        case kTokenDict: {
            const CosObj dict = VqCosNewDict(doc, false, t.dict->count / 2);
            const ContentToken* items = t.dict->Items();
            ASInt32 k = 0;
            while (k + 1 < t.dict->count) {
                if (items[k].type != kTokenName)
                    break;
                const char* key = items[k++].name;
                CosObj value;
                if (!TokenToCosObj(doc, items, t.dict->count, &k, &value, depth + 1))
                    return false;
                VqCosDictPutByName(dict, key, static_cast<ASInt32>(std::strlen(key)), value);
            }
            if (k != t.dict->count)
                break;  // a key that is no name, or a key without value
            *out = dict;
            return true;
        }
        default:
            break;
        }
    } catch (const CVqException& e) {
        VQ_REPORT("Bad Operands For Token.", e.Code(), 0);
        return false;
    }
    VQ_REPORT("Bad Operands For Token.", kVqErrInternalError, 0);
    return false;
}

bool CVqContentParser::PushNumber(const Token& token)
{
    if (token.fault == TokenFault::kTooLong) {
        VQ_REPORT("Token Is Too Long For Buffer.", kVqErrInternalError, 0);
        return false;
    }
    // Magnitudes beyond ASFixed saturate.
    ContentToken pushed;
    pushed.type = kTokenNumber;
    pushed.number = ASDoubleToFixed(&token.number);
    // The real keeps a magnitude past that range: a scale into pixel units
    // and a placement in pixels (0.005 0 0 0.005 0 0 cm 50000 0 0 40000 0 0
    // cm) multiply to a matrix in range. Only a number that is not finite
    // takes the saturated value.
    pushed.real = std::isfinite(token.number) ? token.number : ASFixedToDouble(&pushed.number);
    return Push(pushed);
}

bool CVqContentParser::PushName(const Token& token)
{
    // A name cut at the limit is kept; the rest of it is read as the next token.
    if (token.fault == TokenFault::kTooLong)
        VQ_REPORT("Token Is Too Long For Buffer.", kVqErrInternalError, 0);
    ContentToken pushed;
    pushed.type = kTokenName;
    pushed.name = ArenaCopy(token.text.data(), token.text.size());
    // A name that cannot be stored is dropped; parsing goes on.
    return !pushed.name || Push(pushed);
}

bool CVqContentParser::PushString(const Token& token)
{
    switch (token.fault) {
    case TokenFault::kNone:
        break;
    case TokenFault::kTooLong:
        VQ_REPORT("String is larger than implementation limit.", kVqErrInternalError, 0);
        return false;
    default:
        VQ_REPORT("Bad String Token.", kVqErrInternalError, 0);
        return false;
    }
    const std::size_t length = token.text.size();
    auto* record = static_cast<ContentStringToken*>(
        arena_ ? arena_->Alloc(sizeof(ContentStringToken) + length + 12) : nullptr);
    if (!record) {
        VQ_REPORT("Out Of Memory For Heap.", kVqErrOutOfMemory, 0);
        return false;
    }
    std::memset(record, 0, sizeof(ContentStringToken) + length + 12);
    record->length = static_cast<ASInt32>(length);
    record->offset = CurrentOffset() - static_cast<ASInt64>(length) - 2;
    record->isHex = token.kind == TokenKind::kHexString ? 1 : 0;
    if (length)
        std::memcpy(record->Bytes(), token.text.data(), length);
    ContentToken pushed;
    pushed.type = kTokenString;
    pushed.string = record;
    if (!Push(pushed)) {
        VQ_REPORT("Bad Token.", kVqErrInternalError, 0);
        return false;
    }
    return true;
}

bool CVqContentParser::ReadOperator(std::string_view run, Slot* slot, std::size_t* used)
{
    *slot = kOpen;
    const ASUns8 first = static_cast<ASUns8>(run[0]);
    // Most runs spell one operator or keyword whole: taken letter by letter
    // they would come to the same.
    if (run.size() <= 3) {
        const Spelling* whole = SpelledExactly(run.data(), run.size());
        const OperatorEntry* op = whole ? whole->op : nullptr;
        if (op) {
            const int c = op->after == After::kWhite ? lexer_->Peek() : -1;
            if (c < 0 || c == '%' || CVqContentLexer::IsWhite(c)) {
                if (c >= 0 && c != '%')
                    lexer_->Get();
                *slot = op->slot;
                *used = run.size();
                return true;
            }
        }
    }
    char text[8] = {static_cast<char>(first)};
    std::size_t length = 1;
    for (;;) {
        const Lookup found = LookUp(text, length);
        if (found.exact && found.exact->keyword) {
            ContentToken token;
            token.type = found.exact->keyword->type;
            token.boolean = found.exact->keyword->value;
            *used = length;
            if (!Push(token)) {
                VQ_REPORT("Bad Token.", kVqErrInternalError, 0);
                return false;
            }
            return true;
        }
        const OperatorEntry* op = found.exact ? found.exact->op : nullptr;
        if (op && op->after == After::kNone && !found.extends) {
            *slot = op->slot;
            *used = length;
            return true;
        }
        // The byte after the letters so far: the run's next one, or the
        // white space or delimiter that ended the run (-1 at the end).
        const bool inRun = length < run.size();
        const int c = inRun ? static_cast<ASUns8>(run[length]) : lexer_->Peek();
        if (c >= 0 && found.extends && length + 1 < sizeof text) {
            text[length] = static_cast<char>(c);
            const Lookup longer = LookUp(text, length + 1);
            if (longer.exact || longer.extends) {
                ++length;
                continue;
            }
        }
        // From here that byte is read with the letters.
        *used = inRun ? length + 1 : length;
        if (!inRun && c >= 0 && c != '%')
            lexer_->Get();
        // The end of the content counts as white space, and so does a
        // comment, as the syntax has it.
        if (op && (c < 0 || c == '%' || CVqContentLexer::IsWhite(c))) {
            *slot = op->slot;
            return true;
        }
        // A few spellings that lead nowhere are read and ignored.
        if ((length == 1 && (first == 'r' || first == 'R' || first == 't')) ||
            (length == 2 && text[0] == 'S' && text[1] == 'C'))
            return true;
        if (compatDepth_ == 0)
            return false;
        // Compatibility sections exist so that readers skip what they do
        // not know: the unknown operator goes with its operands.
        *used = run.size();
        return ClearStack();
    }
}

namespace {

// Whether an array begun on the parser's stack is still open.
bool InOpenArray(const CVqContentParser& parser)
{
    int closed = 0;
    for (ASInt32 i = parser.GetStackTop() - 1; i >= 0; --i) {
        const ContentTokenType type = parser.GetTokenType(i);
        if (type == kTokenArrayEnd)
            ++closed;
        else if (type == kTokenArrayBegin && closed-- == 0)
            return true;
    }
    return false;
}

}  // namespace

bool CVqContentParser::Keyword(std::string_view run)
{
    // What is no operand inside an array (a number in exponent form in a
    // TJ array) is one bad element: readers drop it and keep the rest of
    // the array, where failing the keyword would lose the whole operator.
    const ASUns8 first = static_cast<ASUns8>(run[0]);
    if (!(first == '\'' || first == '"' || (first <= 'y' && IsLetter(first)))) {
        // Inside BX ... EX an unknown operator is skipped with its operands.
        return (skipFailures_ && InOpenArray(*this)) || (compatDepth_ > 0 && ClearStack());
    }
    Slot slot = kOpen;
    std::size_t used = run.size();
    if (!ReadOperator(run, &slot, &used))
        return skipFailures_ && InOpenArray(*this);
    // The letters after the operator are read again as tokens of their own
    // (hS is h, then S), before the handler reads on (inline image data).
    if (used < run.size())
        lexer_->Unread(run.substr(used));
    return Dispatch(slot);
}

bool CVqContentParser::Dispatch(Slot slot)
{
    if (slot != kOpen)
        ++operators_;
    switch (slot) {
    case kOpen:
        return true;  // a keyword, or a spelling that is ignored
    case kBeginCompat:
        if (compatDepth_ < kMaxStack)
            ++compatDepth_;
        return true;
    case kEndCompat:
        if (compatDepth_ > 0)
            --compatDepth_;
        return CallHandler(kEndCompat);
    case kBeginImage:
        return PushMarker(kTokenInlineImageBegin);
    case kNextLineShowText:
    case kSpacingNextLineShowText: {
        // aw ac string " sets the word and character spacing first; both
        // then move to the next line and show the string.
        ContentToken string;
        if (!PopOperand(&string, kTokenString))
            return false;
        if (slot == kSpacingNextLineShowText && !(CallHandler(kSetCharSpacing) && CallHandler(kSetWordSpacing)))
            return false;
        CallHandler(kNextLine);
        ClearStack();
        Push(string);
        return CallHandler(kShowText);
    }
    case kShowTextArray:
        if (!CallHandler(kShowTextArray))
            return false;
        return ClearStack();
    default:
        if (!CallHandler(slot))
            return false;
        return !clearAfterOperator_ || ClearStack();
    }
}

ASBool CVqContentParser::Parse()
{
    if (!lexer_)
        return true;
    Token token;
    operators_ = 0;
    const auto tooComplex = [] {
        VQ_REPORT("The content is too complex.", kVqErrTooComplex, 0);
        return false;
    };
    while (lexer_->Next(token)) {
        if (operators_ > kMaxOperators || tooLong_)
            return tooComplex();
        bool ok = true;
        switch (token.kind) {
        case TokenKind::kNumber:
            ok = PushNumber(token);
            break;
        case TokenKind::kName:
            ok = PushName(token);
            break;
        case TokenKind::kString:
        case TokenKind::kHexString:
            ok = PushString(token);
            break;
        case TokenKind::kArrayBegin:
            ok = PushMarker(kTokenArrayBegin);
            break;
        case TokenKind::kArrayEnd:
            ok = PushMarker(kTokenArrayEnd);
            break;
        case TokenKind::kDictBegin:
            ok = PushMarker(kTokenDictBegin);
            break;
        case TokenKind::kDictEnd:
            ok = DictEnd();
            break;
        case TokenKind::kKeyword:
            ok = Keyword(token.text);
            break;
        case TokenKind::kStray:
            // A lone > always ends the parse; ), { and } are skipped inside
            // BX ... EX like any unknown operator.
            ok = token.text != ">" && compatDepth_ > 0 && ClearStack();
            break;
        case TokenKind::kEnd:
            break;
        }
        if (!ok) {
            if (!skipFailures_ || stopRequested_)
                return false;
            // Past this many, what is read is no content, and reporting
            // every operator of it would take long.
            if (++skipped_ > kMaxSkipped) {
                VQ_REPORT("The content is too damaged.", kVqErrTooComplex, 0);
                return false;
            }
            ClearStack();
        }
        // Operands live in the arena until the stack lets them go.
        if (top_ == 0 && arena_)
            arena_->Rewind();
    }
    return tooLong_ ? tooComplex() : true;
}
