// The attachments pane's work on large inputs, one step per process so the
// driver (scripts/bench-attachments.sh) times whole runs beside qpdf and
// pdfdetach and reads their peak memory:
//   generate OUT            a 1,000-page file of 2,000 embedded files and
//                           1,000 FileAttachment annotations (one a page)
//   add IN FILE OUT         embed FILE as Add does (builder, MD5, unique
//                           key) and save the whole document as OUT
//   list IN                 fill the pane's list of IN, print its row count
//   open IN ROW             write row ROW's file into the private folder as
//                           Open does (the desktop's opener is not started)
//   save IN ROW OUT         write row ROW's file to OUT as Save does

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/CoreLibraryBench.h"
#include "core/hft/VqHFTCall.h"
#include "plugins/Shared/AttachmentServices.h"
#include "plugins/V5Attachments/AttachmentsPane.h"

namespace {

using namespace vq::hft;

constexpr int kEmbedded = 2000;
constexpr int kPages = 1000;

std::string Generate()
{
    std::string out = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
    std::vector<std::size_t> offsets;
    auto object = [&](const std::string& body) {
        offsets.push_back(out.size());
        out += std::to_string(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
    };
    // 1 catalog, 2 pages, 3 names, then per page: page, annotation, spec,
    // stream; then per embedded file: spec, stream.
    const int firstPage = 4;
    const int firstEmbedded = firstPage + 4 * kPages;
    std::string kids;
    for (int i = 0; i < kPages; ++i)
        kids += std::to_string(firstPage + 4 * i) + " 0 R ";
    std::string names;
    char key[32];
    for (int i = 0; i < kEmbedded; ++i) {
        std::snprintf(key, sizeof key, "file%05d.txt", i);
        names += std::string("(") + key + ") " + std::to_string(firstEmbedded + 2 * i) + " 0 R ";
    }
    object("<< /Type /Catalog /Pages 2 0 R /Names << /EmbeddedFiles 3 0 R >> >>");
    object("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(kPages) + " >>");
    object("<< /Names [" + names + "] >>");
    auto file = [&](const std::string& name, int streamNumber) {
        object("<< /Type /Filespec /F (" + name + ") /EF << /F " + std::to_string(streamNumber) + " 0 R >> >>");
        const std::string data = "contents of " + name + "\n";
        object("<< /Length " + std::to_string(data.size()) + " /Params << /Size " + std::to_string(data.size()) +
               " /ModDate (D:20240102030405Z) >> >>\nstream\n" + data + "\nendstream");
    };
    for (int i = 0; i < kPages; ++i) {
        const int page = firstPage + 4 * i;
        object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [" + std::to_string(page + 1) +
               " 0 R] >>");
        object("<< /Type /Annot /Subtype /FileAttachment /Rect [72 700 86 718] /Contents (Page " +
               std::to_string(i + 1) + ") /FS " + std::to_string(page + 2) + " 0 R >>");
        file("page" + std::to_string(i + 1) + ".txt", page + 3);
    }
    for (int i = 0; i < kEmbedded; ++i) {
        std::snprintf(key, sizeof key, "file%05d.txt", i);
        file(key, firstEmbedded + 2 * i + 1);
    }
    const std::size_t xref = out.size();
    out += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
    char line[32];
    for (const std::size_t o : offsets) {
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", o);
        out += line;
    }
    out += "trailer\n<< /Size " + std::to_string(offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return out;
}

PDDoc OpenDoc(const std::string& path)
{
    const VqASPathName name = VqASFileSysCreatePathName(nullptr, VqASAtomFromString("Cstring"), path.c_str(), nullptr);
    const PDDoc doc = VqPDDocOpen(name, nullptr, nullptr, 0);
    VqASFileSysReleasePath(nullptr, name);
    return doc;
}

// The file specification of row `row` of the pane's list.
CosObj RowSpec(PDDoc doc, int row)
{
    v5attach::AttachmentsPane pane;
    v5attach::AttachmentGrid grid(doc);
    pane.FillList(doc, grid);
    return row >= 0 && row < static_cast<int>(grid.Rows().size()) ? grid.Rows()[static_cast<std::size_t>(row)].fileSpec
                                                                   : CosObj{};
}

int Run(int argc, char** argv)
{
    const std::string mode = argv[1];
    if (mode == "generate" && argc == 3) {
        std::ofstream(argv[2], std::ios::binary) << Generate();
        return 0;
    }
    if (argc < 3)
        return 2;
    const PDDoc doc = OpenDoc(argv[2]);
    if (mode == "add" && argc == 5) {
        const std::string path = argv[3];
        const std::string name = std::filesystem::path(path).filename().string();
        const CosObj spec = attachsvc::BuildEmbeddedFileSpec(name.c_str(), path.c_str(), doc);
        const CosObj tree = VqPDDocGetNameTree(doc, VqASAtomFromString("EmbeddedFiles"));
        const std::string key = v5attach::UniqueAttachmentKey(tree, name);
        VqPDNameTreePut(tree, VqCosNewString(VqPDDocGetCosDoc(doc), 0, key.data(), static_cast<ASInt32>(key.size())),
                        spec);
        const VqASPathName out = VqASFileSysCreatePathName(nullptr, VqASAtomFromString("Cstring"), argv[4], nullptr);
        VqPDDocSaveWithFlags(doc, kPDSaveFull | kPDSaveCollectGarbage, out, nullptr, nullptr, nullptr);
        VqASFileSysReleasePath(nullptr, out);
    } else if (mode == "list") {
        v5attach::AttachmentsPane pane;
        v5attach::AttachmentGrid grid(doc);
        pane.FillList(doc, grid);
        std::printf("%zu rows\n", grid.Rows().size());
    } else if (mode == "open" && argc == 4) {
        CosObj stream{};
        std::string name;
        std::string path;
        if (!attachsvc::GetEmbeddedFile(RowSpec(doc, std::atoi(argv[3])), &stream, &name) ||
            !attachsvc::ExtractToPrivateFolder(stream, name, path))
            return 1;
        std::printf("%s\n", path.c_str());
    } else if (mode == "save" && argc == 5) {
        CosObj stream{};
        if (!attachsvc::GetEmbeddedFile(RowSpec(doc, std::atoi(argv[3])), &stream, nullptr) ||
            !attachsvc::CosStreamSaveToFile(stream, argv[4]))
            return 1;
    } else {
        return 2;
    }
    VqPDDocClose(doc);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_attachments generate|add|list|open|save ...\n");
        return 2;
    }
    const std::filesystem::path dir = vqbench::StartCoreLibrary("attachments");
    if (dir.empty())
        return 1;
    int result = 2;
    try {
        result = Run(argc, argv);
    } catch (const CVqException& e) {
        std::fprintf(stderr, "the core raised %d\n", static_cast<int>(e.Code()));
        result = 1;
    }
    std::filesystem::remove_all(dir);
    return result;
}
