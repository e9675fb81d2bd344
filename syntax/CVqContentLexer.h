#pragma once
// The one reader of content bytes: cuts content streams, inline image data
// and CMaps into tokens for the core (editing, text extraction) and the
// renderer (drawing). It knows neither user's types. Where the users must
// differ, the difference is an option of theirs (LexOptions) or their own
// answer to a fault the token reports; the syntax itself is decided here,
// once, as the PDF syntax has it and as real files need:
//
// - White space is NUL, tab, line feed, form feed, carriage return and
//   space. A comment runs from % to the end of its line.
// - The delimiters ( ) < > [ ] { } / % end every token; every other byte is
//   a regular character.
// - A number starts with a digit, a sign or a point and runs over digits,
//   signs and points; the first other byte starts the next token, so 5m is
//   5 and m. Its value is that of the decimal number the characters begin
//   with. Of several signs before the digits only the first counts, as in
//   the readers files are made for (--5 is -5); a sign or a second point
//   after the digits ends the value (1-2 is 1). A number without digits is 0.
// - A name runs from / to white space or a delimiter; #xx stands for the
//   byte of two hexadecimal digits, but a # without two digits, and #00,
//   stand for themselves, so a name never holds a NUL.
// - A literal string keeps nested parentheses and reads the standard
//   escapes; a backslash before an end of line (CR, LF or CR LF) joins the
//   lines, and an end of line without one is a single LF.
// - A hexadecimal string passes over white space; an odd last digit is
//   followed by 0.
// - A keyword is a run of regular characters that does not start a number:
//   an operator, or true, false or null.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

namespace vq::syntax {

enum class TokenKind : std::uint8_t {
    kEnd,
    kNumber,
    kName,
    kString,
    kHexString,
    kArrayBegin,
    kArrayEnd,
    kDictBegin,
    kDictEnd,
    kKeyword,
    // A delimiter that begins no token: ) > { } (text holds it).
    kStray,
};

// What was wrong with a token; the user decides whether it stops there.
enum class TokenFault : std::uint8_t {
    kNone,
    // A string the content ended in.
    kUnterminated,
    // A byte of a hexadecimal string that is no digit (passed over).
    kBadHexDigit,
    // Longer than the user's limit (see LexOptions).
    kTooLong,
};

struct Token {
    TokenKind kind = TokenKind::kEnd;
    TokenFault fault = TokenFault::kNone;
    // Number: the value.
    double number = 0;
    // Name, string, keyword: the decoded bytes; number: its characters.
    // Valid until the next call of the lexer.
    std::string_view text;
    // Where the token's first byte stands in the content.
    std::int64_t offset = 0;
};

// The limits a user sets on what it keeps; none by default.
struct LexOptions {
    static constexpr std::size_t kNoLimit = std::numeric_limits<std::size_t>::max();
    // A name of this many bytes or more is cut at that length; the rest of
    // it is read as the next token.
    std::size_t maxNameLength = kNoLimit;
    // A number longer than this ends there; the rest is the next token.
    std::size_t maxNumberLength = kNoLimit;
    // A string keeps at most this many bytes and is read to its end.
    std::size_t maxStringLength = kNoLimit;
};

// Content that arrives in blocks (the streams of a page read in turn).
class ByteSource {
public:
    // The next block, empty at the end. It stays valid until the next call.
    virtual std::string_view NextBlock() = 0;

protected:
    ~ByteSource() = default;
};

class CVqContentLexer {
public:
    // Over bytes the caller keeps alive, or over a source.
    explicit CVqContentLexer(std::string_view bytes, const LexOptions& options = {});
    explicit CVqContentLexer(ByteSource& source, const LexOptions& options = {});
    CVqContentLexer(const CVqContentLexer&) = delete;
    CVqContentLexer& operator=(const CVqContentLexer&) = delete;

    // The next token; false, with kEnd, at the end of the content.
    bool Next(Token& token);

    // The next raw byte (0 to 255), or -1 at the end; Peek leaves it.
    int Get()
    {
        if (p_ == end_ && !Refill())
            return -1;
        return *p_++;
    }
    int Peek()
    {
        if (p_ == end_ && !Refill())
            return -1;
        return *p_;
    }

    // Hands bytes back to be read again before the rest: the part of a
    // keyword its user did not take.
    void Unread(std::string_view bytes);

    // After the keyword ID: the inline image's data. When the image's
    // dictionary gives its length (L, or the size of unfiltered samples) and
    // EI follows that many bytes, those bytes are the data, whatever they
    // hold and whatever stands before EI. Otherwise the data runs up to EI
    // standing between white space (or the data's start) and white space
    // (or the end of the content). The one white-space byte after ID, and
    // the end of line before EI, are not data; EI and the byte after it are
    // read. False, with everything to the end in data, when no EI ends it.
    bool InlineImageData(std::string* data);

    // Bytes delivered so far.
    std::int64_t Offset() const { return windowOffset_ + (p_ - windowStart_); }

    static bool IsWhite(int c) { return c >= 0 && (kClass[c] & kWhite) != 0; }
    static bool IsDelimiter(int c) { return c >= 0 && (kClass[c] & kDelimiter) != 0; }
    static bool IsRegular(int c) { return c >= 0 && (kClass[c] & (kWhite | kDelimiter)) == 0; }

    // The value of a number's characters, as the lexer reads them.
    static double NumberValue(std::string_view text);

private:
    enum : std::uint8_t { kWhite = 1, kDelimiter = 2, kNumberByte = 4 };
    static const std::uint8_t kClass[256];

    bool Refill();
    // The first byte from `from` on, within the block and at most `limit`
    // bytes on, that `keep` refuses.
    template <class Keep>
    const unsigned char* ScanWindow(const unsigned char* from, std::size_t limit, Keep keep) const;
    void SkipWhiteAndComments();
    void ReadNumber(Token& token);
    void ReadName(Token& token);
    // A string keeps its bytes up to the user's limit, then only notes that.
    void KeepStringByte(Token& token, int byte);
    void ReadLiteral(Token& token);
    void ReadHex(Token& token);
    void ReadKeyword(Token& token);
    bool NextToken(Token& token);
    // Follows the dictionary of an inline image from BI to ID.
    void NoteInlineDict(const Token& token);
    // The data's length the dictionary gives; -1 when it gives none.
    std::int64_t InlineDictLength() const;
    // Exactly `length` bytes followed by EI; false, with nothing taken, when
    // the content holds something else there.
    bool TakeInlineData(std::int64_t length, std::string& out);

    LexOptions options_;
    ByteSource* source_ = nullptr;
    const unsigned char* p_ = nullptr;
    const unsigned char* end_ = nullptr;
    const unsigned char* windowStart_ = nullptr;
    std::int64_t windowOffset_ = 0;
    // Bytes handed back, read before the window they were taken from.
    std::string unread_;
    bool inUnread_ = false;
    const unsigned char* savedP_ = nullptr;
    const unsigned char* savedEnd_ = nullptr;
    const unsigned char* savedStart_ = nullptr;
    std::int64_t savedOffset_ = 0;
    std::string text_;
    struct InlineDict {
        bool open = false;
        // Of arrays and dictionaries inside the value being read.
        int depth = 0;
        // The key whose value comes next; empty while a key is expected.
        std::string key;
        bool firstNameSeen = false;
        std::int64_t width = -1, height = -1, bits = -1, length = -1;
        int components = -1;
        bool mask = false, filtered = false;
    } inline_;
    std::int64_t inlineLength_ = -1;
};

}  // namespace vq::syntax
