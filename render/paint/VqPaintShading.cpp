/*
 * Builds a cairo pattern from a shading dictionary and paints it. MakeShading reads the type,
 * loads the colour space and function into a Colouring, then hands over to one builder: a sampled
 * image for type 1, a gradient for 2 and 3, a mesh for the rest. For meshes, bytes pass through
 * BitReader and the Decode ranges into vertices or patches, which Mesh adds to the cairo pattern
 * while it counts the work and stops at fixed limits. Builders set the output pattern only once
 * they succeed, and MakeShading destroys it if cairo reports it in error.
 */
#include "render/paint/VqPaintShading.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/hft/CVqException.h"
#include "render/paint/VqPaintCos.h"
#include "render/paint/VqPaintFunction.h"

namespace vr {

namespace {

// Device pixels that mesh patches may cover in all: cairo's mesh
// rasteriser works in proportion to the area, so this bounds its time.
constexpr double kMaxMeshArea = 64.0 * 1024 * 1024;
constexpr int kGradientStops = 256;

// Turns shading values into RGB. With a function, the values are its inputs and its outputs are
// the colour components; without one, the values are the components themselves. Callers must pass
// as many values as the case at hand needs.
struct Colouring {
    ColorSpacePtr cs;
    FunctionPtr fn;
    Rgb Of(const double* v) const
    {
        if (!fn)
            return cs->ToRgb(v);
        double out[kMaxFunctionOutputs] = {};
        fn->Eval(v, out);
        return cs->ToRgb(out);
    }
    Rgb OfT(double t) const { return Of(&t); }
};

// The colour space is loaded first because the function's output count is checked against its
// components. A missing function is accepted only for meshes, whose data can carry colour
// components directly; MakeSampled and MakeGradient rely on the function being there.
bool LoadColouring(PaintCache& cache, CosObj shading, CosObj resources, int functionInputs, bool functionRequired,
                   Colouring* c, std::string* error)
{
    c->cs = LoadColorSpace(cache, Get(shading, "ColorSpace", "CS"), resources, error);
    if (!c->cs)
        return false;
    if (c->cs->Family() == ColorFamily::Pattern) {
        *error = "shading in a Pattern colour space";
        return false;
    }
    const CosObj f = Get(shading, "Function");
    if (IsNull(f)) {
        if (functionRequired) {
            *error = "shading without a Function";
            return false;
        }
        return true;
    }
    c->fn = LoadFunction(f, error);
    if (!c->fn)
        return false;
    if (c->fn->Inputs() != functionInputs || c->fn->Outputs() < c->cs->Components()) {
        *error = "shading function does not fit its colour space";
        return false;
    }
    return true;
}

void AddStop(cairo_pattern_t* p, double offset, const Rgb& c, double alpha = 1)
{
    cairo_pattern_add_color_stop_rgba(p, offset, c.r, c.g, c.b, alpha);
}

// Axial and radial shadings: cairo gradients whose stops sample the
// function. cairo extends both ends or neither: an end that must not
// extend gets a transparent stop just past it.
bool MakeGradient(CosObj sh, int type, const Colouring& col, ShadingPaint* out, std::string* error)
{
    std::vector<double> coords, domain;
    const int need = type == 2 ? 4 : 6;
    if (!Numbers(Get(sh, "Coords"), &coords, need) || static_cast<int>(coords.size()) != need) {
        *error = "shading without usable Coords";
        return false;
    }
    if (!Numbers(Get(sh, "Domain"), &domain, 2) || domain.size() != 2)
        domain = {0, 1};
    bool extend[2] = {false, false};
    const CosObj e = Get(sh, "Extend");
    extend[0] = BoolOr(At(e, 0), false);
    extend[1] = BoolOr(At(e, 1), false);
    if (type == 3 && (coords[2] < 0 || coords[5] < 0)) {
        *error = "radial shading with a negative radius";
        return false;
    }
    // Widen the gradient by `eps` of its length on each end that must stop.
    const double eps = 1e-3;
    // Only a gradient with exactly one extending end is widened. For Extend [true false], lo is 0
    // and hi is 1.001, so the last opaque stop lands at 1 / 1.001 = 0.999 and the transparent one
    // at 1 is what cairo pads outward. With both or neither extending, the ends stay at 0 and 1.
    double lo = (extend[0] || !extend[1]) ? 0 : -eps;
    double hi = (extend[1] || !extend[0]) ? 1 : 1 + eps;
    if (type == 3) {
        const double r0 = coords[2] + lo * (coords[5] - coords[2]);
        const double r1 = coords[2] + hi * (coords[5] - coords[2]);
        if (r0 < 0 || r1 < 0)
            lo = 0, hi = 1;
    }
    // Coordinate i at position s on the way from start to end; the end's value sits need / 2
    // places later. Radial radii 10 and 50 give 30 at s = 0.5.
    const auto at = [&](int i, double s) { return coords[i] + s * (coords[i + need / 2] - coords[i]); };
    cairo_pattern_t* p = type == 2 ? cairo_pattern_create_linear(at(0, lo), at(1, lo), at(0, hi), at(1, hi))
                                   : cairo_pattern_create_radial(at(0, lo), at(1, lo), at(2, lo), at(0, hi), at(1, hi),
                                                                 at(2, hi));
    const double span = hi - lo;
    if (lo < 0)
        AddStop(p, 0, col.OfT(domain[0]), 0);
    for (int i = 0; i <= kGradientStops; ++i) {
        const double s = static_cast<double>(i) / kGradientStops;
        AddStop(p, (s - lo) / span, col.OfT(domain[0] + s * (domain[1] - domain[0])));
    }
    if (hi > 1)
        AddStop(p, 1, col.OfT(domain[1]), 0);
    cairo_pattern_set_extend(p, extend[0] || extend[1] ? CAIRO_EXTEND_PAD : CAIRO_EXTEND_NONE);
    out->pattern = p;
    return true;
}

// Function-based shading: the function sampled over its domain into an
// image, at about the device resolution and at most kMaxShadingRaster a side.
bool MakeSampled(CosObj sh, const Colouring& col, const cairo_matrix_t& toDevice, ShadingPaint* out,
                 std::string* error)
{
    std::vector<double> d, m;
    if (!Numbers(Get(sh, "Domain"), &d, 4) || d.size() != 4)
        d = {0, 1, 0, 1};
    cairo_matrix_t matrix;
    cairo_matrix_init_identity(&matrix);
    if (Numbers(Get(sh, "Matrix"), &m, 6) && m.size() == 6)
        cairo_matrix_init(&matrix, m[0], m[1], m[2], m[3], m[4], m[5]);
    if (!(d[1] > d[0]) || !(d[3] > d[2])) {
        *error = "function shading with an empty Domain";
        return false;
    }
    cairo_matrix_t full;
    cairo_matrix_multiply(&full, &matrix, &toDevice);
    const double dw = d[1] - d[0], dh = d[3] - d[2];
    // Device lengths of the domain's two sides: the matrix columns are the images of the unit
    // vectors, so a rotation does not shorten the result.
    const double wx = std::hypot(full.xx * dw, full.yx * dw), hy = std::hypot(full.xy * dh, full.yy * dh);
    // The raster's side also shrinks with the cost of a colour.
    const long cost = col.fn->Cost() + col.cs->PixelCost();
    // Each pixel costs one colour, so a side of sqrt(work / cost) keeps a square raster within the
    // budget. At least 2 pixels a side remain however dear the colour is.
    const double most = std::clamp(std::sqrt(static_cast<double>(kMaxColourWork) / cost), 2.0,
                                   static_cast<double>(kMaxShadingRaster));
    const auto side = [most](double v) {
        return static_cast<int>(std::clamp(std::isfinite(v) ? std::ceil(v) : 2.0, 2.0, most));
    };
    const int w = side(wx), h = side(hy);
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        *error = "no memory for the shading";
        return false;
    }
    unsigned char* px = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(px + static_cast<std::ptrdiff_t>(y) * stride);
        for (int x = 0; x < w; ++x) {
            // Samples at pixel centres: with a domain of 0 to 2 and w = 4, column 1 takes 1.5 * 2
            // / 4 = 0.75. The pattern matrix below uses the same scale and origin, so both have to
            // change together.
            const double v[2] = {d[0] + (x + 0.5) * dw / w, d[2] + (y + 0.5) * dh / h};
            const Rgb c = col.Of(v);
            row[x] = 0xFF000000u | (static_cast<std::uint32_t>(ToByte(c.r)) << 16) |
                     (static_cast<std::uint32_t>(ToByte(c.g)) << 8) | ToByte(c.b);
        }
    }
    cairo_surface_mark_dirty(s);
    cairo_pattern_t* p = cairo_pattern_create_for_surface(s);
    // The pattern holds its own reference to the surface, which stays alive until the pattern
    // goes.
    cairo_surface_destroy(s);
    // Pattern space to shading space: pixels to the domain, then Matrix;
    // cairo wants the inverse.
    cairo_matrix_t toDomain, pm;
    cairo_matrix_init(&toDomain, dw / w, 0, 0, dh / h, d[0], d[2]);
    cairo_matrix_multiply(&pm, &toDomain, &matrix);
    if (cairo_matrix_invert(&pm) != CAIRO_STATUS_SUCCESS) {
        cairo_pattern_destroy(p);
        *error = "function shading with a singular Matrix";
        return false;
    }
    cairo_pattern_set_matrix(p, &pm);
    cairo_pattern_set_extend(p, CAIRO_EXTEND_NONE);
    cairo_pattern_set_filter(p, CAIRO_FILTER_BILINEAR);
    out->pattern = p;
    return true;
}

// Bits of the mesh data, most significant first.
class BitReader {
public:
    // Keeps a reference to the bytes, so the vector must outlive the reader.
    explicit BitReader(const std::vector<std::uint8_t>& d) : d_(d) {}
    bool Has(std::size_t bits) const { return pos_ + bits <= d_.size() * 8; }
    // Does not test for the end of the data: callers ask Has() for the whole record first. A value
    // may cross bytes: 4 bits from position 6 take the last two bits of byte 0 and the first two
    // of byte 1.
    std::uint64_t Read(int bits)
    {
        std::uint64_t v = 0;
        for (int i = 0; i < bits; ++i, ++pos_)
            v = (v << 1) | ((d_[pos_ >> 3] >> (7 - (pos_ & 7))) & 1u);
        return v;
    }
    void Align() { pos_ = (pos_ + 7) & ~static_cast<std::size_t>(7); }

private:
    const std::vector<std::uint8_t>& d_;
    std::size_t pos_ = 0;
};

// `c` holds values for Colouring::Of(): colour components, or the function's input in c[0] when
// there is one. Entries beyond the format's value count stay unused.
struct Vertex {
    double x = 0, y = 0;
    double c[kMaxColorComponents] = {};
};

// Collects triangles and patches into one cairo mesh pattern and keeps count of the work. It owns
// the pattern until Release() hands it over; otherwise the destructor destroys it. The Colouring
// is held by reference and must outlive the mesh.
class Mesh {
public:
    Mesh(const Colouring& col, const cairo_matrix_t& toDevice, int values)
        : col_(col), toDevice_(toDevice), values_(values)
    {
        pattern_ = cairo_pattern_create_mesh();
    }
    ~Mesh()
    {
        if (pattern_)
            cairo_pattern_destroy(pattern_);
    }
    cairo_pattern_t* Release()
    {
        cairo_pattern_t* p = pattern_;
        pattern_ = nullptr;
        return p;
    }
    bool Full() const
    {
        // A patch colours up to four corners, hence the 4. The limits are tested before a patch is
        // added, so the last one may go past them.
        const long cost = (col_.fn ? col_.fn->Cost() : 0) + col_.cs->PixelCost();
        return patches_ >= kMaxShadingPatches || area_ >= kMaxMeshArea || patches_ * 4 * cost >= kMaxColourWork;
    }

    // A triangle; with a function, split so colours follow the function
    // rather than cairo's linear blend of the corners.
    void Triangle(const Vertex& a, const Vertex& b, const Vertex& c, int depth)
    {
        if (Full())
            return;
        // Each level makes four triangles from the edge midpoints, so depth 2 yields 16. Mid()
        // averages the function's input and not the colours: corners at 0 and 1 meet at 0.5, and
        // Corner() then asks the function for the colour there.
        if (col_.fn && depth > 0) {
            const Vertex ab = Mid(a, b), bc = Mid(b, c), ca = Mid(c, a);
            Triangle(a, ab, ca, depth - 1);
            Triangle(ab, b, bc, depth - 1);
            Triangle(ca, bc, c, depth - 1);
            Triangle(ab, bc, ca, depth - 1);
            return;
        }
        const double pts[6] = {a.x, a.y, b.x, b.y, c.x, c.y};
        Count(pts, 3);
        cairo_mesh_pattern_begin_patch(pattern_);
        // Three corners are enough: cairo closes a patch with fewer than four sides by a straight
        // line to its first point.
        cairo_mesh_pattern_move_to(pattern_, a.x, a.y);
        cairo_mesh_pattern_line_to(pattern_, b.x, b.y);
        cairo_mesh_pattern_line_to(pattern_, c.x, c.y);
        Corner(0, a);
        Corner(1, b);
        Corner(2, c);
        cairo_mesh_pattern_end_patch(pattern_);
    }

    // A patch from its 12 boundary points (p[0..11]), 4 corner colours and,
    // for tensor patches, 4 inner control points (p[12..15]).
    void Patch(const double (*p)[2], const Vertex* corners, bool tensor)
    {
        if (Full())
            return;
        double pts[32];
        for (int i = 0; i < (tensor ? 16 : 12); ++i) {
            pts[2 * i] = p[i][0];
            pts[2 * i + 1] = p[i][1];
        }
        Count(pts, tensor ? 16 : 12);
        cairo_mesh_pattern_begin_patch(pattern_);
        cairo_mesh_pattern_move_to(pattern_, p[0][0], p[0][1]);
        for (int e = 0; e < 4; ++e) {
            const int i = 3 * e + 1;
            // Side e takes points 3e + 1 to 3e + 3 and starts where the last one ended. For e = 3
            // those are 10, 11 and 12, and the remainder turns 12 into point 0, which closes the
            // outline.
            cairo_mesh_pattern_curve_to(pattern_, p[i][0], p[i][1], p[i + 1][0], p[i + 1][1], p[(i + 2) % 12][0],
                                        p[(i + 2) % 12][1]);
        }
        if (tensor)
            for (int k = 0; k < 4; ++k)
                cairo_mesh_pattern_set_control_point(pattern_, static_cast<unsigned>(k), p[12 + k][0], p[12 + k][1]);
        for (int k = 0; k < 4; ++k)
            Corner(k, corners[k]);
        cairo_mesh_pattern_end_patch(pattern_);
    }
    long Patches() const { return patches_; }

private:
    Vertex Mid(const Vertex& a, const Vertex& b) const
    {
        Vertex m;
        m.x = (a.x + b.x) / 2;
        m.y = (a.y + b.y) / 2;
        for (int i = 0; i < values_; ++i)
            m.c[i] = (a.c[i] + b.c[i]) / 2;
        return m;
    }
    void Corner(int k, const Vertex& v)
    {
        const Rgb c = col_.Of(v.c);
        cairo_mesh_pattern_set_corner_color_rgb(pattern_, static_cast<unsigned>(k), c.r, c.g, c.b);
    }
    // Patch count and the device area of its bounding box.
    void Count(const double* pts, int n)
    {
        double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
        for (int i = 0; i < n; ++i) {
            double x = pts[2 * i], y = pts[2 * i + 1];
            cairo_matrix_transform_point(&toDevice_, &x, &y);
            x0 = std::min(x0, x);
            x1 = std::max(x1, x);
            y0 = std::min(y0, y);
            y1 = std::max(y1, y);
        }
        const double a = (x1 - x0) * (y1 - y0);
        // An area that overflows or is undefined uses up the whole budget, so Full() holds from
        // here on.
        area_ += std::isfinite(a) ? a : kMaxMeshArea;
        ++patches_;
    }

    const Colouring& col_;
    cairo_matrix_t toDevice_;
    int values_;
    cairo_pattern_t* pattern_ = nullptr;
    long patches_ = 0;
    double area_ = 0;
};

struct MeshFormat {
    int bitsCoord = 0, bitsComp = 0, bitsFlag = 0;
    int values = 0;  // colour values per vertex: 1 with a function
    std::vector<double> decode;
};

bool ReadFormat(CosObj sh, int type, const Colouring& col, MeshFormat* f, std::string* error)
{
    f->bitsCoord = IntOr(Get(sh, "BitsPerCoordinate"), 0);
    f->bitsComp = IntOr(Get(sh, "BitsPerComponent"), 0);
    f->bitsFlag = type == 5 ? 0 : IntOr(Get(sh, "BitsPerFlag"), 0);
    f->values = col.fn ? 1 : col.cs->Components();
    const auto in = [](int v, std::initializer_list<int> ok) { return std::find(ok.begin(), ok.end(), v) != ok.end(); };
    if (!in(f->bitsCoord, {1, 2, 4, 8, 12, 16, 24, 32}) || !in(f->bitsComp, {1, 2, 4, 8, 12, 16}) ||
        (type != 5 && !in(f->bitsFlag, {2, 4, 8}))) {
        *error = "mesh shading with bad bit counts";
        return false;
    }
    if (!Numbers(Get(sh, "Decode"), &f->decode, 4 + 2 * kMaxColorComponents) ||
        static_cast<int>(f->decode.size()) < 4 + 2 * f->values) {
        *error = "mesh shading without a usable Decode";
        return false;
    }
    return true;
}

// Reads x, y and the colour values in stream order and maps each raw number onto its Decode range.
// An 8-bit 51 with a range of 0 to 500 gives 51 * 500 / 255 = 100. A record cut short returns
// false before any bit is read, with `v` unchanged. Padding after the vertex is left to the
// caller.
bool ReadVertex(BitReader& r, const MeshFormat& f, Vertex* v)
{
    if (!r.Has(static_cast<std::size_t>(2 * f.bitsCoord + f.values * f.bitsComp)))
        return false;
    const double cmax = std::ldexp(1.0, f.bitsCoord) - 1, vmax = std::ldexp(1.0, f.bitsComp) - 1;
    v->x = f.decode[0] + r.Read(f.bitsCoord) * (f.decode[1] - f.decode[0]) / cmax;
    v->y = f.decode[2] + r.Read(f.bitsCoord) * (f.decode[3] - f.decode[2]) / cmax;
    for (int i = 0; i < f.values; ++i)
        v->c[i] = f.decode[4 + 2 * i] + r.Read(f.bitsComp) * (f.decode[5 + 2 * i] - f.decode[4 + 2 * i]) / vmax;
    return true;
}

bool MakeMesh(CosObj sh, int type, const Colouring& col, const cairo_matrix_t& toDevice, ShadingPaint* out,
              std::string* error)
{
    MeshFormat f;
    if (!ReadFormat(sh, type, col, &f, error))
        return false;
    if (TypeOf(sh) != CosStream) {
        *error = "mesh shading is no stream";
        return false;
    }
    std::vector<std::uint8_t> data;
    // A failed read that still gave some bytes goes on with them; the loops below stop at the
    // first incomplete record.
    if (!ReadStream(sh, true, static_cast<std::size_t>(kMaxShadingDataBytes), &data, error) && data.empty())
        return false;
    BitReader r(data);
    Mesh mesh(col, toDevice, f.values);
    const int split = col.fn ? 2 : 0;
    if (type == 4) {
        Vertex a, b, c;
        bool haveTriangle = false;
        int need = 0;  // vertices still to read for a triangle begun by flag 0
        while (!mesh.Full() && r.Has(static_cast<std::size_t>(f.bitsFlag))) {
            const int flag = static_cast<int>(r.Read(f.bitsFlag));
            Vertex v;
            if (!ReadVertex(r, f, &v))
                break;
            r.Align();
            if (need > 0) {
                // The flags of a new triangle's second and third vertices are not read.
                (need == 2 ? b : c) = v;
                if (--need > 0)
                    continue;
                haveTriangle = true;
            } else if (flag == 0 || !haveTriangle) {
                // Flag 0 starts a new triangle, and so does any other flag while there is no
                // finished one to build on.
                a = v;
                need = 2;
                continue;
            } else if (flag == 1) {
                // Flag 1 builds on the side from b to c, a higher flag on the side from a to c.
                // The corners shift in this order so that none is overwritten before it has been
                // copied.
                a = b;
                b = c;
                c = v;
            } else {
                b = c;
                c = v;
            }
            mesh.Triangle(a, b, c, split);
        }
    } else if (type == 5) {
        const int perRow = IntOr(Get(sh, "VerticesPerRow"), 0);
        if (perRow < 2 || perRow > kMaxShadingPatches) {
            *error = "lattice shading with bad VerticesPerRow";
            return false;
        }
        std::vector<Vertex> prev(static_cast<std::size_t>(perRow)), row(static_cast<std::size_t>(perRow));
        bool first = true;
        while (!mesh.Full()) {
            int n = 0;
            // Each vertex takes whole bytes, as in free-form meshes.
            while (n < perRow && ReadVertex(r, f, &row[static_cast<std::size_t>(n)])) {
                r.Align();
                ++n;
            }
            if (n < perRow)
                break;
            if (!first)
                for (int i = 0; i + 1 < perRow; ++i) {
                    // Each cell between two rows becomes two triangles that share the diagonal
                    // from prev[i + 1] to row[i].
                    mesh.Triangle(prev[i], prev[i + 1], row[i], split);
                    mesh.Triangle(prev[i + 1], row[i + 1], row[i], split);
                }
            first = false;
            prev.swap(row);
        }
    } else {
        const bool tensor = type == 7;
        const int points = tensor ? 16 : 12;
        double p[16][2] = {}, last[16][2] = {};
        Vertex c[4], lastC[4];
        bool haveLast = false;
        const double cmax = std::ldexp(1.0, f.bitsCoord) - 1, vmax = std::ldexp(1.0, f.bitsComp) - 1;
        const auto coord = [&](int axis) {
            return f.decode[2 * axis] + r.Read(f.bitsCoord) * (f.decode[2 * axis + 1] - f.decode[2 * axis]) / cmax;
        };
        const auto colour = [&](Vertex* v) {
            for (int i = 0; i < f.values; ++i)
                v->c[i] = f.decode[4 + 2 * i] + r.Read(f.bitsComp) * (f.decode[5 + 2 * i] - f.decode[4 + 2 * i]) / vmax;
        };
        while (!mesh.Full() && r.Has(static_cast<std::size_t>(f.bitsFlag))) {
            const int flag = static_cast<int>(r.Read(f.bitsFlag));
            if (flag != 0 && !haveLast)
                break;
            const int newPoints = flag == 0 ? points : points - 4;
            const int newColours = flag == 0 ? 4 : 2;
            // The whole record is checked at once because coord() and colour() do not check. With
            // 16-bit coordinates, three 8-bit components and 12 points, flag 0 needs 2 * 12 * 16 +
            // 4 * 3 * 8 = 480 bits, and flag 1 needs 2 * 8 * 16 + 2 * 3 * 8 = 304.
            if (!r.Has(static_cast<std::size_t>(2 * newPoints * f.bitsCoord + newColours * f.values * f.bitsComp)))
                break;
            int from = 0;
            if (flag != 0) {
                // The previous patch's shared edge becomes this one's first edge.
                const int e = flag >= 1 && flag <= 3 ? flag : 1;
                for (int k = 0; k < 4; ++k) {
                    const int src = (3 * e + k) % 12;
                    p[k][0] = last[src][0];
                    p[k][1] = last[src][1];
                }
                c[0] = lastC[e];
                c[1] = lastC[(e + 1) % 4];
                from = 4;
            }
            for (int i = from; i < points; ++i) {
                p[i][0] = coord(0);
                p[i][1] = coord(1);
            }
            for (int k = flag == 0 ? 0 : 2; k < 4; ++k)
                colour(&c[k]);
            // Patches are padded as a whole, not after each point.
            r.Align();
            mesh.Patch(p, c, tensor);
            std::memcpy(last, p, sizeof p);
            std::copy(c, c + 4, lastC);
            haveLast = true;
        }
    }
    if (mesh.Patches() == 0) {
        *error = "mesh shading without a complete patch";
        return false;
    }
    out->pattern = mesh.Release();
    return true;
}

}  // namespace

bool MakeShading(PaintCache& cache, CosObj shading, CosObj resources, const cairo_matrix_t& shadingToDevice,
                 ShadingPaint* out, std::string* error)
{
    *out = ShadingPaint{};
    try {
        const int type = IntOr(Get(shading, "ShadingType"), 0);
        if (type < 1 || type > 7) {
            *error = "unknown shading type";
            return false;
        }
        Colouring col;
        // Type 1 functions take x and y, the others a single parameter. Types 1 to 3 cannot do
        // without one.
        if (!LoadColouring(cache, shading, resources, type == 1 ? 2 : 1, type <= 3, &col, error))
            return false;
        // Without a function, each vertex stores one value per component in Vertex::c, which has
        // room for kMaxColorComponents.
        if (type >= 4 && !col.fn && col.cs->Components() > kMaxColorComponents)
            return false;
        std::vector<double> v;
        const CosObj bg = Get(shading, "Background");
        // A Background with the wrong number of components is ignored rather than failing the
        // shading.
        if (Numbers(bg, &v, kMaxColorComponents) && static_cast<int>(v.size()) == col.cs->Components()) {
            out->hasBackground = true;
            out->background = col.cs->ToRgb(v.data());
        }
        if (Numbers(Get(shading, "BBox"), &v, 4) && v.size() == 4) {
            out->hasBBox = true;
            // BBox may name any two opposite corners: 100 0 0 50 becomes 0 0 100 50.
            out->bbox[0] = std::min(v[0], v[2]);
            out->bbox[1] = std::min(v[1], v[3]);
            out->bbox[2] = std::max(v[0], v[2]);
            out->bbox[3] = std::max(v[1], v[3]);
        }
        out->antiAlias = BoolOr(Get(shading, "AntiAlias"), false);
        bool ok = false;
        if (type == 1)
            ok = MakeSampled(shading, col, shadingToDevice, out, error);
        else if (type <= 3)
            ok = MakeGradient(shading, type, col, out, error);
        else
            ok = MakeMesh(shading, type, col, shadingToDevice, out, error);
        // cairo returns a pattern in error rather than null, and using one as a source would put
        // the whole context in error.
        if (ok && cairo_pattern_status(out->pattern) != CAIRO_STATUS_SUCCESS) {
            *error = "shading pattern cannot be made";
            ok = false;
        }
        if (!ok && out->pattern) {
            cairo_pattern_destroy(out->pattern);
            out->pattern = nullptr;
        }
        return ok;
    } catch (const CVqException&) {
        *error = LastCoreError();
    } catch (const std::bad_alloc&) {
        *error = "no memory for the shading";
    }
    if (out->pattern) {
        cairo_pattern_destroy(out->pattern);
        out->pattern = nullptr;
    }
    return false;
}

void PaintShading(cairo_t* cr, const ShadingPaint& shading)
{
    // MakeShading leaves the pattern null on failure, and then nothing is painted.
    if (!shading.pattern)
        return;
    // The save and restore keep the BBox clip and the source from reaching later drawing.
    cairo_save(cr);
    if (shading.hasBBox) {
        cairo_rectangle(cr, shading.bbox[0], shading.bbox[1], shading.bbox[2] - shading.bbox[0],
                        shading.bbox[3] - shading.bbox[1]);
        cairo_clip(cr);
    }
    cairo_set_source(cr, shading.pattern);
    cairo_paint(cr);
    cairo_restore(cr);
}

}  // namespace vr
