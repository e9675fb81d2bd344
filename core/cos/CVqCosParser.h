#pragma once
// The object parser: PDF object syntax, read from a lexer stream, becomes
// direct objects of one document's store. CVqCosManagement::ParseObject is its
// entry point; only the object table calls it (trailers, objects loaded on
// demand, cross-reference streams).
//
// The parser never reads an object header, "endobj" or stream data: the caller
// positions the source at the value, and stream data stay where they are
// until they are asked for. Every object it returns, nested ones included, is
// marked unchanged.
//
// Failures are recorded as "parser(position:%d):%s" with a code of the object
// layer, innermost first: each enclosing container adds its own reason, so one
// bad byte leaves a chain of messages.

#include <string>
#include <vector>

#include "core/cos/CVqCosManagement.h"
#include "core/hft/VqTypes.h"

class CVqPDFStream;

class CVqCosParser {
public:
    // Arrays and dictionaries nested deeper than this are refused, so that a
    // file cannot exhaust the stack.
    static constexpr int kMaxNesting = 256;
    // A literal string holds at most this many bytes; the next one fails.
    static constexpr std::size_t kMaxLiteralBytes = 0x3FFFE;
    // Names and hexadecimal strings keep at most this many bytes; further
    // bytes are read and dropped.
    static constexpr std::size_t kMaxNameBytes = 0xFFFF;

    // The end marks of ParseObject.
    enum EndMark : ASUns16 {
        kNoEnd = 0,
        kDictEnd = 1,   // ">>" met where an object was expected
        kArrayEnd = 2,  // "]" met where an object was expected
    };

    // `fileSource`: the source is the document's own file stream. Only there
    // may a dictionary followed by "stream" become a stream object (its data
    // stay in that file), and only there are strings marked for decryption;
    // objects of an object stream were decrypted with the stream.
    CVqCosParser(CVqCosManagement& store, CVqPDFStream& source, bool fileSource);

    // One object into *out (left alone when an end mark is set). A null
    // endMark means the top level, where ">>" fails and "]" succeeds.
    ASBool Parse(CosObj* out, ASUns16* endMark);

private:
    bool ParseAt(int depth, CosObj* out, ASUns16* endMark);
    bool ParseName(CosObj* out);
    bool ParseNumber(char first, CosObj* out);
    bool ParseHexString(CosObj* out);
    bool ParseLiteralString(CosObj* out);
    bool ParseDict(int depth, CosObj* out);
    bool ParseArray(int depth, CosObj* out);
    // After ">>": the dictionary, or a stream when an integer Length and the
    // "stream" keyword follow.
    bool DecideStream(CosObj dict, ASUns32 lengthValue, CosObj* out);

    // Reads the next byte that is not white space or part of a comment.
    bool SkipToToken(char& c);

    bool NewScalar(CosType type, ASUns32 value, CosObj* out, const char* reason);
    // A real of the full value read.
    bool NewReal(double value, CosObj* out);
    bool NewString(const char* bytes, std::size_t length, bool hex, CosObj* out);
    // A container element whose list holds the ids in scratch_[from..end);
    // the scratch is cut back to `from`.
    bool NewList(CosType type, std::size_t from, CosObj* out, const char* reason);

    // Records "parser(position:%d):<reason>" with `code`; always false.
    bool Fail(const char* reason, ASErrorCode code);
    // The same with the code of the last recorded error.
    bool FailPrevious(const char* reason);

    CVqCosManagement& store_;
    CVqPDFStream& src_;
    bool fileSource_;
    bool markEncrypted_ = false;
    // Element ids of the containers being read, innermost last: (key, value)
    // pairs of a dictionary, items of an array.
    std::vector<ASUns32> scratch_;
    std::string text_;  // the bytes of the string or name being read
};
