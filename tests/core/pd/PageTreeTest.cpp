// The page tree and its cache: a model test against a plain list, pages that
// outlive their cache entry, cached content shared with other holders,
// malformed trees, and the edges of counting, inserting and removing.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/pde/CVqPDEContent.h"
#include "tests/core/as/ReportSupport.h"
#include "tests/core/pd/PageTestSupport.h"
#include "tests/support/Bounded.h"

namespace {

using vqtest::LastReport;
using vqtest::PageTreeFile;
using vqtest::RaisedCode;
using vqtest::WalkKids;

constexpr ASErrorCode kBadParameter = 0x40000003;
constexpr ASErrorCode kBadPageCount = 0x40030004;
constexpr ASErrorCode kCorruptTree = 0x4003000a;
constexpr ASErrorCode kInvalidPage = 0x40010017;

using PageTree = vqtest::PDPagesTest;

ASFixedRect Box(int left, int top, int right, int bottom)
{
    return ASFixedRect{left * ASFixedOne, top * ASFixedOne, right * ASFixedOne, bottom * ASFixedOne};
}

CosObj NewPage(PDDoc doc)
{
    CosObj page;
    EXPECT_TRUE(doc->GetPageTree().PrepareNewPage(&page, Box(0, 792, 612, 0)));
    return page;
}

// Random inserts, removes, acquires, releases and cache drops, checked step
// by step against a list of page object numbers and at the end against an
// independent walk of the Kids arrays.
TEST_F(PageTree, FollowsAPlainListThroughRandomInsertsRemovesAcquiresAndReleases)
{
    struct Start {
        const char* name;
        int pages;
        int fanout;
        unsigned seed;
    };
    const Start starts[] = {
        {"deep tree", 60, 3, 1},
        {"flat tree", 40, 100, 2},
        {"two pages, emptied and refilled", 2, 2, 3},
    };
    for (const Start& s : starts) {
        SCOPED_TRACE(s.name);
        PDDoc doc = Open(PageTreeFile(s.pages, s.fanout));
        CVqPDPageTree& tree = doc->GetPageTree();
        std::vector<ASUns32> model;
        for (int i = 0; i < s.pages; ++i) {
            const CosObj dict = VqPDDocGetPageObjByNum(doc, i);
            model.push_back(VqCosObjGetID(dict));
        }
        tree.DropPageCache();
        std::vector<PDPage> held;
        std::mt19937 rng(s.seed);
        const auto pick = [&](size_t n) { return static_cast<ASInt32>(std::uniform_int_distribution<size_t>(0, n - 1)(rng)); };
        for (int step = 0; step < 600; ++step) {
            SCOPED_TRACE(step);
            // Inserts outweigh removes, except from two pages, which empties
            // the tree now and then.
            const int op = pick(7);
            const bool insert = op == 0 || (op == 5 && s.pages != 2);
            if (insert || (op == 1 && model.empty())) {
                const ASInt32 at = pick(model.size() + 1);
                const CosObj dict = NewPage(doc);
                ASSERT_TRUE(tree.InsertPageInTree(dict, at)) << LastReport();
                model.insert(model.begin() + at, VqCosObjGetID(dict));
            } else if (op == 1 || op == 5) {
                if (model.empty())
                    continue;
                const ASInt32 at = pick(model.size());
                ASSERT_TRUE(tree.RemovePageFromTree(at)) << LastReport();
                model.erase(model.begin() + at);
            } else if (op == 2 || op == 6) {
                if (model.empty())
                    continue;
                const ASInt32 at = pick(model.size());
                PDPage page = VqPDDocAcquirePage(doc, at);
                ASSERT_EQ(PageNumberOf(page), model[at]);
                EXPECT_EQ(VqPDPageNumberFromCosObj(VqPDPageGetCosObj(page)), at);
                held.push_back(page);
            } else if (op == 3) {
                if (held.empty())
                    continue;
                const ASInt32 at = pick(held.size());
                EXPECT_EQ(VqPDPageRelease(held[at]), 1) << LastReport();
                held.erase(held.begin() + at);
            } else if (step % 7 == 0) {
                tree.DropPageCache();  // as a save does
            }
            ASSERT_EQ(VqPDDocGetNumPages(doc), static_cast<ASInt32>(model.size()));
        }
        std::vector<ASUns32> walked;
        ASSERT_TRUE(WalkKids(PagesRoot(doc), walked));
        EXPECT_EQ(walked, model);
        for (PDPage page : held)
            EXPECT_EQ(VqPDPageRelease(page), 1) << LastReport();
    }
}

// Pages held across saves, a delete and a move are released without a
// report and without leaking (AddressSanitizer checks both).
TEST_F(PageTree, PagesHeldAcrossSavesADeleteAndAMoveAreReleasedQuietly)
{
    PDDoc doc = Open(PageTreeFile(6, 2));
    CVqPDPageTree& tree = doc->GetPageTree();
    PDPage savedOver = VqPDDocAcquirePage(doc, 0);
    PDPage deleted = VqPDDocAcquirePage(doc, 1);
    PDPage moved = VqPDDocAcquirePage(doc, 2);
    const ASUns32 movedNumber = PageNumberOf(moved);

    // An incremental save into the document's own file drops the cache.
    VqPDDocSaveWithFlags(doc, 0, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(tree.GetCachedCount(), 0);
    ASSERT_TRUE(tree.RemovePageFromTree(1));
    // A move: the dictionary out at 1 (was 2), back in after the last page.
    const CosObj dict = VqPDDocGetPageObjByNum(doc, 1);
    ASSERT_TRUE(tree.RemovePageFromTree(1));
    ASSERT_TRUE(tree.InsertPageInTree(dict, 4));
    EXPECT_EQ(VqCosObjGetID(VqPDDocGetPageObjByNum(doc, 4)), movedNumber);
    PDPage acrossFullSave = VqPDDocAcquirePage(doc, 4);

    // A full save into another file reopens the document on that file.
    VqASPathName other = VqASFileSysCreatePathName(nullptr, VqAtom(VqPredefinedAtom::Cstring),
                                                   (dir_.str() + "/other.pdf").c_str(), nullptr);
    VqPDDocSaveWithFlags(doc, kPDSaveFull, other, nullptr, nullptr, nullptr);
    VqASFileSysReleasePath(nullptr, other);
    EXPECT_EQ(VqPDDocGetNumPages(doc), 5);
    EXPECT_TRUE(vqtest::Succeeds("qpdf --check " + dir_.str() + "/other.pdf"));
    EXPECT_EQ(vqtest::Output("qpdf --show-npages " + dir_.str() + "/other.pdf"), "5\n");

    // Orphans keep answering until their last release.
    EXPECT_EQ(VqPDPageGetNumber(moved), 2);
    EXPECT_EQ(VqPDPageGetDoc(deleted), doc);
    const ASInt32 reports = CVqLibError::EntryCount();
    for (PDPage page : {savedOver, deleted, moved, acrossFullSave})
        EXPECT_EQ(VqPDPageRelease(page), 1);
    EXPECT_EQ(CVqLibError::EntryCount(), reports) << LastReport();
    // A released orphan is gone: its handle is refused, never read through.
    EXPECT_EQ(RaisedCode([&] { VqPDPageRelease(deleted); }), kBadParameter);

    // A page acquired after the saves is a new object with one count.
    PDPage again = VqPDDocAcquirePage(doc, 4);
    EXPECT_EQ(again->GetRefCount(), 1);
    EXPECT_EQ(PageNumberOf(again), movedNumber);
    EXPECT_EQ(VqPDPageRelease(again), 1);
}

// A content object counted by the test, to see when it goes.
class CountedContent : public CVqPDEContent {
public:
    explicit CountedContent(int* deleted) : deleted_(deleted) {}
    ~CountedContent() override { ++*deleted_; }

private:
    int* deleted_;
};

TEST_F(PageTree, CachedContentOutlivesItsPageWhileAnotherHolderHasIt)
{
    PDDoc doc = Open(PageTreeFile(2, 4));
    int deleted = 0;

    PDPage page = VqPDDocAcquirePage(doc, 0);
    auto* shared = new CountedContent(&deleted);
    page->HoldContent(shared);
    ASSERT_TRUE(shared->Acquire());  // another holder
    EXPECT_EQ(VqPDPageRelease(page), 1);
    EXPECT_EQ(deleted, 0);
    EXPECT_EQ(shared->GetRefCount(), 0);
    CVqPDEObject::ReleaseRef(shared);  // the other holder's release
    EXPECT_EQ(deleted, 1);

    page = VqPDDocAcquirePage(doc, 1);
    page->HoldContent(new CountedContent(&deleted));
    EXPECT_EQ(VqPDPageRelease(page), 1);
    EXPECT_EQ(deleted, 2);
}

TEST_F(PageTree, LoopingAndVeryDeepTreesEndInPageTreeErrors)
{
    // Root -> A -> B -> A ...: every node claims two pages.
    vqtest::PdfBuilder loop;
    loop.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    loop.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 2 >>");
    loop.Object(3, "<< /Type /Pages /Parent 2 0 R /Kids [4 0 R] /Count 2 >>");
    loop.Object(4, "<< /Type /Pages /Parent 3 0 R /Kids [3 0 R] /Count 2 >>");
    loop.Section("/Root 1 0 R");

    // A root that lists itself before its one page.
    vqtest::PdfBuilder self;
    self.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    self.Object(2, "<< /Type /Pages /Kids [2 0 R 3 0 R] /Count 2 >>");
    self.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 1 1] >>");
    self.Section("/Root 1 0 R");

    // 3000 nested nodes of one page each.
    vqtest::PdfBuilder deep;
    const int depth = 3000;
    deep.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    for (int i = 0; i < depth; ++i)
        deep.Object(2 + i, "<< /Type /Pages " + (i ? "/Parent " + std::to_string(1 + i) + " 0 R " : std::string()) +
                               "/Kids [" + std::to_string(3 + i) + " 0 R] /Count 1 >>");
    deep.Object(2 + depth, "<< /Type /Page /Parent " + std::to_string(1 + depth) + " 0 R /MediaBox [0 0 1 1] >>");
    deep.Section("/Root 1 0 R");

    // A root of 50,000 pages that claims one more: expanding it again and
    // again would walk all its kids each time.
    vqtest::PdfBuilder claimsMore;
    const int pages = 50000;
    std::string kids;
    for (int i = 0; i < pages; ++i)
        kids += std::to_string(3 + i) + " 0 R ";
    claimsMore.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    claimsMore.Object(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages + 1) + " >>");
    for (int i = 0; i < pages; ++i)
        claimsMore.Object(3 + i, "<< /Type /Page /Parent 2 0 R >>");
    claimsMore.Section("/Root 1 0 R");

    // Each acquisition in a child under a bound on its processor time and memory.
    struct Row {
        const char* name;
        std::string file;
        ASInt32 page;
        ASErrorCode code;
    };
    const Row rows[] = {
        {"loop", loop.Bytes(), 0, kCorruptTree},       {"loop", loop.Bytes(), 1, kCorruptTree},
        {"self", self.Bytes(), 0, kCorruptTree},       {"self", self.Bytes(), 1, kCorruptTree},
        {"deep", deep.Bytes(), 0, kCorruptTree},       {"deep", deep.Bytes(), 1, 0x4003004B},
        {"claims one page more", claimsMore.Bytes(), pages, kCorruptTree},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.name) + ", page " + std::to_string(row.page));
        PDDoc doc = Open(row.file);
        EXPECT_EQ(vqtest::RunBounded([&]() -> std::string {
                      const ASErrorCode code = RaisedCode([&] { VqPDDocAcquirePage(doc, row.page); });
                      return code == row.code ? "" : "raised " + std::to_string(code) + ": " + LastReport();
                  }),
                  "");
    }
}

// Parent chains that loop, walked up from a page that the root lists
// directly. In the first the chain leaves the Kids behind (5 does not list 3);
// in the second every parent lists its kid, so only the walks' own depth
// bound ends them. Each walk runs in a child under a bound on its processor
// time and memory. Edits take the root that lists the page as its parent.
TEST_F(PageTree, ParentChainsThatLoopEndInPageTreeErrors)
{
    struct Row {
        const char* name;
        std::string three, five;  // the two Pages nodes that are each other's Parent
    };
    const Row rows[] = {
        {"a kid its parent does not list", "/Kids [4 0 R] /Parent 5 0 R", "/Kids [3 0 R] /Parent 3 0 R"},
        {"every parent lists its kid", "/Kids [4 0 R 5 0 R] /Parent 5 0 R", "/Kids [3 0 R] /Parent 3 0 R"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        vqtest::PdfBuilder b;
        b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
        b.Object(2, "<< /Type /Pages /Kids [4 0 R] /Count 1 >>");
        b.Object(3, "<< /Type /Pages " + row.three + " /Count 1 >>");
        b.Object(4, "<< /Type /Page /Parent 3 0 R >>");
        b.Object(5, "<< /Type /Pages " + row.five + " /Count 1 >>");
        b.Section("/Root 1 0 R");
        PDDoc doc = Open(b.Bytes());
        const std::string outcome = vqtest::RunBounded([&]() -> std::string {
            std::string wrong;
            const auto expect = [&](const char* what, ASErrorCode code) {
                if (code != kCorruptTree)
                    wrong += std::string(what) + " gave " + std::to_string(code) + "; ";
            };
            PDPage page = VqPDDocAcquirePage(doc, 0);
            ASFixedRect box{};
            expect("GetBox", RaisedCode([&] { VqPDPageGetBox(page, VqAtom(VqPredefinedAtom::MediaBox), &box); }));
            expect("GetRotate", RaisedCode([&] { VqPDPageGetRotate(page); }));
            expect("NumberFromCosObj", RaisedCode([&] { VqPDPageNumberFromCosObj(VqPDPageGetCosObj(page)); }));
            if (CVqPDPageTree::IsValidPageObj(VqPDPageGetCosObj(page)))
                wrong += "the page is valid; ";
            // Edits go by the node that lists the page, the root, whatever
            // its Parent says; the loop is left behind.
            CVqPDPageTree& tree = doc->GetPageTree();
            if (!tree.InsertPageInTree(NewPage(doc), 0))
                wrong += "an insertion failed; ";
            if (!tree.RemovePageFromTree(0))
                wrong += "a removal failed; ";
            if (VqPDPageNumberFromCosObj(VqPDPageGetCosObj(page)) != 0)
                wrong += "the page is not page 0 after the edits; ";
            if (VqPDPageRelease(page) != 1)
                wrong += "the page was not released; ";
            return wrong;
        });
        EXPECT_EQ(outcome, "");
    }
}

// A node whose Kids hold more pages than its Count takes only as many as
// its Count; the rest belong to no page number, and the next node's pages
// keep theirs.
TEST_F(PageTree, ANodeWithMoreKidsThanItsCountLeavesItsNeighboursPagesAlone)
{
    vqtest::PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>");
    b.Object(3, "<< /Type /Pages /Parent 2 0 R /Kids [5 0 R 6 0 R] /Count 1 >>");
    b.Object(4, "<< /Type /Pages /Parent 2 0 R /Kids [7 0 R] /Count 1 >>");
    for (int n : {5, 6})
        b.Object(n, "<< /Type /Page /Parent 3 0 R /MediaBox [0 0 1 1] >>");
    b.Object(7, "<< /Type /Page /Parent 4 0 R /MediaBox [0 0 1 1] >>");
    b.Section("/Root 1 0 R");
    PDDoc doc = Open(b.Bytes());
    ASSERT_EQ(VqPDDocGetNumPages(doc), 2);
    // Page 0 first: expanding its node must not write over page 1's entry.
    EXPECT_EQ(VqCosObjGetID(VqPDDocGetPageObjByNum(doc, 0)), 5u);
    EXPECT_EQ(VqCosObjGetID(VqPDDocGetPageObjByNum(doc, 1)), 7u);
}

TEST_F(PageTree, InsertionIndexOutsideThePagesIsRefusedAndChangesNothing)
{
    PDDoc doc = Open(PageTreeFile(3, 2));
    CVqPDPageTree& tree = doc->GetPageTree();
    for (const ASInt32 at : {4, 100, -1}) {
        SCOPED_TRACE(at);
        EXPECT_FALSE(tree.InsertPageInTree(NewPage(doc), at));
        EXPECT_EQ(vqtest::LastReportCode(), kBadParameter);
        EXPECT_EQ(VqPDDocGetNumPages(doc), 3);
    }
    std::vector<ASUns32> walked;
    ASSERT_TRUE(WalkKids(PagesRoot(doc), walked));
    EXPECT_EQ(walked.size(), 3u);
    ASSERT_TRUE(tree.InsertPageInTree(NewPage(doc), 3));
    EXPECT_EQ(VqPDDocGetNumPages(doc), 4);
}

TEST_F(PageTree, CountsAndAcquisitionsOfTreesWithoutPages)
{
    struct Row {
        const char* name;
        std::string pages;  // the catalog's Pages entry and the objects it needs
        ASInt32 count;
        ASErrorCode acquire;
    };
    const Row rows[] = {
        {"no Pages entry", "", 0, kBadPageCount},
        {"Count 0", "/Pages 2 0 R", 0, kBadPageCount},
        {"negative Count", "/Pages 3 0 R", -1, kBadPageCount},
        {"Count beyond the objects", "/Pages 4 0 R", -1, kBadPageCount},
        {"root of Type Page", "/Pages 5 0 R", 1, kBadPageCount},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        vqtest::PdfBuilder b;
        b.Object(1, "<< /Type /Catalog " + row.pages + " >>");
        b.Object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
        b.Object(3, "<< /Type /Pages /Kids [] /Count -2 >>");
        b.Object(4, "<< /Type /Pages /Kids [5 0 R] /Count 2000000000 >>");
        b.Object(5, "<< /Type /Page /MediaBox [0 0 1 1] /Count 1 >>");
        b.Section("/Root 1 0 R");
        PDDoc doc = Open(b.Bytes());
        // Acquiring first: without a cache the root's Type is checked too.
        EXPECT_EQ(RaisedCode([&] { VqPDDocAcquirePage(doc, 0); }), row.acquire);
        if (row.count >= 0)
            EXPECT_EQ(VqPDDocGetNumPages(doc), row.count);
        else
            EXPECT_EQ(RaisedCode([&] { VqPDDocGetNumPages(doc); }), kBadPageCount);
        EXPECT_EQ(doc->GetPageTree().GetCachedCount(), row.count > 0 ? row.count : 0);
    }
}

TEST_F(PageTree, PageObjectByNumberIsNullJustPastTheLastPage)
{
    PDDoc doc = Open(PageTreeFile(3, 2));
    EXPECT_EQ(VqCosObjGetType(VqPDDocGetPageObjByNum(doc, 2)), CosDict);
    const CosObj past = VqPDDocGetPageObjByNum(doc, 3);
    EXPECT_EQ(past.id, 0u);
    EXPECT_EQ(past.doc, nullptr);
    EXPECT_EQ(RaisedCode([&] { VqPDDocGetPageObjByNum(doc, -1); }), kBadParameter);
    EXPECT_EQ(RaisedCode([&] { VqPDDocAcquirePage(nullptr, 0); }), kBadParameter);
}

TEST_F(PageTree, TheLastPageOutLeavesAnEmptyRootAndTheFirstInMakesANewOne)
{
    PDDoc doc = Open(PageTreeFile(1, 2));
    CVqPDPageTree& tree = doc->GetPageTree();
    const CosObj oldRoot = PagesRoot(doc);
    ASSERT_TRUE(tree.RemovePageFromTree(0));
    EXPECT_EQ(tree.GetCachedCount(), 0);
    EXPECT_EQ(VqCosIntegerValue(VqCosDictGet(oldRoot, VqAtom(VqPredefinedAtom::Count))), 0);
    EXPECT_EQ(VqCosArrayLength(VqCosDictGet(oldRoot, VqAtom(VqPredefinedAtom::Kids))), 0);
    EXPECT_EQ(VqPDDocGetNumPages(doc), 0);

    const CosObj page = NewPage(doc);
    ASSERT_TRUE(tree.InsertPageInTree(page, 0)) << LastReport();
    const CosObj root = PagesRoot(doc);
    EXPECT_NE(VqCosObjGetID(root), VqCosObjGetID(oldRoot));
    std::vector<ASUns32> walked;
    ASSERT_TRUE(WalkKids(root, walked));
    EXPECT_EQ(walked, std::vector<ASUns32>{VqCosObjGetID(page)});
    EXPECT_EQ(VqCosObjGetID(VqCosDictGet(page, VqAtom(VqPredefinedAtom::Parent))), VqCosObjGetID(root));
}

TEST_F(PageTree, APageKeepsItsNumberWhilePagesGoInBeforeIt)
{
    PDDoc doc = Open(PageTreeFile(5, 2));
    PDPage page = VqPDDocAcquirePage(doc, 3);
    ASSERT_TRUE(doc->GetPageTree().InsertPageInTree(NewPage(doc), 0));
    EXPECT_EQ(VqPDPageGetNumber(page), 3);
    PDPage again = VqPDDocAcquirePage(doc, 4);
    EXPECT_EQ(again, page);
    EXPECT_EQ(VqPDPageRelease(again), 1);
    EXPECT_EQ(VqPDPageRelease(page), 1);
    page = VqPDDocAcquirePage(doc, 4);
    EXPECT_EQ(VqPDPageGetNumber(page), 4);
    EXPECT_EQ(VqPDPageRelease(page), 1);
}

// A page's number from its dictionary, for every page of a flat tree (one
// Kids array, as many writers make it): the kids read grow with the pages,
// not with their square. Changes made straight to the Kids array, past the
// page tree, are seen by the next look-up.
TEST_F(PageTree, NumberingEveryPageOfAFlatTreeReadsItsKidsOnceAndFollowsEdits)
{
    for (const int pages : {300, 600}) {
        SCOPED_TRACE(pages);
        PDDoc doc = Open(PageTreeFile(pages, pages));
        std::vector<CosObj> dicts;
        for (int i = 0; i < pages; ++i)
            dicts.push_back(VqPDDocGetPageObjByNum(doc, i));
        const ASUns64 before = PageTreeKidsRead();
        for (int pass = 0; pass < 2; ++pass)
            for (int i = pages - 1; i >= 0; --i)
                ASSERT_EQ(VqPDPageNumberFromCosObj(dicts[i]), i);
        EXPECT_LE(PageTreeKidsRead() - before, static_cast<ASUns64>(3 * pages));

        // The first page moved to the end by hand.
        const CosObj kids = VqCosDictGet(PagesRoot(doc), VqAtom(VqPredefinedAtom::Kids));
        const CosObj first = VqCosArrayGet(kids, 0);
        VqCosArrayInsert(kids, pages, first);
        VqCosArrayRemoveNth(kids, 0);
        EXPECT_EQ(VqPDPageNumberFromCosObj(dicts[0]), pages - 1);
        EXPECT_EQ(VqPDPageNumberFromCosObj(dicts[1]), 0);
        EXPECT_EQ(VqPDPageNumberFromCosObj(dicts[pages - 1]), pages - 2);
        // Taken out by hand: no longer a kid of its parent.
        VqCosArrayRemoveNth(kids, pages - 1);
        EXPECT_EQ(RaisedCode([&] { VqPDPageNumberFromCosObj(dicts[0]); }), kCorruptTree);
    }
}

TEST_F(PageTree, PageValidityAndNewPageDictionaries)
{
    vqtest::PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R 6 0 R 7 0 R] /Count 5 /MediaBox [0 0 612 792] >>");
    b.Object(3, "<< /Type /Page /Parent 2 0 R >>");
    b.Object(4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612] >>");
    b.Object(5, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 /Big] >>");
    b.Object(6, "<< /Type /Page /Parent 9 0 R /MediaBox 7 >>");
    b.Object(7, "<< /Type /Page /Parent 8 >>");
    b.Section("/Root 1 0 R");
    PDDoc doc = Open(b.Bytes());
    const CosDoc cosDoc = doc->GetCosDoc();
    // The references in the root's Kids, as a caller holds page dictionaries.
    const CosObj kids = VqCosDictGet(VqCosDocGetObjByID(cosDoc, 2), VqAtom(VqPredefinedAtom::Kids));
    const auto ref = [&](int number) { return VqCosArrayGet(kids, number - 3); };
    struct Row {
        const char* name;
        CosObj obj;
        bool valid;
    };
    const Row rows[] = {
        {"MediaBox inherited from the parent", ref(3), true},
        {"three elements", ref(4), false},
        {"a name among the four", ref(5), false},
        {"MediaBox not an array", ref(6), false},
        {"Parent not a dictionary", ref(7), false},
        {"direct page dictionary", VqCosDocGetObjByID(cosDoc, 3), false},
        {"Type Pages", VqCosDictGet(VqCosDocGetRoot(cosDoc), VqAtom(VqPredefinedAtom::Pages)), false},
        {"null object", CosObj{}, false},
    };
    const ASInt32 reports = CVqLibError::EntryCount();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(CVqPDPageTree::IsValidPageObj(row.obj), row.valid);
    }
    EXPECT_EQ(CVqLibError::EntryCount(), reports) << LastReport();
    EXPECT_FALSE(doc->GetPageTree().InsertPageInTree(ref(4), 0));
    EXPECT_EQ(vqtest::LastReportCode(), kInvalidPage);

    CosObj made;
    ASSERT_TRUE(doc->GetPageTree().PrepareNewPage(&made, Box(0, 792, 612, 0)));
    EXPECT_TRUE(CVqPDPageTree::IsValidPageObj(made));
    const CosObj mediaBox = VqCosDictGet(made, VqAtom(VqPredefinedAtom::MediaBox));
    const ASFixed expected[4] = {0, 0, 612 * ASFixedOne, 792 * ASFixedOne};
    for (ASInt32 i = 0; i < 4; ++i) {
        EXPECT_EQ(VqCosObjGetType(VqCosArrayGet(mediaBox, i)), CosFixed);
        EXPECT_EQ(VqCosFixedValue(VqCosArrayGet(mediaBox, i)), expected[i]);
    }
}

TEST_F(PageTree, DestroyingAPageOfAnotherDocumentIsRefused)
{
    PDDoc a = Open(PageTreeFile(1, 2));
    PDDoc b = Open(PageTreeFile(1, 2));
    PDPage page = VqPDDocAcquirePage(a, 0);
    EXPECT_FALSE(b->GetPageTree().DestroyPage(page));
    EXPECT_EQ(LastReport(), "Cannot destroy PDPage, due it's not in pages array.");
    EXPECT_EQ(VqPDPageGetDoc(page), a);
    EXPECT_EQ(VqPDPageRelease(page), 1);
}

}  // namespace
