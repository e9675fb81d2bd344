/*
 * Collects the text of one word piece by piece and answers questions about its bytes, styles and
 * place on the page. AddText appends to three lists that belong together: the bytes, the pieces
 * with their own style copies, and the character ends. It also merges each piece's box into one
 * quad. GetQuadOfBytes later rebuilds boxes from the stored styles and character ends, so these
 * must stay in step with the text. The table services at the end check their word pointer and pass
 * the call on to the word.
 */
#include "core/pd/CVqPDWord.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "core/as/CVqFixed.h"
#include "core/as/CVqLibError.h"
#include "core/as/VqServiceGuard.h"
#include "core/hft/VqServices.h"
#include "core/pd/CVqPDStyle.h"
#include "core/as/VqCoreHelpers.h"

namespace {

using vq::core::ToFixed;
using vq::core::ToDouble;

// The user-space image of the text-space point (x, y) under `m`.
ASFixedPoint Transform(const ASFixedMatrix& m, double x, double y)
{
    // The sums are formed in double and turned into fixed point once, so the products are not
    // rounded one by one. With a = d = 1, b = c = 0, h = 100 and v = 200, the point (10, 5)
    // becomes (110, 205).
    return {ToFixed(ToDouble(m.a) * x + ToDouble(m.c) * y + ToDouble(m.h)),
            ToFixed(ToDouble(m.b) * x + ToDouble(m.d) * y + ToDouble(m.v))};
}

}  // namespace

CVqPDWord::CVqPDWord(ASInt32 index) : index_(index) {}

CVqPDWord::~CVqPDWord() { Clear(); }

void CVqPDWord::Clear()
{
    // The pieces own their style copies through plain pointers, so these are deleted before the
    // list is emptied. Pointers handed out by GetStyle are dead after this call.
    for (const Piece& piece : pieces_)
        delete piece.style;
    pieces_.clear();
    text_.clear();
    chars_.clear();
    quad_ = ASFixedQuad{};
    // Without this the next piece would be merged with the zeroed quad instead of replacing it.
    hasQuad_ = false;
}

ASBool CVqPDWord::AddText(const ASUns8* bytes, ASInt32 count, const CVqPDStyle& style, double width,
                          const CharEnd* chars, ASInt32 charCount)
{
    auto copy = std::make_unique<CVqPDStyle>();
    copy->CopyFrom(style);
    const ASInt32 kept = chars ? std::max(charCount, 0) : 0;
    // The unique_ptr keeps the style until the piece is in the list, so nothing leaks if push_back
    // throws. `end` is worked out before the bytes are appended, and firstChar is the index that
    // this piece's first character end will get below.
    pieces_.push_back({copy.get(), static_cast<ASInt32>(text_.size() + std::max(count, 0)), static_cast<float>(width),
                       static_cast<ASInt32>(chars_.size()), kept});
    CVqPDStyle& piece = *copy.release();
    if (count > 0) {
        // Capacity at least doubles, so many short pieces do not each cause a reallocation. With
        // 15 bytes in a capacity of 16, adding 4 reserves max(19, 32) = 32.
        if (text_.capacity() < text_.size() + count)
            text_.reserve(std::max(text_.size() + count, 2 * text_.capacity()));
        text_.insert(text_.end(), bytes, bytes + count);
    }

    // The font box is scaled by the font size: at size 12 a box top of 0.75 lies 9 units above the
    // baseline in text space. The four corners are transformed one by one, so a rotated or slanted
    // matrix is followed.
    const double s = ToDouble(piece.fontSize);
    const double top = s * ToDouble(piece.fontBBox.top);
    const double bottom = s * ToDouble(piece.fontBBox.bottom);
    const ASFixedPoint a = Transform(piece.textMatrix, 0, top);
    const ASFixedPoint b = Transform(piece.textMatrix, 0, bottom);
    const ASFixedPoint c = Transform(piece.textMatrix, width, top);
    const ASFixedPoint d = Transform(piece.textMatrix, width, bottom);
    const ASFixedQuad own{a, c, b, d};
    // The bytes are already in text_, so the piece's start is found by subtracting its count.
    // Character ends come in relative to the piece and are stored relative to the word: in a piece
    // that begins at byte 3, an end of 2 becomes 5. The advances stay relative to the piece.
    const auto begin = static_cast<ASInt32>(text_.size()) - std::max(count, 0);
    if (chars_.capacity() < chars_.size() + kept)
        chars_.reserve(std::max(chars_.size() + kept, 2 * chars_.capacity()));
    for (ASInt32 i = 0; i < kept; ++i)
        chars_.push_back({begin + chars[i].byteEnd, chars[i].advance});
    // The first piece sets the quad outright; merging it with the zeroed one would drag corners
    // towards the origin.
    if (!hasQuad_) {
        quad_ = own;
        hasQuad_ = true;
        return true;
    }
    Widen(quad_, own);
    return true;
}

void CVqPDWord::ReplaceLastChar(const ASUns8* bytes, ASInt32 count)
{
    // The text's length never changes here, so the piece ends and character ends stay right. The
    // new character must therefore take as many bytes as the one it replaces.
    if (count <= 0 || static_cast<std::size_t>(count) > text_.size())
        return;
    std::copy(bytes, bytes + count, text_.end() - count);
}

void CVqPDWord::Widen(ASFixedQuad& quad, const ASFixedQuad& more)
{
    // Start corners keep the leftmost start, end corners the rightmost end,
    // top corners the lowest top, bottom corners the highest bottom.
    quad.tl = {std::min(quad.tl.h, more.tl.h), std::min(quad.tl.v, more.tl.v)};
    quad.tr = {std::max(quad.tr.h, more.tr.h), std::min(quad.tr.v, more.tr.v)};
    quad.bl = {std::min(quad.bl.h, more.bl.h), std::max(quad.bl.v, more.bl.v)};
    quad.br = {std::max(quad.br.h, more.br.h), std::max(quad.br.v, more.br.v)};
}

ASFixedQuad CVqPDWord::PieceQuad(std::size_t k, double x0, double x1) const
{
    // Uses the same scaling and matrix as AddText, so running from 0 to the piece's width gives
    // that piece's whole box. The index k must name an existing piece.
    const CVqPDStyle& piece = *pieces_[k].style;
    const double s = ToDouble(piece.fontSize);
    const double top = s * ToDouble(piece.fontBBox.top);
    const double bottom = s * ToDouble(piece.fontBBox.bottom);
    return {Transform(piece.textMatrix, x0, top), Transform(piece.textMatrix, x1, top),
            Transform(piece.textMatrix, x0, bottom), Transform(piece.textMatrix, x1, bottom)};
}

void CVqPDWord::GetQuadOfBytes(ASInt32 from, ASInt32 to, ASFixedQuad* quad) const
{
    bool any = false;
    ASInt32 start = 0;
    for (std::size_t k = 0; k < pieces_.size(); ++k) {
        const Piece& piece = pieces_[k];
        // A piece that adds no text (a glyph without Unicode) belongs to
        // the range it stands in.
        if (piece.end > from && start < to) {
            double x0 = 0;
            double x1 = piece.width;
            // From the character that holds `from` to the one that holds
            // to - 1; a piece without its characters counts whole.
            const CharEnd* c = chars_.data() + piece.firstChar;
            // Ends at or before `from` push the start along, and the first end that reaches `to`
            // fixes the finish. With ends 1 to 6 and advances 5, 10, up to 30, the range [2, 4)
            // gives x0 = 10 and x1 = 20.
            for (ASInt32 i = 0; i < piece.charCount; ++i) {
                if (c[i].byteEnd <= from)
                    x0 = std::min(c[i].advance, piece.width);
                if (c[i].byteEnd >= to) {
                    x1 = std::min(c[i].advance, piece.width);
                    break;
                }
            }
            // Advances are capped at the piece's width above, and the finish is kept from falling
            // before the start, so the box is never turned around.
            const ASFixedQuad part = PieceQuad(k, x0, std::max(x0, x1));
            if (!any)
                *quad = part;
            else
                Widen(*quad, part);
            any = true;
        }
        start = piece.end;
    }
    if (!any)
        *quad = quad_;
}

CVqPDStyle* CVqPDWord::GetStyle(ASInt32 n) const
{
    // The cast turns a negative n into a very large number, so one comparison refuses both ends of
    // the range. The word keeps ownership of the style.
    return static_cast<ASUns32>(n) < pieces_.size() ? pieces_[static_cast<ASUns32>(n)].style : nullptr;
}

void CVqPDWord::GetString(char* buffer, ASInt32 size) const
{
    if (size <= 0)
        return;
    const ASInt32 length = Length();
    const ASInt32 n = std::min(length, size);
    if (n > 0)
        std::memcpy(buffer, text_.data(), static_cast<size_t>(n));
    // The 0 is written only when the text is shorter than the buffer. Five bytes in a buffer of 8
    // set buffer[5] and leave the last two alone; in a buffer of 5 there is no closing 0.
    if (length < size)
        buffer[n] = 0;
}

// Table services.

ASUns8 VqPDWordGetLength(PDWord word)
{
    return VQ_SERVICE("VqPDWordGetLength", [&]() -> ASUns8 {
        if (!word)
            VQ_BAD_PARAM("VqPDWordGetLength");
        // One byte cannot carry a longer length: it says 255 rather than a
        // smaller, wrong one.
        return static_cast<ASUns8>(std::min<ASInt32>(word->Length(), 255));
    });
}

void VqPDWordGetString(PDWord word, char* buffer, ASInt32 bufferLength)
{
    VQ_SERVICE("VqPDWordGetString", [&]() {
        if (!word || !buffer)
            VQ_BAD_PARAM("VqPDWordGetString");
        word->GetString(buffer, bufferLength);
    });
}

ASInt16 VqPDWordGetCharOffset(PDWord word)
{
    return VQ_SERVICE("VqPDWordGetCharOffset", [&]() -> ASInt16 {
        if (!word)
            VQ_BAD_PARAM("VqPDWordGetCharOffset");
        return static_cast<ASInt16>(word->Index() & 0xFFFF);
    });
}

PDStyle VqPDWordGetNthCharStyle(PDWordFinder, PDWord word, ASInt32 n)
{
    return VQ_SERVICE("VqPDWordGetNthCharStyle", [&]() -> PDStyle {
        if (!word)
            VQ_BAD_PARAM("VqPDWordGetNthCharStyle");
        // Here n counts pieces as AddText added them, not characters, and a number out of range
        // gives null.
        return word->GetStyle(n);
    });
}

ASInt16 VqPDWordGetNumQuads(PDWord word)
{
    return VQ_SERVICE("VqPDWordGetNumQuads", [&]() -> ASInt16 {
        if (!word)
            VQ_BAD_PARAM("VqPDWordGetNumQuads");
        return static_cast<ASInt16>(word->GetNumQuads());
    });
}

ASBool VqPDWordGetNthQuad(PDWord word, ASInt16 n, ASFixedQuad* quad)
{
    return VQ_SERVICE("VqPDWordGetNthQuad", [&]() -> ASBool {
        if (!word)
            VQ_BAD_PARAM("VqPDWordGetNumQuads");
        // Since GetNumQuads is 1, n = 0 is the only number accepted. Another n or a missing quad
        // gives 0 and writes nothing.
        if (n < 0 || n >= word->GetNumQuads() || !quad)
            return 0;
        word->GetQuad(quad);
        return 1;
    });
}

ASInt16 VqPDWordStub247() { return 0; }
