// What a closed document gives back: fifteen documents opened as tabs, each
// drawn, then closed one by one, leave the program's heap where it stood
// before them (its page cache, drawn pages, thumbnails and fonts go with
// each document).

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/app/CVqAVAppFrame.h"
#include "host/app/CVqAVDoc.h"
#include "host/app/CVqAVDocTemplate.h"
#include "tests/gui/ProgramSupport.h"
#include "tests/support/HeapInUse.h"

namespace {

namespace fs = std::filesystem;
using guitest::ProgramRun;
using ProgramMemory = guitest::ProgramFixture;
using vqtest::HeapInUse;
using vqtest::ProfileHeap;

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

// Seventeen files of their own, of three kinds, with text in embedded and
// standard fonts, so the font layer and the page cache hold something for
// each.
std::vector<fs::path> MakeFiles(const fs::path& in)
{
    const std::vector<fs::path> kinds = {VQ_SAMPLE_PDF, fs::path(VQ_TEST_FIXTURES) / "fonts/simple-fonts.pdf",
                                         fs::path(VQ_TEST_FIXTURES) / "fonts/cid-truetype.pdf"};
    std::vector<fs::path> files;
    for (std::size_t i = 0; i < 17; ++i) {
        files.push_back(in / ("doc-" + std::to_string(i) + ".pdf"));
        fs::copy_file(kinds[i % kinds.size()], files.back());
    }
    return files;
}

TEST_F(ProgramMemory, ClosedDocumentsGiveBackWhatTheyHeld)
{
    InstallPlugIns(dir.path() / "plug_ins");
    const std::vector<fs::path> files = MakeFiles(dir.path());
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

// As a person works: each file handed over by a later start of the
// program, each closed from the application menu. A round of fifteen ends
// where the round before it ended: nothing is kept a round (the fonts
// drawn included, which cairo would keep for reuse).
TEST_F(ProgramMemory, FilesHandedOverAndClosedFromTheMenuKeepNothingARound)
{
    InstallPlugIns(dir.path() / "plug_ins");
    const std::vector<fs::path> files = MakeFiles(dir.path());
    ProgramRun run(dir.path(), {files[0]});
    ASSERT_TRUE(run.started);
    auto round = [&] {
        for (std::size_t i = 2; i < files.size(); ++i) {
            run.app.RunForwardedCommandLine("VeltoPDF " + files[i].string());
            guitest::Settle();
        }
        EXPECT_EQ(run.app.Documents().size(), files.size() - 1);
        for (std::size_t i = 2; i < files.size(); ++i)
            run.Send(CVqAVAppFrame::kCmdFileClose);
        guitest::Settle();
        EXPECT_EQ(run.app.Documents().size(), 1u);
        return HeapInUse();
    };
    // A first file handed over and closed, so what the program makes once
    // is there before counting.
    run.app.RunForwardedCommandLine("VeltoPDF " + files[1].string());
    guitest::Settle();
    run.Send(CVqAVAppFrame::kCmdFileClose);
    guitest::Settle();
    const std::size_t before = HeapInUse();
    const std::size_t first = round();
    ProfileHeap();
    const std::size_t second = round();
    ProfileHeap();
    std::printf("heap before %zu, after a round %zu, after two %zu\n", before, first, second);
    EXPECT_LT(first, before + (3u << 20)) << "the first round kept " << (first - before) << " bytes";
    EXPECT_LT(second, first + (3u << 19)) << "the second round kept " << (second - first) << " bytes";
}

}  // namespace
