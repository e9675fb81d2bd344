/*
 * Lays a text mark out as PDF content and adds it to one page in layers: background, text,
 * underlines and frame. WriteToPage drives the work: it encodes and splits the text, has the lines
 * wrapped and placed by one of two layouts, then assembles the streams. Both layouts repeatedly
 * change the shared CTextState and call ComputeMatrix, so the order of assignments matters, and
 * SavedTextState puts the caller's values back. PageWork carries results from step to step. Core
 * failures travel as CVqException up to WriteToPage, which keeps the code and returns false.
 */
#include "plugins/marks/CTextMarkWriter.h"

#include <algorithm>
#include <cmath>

#include "core/hft/VqHFTCall.h"
#include "plugins/marks/CBPDoc.h"
#include "plugins/marks/CTextState.h"
#include "plugins/marks/MarkNumbers.h"
#include "plugins/marks/MarkText.h"

namespace marks {

using namespace vq::hft;

namespace {

// The text whose box gives the depth of lines below their baselines.
const char kDescentSample[] = "RARAvevizi";
// Word and character spacing, horizontal scaling, leading and rise outlive a text object in PDF,
// so values left by other page content would otherwise distort the mark.
const char kTextStateReset[] = "0 Tw 0 Tc 100 Tz 0 TL 0 Ts ";
constexpr double kPi = 3.1415926535;

ASFixedRect MapRect(const ASFixedMatrix& m, const ASFixedRect& r)
{
    ASFixedRect out{};
    VqASFixedMatrixTransformRect(&out, &m, &r);
    return out;
}

// Writes the six numbers in the operand order of Tm, with a trailing space so that the operator
// can be appended directly.
std::string MatrixText(const ASFixedMatrix& m)
{
    std::string out;
    for (ASFixed v : {m.a, m.b, m.c, m.d, m.h, m.v})
        out += Num(FixedToDouble(v)) + " ";
    return out;
}

// Joins the pieces of the lines: "%s(%s) Tj " for the first, then
// "%s %s(%s) Tj ".
void AppendPiece(std::string& pieces, const std::string& move, const std::string& line)
{
    // With the move "0 1 Td " and the line "Hi" the piece is "0 1 Td (Hi) Tj ". Escaping is needed
    // because a bare parenthesis or backslash would change where the PDF string ends or what it
    // says.
    if (!pieces.empty())
        pieces += " ";
    pieces += move + "(" + EscapeLiteral(line) + ") Tj ";
}

// Raises the error a service recorded last (a generic one when none was).
[[noreturn]] void RaiseLast()
{
    ASErrorCode code = 0;
    // If even the lookup throws, code stays 0 and the generic error is raised.
    try {
        code = VqASGetLastErrorCode();
    } catch (const CVqException&) {
    }
    throw CVqException::FromCode(code ? code : kVqErrBadParameter);
}

// Puts the text state's layout values back on every path.
class SavedTextState {
public:
    // Holds a reference, so the text state must outlive it. The state's markBox and matrix are not
    // saved and keep what the last layout step left in them.
    explicit SavedTextState(CTextState& t)
        : t_(t), hSize_(t.hSize), vSize_(t.vSize), hOffset_(t.hOffset), vOffset_(t.vOffset), rotation_(t.rotation),
          useExtent_(t.useExtent), usePageRotation_(t.usePageRotation)
    {
    }
    ~SavedTextState()
    {
        t_.hSize = hSize_;
        t_.vSize = vSize_;
        t_.hOffset = hOffset_;
        t_.vOffset = vOffset_;
        t_.rotation = rotation_;
        t_.useExtent = useExtent_;
        t_.usePageRotation = usePageRotation_;
    }
    SavedTextState(const SavedTextState&) = delete;
    SavedTextState& operator=(const SavedTextState&) = delete;

private:
    CTextState& t_;
    double hSize_, vSize_, hOffset_, vOffset_, rotation_;
    bool useExtent_, usePageRotation_;
};

}  // namespace

// What one WriteToPage call works on. pieces and underlines collect content text, and unionBox is
// the frame's box in the coordinates that mFrameMatrix maps to the page.
struct CTextMarkWriter::PageWork {
    explicit PageWork(CTextState& state) : ts(state) {}
    CTextState& ts;
    double s = 0;  // font size
    double d = 0;  // sample descent (negative below the baseline)
    std::vector<std::string> lines;
    std::string pieces;
    std::string underlines;
    bool unrotated = true;
    ASFixedMatrix textMatrix{};
    ASFixedRect unionBox{};
    bool haveUnion = false;
};

CTextMarkWriter::CTextMarkWriter() : mFont(std::make_unique<CMarkFontWriter>()) {}

CTextMarkWriter::~CTextMarkWriter() = default;

void CTextMarkWriter::SetDocument(CBPDoc* doc)
{
    // The font writer is a separate writer with its own document, so both must be switched
    // together, or the font resource would go to a different document than the text.
    CMarkWriter::SetDocument(doc);
    mFont->SetDocument(doc);
}

void CTextMarkWriter::SetRenderMode(ASInt32 mode)
{
    if (mRenderMode >= 0 && mRenderMode <= 3)
        mRenderMode = mode;
}

void CTextMarkWriter::SetUnderline(ASInt32 style)
{
    if (style >= 0 && style <= 6)
        mUnderline = style;
}

void CTextMarkWriter::SetFillColor(double r, double g, double b)
{
    mFillColor[0] = r;
    mFillColor[1] = g;
    mFillColor[2] = b;
    // Tells a chosen black from no fill at all, since the colour array starts as zeros too.
    mHasFill = true;
}

void CTextMarkWriter::SetBorderAndTextColor(double r, double g, double b)
{
    SetBorderColor(r, g, b);
    mFont->SetTextColor(r, g, b);
}

std::vector<std::string> CTextMarkWriter::SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (;;) {
        const std::size_t lf = text.find('\n', start);
        if (lf == std::string::npos)
            break;
        std::size_t end = lf;
        if (end > start && text[end - 1] == '\r')
            --end;
        std::string line = text.substr(start, end - start);
        // For a line of spaces only, find_last_not_of returns npos, and npos + 1 wraps to 0, so
        // the whole line is erased and an empty one is kept.
        line.erase(line.find_last_not_of(' ') + 1);
        lines.push_back(std::move(line));
        start = lf + 1;
    }
    // "a  \r\nb" gives "a" and "b", and "a\n\nb" gives "a", "" and "b". A final line break adds no
    // empty line, because start then equals the text's size.
    if (start < text.size())
        lines.push_back(text.substr(start));
    return lines;
}

void CTextMarkWriter::DrawUnderline(std::string& out, ASFixed lift, const ASFixedRect& rect,
                                    const ASFixedMatrix& matrix, double r, double g, double b, ASInt32 style,
                                    const std::string& gstateName)
{
    ASFixedRect line = rect;
    line.top -= lift;
    std::string piece;
    // Only the top edge of the box is drawn, so moving top moves the underline. A piece is added
    // only when DrawBox reports success.
    auto draw = [&](const ASFixedRect& at, double width, ASInt32 dash) {
        if (CMarkWriter::DrawBox(piece, at, matrix, width, dash, r, g, b, kBoxTopLine, gstateName))
            out += piece;
    };
    switch (style) {
    case 1: draw(line, 1.0, 0); break;
    // The two strokes lie one unit above and one unit below the single underline's position: top
    // goes up by 1, then down by 2.
    case 2: {
        ASFixedRect upper = line;
        upper.top += ASFixedOne;
        draw(upper, 1.0, 0);
        upper.top -= 2 * ASFixedOne;
        draw(upper, 1.0, 0);
        break;
    }
    case 3: draw(line, 3.0, 0); break;
    case 4: draw(line, 1.0, 1); break;
    case 5: draw(line, 1.0, 2); break;
    case 6: draw(line, 1.0, 3); break;
    default: break;
    }
}

// Whether the prefix, drawn at the mark's size and placed unrotated, stays
// inside the crop box.
bool CTextMarkWriter::Fits(PageWork& work, const std::string& prefix, ASFixedRect* measured)
{
    CTextState& ts = work.ts;
    ASFixedRect box{};
    mFont->MeasureText(prefix, &box, work.s);
    if (measured)
        *measured = box;
    const double hSize = ts.hSize, vSize = ts.vSize, vOffset = ts.vOffset;
    // The box was already measured at size work.s, so the matrix must not scale again. Subtracting
    // the negative descent raises the text by its depth: an offset of 10 with a descent of -3
    // becomes 13.
    ts.hSize = ts.vSize = 1.0;
    ts.vOffset = vOffset - work.d;
    ts.markBox = box;
    const bool computed = ts.ComputeMatrix();
    // Put back before a failure is raised, and before the next prefix, which would otherwise add
    // the descent to vOffset a second time.
    ts.hSize = hSize;
    ts.vSize = vSize;
    ts.vOffset = vOffset;
    if (!computed)
        RaiseLast();
    return ts.CheckInsideCropBox(MapRect(ts.matrix, box), nullptr);
}

// Wraps line i so that it fits; false when it and every later line were
// dropped because not even one character fits.
bool CTextMarkWriter::WrapOneLine(PageWork& work, std::size_t i,
                                  const std::function<bool(const std::string&)>& fits)
{
    // A line without spaces can only be broken between characters. Otherwise breaks fall at spaces
    // until the first word itself proves too wide.
    bool byChar = work.lines[i].find(' ') == std::string::npos;
    for (;;) {
        std::string& line = work.lines[i];
        if (line.empty()) {
            // The answer is ignored, but the call is needed: the rotated layout's test also
            // records the line's anchor, which an empty line needs as well.
            fits(line);
            return true;
        }
        std::size_t pos = 0;
        std::size_t lastGood = 0;
        bool all = false;
        // Grows the prefix one word or character at a time; lastGood ends as the longest length
        // that fitted. If "ab cd" fits but "ab cd ef" does not, the candidates are 2, 5 and 8, and
        // lastGood is 5.
        for (;;) {
            lastGood = pos;
            std::size_t candidate = pos + 1;
            if (!byChar) {
                candidate = line.find(' ', pos + 1);
                if (candidate == std::string::npos)
                    candidate = line.size();
            }
            if (!fits(line.substr(0, candidate)))
                break;
            pos = candidate;
            if (pos >= line.size()) {
                all = true;
                break;
            }
        }
        if (all)
            return true;
        if (lastGood == 0) {
            if (byChar) {
                // Later lines go too, so the lines left are exactly those already placed.
                work.lines.erase(work.lines.begin() + static_cast<std::ptrdiff_t>(i), work.lines.end());
                return false;
            }
            // Not even the first word fits: it goes on a line of its own,
            // broken between characters.
            const std::size_t space = line.find(' ', 1);
            if (space != std::string::npos) {
                std::string rest = line.substr(space + 1);
                line.erase(space);
                work.lines.insert(work.lines.begin() + static_cast<std::ptrdiff_t>(i) + 1, std::move(rest));
            }
            // "abcdef gh" has by now become "abcdef" and "gh". The next round breaks "abcdef"
            // between characters, and what is left of it goes in ahead of "gh".
            byChar = true;
            continue;
        }
        // The space at the break belongs to neither line: "ab cd ef" cut at 5 leaves "ab cd" and
        // "ef". The rest goes in at i + 1, where the caller's loop meets it next and wraps it in
        // turn.
        std::string rest = line.substr(line[lastGood] == ' ' ? lastGood + 1 : lastGood);
        line.erase(lastGood);
        work.lines.insert(work.lines.begin() + static_cast<std::ptrdiff_t>(i) + 1, std::move(rest));
        return true;
    }
}

void CTextMarkWriter::WrapLines(PageWork& work)
{
    const auto fits = [&](const std::string& prefix) { return Fits(work, prefix, nullptr); };
    // The size is read afresh each round because WrapOneLine adds and removes lines.
    for (std::size_t i = 0; i < work.lines.size(); ++i)
        if (!WrapOneLine(work, i, fits))
            break;
}

// Places all lines with one text matrix and relative Td moves. It computes the matrix twice:
// scaled by the font size for the text, then at scale 1 for the frame and underlines. At least one
// line is required, since n - 1 and boxes[n - 1] are used.
void CTextMarkWriter::LayOutUnrotated(PageWork& work)
{
    CTextState& ts = work.ts;
    const double s = work.s;
    const std::size_t n = work.lines.size();
    // Spans from the first line's top to the last line's descent. With size 12, descent -3, three
    // lines and spacing 1, top is 9 and bottom is 3 - 30 = -27, which makes 36 for three lines of
    // 12.
    ts.markBox = ASFixedRect{0, FloatToFixed(s + work.d), 0,
                             FloatToFixed(work.d - static_cast<double>(n - 1) * mLineSpacing * s)};
    ts.hSize = ts.vSize = s;
    ts.useExtent = true;

    std::vector<ASFixedRect> boxes(n);
    std::vector<double> widths(n);
    double W = 0;
    for (std::size_t i = 0; i < n; ++i) {
        mFont->MeasureText(work.lines[i], &boxes[i], s);
        const ASFixed width = boxes[i].right - boxes[i].left;
        ts.markBox.right = std::max(ts.markBox.right, width);
        // Kept in units of the font size, because the text matrix scales by s and the Td operands
        // are read in that scaled space.
        widths[i] = FixedToDouble(width) / s;
        W = std::max(W, widths[i]);
    }
    if (!ts.ComputeMatrix())
        RaiseLast();
    work.textMatrix = ts.matrix;

    double shifted = 0;  // a₀ + ... + aᵢ₋₁
    const ASFixedRect& last = boxes[n - 1];
    for (std::size_t i = 0; i < n; ++i) {
        // Td counts from the start of the previous line, so each move is the wanted indent less
        // the moves already made. With widths 4, 10 and 6 the right-aligned indents are 6, 0 and 4
        // and the moves are 6, -6 and 4. Centring halves them to 3, -3 and 2.
        const double a = (W - widths[i]) - shifted;
        shifted += a;
        double x = 0;
        double y = -mLineSpacing;
        if (i == 0) {
            // 0 - 0 is +0, which prints without a minus sign.
            x = 0.0 - FixedToDouble(last.left) / s;
            // Starts at the first baseline, counted up from the bottom of the last line. With
            // three lines, spacing 1, size 12 and a last bottom of -3 this is 2 + 0.25; two moves
            // of -1 then leave the last baseline at 0.25.
            y = static_cast<double>(n - 1) * mLineSpacing - FixedToDouble(last.bottom) / s;
        }
        const ASFixed width = boxes[i].right - boxes[i].left;
        const ASFixed full = static_cast<ASFixed>(W * s * 65536.0);
        if (ts.hAlign == CTextState::kRight) {
            x += a;
            // The boxes get the same alignment as the text, since the underlines take their left
            // and right ends from them.
            boxes[i].left = full - width;
            boxes[i].right = full;
        } else if (ts.hAlign != CTextState::kLeft) {
            x += a / 2;
            boxes[i].left = (full - width) / 2;
            boxes[i].right = boxes[i].left + width;
        }
        AppendPiece(work.pieces, Num(x) + " " + Num(y) + " Td ", work.lines[i]);
    }

    // The frame's box: every line's full height at the line spacing.
    ts.markBox = ASFixedRect{0, static_cast<ASFixed>(static_cast<double>(n) * mLineSpacing * s * 65536.0),
                             static_cast<ASFixed>(W * s * 65536.0), 0};
    // This box is already in full size, so the second matrix must not scale by the font size
    // again.
    ts.hSize = ts.vSize = 1.0;
    if (!ts.ComputeMatrix())
        RaiseLast();
    const ASFixedMatrix frame = ts.matrix;
    ts.hSize = ts.vSize = s;
    work.unionBox = ts.markBox;
    mMarkRect = MapRect(frame, ts.markBox);

    if (mUnderline != 0) {
        double r = 0, g = 0, b = 0;
        mFont->GetTextColor(&r, &g, &b);
        for (std::size_t k = 0; k < n; ++k) {
            // k counts from the bottom row up, whereas boxes runs from the first line down.
            const ASFixedRect& line = boxes[n - 1 - k];
            const double bottom = static_cast<double>(k) * mLineSpacing * s;
            const ASFixedRect rect{line.left, FloatToFixed(bottom + s), line.right, FloatToFixed(bottom)};
            // The lift puts the underline two units below the baseline. With size 12 and descent
            // -3 the top is 12 above the row's bottom and the lift is 11, so the line lies 1 above
            // that bottom, under a baseline at 3.
            DrawUnderline(work.underlines, FloatToFixed(s + work.d + 2), rect, frame, r, g, b, mUnderline,
                          mGStateName);
        }
    }
    mFrameMatrix = frame;
}

// Wraps and places each line by itself, because on a slant the room left depends on the line's own
// position. Every line gets an absolute text matrix, unlike the relative moves of the other
// layout.
void CTextMarkWriter::LayOutRotatedWrapped(PageWork& work)
{
    CTextState& ts = work.ts;
    const double s = work.s;
    const double theta = ts.rotation;
    const double rad = theta * kPi / 180.0;
    const bool right = ts.hAlign == CTextState::kRight;
    const bool centre = !right && ts.hAlign != CTextState::kLeft;
    // The distance from one line to the next, perpendicular to the slanted baseline. Size 12 at 30
    // degrees with spacing 1, left and top aligned, gives 6 across and about 10.39 down the
    // offsets.
    double stepX = (right ? -s : s) * std::sin(rad);
    double stepY = s * std::cos(rad);
    if (ts.vAlign != CTextState::kTop)
        stepY = -stepY;
    stepX *= mLineSpacing;
    stepY *= mLineSpacing;
    // Right-aligned prefixes are tried half a turn round, with the angle kept within a full turn:
    // 30 becomes 210 and 270 becomes 90.
    const double measureRotation = right ? (theta <= 180 ? theta + 180 : theta - 180) : theta;
    // Copied now because the test below overwrites the state's offsets at every call, and each
    // line must start from the caller's.
    const double hOffset = ts.hOffset, vOffset = ts.vOffset;

    double r = 0, g = 0, b = 0;
    mFont->GetTextColor(&r, &g, &b);
    std::size_t k = 0;
    double prefixWidth = 0;
    double anchorX = 0, anchorY = 0;
    // Tests a prefix at row k and, only when it fits, records its width and anchor. A failed try
    // returns before that, so after wrapping they describe the longest prefix that fitted.
    const auto fits = [&](const std::string& prefix) {
        ASFixedRect box{};
        mFont->MeasureText(prefix, &box, s);
        const ASFixed w = box.right - box.left;
        const double h = FixedToDouble(w / 2);
        double x = static_cast<double>(k) * stepX + hOffset;
        double y = static_cast<double>(k) * stepY + vOffset + work.d;
        // Moves the start back by half the width along the baseline. A width of 40 at 30 degrees
        // gives about -17.32 across and 10 vertically, whose sign depends on the vertical
        // alignment just as stepY does.
        if (centre) {
            x += -h * std::cos(rad);
            y += ts.vAlign == CTextState::kTop ? h * std::sin(rad) : -h * std::sin(rad);
        }
        ts.hSize = ts.vSize = 1.0;
        ts.hOffset = x;
        ts.vOffset = y;
        ts.useExtent = false;
        ts.rotation = measureRotation;
        if (!ts.ComputeMatrix())
            RaiseLast();
        if (!ts.CheckInsideCropBox(MapRect(ts.matrix, box), nullptr))
            return false;
        prefixWidth = FixedToDouble(w);
        if (right) {
            // The anchor is the prefix's right corner mapped without the page's rotation. It is
            // needed because the tried placement is half a turn off the final one.
            ts.usePageRotation = false;
            const bool computed = ts.ComputeMatrix();
            ts.usePageRotation = true;
            if (!computed)
                RaiseLast();
            const ASFixedPoint corner{box.right, box.top + FloatToFixed(work.d)};
            ASFixedPoint mapped{};
            VqASFixedMatrixTransform(&mapped, &ts.matrix, &corner);
            anchorX = FixedToDouble(mapped.h);
            anchorY = FixedToDouble(mapped.v);
        } else {
            anchorX = x;
            anchorY = y;
        }
        return true;
    };

    // i and k advance together, and the test reads k by reference, so each line is tried at its
    // own row.
    for (std::size_t i = 0; i < work.lines.size(); ++i, ++k) {
        prefixWidth = 0;
        anchorX = anchorY = 0;
        if (!WrapOneLine(work, i, fits))
            break;
        const ASFixedRect& crop = ts.pageCropBox;
        if (right) {
            const double cropRight = FixedToDouble(crop.right);
            const double cropTop = FixedToDouble(crop.top);
            // Turns the mapped corner back into offsets from the edge or middle that the alignment
            // refers to. In a crop box of 612 by 792 starting at 0, an anchor of 500, 700 gives
            // 112 from the right and 92 from the top, or 304 above the middle.
            ts.hOffset = cropRight - anchorX;
            if (ts.vAlign == CTextState::kBottom)
                ts.vOffset = anchorY;
            else if (ts.vAlign == CTextState::kTop)
                ts.vOffset = cropTop - anchorY;
            else
                ts.vOffset = anchorY - (cropTop - FixedToDouble(crop.bottom)) / 2;
        } else {
            ts.hOffset = anchorX;
            ts.vOffset = anchorY;
        }
        // The test left its own size and rotation in the state, so both are set again before the
        // line's final matrix.
        ts.useExtent = false;
        ts.hSize = ts.vSize = s;
        ts.rotation = theta;
        if (!ts.ComputeMatrix())
            RaiseLast();
        AppendPiece(work.pieces, MatrixText(ts.matrix) + "Tm " + kTextStateReset, work.lines[i]);

        // Relative to the line's baseline, so the lift of s + d + 2 puts the underline at -2. The
        // matrix is computed again at scale 1 because this box is in full size.
        const ASFixedRect lineBox{0, FloatToFixed(s + work.d), FloatToFixed(prefixWidth), FloatToFixed(work.d)};
        ts.hSize = ts.vSize = 1.0;
        if (!ts.ComputeMatrix())
            RaiseLast();
        if (mUnderline != 0)
            DrawUnderline(work.underlines, FloatToFixed(s + work.d + 2), lineBox, ts.matrix, r, g, b, mUnderline,
                          mGStateName);
        const ASFixedRect placed = MapRect(ts.matrix, lineBox);
        // The first box is taken as it is; joining it to the zeroed unionBox would stretch the
        // frame to the page's origin.
        if (!work.haveUnion) {
            work.unionBox = placed;
            work.haveUnion = true;
        } else {
            work.unionBox.left = std::min(work.unionBox.left, placed.left);
            work.unionBox.bottom = std::min(work.unionBox.bottom, placed.bottom);
            work.unionBox.right = std::max(work.unionBox.right, placed.right);
            work.unionBox.top = std::max(work.unionBox.top, placed.top);
        }
    }
    mMarkRect = work.unionBox;
    // unionBox is already in page coordinates here, so the frame is drawn through the identity.
    mFrameMatrix = ASFixedMatrix{ASFixedOne, 0, 0, ASFixedOne, 0, 0};
}

bool CTextMarkWriter::WriteToPage(ASInt32 pageIndex)
{
    const CosDoc cos = WriterCosDoc();
    if (!mTextState || !cos)
        return false;
    CTextState& ts = *mTextState;
    // Declared outside the try so that the release at the end also runs after a failure.
    PDPage page = nullptr;
    bool ok = true;
    try {
        page = VqPDDocAcquirePage(mDoc->GetPDDoc(), pageIndex);
        ts.page = page;
        const CosObj dict = VqPDPageGetCosObj(page);
        // Lives inside the try, so the caller's layout values are back before the handler runs.
        SavedTextState saved(ts);
        PageWork work(ts);
        work.s = ts.vSize;

        mFont->SetRecordUndo(mRecordUndo);
        if (!mFont->AddFontResource(pageIndex))
            RaiseLast();
        double r = 0, g = 0, b = 0;
        mFont->GetTextColor(&r, &g, &b);
        if (!AddOpacityGState(page))
            RaiseLast();

        ASFixedRect sample{};
        mFont->MeasureText(kDescentSample, &sample, work.s);
        // The sample box's bottom stands for the descent of every line, whatever letters the line
        // has, which keeps lines and underlines evenly placed.
        work.d = FixedToDouble(sample.bottom);
        work.lines = SplitLines(EncodeMarkText(mText, mFont->IsSymbolic()));
        if (!ts.ComputeMatrix())
            RaiseLast();

        // Despite the name, this is also true for a rotated mark without word wrap: one matrix
        // then places all its lines together. Only rotation combined with wrapping needs a matrix
        // for each line.
        work.unrotated = !(ts.rotation != 0 && mWordWrap);
        if (!work.unrotated) {
            LayOutRotatedWrapped(work);
        } else {
            if (mWordWrap)
                WrapLines(work);
            if (!work.lines.empty())
                LayOutUnrotated(work);
        }

        if (!work.lines.empty()) {
            const bool outlined = mFont->IsOutline();
            std::string main = " q " + ColorText(r, g, b, true);
            if (outlined) {
                main += ColorText(mBorderColor[0], mBorderColor[1], mBorderColor[2], false);
                main += DashText(mBorderDash, mBorderWidth, "[]0 d ");
            }
            main += "1 i /RelativeColorimetric ri /" + mGStateName + " gs ";
            // The font is selected at size 1 because the text matrix carries the real size. The q
            // and Q around the text keep its colours and opacity from reaching other page content.
            main += "BT /" + mFont->GetFontResourceName() + " 1 Tf ";
            if (outlined) {
                main += Int(mRenderMode) + " Tr ";
                if (mRenderMode == 1 || mRenderMode == 2)
                    main += Num(mBorderWidth) + " w ";
            }
            // In the other layout each piece brings its own Tm.
            if (work.unrotated)
                main += MatrixText(work.textMatrix) + "Tm " + kTextStateReset;
            main += work.pieces;
            main += " ET Q ";

            std::string frame, background;
            // An outlined mark spends its border width, dash and colour on the letters, so it gets
            // neither frame nor background, even with a fill colour set.
            if (!outlined) {
                const ASFixedRect& box = work.unionBox;
                DrawBox(frame, box, mFrameMatrix, mBorderWidth, mBorderDash, mBorderColor[0], mBorderColor[1],
                        mBorderColor[2], kBoxStroke, mGStateName);
                // The fill needs no line: a background is drawn whenever a
                // fill colour is set, with or without a border.
                if (mHasFill)
                    DrawBox(background, box, mFrameMatrix, mBorderWidth > 0 ? mBorderWidth : 1.0, 0, mFillColor[0],
                            mFillColor[1], mFillColor[2], kBoxFill, mGStateName);
            }
            // Listed from the lowest layer to the highest. Behind the page the list is walked
            // backwards, which keeps the background under the text when each new stream goes ahead
            // of the earlier ones.
            const std::string* order[] = {&background, &main, &work.underlines, &frame};
            if (mIndex == kInFront) {
                for (const std::string* text : order)
                    if (!AddContentStream(cos, dict, *text, mIndex))
                        RaiseLast();
            } else {
                for (auto it = std::rbegin(order); it != std::rend(order); ++it)
                    if (!AddContentStream(cos, dict, **it, mIndex))
                        RaiseLast();
            }
            if (mLinkAction)
                AddLinkAnnot(mMarkRect, page);
        }
    } catch (const CVqException& e) {
        KeepError(e.Code());
        ok = false;
    }
    // Also runs after a failure, when some streams may already have been added. Each call has its
    // own try so that a failed notification does not keep the page from being released.
    if (page) {
        try {
            VqPDPageNotifyContentsDidChange(page);
        } catch (const CVqException&) {
        }
        try {
            VqPDPageRelease(page);
        } catch (const CVqException&) {
        }
    }
    // The text state outlives this call and must not keep pointing at a released page.
    ts.page = nullptr;
    return ok;
}

}  // namespace marks
