// Files of hostile shapes (loops, huge numbers, damaged streams; kept in
// tests/fixtures/hostile/) through the plug-ins' code that walks a
// document's structure: the split with its repair of links, bookmarks and
// named destinations, and the bookmarks pane's tree. Each file runs in a
// child bounded in processor time and memory; any end but a clean one
// (a crash, a sanitizer's report, a runaway) fails the file by name.

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/hft/CVqException.h"
#include "core/hft/VqHFTCall.h"
#include "plugins/V5PageEdit/SplitEngine.h"
#include "plugins/V5PageEdit/SplitEngineBookmarks.h"
#include "plugins/V5PageEdit/SplitEngineByRange.h"
#include "plugins/V5PageEdit/PageRequests.h"
#include "tests/plugins/BookmarksFixture.h"
#include "tests/plugins/PageEditFixture.h"
#include "tests/support/Bounded.h"
#include "tests/support/TempDir.h"

namespace hostilefilestest {

namespace fs = std::filesystem;
using namespace plugintest;
using namespace pageedit;

// Both hostile tests, the split and the bookmarks pane, take their files from here.
std::vector<fs::path> HostileFiles()
{
    // The variable points the same tests at another folder of files without a rebuild.
    const char* other = std::getenv("VQ_HOSTILE_DIR");
    const fs::path folder = other ? fs::path(other) : fs::path(VQ_TEST_FIXTURES) / "hostile";
    std::vector<fs::path> out;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().extension() == ".pdf")
            out.push_back(entry.path());
    // A directory is listed in no particular order; sorting makes the runs repeat in the same
    // order.
    std::sort(out.begin(), out.end());
    return out;
}

// Opens a copy in the caller's folder, so nothing done to the document can touch the fixture.
// Returns null when the core throws while opening; otherwise the caller has to close the document.
PDDoc OpenCopy(const fs::path& file, const fs::path& folder)
{
    const fs::path copy = folder / "in.pdf";
    fs::copy_file(file, copy, fs::copy_options::overwrite_existing);
    const VqASPathName name = vq::hft::VqASFileSysCreatePathName(nullptr, vq::hft::VqASAtomFromString("Cstring"),
                                                                 copy.c_str(), nullptr);
    PDDoc doc = nullptr;
    // The exception is swallowed here so that the path name below is released whether or not the
    // file opened.
    try {
        doc = vq::hft::VqPDDocOpen(name, nullptr, nullptr, 0);
    } catch (const CVqException&) {
    }
    vq::hft::VqASFileSysReleasePath(nullptr, name);
    return doc;
}

using HostileSplit = PageEditTest;

// Each file is split by all three methods in one child. Only the way the child ends matters:
// neither the output files nor the result of Run is checked.
TEST_F(HostileSplit, EverySplitMethodEndsOnEachFile)
{
    for (const fs::path& file : HostileFiles()) {
        SCOPED_TRACE(file.filename().string());
        // The body returns empty text when it reaches its end, and the test expects the same from
        // RunBounded. The active document and TMPDIR are set inside the child, so they do not
        // carry over to the next file.
        const std::string wrong = vqtest::RunBounded(
            [&]() -> std::string {
                vqtest::TempDir dir{"vq-hostile-split"};
                setenv("TMPDIR", dir.path().c_str(), 1);
                const PDDoc doc = OpenCopy(file, dir.path());
                // Refusing a damaged file is a clean end, so there is nothing more to try.
                if (!doc)
                    return "";
                State().activePDDoc = doc;
                // The methods run one after another on the same open document, each with a folder
                // of its own so that their numbered files do not collide.
                for (const ASInt32 method : {kSplitByPages, kSplitByBookmarks, kSplitByRange}) {
                    const fs::path out = dir.path() / ("out" + std::to_string(method));
                    fs::create_directories(out);
                    // The cab carries the settings of every method at once, so only the operation
                    // and the target folder differ between rounds. The ranges 1-2 and 2-3 overlap
                    // on purpose: page 2 goes into both parts.
                    const ASCab cab = vq::hft::VqASCabNew();
                    vq::hft::VqASCabPutInt(cab, kOLMPSMSplitOperation, method);
                    vq::hft::VqASCabPutInt(cab, kOLMPSMPagesPerFile, 1);
                    pageedit::PutRequestText(cab, kOLMPSMPageRange, "1-2,2-3");
                    vq::hft::VqASCabPutInt(cab, kOLMPSMBookmarkLowerLevel, 1);
                    vq::hft::VqASCabPutInt(cab, kOLMPSMBookmarkUpperLevel, 3);
                    vq::hft::VqASCabPutInt(cab, kOLMPSMOutputFilenameOptions, pageedit::kNameNumber);
                    vq::hft::VqASCabPutInt(cab, kOLMPSMFirstFileNumber, 1);
                    pageedit::PutRequestText(cab, kOLMPSMBaseFileName, "part");
                    pageedit::PutRequestText(cab, kOLMPSMTargetFolderName, out.string());
                    // Turns on the repair of links, bookmarks and named destinations, the code
                    // that follows the document's own references and could run in circles.
                    vq::hft::VqASCabPutBool(cab, kOLMPSMUpdateNavigationalElements, true);
                    std::unique_ptr<pageedit::SplitEngine> engine;
                    if (method == kSplitByRange)
                        engine = std::make_unique<pageedit::SplitEngineByRange>();
                    else if (method == kSplitByBookmarks)
                        engine = std::make_unique<pageedit::SplitEngineBookmarks>();
                    else
                        engine = std::make_unique<pageedit::SplitEngineByPages>();
                    // An exception from the core counts as a clean end too. Catching it here lets
                    // the cab be destroyed and the next method still run.
                    try {
                        if (engine->Init(cab, doc))
                            engine->Run();
                    } catch (const CVqException&) {
                    }
                    vq::hft::VqASCabDestroy(cab);
                }
                vq::hft::VqPDDocClose(doc);
                return "";
            },
            {20000, 1024});
        EXPECT_EQ(wrong, "");
    }
}

}  // namespace hostilefilestest

namespace hostilebookmarkstest {

using namespace bookmarkstest;
using hostilefilestest::HostileFiles;
using hostilefilestest::OpenCopy;

using HostileBookmarks = Bookmarks;

// Every item loaded and expanded, as a user opening each branch in turn.
void ExpandAll(CBookmarkTree& tree, Item first, int depth, int& budget)
{
    // The budget is shared by reference through the whole recursion and drops by one for each
    // item, so a chain of siblings that loops back still ends. The depth limit of 200 does the
    // same for children that lead back to a parent and keeps the stack small.
    for (Item i = first; i && budget > 0; i = tree.GetNextSibling(i), --budget) {
        // Expanding comes before asking for the child, since a branch's items are loaded when it
        // is opened.
        tree.Expand(i, true);
        if (Item child = tree.GetChild(i); child && depth < 200)
            ExpandAll(tree, child, depth + 1, budget);
    }
}

// The services are published and the module is set up once, before the loop; the child for each
// file then only opens, shows and closes its document.
TEST_F(HostileBookmarks, ThePaneFillsAndExpandsEachFile)
{
    ASSERT_EQ(PublishBookmarkServices(), 1);
    ASSERT_EQ(bookmarks::Init(), 1);
    for (const auto& file : HostileFiles()) {
        SCOPED_TRACE(file.filename().string());
        const std::string wrong = vqtest::RunBounded(
            [&]() -> std::string {
                vqtest::TempDir dir{"vq-hostile-bookmarks"};
                const PDDoc doc = OpenCopy(file, dir.path());
                if (!doc)
                    return "";
                State().activePDDoc = doc;
                try {
                    // No tree may come back for a document, and then there is nothing to expand.
                    if (CBookmarkTree* tree = Pane().ShowDocumentTree(State().activeDoc)) {
                        int budget = 100000;
                        ExpandAll(*tree, tree->GetRoot(), 0, budget);
                    }
                    // The tree goes before the document it was built from is closed.
                    Pane().RemoveDocumentTree(State().activeDoc);
                } catch (const CVqException&) {
                }
                vq::hft::VqPDDocClose(doc);
                return "";
            },
            {20000, 1024});
        EXPECT_EQ(wrong, "");
    }
}

}  // namespace hostilebookmarkstest
