// Text objects of the content writer: one BT/ET per text element (split
// where a run needs an extended graphics state level), runs on one line
// with the same font and state joined into one TJ array.

#include <algorithm>
#include <cmath>
#include <string>

#include "core/as/CVqFixed.h"
#include "core/hft/VqServices.h"
#include "core/pde/CVqPDEContentWriter.h"
#include "core/pde/CVqPDEElement.h"
#include "core/pde/CVqPDEExtGState.h"
#include "core/pde/CVqPDEFont.h"
#include "core/pde/CVqPDEFontSubset.h"
#include "core/pde/CVqPDEGraphicsState.h"

namespace {

// What the writer reads of one run.
struct Run {
    PDETextItem item = nullptr;
    PDETextStateRecord state{};
    const PDEGState* gstate = nullptr;
    PDEFont font = nullptr;
    bool hasMatrix = false;
    ASFixedMatrix matrix{};
    // The run's matrix in doubles where its fixed one would lose; null
    // otherwise. Such a run gets a Tm of its own.
    const ASDoubleMatrix* exact = nullptr;
};

Run ReadRun(PDEText text, ASInt32 index)
{
    Run run;
    run.item = VqPDETextGetItem(text, index);
    VqPDETextItemGetTextState(run.item, &run.state, sizeof run.state);
    run.gstate = &reinterpret_cast<CVqPDEElement*>(run.item)->GState();
    run.font = VqPDETextItemGetFont(run.item);
    run.exact = reinterpret_cast<CVqPDEElement*>(run.item)->ExactMatrix();
    try {
        VqPDETextItemGetMatrix(run.item, 0, &run.matrix);
        run.hasMatrix = true;
    } catch (const CVqException&) {
    }
    return run;
}

bool SameTextState(const PDETextStateRecord& a, const PDETextStateRecord& b)
{
    return a.charSpacing == b.charSpacing && a.wordSpacing == b.wordSpacing && a.renderMode == b.renderMode &&
           a.fontSize == b.fontSize && a.hScale == b.hScale && a.textRise == b.textRise;
}

// Whether `next` starts on the line through `cur`'s origin along its
// direction: a TJ adjustment moves along the line only, so turned text
// whose next line is one line over must not join it.
bool OnOneLine(const ASFixedMatrix& cur, const ASFixedMatrix& next)
{
    const double a = ASFixedToDouble(&cur.a), b = ASFixedToDouble(&cur.b);
    const double dh = ASFixedToDouble(&next.h) - ASFixedToDouble(&cur.h);
    const double dv = ASFixedToDouble(&next.v) - ASFixedToDouble(&cur.v);
    const double length = std::hypot(a, b);
    return length > 0 && std::fabs(dh * b - dv * a) / length < 0.5 / 65536;
}

bool Joinable(const Run& cur, const Run* next)
{
    return next && !cur.exact && !next->exact && SameTextState(next->state, cur.state) && next->font == cur.font &&
           CVqPDEContentWriter::CompareGraphicStates(*next->gstate, *cur.gstate) &&
           next->gstate->extGState == cur.gstate->extGState && cur.hasMatrix && next->hasMatrix &&
           cur.matrix.a == next->matrix.a && cur.matrix.b == next->matrix.b && cur.matrix.c == next->matrix.c &&
           cur.matrix.d == next->matrix.d && OnOneLine(cur.matrix, next->matrix);
}

// Where `end` lies in the space of `start`, along the line, in thousandths:
// computed in doubles, since a fixed-point inverse of a font-size matrix is
// off by a thousandth.
double GapInThousandths(const ASFixedMatrix& end, const ASFixedMatrix& start)
{
    const auto toDouble = [](const ASFixedMatrix& m) {
        return ASDoubleMatrix{ASFixedToDouble(&m.a), ASFixedToDouble(&m.b), ASFixedToDouble(&m.c),
                              ASFixedToDouble(&m.d), ASFixedToDouble(&m.h), ASFixedToDouble(&m.v)};
    };
    const ASDoubleMatrix e = toDouble(end);
    const ASDoubleMatrix s = toDouble(start);
    ASDoubleMatrix inverse, r;
    VqASDoubleMatrixInvert(&inverse, &s);
    ASDoubleMatrixMultiply(&r, &e, &inverse);
    return r.h / 0.001;
}

}  // namespace

ASBool CVqPDEContentWriter::WriteTextItem(PDETextItem item)
{
    try {
        const ASInt32 length = VqPDETextItemGetTextLen(item);
        std::string bytes(static_cast<std::size_t>(std::max(length, 0)), '\0');
        if (length > 0)
            VqPDETextItemCopyText(item, reinterpret_cast<ASUns8*>(bytes.data()), length);
        out_ += '(';
        WriteEscapedBytes(bytes.data(), static_cast<ASInt32>(bytes.size()));
        out_ += ')';
        // A font embedded as a subset gains the glyphs of what it shows
        // (GrowFonts, when the writing ends).
        CosObj dict;
        const PDEFont font = VqPDETextItemGetFont(item);
        if (font && !bytes.empty() && font == lastFont_) {
            if (lastGrowing_->grows)
                for (const char c : bytes)
                    lastGrowing_->shown[static_cast<ASUns8>(c)] = true;
        } else if (font && !bytes.empty() && font->GetCosObj(&dict)) {
            const CosObj target = TargetObject(dict);
            auto [known, added] = growing_.try_emplace(VqCosObjGetID(target));
            if (added) {
                known->second.font = target;
                known->second.grows = CVqPDEFontSubsets::Instance().IsGrowing(target);
            }
            if (known->second.grows)
                for (const char c : bytes)
                    known->second.shown[static_cast<ASUns8>(c)] = true;
            lastFont_ = font;
            lastGrowing_ = &known->second;
        }
        return true;
    } catch (const CVqException&) {
        VQ_REPORT("Cannot write a PDETextItem.", kVqErrInternalError, 0);
        return false;
    }
}

void CVqPDEContentWriter::GrowFonts()
{
    // Before anything draws the content. Failing, the text stays as written.
    for (const auto& [id, font] : growing_) {
        if (!font.grows)
            continue;
        ASUns8 codes[256];
        ASInt32 count = 0;
        for (int c = 0; c < 256; ++c)
            if (font.shown[c])
                codes[count++] = static_cast<ASUns8>(c);
        if (count > 0)
            CVqPDEFontSubsets::Instance().NoteShown(font.font, codes, count);
    }
}

ASBool CVqPDEContentWriter::WriteTextState(const PDETextStateRecord& state, PDEFont font, const ASFixedMatrix* matrix,
                                           const ASDoubleMatrix* exact)
{
    PDETextStateRecord& cur = current_->TextState();
    if (!font || reinterpret_cast<PDEObject>(font) != current_->Font() || state.fontSize != cur.fontSize) {
        CosObj dict;
        if (!font || !font->GetCosObj(&dict)) {
            VQ_REPORT("Cannot write a PDEFont.", kVqErrInternalError, 0);
            return false;
        }
        const ASAtom name = WriteToResources(kFont, dict);
        if (name == ASAtomNull) {
            VQ_REPORT_PREVIOUS("Cannot write a PDEFont.");
            return false;
        }
        WriteAtomName(name);
        WriteFixed(state.fontSize);
        out_ += "Tf\n";
        if (!current_->SetFont(reinterpret_cast<PDEObject>(font)))
            return false;
        cur.fontSize = state.fontSize;
        cur.setFlags |= 0x08;
    }
    if (matrix) {
        try {
            if (exact)
                WriteRelativeMatrix(*exact, true, "Tm\n");
            else
                WriteRelativeMatrix(*matrix, "Tm\n");
        } catch (const CVqException&) {
            VQ_REPORT("Cannot write matrix for text.", kVqErrInternalError, 0);
            return false;
        }
    }
    const auto fixedParam = [&](ASFixed want, ASFixed& have, const char* op, ASUns32 bit) {
        if (WriteFixedIfChanged(want, have, op))
            cur.setFlags |= bit;
    };
    fixedParam(state.charSpacing, cur.charSpacing, "Tc\n", 0x01);
    fixedParam(state.wordSpacing, cur.wordSpacing, "Tw\n", 0x02);
    if (state.renderMode != cur.renderMode) {
        WriteInteger(state.renderMode);
        out_ += "Tr\n";
        cur.renderMode = state.renderMode;
        cur.setFlags |= 0x04;
    }
    fixedParam(state.hScale, cur.hScale, "Tz\n", 0x10);
    fixedParam(state.textRise, cur.textRise, "Ts\n", 0x20);
    return true;
}

ASBool CVqPDEContentWriter::WriteText(CVqPDEElement* element)
{
    auto text = reinterpret_cast<PDEText>(element);
    ASInt32 n = 0;
    try {
        n = VqPDETextGetNumRuns(text);
    } catch (const CVqException&) {
        VQ_REPORT_PREVIOUS("Unable to write text to content.");
        return false;
    }
    // Text that clips (render modes 4 to 7) gets a level of its own, so its
    // clip ends with it.
    const ASInt32 depth = depth_;
    bool clips = false;
    try {
        for (ASInt32 i = 0; i < n && !clips; ++i) {
            PDETextStateRecord state{};
            VqPDETextItemGetTextState(VqPDETextGetItem(text, i), &state, sizeof state);
            clips = state.renderMode >= 4;
        }
    } catch (const CVqException&) {
        VQ_REPORT_PREVIOUS("Unable to write text to content.");
        return false;
    }
    if (clips && !PushGraphicsState())
        return false;
    bool open = false;
    const auto fail = [&](const char* message) {
        VQ_REPORT_PREVIOUS(message);
        if (open)
            out_ += "ET\n";
        return false;
    };
    try {
        for (ASInt32 i = 0; i < n;) {
            Run cur = ReadRun(text, i);
            // Extended graphics states change outside the text object, in
            // levels of their own.
            const PDEExtGState gs = cur.gstate->extGState;
            if (gs != current_->GState().extGState) {
                if (open) {
                    out_ += "ET\n";
                    open = false;
                }
                if (!LeaveExtGState(gs) || !WriteClip(element))
                    return fail("Unable to write text to content.");
                if (gs && gs != current_->GState().extGState &&
                    (!PushGraphicsState() || !WriteExtGState(gs) || !current_->SetExtGState(gs)))
                    return fail("Unable to write text to content.");
            }
            if (!open) {
                out_ += "BT\n";
                open = true;
            }
            if (!WriteTextState(cur.state, cur.font, cur.hasMatrix ? &cur.matrix : nullptr, cur.exact) ||
                !WriteGStateRecord(*cur.gstate))
                return fail("Unable to write text to content.");
            Run next;
            const bool hasNext = i + 1 < n;
            if (hasNext)
                next = ReadRun(text, i + 1);
            if (!Joinable(cur, hasNext ? &next : nullptr)) {
                if (!WriteTextItem(cur.item))
                    return fail("Unable to write text to content.");
                out_ += "Tj\n";
                ++i;
                continue;
            }
            out_ += '[';
            // Where the run ends, once measured, serves both the gap to the
            // next run and the test whether that one joins.
            ASFixedMatrix end, start;
            VqPDETextItemGetTextMatrix(cur.item, VqPDETextItemGetTextLen(cur.item), &end);
            VqPDETextItemGetTextMatrix(next.item, 0, &start);
            for (;;) {
                if (!WriteTextItem(cur.item))
                    return fail("Unable to write text to content.");
                const double t = GapInThousandths(end, start);
                const auto adjustment = static_cast<ASInt32>(t > 0 ? t + 0.5 : t - 0.5);
                if (adjustment != 0)
                    WriteIntegerNoSpace(adjustment);
                ++i;
                cur = next;
                // The next test compares where this run ends with where the
                // following one starts.
                VqPDETextItemGetTextMatrix(cur.item, VqPDETextItemGetTextLen(cur.item), &end);
                cur.matrix = end;
                if (i + 1 >= n)
                    break;
                next = ReadRun(text, i + 1);
                VqPDETextItemGetTextMatrix(next.item, 0, &start);
                next.matrix = start;
                if (!Joinable(cur, &next))
                    break;
            }
            if (!WriteTextItem(cur.item))
                return fail("Unable to write text to content.");
            ++i;
            out_ += "]TJ\n";
        }
    } catch (const CVqException&) {
        VQ_REPORT("Unable to write text to content.", kVqErrInternalError, 0);
        if (open)
            out_ += "ET\n";
        return false;
    }
    if (open)
        out_ += "ET\n";
    return !clips || PopTo(depth);
}

ASBool CVqPDEContentWriter::WriteTextClip(CVqPDEElement* element)
{
    // Only the glyph outlines matter: every run is shown in the clip-only
    // render mode, which adds it to the clip at ET.
    auto text = reinterpret_cast<PDEText>(element);
    try {
        const ASInt32 n = VqPDETextGetNumRuns(text);
        if (n == 0)
            return true;
        out_ += "BT\n";
        for (ASInt32 i = 0; i < n; ++i) {
            Run run = ReadRun(text, i);
            run.state.renderMode = 7;
            if (!WriteTextState(run.state, run.font, run.hasMatrix ? &run.matrix : nullptr, run.exact) ||
                !WriteTextItem(run.item)) {
                out_ += "ET\n";
                return false;
            }
            out_ += "Tj\n";
        }
        out_ += "ET\n";
        return true;
    } catch (const CVqException&) {
        VQ_REPORT("Cannot write a PDEClip.", kVqErrInternalError, 0);
        return false;
    }
}
