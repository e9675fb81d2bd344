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
    return {ToFixed(ToDouble(m.a) * x + ToDouble(m.c) * y + ToDouble(m.h)),
            ToFixed(ToDouble(m.b) * x + ToDouble(m.d) * y + ToDouble(m.v))};
}

}  // namespace

CVqPDWord::CVqPDWord(ASInt32 index) : index_(index) {}

CVqPDWord::~CVqPDWord() { Clear(); }

void CVqPDWord::Clear()
{
    for (CVqPDStyle* style : styles_)
        delete style;
    styles_.clear();
    text_.clear();
    quad_ = ASFixedQuad{};
    hasQuad_ = false;
}

ASBool CVqPDWord::AddText(const ASUns8* bytes, ASInt32 count, const CVqPDStyle& style, double width)
{
    auto copy = std::make_unique<CVqPDStyle>();
    copy->CopyFrom(style);
    styles_.push_back(copy.get());
    CVqPDStyle& piece = *copy.release();
    if (count > 0) {
        if (text_.capacity() < text_.size() + count)
            text_.reserve(std::max(text_.size() + count, 2 * text_.capacity()));
        text_.insert(text_.end(), bytes, bytes + count);
    }

    const double s = ToDouble(piece.fontSize);
    const double top = s * ToDouble(piece.fontBBox.top);
    const double bottom = s * ToDouble(piece.fontBBox.bottom);
    const ASFixedPoint a = Transform(piece.textMatrix, 0, top);
    const ASFixedPoint b = Transform(piece.textMatrix, 0, bottom);
    const ASFixedPoint c = Transform(piece.textMatrix, width, top);
    const ASFixedPoint d = Transform(piece.textMatrix, width, bottom);
    if (!hasQuad_) {
        quad_ = {a, c, b, d};
        hasQuad_ = true;
        return true;
    }
    // Start corners keep the leftmost start, end corners the rightmost end,
    // top corners the lowest top, bottom corners the highest bottom.
    quad_.tl = {std::min(quad_.tl.h, a.h), std::min(quad_.tl.v, a.v)};
    quad_.tr = {std::max(quad_.tr.h, c.h), std::min(quad_.tr.v, c.v)};
    quad_.bl = {std::min(quad_.bl.h, b.h), std::max(quad_.bl.v, b.v)};
    quad_.br = {std::max(quad_.br.h, d.h), std::max(quad_.br.v, d.v)};
    return true;
}

CVqPDStyle* CVqPDWord::GetStyle(ASInt32 n) const
{
    return static_cast<ASUns32>(n) < styles_.size() ? styles_[static_cast<ASUns32>(n)] : nullptr;
}

void CVqPDWord::GetString(char* buffer, ASInt32 size) const
{
    if (size <= 0)
        return;
    const ASInt32 length = Length();
    const ASInt32 n = std::min(length, size);
    if (n > 0)
        std::memcpy(buffer, text_.data(), static_cast<size_t>(n));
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
        if (n < 0 || n >= word->GetNumQuads() || !quad)
            return 0;
        word->GetQuad(quad);
        return 1;
    });
}

ASInt16 VqPDWordStub247() { return 0; }
