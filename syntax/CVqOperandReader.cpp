/*
 * Builds operands and operator names from the lexer's tokens. Next takes one token and ReadValue
 * turns it into a value; for an array or dictionary, ReadItems hands further tokens back to
 * ReadValue, one level deeper, until the closing one. They share one lexer, so whatever one of
 * them consumes is gone for the others. InlineImageData therefore has to be called right after
 * Next has returned the operator ID, while the lexer still stands at the data.
 */
#include "syntax/CVqOperandReader.h"

namespace vq::syntax {

const Operand* Operand::Find(const char* key) const
{
    if (kind != Dict)
        return nullptr;
    // A last key without a value is never matched, and of duplicate keys the first wins.
    for (std::size_t i = 0; i + 1 < items.size(); i += 2)
        if (items[i].text == key)
            return &items[i + 1];
    return nullptr;
}

CVqOperandReader::CVqOperandReader(std::string_view bytes, const ReaderOptions& options)
    : options_(options), lexer_(bytes, options.lex)
{
}

CVqOperandReader::CVqOperandReader(ByteSource& source, const ReaderOptions& options)
    : options_(options), lexer_(source, options.lex)
{
}

bool CVqOperandReader::ReadValue(const Token& token, Operand& out, int depth)
{
    out = Operand{};
    switch (token.kind) {
    case TokenKind::kNumber:
        out.kind = Operand::Number;
        out.num = token.number;
        return true;
    case TokenKind::kName:
        out.kind = Operand::Name;
        out.text.assign(token.text);
        return true;
    case TokenKind::kString:
    case TokenKind::kHexString:
        out.kind = Operand::String;
        out.text.assign(token.text);
        return true;
    case TokenKind::kKeyword:
        if (token.text == "true" || token.text == "false") {
            out.kind = Operand::Bool;
            out.num = token.text == "true";
            return true;
        }
        // null succeeds with the Null kind the reset above left; other keywords fail, for Next to
        // report as operators or ReadItems to drop.
        return token.text == "null";
    case TokenKind::kArrayBegin:
    case TokenKind::kDictBegin:
        // depth counts the containers already open around this one: with maxNesting 1, [1 [2] 3]
        // keeps 1 and 3 and drops the inner array.
        if (depth >= options_.maxNesting) {
            SkipNested();
            return false;
        }
        out.kind = token.kind == TokenKind::kArrayBegin ? Operand::Array : Operand::Dict;
        ReadItems(out, token.kind == TokenKind::kArrayBegin ? TokenKind::kArrayEnd : TokenKind::kDictEnd, depth + 1);
        return true;
    default:
        return false;
    }
}

void CVqOperandReader::ReadItems(Operand& out, TokenKind closing, int depth)
{
    Token token;
    while (lexer_.Next(token)) {
        if (token.kind == closing)
            return;
        Operand item;
        // What is no value here (an operator, a stray or foreign closing
        // delimiter, nesting past the bound) is passed over.
        if (ReadValue(token, item, depth))
            out.items.push_back(std::move(item));
    }
}

void CVqOperandReader::SkipNested()
{
    // Counted, never recursed: a hostile page may open a million levels.
    long long depth = 1;
    Token token;
    // Both kinds of closing bracket count alike; content that ends early stops the loop too.
    while (depth > 0 && lexer_.Next(token)) {
        if (token.kind == TokenKind::kArrayBegin || token.kind == TokenKind::kDictBegin)
            ++depth;
        else if (token.kind == TokenKind::kArrayEnd || token.kind == TokenKind::kDictEnd)
            --depth;
    }
}

bool CVqOperandReader::Next(Operand& operand, std::string& op)
{
    op.clear();
    Token token;
    while (lexer_.Next(token)) {
        // Even when this fails it has reset operand, so an operator comes with a Null one.
        if (ReadValue(token, operand, 0))
            return true;
        if (token.kind == TokenKind::kKeyword) {
            op.assign(token.text);
            return true;
        }
        // A stray delimiter, a closing bracket without its opening one, or
        // nesting past the bound: passed over.
    }
    return false;
}

std::string CVqOperandReader::InlineImageData()
{
    std::string data;
    lexer_.InlineImageData(&data);
    return data;
}

}  // namespace vq::syntax
