// What a closed document gives back: fifteen documents opened as tabs, each
// drawn, then closed one by one, leave the program's heap where it stood
// before them (its page cache, drawn pages, thumbnails and fonts go with
// each document).

#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's own statistics (its headers are not installed).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
extern "C" void __sanitizer_print_memory_profile(std::size_t top_percent, std::size_t max_number_of_contexts);
#endif

#include "host/app/CVqAVDoc.h"
#include "host/app/CVqAVDocTemplate.h"
#include "tests/gui/ProgramSupport.h"

namespace {

namespace fs = std::filesystem;
using guitest::ProgramRun;
using ProgramMemory = guitest::ProgramFixture;

// Bytes the program holds on its heap now.
std::size_t HeapInUse()
{
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
#endif
}

// With VQ_HEAP_PROFILE set, the largest holders of the heap by where they
// were made: how a fault of this test is found.
void ProfileHeap()
{
#if defined(__SANITIZE_ADDRESS__)
    if (std::getenv("VQ_HEAP_PROFILE"))
        __sanitizer_print_memory_profile(90, 40);
#endif
}

// Every plug-in that was built, so the panes that fill themselves for a
// document (thumbnails, bookmarks, comments) take part.
void InstallPlugIns(const fs::path& to)
{
    for (const auto& entry : fs::directory_iterator(fs::path(VQ_TEST_BIN_DIR) / "plug_ins"))
        if (entry.path().extension() == ".vpp")
            fs::copy_file(entry.path(), to / entry.path().filename(), fs::copy_options::overwrite_existing);
}

CVqAVDoc* OpenDrawn(ProgramRun& run, const fs::path& path)
{
    CVqAVDoc* doc = run.app.DocTemplate().OpenDocumentFile(path.string());
    guitest::Settle();
    return doc;
}

TEST_F(ProgramMemory, ClosedDocumentsGiveBackWhatTheyHeld)
{
    InstallPlugIns(dir.path() / "plug_ins");
    // Files of their own, with text in embedded and standard fonts, so the
    // font layer and the page cache hold something for each.
    const std::vector<fs::path> kinds = {VQ_SAMPLE_PDF, fs::path(VQ_TEST_FIXTURES) / "fonts/simple-fonts.pdf",
                                         fs::path(VQ_TEST_FIXTURES) / "fonts/cid-truetype.pdf"};
    std::vector<fs::path> files;
    for (std::size_t i = 0; i < 17; ++i) {
        files.push_back(dir.path() / ("doc-" + std::to_string(i) + ".pdf"));
        fs::copy_file(kinds[i % kinds.size()], files.back());
    }
    ProgramRun run(dir.path(), {files[0]});
    ASSERT_TRUE(run.started);
    // One document opened and closed first, so what the program makes once
    // (fonts of the frame, the panes' windows) is there before counting.
    CVqAVDoc* warm = OpenDrawn(run, files[1]);
    ASSERT_NE(warm, nullptr);
    run.app.DocTemplate().CloseDocument(*warm);
    guitest::Settle();
    const std::size_t before = HeapInUse();

    std::vector<CVqAVDoc*> opened;
    for (std::size_t i = 2; i < files.size(); ++i) {
        CVqAVDoc* doc = OpenDrawn(run, files[i]);
        ASSERT_NE(doc, nullptr) << files[i];
        opened.push_back(doc);
    }
    const std::size_t open = HeapInUse();
    for (CVqAVDoc* doc : opened) {
        run.app.DocTemplate().CloseDocument(*doc);
        guitest::Settle();
    }
    guitest::Settle();
    const std::size_t after = HeapInUse();
    ProfileHeap();
    std::printf("heap before %zu, open %zu, after %zu\n", before, open, after);
    EXPECT_LT(after, before + (3u << 20)) << "kept " << (after - before) << " bytes of " << (open - before);
}

}  // namespace
