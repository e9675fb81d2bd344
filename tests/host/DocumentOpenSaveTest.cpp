// Viewer documents over real files: opening with password prompts, the
// frames and notifications of opening and closing, the ways Save goes, Save
// As and its failure, and the temporary documents of core documents that
// have no file.

#include <fstream>
#include <iterator>
#include <optional>

#include "host/app/VqAVSys.h"
#include "host/viewer/CVqAVPageView.h"
#include "tests/host/DocumentSupport.h"
#include "tests/support/RaisedCode.h"

namespace {

namespace fs = std::filesystem;
using hosttest::DocumentTest;

const std::string kUnableToOpen = "Velto PDF Professional is unable to open this file.";

std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

using DocumentOpenSave = DocumentTest;

TEST_F(DocumentOpenSave, FilesOpenAsTabsAndCloseInOrder)
{
    const fs::path a = Copy("security/plain.pdf", "a.pdf");
    const fs::path b = Copy("security/plain.pdf", "b.pdf");
    CVqAVDoc* docA = Open(a);
    CVqAVDoc* docB = Open(b);
    ASSERT_TRUE(docA && docB);
    EXPECT_EQ(docA->GetTitle(), "a.pdf");
    EXPECT_EQ(ui.frames, (std::vector<CVqAVDoc*>{docA, docB}));
    EXPECT_NE(docA->GetPageView(), nullptr);
    EXPECT_EQ(vq::hft::VqAVAppGetActiveDoc(), docB->Handle());
    // The frame is active before the application hears of the opening, so
    // 1003 comes first.
    EXPECT_EQ(events, (std::vector<std::string>{"1003 a.pdf", "1006 a.pdf", "1005 a.pdf", "1007 a.pdf",
                                                "1003 b.pdf", "1006 b.pdf", "1005 b.pdf"}));
    EXPECT_EQ(ui.captions.back(), "Velto PDF Professional - b.pdf");

    // The same file again brings its document forward; it is announced as
    // opened again, but listed once.
    events.clear();
    EXPECT_EQ(Open(a), docA);
    EXPECT_EQ(app.Documents().size(), 2u);
    EXPECT_EQ(events, (std::vector<std::string>{"1007 b.pdf", "1003 a.pdf", "1006 a.pdf", "1005 a.pdf"}));

    events.clear();
    const PDDoc pdA = docA->GetPDDoc();
    app.DocTemplate().CloseAllDocuments();
    EXPECT_EQ(events, (std::vector<std::string>{"1008 a.pdf", "1007 a.pdf", "1003 b.pdf", "1006 b.pdf",
                                                "1009 a.pdf", "1008 b.pdf", "1007 b.pdf", "1009 b.pdf"}));
    EXPECT_TRUE(app.Documents().empty());
    EXPECT_EQ(vq::hft::VqAVAppGetActiveDoc(), nullptr);
    // The core documents went with them.
    EXPECT_NE(vqtest::RaisedCode([&] { vq::hft::VqPDDocGetNumPages(pdA); }), 0);
    EXPECT_TRUE(ui.alerts.empty());
}

TEST_F(DocumentOpenSave, PasswordPromptsOwnerFirstThenUserAtMostFourTimes)
{
    const std::optional<std::string> none;
    struct Case {
        const char* name;
        std::vector<std::optional<std::string>> answers;
        bool opens;
        std::size_t prompts;
        bool ownerAccess;
        std::size_t wrongNotes;  // "incorrect" notes before the prompt comes again
    };
    const Case cases[] = {
        {"the owner password at the first request", {"owner"}, true, 1, true, 0},
        {"the user password at the second request", {"wrong", "user"}, true, 2, false, 1},
        {"an answer far longer than any buffer counts as wrong", {std::string(5000, 'x'), "user"}, true, 2, false, 1},
        {"four wrong answers", {"a", "b", "c", "d", "owner"}, false, 4, false, 3},
        {"cancel", {none, "owner"}, false, 1, false, 0},
    };
    const std::string wrong = "The password is incorrect. Please try again.";
    const fs::path secured = Copy("security/r3-rc4-128.pdf", "secured.pdf");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui.passwords = c.answers;
        ui.promptModes.clear();
        ui.alerts.clear();
        CVqAVDoc* doc = Open(secured);
        EXPECT_EQ(doc != nullptr, c.opens);
        EXPECT_EQ(ui.promptModes, std::vector<ASInt16>(c.prompts, 1));
        std::vector<std::string> alerts(c.wrongNotes, wrong);
        if (doc) {
            EXPECT_EQ(ui.alerts, alerts);
            EXPECT_EQ((vq::hft::VqPDDocGetPermissions(doc->GetPDDoc()) & 2) != 0, c.ownerAccess);
            app.DocTemplate().CloseDocument(*doc);
        } else {
            alerts.push_back(kUnableToOpen + "\n\nThis document requires authentication (e.g. a password).");
            EXPECT_EQ(ui.alerts, alerts);
            EXPECT_TRUE(ui.frames.empty());
        }
    }
}

// A file whose user password is empty opens without a prompt, also when
// its encryption dictionary says what other writers say: P as an unsigned
// number, a Length its revision overrules, or none.
TEST_F(DocumentOpenSave, AnEmptyUserPasswordOpensWithoutAPrompt)
{
    for (const char* name : {"r2-rc4-40-empty-user.pdf", "r4-aes-128-empty-user.pdf", "odd-r2-positive-p.pdf",
                             "odd-r2-length-128.pdf", "odd-r3-length-1024.pdf", "odd-r4-length-40.pdf",
                             "odd-r4-no-length.pdf", "odd-r4-filter-length-bits.pdf", "odd-r3-positive-p.pdf",
                             "odd-r4-positive-p.pdf", "odd-r3-p-beyond-32-bits.pdf"}) {
        SCOPED_TRACE(name);
        ui.passwords = {std::optional<std::string>("owner")};
        ui.promptModes.clear();
        ui.alerts.clear();
        CVqAVDoc* doc = Open(Copy(std::string("security/") + name, name));
        ASSERT_NE(doc, nullptr);
        EXPECT_TRUE(ui.promptModes.empty());
        EXPECT_TRUE(ui.alerts.empty());
        EXPECT_EQ(vq::hft::VqPDDocGetNumPages(doc->GetPDDoc()), 1);
        app.DocTemplate().CloseDocument(*doc);
    }
}

TEST_F(DocumentOpenSave, AFileThatIsNotAPdfGivesOneMessage)
{
    const fs::path text = Write("notes.pdf", "These are notes, not a PDF file.\n");
    EXPECT_EQ(Open(text), nullptr);
    ASSERT_EQ(ui.alerts.size(), 1u);
    EXPECT_EQ(ui.alerts[0].rfind(kUnableToOpen + "\n\n", 0), 0u) << ui.alerts[0];
    EXPECT_GT(ui.alerts[0].size(), kUnableToOpen.size() + 2) << "the core's reason follows";
    EXPECT_TRUE(ui.frames.empty());
    EXPECT_TRUE(events.empty());
}

// A file the core opens but whose pages cannot be read would stand as an
// empty window: it is refused with the core's reason instead.
TEST_F(DocumentOpenSave, AFileWithoutReadablePagesIsRefusedWithItsReason)
{
    struct Case {
        const char* name;
        std::string root;   // object 1, the catalog
        std::string pages;  // object 2
        const char* reason;
    };
    const Case cases[] = {
        {"no catalog", "<< /Type /Pages /Kids [] /Count 0 >>", "<< /Type /Pages /Kids [] /Count 0 >>",
         "The base pages object is missing or invalid."},
        {"catalog without Pages", "<< /Type /Catalog >>", "null", "This file cannot be opened because it has no pages."},
        {"empty page tree", "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>",
         "This file cannot be opened because it has no pages."},
        {"negative Count", "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count -1 >>",
         "The base pages object is missing or invalid."},
        {"Count past the objects", "<< /Type /Catalog /Pages 2 0 R >>",
         "<< /Type /Pages /Kids [3 0 R] /Count 2147483647 >>", "The base pages object is missing or invalid."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vqtest::PdfBuilder b;
        // The first case names a catalog that is not there.
        b.Object(c.root.find("/Catalog") == std::string::npos ? 9 : 1, c.root);
        b.Object(2, c.pages);
        b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>");
        b.Section("/Root 1 0 R");
        ui.alerts.clear();
        events.clear();
        EXPECT_EQ(Open(Write("pageless.pdf", b.Bytes())), nullptr);
        ASSERT_EQ(ui.alerts.size(), 1u);
        EXPECT_EQ(ui.alerts[0], kUnableToOpen + "\n\n" + c.reason);
        EXPECT_TRUE(ui.frames.empty());
        EXPECT_TRUE(app.Documents().empty());
        EXPECT_TRUE(events.empty());
    }
}

// A viewer's update (a cross-reference stream) over classic tables opens
// with every page; where its Prev leads nowhere, the refusal names the
// section that could not be read, not a page tree the file has.
TEST_F(DocumentOpenSave, AStreamUpdateOverClassicTablesOpensAndABrokenOneIsRefusedForItsSection)
{
    vqtest::PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>");
    b.Section("/Root 1 0 R");
    b.Object(4, "<< /Title (filled) >>").StreamSection(5, "/Root 1 0 R /Info 4 0 R");
    const std::string file = b.Bytes();
    CVqAVDoc* doc = Open(Write("filled.pdf", file));
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(vq::hft::VqPDDocGetNumPages(doc->GetPDDoc()), 1);
    EXPECT_TRUE(ui.alerts.empty());

    std::string broken = file;
    const std::size_t prev = broken.rfind("/Prev ") + 6;
    broken.replace(prev, broken.find_first_not_of("0123456789", prev) - prev, "40");
    EXPECT_EQ(Open(Write("broken.pdf", broken)), nullptr);
    ASSERT_EQ(ui.alerts.size(), 1u);
    EXPECT_EQ(ui.alerts[0], kUnableToOpen +
                                "\n\nThe file's cross-reference sections could not be read: the one at offset 40 is "
                                "missing or damaged.");
}

TEST_F(DocumentOpenSave, SaveGoesIncrementalFullOrSaveAsByTheDocumentsState)
{
    using namespace vq::hft;
    const fs::path plain = Copy("security/plain.pdf", "plain.pdf");
    const std::string before = ReadAll(plain);
    CVqAVDoc* doc = Open(plain);
    ASSERT_NE(doc, nullptr);

    // Unchanged: Save is not offered.
    EXPECT_FALSE(doc->CanSave());

    // An edit: appended to the file, the old bytes untouched.
    const CosObj info = VqCosDocGetInfoDict(VqPDDocGetCosDoc(doc->GetPDDoc()));
    VqCosDictPut(info, VqASAtomFromString("Title"),
                 VqCosNewString(VqPDDocGetCosDoc(doc->GetPDDoc()), 0, "Edited", 6));
    ASSERT_TRUE(doc->IsModified());
    EXPECT_TRUE(doc->CanSave());
    EXPECT_TRUE(doc->OnFileSave());
    const std::string incremental = ReadAll(plain);
    EXPECT_GT(incremental.size(), before.size());
    EXPECT_EQ(incremental.compare(0, before.size(), before), 0);
    EXPECT_FALSE(doc->CanSave());

    // Changed security: the whole file is written again, under its own path.
    const fs::path secured = Copy("security/r3-rc4-128.pdf", "secured.pdf");
    ui.passwords = {"owner"};
    CVqAVDoc* sdoc = Open(secured);
    ASSERT_NE(sdoc, nullptr);
    const std::string securedBefore = ReadAll(secured);
    ASSERT_TRUE(VqPDDocSetNewCryptHandler(sdoc->GetPDDoc(), ASAtomNull));
    EXPECT_TRUE(sdoc->OnFileSave());
    const std::string full = ReadAll(secured);
    EXPECT_NE(full.compare(0, std::min(full.size(), securedBefore.size()), securedBefore), 0);
    EXPECT_EQ(full.find("/Encrypt"), std::string::npos);
    EXPECT_EQ(sdoc->GetPathName(), secured.string());
    EXPECT_TRUE(ui.suggestedSavePaths.empty()) << "no Save As for a document with a file";
    EXPECT_TRUE(ui.alerts.empty());
}

TEST_F(DocumentOpenSave, ACoreDocumentWithAFileOpensOnItsOwnPath)
{
    using namespace vq::hft;
    const fs::path file = Copy("security/plain.pdf", "own.pdf");
    VqASPathName path = VqASFileSysCreatePathName(nullptr, VqASAtomFromString("Cstring"), file.c_str(), nullptr);
    PDDoc pd = VqPDDocOpen(path, nullptr, nullptr, 0);
    VqASFileSysReleasePath(nullptr, path);
    const AVDoc handle = VqAVDocOpenFromPDDoc(pd, nullptr);
    CVqAVDoc* doc = app.DocTemplate().Find(handle);
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->GetPDDoc(), pd);
    // Not temporary, and it keeps its file: Save saves there.
    EXPECT_FALSE(doc->IsTemporary());
    EXPECT_EQ(doc->GetPathName(), file.string());
    EXPECT_FALSE(doc->IsModified());
    // Asked again, the document that shows it answers.
    EXPECT_EQ(VqAVDocOpenFromPDDoc(pd, nullptr), handle);
    EXPECT_EQ(app.DocTemplate().Count(), 1u);
}

TEST_F(DocumentOpenSave, ACoreDocumentWithoutAFileBecomesATemporaryUntitledDocument)
{
    using namespace vq::hft;
    // Another run's leftovers in the private folder keep their numbers.
    const std::string folder = AVSysUntitledTempFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
    for (const char* name : {"Untitled1.pdf", "Untitled2.pdf"})
        std::ofstream(folder + name) << "left behind";

    // A core document made in memory, with a page copied from a file.
    CVqAVDoc* source = Open(Copy("security/plain.pdf", "source.pdf"));
    ASSERT_NE(source, nullptr);
    PDDoc made = VqPDDocCreate();
    VqPDDocInsertPages(made, -2, source->GetPDDoc(), 0, 1, 0, nullptr, nullptr, nullptr, nullptr);
    AVDoc handle = VqAVDocOpenFromPDDoc(made, nullptr);
    CVqAVDoc* doc = app.DocTemplate().Find(handle);
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->GetPDDoc(), made);
    EXPECT_EQ(VqAVDocFromPDDoc(made), handle);
    EXPECT_EQ(doc->GetTitle(), "Untitled3.pdf");
    EXPECT_TRUE(doc->IsTemporary());
    EXPECT_TRUE(doc->IsModified());
    EXPECT_TRUE(doc->GetPathName().empty());
    EXPECT_TRUE(fs::exists(folder + "Untitled3.pdf"));

    // Save asks for a path; a failing one is reported as a failure and the
    // document keeps what it had.
    ui.savePath = (dir.path() / "no such folder/kept.pdf").string();
    EXPECT_FALSE(doc->OnFileSave());
    EXPECT_EQ(ui.suggestedSavePaths, (std::vector<std::string>{"Untitled3.pdf"}));
    EXPECT_EQ(ui.alerts.size(), 1u);
    EXPECT_TRUE(doc->IsTemporary());
    EXPECT_TRUE(doc->GetPathName().empty());
    EXPECT_FALSE(fs::exists(ui.savePath));

    // A good path: saved there, the document's file from now on.
    ui.savePath = (dir.path() / "kept.pdf").string();
    EXPECT_TRUE(doc->OnFileSave());
    EXPECT_FALSE(doc->IsTemporary());
    EXPECT_EQ(doc->GetPathName(), ui.savePath);
    EXPECT_EQ(doc->GetTitle(), "kept.pdf");
    EXPECT_TRUE(fs::exists(ui.savePath));

    // At exit only the file this run made goes.
    app.DocTemplate().CloseAllDocuments();
    AVSysDeleteUntitledTempFiles();
    EXPECT_FALSE(fs::exists(folder + "Untitled3.pdf"));
    EXPECT_TRUE(fs::exists(folder + "Untitled1.pdf"));
    EXPECT_TRUE(fs::exists(folder + "Untitled2.pdf"));
    EXPECT_TRUE(fs::exists(ui.savePath));
}

}  // namespace
