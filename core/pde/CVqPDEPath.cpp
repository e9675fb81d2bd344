/*
 * Builds, copies out and measures the segment words of a path. The words in data_ are what callers
 * read and what the box is computed from, while exact_ is either empty or exactly as long as
 * data_, which a successful append or replacement preserves. A caller replaces the whole array or
 * appends one segment at a time, and GetBBox later walks it, stepping over each code by its
 * operand count. The services that take a path check the handle's type before using it, and turn a
 * failed change of the data into a raised error.
 */
#include "core/pde/CVqPDEPath.h"

#include <algorithm>
#include <cstring>

#include "Libraries/ZURid/Utilities/BPPdfNumber.h"
#include "core/as/VqServiceGuard.h"
#include "core/hft/VqServices.h"

namespace {

// Operand words of each code up to kRect.
constexpr ASInt32 kOperandCount[] = {2, 2, 6, 4, 4, 4};

ASUns32 OperandsOf(ASInt32 code)
{
    // The cast turns a negative code into a large unsigned one, so a single comparison guards the
    // table index and gives 0 operands for negative codes, kClosePath and unknown codes alike.
    const auto c = static_cast<ASUns32>(code);
    return c <= CVqPDEPath::kRect ? static_cast<ASUns32>(kOperandCount[c]) : 0;
}

// Sums of operands from a caller wrap as 32-bit words.
ASFixed WrappingAdd(ASFixed a, ASFixed b)
{
    // Unsigned addition wraps where a signed sum would be undefined: 0x7FFFFFFF plus 1 becomes the
    // lowest ASFixed.
    return static_cast<ASFixed>(static_cast<ASUns32>(a) + static_cast<ASUns32>(b));
}

}  // namespace

ASBool CVqPDEPath::FreeData()
{
    // Both arrays are emptied together, so exact operands of the old data can never be paired with
    // new words; clear alone would keep the capacity, hence the request to shrink.
    data_.clear();
    data_.shrink_to_fit();
    exact_.clear();
    exact_.shrink_to_fit();
    return true;
}

ASBool CVqPDEPath::AddSegment(ASInt32 code, ASFixed a1, ASFixed a2, ASFixed a3, ASFixed a4, ASFixed a5, ASFixed a6)
{
    const ASFixed operands[] = {a1, a2, a3, a4, a5, a6};
    try {
        data_.push_back(code);
        data_.insert(data_.end(), operands, operands + OperandsOf(code));
        // Once exact operands are kept, every appended word needs its partner: 0 for the code,
        // then each operand as a real number, so 98304 is stored as 1.5.
        if (!exact_.empty()) {
            exact_.push_back(0);
            for (ASUns32 i = 0; i < OperandsOf(code); ++i)
                exact_.push_back(operands[i] / 65536.0);
        }
    } catch (const std::bad_alloc&) {
        VQ_REPORT("Add segment error.", kVqErrInternalError, 0);
        return false;
    }
    return true;
}

ASBool CVqPDEPath::SetData(const ASInt32* words, ASUns32 size)
{
    FreeData();
    try {
        // The division drops an incomplete last word: a size of 10 bytes keeps two words.
        data_.assign(words, words + size / sizeof(ASInt32));
    } catch (const std::bad_alloc&) {
        VQ_REPORT("SetData error.", kVqErrInternalError, 0);
        return false;
    }
    return true;
}

ASBool CVqPDEPath::SetExactData(const std::vector<ASInt32>& words, const std::vector<double>& exact)
{
    // This has to come first, because SetData also empties exact_.
    if (!SetData(words.data(), static_cast<ASUns32>(words.size() * sizeof(ASInt32))))
        return false;
    // With exact_ left empty the fixed words stand alone; a list of another length could not be
    // matched word for word, so it is ignored without an error.
    if (exact.size() != words.size() ||
        std::all_of(exact.begin(), exact.end(), [](double v) { return ZURID_NS::BPFixedKeeps(v); }))
        return true;
    try {
        exact_ = exact;
    } catch (const std::bad_alloc&) {
        VQ_REPORT("SetData error.", kVqErrInternalError, 0);
        return false;
    }
    return true;
}

ASInt32 CVqPDEPath::GetData(void* buffer, ASUns32 bufferSize) const
{
    const std::size_t size = data_.size() * sizeof(ASInt32);
    if (!buffer)
        return static_cast<ASInt32>(size);
    // The limit is in bytes, not segments or words, so a short buffer can end inside a segment.
    const std::size_t copied = std::min<std::size_t>(bufferSize, size);
    if (copied)
        std::memcpy(buffer, data_.data(), copied);
    return static_cast<ASInt32>(copied);
}

ASBool CVqPDEPath::SetPaintOp(ASInt32 flags)
{
    paintOp_ = flags;
    return true;
}

ASBool CVqPDEPath::SetModifyOp(ASInt32 op)
{
    modifyOp_ = op;
    return true;
}

ASBool CVqPDEPath::GetBBox(ASFixedRect* rect)
{
    CVqPDEElement::GetBBox(rect);
    const std::size_t n = data_.size();
    std::size_t i = 0;
    // Closing and unknown codes before the first drawing segment are skipped; after it, an unknown
    // code makes the walk fail.
    while (i < n && static_cast<ASUns32>(data_[i]) >= kClosePath)
        ++i;
    // The shortest drawing segment is a code and two operands, so fewer than three words hold no
    // point and the rectangle stays as the base class set it.
    if (n - i < 3)
        return true;

    const ASFixedMatrix& m = Matrix();
    bool first = true;
    auto include = [&](ASFixed x, ASFixed y) {
        const ASFixedPoint in{x, y};
        ASFixedPoint p;
        VqASFixedMatrixTransform(&p, &m, &in);
        // The first point replaces the rectangle outright; merging it with the base class's values
        // could stretch the box to a place the path never touches.
        if (first) {
            *rect = ASFixedRect{p.h, p.v, p.h, p.v};
            first = false;
            return;
        }
        rect->left = std::min(rect->left, p.h);
        rect->right = std::max(rect->right, p.h);
        rect->bottom = std::min(rect->bottom, p.v);
        rect->top = std::max(rect->top, p.v);
    };

    while (i < n) {
        const auto code = static_cast<ASUns32>(data_[i]);
        if (code == kClosePath) {
            ++i;
            continue;
        }
        if (code > kClosePath) {
            VQ_REPORT("GetBBox error.", kVqErrInternalError, 0);
            return false;
        }
        const ASUns32 count = OperandsOf(static_cast<ASInt32>(code));
        // A last segment cut short ends the walk successfully, with the box of the complete
        // segments before it.
        if (n - i - 1 < count)
            return true;
        const ASInt32* op = &data_[i + 1];
        if (code == kRect) {
            // Every corner: under a rotation any of them may be outermost.
            const ASFixed x = op[0], y = op[1], x2 = WrappingAdd(op[0], op[2]), y2 = WrappingAdd(op[1], op[3]);
            include(x, y);
            include(x2, y);
            include(x2, y2);
            include(x, y2);
        } else {
            // Operands are taken in pairs, control points included, so the box of a curve encloses
            // it but may be larger than the curve itself.
            for (ASUns32 k = 0; k < count; k += 2)
                include(op[k], op[k + 1]);
        }
        i += 1 + count;
    }
    return true;
}

// Table services.

ASInt32 VqPDEPathGetData(PDEPath path, void* buffer, ASUns32 bufferSize)
{
    return VQ_SERVICE("VqPDEPathGetData", [&]() {
        VqPDECheckType(path, CVqPDEObject::kPath);
        return path->GetData(buffer, bufferSize);
    });
}

ASInt32 VqPDEPathGetPaintOp(PDEPath path)
{
    return VQ_SERVICE("VqPDEPathGetPaintOp", [&]() {
        VqPDECheckType(path, CVqPDEObject::kPath);
        return path->GetPaintOp();
    });
}

void VqPDEPathSetData(PDEPath path, const ASInt32* words, ASUns32 size)
{
    VQ_SERVICE("VqPDEPathSetData", [&]() {
        // Null words raise even when size is 0; a path is emptied by passing a non-null pointer
        // with size 0.
        if (!words)
            VQ_BAD_PARAM("VqPDEPathSetData");
        VqPDECheckType(path, CVqPDEObject::kPath);
        if (!path->SetData(words, size))
            CVqLibError::RaiseLast();
    });
}

void VqPDEPathSetPaintOp(PDEPath path, ASInt32 flags)
{
    VQ_SERVICE("VqPDEPathSetPaintOp", [&]() {
        VqPDECheckType(path, CVqPDEObject::kPath);
        path->SetPaintOp(flags);
    });
}

PDEPath VqPDEPathCreate()
{
    return VQ_SERVICE("VqPDEPathCreate",
                      [&]() { return VqPDENewObject<CVqPDEPath>([](CVqPDEPath* p) { return p->Init(); }); });
}

void VqPDEPathAddSegment(PDEPath path, ASInt32 code, ASFixed x1, ASFixed y1, ASFixed x2, ASFixed y2, ASFixed x3,
                         ASFixed y3)
{
    VQ_SERVICE("VqPDEPathAddSegment", [&]() {
        VqPDECheckType(path, CVqPDEObject::kPath);
        if (!path->AddSegment(code, x1, y1, x2, y2, x3, y3))
            CVqLibError::RaiseLast();
    });
}
