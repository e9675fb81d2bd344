// Article threads and bead rings: rings built from fresh beads and walked
// both ways, beads inserted and cut, the thread's first bead kept on a live
// bead, information strings, and the written file checked by qpdf.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/cos/CVqCosObjReference.h"
#include "core/pd/CVqPDThread.h"
#include "tests/core/as/ReportSupport.h"
#include "tests/core/pd/DocTreesSupport.h"

namespace {

using vqtest::CosText;
using vqtest::LastReport;

using Threads = vqtest::DocTreesTest;

// A reference to object `number`, as links between beads hold them.
CosObj Ref(PDDoc doc, ASUns32 number) { return VqCosNewReference(doc->GetCosDoc(), number, 0); }

ASFixed Fx(int v) { return v * ASFixedOne; }
ASFixedRect Rect(int l, int t, int r, int b) { return ASFixedRect{Fx(l), Fx(t), Fx(r), Fx(b)}; }

// The beads met following N (or V) from `start` until it comes back, as
// names from `names`; "?" for a bead not in it, and at most 10 steps.
std::string Walk(PDBead start, const std::vector<std::pair<std::string, PDBead>>& names, bool forward)
{
    std::string out;
    PDBead bead = start;
    for (int i = 0; i < 10; ++i) {
        std::string name = "?";
        for (const auto& [n, b] : names)
            if (VqPDBeadEqual(b, bead))
                name = n;
        out += name;
        bead = forward ? VqPDBeadGetNext(bead) : VqPDBeadGetPrev(bead);
        if (VqCosObjGetType(bead) != CosDict || VqPDBeadEqual(bead, start))
            break;
    }
    return out;
}

TEST_F(Threads, RingOfFreshBeadsIsWalkedBothWaysAndCut)
{
    PDDoc doc = Open(vqtest::FileWith(2, ""));
    PDPage p0 = VqPDDocAcquirePage(doc, 0);
    PDPage p1 = VqPDDocAcquirePage(doc, 1);
    const ASFixedRect r = Rect(72, 720, 540, 72);
    const PDBead a = VqPDBeadNew(p0, &r);
    EXPECT_EQ(CosText(VqCosDictGet(a, VqASAtomFromString("R"))), "[72 720 540 72]");
    EXPECT_EQ(CosText(VqCosDictGet(a, VqAtom(VqPredefinedAtom::P))), "page#3");
    EXPECT_TRUE(CosObjIsNull(VqPDBeadGetNext(a)));

    // A fresh bead is a ring of one: inserting after it closes a ring.
    const PDBead b = VqPDBeadNew(p0, &r);
    const PDBead c = VqPDBeadNew(p1, &r);
    VqPDBeadInsert(a, b);
    VqPDBeadInsert(b, c);
    const std::vector<std::pair<std::string, PDBead>> names{{"a", a}, {"b", b}, {"c", c}};
    EXPECT_EQ(Walk(a, names, true), "abc");
    EXPECT_EQ(Walk(a, names, false), "acb");

    const PDBead d = VqPDBeadNew(p1, &r);
    auto all = names;
    all.push_back({"d", d});
    VqPDBeadInsert(a, d);
    EXPECT_EQ(Walk(a, all, true), "adbc");
    EXPECT_EQ(Walk(c, all, false), "cbda");
    EXPECT_EQ(CosText(VqCosDictGet(d, VqAtom(VqPredefinedAtom::P))), "page#4");

    VqPDBeadDestroy(b);
    const std::vector<std::pair<std::string, PDBead>> left{{"a", a}, {"c", c}, {"d", d}};
    EXPECT_EQ(Walk(a, left, true), "adc");
    EXPECT_EQ(Walk(a, left, false), "acd");

    // Changing page and rectangle leaves the links alone.
    const ASFixedRect moved = Rect(1, 2, 3, 4);
    VqPDBeadSetRect(d, &moved);
    VqPDBeadSetPage(d, p0);
    EXPECT_EQ(CosText(VqCosDictGet(d, VqASAtomFromString("R"))), "[1 2 3 4]");
    EXPECT_EQ(CosText(VqCosDictGet(d, VqAtom(VqPredefinedAtom::P))), "page#3");
    EXPECT_EQ(Walk(d, left, true), "dca");
    VqPDPageRelease(p0);
    VqPDPageRelease(p1);
}

// The thread's F never names a destroyed bead: it moves to the next bead,
// and the thread is emptied with its last bead. Threads built here and one
// read from a file (listed in Threads, its first bead without T) alike.
TEST_F(Threads, DestroyingTheFirstBeadMovesTheThreadOn)
{
    PDDoc doc = Open(vqtest::FileWith(1, "/Threads [20 0 R]",
                                      {"<< /Type /Thread /F 21 0 R >>",
                                       "<< /Type /Bead /P 3 0 R /R [0 0 10 10] /N 22 0 R /V 22 0 R >>",
                                       "<< /Type /Bead /P 3 0 R /R [0 0 20 20] /N 21 0 R /V 21 0 R >>"}));
    PDPage page = VqPDDocAcquirePage(doc, 0);
    const ASFixedRect r = Rect(0, 10, 10, 0);
    struct Case {
        const char* name;
        PDThread thread;
        PDBead first;
        PDBead second;
    };
    const PDThread made = VqPDThreadNew(doc);
    const PDBead x = VqPDBeadNew(page, &r);
    const PDBead y = VqPDBeadNew(page, &r);
    VqPDBeadInsert(x, y);
    VqPDThreadSetFirstBead(made, x);
    const Case cases[] = {
        {"built", made, x, y},
        {"read", Ref(doc, 20), Ref(doc, 21), Ref(doc, 22)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(VqPDBeadEqual(VqPDThreadGetFirstBead(c.thread), c.first));
        VqPDBeadDestroy(c.first);
        EXPECT_TRUE(VqPDBeadEqual(VqPDThreadGetFirstBead(c.thread), c.second));
        EXPECT_TRUE(VqPDBeadEqual(VqPDBeadGetNext(c.second), c.second));
        VqPDBeadDestroy(c.second);
        EXPECT_TRUE(CosObjIsNull(VqPDThreadGetFirstBead(c.thread)));
    }
    // The first bead names its thread until the thread goes.
    const PDThread kept = VqPDThreadNew(doc);
    const PDBead z = VqPDBeadNew(page, &r);
    VqPDThreadSetFirstBead(kept, z);
    EXPECT_TRUE(VqCosObjEqual(VqCosDictGet(z, VqAtom(VqPredefinedAtom::T)), kept));
    VqPDThreadDestroy(kept);
    EXPECT_FALSE(VqCosDictKnown(z, VqAtom(VqPredefinedAtom::T)));
    VqPDPageRelease(page);
    const std::string saved = SaveCopy(doc);
    EXPECT_TRUE(vqtest::Succeeds("qpdf --check '" + saved + "'"));
}

TEST_F(Threads, InformationStrings)
{
    PDDoc doc = Open(vqtest::FileWith(1, "", {"<< /Type /Thread /I << /Title (Ten bytes!) >> >>"}));
    const PDThread thread = Obj(doc, 20);
    struct Case {
        const char* name;
        int bufSize;
        int result;
        std::string bytes;
    };
    const Case cases[] = {
        {"cut to the buffer", 4, 4, "Ten "},
        {"rest zero-filled", 16, 10, std::string("Ten bytes!") + std::string(6, '\0')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<char> buffer(static_cast<size_t>(c.bufSize), 'x');
        EXPECT_EQ(VqPDThreadGetInfo(thread, "Title", buffer.data(), c.bufSize), c.result);
        EXPECT_EQ(std::string(buffer.data(), buffer.size()), c.bytes);
    }
    VqPDThreadSetInfo(thread, "Author", "Ann", 3);
    char buffer[8] = {};
    EXPECT_EQ(VqPDThreadGetInfo(thread, "Author", buffer, 8), 3);
    EXPECT_STREQ(buffer, "Ann");

    // A new thread has no I: reading gives 0, writing creates nothing.
    const PDThread fresh = VqPDThreadNew(doc);
    EXPECT_EQ(VqPDThreadGetInfo(fresh, "Title", buffer, 8), 0);
    VqPDThreadSetInfo(fresh, "Title", "T", 1);
    EXPECT_EQ(LastReport(), "Error in VqPDThreadSetInfo(): cannot to set info to thread.");
    EXPECT_FALSE(VqCosDictKnown(fresh, VqASAtomFromString("I")));
}

TEST_F(Threads, ValidityAndMissingKeys)
{
    PDDoc doc = Open(vqtest::FileWith(1, ""));
    const CosObj array = VqCosNewArray(doc->GetCosDoc(), 0, 0);
    EXPECT_TRUE(CosObjIsNull(VqPDBeadGetCosObj(array)));
    EXPECT_EQ(LastReport(), "This bead is not valid cos dict.");
    EXPECT_TRUE(CosObjIsNull(VqPDThreadGetCosObj(array)));
    EXPECT_EQ(LastReport(), "This thread is not valid cos dict.");

    // A bead without P or R keeps what it has.
    const CosObj bare = VqCosNewDict(doc->GetCosDoc(), 1, 1);
    PDPage page = VqPDDocAcquirePage(doc, 0);
    VqPDBeadSetPage(bare, page);
    EXPECT_EQ(LastReport(), "Error in VqPDBeadSetPage(): bead has not a page key.");
    const ASFixedRect r = Rect(1, 2, 3, 4);
    VqPDBeadSetRect(bare, &r);
    EXPECT_FALSE(VqCosDictKnown(bare, VqAtom(VqPredefinedAtom::P)));
    EXPECT_FALSE(VqCosDictKnown(bare, VqASAtomFromString("R")));
    VqPDPageRelease(page);
}

}  // namespace
