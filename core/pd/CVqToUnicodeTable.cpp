/*
 * Turns character codes into UTF-16 text through a tree with one level per code byte, where each
 * node holds its own text and up to 256 children. Load fills the tree from a CMap stream, adding
 * levels only where a code needs them. ToUnicode and GetCIDLength both descend through Walk, so
 * they agree on where each code ends. The root owns the whole tree, and Clear or the destructor
 * frees it.
 */
#include "core/pd/CVqToUnicodeTable.h"

#include <cstring>
#include <new>
#include <vector>

#include "syntax/CVqCMapReader.h"
#include "core/as/CVqASStm.h"
#include "core/as/CVqLibError.h"

namespace {

// The bytes of a stream, a block at a time, for the CMap reader.
class StreamSource final : public vq::syntax::ByteSource {
public:
    explicit StreamSource(CVqASStm* stm) : stm_(stm) {}
    std::string_view NextBlock() override
    {
        ASInt64 n = sizeof block_;
        // A read error looks the same to the reader as the end of the stream: an empty block. The
        // codes read before it stay in the table.
        if (stm_->Read(block_, &n) < 0 || n <= 0)
            return {};
        // The view points into block_, so it holds only until the next call.
        return {block_, static_cast<std::size_t>(n)};
    }

private:
    CVqASStm* stm_;
    char block_[4096];
};

}  // namespace

CVqToUnicodeTable::CVqToUnicodeTable() : text_{}, children_(nullptr) {}

CVqToUnicodeTable::~CVqToUnicodeTable() { Clear(); }

void CVqToUnicodeTable::Clear()
{
    std::memset(text_, 0, sizeof text_);
    // Each node of the map clears its own children as it is destroyed; the
    // depth is bounded by the longest code.
    delete children_;
    // The destructor calls Clear again, so a pointer left set here would be deleted twice.
    children_ = nullptr;
}

// False means the stream ended, yet line may still hold a last line without a line ending.
// "ab\r\n" gives "ab", then an empty line.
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
        // Characters beyond the buffer are read and dropped, so the next call starts at a new
        // line.
        if (length < kLineSize - 1)
            line[length++] = c;
    }
    line[length] = 0;
    return true;
}

ASBool CVqToUnicodeTable::Load(CVqASStm* stm, bool oneByteCodes)
{
    if (!stm) {
        VQ_REPORT("Cannot load unicode table, because stm is NULL.", kVqErrBadParameter, 0);
        return false;
    }
    // Each code the CMap maps gets its node, made with the maps it passes
    // through, and the first units of its text.
    class Filler final : public vq::syntax::CMapHandler {
    public:
        Filler(CVqToUnicodeTable* root, bool oneByte) : root_(root), oneByte_(oneByte) {}
        bool Text(std::uint32_t code, int bytes, const std::u16string& text) override
        {
            // With one-byte codes the written length is ignored: 0x0041 given as two bytes lands
            // in the root's child 0x41. Larger codes are skipped without ending the load.
            if (oneByte_) {
                if (code > 0xFF)
                    return true;
                bytes = 1;
            }
            CVqToUnicodeTable* node = root_;
            // High byte first, the order in which Walk meets the bytes: the two-byte code 0x0141
            // goes through child 0x01 to its child 0x41.
            for (int i = bytes - 1; i >= 0; --i) {
                if (!node->children_) {
                    if (maps_ >= kMaxMaps || !(node->children_ = new (std::nothrow) VqOneByteMap)) {
                        VQ_REPORT("Cannot load ToUnicode table, due not eught memory to allocate VqOneByteMap",
                                  kVqErrOutOfMemory, 0);
                        failed = true;
                        return false;
                    }
                    ++maps_;
                }
                node = &node->children_->nodes[(code >> (8 * i)) & 0xFF];
            }
            // Clearing first keeps the tail of a longer earlier text from showing when a code is
            // mapped again. The loop leaves the last unit zero, which ends the text in ToUnicode.
            std::memset(node->text_, 0, sizeof node->text_);
            for (std::size_t i = 0; i < text.size() && i < kTextUnits - 1; ++i)
                node->text_[i] = text[i];
            return true;
        }
        bool failed = false;

    private:
        CVqToUnicodeTable* root_;
        bool oneByte_;
        int maps_ = 0;
    };
    Filler filler(this, oneByteCodes);
    StreamSource source(stm);
    vq::syntax::ReadCMap(source, filler);
    return !filler.failed;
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
    // A null buffer with length 0 is allowed and only measures.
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
    // Walk moves pos by at least one byte while any are left, so this ends.
    for (ASInt32 pos = 0; pos < count;) {
        const ASUns16* text = Walk(source.data(), count, &pos).text_;
        for (ASInt32 i = 0; text[i]; ++i, ++total) {
            // total counts on when the buffer is full: five units into a length of 4 write three
            // and a zero, and return 5.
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
    // A negative count means zero-terminated bytes, so codes containing a zero byte need their
    // count given.
    if (count < 0)
        count = static_cast<ASInt32>(std::strlen(reinterpret_cast<const char*>(bytes)));
    ASInt32 pos = 0;
    Walk(bytes, count, &pos);
    return pos;
}
