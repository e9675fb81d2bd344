#pragma once
// Operands and operators of content, read as values: numbers, names,
// strings, booleans and null, and arrays and dictionaries of them up to a
// nesting bound. Reading goes on past what is malformed: a stray delimiter,
// an operator inside an array or dictionary, a closing bracket of the other
// kind are passed over, and a string or hexadecimal string keeps what it
// holds. The renderer reads pages this way, and the CMap reader CMaps.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "syntax/CVqContentLexer.h"

namespace vq::syntax {

struct Operand {
    enum Kind : unsigned char { Null, Number, Bool, Name, String, Array, Dict };
    Kind kind = Null;
    double num = 0;              // a number; 1 or 0 for a boolean
    std::string text;            // name or string bytes
    std::vector<Operand> items;  // array items; dict keys (names) and values alternating

    bool IsNumber() const { return kind == Number; }
    // The value of key in a dictionary operand, or null.
    const Operand* Find(const char* key) const;
};

struct ReaderOptions {
    // Arrays and dictionaries nested deeper than this are read to their end
    // and dropped.
    int maxNesting = 32;
    LexOptions lex;
};

class CVqOperandReader {
public:
    explicit CVqOperandReader(std::string_view bytes, const ReaderOptions& options = {});
    explicit CVqOperandReader(ByteSource& source, const ReaderOptions& options = {});

    // Reads the next operand into operand (true, op empty) or the next
    // operator into op. False at the end.
    bool Next(Operand& operand, std::string& op);
    // After the operator ID: the inline image's data (see
    // CVqContentLexer::InlineImageData); to the end when no EI ends it.
    std::string InlineImageData();

private:
    // The value that starts with token; false for a token that is none.
    bool ReadValue(const Token& token, Operand& out, int depth);
    // Reads the items of an array or dictionary up to its end.
    void ReadItems(Operand& out, TokenKind closing, int depth);
    // Reads past the array or dictionary just opened, without keeping it.
    void SkipNested();

    ReaderOptions options_;
    CVqContentLexer lexer_;
};

}  // namespace vq::syntax
