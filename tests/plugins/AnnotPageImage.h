#pragma once
// A saved page as a reader shows it with its annotations: our renderer draws
// the page, then each annotation's N appearance on its rectangle. For tests
// that hold our appearances against poppler's drawing of the same file.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "core/hft/VqHFTCall.h"
#include "tests/plugins/AnnotFixture.h"
#include "tests/render/RenderLibrary.h"
#include "tests/support/RenderCompare.h"

namespace plugintest {

// At scale pixels a unit.
inline vqtest::RgbImage DrawPageWithAppearances(const std::string& file, int scale)
{
    using namespace vq::hft;
    auto& r = vqtest::RenderLibrary::Get();
    vqtest::RgbImage image;
    const PDDoc doc = vqtest::OpenPdfFile(file);
    EXPECT_NE(doc, nullptr);
    if (!doc)
        return image;
    const PDPage page = VqPDDocAcquirePage(doc, 0);
    ASFixedRect box{};
    VqPDPageGetCropBox(page, &box);
    const int width = (box.right >> 16) * scale;
    const int height = (box.top >> 16) * scale;

    vqtest::Canvas canvas(width, height);
    const VFRDocument rdoc = r.loadDocument(VqPDDocGetCosDoc(doc));
    const VFRPage rpage = r.loadPageEx(rdoc, page);
    r.renderPage(canvas.cr(), rpage, 0, 0, width, height, 0, 0);
    for (ASInt32 i = 0; i < VqPDPageGetNumAnnots(page); ++i) {
        const CosObj annot = VqPDPageGetAnnot(page, i);
        ASFixedRect rect{};
        VqPDAnnotGetRect(annot, &rect);
        const CosObj normal = VqCosDictGet(VqCosDictGet(annot, Atom("AP")), Atom("N"));
        const VFRForm form = r.loadForm(rdoc, &normal);
        // The appearance's BBox, under its Matrix, starts at the origin and
        // has the rectangle's size.
        const float m[6] = {static_cast<float>(scale), 0, 0, static_cast<float>(-scale),
                            static_cast<float>(rect.left / 65536.0 * scale),
                            static_cast<float>((box.top - rect.bottom) / 65536.0 * scale)};
        r.renderForm(canvas.cr(), form, m);
        r.closeForm(form);
    }
    r.closePage(rpage);
    r.closeDocument(rdoc);
    VqPDPageRelease(page);
    VqPDDocClose(doc);

    image.width = width;
    image.height = height;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::uint32_t p = canvas.Pixel(x, y);
            image.pixels.push_back(static_cast<unsigned char>(p >> 16));
            image.pixels.push_back(static_cast<unsigned char>(p >> 8));
            image.pixels.push_back(static_cast<unsigned char>(p));
        }
    }
    return image;
}

}  // namespace plugintest
