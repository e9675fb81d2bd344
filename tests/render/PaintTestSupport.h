#pragma once
// A fixture for the paint components: documents assembled with PdfBuilder,
// opened through the core's tables, objects fetched by number.

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include <memory>
#include <string>

#include "render/paint/VqPaintCache.h"
#include "tests/core/hft/CoreLibrary.h"
#include "tests/support/PdfBuilder.h"
#include "tests/support/TempDir.h"

namespace vqtest {

class PaintTest : public CoreTablesTest {
protected:
    void TearDown() override
    {
        if (doc_)
            vq::hft::VqCosDocClose(doc_);
    }

    // A builder holding the catalog and an empty page tree as objects 1 and 2.
    static PdfBuilder Builder()
    {
        PdfBuilder b;
        b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
        b.Object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
        return b;
    }

    // Opens what `b` holds (closing the document opened before).
    void Open(PdfBuilder& b)
    {
        if (doc_)
            vq::hft::VqCosDocClose(doc_);
        doc_ = nullptr;
        cache_ = std::make_unique<vr::PaintCache>();
        b.Section("/Root 1 0 R");
        const std::string path = dir_.write("paint.pdf", b.Bytes()).string();
        VqASPathName name = vq::hft::VqASFileSysCreatePathName(nullptr, vq::hft::VqASAtomFromString("Cstring"),
                                                                path.c_str(), nullptr);
        CosDocOpenParamsRec params{sizeof(CosDocOpenParamsRec), 0, nullptr, name, nullptr, 0};
        try {
            doc_ = vq::hft::VqCosDocOpenWithParams(&params);
        } catch (const CVqException&) {
        }
        vq::hft::VqASFileSysReleasePath(nullptr, name);
        ASSERT_NE(doc_, nullptr);
    }

    CosObj Obj(int number) { return vq::hft::VqCosDocGetObjByID(doc_, static_cast<ASUns32>(number)); }

    // Object `number` of a fresh document: a stream of `entries` and `data`
    // when `stream`, else the object `entries`; then the document opened.
    void OpenWith(int number, const std::string& entries, const std::string& data, bool stream)
    {
        PdfBuilder b = Builder();
        if (stream)
            b.Stream(number, entries, data);
        else
            b.Object(number, entries);
        Open(b);
    }

    // 0xAARRGGBB (premultiplied) at (x, y) of a 100 x 100 transparent surface
    // painted with `pattern`.
    static std::uint32_t PaintedPixel(cairo_pattern_t* pattern, int x, int y)
    {
        cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 100, 100);
        cairo_t* cr = cairo_create(s);
        cairo_set_source(cr, pattern);
        cairo_paint(cr);
        cairo_destroy(cr);
        cairo_surface_flush(s);
        std::uint32_t v;
        std::memcpy(&v, cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s) + 4 * x, 4);
        cairo_surface_destroy(s);
        return v;
    }

    // Per document: what it keeps is keyed by the document's objects.
    std::unique_ptr<vr::PaintCache> cache_ = std::make_unique<vr::PaintCache>();
    CosDoc doc_ = nullptr;
    TempDir dir_{"vqpaint"};
};

}  // namespace vqtest
