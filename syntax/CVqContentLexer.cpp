/*
 * Splits PDF content stream bytes into tokens, from one piece of memory or from a source read
 * block by block, and takes out the raw data of inline images. The reading position moves through
 * a window: Refill replaces the window when it is used up, and Unread puts bytes back in front of
 * it. Between BI and ID, Next also notes the image's dictionary, from which the data's length is
 * worked out at ID. InlineImageData belongs right after that ID: it uses up the length, and
 * searches for EI when no length is known or the length does not fit.
 */
#include "syntax/CVqContentLexer.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <system_error>
#include <utility>

namespace vq::syntax {

namespace {

constexpr std::uint8_t kW = 1;  // white space
constexpr std::uint8_t kD = 2;  // delimiter
constexpr std::uint8_t kN = 4;  // digit, sign or point: a number's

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

bool IsOctal(int c) { return c >= '0' && c <= '7'; }

}  // namespace

// clang-format off
const std::uint8_t CVqContentLexer::kClass[256] = {
    kW, 0,  0,  0,  0,  0,  0,  0,  0,  kW, kW, 0,  kW, kW, 0,  0,   // NUL, tab, LF, FF, CR
    0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,
    kW, 0,  0,  0,  0,  kD, 0,  0,  kD, kD, 0,  kN, 0,  kN, kN, kD,  // space % ( ) + - . /
    kN, kN, kN, kN, kN, kN, kN, kN, kN, kN, 0,  0,  kD, 0,  kD, 0,   // 0-9 < >
    0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,
    0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  kD, 0,  kD, 0,  0,   // [ ]
    0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,
    0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  kD, 0,  kD, 0,  0,   // { }
};
// clang-format on

CVqContentLexer::CVqContentLexer(std::string_view bytes, const LexOptions& options) : options_(options)
{
    // The window points at the caller's bytes without copying them, so they must stay in place
    // while the lexer reads.
    p_ = windowStart_ = reinterpret_cast<const unsigned char*>(bytes.data());
    end_ = p_ + bytes.size();
}

CVqContentLexer::CVqContentLexer(ByteSource& source, const LexOptions& options) : options_(options), source_(&source)
{
}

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
            if (p_ < end_)
                return true;
            // The window returned to is used up as well, so the next round asks the source for a
            // block.
            continue;
        }
        if (!source_)
            return false;
        const std::string_view block = source_->NextBlock();
        if (block.empty()) {
            // An empty block means the end of the input; dropping the source keeps it from being
            // asked again.
            source_ = nullptr;
            return false;
        }
        // Done while the old window's bounds still stand: after a window of 4096 bytes at offset
        // 0, the next one starts at 4096.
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
    // Worked out before the window changes. At position 500, handing back 20 bytes makes reading
    // resume at 480. The bytes must be the ones read last, or the offsets no longer match.
    const std::int64_t offset = Offset() - static_cast<std::int64_t>(bytes.size());
    if (inUnread_) {
        // p_ points into unread_ here, so the joined text is built in full before it replaces the
        // old one. The saved window is left alone, as it is still the one to return to.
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
        while (p_ < end_ && (kClass[*p_] & kW))
            ++p_;
        if (p_ == end_) {
            if (!Refill())
                return;
            continue;
        }
        if (*p_ != '%')
            return;
        // Stops in front of the end of line, which the next round skips as white space.
        for (int d = Peek(); d >= 0 && d != '\r' && d != '\n'; d = Peek())
            ++p_;
    }
}

bool CVqContentLexer::Next(Token& token)
{
    if (!NextToken(token))
        return false;
    // BI has to get through while no dictionary is open, because it is what opens one.
    if (inline_.open || (token.kind == TokenKind::kKeyword && token.text == "BI"))
        NoteInlineDict(token);
    return true;
}

bool CVqContentLexer::NextToken(Token& token)
{
    SkipWhiteAndComments();
    token.kind = TokenKind::kEnd;
    token.fault = TokenFault::kNone;
    token.number = 0;
    token.text = {};
    // Taken after the white space and before the first byte is consumed, so it is where the token
    // itself starts.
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
        // The first byte is already consumed here, which is why ReadNumber and ReadKeyword take p_
        // - 1 as their start.
        if (kClass[c] & kN)
            ReadNumber(token);
        else
            ReadKeyword(token);
        return true;
    }
    if (token.text.empty())
        token.text = text_;
    return true;
}

template <class Keep>
const unsigned char* CVqContentLexer::ScanWindow(const unsigned char* from, std::size_t limit, Keep keep) const
{
    const unsigned char* q = from;
    // The lengths are compared first because from + limit may lie far beyond the window, above all
    // with kNoLimit.
    const unsigned char* stop = static_cast<std::size_t>(end_ - from) > limit ? from + limit : end_;
    while (q < stop && keep(*q))
        ++q;
    return q;
}

void CVqContentLexer::ReadNumber(Token& token)
{
    token.kind = TokenKind::kNumber;
    // Most numbers end inside the block they start in: read in place.
    const unsigned char* start = p_ - 1;
    // One less than the limit, as the first byte is consumed already. A scan that ends at the
    // window's end, or is cut by the limit inside a number, goes on in the loop below.
    const unsigned char* q = ScanWindow(p_, options_.maxNumberLength - 1, [](int c) { return (kClass[c] & kN) != 0; });
    if (q < end_ && !(kClass[*q] & kN)) {
        p_ = q;
        token.text = std::string_view(reinterpret_cast<const char*>(start), static_cast<std::size_t>(q - start));
        token.number = NumberValue(token.text);
        return;
    }
    // Copied before the first Peek, since reading past the window's end replaces the window that
    // start and q point into.
    text_.assign(reinterpret_cast<const char*>(start), static_cast<std::size_t>(q - start));
    p_ = q;
    for (int c = Peek(); c >= 0 && (kClass[c] & kN); c = Peek()) {
        // Bytes past the limit stay unread, and the next token starts with them.
        if (text_.size() >= options_.maxNumberLength) {
            token.fault = TokenFault::kTooLong;
            break;
        }
        text_.push_back(static_cast<char>(c));
        ++p_;
    }
    token.text = text_;
    token.number = NumberValue(text_);
}

double CVqContentLexer::NumberValue(std::string_view text)
{
    std::size_t i = 0;
    bool negative = false;
    // The first sign decides and the rest of the run is skipped: "--5" is -5 and "+-5" is 5.
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        while (i < text.size() && (text[i] == '-' || text[i] == '+'))
            ++i;
    }
    // Digits with at most one point; what follows them is not read.
    double value = 0;
    const char* first = text.data() + i;
    // from_chars ignores the locale, and with the fixed format it reads no exponent. "12-3" gives
    // 12, while a lone "." is an error and becomes 0 below.
    const auto [end, ec] = std::from_chars(first, text.data() + text.size(), value, std::chars_format::fixed);
    if (ec == std::errc::result_out_of_range) {
        // Too large for a double, or too small: which, from its first
        // significant digit.
        const char* p = first;
        while (p < end && *p == '0')
            ++p;
        // from_chars leaves value unchanged on a range error. A 1 followed by 400 digits stops the
        // skipping at the 1 and gives HUGE_VAL; "0.", hundreds of zeros and a 1 stops at the point
        // and gives 0.
        value = p < end && *p != '.' ? HUGE_VAL : 0;
    } else if (ec != std::errc()) {
        value = 0;
    }
    return negative ? -value : value;
}

void CVqContentLexer::ReadName(Token& token)
{
    token.kind = TokenKind::kName;
    // A name without # that ends inside its block is read in place.
    const unsigned char* q = ScanWindow(p_, options_.maxNameLength, [](int c) { return IsRegular(c) && c != '#'; });
    if (q < end_ && !IsRegular(*q)) {
        token.text = std::string_view(reinterpret_cast<const char*>(p_), static_cast<std::size_t>(q - p_));
        p_ = q;
        return;
    }
    text_.assign(reinterpret_cast<const char*>(p_), static_cast<std::size_t>(q - p_));
    p_ = q;
    for (int c = Peek(); IsRegular(c); c = Peek()) {
        if (text_.size() >= options_.maxNameLength) {
            token.fault = TokenFault::kTooLong;
            break;
        }
        ++p_;
        if (c == '#') {
            // Only looked at, not consumed: in "#G" the # is kept as it is and G is read in the
            // next round, as an ordinary byte.
            const int first = Peek();
            if (HexValue(first) >= 0) {
                Get();
                const int second = Peek();
                if (HexValue(second) >= 0) {
                    Get();
                    // "#42" becomes the one byte 0x42, "B". "#00" stays as its three characters,
                    // so no escape puts a NUL into a name.
                    const int byte = HexValue(first) * 16 + HexValue(second);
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
    token.text = text_;
}

void CVqContentLexer::KeepStringByte(Token& token, int byte)
{
    // Bytes past the limit are dropped, but the callers read on to the closing mark, so the next
    // token starts after the string and not inside it.
    if (text_.size() < options_.maxStringLength)
        text_.push_back(static_cast<char>(byte));
    else
        token.fault = TokenFault::kTooLong;
}

void CVqContentLexer::ReadLiteral(Token& token)
{
    token.kind = TokenKind::kString;
    // A string without nesting, escapes or ends of line that ends inside
    // its block is read in place.
    const unsigned char* q = ScanWindow(p_, options_.maxStringLength,
                                        [](int c) { return c != '(' && c != ')' && c != '\\' && c != '\r'; });
    // A scan cut by the limit or the window's end, or stopped by a byte that needs work, takes the
    // slower way below, with the bytes so far copied.
    if (q < end_ && *q == ')') {
        token.text = std::string_view(reinterpret_cast<const char*>(p_), static_cast<std::size_t>(q - p_));
        p_ = q + 1;
        return;
    }
    text_.assign(reinterpret_cast<const char*>(p_), static_cast<std::size_t>(q - p_));
    p_ = q;
    // The opening parenthesis is consumed already and counts as 1. Inner pairs are kept as text;
    // the one that brings the depth to 0 is not.
    int depth = 1;
    for (;;) {
        int c = Get();
        if (c < 0) {
            token.fault = TokenFault::kUnterminated;
            break;
        }
        if (c == '(') {
            ++depth;
        } else if (c == ')') {
            if (--depth == 0)
                break;
        } else if (c == '\r') {
            if (Peek() == '\n')
                Get();
            c = '\n';
        } else if (c == '\\') {
            // The escaped byte is never compared with the parentheses above, so "\(" is kept as
            // "(" without changing the depth.
            c = Get();
            if (c < 0) {
                token.fault = TokenFault::kUnterminated;
                break;
            }
            switch (c) {
            case 'n': c = '\n'; break;
            case 'r': c = '\r'; break;
            case 't': c = '\t'; break;
            case 'b': c = '\b'; break;
            case 'f': c = '\f'; break;
            case '\r':
                if (Peek() == '\n')
                    Get();
                // A backslash before an end of line adds nothing: this goes on with the outer
                // loop, past KeepStringByte. CR LF counts as one end of line.
                continue;
            case '\n':
                continue;
            default:
                if (IsOctal(c)) {
                    // Three digits at most: "\053" gives 43, a plus sign, and "\400" gives 256, of
                    // which the mask leaves 0.
                    int value = c - '0';
                    for (int i = 0; i < 2 && IsOctal(Peek()); ++i)
                        value = value * 8 + (Get() - '0');
                    c = value & 0xFF;
                }
                break;  // any other byte stands for itself
            }
        }
        KeepStringByte(token, c);
    }
    token.text = text_;
}

void CVqContentLexer::ReadHex(Token& token)
{
    token.kind = TokenKind::kHexString;
    // The first digit of a pair while it waits for its second; -1 when none is waiting.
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
            // A bad digit is skipped without breaking up a pair: <4x1> still gives 0x41. A fault
            // noted earlier is not replaced by this one.
            if (token.fault == TokenFault::kNone)
                token.fault = TokenFault::kBadHexDigit;
            continue;
        }
        if (high < 0) {
            high = v;
        } else {
            KeepStringByte(token, high * 16 + v);
            high = -1;
        }
    }
    // A last digit without a partner is the high half of its byte: <901FA> gives 90 1F A0.
    if (high >= 0)
        KeepStringByte(token, high * 16);
    token.text = text_;
}

void CVqContentLexer::ReadKeyword(Token& token)
{
    token.kind = TokenKind::kKeyword;
    const unsigned char* start = p_ - 1;
    const unsigned char* q = ScanWindow(p_, LexOptions::kNoLimit, [](int c) { return IsRegular(c); });
    // With no limit on the scan, stopping before the window's end means the keyword is complete.
    // At the end it may go on in the next block, so it is copied first.
    if (q < end_) {
        p_ = q;
        token.text = std::string_view(reinterpret_cast<const char*>(start), static_cast<std::size_t>(q - start));
        return;
    }
    text_.assign(reinterpret_cast<const char*>(start), static_cast<std::size_t>(q - start));
    p_ = q;
    for (int c = Peek(); IsRegular(c); c = Peek()) {
        text_.push_back(static_cast<char>(c));
        ++p_;
    }
    token.text = text_;
}

namespace {

// Samples per pixel of an inline image's colour space, by its name or its
// array's first name; -1 where the name alone does not tell (ICC, DeviceN,
// a space of the resources).
int ComponentsOf(std::string_view space)
{
    if (space == "G" || space == "DeviceGray" || space == "CalGray" || space == "I" || space == "Indexed" ||
        space == "Separation")
        return 1;
    if (space == "RGB" || space == "DeviceRGB" || space == "CalRGB" || space == "Lab")
        return 3;
    if (space == "CMYK" || space == "DeviceCMYK")
        return 4;
    return -1;
}

std::string_view LongKey(std::string_view key)
{
    static constexpr std::pair<std::string_view, std::string_view> kShort[] = {
        {"W", "Width"}, {"H", "Height"},     {"BPC", "BitsPerComponent"}, {"CS", "ColorSpace"},
        {"F", "Filter"}, {"IM", "ImageMask"}, {"L", "Length"},
    };
    // NoteInlineDict then compares long names only; a key that is not in the table passes through
    // as it is.
    for (const auto& [abbreviation, full] : kShort) {
        if (key == abbreviation)
            return full;
    }
    return key;
}

}  // namespace

void CVqContentLexer::NoteInlineDict(const Token& token)
{
    // An empty key means that a key is due, a set key that its value is due, and a depth above 0
    // that the value is an array or dictionary still open.
    InlineDict& d = inline_;
    if (token.kind == TokenKind::kKeyword && token.text == "BI") {
        // Everything is reset, so no entry of an earlier image can add to this one's length, even
        // when its dictionary was never closed by ID.
        d = InlineDict{};
        d.open = true;
        inlineLength_ = -1;
        return;
    }
    if (token.kind == TokenKind::kKeyword && token.text == "ID") {
        d.open = false;
        inlineLength_ = InlineDictLength();
        return;
    }
    const bool begins = token.kind == TokenKind::kArrayBegin || token.kind == TokenKind::kDictBegin;
    const bool ends = token.kind == TokenKind::kArrayEnd || token.kind == TokenKind::kDictEnd;
    if (d.depth > 0) {
        if (begins) {
            ++d.depth;
        } else if (ends) {
            // The outermost bracket ends the value, so the next name is read as a key again.
            if (--d.depth == 0)
                d.key.clear();
        } else if (d.depth == 1 && token.kind == TokenKind::kName && !d.firstNameSeen) {
            // [/I /RGB 3 <...>] or [/FlateDecode]: the first name says it.
            d.firstNameSeen = true;
            if (d.key == "ColorSpace")
                d.components = ComponentsOf(token.text);
            else if (d.key == "Filter")
                d.filtered = true;
        }
        return;
    }
    if (d.key.empty()) {
        if (token.kind == TokenKind::kName)
            d.key = LongKey(token.text);
        // Where a key is due, a token that is no name is passed over and the key stays empty.
        return;
    }
    if (begins) {
        d.depth = 1;
        d.firstNameSeen = false;
        return;
    }
    // The bounds are tested before the cast, so the number fits the integer. 8 gives 8; 8.5, a
    // negative number or a token that is no number gives -1.
    const auto whole = [&]() -> std::int64_t {
        return token.kind == TokenKind::kNumber && token.number >= 0 && token.number < 1e12 &&
                       token.number == std::floor(token.number)
                   ? static_cast<std::int64_t>(token.number)
                   : -1;
    };
    if (d.key == "Width")
        d.width = whole();
    else if (d.key == "Height")
        d.height = whole();
    else if (d.key == "BitsPerComponent")
        d.bits = whole();
    else if (d.key == "Length")
        d.length = whole();
    else if (d.key == "ImageMask")
        d.mask = token.kind == TokenKind::kKeyword && token.text == "true";
    else if (d.key == "ColorSpace")
        d.components = token.kind == TokenKind::kName ? ComponentsOf(token.text) : -1;
    else if (d.key == "Filter")
        d.filtered = token.kind == TokenKind::kName;
    // The value has been used, whether or not the key was one of these, so a key is due next.
    d.key.clear();
}

std::int64_t CVqContentLexer::InlineDictLength() const
{
    const InlineDict& d = inline_;
    // A stated length comes first, even for filtered data, whose size cannot be told from width
    // and height.
    if (d.length >= 0)
        return d.length;
    if (d.filtered)
        return -1;
    const std::int64_t components = d.mask ? 1 : d.components;
    // A mask is one bit per pixel, whatever colour space or depth the dictionary names.
    const std::int64_t bits = d.mask ? 1 : d.bits;
    constexpr std::int64_t kMaxSide = std::int64_t{1} << 20;
    if (components <= 0 || (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16) || d.width <= 0 ||
        d.height <= 0 || d.width > kMaxSide || d.height > kMaxSide)
        return -1;
    // Each row fills whole bytes: 10 pixels of 3 components at 1 bit are 30 bits, so 4 bytes, and
    // 5 rows take 20. At the largest sides, 4 components of 16 bits give 2^43 bytes, which fits.
    return (d.width * components * bits + 7) / 8 * d.height;
}

bool CVqContentLexer::TakeInlineData(std::int64_t length, std::string& out)
{
    std::string taken;
    // The data may span several blocks; each round takes what the window still has. Input that
    // ends early leaves taken short, and the length is then refused.
    while (static_cast<std::int64_t>(taken.size()) < length) {
        if (p_ == end_ && !Refill())
            break;
        const auto n = static_cast<std::size_t>(
            std::min<std::int64_t>(length - static_cast<std::int64_t>(taken.size()), end_ - p_));
        taken.append(reinterpret_cast<const char*>(p_), n);
        p_ += n;
    }
    // Where the data ends. The white space and EI are added to taken as well, so that Unread can
    // give back all that was read.
    const std::size_t dataSize = taken.size();
    bool ok = static_cast<std::int64_t>(dataSize) == length;
    while (ok && IsWhite(Peek()))
        taken.push_back(static_cast<char>(Get()));
    for (const char want : {'E', 'I'}) {
        if (ok && Peek() == want)
            taken.push_back(static_cast<char>(Get()));
        else
            ok = false;
    }
    const int next = ok ? Peek() : -1;
    // EI must stand alone: "EIx" shows that the length was wrong. All bytes go back, and the
    // caller can search from the start of the data.
    if (!ok || (next >= 0 && !IsWhite(next) && !IsDelimiter(next))) {
        Unread(taken);
        return false;
    }
    if (next >= 0 && IsWhite(next))
        Get();
    taken.resize(dataSize);
    out = std::move(taken);
    return true;
}

bool CVqContentLexer::InlineImageData(std::string* data)
{
    std::string scratch;
    std::string& out = data ? *data : scratch;
    out.clear();
    inline_.open = false;
    // The length serves one image only; a later call without a new dictionary finds -1 and
    // searches.
    const std::int64_t length = std::exchange(inlineLength_, -1);
    // One white space byte parts ID from the data. A second one is already data and is kept.
    if (IsWhite(Peek()))
        Get();
    if (length >= 0 && TakeInlineData(length, out))
        return true;
    for (;;) {
        // At the end of the input without an EI, out keeps all that was read although the answer
        // is false.
        if (p_ == end_ && !Refill())
            return false;
        // Up to the next I, in one piece; what stands before it is in out.
        const auto* i = static_cast<const unsigned char*>(std::memchr(p_, 'I', static_cast<std::size_t>(end_ - p_)));
        const unsigned char* stop = i ? i + 1 : end_;
        out.append(reinterpret_cast<const char*>(p_), static_cast<std::size_t>(stop - p_));
        p_ = stop;
        // The tests look at out and not at the window, because the E or the white space before it
        // may have come with an earlier block.
        const std::size_t n = out.size();
        if (!i || n < 2 || out[n - 2] != 'E' || (n > 2 && !IsWhite(static_cast<unsigned char>(out[n - 3]))))
            continue;
        const int next = Peek();
        // Not the operator after all: its bytes are in out already and stay there as data while
        // the search goes on.
        if (next >= 0 && !IsWhite(next))
            continue;
        if (next >= 0)
            Get();
        // Cuts off EI, then one end of line or white space byte before it: "ab EI" becomes "ab "
        // and then "ab". Further white space counts as data.
        out.resize(n - 2);
        if (out.size() >= 2 && out.compare(out.size() - 2, 2, "\r\n") == 0)
            out.resize(out.size() - 2);
        else if (!out.empty() && IsWhite(static_cast<unsigned char>(out.back())))
            out.pop_back();
        return true;
    }
}

}  // namespace vq::syntax
