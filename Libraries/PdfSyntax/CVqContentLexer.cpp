/*
 * Cuts a PDF content stream into tokens, reading through a window of bytes that is either one
 * whole buffer or the current block of a source. Next skips white space and comments, picks a
 * reader by the token's first byte, and hands the text_ that reader gathered to the token.
 * Malformed or overlong input sets a fault on the token, and reading goes on from where the reader
 * stopped. Unread puts bytes back in front of the window. InlineImageData bypasses the tokens, so
 * it has to be called while the input still stands right before the image's bytes.
 */
#include "Libraries/PdfSyntax/CVqContentLexer.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace vq::syntax {

namespace {

// Separate bits, so that a table entry is tested with &; 0 marks a byte that is neither.
constexpr std::uint8_t kW = 1;  // white space
constexpr std::uint8_t kD = 2;  // delimiter

// Takes what Peek gives, so the -1 of the end of input is no digit either and comes back as -1.
int HexValue(int c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool IsDigit(int c) { return c >= '0' && c <= '9'; }
bool IsNumberByte(int c) { return IsDigit(c) || c == '.' || c == '-' || c == '+'; }
bool IsOctal(int c) { return c >= '0' && c <= '7'; }

}  // namespace

// clang-format off
const std::uint8_t CVqContentLexer::kClass[256] = {
    kW, 0,  0,  0,  0,  0,  0,  0,  0,  kW, kW, 0,  kW, kW, 0,  0,   // NUL, tab, LF, FF, CR
    0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,
    kW, 0,  0,  0,  0,  kD, 0,  0,  kD, kD, 0,  0,  0,  0,  0,  kD,  // space % ( ) /
    0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  kD, 0,  kD, 0,   // < >
    0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,
    0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  kD, 0,  kD, 0,  0,   // [ ]
    0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,
    0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  kD, 0,  kD, 0,  0,   // { }
};
// clang-format on

CVqContentLexer::CVqContentLexer(std::string_view bytes, const LexOptions& options) : options_(options)
{
    // The whole buffer is the window and there is no source, so Refill reports the end once it is
    // used up. Only pointers are kept: the bytes must outlive the lexer.
    p_ = windowStart_ = reinterpret_cast<const unsigned char*>(bytes.data());
    end_ = p_ + bytes.size();
}

CVqContentLexer::CVqContentLexer(ByteSource& source, const LexOptions& options) : options_(options), source_(&source)
{
}

// Moves on to the next window once the current one is used up. True means that p_ stands at a
// readable byte, false that the input is over.
bool CVqContentLexer::Refill()
{
    for (;;) {
        if (inUnread_) {
            // The bytes handed back are read; the window they came from goes on.
            inUnread_ = false;
            p_ = savedP_;
            end_ = savedEnd_;
            windowStart_ = savedStart_;
            windowOffset_ = savedOffset_;
            // The saved window may have been read to its end before the bytes were handed back;
            // the loop then goes on to the source.
            if (p_ < end_)
                return true;
            continue;
        }
        if (!source_)
            return false;
        const std::string_view block = source_->NextBlock();
        if (block.empty()) {
            // An empty block ends the input for good: without source_, later calls do not ask
            // again.
            source_ = nullptr;
            return false;
        }
        // The finished window counts by its full length, and before the pointers move: after
        // blocks of 100 and 50 bytes the third begins at 150.
        windowOffset_ += end_ - windowStart_;
        p_ = windowStart_ = reinterpret_cast<const unsigned char*>(block.data());
        end_ = p_ + block.size();
        return true;
    }
}

void CVqContentLexer::Unread(std::string_view bytes)
{
    if (bytes.empty())
        return;
    // The offset steps back by what is handed back, so 5 bytes returned at offset 120 are read
    // again from 115.
    const std::int64_t offset = Offset() - static_cast<std::int64_t>(bytes.size());
    if (inUnread_) {
        // Bytes handed back earlier are still being read: the new ones go before their rest. The
        // saved window is left alone, as saving now would replace it with this temporary one. The
        // string is complete before it replaces unread_, which p_ points into.
        unread_ = std::string(bytes) + std::string(reinterpret_cast<const char*>(p_), end_ - p_);
    } else {
        savedP_ = p_;
        savedEnd_ = end_;
        savedStart_ = windowStart_;
        savedOffset_ = windowOffset_;
        unread_.assign(bytes);
        inUnread_ = true;
    }
    p_ = windowStart_ = reinterpret_cast<const unsigned char*>(unread_.data());
    end_ = p_ + unread_.size();
    windowOffset_ = offset;
}

void CVqContentLexer::SkipWhiteAndComments()
{
    for (;;) {
        const int c = Peek();
        if (c < 0)
            return;
        if (kClass[c] & kW) {
            ++p_;
        } else if (c == '%') {
            ++p_;
            // Stops before the line end, which the outer loop then skips as white space.
            for (int d = Peek(); d >= 0 && d != '\r' && d != '\n'; d = Peek())
                ++p_;
        } else {
            return;
        }
    }
}

bool CVqContentLexer::Next(Token& token)
{
    // Skipping comes first so that the offset is that of the token's own first byte. At the end of
    // input the token is left blank but for its offset.
    SkipWhiteAndComments();
    token = Token{};
    token.offset = Offset();
    text_.clear();
    const int c = Get();
    switch (c) {
    case -1:
        return false;
    case '/':
        ReadName(token);
        break;
    case '(':
        ReadLiteral(token);
        break;
    case '<':
        if (Peek() == '<') {
            Get();
            token.kind = TokenKind::kDictBegin;
        } else {
            ReadHex(token);
        }
        break;
    case '>':
        if (Peek() == '>') {
            Get();
            token.kind = TokenKind::kDictEnd;
        } else {
            token.kind = TokenKind::kStray;
            text_ = ">";
        }
        break;
    case '[':
        token.kind = TokenKind::kArrayBegin;
        break;
    case ']':
        token.kind = TokenKind::kArrayEnd;
        break;
    case ')':
    case '{':
    case '}':
        token.kind = TokenKind::kStray;
        text_.push_back(static_cast<char>(c));
        break;
    default:
        // The first byte is already taken and belongs to the text, so it is stored before the
        // reader goes on.
        text_.push_back(static_cast<char>(c));
        if (IsNumberByte(c))
            ReadNumber(token);
        else
            ReadKeyword(token);
        break;
    }
    token.text = text_;
    return true;
}

// Takes every digit, point and sign that follows, so 1-2 is one token, while 12abc gives the
// number 12 and then the keyword abc. A run over the limit is cut there, and its rest comes as the
// next token.
void CVqContentLexer::ReadNumber(Token& token)
{
    token.kind = TokenKind::kNumber;
    for (int c = Peek(); IsNumberByte(c); c = Peek()) {
        if (text_.size() >= options_.maxNumberLength) {
            token.fault = TokenFault::kTooLong;
            break;
        }
        text_.push_back(static_cast<char>(c));
        ++p_;
    }
    token.number = NumberValue(text_);
}

// The first of several signs decides and the others are skipped: --5 is -5 and +-5 is 5. The value
// ends at the first byte that does not fit, so 1-2 is 1; without a digit it is 0.
double CVqContentLexer::NumberValue(std::string_view text)
{
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        while (i < text.size() && (text[i] == '-' || text[i] == '+'))
            ++i;
    }
    std::size_t end = i;
    bool digits = false;
    bool significant = false;
    while (end < text.size() && IsDigit(text[end])) {
        digits = true;
        significant = significant || text[end] != '0';
        ++end;
    }
    if (end < text.size() && text[end] == '.') {
        ++end;
        while (end < text.size() && IsDigit(text[end])) {
            digits = true;
            ++end;
        }
    }
    if (!digits)
        return 0;
    double value = 0;
    const auto [ptr, ec] = std::from_chars(text.data() + i, text.data() + end, value, std::chars_format::fixed);
    // from_chars leaves value alone when out of range, for too large and too small alike. A digit
    // other than 0 before the point tells them apart: the first becomes infinity, the second 0.
    if (ec == std::errc::result_out_of_range)
        value = significant ? HUGE_VAL : 0;
    else if (ec != std::errc())
        value = 0;
    return negative ? -value : value;
}

// Decodes # and two hexadecimal digits to one byte, so A#42C reads ABC. Other uses of # stay as
// written. At the length limit the name ends with a fault, and the rest is left for the next
// token.
void CVqContentLexer::ReadName(Token& token)
{
    token.kind = TokenKind::kName;
    for (int c = Peek(); IsRegular(c); c = Peek()) {
        if (text_.size() >= options_.maxNameLength) {
            token.fault = TokenFault::kTooLong;
            return;
        }
        ++p_;
        if (c == '#') {
            const int first = Peek();
            if (HexValue(first) >= 0) {
                Get();
                const int second = Peek();
                if (HexValue(second) >= 0) {
                    Get();
                    const int byte = HexValue(first) * 16 + HexValue(second);
                    // A zero byte is not put into the name; its escape stays as the three
                    // characters #00.
                    if (byte)
                        text_.push_back(static_cast<char>(byte));
                    else
                        text_ += "#00";
                    continue;
                }
                // # and one digit stand for themselves.
                text_.push_back('#');
                text_.push_back(static_cast<char>(first));
                continue;
            }
        }
        text_.push_back(static_cast<char>(c));
    }
}

// Keeps inner parentheses as part of the string while depth counts them; the one that brings it to
// 0 ends the string. An escaped parenthesis goes straight to put and is not counted.
void CVqContentLexer::ReadLiteral(Token& token)
{
    token.kind = TokenKind::kString;
    auto put = [&](int byte) {
        // Bytes over the limit are dropped but still read, so that the next token begins after the
        // string's end.
        if (text_.size() < options_.maxStringLength)
            text_.push_back(static_cast<char>(byte));
        else
            token.fault = TokenFault::kTooLong;
    };
    int depth = 1;
    for (;;) {
        int c = Get();
        if (c < 0) {
            token.fault = TokenFault::kUnterminated;
            return;
        }
        if (c == '(') {
            ++depth;
        } else if (c == ')') {
            if (--depth == 0)
                return;
        } else if (c == '\r') {
            // A bare CR and a CR LF pair both go into the string as one LF.
            if (Peek() == '\n')
                Get();
            c = '\n';
        } else if (c == '\\') {
            c = Get();
            switch (c) {
            case -1:
                token.fault = TokenFault::kUnterminated;
                return;
            case 'n': c = '\n'; break;
            case 'r': c = '\r'; break;
            case 't': c = '\t'; break;
            case 'b': c = '\b'; break;
            case 'f': c = '\f'; break;
            // A backslash before a line end joins the lines: neither is stored, and CR LF counts
            // as one line end.
            case '\r':
                if (Peek() == '\n')
                    Get();
                continue;
            case '\n':
                continue;
            default:
                if (IsOctal(c)) {
                    // At most three octal digits are taken, so \0053 is byte 5 and the character
                    // 3. Only the low eight bits count: \777 is 511 and gives 255.
                    int value = c - '0';
                    for (int i = 0; i < 2 && IsOctal(Peek()); ++i)
                        value = value * 8 + (Get() - '0');
                    c = value & 0xFF;
                }
                break;  // any other byte stands for itself
            }
        }
        put(c);
    }
}

// Pairs digits into bytes, with high holding the first of a pair or -1. White space may stand
// anywhere, even inside a pair.
void CVqContentLexer::ReadHex(Token& token)
{
    token.kind = TokenKind::kHexString;
    auto put = [&](int byte) {
        if (text_.size() < options_.maxStringLength)
            text_.push_back(static_cast<char>(byte));
        else
            token.fault = TokenFault::kTooLong;
    };
    int high = -1;
    for (;;) {
        const int c = Get();
        if (c < 0) {
            token.fault = TokenFault::kUnterminated;
            break;
        }
        if (c == '>')
            break;
        if (kClass[c] & kW)
            continue;
        const int v = HexValue(c);
        if (v < 0) {
            // The bad byte is skipped and the pair goes on after it; a fault set earlier is kept.
            if (token.fault == TokenFault::kNone)
                token.fault = TokenFault::kBadHexDigit;
            continue;
        }
        if (high < 0) {
            high = v;
        } else {
            put(high * 16 + v);
            high = -1;
        }
    }
    // A last digit without a partner is read as if 0 followed: 901FA gives 90, 1F and A0.
    if (high >= 0)
        put(high * 16);
}

// Digits do not end a keyword once it has begun, so d0 is one token.
void CVqContentLexer::ReadKeyword(Token& token)
{
    token.kind = TokenKind::kKeyword;
    for (int c = Peek(); IsRegular(c); c = Peek()) {
        text_.push_back(static_cast<char>(c));
        ++p_;
    }
}

// Gathers raw bytes up to the closing EI and leaves the input after it. False when the input ends
// first; data then holds all that was read. With a null data the image is only skipped.
bool CVqContentLexer::InlineImageData(std::string* data)
{
    std::string scratch;
    std::string& out = data ? *data : scratch;
    out.clear();
    // One white space byte parts the keyword from the data; a second one already belongs to the
    // image.
    if (IsWhite(Peek()))
        Get();
    for (;;) {
        const int c = Get();
        if (c < 0)
            return false;
        out.push_back(static_cast<char>(c));
        const std::size_t n = out.size();
        // EI counts only after white space, or at the very start for an empty image, and before
        // white space or the end of input, so the letters inside longer runs do not end the data.
        if (c != 'I' || n < 2 || out[n - 2] != 'E' || (n > 2 && !IsWhite(static_cast<unsigned char>(out[n - 3]))))
            continue;
        const int next = Peek();
        if (next >= 0 && !IsWhite(next))
            continue;
        if (next >= 0)
            Get();
        out.resize(n - 2);
        // The line end before EI is no image data: ab, CR, LF, EI gives ab. Only one is removed,
        // as earlier ones may be image bytes.
        if (out.size() >= 2 && out.compare(out.size() - 2, 2, "\r\n") == 0)
            out.resize(out.size() - 2);
        else if (!out.empty() && IsWhite(static_cast<unsigned char>(out.back())))
            out.pop_back();
        return true;
    }
}

}  // namespace vq::syntax
