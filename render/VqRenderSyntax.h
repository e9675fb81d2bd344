#pragma once
// How the renderer reads content: with the lexer and operand reader it
// shares with the core, passing over what is malformed so that the rest of
// a page still draws, and with its own bound: array and dictionary operands
// nest at most 32 deep (deeper ones are read to their end and dropped).

#include "syntax/CVqOperandReader.h"

namespace vq::render {

using Operand = vq::syntax::Operand;

inline constexpr int kMaxOperandNesting = 32;
inline constexpr vq::syntax::ReaderOptions kDrawingSyntax{kMaxOperandNesting, {}};

}  // namespace vq::render
