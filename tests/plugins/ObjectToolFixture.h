#pragma once
// Tests of the object tool's page objects over the recording host: the
// plug-in started afresh, a one-page file of the test's own opened through
// the core's tables as the active document, saved files read by qpdf and
// poppler.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/hft/VqHFTCall.h"
#include "plugins/V5ObjectTool/ObjectToolPlugIn.h"
#include "plugins/V5ObjectTool/PageObjects.h"
#include "tests/plugins/AnnotFixture.h"
#include "tests/plugins/RecordingHost.h"
#include "tests/plugins/StartedPlugIn.h"
#include "tests/support/CommandOutput.h"
#include "tests/support/PdfBuilder.h"
#include "tests/support/RenderCompare.h"
#include "tests/support/TempDir.h"

namespace plugintest {

struct ObjectToolProcs {
    // The Insert tab has its Tools panel, and the Text panel's elements
    // are modelled.
    static void Reset()
    {
        v5objtool::ResetPlugIn();
        State().panels.insert("AVRibbon:Categories:Insert|AVRibbon:Panel:Tools");
        State().modelledPanels.insert("AVRibbon:Insert:Text");
    }
    static ASBool Setup(ASInt32 version, const VqPIHandshakeRec* handshake)
    {
        return v5objtool::SetupSDK(version, handshake);
    }
};

// Pieces of page content over the resources of ObjectPagePdf.
inline constexpr const char* kRedImage = "q 100 0 0 100 72 500 cm /Im0 Do Q\n";
inline constexpr const char* kBluePath = "0 0 1 rg 300 500 100 80 re f\n";
inline constexpr const char* kHelloLine = "BT /F1 24 Tf 72 700 Td (Hello) Tj ET\n";

// A page 612 by 792 showing content, with resources: F1 Helvetica in
// WinAnsiEncoding, Im0 a red image of 2 by 2 pixels, Fm0 a form drawing
// Im0 in the unit square at (400, 100) scaled 50, Fm1 a form that draws
// itself, Sh0 an axial shading, PS0 a PostScript XObject. With no content
// the page has no Contents at all.
inline std::string ObjectPagePdf(const std::string& content)
{
    vqtest::PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.Object(3, std::string("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] ") +
                    (content.empty() ? "" : "/Contents 4 0 R ") +
                    "/Resources << /Font << /F1 5 0 R >> /XObject << /Im0 6 0 R /Fm0 7 0 R /Fm1 9 0 R /PS0 10 0 R >> "
                    "/Shading << /Sh0 8 0 R >> >> >>");
    b.Stream(4, "", content);
    b.Object(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    b.Stream(6, "/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8",
             std::string("\xff\0\0\xff\0\0\xff\0\0\xff\0\0", 12));
    b.Stream(7, "/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources << /XObject << /Im0 6 0 R >> >>",
             "q 50 0 0 50 400 100 cm /Im0 Do Q");
    b.Object(8, "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 612 0] /Function << /FunctionType 2 "
                "/Domain [0 1] /C0 [1 1 0] /C1 [0 1 1] /N 1 >> >>");
    b.Stream(9, "/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources << /XObject << /Fm1 9 0 R >> >>",
             "/Fm1 Do");
    b.Stream(10, "/Type /XObject /Subtype /PS", "0 0 moveto");
    b.Section("/Root 1 0 R");
    return b.Bytes();
}

// A page 612 by 792 showing content in one font, F1, of the dictionary
// font.
inline std::string OneFontPagePdf(const std::string& content, const std::string& font)
{
    vqtest::PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
                "/Resources << /Font << /F1 5 0 R >> >> >>");
    b.Stream(4, "", content);
    b.Object(5, font);
    b.Section("/Root 1 0 R");
    return b.Bytes();
}

// One test's document: written to a folder of its own, opened as the
// active document and the view's, its first page the view's page.
class ObjectToolDoc {
public:
    explicit ObjectToolDoc(const std::string& bytes, const std::string& name = "page.pdf")
    {
        path_ = dir.write(name, bytes).string();
        pd = Open(path_);
        if (!pd)
            return;
        State().activePDDoc = pd;
        State().viewPDDoc = pd;
    }
    ~ObjectToolDoc()
    {
        // The list and the host's undo list go before the document they name.
        v5objtool::ReleasePageObjectList();
        FreeUndoGroups();
        State().activePDDoc = nullptr;
        State().viewPDDoc = nullptr;
        if (pd)
            vq::hft::VqPDDocClose(pd);
    }
    ObjectToolDoc(const ObjectToolDoc&) = delete;
    ObjectToolDoc& operator=(const ObjectToolDoc&) = delete;

    const std::string& Path() const { return path_; }
    bool Build() { return v5objtool::BuildPageObjectList(State().activeDoc, 0); }
    std::vector<std::unique_ptr<v5objtool::CVqPageObject>>& Entries() { return v5objtool::PageObjects().entries; }
    // The first entry of a kind; null when none.
    v5objtool::CVqPageObject* First(ASInt32 kind)
    {
        for (auto& e : Entries())
            if (e->kind == kind)
                return e.get();
        return nullptr;
    }
    CosObj PageKey(const char* key)
    {
        const PDPage page = vq::hft::VqPDDocAcquirePage(pd, 0);
        const CosObj value = vq::hft::VqCosDictGet(vq::hft::VqPDPageGetCosObj(page), Atom(key));
        vq::hft::VqPDPageRelease(page);
        return value;
    }

    // Saves the document whole into a new file of the folder; its path.
    std::string Save(const std::string& file)
    {
        const std::string path = (dir.path() / file).string();
        const VqASPathName name =
            vq::hft::VqASFileSysCreatePathName(nullptr, Atom("Cstring"), path.c_str(), nullptr);
        vq::hft::VqPDDocSaveWithFlags(pd, kPDSaveFull, name, nullptr, nullptr, nullptr);
        vq::hft::VqASFileSysReleasePath(nullptr, name);
        return path;
    }
    // A file of the folder holding bytes; its path.
    std::string Write(const std::string& file, const std::string& bytes) { return dir.write(file, bytes).string(); }

    static PDDoc Open(const std::string& path)
    {
        const VqASPathName name =
            vq::hft::VqASFileSysCreatePathName(nullptr, Atom("Cstring"), path.c_str(), nullptr);
        const PDDoc doc = vq::hft::VqPDDocOpen(name, nullptr, nullptr, 0);
        vq::hft::VqASFileSysReleasePath(nullptr, name);
        return doc;
    }

    // Pixels of page 1 of a and b (at 72 dpi) that differ.
    int DifferingPixels(const std::string& a, const std::string& b)
    {
        vqtest::RgbImage ia, ib;
        if (!vqtest::RenderPage(a, 1, 72, (dir.path() / "a").string(), &ia) ||
            !vqtest::RenderPage(b, 1, 72, (dir.path() / "b").string(), &ib))
            return -1;
        return vqtest::DifferingPixels(ia, ib);
    }
    static bool QpdfChecks(const std::string& pdf, std::string* said)
    {
        *said = vqtest::CommandOutput("qpdf --check '" + pdf + "' 2>&1; echo exit $?");
        return said->find("exit 0") != std::string::npos;
    }

    PDDoc pd = nullptr;
    vqtest::TempDir dir{"vq-objects"};

private:
    std::string path_;
};

using ObjectToolTest = StartedPlugIn<ObjectToolProcs>;

}  // namespace plugintest
