#pragma once
// A small JBIG2 encoder for fixtures, since no Debian package ships one: the
// arithmetic (MQ) coder, immediate generic regions (template 0), generic
// refinement regions (template 0), symbol dictionaries and text regions with
// arithmetic integer coding (instances refined or not), pattern dictionaries
// and halftone regions (skipped cells included), written as the segments of
// a PDF JBIG2Decode stream (no file header) and of its JBIG2Globals stream.
// Bitmaps are 1 for black, as JBIG2 has them.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace vqtest::jbig2 {

struct Bitmap {
    int width = 0, height = 0;
    std::vector<std::uint8_t> bits;  // one byte per pixel, 1 black

    Bitmap() = default;
    Bitmap(int w, int h) : width(w), height(h), bits(static_cast<std::size_t>(w) * h, 0) {}
    int At(int x, int y) const
    {
        return x < 0 || y < 0 || x >= width || y >= height ? 0 : bits[static_cast<std::size_t>(y) * width + x];
    }
    void Set(int x, int y, int v)
    {
        if (x >= 0 && y >= 0 && x < width && y < height)
            bits[static_cast<std::size_t>(y) * width + x] = static_cast<std::uint8_t>(v);
    }
};

// The MQ coder of the standard's annex E.
class MqEncoder {
public:
    MqEncoder() { out_.push_back(0); }  // the byte before the first, dropped at the end

    void Encode(std::uint8_t& state, int bit)
    {
        // state: index (low 7 bits) and MPS (bit 7).
        const int index = state & 0x7F;
        const int mps = state >> 7;
        const std::uint32_t qe = kTable[index].qe;
        if (bit == mps) {
            a_ -= qe;
            if ((a_ & 0x8000) == 0) {
                if (a_ < qe)
                    a_ = qe;
                else
                    c_ += qe;
                state = static_cast<std::uint8_t>(kTable[index].nmps | (mps << 7));
                Renormalise();
            } else {
                c_ += qe;
            }
        } else {
            a_ -= qe;
            if (a_ < qe)
                c_ += qe;
            else
                a_ = qe;
            const int newMps = kTable[index].swap ? 1 - mps : mps;
            state = static_cast<std::uint8_t>(kTable[index].nlps | (newMps << 7));
            Renormalise();
        }
    }

    // Ends the code with the 0xFF 0xAC marker; the bytes.
    std::string Finish()
    {
        const std::uint32_t temp = c_ + a_;
        c_ |= 0xFFFF;
        if (c_ >= temp)
            c_ -= 0x8000;
        c_ <<= ct_;
        ByteOut();
        c_ <<= ct_;
        ByteOut();
        if (out_.back() != 0xFF)
            out_.push_back(0xFF);
        out_.push_back(0xAC);
        return std::string(out_.begin() + 1, out_.end());
    }

private:
    struct Qe {
        std::uint16_t qe;
        std::uint8_t nmps, nlps, swap;
    };
    static constexpr Qe kTable[47] = {
        {0x5601, 1, 1, 1},   {0x3401, 2, 6, 0},   {0x1801, 3, 9, 0},   {0x0AC1, 4, 12, 0},  {0x0521, 5, 29, 0},
        {0x0221, 38, 33, 0}, {0x5601, 7, 6, 1},   {0x5401, 8, 14, 0},  {0x4801, 9, 14, 0},  {0x3801, 10, 14, 0},
        {0x3001, 11, 17, 0}, {0x2401, 12, 18, 0}, {0x1C01, 13, 20, 0}, {0x1601, 29, 21, 0}, {0x5601, 15, 14, 1},
        {0x5401, 16, 14, 0}, {0x5101, 17, 15, 0}, {0x4801, 18, 16, 0}, {0x3801, 19, 17, 0}, {0x3401, 20, 18, 0},
        {0x3001, 21, 19, 0}, {0x2801, 22, 19, 0}, {0x2401, 23, 20, 0}, {0x2201, 24, 21, 0}, {0x1C01, 25, 22, 0},
        {0x1801, 26, 23, 0}, {0x1601, 27, 24, 0}, {0x1401, 28, 25, 0}, {0x1201, 29, 26, 0}, {0x1101, 30, 27, 0},
        {0x0AC1, 31, 28, 0}, {0x09C1, 32, 29, 0}, {0x08A1, 33, 30, 0}, {0x0521, 34, 31, 0}, {0x0441, 35, 32, 0},
        {0x02A1, 36, 33, 0}, {0x0221, 37, 34, 0}, {0x0141, 38, 35, 0}, {0x0111, 39, 36, 0}, {0x0085, 40, 37, 0},
        {0x0049, 41, 38, 0}, {0x0025, 42, 39, 0}, {0x0015, 43, 40, 0}, {0x0009, 44, 41, 0}, {0x0005, 45, 42, 0},
        {0x0001, 45, 43, 0}, {0x5601, 46, 46, 0}};

    void Renormalise()
    {
        do {
            a_ <<= 1;
            c_ <<= 1;
            if (--ct_ == 0)
                ByteOut();
        } while ((a_ & 0x8000) == 0);
    }
    void ByteOut()
    {
        if (out_.back() == 0xFF) {
            out_.push_back(static_cast<std::uint8_t>(c_ >> 20));
            c_ &= 0xFFFFF;
            ct_ = 7;
        } else if (c_ < 0x8000000) {
            out_.push_back(static_cast<std::uint8_t>(c_ >> 19));
            c_ &= 0x7FFFF;
            ct_ = 8;
        } else {
            ++out_.back();
            if (out_.back() == 0xFF) {
                c_ &= 0x7FFFFFF;
                out_.push_back(static_cast<std::uint8_t>(c_ >> 20));
                c_ &= 0xFFFFF;
                ct_ = 7;
            } else {
                out_.push_back(static_cast<std::uint8_t>(c_ >> 19));
                c_ &= 0x7FFFF;
                ct_ = 8;
            }
        }
    }

    std::uint32_t a_ = 0x8000, c_ = 0;
    int ct_ = 12;
    std::vector<std::uint8_t> out_;
};

// Template 0's adaptive pixels, as (x, y) offsets.
struct AdaptivePixels {
    int x[4] = {3, -3, 2, -2};
    int y[4] = {-1, -1, -2, -2};
};

// Template 0 generic coding (the nominal adaptive pixels unless `at` says
// otherwise), over contexts that callers share between bitmaps (as a symbol
// dictionary does). Pixels where `skip` is 1 are not coded: the decoder
// takes them as 0, so they must be 0 in `b`.
inline void EncodeGeneric(MqEncoder& mq, std::vector<std::uint8_t>& contexts, const Bitmap& b,
                          const AdaptivePixels& at = {}, const Bitmap* skip = nullptr)
{
    contexts.resize(1 << 16);
    for (int y = 0; y < b.height; ++y)
        for (int x = 0; x < b.width; ++x) {
            if (skip && skip->At(x, y))
                continue;
            const unsigned cx = b.At(x - 1, y) | b.At(x - 2, y) << 1 | b.At(x - 3, y) << 2 | b.At(x - 4, y) << 3 |
                                b.At(x + at.x[0], y + at.y[0]) << 4 | b.At(x + 2, y - 1) << 5 |
                                b.At(x + 1, y - 1) << 6 | b.At(x, y - 1) << 7 | b.At(x - 1, y - 1) << 8 |
                                b.At(x - 2, y - 1) << 9 | b.At(x + at.x[1], y + at.y[1]) << 10 |
                                b.At(x + at.x[2], y + at.y[2]) << 11 | b.At(x + 1, y - 2) << 12 |
                                b.At(x, y - 2) << 13 | b.At(x - 1, y - 2) << 14 |
                                b.At(x + at.x[3], y + at.y[3]) << 15;
            mq.Encode(contexts[cx], b.At(x, y));
        }
}

// Template 0 refinement coding of `b` against `ref`, whose pixel (x - dx,
// y - dy) stands beside b's (x, y), with the nominal adaptive pixels
// (-1, -1) in both; no typical prediction.
inline void EncodeRefinement(MqEncoder& mq, std::vector<std::uint8_t>& contexts, const Bitmap& b, const Bitmap& ref,
                             int dx = 0, int dy = 0)
{
    contexts.resize(1 << 13);
    for (int y = 0; y < b.height; ++y)
        for (int x = 0; x < b.width; ++x) {
            const int rx = x - dx, ry = y - dy;
            const unsigned cx = b.At(x - 1, y) | b.At(x + 1, y - 1) << 1 | b.At(x, y - 1) << 2 |
                                b.At(x - 1, y - 1) << 3 | ref.At(rx + 1, ry + 1) << 4 | ref.At(rx, ry + 1) << 5 |
                                ref.At(rx - 1, ry + 1) << 6 | ref.At(rx + 1, ry) << 7 | ref.At(rx, ry) << 8 |
                                ref.At(rx - 1, ry) << 9 | ref.At(rx + 1, ry - 1) << 10 | ref.At(rx, ry - 1) << 11 |
                                ref.At(rx - 1, ry - 1) << 12;
            mq.Encode(contexts[cx], b.At(x, y));
        }
}

// The refinement's nominal adaptive pixels: (-1,-1) in the bitmap and in the reference.
inline const std::string kRefinementAt("\xff\xff\xff\xff", 4);

// The arithmetic integer coder (IADH, IADW, ... of annex A): 512 contexts each.
struct IntegerContexts {
    std::vector<std::uint8_t> c = std::vector<std::uint8_t>(512, 0);
};

inline void EncodeInteger(MqEncoder& mq, IntegerContexts& ctx, long long value, bool oob = false)
{
    unsigned prev = 1;
    const auto bit = [&](int d) {
        mq.Encode(ctx.c[prev], d);
        prev = prev < 256 ? (prev << 1) | d : (((prev << 1) | d) & 511) | 256;
    };
    if (oob) {
        // Negative zero: the sign, the shortest prefix and two zero bits.
        for (int d : {1, 0, 0, 0})
            bit(d);
        return;
    }
    const long long v = value < 0 ? -value : value;
    bit(value < 0 ? 1 : 0);
    struct Range {
        int prefix;
        int bits;
        long long offset;
    };
    static constexpr Range kRanges[] = {{0, 2, 0}, {1, 4, 4}, {2, 6, 20}, {3, 8, 84}, {4, 12, 340}, {5, 32, 4436}};
    const Range* r = &kRanges[0];
    for (const Range& k : kRanges)
        if (v >= k.offset)
            r = &k;
    for (int i = 0; i < r->prefix; ++i)
        bit(1);
    if (r->prefix < 5)
        bit(0);
    const long long rest = v - r->offset;
    for (int i = r->bits - 1; i >= 0; --i)
        bit(static_cast<int>((rest >> i) & 1));
}

// Symbol ids of a text region: SBSYMCODELEN bits, high first.
inline void EncodeId(MqEncoder& mq, std::vector<std::uint8_t>& ctx, unsigned id, int length)
{
    ctx.resize(static_cast<std::size_t>(1) << (length + 1));
    unsigned prev = 1;
    for (int i = length - 1; i >= 0; --i) {
        const int d = static_cast<int>((id >> i) & 1);
        mq.Encode(ctx[prev], d);
        prev = (prev << 1) | static_cast<unsigned>(d);
    }
}

inline void Put32(std::string& s, std::uint32_t v)
{
    for (int i = 3; i >= 0; --i)
        s += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// One segment: header (1-byte page association, up to four referred-to
// segments) and data.
inline std::string Segment(std::uint32_t number, int type, const std::vector<std::uint32_t>& referred, int page,
                           const std::string& data)
{
    std::string s;
    Put32(s, number);
    s += static_cast<char>(type);
    s += static_cast<char>(referred.size() << 5);
    for (std::uint32_t r : referred) {
        if (number <= 256)
            s += static_cast<char>(r);
        else
            s += static_cast<char>(r >> 8), s += static_cast<char>(r);
    }
    s += static_cast<char>(page);
    Put32(s, static_cast<std::uint32_t>(data.size()));
    return s + data;
}

// `flags`: 0 for a white page whose regions are ORed on; 0x42 when a
// region refines the page (refinement present, operators overridden).
inline std::string PageInfo(int width, int height, int flags = 0)
{
    std::string d;
    Put32(d, static_cast<std::uint32_t>(width));
    Put32(d, static_cast<std::uint32_t>(height));
    Put32(d, 0);
    Put32(d, 0);
    d += static_cast<char>(flags);
    d += std::string(2, '\0');  // no striping
    return d;
}

// `op`: 0 OR onto the page, 4 REPLACE.
inline std::string RegionInfo(int width, int height, int x, int y, int op = 0)
{
    std::string d;
    Put32(d, static_cast<std::uint32_t>(width));
    Put32(d, static_cast<std::uint32_t>(height));
    Put32(d, static_cast<std::uint32_t>(x));
    Put32(d, static_cast<std::uint32_t>(y));
    d += static_cast<char>(op);
    return d;
}

// Template 0's nominal adaptive pixels: (3,-1) (-3,-1) (2,-2) (-2,-2).
inline const std::string kNominalAt("\x03\xff\xfd\xff\x02\xfe\xfe\xfe", 8);

// A page stream of one immediate generic region covering the page.
inline std::string GenericPage(const Bitmap& page)
{
    MqEncoder mq;
    std::vector<std::uint8_t> contexts;
    EncodeGeneric(mq, contexts, page);
    const std::string region = RegionInfo(page.width, page.height, 0, 0) + '\0' + kNominalAt + mq.Finish();
    return Segment(0, 48, {}, 1, PageInfo(page.width, page.height)) + Segment(1, 38, {}, 1, region) +
           Segment(2, 49, {}, 1, "");
}

struct Placement {
    int symbol;  // index into the symbols
    int x, y;    // top left corner on the page
    const Bitmap* refined = nullptr;  // the symbol's size: drawn refined from the symbol
};

struct SymbolCoded {
    std::string globals;  // the symbol dictionary, segment 0
    std::string page;     // page information, a text region placing the symbols, end of page
};

// A symbol dictionary (in the globals) and a text region drawing it. Each
// row of placements of one y is a strip, left to right.
inline SymbolCoded SymbolPage(const std::vector<Bitmap>& symbols, std::vector<Placement> placements, int width,
                              int height)
{
    // The dictionary holds the symbols by height class, lowest first.
    std::vector<int> order(symbols.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = static_cast<int>(i);
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return symbols[a].height < symbols[b].height; });
    std::vector<int> idOf(symbols.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        idOf[static_cast<std::size_t>(order[i])] = static_cast<int>(i);

    MqEncoder dict;
    IntegerContexts iadh, iadw, iaex;
    std::vector<std::uint8_t> gb;
    int classHeight = 0;
    for (std::size_t i = 0; i < order.size();) {
        const int h = symbols[order[i]].height;
        EncodeInteger(dict, iadh, h - classHeight);
        classHeight = h;
        int w = 0;
        for (; i < order.size() && symbols[order[i]].height == h; ++i) {
            EncodeInteger(dict, iadw, symbols[order[i]].width - w);
            w = symbols[order[i]].width;
            EncodeGeneric(dict, gb, symbols[order[i]]);
        }
        EncodeInteger(dict, iadw, 0, true);
    }
    EncodeInteger(dict, iaex, 0);  // none of the (no) input symbols
    EncodeInteger(dict, iaex, static_cast<long long>(symbols.size()));  // every new one exported
    std::string dictData("\0\0", 2);
    dictData += kNominalAt;
    Put32(dictData, static_cast<std::uint32_t>(symbols.size()));
    Put32(dictData, static_cast<std::uint32_t>(symbols.size()));
    dictData += dict.Finish();

    std::stable_sort(placements.begin(), placements.end(),
                     [](const Placement& a, const Placement& b) { return a.y != b.y ? a.y < b.y : a.x < b.x; });
    int codeLength = 0;
    while ((std::size_t(1) << codeLength) < symbols.size())
        ++codeLength;
    const bool refine = std::any_of(placements.begin(), placements.end(), [](const Placement& p) { return p.refined; });
    MqEncoder text;
    IntegerContexts iadt, iafs, iads, iari, iardw, iardh, iardx, iardy;
    std::vector<std::uint8_t> iaid, gr;
    EncodeInteger(text, iadt, 0);
    int stripT = 0, firstS = 0;
    for (std::size_t i = 0; i < placements.size();) {
        const int t = placements[i].y;
        EncodeInteger(text, iadt, t - stripT);
        stripT = t;
        int curS = 0;
        for (bool first = true; i < placements.size() && placements[i].y == t; ++i, first = false) {
            const Placement& p = placements[i];
            if (first) {
                EncodeInteger(text, iafs, p.x - firstS);
                firstS = p.x;
            } else {
                EncodeInteger(text, iads, p.x - curS);
            }
            EncodeId(text, iaid, static_cast<unsigned>(idOf[static_cast<std::size_t>(p.symbol)]), codeLength);
            if (refine) {
                EncodeInteger(text, iari, p.refined ? 1 : 0);
                if (p.refined) {
                    // No change of size or place: the symbol is the reference as it stands.
                    for (IntegerContexts* c : {&iardw, &iardh, &iardx, &iardy})
                        EncodeInteger(text, *c, 0);
                    EncodeRefinement(text, gr, *p.refined, symbols[static_cast<std::size_t>(p.symbol)]);
                }
            }
            curS = p.x + symbols[static_cast<std::size_t>(p.symbol)].width - 1;
        }
        EncodeInteger(text, iads, 0, true);
    }
    std::string textData = RegionInfo(width, height, 0, 0);
    // Arithmetic, one strip row, top left reference corner, OR; refinement
    // with template 0 when an instance is refined.
    textData += '\0';
    textData += refine ? '\x12' : '\x10';
    if (refine)
        textData += kRefinementAt;
    Put32(textData, static_cast<std::uint32_t>(placements.size()));
    textData += text.Finish();

    SymbolCoded out;
    out.globals = Segment(0, 0, {}, 0, dictData);
    out.page = Segment(1, 48, {}, 1, PageInfo(width, height, refine ? 0x02 : 0)) + Segment(2, 6, {0}, 1, textData) +
               Segment(3, 49, {}, 1, "");
    return out;
}

// A generic region drawing `first`, then an immediate refinement region
// turning the page's part at (x, y) into `refined` (REPLACE).
inline std::string RefinedPage(const Bitmap& first, const Bitmap& refined, int x, int y)
{
    MqEncoder mq;
    std::vector<std::uint8_t> contexts;
    EncodeGeneric(mq, contexts, first);
    const std::string region = RegionInfo(first.width, first.height, 0, 0) + '\0' + kNominalAt + mq.Finish();
    Bitmap reference(refined.width, refined.height);
    for (int j = 0; j < refined.height; ++j)
        for (int i = 0; i < refined.width; ++i)
            reference.Set(i, j, first.At(x + i, y + j));
    MqEncoder rq;
    std::vector<std::uint8_t> gr;
    EncodeRefinement(rq, gr, refined, reference);
    const std::string refinement =
        RegionInfo(refined.width, refined.height, x, y, 4) + '\0' + kRefinementAt + rq.Finish();
    return Segment(0, 48, {}, 1, PageInfo(first.width, first.height, 0x42)) + Segment(1, 38, {}, 1, region) +
           Segment(2, 42, {}, 1, refinement) + Segment(3, 49, {}, 1, "");
}

// A halftone grid: cell (m, n) (row m, column n) has its pattern's top left
// corner at ((x + m * ry + n * rx) >> 8, (y + m * rx - n * ry) >> 8) in
// the region.
struct HalftoneGrid {
    int columns, rows;
    int x, y;    // 1/256 pixel
    int rx, ry;  // 1/256 pixel
};

struct HalftoneCoded {
    std::string globals;  // the pattern dictionary, segment 0
    std::string page;     // page information, the halftone region, end of page
};

// A pattern dictionary of `patterns` (all of one size) in the globals and a
// halftone region of `width` x `height` at the page's origin, drawing
// pattern `gray[m * columns + n]` in each cell. With `skip`, cells wholly
// outside the region are not coded (their value must then be 0).
inline HalftoneCoded HalftonePage(const std::vector<Bitmap>& patterns, const HalftoneGrid& grid,
                                  const std::vector<int>& gray, int width, int height, bool skip)
{
    const int pw = patterns[0].width, ph = patterns[0].height;
    Bitmap collective(pw * static_cast<int>(patterns.size()), ph);
    for (std::size_t k = 0; k < patterns.size(); ++k)
        for (int y = 0; y < ph; ++y)
            for (int x = 0; x < pw; ++x)
                collective.Set(static_cast<int>(k) * pw + x, y, patterns[k].At(x, y));
    AdaptivePixels patternAt;
    patternAt.x[0] = -pw;
    patternAt.y[0] = 0;
    MqEncoder dict;
    std::vector<std::uint8_t> gb;
    EncodeGeneric(dict, gb, collective, patternAt);
    std::string dictData;
    dictData += '\0';  // arithmetic, template 0
    dictData += static_cast<char>(pw);
    dictData += static_cast<char>(ph);
    Put32(dictData, static_cast<std::uint32_t>(patterns.size() - 1));
    dictData += dict.Finish();

    Bitmap skipped(grid.columns, grid.rows);
    for (int m = 0; m < grid.rows; ++m)
        for (int n = 0; n < grid.columns; ++n) {
            const int x = (grid.x + m * grid.ry + n * grid.rx) >> 8;
            const int y = (grid.y + m * grid.rx - n * grid.ry) >> 8;
            skipped.Set(n, m, skip && (x + pw <= 0 || x >= width || y + ph <= 0 || y >= height));
        }
    int planes = 0;
    while ((std::size_t(1) << planes) < patterns.size())
        ++planes;
    // Planes go most significant first, each Gray-coded against the one above.
    MqEncoder mq;
    std::vector<std::uint8_t> contexts;
    for (int j = planes - 1; j >= 0; --j) {
        Bitmap plane(grid.columns, grid.rows);
        for (int m = 0; m < grid.rows; ++m)
            for (int n = 0; n < grid.columns; ++n) {
                const int v = gray[static_cast<std::size_t>(m) * grid.columns + n];
                plane.Set(n, m, ((v >> j) ^ (j + 1 < planes ? v >> (j + 1) : 0)) & 1);
            }
        EncodeGeneric(mq, contexts, plane, {}, skip ? &skipped : nullptr);
    }
    std::string region = RegionInfo(width, height, 0, 0);
    region += static_cast<char>(skip ? 0x08 : 0x00);  // arithmetic, template 0, OR, white
    Put32(region, static_cast<std::uint32_t>(grid.columns));
    Put32(region, static_cast<std::uint32_t>(grid.rows));
    Put32(region, static_cast<std::uint32_t>(grid.x));
    Put32(region, static_cast<std::uint32_t>(grid.y));
    region += static_cast<char>((grid.rx >> 8) & 0xFF);
    region += static_cast<char>(grid.rx & 0xFF);
    region += static_cast<char>((grid.ry >> 8) & 0xFF);
    region += static_cast<char>(grid.ry & 0xFF);
    region += mq.Finish();

    HalftoneCoded out;
    out.globals = Segment(0, 16, {}, 0, dictData);
    out.page = Segment(1, 48, {}, 1, PageInfo(width, height)) + Segment(2, 22, {0}, 1, region) +
               Segment(3, 49, {}, 1, "");
    return out;
}

}  // namespace vqtest::jbig2
