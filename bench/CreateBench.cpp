// Creating PDF files from other files, whole runs for timing beside outside
// tools (scripts/bench-create.sh):
//
//   bench_create --make-pdfs n pages folder   writes n files of pages pages
//   bench_create --images folder              each folder/*.jpg to its own
//                                             folder/*.jpg.pdf (our image writer)
//   bench_create --office folder              each office file of folder to
//                                             a PDF through the converter
//                                             (LibreOffice), converted ahead
//                                             as Combine Files does
//   bench_create --merge out folder           folder/*.pdf in name order merged
//                                             pairwise into out
//   bench_create --combine out folder         folder/*.pdf and folder/*.jpg in
//                                             name order through Combine Files
//                                             (its dialogs scripted) into
//                                             out/binder.pdf
//
// The converter runs without attaching the source, as the tools beside it do.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/CoreLibraryBench.h"
#include "bench/LargePdfGenerator.h"
#include "platform/convert/VqConvert.h"
#include "plugins/V5CreatePDF/CreateDialog.h"
#include "plugins/V5CreatePDF/CreateFlow.h"
#include "plugins/V5CreatePDF/CreatePDFConverter.h"

namespace {

std::vector<std::string> FilesEndingWith(const std::string& folder, const std::string& ending)
{
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string path = entry.path().string();
        if (path.size() > ending.size() && path.compare(path.size() - ending.size(), ending.size(), ending) == 0)
            files.push_back(path);
    }
    std::sort(files.begin(), files.end());
    return files;
}

int Images(const std::string& folder)
{
    for (const std::string& jpg : FilesEndingWith(folder, ".jpg"))
        v5createpdf::WriteImagesToPdf(jpg, jpg + ".pdf");
    return 0;
}

int Office(const std::string& folder)
{
    // The converter without the core's writers: every file here is an
    // office file. As Combine Files does: all converted ahead, then each
    // taken.
    const std::unique_ptr<vq::convert::Converter> converter = vq::convert::MakeOfficeConverter({});
    std::vector<std::string> files;
    for (const char* ending : {".docx", ".xlsx", ".pptx", ".odt", ".html"})
        for (const std::string& file : FilesEndingWith(folder, ending))
            files.push_back(file);
    std::sort(files.begin(), files.end());
    if (files.empty())
        return 1;
    std::string reason;
    const std::unique_ptr<vq::convert::Printer> printer = converter->CreatePrinter(files.front(), reason);
    if (!printer) {
        std::fprintf(stderr, "%s\n", reason.c_str());
        return 1;
    }
    auto job = [&](const std::string& file) {
        // The kinds number as the jobs do.
        const auto made = printer->GetJob(static_cast<vq::convert::JobKind>(v5createpdf::ConversionKindOf(file)));
        made->GetOutputSettings().SetFixedValue(85);
        made->GetOutputSettings().SetPresetValue(150);
        return made;
    };
    std::vector<std::vector<std::string>> byKind(5);
    for (const std::string& file : files)
        byKind[static_cast<std::size_t>(v5createpdf::ConversionKindOf(file))].push_back(file);
    for (const auto& group : byKind)
        if (!group.empty())
            job(group.front())->ConvertAhead(group);
    int failed = 0;
    for (const std::string& file : files) {
        try {
            job(file)->ConvertFile(file, file + ".pdf");
        } catch (const vq::convert::ConvertError& e) {
            std::fprintf(stderr, "%s: %s\n", file.c_str(), e.what());
            ++failed;
        }
    }
    return failed == 0 ? 0 : 1;
}

int Merge(const std::string& out, const std::string& folder)
{
    const std::vector<std::string> files = FilesEndingWith(folder, ".pdf");
    if (files.size() < 2)
        return 1;
    const auto merger = v5createpdf::MakeCoreMergeProcessor();
    merger->MergeFiles(files[0], files[1], out);
    for (std::size_t i = 2; i < files.size(); ++i)
        merger->MergeFiles(out, files[i], out);
    merger->Finish();
    return 0;
}

// The program's services the flow reaches: its preference section and the
// folder dialog, answered with the output folder.
ASCab gSection = nullptr;
std::string gOutFolder;
ASCab PreferenceSection(const char*) { return gSection; }
char* ChooseFolder(const char*, const char*)
{
    char* copy = static_cast<char*>(vq::hft::VqASMemAlloc(gOutFolder.size() + 1));
    std::memcpy(copy, gOutFolder.c_str(), gOutFolder.size() + 1);
    return copy;
}

class NoProgress : public v5createpdf::CreateProgress {
public:
    void SetRange(int, int) override {}
    int SetPos(int) override { return 0; }
    void SetText(const std::string&) override {}
    bool CheckStop() override { return false; }
};

int Combine(const std::string& out, const std::string& folder)
{
    std::vector<std::string> files = FilesEndingWith(folder, ".pdf");
    for (const std::string& jpg : FilesEndingWith(folder, ".jpg"))
        files.push_back(jpg);
    std::sort(files.begin(), files.end());
    static HFTProc av[700] = {};
    static HFTProc reserved[40] = {};
    av[553] = reinterpret_cast<HFTProc>(&PreferenceSection);
    reserved[13] = reinterpret_cast<HFTProc>(&ChooseFolder);
    HFT base[vq::hft::kCopiedEntryCount] = {};
    for (int i = 0; i < vq::hft::kCopiedEntryCount; ++i)
        base[i] = vq::hft::gTables[i].table;
    base[vq::hft::kAVHFT] = av;
    base[vq::hft::kReservedHFT] = reserved;
    vq::hft::Bind(base);
    gSection = vq::hft::VqASCabNew();
    gOutFolder = out;
    // The files converted for combining stay in the temporary folder: one
    // inside out, removed with it.
    std::filesystem::create_directories(std::filesystem::path(out) / "tmp");
    setenv("TMPDIR", (std::filesystem::path(out) / "tmp").c_str(), 1);
    v5createpdf::SetProgressMaker([] { return std::make_unique<NoProgress>(); });
    v5createpdf::SetCreateDialogRunner([](v5createpdf::CreateDialogModel& model) {
        model.Init();
        model.SelectPlace(1);
        model.OnBrowse();
        return model.OnCreate();
    });
    v5createpdf::CreateOrCombineFiles(true, files);
    return std::filesystem::exists(std::filesystem::path(out) / "binder.pdf") ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    const std::filesystem::path dir = vqbench::StartCoreLibrary("create");
    if (dir.empty())
        return 1;
    int status = 2;
    try {
        if (mode == "--make-pdfs" && argc == 5) {
            const int n = std::atoi(argv[2]);
            const std::string pdf = vqbench::GenerateTextImagePdf(std::atoi(argv[3]));
            for (int i = 0; i < n; ++i) {
                char name[32];
                std::snprintf(name, sizeof name, "/part%03d.pdf", i);
                std::ofstream(std::string(argv[4]) + name, std::ios::binary) << pdf;
            }
            status = 0;
        } else if (mode == "--images" && argc == 3) {
            status = Images(argv[2]);
        } else if (mode == "--office" && argc == 3) {
            status = Office(argv[2]);
        } else if (mode == "--merge" && argc == 4) {
            status = Merge(argv[2], argv[3]);
        } else if (mode == "--combine" && argc == 4) {
            status = Combine(argv[2], argv[3]);
        } else {
            std::fprintf(stderr, "usage: see bench/CreateBench.cpp\n");
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "failed: %s\n", e.what());
        status = 1;
    }
    std::filesystem::remove_all(dir);
    return status;
}
