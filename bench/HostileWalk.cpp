// Walks one file as a person does after opening it, one process per file, so
// that a script can run damaged and hostile files through it under a bound
// of processor time and watch its memory:
//   open (an empty user password tried, as the program opens files), and
//   when that is refused, open with repair, as the form filler opens files;
//   every page acquired, its words found and its content parsed into
//   elements;
//   every terminal form field given a new value;
//   a full save to a new file, which is opened again and its pages counted;
//   an incremental save over a copy of the input, opened again.
//
//   bench_hostile_walk file.pdf scratch-folder
//
// Prints one line a step; exits 0 when every step ran or refused with an
// error of the core, 3 when the file did not open (the error printed), and
// anything else (a signal, a sanitizer report) is a fault.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/BenchSupport.h"
#include "core/as/CVqLibError.h"
#include "core/hft/VqServices.h"

namespace {

void Step(const char* what, void (*body)(void*), void* data)
{
    try {
        body(data);
        std::printf("%s: done\n", what);
    } catch (const CVqException& e) {
        std::printf("%s: refused 0x%08X\n", what, static_cast<unsigned>(e.Code()));
    }
    CVqLibError::EmptyList();
}

struct Walk {
    PDDoc doc = nullptr;
    std::string path;
    std::filesystem::path scratch;
    bool repaired = false;
};

void Pages(void* data)
{
    PDDoc doc = static_cast<Walk*>(data)->doc;
    PDWordFinder finder = VqPDDocCreateWordFinder(doc, nullptr, nullptr, nullptr, 0, 0, nullptr);
    struct Destroy {
        PDWordFinder f;
        ~Destroy() { VqPDWordFinderDestroy(f); }
    } destroy{finder};
    const ASInt32 count = VqPDDocGetNumPages(doc);
    std::printf("pages: %d\n", count);
    long words = 0, elements = 0;
    for (ASInt32 p = 0; p < count; ++p) {
        try {
            PDWord* list = nullptr;
            ASInt32 n = 0;
            VqPDWordFinderAcquireWordList(finder, p, nullptr, &list, nullptr, &n);
            words += n;
            VqPDWordFinderReleaseWordList(finder, p);
        } catch (const CVqException& e) {
            std::printf("page %d words: refused 0x%08X\n", p + 1, static_cast<unsigned>(e.Code()));
        }
        try {
            PDPage page = VqPDDocAcquirePage(doc, p);
            try {
                PDEContent content = VqPDPageAcquirePDEContent(page, nullptr);
                elements += VqPDEContentGetNumElems(content);
                VqPDPageReleasePDEContent(page, nullptr);
            } catch (const CVqException& e) {
                std::printf("page %d content: refused 0x%08X\n", p + 1, static_cast<unsigned>(e.Code()));
            }
            VqPDPageRelease(page);
        } catch (const CVqException& e) {
            std::printf("page %d: refused 0x%08X\n", p + 1, static_cast<unsigned>(e.Code()));
        }
        CVqLibError::EmptyList();
    }
    std::printf("words %ld, elements %ld\n", words, elements);
}

void Fields(void* data)
{
    PDDoc doc = static_cast<Walk*>(data)->doc;
    if (!VqPDDocHasAcroForm(doc))
        return;
    int filled = 0;
    VqPDDocEnumFields(
        doc, 1, 0,
        [](PDField field, void* count) -> ASBool {
            try {
                CosObj obj{};
                VqPDFieldGetCosObj(&obj, field);
                VqPDFieldSetValue(field, VqCosNewString(VqCosObjGetDoc(obj), 0, "Walked", 6));
                ++*static_cast<int*>(count);
            } catch (const CVqException&) {
            }
            return 1;
        },
        &filled);
    std::printf("fields filled: %d\n", filled);
}

void SaveTo(PDDoc doc, ASUns16 flags, const std::filesystem::path& to)
{
    VqASPathName name = VqASFileSysCreatePathName(nullptr, VqAtom(VqPredefinedAtom::Cstring), to.c_str(), nullptr);
    struct Release {
        VqASPathName name;
        ~Release() { VqASFileSysReleasePath(nullptr, name); }
    } release{name};
    VqPDDocSaveWithFlags(doc, flags, name, nullptr, nullptr, nullptr);
}

// What the core wrote must open as it opened: a full save without repair.
void Reopen(const std::filesystem::path& file, bool repair = false)
{
    struct Close {
        PDDoc doc;
        ~Close()
        {
            try {
                VqPDDocClose(doc);
            } catch (const CVqException&) {
            }
        }
    } again{vqbench::OpenDoc(file.string(), repair ? 1 : 0)};
    std::printf("reopened: %d pages\n", VqPDDocGetNumPages(again.doc));
}

void FullSave(void* data)
{
    auto* w = static_cast<Walk*>(data);
    const auto copy = w->scratch / "full.pdf";
    SaveTo(w->doc, kPDSaveFull, copy);
    std::printf("full save written\n");
    Reopen(copy);
}

void IncrementalSave(void* data)
{
    auto* w = static_cast<Walk*>(data);
    const auto copy = w->scratch / "incremental.pdf";
    std::filesystem::copy_file(w->path, copy, std::filesystem::copy_options::overwrite_existing);
    PDDoc doc = vqbench::OpenDoc(copy.string(), w->repaired ? 1 : 0);
    try {
        VqPDDocSetInfo(doc, "Title", "Walked", 6);
        SaveTo(doc, 0, copy);
        std::printf("incremental save written\n");
    } catch (...) {
        VqPDDocClose(doc);
        throw;
    }
    VqPDDocClose(doc);
    Reopen(copy, w->repaired);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: bench_hostile_walk file.pdf scratch-folder\n");
        return 2;
    }
    Walk w;
    w.path = argv[1];
    w.scratch = argv[2];
    std::filesystem::create_directories(w.scratch);
    setenv("VELTOPDF_CONFIG_DIR", w.scratch.c_str(), 1);
    // Words and fields need the whole core started.
    if (InitializeApp() != 1) {
        std::fprintf(stderr, "the core did not start\n");
        return 2;
    }
    try {
        w.doc = vqbench::OpenDoc(w.path);
    } catch (const CVqException& e) {
        std::printf("open: refused 0x%08X\n", static_cast<unsigned>(e.Code()));
        CVqLibError::EmptyList();
        try {
            w.doc = vqbench::OpenDoc(w.path, 1);
            w.repaired = true;
            std::printf("open with repair: done\n");
        } catch (const CVqException& again) {
            std::printf("open with repair: refused 0x%08X\n", static_cast<unsigned>(again.Code()));
            TerminateApp();
            return 3;
        }
    }
    Step("pages", Pages, &w);
    Step("fields", Fields, &w);
    Step("full save", FullSave, &w);
    try {
        VqPDDocClose(w.doc);
    } catch (const CVqException&) {
    }
    Step("incremental save", IncrementalSave, &w);
    TerminateApp();
    return 0;
}
