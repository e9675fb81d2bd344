#include "core/pd/CVqToUnicodeTable.h"

#include <cstring>
#include <new>
#include <vector>

#include "core/as/CVqASStm.h"
#include "core/as/CVqLibError.h"
#include "core/as/VqPDFLexChars.h"

namespace {

// Reads groups of `digits` hexadecimal digits after the next '<' from *p,
// until '>' or a group that is not hexadecimal, keeping at most `capacity`
// values; *p moves past what was read. False when there is no further '<'.
bool ReadHex(const char** p, int digits, unsigned* values, int capacity, int* count)
{
    const char* s = std::strchr(*p, '<');
    *count = 0;
    if (!s)
        return false;
    ++s;
    for (;;) {
        unsigned value = 0;
        int i = 0;
        for (; i < digits; ++i) {
            const auto c = static_cast<unsigned char>(s[i]);
            if (!IsHexDigitChar(c))
                break;
            value = value * 16 + static_cast<unsigned>(HexDigitValue(c));
        }
        if (i < digits)
            break;
        if (*count < capacity)
            values[*count] = value;
        ++*count;
        s += digits;
    }
    *p = s;
    return true;
}

// The next '<' string as code bytes; false for none or one without bytes,
// or one longer than a code may be.
bool ReadCode(const char** p, ASUns8* code, int* length)
{
    unsigned values[CVqToUnicodeTable::kMaxCodeBytes];
    if (!ReadHex(p, 2, values, CVqToUnicodeTable::kMaxCodeBytes, length))
        return false;
    if (*length < 1 || *length > CVqToUnicodeTable::kMaxCodeBytes)
        return false;
    for (int i = 0; i < *length; ++i)
        code[i] = static_cast<ASUns8>(values[i]);
    return true;
}

// The next '<' string as UTF-16 text of up to 15 units, zero-terminated.
void ReadText(const char** p, ASUns16 text[CVqToUnicodeTable::kTextUnits])
{
    unsigned values[CVqToUnicodeTable::kTextUnits - 1];
    int count = 0;
    std::memset(text, 0, CVqToUnicodeTable::kTextUnits * sizeof(ASUns16));
    ReadHex(p, 4, values, CVqToUnicodeTable::kTextUnits - 1, &count);
    for (int i = 0; i < count && i < CVqToUnicodeTable::kTextUnits - 1; ++i)
        text[i] = static_cast<ASUns16>(values[i]);
}

ASInt32 TextLength(const ASUns16* text)
{
    ASInt32 n = 0;
    while (text[n])
        ++n;
    return n;
}

}  // namespace

CVqToUnicodeTable::CVqToUnicodeTable() : text_{}, children_(nullptr) {}

CVqToUnicodeTable::~CVqToUnicodeTable() { Clear(); }

void CVqToUnicodeTable::Clear()
{
    std::memset(text_, 0, sizeof text_);
    // Each node of the map clears its own children as it is destroyed; the
    // depth is bounded by the longest code.
    delete children_;
    children_ = nullptr;
}

ASBool CVqToUnicodeTable::ReadLine(char line[kLineSize], CVqASStm* stm)
{
    int length = 0;
    for (;;) {
        char c = 0;
        ASInt64 n = 1;
        if (stm->Read(&c, &n) < 0 || n <= 0) {
            line[length] = 0;
            return false;
        }
        if (c == '\r' || c == '\n')
            break;
        if (length < kLineSize - 1)
            line[length++] = c;
    }
    line[length] = 0;
    return true;
}

ASBool CVqToUnicodeTable::Load(CVqASStm* stm)
{
    if (!stm) {
        VQ_REPORT("Cannot load unicode table, because stm is NULL.", kVqErrBadParameter, 0);
        return false;
    }
    enum class State { kOutside, kBfChar, kBfRange };
    State state = State::kOutside;
    int maps = 0;

    // The node of a code, making the maps it passes through; null (recorded)
    // when memory or the map limit runs out. *parent receives the map that
    // holds the node.
    auto walkMaking = [&](const ASUns8* code, int length, VqOneByteMap** parent) -> CVqToUnicodeTable* {
        CVqToUnicodeTable* node = this;
        for (int i = 0; i < length; ++i) {
            if (!node->children_) {
                if (maps >= kMaxMaps || !(node->children_ = new (std::nothrow) VqOneByteMap)) {
                    VQ_REPORT("Cannot load ToUnicode table, due not eught memory to allocate VqOneByteMap",
                              kVqErrOutOfMemory, 0);
                    return nullptr;
                }
                ++maps;
            }
            *parent = node->children_;
            node = &node->children_->nodes[code[i]];
        }
        return node;
    };

    char line[kLineSize];
    while (ReadLine(line, stm)) {
        if (char* comment = std::strchr(line, '%'))
            *comment = 0;
        if (state == State::kOutside) {
            if (std::strstr(line, "beginbfrange"))
                state = State::kBfRange;
            else if (std::strstr(line, "beginbfchar"))
                state = State::kBfChar;
            continue;
        }
        if (std::strstr(line, state == State::kBfChar ? "endbfchar" : "endbfrange")) {
            state = State::kOutside;
            continue;
        }

        const char* p = line;
        ASUns8 code[kMaxCodeBytes];
        int length = 0;
        if (!ReadCode(&p, code, &length))
            continue;
        VqOneByteMap* map = nullptr;
        CVqToUnicodeTable* node = walkMaking(code, length, &map);
        if (!node)
            return false;
        if (state == State::kBfChar) {
            ReadText(&p, node->text_);
            continue;
        }
        ASUns8 high[kMaxCodeBytes];
        int highLength = 0;
        if (!ReadCode(&p, high, &highLength))
            continue;
        ASUns16 text[kTextUnits];
        ReadText(&p, text);
        const ASInt32 units = TextLength(text);
        if (units == 0)
            continue;
        // The codes from the low one's last byte to the high one's, each the
        // text of the previous with its last unit counted up.
        for (int j = code[length - 1]; j <= high[highLength - 1]; ++j) {
            std::memcpy(map->nodes[j].text_, text, sizeof text);
            ++text[units - 1];
        }
    }
    return true;
}

const CVqToUnicodeTable& CVqToUnicodeTable::Walk(const ASUns8* bytes, ASInt32 count, ASInt32* pos) const
{
    const CVqToUnicodeTable* node = this;
    const ASInt32 start = *pos;
    while (node->children_ && *pos < count)
        node = &node->children_->nodes[bytes[(*pos)++]];
    // A table that maps nothing still steps: every code takes a byte.
    if (*pos == start && *pos < count)
        ++*pos;
    return *node;
}

ASInt32 CVqToUnicodeTable::ToUnicode(const ASUns8* bytes, ASInt32 count, ASUns16* buffer, ASInt32 length) const
{
    if (!bytes || (!buffer && length > 0)) {
        VQ_REPORT("Cannot convert string to unicode, because srcText or dstText is NULL.", kVqErrBadParameter, 0);
        return -1;
    }
    if (count < 0)
        count = static_cast<ASInt32>(std::strlen(reinterpret_cast<const char*>(bytes)));
    // A copy: the caller may translate in place.
    std::vector<ASUns8> source;
    try {
        source.assign(bytes, bytes + count);
    } catch (const std::bad_alloc&) {
        VQ_REPORT("Cannot convert string to unicode, because cannot allocate memory for copy of source string.",
                  kVqErrOutOfMemory, 0);
        return -1;
    }
    const bool writing = buffer && length > 0;
    if (writing)
        buffer[0] = 0;
    ASInt32 total = 0;
    ASInt32 written = 0;
    for (ASInt32 pos = 0; pos < count;) {
        const ASUns16* text = Walk(source.data(), count, &pos).text_;
        for (ASInt32 i = 0; text[i]; ++i, ++total) {
            if (writing && written < length - 1) {
                buffer[written++] = text[i];
                buffer[written] = 0;
            }
        }
    }
    return total;
}

ASInt32 CVqToUnicodeTable::GetCIDLength(const ASUns8* bytes, ASInt32 count) const
{
    if (!bytes) {
        VQ_REPORT("Cannot get length of CID, because srcText is NULL.", kVqErrBadParameter, 0);
        return -1;
    }
    if (count < 0)
        count = static_cast<ASInt32>(std::strlen(reinterpret_cast<const char*>(bytes)));
    ASInt32 pos = 0;
    Walk(bytes, count, &pos);
    return pos;
}
