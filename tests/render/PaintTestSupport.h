#pragma once
// A fixture for the paint components: documents assembled with PdfBuilder,
// opened through the core's tables, objects fetched by number.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/render/paint/VqPaintCache.h"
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

    // Per document: what it keeps is keyed by the document's objects.
    std::unique_ptr<vr::PaintCache> cache_ = std::make_unique<vr::PaintCache>();
    CosDoc doc_ = nullptr;
    TempDir dir_{"vqpaint"};
};

}  // namespace vqtest
