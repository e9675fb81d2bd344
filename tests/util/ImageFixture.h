#pragma once
// The fixture of the image reader and writer tests over the real core:
// image XObjects read from small files, their decoded bytes, a document
// with one page that shows an image over the whole page, and what poppler
// shows of a saved page.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "Libraries/ZURid/Utilities/pdf/CBPCosDict.h"
#include "Libraries/ZURid/Utilities/pdf/CBPDoc.h"
#include "tests/support/RenderCompare.h"
#include "tests/util/PdfUtilSupport.h"

namespace imagetest {

class ImageFiles : public utiltest::CoreUtil {
protected:
    // An image XObject of a file of its own, with the entries and data given.
    CosObj MakeImage(int width, int height, const std::string& entries, const std::string& data)
    {
        vqtest::PdfBuilder b;
        b.Object(1, "<< /Type /Catalog /Img 2 0 R >>");
        b.Stream(2, "/Type /XObject /Subtype /Image /Width " + std::to_string(width) + " /Height " +
                        std::to_string(height) + " " + entries,
                 data);
        return Entry(Read(b), "Img");
    }
    static std::string Decoded(CosObj stream)
    {
        VqASStm stm = vq::hft::VqCosStreamOpenStm(stream, 2);
        std::string out;
        char block[4096];
        for (ASUns32 got; (got = vq::hft::VqASStmRead(block, 1, sizeof block, stm)) > 0;)
            out.append(block, got);
        vq::hft::VqASStmClose(stm);
        return out;
    }
    // A file of one page of width x height points whose content draws the
    // XObject /Im0 over the whole page; image, when given, is that XObject
    // (a stream of the entries and data), otherwise the page's XObject
    // dictionary is left empty for the test to fill.
    std::string PageFile(const std::string& name, int width, int height, const std::string& imageEntries = "",
                         const std::string& imageData = "")
    {
        vqtest::PdfBuilder b;
        const std::string w = std::to_string(width), h = std::to_string(height);
        b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
        b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
        b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + w + " " + h +
                        "] /Contents 4 0 R /Resources << /XObject << " + (imageEntries.empty() ? "" : "/Im0 5 0 R") +
                        " >> >> >>");
        b.Stream(4, "", w + " 0 0 " + h + " 0 0 cm /Im0 Do");
        if (!imageEntries.empty())
            b.Stream(5, "/Type /XObject /Subtype /Image /Width " + w + " /Height " + h + " " + imageEntries,
                     imageData);
        b.Section("/Root 1 0 R");
        return dir_.write(name, b.Bytes()).string();
    }
    // Puts image as /Im0 of the first page of doc.
    static void ShowOnFirstPage(CBPDoc& doc, CosObj image)
    {
        CosObj resources{};
        ASSERT_TRUE(doc.GetPageResources(0, resources));
        const CosDoc cos = vq::hft::VqPDDocGetCosDoc(doc.GetPDDoc());
        CBPCosDict r(cos, resources);
        CBPCosDict xobjects(cos, r.Get(Atom("XObject"), true));
        xobjects.Put(Atom("Im0"), image);
    }
    static bool QpdfAccepts(const std::string& path)
    {
        return std::system(("qpdf --check '" + path + "' > /dev/null 2>&1").c_str()) == 0;
    }
    // The first page at 72 dots per inch: one pixel per point.
    vqtest::RgbImage Render(const std::string& pdf)
    {
        vqtest::RgbImage image;
        EXPECT_TRUE(vqtest::RenderPage(pdf, 1, 72, (dir_.path() / "page").string(), &image)) << pdf;
        return image;
    }
    // A path in the folder of the files the writers make.
    std::string Out(const std::string& name) const
    {
        std::filesystem::create_directories(dir_.path() / "out");
        return (dir_.path() / "out" / name).string();
    }
    // Files in that folder (temporary files a writer left included).
    int FilesInFolder() const
    {
        int n = 0;
        std::error_code ec;
        for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir_.path() / "out", ec))
            ++n;
        return n;
    }
};

}  // namespace imagetest
