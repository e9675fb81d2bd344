#pragma once
// Fixtures of the PDF-to-Word engine: documents of text pages written in the
// test (fonts F1 to F4 are installed faces, not embedded, every character 500
// units wide but '~', words reaching 0.8 of the size above the baseline and 0.2
// below; Im1 a small JPEG picture when asked), opened through the core's
// tables over the recording host, and a converter over the recording Word
// backend.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/hft/VqHFTCall.h"
#include "plugins/V5PDF2Word/Pdf2WordConverter.h"
#include "tests/plugins/RecordingHost.h"
#include "tests/plugins/RecordingWordBackend.h"
#include "tests/support/PdfBuilder.h"
#include "tests/support/TempDir.h"
#include "tests/util/ImageTestFiles.h"

namespace plugintest {

struct TextPage {
    TextPage(std::string c, std::string box = "0 0 612 792", std::string e = "", std::string r = "")
        : content(std::move(c)), mediaBox(std::move(box)), extra(std::move(e)), resources(std::move(r))
    {
    }
    std::string content;
    std::string mediaBox;
    std::string extra;      // further page entries, such as "/Rotate 90"
    std::string resources;  // further resources, such as "/ColorSpace << ... >>"
};

// The faces behind F1 to F4.
inline const char* const kFixtureFonts[] = {"LiberationSans", "LiberationSerif", "LiberationSans-Bold",
                                            "LiberationSerif-Italic"};

class TextDoc {
public:
    // pages in order; withImage adds Im1 (a 16 x 8 JPEG) and the form Fm1
    // that draws it 40 points square at (300, 300), to every page's
    // resources; the fonts' box is fontBox.
    explicit TextDoc(const std::vector<TextPage>& pages, bool withImage = false,
                     const char* const* fonts = kFixtureFonts, const char* fontBox = "-200 -200 1000 900")
    {
        vqtest::PdfBuilder b;
        const int n = static_cast<int>(pages.size());
        std::string kids;
        for (int i = 0; i < n; ++i)
            kids += std::to_string(100 + 2 * i) + " 0 R ";
        b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
        b.Object(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(n) + " >>");
        // The faces are proportional, as their names say: '~', which no
        // fixture shows, is narrower than the rest.
        std::string widths;
        for (int c = 32; c <= 255; ++c)
            widths += c == '~' ? "250 " : "500 ";
        std::string fontRes;
        for (int f = 0; f < 4; ++f) {
            b.Object(10 + f, std::string("<< /Type /Font /Subtype /TrueType /BaseFont /") + fonts[f] +
                                 " /FirstChar 32 /LastChar 255 /Widths [" + widths +
                                 "] /Encoding /WinAnsiEncoding /FontDescriptor " + std::to_string(30 + f) + " 0 R >>");
            b.Object(30 + f, std::string("<< /Type /FontDescriptor /FontName /") + fonts[f] +
                                 " /Flags 32 /FontBBox [" + fontBox + "] /ItalicAngle 0 /Ascent 800 /Descent -200"
                                 " /CapHeight 700 /StemV 80 >>");
            fontRes += "/F" + std::to_string(f + 1) + " " + std::to_string(10 + f) + " 0 R ";
        }
        std::string xobjects;
        if (withImage) {
            const std::string jpeg = dir_.path().string() + "/im.jpg";
            imagetest::WriteJpeg(jpeg, imagetest::JpegSpec{});
            b.Stream(20,
                     "/Type /XObject /Subtype /Image /Width 16 /Height 8 /ColorSpace /DeviceRGB "
                     "/BitsPerComponent 8 /Filter /DCTDecode",
                     ReadFile(jpeg));
            b.Stream(21, "/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources << /XObject << /Im1 20 0 R >> >>",
                     "q 40 0 0 40 300 300 cm /Im1 Do Q");
            xobjects = " /XObject << /Im1 20 0 R /Fm1 21 0 R >>";
        }
        for (int i = 0; i < n; ++i) {
            b.Object(100 + 2 * i, "<< /Type /Page /Parent 2 0 R /MediaBox [" + pages[i].mediaBox +
                                      "] /Contents " + std::to_string(101 + 2 * i) + " 0 R /Resources << /Font << " +
                                      fontRes + ">>" + xobjects + " " + pages[i].resources + " >> " + pages[i].extra +
                                      " >>");
            b.Stream(101 + 2 * i, "", pages[i].content);
        }
        b.Section("/Root 1 0 R");
        path = dir_.write("source.pdf", b.Bytes()).string();
        const VqASPathName name =
            vq::hft::VqASFileSysCreatePathName(nullptr, vq::hft::VqASAtomFromString("Cstring"), path.c_str(), nullptr);
        pd = vq::hft::VqPDDocOpen(name, nullptr, nullptr, 0);
        vq::hft::VqASFileSysReleasePath(nullptr, name);
    }
    ~TextDoc()
    {
        if (pd)
            vq::hft::VqPDDocClose(pd);
    }
    TextDoc(const TextDoc&) = delete;
    TextDoc& operator=(const TextDoc&) = delete;

    // A path in the document's folder.
    std::string Path(const std::string& name) const { return (dir_.path() / name).string(); }

    static std::string ReadFile(const std::string& file)
    {
        std::ifstream in(file, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    PDDoc pd = nullptr;
    std::string path;

private:
    vqtest::TempDir dir_{"pdf2word"};
};

// One line of text: font, size, baseline position and the string shown.
inline std::string Text(int font, double size, double x, double y, const std::string& text)
{
    char head[96];
    std::snprintf(head, sizeof head, "BT /F%d %g Tf %g %g Td (", font, size, x, y);
    return head + text + ") Tj ET\n";
}

// A test over the recording host, with a converter writing to a recorded
// log; the host's pump is never run.
class Pdf2WordTest : public ::testing::Test {
protected:
    void SetUp() override { RecordingHost::Get().Reset(); }
    void TearDown() override { RecordingHost::Get().Release(); }

    std::unique_ptr<v5pdf2word::CPdf2WordConverter> Converter()
    {
        auto c = std::make_unique<v5pdf2word::CPdf2WordConverter>(std::make_unique<RecordingWordBackend>(word));
        c->SetPump([] {});
        return c;
    }

    // The recorded Word calls that begin with prefix.
    std::vector<std::string> Calls(const std::string& prefix) const
    {
        std::vector<std::string> out;
        for (const std::string& line : word->lines)
            if (line.compare(0, prefix.size(), prefix) == 0)
                out.push_back(line);
        return out;
    }

    // The host's log lines that begin with prefix.
    static std::vector<std::string> HostLines(const std::string& prefix)
    {
        std::vector<std::string> out;
        for (const std::string& line : State().log)
            if (line.compare(0, prefix.size(), prefix) == 0)
                out.push_back(line);
        return out;
    }

    std::shared_ptr<WordLog> word = std::make_shared<WordLog>();
};

}  // namespace plugintest
