// A page as an element list and as raw Contents over the real core: content
// strings above and below, resource names that never reuse a name in use,
// Contents arrays joined into one stream that draws the same, element edits
// with their undo records, and the page given back when the wrapper goes.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Libraries/ZURid/Utilities/pdf/CBPContent.h"
#include "tests/support/RaisedCode.h"
#include "tests/util/PageFixture.h"

namespace {

using namespace vq::hft;
using namespace ZURID_NS;

// Streams of one Contents array are read as one by the core only when
// white space divides them.
constexpr const char* kA = "q 1 0 0 RG 0 0 10 10 re S Q\n";
constexpr const char* kB = "q 0 1 0 RG 10 0 10 10 re S Q\n";
constexpr const char* kNew = "0 0 1 rg\n";

class PageContent : public pagetest::Pages {
protected:
    // Stream texts as ContentsText gives them.
    static std::string Joined(const std::vector<std::string>& parts)
    {
        std::string out;
        for (const std::string& p : parts)
            out += (out.empty() ? "" : "\n") + p;
        return out;
    }
    // The top-level elements of the wrapper's content, in order.
    static std::vector<PDEElement> Elements(CBPContent& c)
    {
        std::vector<PDEElement> out;
        for (ASInt32 i = 0; i < VqPDEContentGetNumElems(c.GetContent()); ++i)
            out.push_back(VqPDEContentGetElem(c.GetContent(), i));
        return out;
    }
    // The page's content parsed afresh from what Contents holds now: element
    // kinds in order.
    static std::vector<ASInt32> ParsedKinds(PDDoc d)
    {
        const PDPage page = VqPDDocAcquirePage(d, 0);
        const PDEContent content = VqPDPageAcquirePDEContent(page, nullptr);
        std::vector<ASInt32> kinds;
        for (ASInt32 i = 0; i < VqPDEContentGetNumElems(content); ++i)
            kinds.push_back(VqPDEGetType(reinterpret_cast<PDEObject>(VqPDEContentGetElem(content, i))));
        VqPDPageReleasePDEContent(page, nullptr);
        VqPDPageRelease(page);
        return kinds;
    }
};

TEST_F(PageContent, AStringGoesAboveOrBelowWhateverContentsHolds)
{
    struct Case {
        const char* name;
        std::string contents;  // page entry
        std::vector<std::string> objects;
        ASInt32 position;
        std::string drawn;  // what Contents draws afterwards
        int notified;       // notifications 20 and 36 each
    };
    const std::string stream = StreamBody(kA);
    const Case cases[] = {
        {"no Contents, below", "", {}, 0, kNew, 0},
        {"no Contents, above", "", {}, kBPContentAbove, kNew, 0},
        {"one stream, above", "/Contents 4 0 R", {stream}, kBPContentAbove, Joined({kA, kNew}), 1},
        {"one stream, below", "/Contents 4 0 R", {stream}, 0, Joined({kNew, kA}), 1},
        {"an array, above", "/Contents [4 0 R 5 0 R]", {stream, StreamBody(kB)}, kBPContentAbove,
         Joined({kA, kB, kNew}), 0},
        {"an array, any other position is below", "/Contents [4 0 R 5 0 R]", {stream, StreamBody(kB)}, 7,
         Joined({kNew, kA, kB}), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PDDoc d = OpenPage(c.contents + " /Resources << >>", c.objects);
        contentsChanged = pageChanged = 0;
        {
            CBPContent content(d, 0);
            ASSERT_TRUE(content.AddContentString(kNew, c.position));
        }
        EXPECT_EQ(ContentsText(d), c.drawn);
        EXPECT_EQ(contentsChanged, c.notified);
        EXPECT_EQ(pageChanged, c.notified);
    }
}

TEST_F(PageContent, AStringLeavesInheritedResourcesWhereTheyAre)
{
    // Inherited from the Pages node: the page gets none of its own.
    PDDoc d = OpenPage("/Contents 4 0 R", {StreamBody(kA)}, "/Resources << /XObject << >> >>");
    {
        CBPContent content(d, 0);
        ASSERT_TRUE(content.AddContentString(kNew, kBPContentAbove));
    }
    EXPECT_EQ(VqCosObjGetType(PageEntry(d, "Resources")), CosNull);

    // None anywhere: an empty dictionary of the page's own.
    d = OpenPage("/Contents 4 0 R", {StreamBody(kA)});
    {
        CBPContent content(d, 0);
        ASSERT_TRUE(content.AddContentString(kNew, kBPContentAbove));
        // Empty text changes nothing; without a document nothing is added.
        EXPECT_TRUE(content.AddContentString("", kBPContentAbove));
        content.SetDocument(nullptr);
        EXPECT_FALSE(content.AddContentString("1 g", kBPContentAbove));
    }
    const CosObj resources = PageEntry(d, "Resources");
    ASSERT_EQ(VqCosObjGetType(resources), CosDict);
    EXPECT_EQ(CBPCosDict(nullptr, resources).GetCount(), 0);
    EXPECT_EQ(ContentsText(d), Joined({kA, kNew}));

    // Contents that cannot draw anything take no string.
    d = OpenPage("/Resources << >>");
    CBPContent content(d, 0);
    VqCosDictPut(PageDict(d), Atom("Contents"), VqCosNewInteger(VqPDDocGetCosDoc(d), 0, 5));
    EXPECT_FALSE(content.AddContentString(kNew, kBPContentAbove));
    EXPECT_EQ(VqCosObjGetType(PageEntry(d, "Contents")), CosInteger);
}

TEST_F(PageContent, ResourceNamesAreNeverOnesInUse)
{
    std::string fiveTaken;
    for (int i = 0; i < 5; ++i)
        fiveTaken += "/VqI" + std::to_string(i) + " 9 ";
    std::string allTaken;
    for (int i = 0; i < 10000; ++i)
        allTaken += "/VqI" + std::to_string(i) + " 9 ";
    struct Case {
        const char* name;
        std::string page;
        std::string pages;
        bool made;
        std::string expected;
    };
    const Case cases[] = {
        {"VqI0 to VqI4 taken", "/Resources << /XObject << " + fiveTaken + ">> >>", "", true, "VqI5"},
        {"names of the inherited dictionary", "", "/Resources << /XObject << /VqI0 9 /VqI1 9 >> >>", true, "VqI2"},
        {"the page's own dictionary wins", "/Resources << /XObject << /VqI0 9 >> >>",
         "/Resources << /XObject << /VqI1 9 >> >>", true, "VqI1"},
        {"no Resources anywhere", "", "", true, "VqI0"},
        {"no XObject category", "/Resources << /Font << /VqI0 9 >> >>", "", true, "VqI0"},
        {"every name taken", "/Resources << /XObject << " + allTaken + ">> >>", "", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PDDoc d = OpenPage(c.page, {}, c.pages);
        CBPContent content(d, 0);
        std::string name = "unchanged";
        EXPECT_EQ(content.MakeResourceName(name, "VqI", "XObject"), c.made);
        if (c.made) {
            EXPECT_EQ(name, c.expected);
        }
    }
    // The free function the same way, and never for the null object.
    const PDDoc d = OpenPage("/Resources << /XObject << " + fiveTaken + ">> >>");
    const CosObj xobjects = VqCosDictGet(PageEntry(d, "Resources"), Atom("XObject"));
    std::string name;
    EXPECT_TRUE(FindUnusedResourceName(name, "VqI", xobjects));
    EXPECT_EQ(name, "VqI5");
    EXPECT_TRUE(FindUnusedResourceName(name, "Im", xobjects));
    EXPECT_EQ(name, "Im0");
    EXPECT_FALSE(FindUnusedResourceName(name, "Im", CosObj{}));
}

TEST_F(PageContent, AResourceIsAddedUnlessItIsNull)
{
    const PDDoc d = OpenPage("/Resources << >>");
    CBPContent content(d, 0);
    EXPECT_FALSE(content.AddResource("ExtGState", "GS0", CosObj{}));
    ExpectLast(18015, 0);
    EXPECT_STREQ(gBPErrors.GetLast()->mText.c_str(), "Cannot insert an invalid image");
    const CosObj gs = VqCosNewDict(VqPDDocGetCosDoc(d), 1, 1);
    ASSERT_TRUE(content.AddResource("ExtGState", "GS0", gs));
    const CosObj category = VqCosDictGet(PageEntry(d, "Resources"), Atom("ExtGState"));
    EXPECT_TRUE(VqCosObjEqual(VqCosDictGet(category, Atom("GS0")), gs));
}

TEST_F(PageContent, AContentsArrayBecomesOneFlateStreamThatDrawsTheSame)
{
    // The first stream ends with "Q" and the second begins with "q": joined
    // without a separator they would read "Qq". The wrapper is made while
    // the page holds one stream (the core's parser reads such an array as
    // one run of bytes), then the array takes its place.
    const std::string first = "q 1 0 0 RG 0 0 10 10 re S Q";
    const std::string second = "q 0 1 0 RG 10 0 10 10 re S Q";
    const PDDoc single = OpenPage("/Contents 4 0 R /Resources << >>", {StreamBody(first + " " + second)});
    const std::vector<ASInt32> expected = ParsedKinds(single);
    ASSERT_EQ(expected.size(), 2u);

    const PDDoc d = OpenPage("/Contents 4 0 R /Resources << >> /Pieces 7 0 R",
                             {StreamBody(first), StreamBody(first), StreamBody(second), "[5 0 R 6 0 R]"});
    {
        CBPContent content(d, 0);
        VqCosDictPut(PageDict(d), Atom("Contents"), PageEntry(d, "Pieces"));
        contentsChanged = 0;
        EXPECT_TRUE(content.WriteContents());
        EXPECT_EQ(contentsChanged, 1);
    }
    const CosObj contents = PageEntry(d, "Contents");
    ASSERT_EQ(VqCosObjGetType(contents), CosStream);
    EXPECT_EQ(VqCosNameValue(VqCosDictGet(VqCosStreamDict(contents), Atom("Filter"))), Atom("FlateDecode"));
    EXPECT_EQ(Decoded(contents), first + "\n" + second);
    EXPECT_EQ(ParsedKinds(d), expected);

    const std::string saved = (dir_.path() / "joined.pdf").string();
    VqASPathName path = VqASFileSysCreatePathName(nullptr, Atom("Cstring"), saved.c_str(), nullptr);
    VqPDDocSaveWithFlags(d, kPDSaveFull, path, nullptr, nullptr, nullptr);
    VqASFileSysReleasePath(nullptr, path);
    EXPECT_TRUE(QpdfAccepts(saved));
}

TEST_F(PageContent, ContentsThatAreNoArrayOrHaveABrokenPartStayAsTheyWere)
{
    struct Case {
        const char* name;
        std::string contents;  // put in place once the wrapper is made
    };
    const Case cases[] = {
        {"one stream", "4 0 R"},
        {"an array with a number in it", "5 0 R"},
        {"no Contents", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PDDoc d = OpenPage("/Resources << >> /Later " + (c.contents.empty() ? "null" : c.contents),
                                 {StreamBody(kA), "[4 0 R 7]"});
        CBPContent content(d, 0);
        if (!c.contents.empty())
            VqCosDictPut(PageDict(d), Atom("Contents"), PageEntry(d, "Later"));
        const CosObj before = PageEntry(d, "Contents");
        contentsChanged = 0;
        EXPECT_FALSE(content.WriteContents());
        EXPECT_TRUE(VqCosObjEqual(PageEntry(d, "Contents"), before));
        // Announced all the same.
        EXPECT_EQ(contentsChanged, 1);
    }
}

TEST_F(PageContent, StreamTextIsReadWhole)
{
    const std::string big(200000, 'x');
    const PDDoc d = OpenPage("/Streams [4 0 R 5 0 R 6 0 R]",
                             {StreamBody(kA), StreamBody(""), StreamBody(big + std::string(1, '\0') + "y")});
    CBPContent content(d, 0);
    const CosObj streams = PageEntry(d, "Streams");
    std::string text = ">";
    EXPECT_TRUE(content.ReadStreamText(VqCosArrayGet(streams, 0), text));
    EXPECT_EQ(text, std::string(">") + kA);
    EXPECT_FALSE(content.ReadStreamText(VqCosArrayGet(streams, 1), text));
    EXPECT_FALSE(content.ReadStreamText(streams, text));
    text.clear();
    EXPECT_TRUE(content.ReadStreamText(VqCosArrayGet(streams, 2), text));
    EXPECT_EQ(text, big + std::string(1, '\0') + "y");
}

class ElementEdits : public PageContent {
protected:
    void SetUp() override
    {
        PageContent::SetUp();
        // Three paths, and a page of another document that lends a fourth.
        doc = OpenPage("/Contents 4 0 R /Resources << >>",
                       {StreamBody("0 0 1 1 re f 2 2 1 1 re f 4 4 1 1 re f")});
        other = OpenPage("/Contents 4 0 R /Resources << >>", {StreamBody("9 9 1 1 re S")});
        lender = std::make_unique<CBPContent>(other, 0);
        extra = VqPDEContentGetElem(lender->GetContent(), 0);
    }
    void TearDown() override
    {
        lender.reset();
        PageContent::TearDown();
    }

    PDDoc doc = nullptr;
    PDDoc other = nullptr;
    std::unique_ptr<CBPContent> lender;
    PDEElement extra = nullptr;
};

TEST_F(ElementEdits, EditsAndTheirUndoRecordsRestoreTheSameOrder)
{
    BPUndoManagerTestAccess::Enable(gBPUndoManager, true);
    enum Op { kAppend, kRemove, kReplace };
    struct Case {
        const char* name;
        Op op;
        ASInt32 at;  // the index after which to append, or the element to remove or replace
        std::vector<int> after;  // 0 to 2 the page's elements, 3 the extra one
        ASInt32 recorded;
    };
    const Case cases[] = {
        {"append first", kAppend, -1, {3, 0, 1, 2}, 0},
        {"append after the first", kAppend, 0, {0, 3, 1, 2}, 1},
        {"append after the last", kAppend, 2, {0, 1, 2, 3}, 3},
        {"append at the end marker", kAppend, 0x7FFFFFFE, {0, 1, 2, 3}, 3},
        {"append far past the end", kAppend, 40, {0, 1, 2, 3}, 3},
        {"remove the first", kRemove, 0, {1, 2}, 0},
        {"remove the middle", kRemove, 1, {0, 2}, 1},
        {"remove the last", kRemove, 2, {0, 1}, 2},
        {"replace the first", kReplace, 0, {3, 1, 2}, 0},
        {"replace the last", kReplace, 2, {0, 1, 3}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CBPContent content(doc, 0);
        const std::vector<PDEElement> original = Elements(content);
        ASSERT_EQ(original.size(), 3u);
        std::vector<PDEElement> all = original;
        all.push_back(extra);
        std::vector<PDEElement> edited;
        for (int i : c.after)
            edited.push_back(all[static_cast<std::size_t>(i)]);

        bool done = false;
        switch (c.op) {
        case kAppend:
            done = content.AppendElement(extra, c.at);
            break;
        case kRemove:
            done = content.RemoveElement(original[static_cast<std::size_t>(c.at)]);
            break;
        case kReplace:
            done = content.ReplaceElement(original[static_cast<std::size_t>(c.at)], extra);
            break;
        }
        ASSERT_TRUE(done);
        ASSERT_EQ(Elements(content), edited);

        std::unique_ptr<CBPUndoAction> action(
            BPUndoManagerTestAccess::Pop(gBPUndoManager, reinterpret_cast<BPUndoKey>(doc)));
        ASSERT_NE(action, nullptr);
        auto* recorded = dynamic_cast<CBPUndoActionContent*>(action.get());
        ASSERT_NE(recorded, nullptr);
        EXPECT_EQ(recorded->GetIndex(), c.recorded);
        EXPECT_EQ(recorded->GetTitle(), c.op == kAppend ? "Append element" : "Remove element");
        EXPECT_EQ(recorded->GetContentKind(), c.op + 1);

        // The element a removal let go is held by the record: undo brings
        // back that very element.
        contentsChanged = 0;
        recorded->Undo();
        EXPECT_EQ(Elements(content), original);
        EXPECT_EQ(contentsChanged, 1);
        recorded->Redo();
        EXPECT_EQ(Elements(content), edited);
        recorded->Undo();
        EXPECT_EQ(Elements(content), original);
        // Each undo and redo wrote the page.
        EXPECT_EQ(ParsedKinds(doc).size(), original.size());
    }
}

TEST_F(ElementEdits, TheManagerUndoesTheNewestEditOfADocument)
{
    BPUndoManagerTestAccess::Enable(gBPUndoManager, true);
    const auto key = reinterpret_cast<BPUndoKey>(doc);
    CBPContent content(doc, 0);
    const std::vector<PDEElement> original = Elements(content);
    ASSERT_TRUE(content.RemoveElement(original[1]));
    ASSERT_TRUE(content.AppendElement(extra, -1));
    EXPECT_TRUE(gBPUndoManager.UndoLast(key));
    EXPECT_EQ(Elements(content), (std::vector<PDEElement>{original[0], original[2]}));
    EXPECT_TRUE(gBPUndoManager.UndoLast(key));
    EXPECT_EQ(Elements(content), original);
    EXPECT_FALSE(gBPUndoManager.UndoLast(key));
    EXPECT_FALSE(gBPUndoManager.UndoLast(reinterpret_cast<BPUndoKey>(other)));
}

TEST_F(ElementEdits, WithoutTheManagerEditsLeaveNoRecordAndMissingElementsChangeNothing)
{
    CBPContent content(doc, 0);
    const std::vector<PDEElement> original = Elements(content);
    EXPECT_EQ(content.IndexOfElement(original[2]), 2);
    EXPECT_EQ(content.IndexOfElement(extra), -1);
    EXPECT_FALSE(content.RemoveElement(extra));
    EXPECT_FALSE(content.ReplaceElement(extra, original[0]));
    EXPECT_EQ(Elements(content), original);
    // An element cannot go inside itself: refused, not thrown.
    EXPECT_FALSE(content.AppendElement(reinterpret_cast<PDEElement>(content.GetContent()), 0));

    ASSERT_TRUE(content.AppendElement(extra, 0x7FFFFFFE));
    EXPECT_EQ(BPUndoManagerTestAccess::Pop(gBPUndoManager, reinterpret_cast<BPUndoKey>(doc)), nullptr);
    // Commit writes the edit into the page.
    EXPECT_TRUE(content.Commit());
    EXPECT_EQ(ParsedKinds(doc).size(), 4u);
}

TEST_F(PageContent, TheWrapperGivesThePageBackAndTakesTheActiveDocument)
{
    const PDDoc d = OpenPage("/Resources << >>");
    const PDPage page = VqPDDocAcquirePage(d, 0);
    {
        SetActiveDoc(d);
        CBPContent content(0);
        EXPECT_EQ(content.GetDocument(), d);
        EXPECT_EQ(content.GetPage(), page);
    }
    VqPDPageRelease(page);
    // The last reference is gone: the handle no longer names a page.
    EXPECT_NE(vqtest::RaisedCode([&] { VqPDPageGetNumber(page); }), 0);

    // A page that is not there: the constructor raises and holds nothing.
    EXPECT_NE(vqtest::RaisedCode([&] { CBPContent missing(d, 3); }), 0);
}

}  // namespace
