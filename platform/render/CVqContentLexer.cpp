/*
 * Moves one cursor, p_, over a byte range and cuts it into operands and operators. Next skips
 * white space and comments, then ReadOperand picks a reader by the first byte and calls itself for
 * the items of arrays and dictionaries. When it returns false, the cursor still stands on an
 * operator or a stray delimiter, which Next handles. Raw image bytes follow no token rules, so
 * InlineImageData must be called right after the ID operator, before another Next.
 */
#include "platform/render/CVqContentLexer.h"

#include <cstring>

namespace vq::render {

namespace {

bool IsWhite(char c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0';
}

bool IsDelimiter(char c)
{
    // strchr also matches the zero that ends its list, so the second test keeps a zero byte from
    // counting as a delimiter.
    return std::strchr("()<>[]{}/%", c) != nullptr && c != '\0';
}

bool IsRegular(char c)
{
    return !IsWhite(c) && !IsDelimiter(c);
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

}  // namespace

const Operand* Operand::Find(const char* key) const
{
    if (kind != Dict)
        return nullptr;
    // Stopping at i + 1 leaves out a last key that has no value. Of duplicate keys the first wins.
    for (std::size_t i = 0; i + 1 < items.size(); i += 2)
        if (items[i].text == key)
            return &items[i + 1];
    return nullptr;
}

void CVqContentLexer::SkipSpace()
{
    while (p_ < end_) {
        if (IsWhite(*p_)) {
            ++p_;
        } else if (*p_ == '%') {
            while (p_ < end_ && *p_ != '\n' && *p_ != '\r')
                ++p_;
        } else {
            break;
        }
    }
}

// ReadOperand has seen a digit, sign or point, so at least one byte is consumed; without digits,
// as in "-", the result is zero.
double CVqContentLexer::ReadNumber()
{
    bool negative = false;
    while (p_ < end_ && (*p_ == '-' || *p_ == '+')) {
        // Each minus flips the sign: "-5" is -5, "--5" is 5.
        negative = negative != (*p_ == '-');
        ++p_;
    }
    double value = 0;
    while (p_ < end_ && *p_ >= '0' && *p_ <= '9')
        value = value * 10 + (*p_++ - '0');
    if (p_ < end_ && *p_ == '.') {
        ++p_;
        double scale = 0.1;
        while (p_ < end_ && *p_ >= '0' && *p_ <= '9') {
            value += (*p_++ - '0') * scale;
            scale *= 0.1;
        }
    }
    // Trailing junk of a malformed number ("1.2.3", "4-5") is dropped.
    while (p_ < end_ && IsRegular(*p_))
        ++p_;
    return negative ? -value : value;
}

std::string CVqContentLexer::ReadName()
{
    std::string name;
    while (p_ < end_ && IsRegular(*p_)) {
        // Two hex digits after # make one byte: "A#42" gives "AB" (4 * 16 + 2 = 66). A # without
        // them is kept as it is.
        if (*p_ == '#' && end_ - p_ >= 3 && HexValue(p_[1]) >= 0 && HexValue(p_[2]) >= 0) {
            name += static_cast<char>(HexValue(p_[1]) * 16 + HexValue(p_[2]));
            p_ += 3;
        } else {
            name += *p_++;
        }
    }
    return name;
}

std::string CVqContentLexer::ReadLiteral()
{
    std::string s;
    // The opening parenthesis is already consumed, hence 1. Balanced inner pairs belong to the
    // text: "a(b)c)" gives "a(b)c".
    int depth = 1;
    while (p_ < end_) {
        char c = *p_++;
        if (c == '(') {
            ++depth;
        } else if (c == ')') {
            if (--depth == 0)
                break;
        } else if (c == '\\' && p_ < end_) {
            c = *p_++;
            switch (c) {
            case 'n': c = '\n'; break;
            case 'r': c = '\r'; break;
            case 't': c = '\t'; break;
            case 'b': c = '\b'; break;
            case 'f': c = '\f'; break;
            // An escaped line end joins two lines: continue resumes the while loop, so nothing is
            // appended. CR LF counts as one line end.
            case '\r':
                if (p_ < end_ && *p_ == '\n')
                    ++p_;
                continue;
            case '\n':
                continue;
            default:
                if (c >= '0' && c <= '7') {
                    int v = c - '0';
                    // At most three octal digits in all: "\101" is (1 * 8 + 0) * 8 + 1 = 65, the
                    // letter A.
                    for (int i = 0; i < 2 && p_ < end_ && *p_ >= '0' && *p_ <= '7'; ++i)
                        v = v * 8 + (*p_++ - '0');
                    c = static_cast<char>(v);
                }
                break;
            }
        }
        s += c;
    }
    return s;
}

std::string CVqContentLexer::ReadHex()
{
    std::string s;
    int high = -1;
    while (p_ < end_ && *p_ != '>') {
        const int v = HexValue(*p_++);
        if (v < 0)
            continue;
        if (high < 0) {
            high = v;
        } else {
            s += static_cast<char>(high * 16 + v);
            high = -1;
        }
    }
    if (p_ < end_)
        ++p_;
    // An odd last digit becomes the high half of a byte: "ABC" gives the bytes AB and C0.
    if (high >= 0)
        s += static_cast<char>(high * 16);
    return s;
}

// Needs p_ < end_, which the callers check first. On false nothing is consumed, so the caller must
// step on itself or it would loop forever.
bool CVqContentLexer::ReadOperand(Operand& out, int depth)
{
    out = Operand{};
    const char c = *p_;
    if (c == '/') {
        ++p_;
        out.kind = Operand::Name;
        out.text = ReadName();
        return true;
    }
    if (c == '(') {
        ++p_;
        out.kind = Operand::String;
        out.text = ReadLiteral();
        return true;
    }
    // Tested before the single <, which would read a dictionary as a hex string.
    if (c == '<' && p_ + 1 < end_ && p_[1] == '<') {
        p_ += 2;
        out.kind = Operand::Dict;
        for (;;) {
            SkipSpace();
            if (p_ >= end_)
                return true;
            if (*p_ == '>') {
                p_ += (p_ + 1 < end_ && p_[1] == '>') ? 2 : 1;
                return true;
            }
            Operand item;
            // At the nesting limit items are passed over and not stored, which bounds the
            // recursion.
            if (depth >= kMaxNesting || !ReadOperand(item, depth + 1)) {
                ++p_;
                continue;
            }
            out.items.push_back(std::move(item));
        }
    }
    if (c == '<') {
        ++p_;
        out.kind = Operand::String;
        out.text = ReadHex();
        return true;
    }
    if (c == '[') {
        ++p_;
        out.kind = Operand::Array;
        for (;;) {
            SkipSpace();
            if (p_ >= end_)
                return true;
            if (*p_ == ']') {
                ++p_;
                return true;
            }
            Operand item;
            if (depth >= kMaxNesting || !ReadOperand(item, depth + 1)) {
                // An operator inside an array is malformed: passed over.
                if (IsRegular(*p_))
                    while (p_ < end_ && IsRegular(*p_))
                        ++p_;
                else
                    ++p_;
                continue;
            }
            out.items.push_back(std::move(item));
        }
    }
    if ((c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.') {
        out.kind = Operand::Number;
        out.num = ReadNumber();
        return true;
    }
    if (IsRegular(c)) {
        const char* start = p_;
        while (p_ < end_ && IsRegular(*p_))
            ++p_;
        const std::string word(start, p_);
        if (word == "true" || word == "false") {
            out.kind = Operand::Bool;
            out.num = word == "true";
            return true;
        }
        // out is already Null. It still counts as an item, so the keys and values around it stay
        // paired.
        if (word == "null")
            return true;
        p_ = start;  // an operator
        return false;
    }
    return false;
}

bool CVqContentLexer::Next(Operand& operand, std::string& op)
{
    for (;;) {
        op.clear();
        SkipSpace();
        if (p_ >= end_)
            return false;
        if (ReadOperand(operand, 0))
            return true;
        if (IsRegular(*p_)) {
            const char* start = p_;
            while (p_ < end_ && IsRegular(*p_))
                ++p_;
            op.assign(start, p_);
            return true;
        }
        ++p_;  // a stray delimiter (")", ">", "}")
    }
}

std::string CVqContentLexer::InlineImageData()
{
    // One white-space byte follows ID; the data end at white space, "EI" and
    // white space (or the end).
    if (p_ < end_ && IsWhite(*p_))
        ++p_;
    const char* start = p_;
    for (const char* q = p_; q + 1 < end_; ++q) {
        if (q[0] == 'E' && q[1] == 'I' && (q == start || IsWhite(q[-1])) && (q + 2 == end_ || IsWhite(q[2]))) {
            // The white space before EI is left out: "abc EI" gives "abc". At q == start the data
            // are empty.
            std::string data(start, q > start && IsWhite(q[-1]) ? q - 1 : q);
            p_ = q + 2;
            return data;
        }
    }
    // Without an EI the rest of the input is the data, and Next then reports the end.
    std::string data(start, end_);
    p_ = end_;
    return data;
}

}  // namespace vq::render
