#pragma once
// Splits a content stream into operands and operators. Operands are plain
// values of our own (content streams never hold references); nesting is
// bounded, and a malformed byte is passed over rather than ending the page.

#include <cstddef>
#include <string>
#include <vector>

namespace vq::render {

struct Operand {
    enum Kind : unsigned char { Null, Number, Bool, Name, String, Array, Dict };
    Kind kind = Null;
    double num = 0;
    std::string text;            // name or string bytes
    std::vector<Operand> items;  // array items; dict keys (names) and values alternating

    bool IsNumber() const { return kind == Number; }
    // The value of key in a dictionary operand, or null.
    const Operand* Find(const char* key) const;
};

class CVqContentLexer {
public:
    static constexpr int kMaxNesting = 32;

    CVqContentLexer(const char* data, std::size_t size) : p_(data), end_(data + size) {}

    // Reads the next token: an operand into operand (true, op empty) or an
    // operator into op. False at the end.
    bool Next(Operand& operand, std::string& op);
    // After the operator ID: the inline image's data up to its EI.
    std::string InlineImageData();

private:
    void SkipSpace();
    bool ReadOperand(Operand& out, int depth);
    double ReadNumber();
    std::string ReadName();
    std::string ReadLiteral();
    std::string ReadHex();

    const char* p_;
    const char* end_;
};

}  // namespace vq::render
