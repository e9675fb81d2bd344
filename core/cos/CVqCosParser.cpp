/*
 * Reads one object, with all that is nested in it, from a stream and builds its elements in the
 * document's store. ParseAt looks at the first character of a token and hands over to the reader
 * for that kind. Arrays and dictionaries call ParseAt again for their members, gather the element
 * ids on the shared stack scratch_ and turn their part of it into a list with NewList. A
 * dictionary with a Length, read from the document's own file, goes on to DecideStream, which may
 * make a stream of it. Failures are reported with the file position and passed up as false.
 */
#include "core/cos/CVqCosParser.h"

#include <cstdio>
#include <cstring>
#include <string_view>
#include <unordered_map>

#include "core/as/CVqAtomManagement.h"
#include "core/as/CVqFixed.h"
#include "core/as/CVqLibError.h"
#include "core/as/CVqPDFStream.h"
#include "core/as/VqPDFLexChars.h"
#include "core/cos/CVqCosDoc.h"
#include "core/cos/CVqCosObj.h"
#include "core/cos/CVqCosObjName.h"
#include "core/cos/CVqCosObjStream.h"
#include "core/cos/CVqCosObjString.h"
#include "core/cos/security/CVqSecurity.h"
#include "core/hft/VqServices.h"

namespace {

// Dictionaries with more keys than this look up duplicates through a hash
// table rather than a scan, so a hostile dictionary cannot take quadratic time.
constexpr std::size_t kLinearKeyScan = 32;

// Integers beyond 32 bits become reals of their full value, never wrapped,
// so a save writes them as they were read; a permission word written as an
// unsigned number still gives its bits (CosIntegerGetLowBits).
bool FitsInteger(ASInt64 v) { return v >= -0x80000000LL && v <= 0x7FFFFFFFLL; }

}  // namespace

// fileSource says that source is the document's own file stream. Only then are strings marked as
// encrypted and dictionaries considered as the start of a stream.
CVqCosParser::CVqCosParser(CVqCosManagement& store, CVqPDFStream& source, bool fileSource)
    : store_(store), src_(source), fileSource_(fileSource)
{
}

// Returns false so that callers can report and leave in one statement. The position reads -1 when
// the store has no owner or the owner has no stream.
bool CVqCosParser::Fail(const char* reason, ASErrorCode code)
{
    // The position is the document's file stream's, as callers know it, even
    // when the object comes from an object stream's data.
    ASInt64 position = -1;
    if (CosDoc doc = store_.GetOwner(); doc && doc->GetStream())
        position = doc->GetStream()->Tell();
    char message[160];
    std::snprintf(message, sizeof message, "parser(position:%lld):%s", static_cast<long long>(position), reason);
    VQ_REPORT(message, code, 0);
    return false;
}

// Adds the reason of an outer level to an error reported before and keeps that error's code, so
// the caller at the top still learns the first cause, such as kVqErrSyntaxUnexpectedEOF from deep
// inside an array.
bool CVqCosParser::FailPrevious(const char* reason)
{
    const CVqLibErrorData* last = CVqLibError::GetLastErrorData();
    return Fail(reason, last ? last->Code() : kVqErrInternalError);
}

ASBool CVqCosParser::Parse(CosObj* out, ASUns16* endMark)
{
    // Only the file's own bytes can still be encrypted string by string. Strings inside an object
    // stream were decrypted together with that stream's data, and decrypting them again would
    // spoil them.
    if (fileSource_) {
        CosDoc doc = store_.GetOwner();
        CVqSecurity* handler = doc ? doc->GetSecurity() : nullptr;
        markEncrypted_ = handler && handler->GetDecryptFlag() == 1;
    }
    scratch_.clear();
    return ParseAt(0, out, endMark);
}

// Leaves the first character of the next token in c, already consumed, so the readers go on from
// the second one.
bool CVqCosParser::SkipToToken(char& c)
{
    for (;;) {
        if (src_.GetChar(c) == -1)
            return Fail("cannot read character", kVqErrSyntaxUnexpectedEOF);
        const auto u = static_cast<unsigned char>(c);
        if (IsSpaceBetweenTokens(u))
            continue;
        if (c != '%')
            return true;
        // A comment runs to the end of the line and counts as white space.
        do {
            if (src_.GetChar(c) == -1)
                return Fail("cannot read character", kVqErrSyntaxUnexpectedEOF);
        } while (!IsEOLChar(static_cast<unsigned char>(c)));
    }
}

// A new element says what the file says, so it starts out unchanged. Callers that need extra set
// it afterwards, as ParseNumber does for a generation.
bool CVqCosParser::NewScalar(CosType type, ASUns32 value, CosObj* out, const char* reason)
{
    CosObj obj;
    if (!store_.NewObject(&obj, type))
        return FailPrevious(reason);
    CosElement* e = store_.GetElement(obj.id);
    e->value = value;
    e->extra = 0;
    e->changed = 0;
    *out = obj;
    return true;
}

// The element is made with a value of 0 first, and CosElementSetReal then writes the number into
// it.
bool CVqCosParser::NewReal(double value, CosObj* out)
{
    if (!NewScalar(CosFixed, 0, out, "cos: VqCosNewFixed error"))
        return false;
    // -0 reads as 0: a file cannot tell them apart.
    CosElementSetReal(*store_.GetElement(out->id), value == 0 ? 0.0 : value);
    return true;
}

// Takes the element, the record and the block in turn and links them only when all are there. An
// empty string gets a record but no block; CosStringGetValue gives "" for it.
bool CVqCosParser::NewString(const char* bytes, std::size_t length, bool hex, CosObj* out)
{
    static const char* const kReason = "cos: VqCosNewString error";
    CosObj obj;
    if (!store_.NewObject(&obj, CosString))
        return FailPrevious(kReason);
    const ASUns32 slot = store_.NewStringRecord();
    if (slot == 0)
        return FailPrevious(kReason);
    void* block = nullptr;
    std::size_t granted = 0;
    if (length > 0) {
        block = store_.AllocData(length, &granted);
        if (!block)
            return FailPrevious(kReason);
        std::memcpy(block, bytes, length);
    }
    CosStringRecord* r = store_.GetStringRecord(slot);
    r->bytes = static_cast<ASUns8*>(block);
    r->length = static_cast<ASInt32>(length);
    // The granted size may exceed the length, and CosStringSetValue uses the spare room.
    r->capacity = static_cast<ASUns32>(granted);
    r->hex = hex ? 1 : 0;
    // The bytes are kept as read. Decryption waits for the first CosStringGetValue, because the
    // owner chain that leads to the holding object is not complete yet.
    r->encrypted = markEncrypted_ ? 1 : 0;
    CosElement* e = store_.GetElement(obj.id);
    e->value = slot;
    e->changed = 0;
    *out = obj;
    return true;
}

// Makes a list of the words of scratch_ from index `from` to the top. It cuts scratch_ back to
// `from` on success and on failure alike, so the enclosing container finds its own words on top
// again.
bool CVqCosParser::NewList(CosType type, std::size_t from, CosObj* out, const char* reason)
{
    const std::size_t words = scratch_.size() - from;
    CosObj obj;
    if (!store_.NewObject(&obj, type)) {
        scratch_.resize(from);
        return FailPrevious(reason);
    }
    // An empty container needs no list record.
    if (words > 0) {
        const ASUns32 slot = store_.NewListRecord();
        std::size_t granted = 0;
        void* block = slot ? store_.AllocData(words * sizeof(ASUns32), &granted) : nullptr;
        if (!block) {
            scratch_.resize(from);
            return FailPrevious(reason);
        }
        std::memcpy(block, scratch_.data() + from, words * sizeof(ASUns32));
        CosListRecord* r = store_.GetListRecord(slot);
        r->items = static_cast<ASUns32*>(block);
        // A dictionary's words are keys and values in turn, so 6 words give a count of 3, while 6
        // words of an array give 6. The capacity counts words for both: a granted block of 64
        // bytes holds 16.
        r->count = static_cast<ASUns32>(type == CosDict ? words / 2 : words);
        r->capacity = static_cast<ASUns32>(granted / sizeof(ASUns32));
        store_.GetElement(obj.id)->value = slot;
        // Every item was made by this parse and has no container yet.
        for (std::size_t i = from; i < scratch_.size(); ++i)
            if (scratch_[i] != 0)
                store_.GetElement(scratch_[i])->owner = obj.id;
    }
    store_.GetElement(obj.id)->changed = 0;
    scratch_.resize(from);
    *out = obj;
    return true;
}

// Reads one object or one end mark. A caller that passes endMark must look at the mark before it
// uses *out, because an end mark leaves *out as it was. Depth counts the containers that are open
// around the token.
bool CVqCosParser::ParseAt(int depth, CosObj* out, ASUns16* endMark)
{
    if (endMark)
        *endMark = kNoEnd;
    char c = 0;
    if (!SkipToToken(c))
        return false;
    switch (c) {
    case 'n':
        // Null makes no element: it is the object with id 0, and containers hold it as the word 0.
        if (src_.MatchString("ull") == -1)
            return Fail("'null' expected", kVqErrSyntaxUnknownName);
        *out = CosObj{};
        return true;
    case 't':
        if (src_.MatchString("rue") == -1)
            return Fail("'true' expected", kVqErrSyntaxUnknownName);
        return NewScalar(CosBoolean, 1, out, "cos: CosNewBoolean error");
    case 'f':
        if (src_.MatchString("alse") == -1)
            return Fail("'false' expected", kVqErrSyntaxUnknownName);
        return NewScalar(CosBoolean, 0, out, "cos: CosNewBoolean error");
    case '/':
        return ParseName(out);
    case '<': {
        char next = 0;
        if (src_.GetChar(next) == -1)
            return Fail("cannot read character", kVqErrSyntaxUnexpectedEOF);
        if (next == '<') {
            // Each open container costs further calls on the stack, so the limit keeps deeply
            // nested input from exhausting it. Scalars do not count.
            if (depth >= kMaxNesting)
                return Fail("objects nested too deeply", kVqErrCosTooComplex);
            return ParseDict(depth + 1, out);
        }
        // One character of look-ahead tells "<<" from a hex string. Here it already belongs to the
        // hex string, so it goes back for ParseHexString to read.
        if (src_.Seek(-1, 0) == -1)
            return Fail("moving backward", kVqErrCosReadError);
        return ParseHexString(out);
    }
    case '>': {
        char next = 0;
        if (src_.GetChar(next) == -1)
            return Fail("cannot read character", kVqErrSyntaxUnexpectedEOF);
        // A single '>' cannot begin an object, and ">>" is accepted only from a caller that is
        // waiting for an end.
        if (next != '>' || !endMark)
            return Fail("'>' required", kVqErrSyntaxUnexpectedTokenType);
        *endMark = kDictEnd;
        return true;
    }
    case '[':
        if (depth >= kMaxNesting)
            return Fail("objects nested too deeply", kVqErrCosTooComplex);
        return ParseArray(depth + 1, out);
    case ']':
        if (endMark)
            *endMark = kArrayEnd;
        return true;
    case '(':
        return ParseLiteralString(out);
    default:
        if (IsNumberChar(static_cast<unsigned char>(c)))
            return ParseNumber(c, out);
        return Fail("Unknown state", kVqErrSyntaxUnknownToken);
    }
}

// Starts behind the slash and gathers bytes up to the first one that cannot be in a name. A '#'
// and the two hex digits after it become one byte, so "/A#42" gives the name AB.
bool CVqCosParser::ParseName(CosObj* out)
{
    text_.clear();
    char c = 0;
    bool atEnd = false;
    for (;;) {
        if (src_.GetChar(c) == -1) {
            atEnd = true;  // the end of the data ends the name
            break;
        }
        if (!IsNameChar(static_cast<unsigned char>(c)))
            break;
        if (c == '#') {
            char high = 0;
            char low = 0;
            if (src_.GetChar(high) == -1)
                return Fail("cannot read 1st hex character", kVqErrSyntaxUnexpectedEOF);
            if (src_.GetChar(low) == -1)
                return Fail("cannot read 2nd hex character", kVqErrSyntaxUnexpectedEOF);
            c = static_cast<char>(HexPairToByte(static_cast<unsigned char>(high), static_cast<unsigned char>(low)));
        }
        // Bytes past the limit are read but not kept, so the stream still ends up behind the whole
        // name.
        if (text_.size() < kMaxNameBytes)
            text_.push_back(c);
    }
    // White space that ends the name is swallowed, but a delimiter belongs to the next token and
    // goes back: in "/Type/Page" that is the second slash.
    if (!atEnd && !IsSpaceBetweenTokens(static_cast<unsigned char>(c)) && src_.Seek(-1, 0) == -1)
        return Fail("moving backward", kVqErrCosReadError);
    const ASAtom atom = CosNameAtomFor(text_);
    if (!NewScalar(CosName, atom, out, "cos: VqCosNewName error"))
        return false;
    // A name no atom can hold keeps its bytes, so a save writes it whole.
    if (atom == ASAtomNull && !CosNameKeepBytes(store_, store_.GetElement(out->id), text_.data(), text_.size()))
        return FailPrevious("cos: VqCosNewName error");
    return true;
}

bool CVqCosParser::ParseNumber(char first, CosObj* out)
{
    ASInt64 value = 0;
    ASInt64 second = 0;
    ASUns16 kind = 0;
    double number = 0;
    // One number may be the start of a reference, so ReadNumber decides between the forms and
    // tells by kind which it found. For "12 0 R" value is 12 and second is 0.
    if (src_.ReadNumber(first, value, second, kind, &number) == -1)
        return Fail("read 2 numbers error", kVqErrSyntaxBadObject);
    switch (kind) {
    case CVqPDFStream::kNumberInteger:
        // Here -1 is stored as 0xFFFFFFFF, while 4294967295 does not fit and becomes a real, so
        // the two stay apart.
        if (FitsInteger(value))
            return NewScalar(CosInteger, static_cast<ASUns32>(value), out, "cos: VqCosNewInteger error");
        // Exact up to 53 bits; a longer one keeps the double its text reads as.
        return NewReal(number, out);
    case CVqPDFStream::kNumberReal:
        return NewReal(number, out);
    case CVqPDFStream::kNumberReference: {
        // Object numbers are carried in full; a number or generation that no
        // object can have is refused rather than cut.
        if (value < 0 || value > 0xFFFFFFFFLL || second < 0 || second > 0xFFFF)
            return Fail("object number out of range", kVqErrSyntaxBadReference);
        CosObj obj;
        // A reference holds the object number in value and the generation in extra. The object it
        // names is not looked up, so it need not have been read yet.
        if (!NewScalar(CosReference, static_cast<ASUns32>(value), &obj, "cos: VqCosNewReference error"))
            return false;
        store_.GetElement(obj.id)->extra = static_cast<ASUns32>(second);
        *out = obj;
        return true;
    }
    default:
        return Fail("number expected", kVqErrSyntaxExpectedNumber);
    }
}

// Starts behind the '<' and reads digits in pairs, passing over white space between them. A
// missing last digit counts as 0: "<4A 5>" gives the pair 4A and then 5 with '>', hence the bytes
// 0x4A and 0x50.
bool CVqCosParser::ParseHexString(CosObj* out)
{
    text_.clear();
    for (;;) {
        char high = 0;
        if (!src_.SkipWhite(high))
            return Fail("skipping white spaces", kVqErrSyntaxUnexpectedEOF);
        if (high == '>')
            break;
        char low = 0;
        if (!src_.SkipWhite(low))
            return Fail("skipping white spaces", kVqErrSyntaxUnexpectedEOF);
        const bool last = low == '>';
        if (text_.size() < kMaxNameBytes)
            text_.push_back(static_cast<char>(
                HexPairToByte(static_cast<unsigned char>(high), static_cast<unsigned char>(last ? '0' : low))));
        if (last)
            break;
    }
    return NewString(text_.data(), text_.size(), true, out);
}

// Starts behind the '('. Balanced inner parentheses are part of the value, and nesting counts the
// open ones: "(a(b)c)" gives a(b)c, and only a ')' met at nesting 0 ends the string. Escaped
// parentheses pass through the backslash branch and are not counted.
bool CVqCosParser::ParseLiteralString(CosObj* out)
{
    text_.clear();
    int nesting = 0;
    auto store = [this](char b) -> bool {
        // A string beyond the limit fails the parse; it is not cut short.
        if (text_.size() >= kMaxLiteralBytes)
            return Fail("string:String is larger than implementation limit", kVqErrSyntaxStringTooLong);
        text_.push_back(b);
        return true;
    };
    for (;;) {
        char c = 0;
        if (src_.GetChar(c) == -1)
            return Fail("string:cannot read character", kVqErrSyntaxUnterminatedString);
        if (c == '(') {
            ++nesting;
        } else if (c == ')') {
            if (nesting == 0)
                break;
            --nesting;
        } else if (c == '\\') {
            if (src_.GetChar(c) == -1)
                return Fail("string:cannot read character", kVqErrSyntaxUnterminatedString);
            switch (c) {
            case 'n': c = '\n'; break;
            case 'r': c = '\r'; break;
            case 't': c = '\t'; break;
            case 'b': c = '\b'; break;
            case 'f': c = '\f'; break;
            case '\r':
            case '\n': {
                // A line continuation: the end of line is dropped, with one
                // further end-of-line byte right after it.
                char next = 0;
                if (src_.GetChar(next) == -1)
                    return Fail("string:cannot read character", kVqErrSyntaxUnterminatedString);
                if (!IsEOLChar(static_cast<unsigned char>(next)) && src_.Seek(-1, 0) == -1)
                    return Fail("string:cannot set new position", kVqErrCosReadError);
                // Goes on to the next character without storing one, so the line break leaves no
                // trace in the value.
                continue;
            }
            default:
                // An octal code has one to three digits. For \101 v runs through 1, 8 and 65, the
                // letter A; in \7x the x is no octal digit and goes back to be read as an ordinary
                // character.
                if (c >= '0' && c <= '7') {
                    int v = c - '0';
                    for (int digits = 1; digits < 3; ++digits) {
                        char d = 0;
                        if (src_.GetChar(d) == -1)
                            return Fail("string:cannot read character", kVqErrSyntaxUnterminatedString);
                        if (d < '0' || d > '7') {
                            if (src_.Seek(-1, 0) == -1)
                                return Fail("string:cannot set new position", kVqErrCosReadError);
                            break;
                        }
                        v = v * 8 + (d - '0');
                    }
                    // Three digits can reach 511, and only the low 8 bits count: \501 is 321 and
                    // gives 65.
                    c = static_cast<char>(v & 0xFF);
                }
                // Any other byte stands for itself; the backslash is dropped.
                break;
            }
            if (!store(c))
                return false;
            continue;
        }
        if (!store(c))
            return false;
    }
    return NewString(text_.data(), text_.size(), false, out);
}

bool CVqCosParser::ParseDict(int depth, CosObj* out)
{
    // The pairs of this dictionary lie on scratch_ from here on, key id before value id. Inner
    // containers push above them and cut back before they return, so the pairs stay in one run.
    const std::size_t from = scratch_.size();
    // Keys by atom, for dictionaries too large to scan; made on demand.
    std::unordered_map<ASAtom, std::size_t> index;
    // Keys without an atom by their bytes, likewise.
    std::unordered_map<std::string_view, std::size_t> longIndex;
    // Gives the number of the pair that has this key, or count when there is none. Above
    // kLinearKeyScan pairs the first lookup fills a hash table from the pairs so far, and the loop
    // below adds each later one. Pairs are not moved until the dictionary is complete, so the
    // numbers in the tables stay right.
    const auto findKey = [&](ASAtom atom, const CosElement& key) -> std::size_t {
        const std::size_t count = (scratch_.size() - from) / 2;
        // Names that no atom can hold all share ASAtomNull, so equal atoms prove nothing here and
        // the bytes decide.
        if (atom == ASAtomNull) {
            if (count > kLinearKeyScan) {
                if (longIndex.empty())
                    for (std::size_t i = 0; i < count; ++i)
                        if (const CosElement* k = store_.GetElement(scratch_[from + 2 * i]);
                            static_cast<ASAtom>(k->value) == ASAtomNull)
                            longIndex.emplace(CosNameKeptBytes(store_, *k), i);
                const auto it = longIndex.find(CosNameKeptBytes(store_, key));
                return it == longIndex.end() ? count : it->second;
            }
            for (std::size_t i = 0; i < count; ++i)
                if (CosNameSame(store_, *store_.GetElement(scratch_[from + 2 * i]), store_, key))
                    return i;
            return count;
        }
        if (count > kLinearKeyScan) {
            // Keys without an atom may enter this table under ASAtomNull, but they are never
            // looked up in it.
            if (index.empty())
                for (std::size_t i = 0; i < count; ++i)
                    index.emplace(static_cast<ASAtom>(store_.GetElement(scratch_[from + 2 * i])->value), i);
            const auto it = index.find(atom);
            return it == index.end() ? count : it->second;
        }
        for (std::size_t i = 0; i < count; ++i)
            if (static_cast<ASAtom>(store_.GetElement(scratch_[from + 2 * i])->value) == atom)
                return i;
        return count;
    };
    ASUns32 lengthValue = 0;  // element of the value under Length
    const ASAtom lengthAtom = VqAtom(VqPredefinedAtom::Length);
    ASUns32 contentsValue = 0;  // element of the value under Contents
    const ASAtom contentsAtom = VqAtom(VqPredefinedAtom::Contents);

    for (;;) {
        CosObj key;
        ASUns16 mark = kNoEnd;
        if (!ParseAt(depth, &key, &mark)) {
            scratch_.resize(from);
            return FailPrevious("Cannot load required Cos object (name)");
        }
        if (mark == kDictEnd)
            break;
        // A null in the place of a key has id 0 and so no element; it is refused below like any
        // other object that is not a name.
        const CosElement* keyElement = key.id ? store_.GetElement(key.id) : nullptr;
        if (mark != kNoEnd || !keyElement || keyElement->type != CosName) {
            scratch_.resize(from);
            return Fail("cos: VqCosDictPut error", kVqErrSyntaxKeyNotName);
        }
        const auto atom = static_cast<ASAtom>(keyElement->value);
        CosObj value;
        if (!ParseAt(depth, &value, &mark)) {
            scratch_.resize(from);
            return FailPrevious("cannot load required Cos object (value)");
        }
        if (mark == kArrayEnd) {
            scratch_.resize(from);
            return Fail("cannot load required Cos object (value)", kVqErrSyntaxBadDictionary);
        }
        // A key whose value is missing (">>" at once) reads as null. A null
        // value removes the key, as a put of null does: the pair stays as a
        // tombstone (value 0) until the dictionary is complete, so that a
        // run of removals costs no more than the puts.
        const std::size_t count = (scratch_.size() - from) / 2;
        const std::size_t at = findKey(atom, *keyElement);
        // For "/A 1 /A null /A 2" the pair of A holds 1, then 0, then 2, and it keeps the place it
        // first had.
        if (at < count) {
            // A later pair with the same key replaces the value in place.
            scratch_[from + 2 * at + 1] = value.id;
        } else if (!CosObjIsNull(value)) {
            scratch_.push_back(key.id);
            scratch_.push_back(value.id);
            if (!index.empty() && atom != ASAtomNull)
                index.emplace(atom, count);
            if (!longIndex.empty() && atom == ASAtomNull)
                longIndex.emplace(CosNameKeptBytes(store_, *keyElement), count);
        }
        // In "/A >>" the end was consumed while looking for the value, so the loop must stop here
        // and not wait for another ">>".
        if (mark == kDictEnd)
            break;
    }
    // Closes the gaps left by tombstones: the pairs (A,7) (B,0) (C,9) become (A,7) (C,9). kept
    // never overtakes i, so this works in place. Length and Contents are picked out here, not
    // while reading, because a later pair may have replaced or removed them.
    std::size_t kept = from;
    for (std::size_t i = from; i < scratch_.size(); i += 2) {
        if (scratch_[i + 1] == 0)
            continue;
        const auto key = static_cast<ASAtom>(store_.GetElement(scratch_[i])->value);
        if (key == lengthAtom)
            lengthValue = scratch_[i + 1];
        else if (key == contentsAtom)
            contentsValue = scratch_[i + 1];
        scratch_[kept++] = scratch_[i];
        scratch_[kept++] = scratch_[i + 1];
    }
    scratch_.resize(kept);
    CosObj dict;
    if (!NewList(CosDict, from, &dict, "cos: VqCosNewDict error"))
        return false;
    // Has to come after NewList, which sets the owners: the check climbs from the string to this
    // dictionary and reads its Type there.
    if (markEncrypted_ && contentsValue != 0 && CosStringIsSignatureContents(CosObj{contentsValue, dict.doc})) {
        // Written in plain by the signer; decrypting it would garble the signature.
        store_.GetStringRecord(store_.GetElement(contentsValue)->value)->encrypted = 0;
    }
    // A stream cannot lie inside another stream's data, so only the file's dictionaries go
    // further. One without a Length stays a dictionary, whatever follows it.
    if (!fileSource_ || lengthValue == 0) {
        *out = dict;
        return true;
    }
    return DecideStream(dict, lengthValue, out);
}

// Sets *out to the dictionary at once, so each return of true before the stream is made leaves the
// dictionary as the result. The caller has checked that the source is the document's file stream.
bool CVqCosParser::DecideStream(CosObj dict, ASUns32 lengthValue, CosObj* out)
{
    *out = dict;
    // The place right behind the dictionary, to come back to after a Length was loaded. Seek takes
    // an absolute position when its second argument is 1 and a step from the current one when it
    // is 0.
    const ASInt64 afterDict = src_.Tell();
    CosDoc doc = store_.GetOwner();
    // An indirect Length is loaded from the same file stream, which moves
    // it; a Length that cannot be had leaves the dictionary as the result.
    ASInt32 length = 0;
    {
        const CosElement* e = store_.GetElement(lengthValue);
        if (e->type == CosInteger) {
            length = static_cast<ASInt32>(e->value);
        } else if (e->type == CosReference) {
            CosObj direct;
            if (!CosObjResolve(CosObj{lengthValue, doc}, &direct) || CosObjIsNull(direct))
                return src_.Seek(afterDict, 1) == -1
                           ? Fail("stream/dict:cannot go back after reading", kVqErrCosReadError)
                           : true;
            const CosElement* d = store_.GetElement(direct.id);
            if (!d || d->type != CosInteger)
                return src_.Seek(afterDict, 1) == -1
                           ? Fail("stream/dict:cannot go back after reading", kVqErrCosReadError)
                           : true;
            length = static_cast<ASInt32>(d->value);
        } else {
            // Nothing was read since the dictionary, so there is no position to restore.
            return true;
        }
    }
    if (src_.Seek(afterDict, 1) == -1)
        return Fail("stream/dict:cannot go back after reading", kVqErrCosReadError);
    // White space and comments may stand between the dictionary and its
    // keyword.
    char c = 0;
    if (!src_.SkipSpaceAndComments(c))
        return Fail("skipping white spaces", kVqErrSyntaxUnexpectedEOF);
    // The character is already consumed. If it does not begin the keyword, like the e of "endobj",
    // it belongs to the next token and goes back.
    if (c != 's') {
        if (src_.Seek(-1, 0) == -1)
            return Fail("stream/dict:cannot set new position", kVqErrCosReadError);
        return true;
    }
    if (src_.MatchString("tream") == -1)
        return true;
    if (src_.GetChar(c) == -1)
        return Fail("cannot read character after 'stream'", kVqErrSyntaxNoEOLAfterStream);
    // The end of line after the keyword is not data. Behind CR LF the data start after both bytes;
    // behind a lone CR the next byte is data already and goes back. An error of one byte here
    // would shift the whole data.
    if (c == '\r') {
        if (src_.GetChar(c) == -1)
            return Fail("cannot read 2nd character after 'stream'", kVqErrSyntaxNoEOLAfterStream);
        if (!IsEOLChar(static_cast<unsigned char>(c)) && src_.Seek(-1, 0) == -1)
            return Fail("stream/dict:cannot pop back a char", kVqErrCosReadError);
    } else if (c != '\n') {
        return true;
    }
    const ASInt64 dataStart = src_.Tell();
    // CosStreamNewFromFile raises, while the parser tells of failure by returning false, so the
    // exception is turned into a report here.
    try {
        const CosObj stream = CosStreamNewFromFile(doc, &src_, dataStart, dict, length);
        // Both objects come straight from the file, so they must not count as changed after the
        // stream was put together.
        CosObjSetChanged(stream, 0);
        CosObjSetChanged(dict, 0);
        *out = stream;
    } catch (const CVqException&) {
        return FailPrevious("cos: VqCosNameValue error");
    }
    return true;
}

// Works on scratch_ like ParseDict: items are gathered above `from`, and each way out, NewList
// included, cuts the stack back to it.
bool CVqCosParser::ParseArray(int depth, CosObj* out)
{
    const std::size_t from = scratch_.size();
    for (;;) {
        CosObj item;
        ASUns16 mark = kNoEnd;
        if (!ParseAt(depth, &item, &mark)) {
            scratch_.resize(from);
            return FailPrevious("cannot read required Cos object (array value)");
        }
        if (mark == kArrayEnd)
            break;
        if (mark == kDictEnd) {
            scratch_.resize(from);
            return Fail("cannot read required Cos object (array value)", kVqErrSyntaxUnexpectedTokenType);
        }
        // A null item goes in as id 0 and keeps its place, so "[1 null 2]" has three items,
        // whereas a dictionary drops a pair whose value is null.
        scratch_.push_back(item.id);
    }
    return NewList(CosArray, from, out, "cos: VqCosNewArray error");
}

ASBool CVqCosManagement::ParseObject(CosObj* out, CVqPDFStream* source, ASUns16* endMark)
{
    CVqPDFStream* fileStream = owner_ ? owner_->GetStream() : nullptr;
    // Without a source the document's file stream is read, from wherever it stands now.
    CVqPDFStream* from = source ? source : fileStream;
    if (!from || !out) {
        VQ_REPORT("parser:invalid stream or doc", kVqErrInternalError, 0);
        return false;
    }
    // Comparing the streams makes a file stream passed explicitly behave like no source at all.
    // Each call has a parser of its own, so an object read while another parse is under way cannot
    // disturb the outer one's scratch_ and text_.
    CVqCosParser parser(*this, *from, from == fileStream);
    return parser.Parse(out, endMark);
}
