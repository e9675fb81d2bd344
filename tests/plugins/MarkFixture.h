#pragma once
// Documents for the mark writer's tests: pages written as object bodies,
// opened through the core's tables and held by the marks' document wrapper;
// the content streams of a page; the file saved for the outside readers.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/hft/VqHFTCall.h"
#include "plugins/marks/CBPDoc.h"
#include "tests/plugins/AnnotFixture.h"
#include "tests/plugins/RecordingHost.h"
#include "tests/support/CommandOutput.h"
#include "tests/support/PdfBuilder.h"
#include "tests/support/TempDir.h"

namespace plugintest {

// One page of a marked fixture: its content and further page entries.
struct MarkPage {
    MarkPage(std::string c = "", std::string e = "", std::string box = "0 0 612 792")
        : content(std::move(c)), extra(std::move(e)), mediaBox(std::move(box))
    {
    }
    MarkPage(const char* c) : MarkPage(std::string(c)) {}
    std::string content;
    std::string extra;  // "/Rotate 90", "/Resources << ... >>", ...
    std::string mediaBox;
};

using MarkPages = std::vector<MarkPage>;

// pagesExtra goes into the Pages node (inherited entries); objects 20 and up
// are the caller's further bodies.
class MarkDoc {
public:
    explicit MarkDoc(const MarkPages& pages, const std::string& pagesExtra = "",
                     const std::vector<std::pair<int, std::string>>& objects = {},
                     const std::vector<FixtureStream>& streams = {})
    {
        vqtest::PdfBuilder b;
        std::string kids;
        for (std::size_t i = 0; i < pages.size(); ++i)
            kids += std::to_string(100 + 2 * i) + " 0 R ";
        b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
        b.Object(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " " +
                        pagesExtra + " >>");
        for (std::size_t i = 0; i < pages.size(); ++i) {
            const int n = static_cast<int>(100 + 2 * i);
            // A page whose extra entries name its Contents keeps those.
            const std::string contents = pages[i].extra.find("/Contents") == std::string::npos
                                             ? "/Contents " + std::to_string(n + 1) + " 0 R "
                                             : std::string();
            b.Object(n, "<< /Type /Page /Parent 2 0 R /MediaBox [" + pages[i].mediaBox + "] " + contents +
                            pages[i].extra + " >>");
            b.Stream(n + 1, "", pages[i].content);
        }
        for (const auto& [n, body] : objects)
            b.Object(n, body);
        for (const FixtureStream& f : streams)
            b.Stream(f.number, f.dict, f.data);
        b.Section("/Root 1 0 R");
        const std::string path = dir.write("in.pdf", b.Bytes()).string();
        EXPECT_TRUE(wrapper.OpenFile(path.c_str())) << path;
        pd = wrapper.GetPDDoc();
        cos = pd ? vq::hft::VqPDDocGetCosDoc(pd) : nullptr;
    }

    CosObj PageDict(ASInt32 index) const
    {
        PDPage page = vq::hft::VqPDDocAcquirePage(pd, index);
        const CosObj dict = vq::hft::VqPDPageGetCosObj(page);
        vq::hft::VqPDPageRelease(page);
        return dict;
    }

    // The page's content streams in order, decoded.
    std::vector<std::string> Streams(ASInt32 index) const
    {
        using namespace vq::hft;
        const CosObj contents = VqCosDictGet(PageDict(index), Atom("Contents"));
        std::vector<std::string> out;
        if (VqCosObjGetType(contents) == CosStream)
            out.push_back(StreamData(contents));
        else if (VqCosObjGetType(contents) == CosArray)
            for (ASInt32 i = 0; i < VqCosArrayLength(contents); ++i)
                out.push_back(StreamData(VqCosArrayGet(contents, i)));
        return out;
    }

    // Saved beside the fixture; empty when the save failed.
    std::string Save(const std::string& name = "out.pdf")
    {
        const std::string path = (dir.path() / name).string();
        return wrapper.Save(path.c_str()) ? path : std::string();
    }

    vqtest::TempDir dir{"vq-marks"};
    marks::CBPDoc wrapper;
    PDDoc pd = nullptr;
    CosDoc cos = nullptr;
};

// qpdf --check of a file: empty when clean, else what it said.
inline std::string QpdfProblems(const std::string& path)
{
    const std::string out = vqtest::CommandOutput("qpdf --check '" + path + "' 2>&1; echo \"exit $?\"");
    return out.find("exit 0") != std::string::npos && out.find("WARNING") == std::string::npos ? std::string()
                                                                                                : out;
}

// The text pdftotext finds on page k (from 1).
inline std::string PageText(const std::string& path, int k)
{
    const std::string n = std::to_string(k);
    return vqtest::CommandOutput("pdftotext -q -f " + n + " -l " + n + " -layout '" + path + "' - 2>/dev/null");
}

class MarkTest : public ::testing::Test {
protected:
    void SetUp() override { RecordingHost::Get().Reset(); }
    void TearDown() override { RecordingHost::Get().Release(); }
};

}  // namespace plugintest
