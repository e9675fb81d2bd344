#pragma once
// Tests of the page-editing plug-in over the recording host: the plug-in
// started afresh, a document of pages that each show a marker ("Marker 3"
// on page 3) opened through the core's tables as the active document, and
// what outside tools say of the file it saves.

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "core/hft/VqHFTCall.h"
#include "plugins/V5PageEdit/PageCommands.h"
#include "plugins/V5PageEdit/PageCrop.h"
#include "plugins/V5PageEdit/PageEditPlugIn.h"
#include "plugins/V5PageEdit/PageTransfer.h"
#include "plugins/V5PageEdit/SplitCommand.h"
#include "tests/plugins/RecordingHost.h"
#include "tests/plugins/StartedPlugIn.h"
#include "tests/support/CommandOutput.h"
#include "tests/support/PdfBuilder.h"
#include "tests/support/TempDir.h"

namespace plugintest {

struct PageEditProcs {
    static void Reset()
    {
        pageedit::ResetPlugIn();
        pageedit::SetDeleteDialog(nullptr);
        pageedit::SetRotateDialog(nullptr);
        pageedit::SetExtractDialog(nullptr);
        pageedit::SetInsertDialog(nullptr);
        pageedit::SetReplaceDialog(nullptr);
        pageedit::SetSplitDialog(nullptr);
        pageedit::SetCropDialog(nullptr);
        pageedit::SetPaneSelection(nullptr);
        // A stand-in for the pane's window: the tests make no windows.
        pageedit::SetPaneWindowMaker([](void*, const char*) -> void* { return &PaneWindow(); }, nullptr);
    }
    static ASBool Setup(ASInt32 version, const VqPIHandshakeRec* handshake)
    {
        return pageedit::SetupSDK(version, handshake);
    }
    static int& PaneWindow()
    {
        static int window;
        return window;
    }
};

// Pages 612 by 792, page n showing "Marker n" in Helvetica, with the
// rotations given (0 for the rest), the catalog's extra entries, each
// page's extra entries and further objects by number.
class MarkedDoc {
public:
    explicit MarkedDoc(int pages, const std::vector<int>& rotations = {}, const std::string& catalogExtra = "",
                       const std::vector<std::string>& pageExtra = {},
                       const std::vector<std::pair<int, std::string>>& objects = {})
    {
        vqtest::PdfBuilder b;
        std::string kids;
        for (int i = 0; i < pages; ++i)
            kids += std::to_string(10 + 2 * i) + " 0 R ";
        b.Object(1, "<< /Type /Catalog /Pages 2 0 R " + catalogExtra + " >>");
        b.Object(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>");
        b.Object(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
        for (int i = 0; i < pages; ++i) {
            const int rotation = i < static_cast<int>(rotations.size()) ? rotations[i] : 0;
            b.Object(10 + 2 * i, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Rotate " +
                                     std::to_string(rotation) + " /Contents " + std::to_string(11 + 2 * i) +
                                     " 0 R /Resources << /Font << /F1 3 0 R >> >> " +
                                     (i < static_cast<int>(pageExtra.size()) ? pageExtra[i] : std::string()) + " >>");
            b.Stream(11 + 2 * i, "", "BT /F1 24 Tf 72 700 Td (Marker " + std::to_string(i + 1) + ") Tj ET");
        }
        for (const auto& [number, body] : objects)
            b.Object(number, body);
        b.Section("/Root 1 0 R");
        const std::string path = dir.write("marked.pdf", b.Bytes()).string();
        const VqASPathName name =
            vq::hft::VqASFileSysCreatePathName(nullptr, vq::hft::VqASAtomFromString("Cstring"), path.c_str(), nullptr);
        pd = vq::hft::VqPDDocOpen(name, nullptr, nullptr, 0);
        vq::hft::VqASFileSysReleasePath(nullptr, name);
    }
    ~MarkedDoc()
    {
        if (pd)
            vq::hft::VqPDDocClose(pd);
    }
    MarkedDoc(const MarkedDoc&) = delete;
    MarkedDoc& operator=(const MarkedDoc&) = delete;

    // Saves the document whole into a new file of the folder; its path.
    std::string Save(const std::string& file)
    {
        const std::string path = (dir.path() / file).string();
        const VqASPathName name =
            vq::hft::VqASFileSysCreatePathName(nullptr, vq::hft::VqASAtomFromString("Cstring"), path.c_str(), nullptr);
        vq::hft::VqPDDocSaveWithFlags(pd, kPDSaveFull | kPDSaveCollectGarbage, name, nullptr, nullptr, nullptr);
        vq::hft::VqASFileSysReleasePath(nullptr, name);
        return path;
    }
    // The markers of the pages in the document as it stands: page n of the
    // file is object 10 + 2 (n - 1). (A full save renumbers the objects and
    // the program empties the undo history at every save: the tests read
    // the pages before they save.)
    std::vector<int> PageMarkers() const
    {
        std::vector<int> out;
        for (ASInt32 i = 0; i < vq::hft::VqPDDocGetNumPages(pd); ++i) {
            const PDPage page = vq::hft::VqPDDocAcquirePage(pd, i);
            out.push_back((vq::hft::VqCosObjGetID(vq::hft::VqPDPageGetCosObj(page)) - 10) / 2 + 1);
            vq::hft::VqPDPageRelease(page);
        }
        return out;
    }
    std::vector<int> Rotations() const
    {
        std::vector<int> out;
        for (ASInt32 i = 0; i < vq::hft::VqPDDocGetNumPages(pd); ++i) {
            const PDPage page = vq::hft::VqPDDocAcquirePage(pd, i);
            out.push_back(vq::hft::VqPDPageGetRotate(page));
            vq::hft::VqPDPageRelease(page);
        }
        return out;
    }

    PDDoc pd = nullptr;
    vqtest::TempDir dir{"vq-pageedit"};
};

// The markers poppler finds in a file, in page order.
inline std::vector<int> Markers(const std::string& pdf)
{
    const std::string text = vqtest::CommandOutput("pdftotext '" + pdf + "' - 2>&1");
    std::vector<int> out;
    const std::regex marker("Marker (\\d+)");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), marker); it != std::sregex_iterator(); ++it)
        out.push_back(std::stoi((*it)[1]));
    return out;
}

// Whether qpdf --check passes the file without a warning; what it said.
inline bool QpdfChecks(const std::string& pdf, std::string* said)
{
    *said = vqtest::CommandOutput("qpdf --check '" + pdf + "' 2>&1; echo exit $?");
    return said->find("exit 0") != std::string::npos;
}

// The log lines that begin with prefix, in order.
inline std::vector<std::string> LogLines(const std::string& prefix)
{
    std::vector<std::string> out;
    for (const std::string& line : State().log)
        if (line.rfind(prefix, 0) == 0)
            out.push_back(line);
    return out;
}

using PageEditTest = StartedPlugIn<PageEditProcs>;

// A document opened from path with no password; null when it does not open.
inline PDDoc OpenPdf(const std::string& path)
{
    const VqASPathName name =
        vq::hft::VqASFileSysCreatePathName(nullptr, vq::hft::VqASAtomFromString("Cstring"), path.c_str(), nullptr);
    const PDDoc doc = vq::hft::VqPDDocOpen(name, nullptr, nullptr, 0);
    vq::hft::VqASFileSysReleasePath(nullptr, name);
    return doc;
}

// Saved whole to path, unused objects left out.
inline void SavePdf(PDDoc doc, const std::string& path)
{
    const VqASPathName name =
        vq::hft::VqASFileSysCreatePathName(nullptr, vq::hft::VqASAtomFromString("Cstring"), path.c_str(), nullptr);
    vq::hft::VqPDDocSaveWithFlags(doc, kPDSaveFull | kPDSaveCollectGarbage, name, nullptr, nullptr, nullptr);
    vq::hft::VqASFileSysReleasePath(nullptr, name);
}

}  // namespace plugintest
