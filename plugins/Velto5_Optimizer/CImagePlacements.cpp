/*
 * Measures how large images are drawn by replaying just the parts of page content that move or
 * draw them. Collect starts each page with the identity matrix and gives its content to
 * ScanContent, which keeps the current matrix up to date and calls itself for each form. An image
 * that is reached goes to Note, which keeps the largest size per object number, and Find reads
 * that map afterwards. Collect empties the map first, so results last until the next run. Errors
 * are caught per stream, per drawn object and per page, so one damaged part does not end the run.
 */
#include "plugins/Velto5_Optimizer/CImagePlacements.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "core/hft/CVqException.h"
#include "core/hft/VqHFTCall.h"
#include "plugins/Shared/PlugInShell.h"
#include "syntax/CVqContentLexer.h"

namespace optimizer {

namespace {

using namespace vq::hft;
using plugshell::Atom;

// The decoded bytes of one content stream; empty when they cannot be read.
std::string StreamBytes(CosObj stream)
{
    std::string bytes;
    // Anything but a stream, such as a page's missing Contents entry, counts as empty content.
    if (VqCosObjGetType(stream) != CosStream)
        return bytes;
    VqASStm stm = nullptr;
    try {
        stm = VqCosStreamOpenStm(stream, 2);
        char piece[16 * 1024];
        for (;;) {
            const ASUns32 got = VqASStmRead(piece, 1, sizeof piece, stm);
            if (got == 0)
                break;
            bytes.append(piece, got);
        }
    } catch (const CVqException& e) {
        // Content cut short places its images as far as it goes, as it draws.
        if (e.Code() != kVqErrCosStreamTooShort)
            bytes.clear();
    }
    // Placed after the catch so the stream is closed after a failed read too; stm is still null
    // when opening it was what failed.
    if (stm)
        plugshell::Quietly([&] { VqASStmClose(stm); });
    return bytes;
}

// m x n, as a cm operator composes them (m applies first).
void Multiply(const double m[6], const double n[6], double out[6])
{
    // Built in a local array because callers pass the same matrix as n and out. Order matters:
    // scaling by 2 and then moving by (10, 20) gives 2 0 0 2 10 20, while the other way round the
    // move is doubled to (20, 40).
    const double r[6] = {m[0] * n[0] + m[1] * n[2],        m[0] * n[1] + m[1] * n[3],
                         m[2] * n[0] + m[3] * n[2],        m[2] * n[1] + m[3] * n[3],
                         m[4] * n[0] + m[5] * n[2] + n[4], m[4] * n[1] + m[5] * n[3] + n[5]};
    for (int i = 0; i < 6; ++i)
        out[i] = r[i];
}

double MatrixNumber(CosObj obj)
{
    const CosType type = VqCosObjGetType(obj);
    if (type == CosInteger)
        return VqCosIntegerValue(obj);
    // A fixed number carries 16 fraction bits, so a raw value of 98304 is 1.5. Anything that is
    // not a number counts as 0.
    if (type == CosFixed)
        return VqCosFixedValue(obj) / 65536.0;
    return 0;
}

}  // namespace

void CImagePlacements::Collect(PDDoc doc)
{
    mExtents.clear();
    // Stays 0 when the page count cannot be read, so the loop does not run and the map is left
    // empty.
    ASInt32 pages = 0;
    plugshell::Quietly([&] { pages = VqPDDocGetNumPages(doc); });
    const double identity[6] = {1, 0, 0, 1, 0, 0};
    for (ASInt32 p = 0; p < pages; ++p) {
        // The inner try keeps a content error from skipping the page's release; the outer one
        // covers a page that cannot be acquired, where there is nothing to release.
        try {
            const PDPage page = VqPDDocAcquirePage(doc, p);
            try {
                const CosObj dict = VqPDPageGetCosObj(page);
                const CosObj resources = VqPDPageGetResources(page);
                // A page that draws no XObject holds no image to measure.
                if (VqCosObjGetType(VqCosDictGet(resources, Atom("XObject"))) == CosDict)
                    ScanContent(VqCosDictGet(dict, Atom("Contents")), resources, identity, 0);
            } catch (const CVqException&) {
            }
            VqPDPageRelease(page);
        } catch (const CVqException&) {
        }
    }
}

const ImageExtent* CImagePlacements::Find(ASUns32 image) const
{
    // Uses find, as indexing the map would add a zero extent for an image that was never drawn.
    const auto at = mExtents.find(image);
    return at == mExtents.end() ? nullptr : &at->second;
}

void CImagePlacements::Note(ASUns32 image, const double ctm[6])
{
    ImageExtent& extent = mExtents[image];
    // An image fills the unit square, so its drawn size is the length of the two transformed unit
    // axes. The matrix 200 0 0 100 50 60 gives 200 by 100, and turned a quarter, 0 200 -100 0 50
    // 60, it gives the same. Width and height are raised separately and may come from different
    // placements.
    extent.width = std::max(extent.width, std::hypot(ctm[0], ctm[1]));
    extent.height = std::max(extent.height, std::hypot(ctm[2], ctm[3]));
}

void CImagePlacements::ScanContent(CosObj contents, CosObj resources, const double ctm[6], int depth)
{
    if (depth >= kMaxPlacementDepth)
        return;
    std::string bytes;
    if (VqCosObjGetType(contents) == CosArray) {
        for (ASInt32 i = 0; i < VqCosArrayLength(contents); ++i) {
            bytes += StreamBytes(VqCosArrayGet(contents, i));
            // Streams of a page join at a token boundary.
            bytes += '\n';
        }
    } else {
        bytes = StreamBytes(contents);
    }
    if (bytes.empty())
        return;
    const CosObj xobjects = VqCosObjGetType(resources) == CosDict ? VqCosDictGet(resources, Atom("XObject"))
                                                                   : CosObj{};
    const ASAtom image = Atom("Image");
    const ASAtom form = Atom("Form");

    vq::syntax::LexOptions options;
    options.maxStringLength = 0;
    vq::syntax::CVqContentLexer lexer(bytes, options);
    // Each call has its own stack and its own copy of the matrix, so a surplus Q inside a form
    // cannot undo the state of the content that draws it.
    std::vector<std::array<double, 6>> states;
    std::array<double, 6> current{ctm[0], ctm[1], ctm[2], ctm[3], ctm[4], ctm[5]};
    std::vector<double> numbers;
    std::string name;
    vq::syntax::Token token;
    while (lexer.Next(token)) {
        using vq::syntax::TokenKind;
        // Operands come before their operator, so numbers and the last name are collected until a
        // keyword uses them.
        if (token.kind == TokenKind::kNumber) {
            numbers.push_back(token.number);
            continue;
        }
        if (token.kind == TokenKind::kName) {
            name.assign(token.text);
            numbers.clear();
            continue;
        }
        if (token.kind != TokenKind::kKeyword) {
            numbers.clear();
            continue;
        }
        const std::string_view op = token.text;
        if (op == "q") {
            if (states.size() < kMaxStateDepth)
                states.push_back(current);
        } else if (op == "Q") {
            if (!states.empty()) {
                current = states.back();
                states.pop_back();
            }
        } else if (op == "cm" && numbers.size() >= 6) {
            // Takes the last six numbers, so stray ones in front do no harm: 9 1 0 0 1 5 5 cm
            // moves by (5, 5).
            const double* m = numbers.data() + numbers.size() - 6;
            Multiply(m, current.data(), current.data());
        } else if (op == "BI") {
            // The inline image's dictionary up to ID, then its data.
            while (lexer.Next(token) && !(token.kind == TokenKind::kKeyword && token.text == "ID")) {
            }
            // Moves the lexer past the raw image bytes, which could otherwise be read as
            // operators. Inline images are not XObjects and are not measured.
            lexer.InlineImageData(nullptr);
        } else if (op == "Do" && !name.empty() && VqCosObjGetType(xobjects) == CosDict) {
            try {
                // By its bytes: a resource's name may be longer than an atom holds.
                const CosObj xobject =
                    VqCosDictGetByName(xobjects, name.data(), static_cast<ASInt32>(name.size()));
                if (VqCosObjGetType(xobject) == CosStream) {
                    const CosObj dict = VqCosStreamDict(xobject);
                    const CosObj subtype = VqCosDictGet(dict, Atom("Subtype"));
                    const ASAtom kind = VqCosObjGetType(subtype) == CosName ? VqCosNameValue(subtype) : ASAtomNull;
                    if (kind == image) {
                        Note(VqCosObjGetID(xobject), current.data());
                    } else if (kind == form) {
                        const ASUns32 id = VqCosObjGetID(xobject);
                        // The count is above zero while the form is being scanned further up. A
                        // form that draws itself finds 1 here and is not entered again, which ends
                        // the recursion long before the depth limit.
                        if (mOpenForms[id]++ == 0) {
                            // Identity is used when the form has no Matrix or one without exactly
                            // six entries.
                            double matrix[6] = {1, 0, 0, 1, 0, 0};
                            const CosObj m = VqCosDictGet(dict, Atom("Matrix"));
                            if (VqCosObjGetType(m) == CosArray && VqCosArrayLength(m) == 6)
                                for (int i = 0; i < 6; ++i)
                                    matrix[i] = MatrixNumber(VqCosArrayGet(m, i));
                            double inner[6];
                            // The form's own matrix applies first, then the one in force at the
                            // Do. A Matrix scaling by 0.5 under a current scale of 200 makes an
                            // image drawn directly in the form 100 by 100.
                            Multiply(matrix, current.data(), inner);
                            const CosObj own = VqCosDictGet(dict, Atom("Resources"));
                            // A form without a Resources dictionary looks up its names in those of
                            // the content that draws it.
                            ScanContent(xobject, VqCosObjGetType(own) == CosDict ? own : resources, inner,
                                        depth + 1);
                        }
                        --mOpenForms[id];
                    }
                }
            } catch (const CVqException&) {
            }
        }
        // Runs after every operator, known or not, so operands left by one are never taken for
        // those of the next.
        numbers.clear();
        name.clear();
    }
}

}  // namespace optimizer
