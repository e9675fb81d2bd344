#pragma once
// Reads the content of a page or form (one stream, or an array of streams
// read as one byte sequence), cuts it into tokens with the lexer the core
// shares with the renderer, keeps operands on a typed stack and calls one
// virtual handler per recognised operator. The handlers here only empty the
// stack: subclasses give the operators their meaning and read the operands
// through the protected interface.
//
// What this parser decides beyond the lexer: names keep at most 399 bytes (a 400-byte buffer with its 0),
// numbers 400 characters and strings 0x3FFFE bytes; numbers become ASFixed,
// saturated; operators are taken letter by letter from a run of letters
// (hS is h, then S; a one-letter operator marked "white after" needs white
// space after it), and a token that is malformed, or an operator the table
// lacks outside BX ... EX, ends the parse.
//
// Operand values (names, strings) live in a private arena that Close drops as
// a whole; they are valid until then, also after they have been popped.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "syntax/CVqContentLexer.h"
#include "core/hft/VqTypes.h"

enum ContentTokenType : ASInt32 {
    kTokenNull = 1,
    kTokenName = 2,
    kTokenNumber = 3,
    kTokenString = 4,
    kTokenArrayBegin = 5,
    kTokenArrayEnd = 6,
    kTokenDictBegin = 7,
    kTokenDict = 8,  // a whole dictionary: its entries, see ContentTokenList
    kTokenBoolean = 9,
    kTokenInlineImageBegin = 10,
};

// The value of a String entry: the decoded bytes follow the record and end
// with a 0 byte.
struct ContentStringToken {
    ASInt32 length;
    // The offset of the opening delimiter in the whole content, for a string
    // without escapes (the closing offset minus length minus 2 in general).
    ASInt64 offset;
    ASUns16 isHex;

    const ASUns8* Bytes() const { return reinterpret_cast<const ASUns8*>(this + 1); }
    ASUns8* Bytes() { return reinterpret_cast<ASUns8*>(this + 1); }
};

struct ContentToken;

// The entries of a dictionary, keys and values in turn, as the stack held
// them (arrays as their elements between markers); they follow the record.
struct alignas(8) ContentTokenList {
    ASInt32 count;
    const ContentToken* Items() const;
};

// One operand stack entry. Names are the characters without the solidus,
// ending in a 0 byte. Numbers are saturated to the ASFixed range; `real`
// keeps a number as written, so that matrices multiplied together (0.1
// then 10) come back to the value the content meant.
struct ContentToken {
    ASInt32 type = 0;
    union {
        ASFixed number;
        const char* name;
        const ContentStringToken* string;
        const ContentTokenList* dict;
        ASInt32 boolean;
    };
    double real = 0;
    ContentToken() : string(nullptr) {}
};

inline const ContentToken* ContentTokenList::Items() const
{
    return reinterpret_cast<const ContentToken*>(this + 1);
}

class CVqContentParser : private vq::syntax::ByteSource {
public:
    static constexpr ASInt32 kMaxStack = 8000;
    static constexpr ASInt32 kMaxStringLength = 0x3FFFE;
    // A name keeps as many bytes as the object parser keeps of one (0xFFFF
    // and the 0), so every resource a dictionary names can be used by name.
    static constexpr ASInt32 kMaxNameLength = 0x10000;
    static constexpr ASInt32 kMaxNumberLength = 400;
    static constexpr ASInt32 kBufferSize = 16000;
    // Operators skipped (see skipFailures_) before the parse fails.
    static constexpr ASInt32 kMaxSkipped = 10000;
    // The work one parse may do, as the renderer bounds a drawing: past
    // either, the content is refused as too complex (a Flate bomb of tiny
    // operators would otherwise build an element tree for hours).
    static constexpr ASInt64 kMaxOperators = 20'000'000;
    static constexpr ASInt64 kMaxContentBytes = 256 << 20;
    // Content read from a file is further bound by the file's length: one
    // Flate stream expands at most about 1032 times, so more than this many
    // decoded bytes per byte of the file are filters stacked or one stream
    // drawn over and over, a bomb. Never below kMinContentBytes, which
    // leaves room for content added to a small file in memory.
    static constexpr ASInt64 kMaxExpansion = 1100;
    static constexpr ASInt64 kMinContentBytes = 16 << 20;

    // Handler slots, in table order.
    enum Slot : ASInt32 {
        kOpen, kClose, kSaveGState, kRestoreGState, kConcatMatrix, kSetLineWidth, kSetLineCap,
        kSetLineJoin, kSetMiterLimit, kSetDash, kSetRenderingIntent, kSetFlatness, kSetExtGState,
        kBeginText, kEndText, kSetCharSpacing, kSetWordSpacing, kSetHorizontalScaling, kSetLeading,
        kSetFont, kSetTextRender, kSetTextRise, kMoveText, kMoveTextSetLeading, kSetTextMatrix,
        kNextLine, kShowText, kNextLineShowText, kSpacingNextLineShowText, kShowTextArray,
        kSetCharWidth, kSetCacheDevice, kSetStrokeColorSpace, kSetFillColorSpace, kSetStrokeColor,
        kSetStrokeColorN, kSetFillColor, kSetFillColorN, kSetStrokeGray, kSetFillGray, kSetStrokeRGB,
        kSetFillRGB, kSetStrokeCMYK, kSetFillCMYK, kPaintShading, kMoveTo, kLineTo, kCurveTo,
        kCurveToV, kCurveToY, kClosePath, kAppendRect, kStroke, kCloseStroke, kFill, kFillCompat,
        kFillEvenOdd, kFillStroke, kFillStrokeEvenOdd, kCloseFillStroke, kCloseFillStrokeEvenOdd,
        kEndPath, kClip, kClipEvenOdd, kMarkPoint, kMarkPointProps, kBeginMarked,
        kBeginMarkedProps, kEndMarked, kDoXObject, kBeginCompat, kEndCompat, kBeginImage,
        kImageData, kEndImage, kSlotCount
    };

    CVqContentParser();
    virtual ~CVqContentParser();
    CVqContentParser(const CVqContentParser&) = delete;
    CVqContentParser& operator=(const CVqContentParser&) = delete;

    // content: a stream, an array of streams or the null object (empty
    // content); both objects are borrowed and must outlive the parse.
    virtual ASBool Open(const CosObj* content, const CosObj* resources);
    virtual ASBool Close();
    // Runs the tokenizer over the whole content: true at its end, false when
    // a token or a handler failed.
    ASBool Parse();
    // Operators the last Parse dispatched (the work it did).
    ASInt64 OperatorCount() const { return operators_; }

    // Operator handlers: each takes its operands from the stack; false stops
    // Parse. The defaults empty the stack.
    virtual ASBool OpSaveGState() { return ClearStack(); }
    virtual ASBool OpRestoreGState() { return ClearStack(); }
    virtual ASBool OpConcatMatrix() { return ClearStack(); }
    virtual ASBool OpSetLineWidth() { return ClearStack(); }
    virtual ASBool OpSetLineCap() { return ClearStack(); }
    virtual ASBool OpSetLineJoin() { return ClearStack(); }
    virtual ASBool OpSetMiterLimit() { return ClearStack(); }
    virtual ASBool OpSetDash() { return ClearStack(); }
    virtual ASBool OpSetRenderingIntent() { return ClearStack(); }
    virtual ASBool OpSetFlatness() { return ClearStack(); }
    virtual ASBool OpSetExtGState() { return ClearStack(); }
    virtual ASBool OpBeginText() { return ClearStack(); }
    virtual ASBool OpEndText() { return true; }
    virtual ASBool OpSetCharSpacing() { return ClearStack(); }
    virtual ASBool OpSetWordSpacing() { return ClearStack(); }
    virtual ASBool OpSetHorizontalScaling() { return ClearStack(); }
    virtual ASBool OpSetLeading() { return ClearStack(); }
    virtual ASBool OpSetFont() { return ClearStack(); }
    virtual ASBool OpSetTextRender() { return ClearStack(); }
    virtual ASBool OpSetTextRise() { return ClearStack(); }
    virtual ASBool OpMoveText() { return ClearStack(); }
    virtual ASBool OpMoveTextSetLeading() { return ClearStack(); }
    virtual ASBool OpSetTextMatrix() { return ClearStack(); }
    virtual ASBool OpNextLine() { return ClearStack(); }
    virtual ASBool OpShowText() { return ClearStack(); }
    // ' and " are dispatched as their parts (spacing, next line, show), so
    // these two are not called by Parse.
    virtual ASBool OpNextLineShowText() { return true; }
    virtual ASBool OpSpacingNextLineShowText() { return true; }
    virtual ASBool OpShowTextArray() { return ClearStack(); }
    virtual ASBool OpSetCharWidth() { return ClearStack(); }
    virtual ASBool OpSetCacheDevice() { return ClearStack(); }
    virtual ASBool OpSetStrokeColorSpace() { return ClearStack(); }
    virtual ASBool OpSetFillColorSpace() { return ClearStack(); }
    virtual ASBool OpSetStrokeColor() { return ClearStack(); }
    virtual ASBool OpSetStrokeColorN() { return ClearStack(); }
    virtual ASBool OpSetFillColor() { return ClearStack(); }
    virtual ASBool OpSetFillColorN() { return ClearStack(); }
    virtual ASBool OpSetStrokeGray() { return ClearStack(); }
    virtual ASBool OpSetFillGray() { return ClearStack(); }
    virtual ASBool OpSetStrokeRGB() { return ClearStack(); }
    virtual ASBool OpSetFillRGB() { return ClearStack(); }
    virtual ASBool OpSetStrokeCMYK() { return ClearStack(); }
    virtual ASBool OpSetFillCMYK() { return ClearStack(); }
    virtual ASBool OpPaintShading() { return ClearStack(); }
    virtual ASBool OpMoveTo() { return ClearStack(); }
    virtual ASBool OpLineTo() { return ClearStack(); }
    virtual ASBool OpCurveTo() { return ClearStack(); }
    virtual ASBool OpCurveToV() { return ClearStack(); }
    virtual ASBool OpCurveToY() { return ClearStack(); }
    virtual ASBool OpClosePath() { return ClearStack(); }
    virtual ASBool OpAppendRect() { return ClearStack(); }
    virtual ASBool OpStroke() { return ClearStack(); }
    virtual ASBool OpCloseStroke() { return ClearStack(); }
    virtual ASBool OpFill() { return ClearStack(); }
    virtual ASBool OpFillCompat() { return ClearStack(); }
    virtual ASBool OpFillEvenOdd() { return ClearStack(); }
    virtual ASBool OpFillStroke() { return ClearStack(); }
    virtual ASBool OpFillStrokeEvenOdd() { return ClearStack(); }
    virtual ASBool OpCloseFillStroke() { return ClearStack(); }
    virtual ASBool OpCloseFillStrokeEvenOdd() { return ClearStack(); }
    virtual ASBool OpEndPath() { return ClearStack(); }
    virtual ASBool OpClip() { return ClearStack(); }
    virtual ASBool OpClipEvenOdd() { return ClearStack(); }
    virtual ASBool OpMarkPoint() { return ClearStack(); }
    virtual ASBool OpMarkPointProps() { return ClearStack(); }
    virtual ASBool OpBeginMarked() { return ClearStack(); }
    virtual ASBool OpBeginMarkedProps() { return ClearStack(); }
    virtual ASBool OpEndMarked() { return ClearStack(); }
    virtual ASBool OpDoXObject() { return ClearStack(); }
    virtual ASBool OpBeginCompat() { return ClearStack(); }
    virtual ASBool OpEndCompat() { return ClearStack(); }
    virtual ASBool OpBeginImage() { return true; }
    // Skips the image data (see ReadInlineImageData).
    virtual ASBool OpImageData();
    virtual ASBool OpEndImage() { return true; }

    // Calls the handler of a slot from kSaveGState to kEndImage.
    ASBool CallHandler(Slot slot);

    // Operand stack. Index 0 is the bottom.
    ASBool Push(const ContentToken& token);
    // False, reported, on an empty stack (top stays 0).
    ASBool Pop(ContentToken* token);
    // Pop, then the type must be `type`; else "Bad Operands For Token.".
    ASBool PopOperand(ContentToken* token, ContentTokenType type);
    ASBool PopString(const ContentStringToken** string);
    ASBool PopNumber(ASFixed* number);
    // The number as written, not rounded to ASFixed.
    ASBool PopReal(double* number);
    ASBool PopName(const char** name);
    ASBool ClearStack()
    {
        top_ = 0;
        return true;
    }
    // Drops the entries from index newTop up; a larger value is ignored.
    void SetStackTop(ASInt32 newTop);
    ASInt32 GetStackTop() const { return top_; }
    // The entry at index (0 to GetStackTop() - 1), or a token of type 0
    // outside the stack.
    const ContentToken& GetToken(ASInt32 index) const;
    ContentTokenType GetTokenType(ASInt32 index) const { return static_cast<ContentTokenType>(GetToken(index).type); }

    // Bytes of the content delivered so far.
    ASInt64 CurrentOffset() const;
    // The next raw byte; false at the end of the content.
    ASBool ReadByte(ASUns8* byte);
    // ReadByte with white space (NUL, tab, LF, FF, CR, space) delivered as 0.
    ASBool ReadTokenChar(ASUns8* byte);

    const CosObj& Content() const { return content_; }
    const CosObj& Resources() const { return resources_; }

protected:
    // Reads inline image data after ID: the white-space byte after ID, the
    // data, and EI (between white space) with the white-space byte after it.
    // `data`, when given, receives the bytes before EI, less the end of line
    // right before it. False, "Bad Token.", for content that ends first.
    ASBool ReadInlineImageData(std::string* data);
    // The Cos object of the operand that starts at tokens[*at] (an array
    // runs to its ArrayEnd), made direct in doc; *at moves past it. False,
    // reported, for a malformed or too deeply nested operand.
    static ASBool TokenToCosObj(CosDoc doc, const ContentToken* tokens, ASInt32 count, ASInt32* at, CosObj* out,
                                ASInt32 depth = 0);
    // When set, the stack is emptied after every operator whose handler
    // succeeded, so operands an operator leaves behind never reach the next.
    bool clearAfterOperator_ = false;
    // When set, an operator that cannot be read or whose handler fails is
    // skipped with its operands (and counted in skipped_), and the parse
    // goes on, unless a handler asked for the stop with RequestStop.
    bool skipFailures_ = false;
    ASInt32 skipped_ = 0;
    void RequestStop() { stopRequested_ = true; }
    bool StopRequested() const { return stopRequested_; }

    // A copy of bytes in the arena with a 0 byte after them; null, reported,
    // when it cannot be made.
    char* ArenaCopy(const void* bytes, std::size_t length);

private:
    class Arena;

    ASBool OpenStream(ASInt32 index);
    void CloseStream(bool* ok);
    // The next block of the content for the lexer: up to a buffer of bytes
    // read from the streams in turn; empty at the end or on failure.
    std::string_view NextBlock() override;
    bool Dispatch(Slot slot);
    bool PushNumber(const vq::syntax::Token& token);
    bool PushName(const vq::syntax::Token& token);
    bool PushString(const vq::syntax::Token& token);
    bool PushMarker(ContentTokenType type);
    bool DictEnd();
    // The operators a run of regular characters starts with: the first is
    // dispatched, the rest handed back to the lexer.
    bool Keyword(std::string_view run);
    // The operator or keyword at the start of run; *used receives the bytes
    // it took, slot the handler to call, or kOpen when there is none (a
    // keyword pushed its operand, or a spelling is ignored).
    bool ReadOperator(std::string_view run, Slot* slot, std::size_t* used);

    CosObj content_{};
    CosObj resources_{};
    std::unique_ptr<Arena> arena_;
    std::unique_ptr<vq::syntax::CVqContentLexer> lexer_;
    std::vector<ASUns8> buffer_;
    VqASStm stream_ = nullptr;
    ASInt32 streamCount_ = 0;
    bool isArray_ = false;
    ASInt32 streamIndex_ = 0;
    ASInt32 top_ = 0;
    std::vector<ContentToken> stack_;
    // Depth of BX ... EX sections: unknown operators inside are skipped.
    ASInt32 compatDepth_ = 0;
    bool stopRequested_ = false;
    ASInt64 operators_ = 0;
    // Bytes NextBlock handed to the lexer, and whether it stopped at the
    // bound.
    ASInt64 delivered_ = 0;
    ASInt64 maxBytes_ = kMaxContentBytes;  // the bound of delivered_ for this content
    bool tooLong_ = false;
};
