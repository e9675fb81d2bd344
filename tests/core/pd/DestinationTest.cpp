// Destinations of every fit type built and read back, named destinations
// resolved through the Dests tree, and file specifications.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/core/as/ReportSupport.h"
#include "tests/core/pd/DocTreesSupport.h"

namespace {

using vqtest::CosText;
using vqtest::RaisedCode;

// Builds small PDFs in memory, opens them through the fixture and compares what the destination
// and file specification calls return with short texts, numbers or error codes. Values are
// compared through CosText, which follows references and shows a page dictionary by its object
// number, so page index n reads as page#(3 + n) in files made by FileWith. Calls expected to fail
// run in lambdas handed to RaisedCode, where 0 stands for no error. One test reads a PDF that
// Ghostscript writes instead. Each test opens its own documents and gives back the pages and path
// names it acquires.
constexpr ASErrorCode kBadParameter = 0x40000003;
constexpr ASErrorCode kBadDest = 0x4004002E;
// Marks a coordinate or zoom the destination does not give. It is the lowest 32-bit value, so 0
// stays usable as a real coordinate.
constexpr ASFixed kNone = static_cast<ASFixed>(0x80000000u);

using Destinations = vqtest::DocTreesTest;

// The division drops any fraction: 700 * 65536 reads "700", but 10.5 would read "10" too. Expected
// texts are exact only for whole numbers.
std::string Attr(ASFixed v) { return v == kNone ? "-" : std::to_string(v / 65536); }

// Three pages; page 1 is object 4. The Dests tree (object 10) names two
// destinations: Intro as a dictionary with D, Chap as an array.
std::string DestsFile()
{
    // Pages take objects 3 to 5, so the tree at 10 collides with none of them. Its keys stand in
    // byte order, as a name tree requires. Odd leads to 7, which is neither an array nor a
    // dictionary with D.
    return vqtest::FileWith(3, "/Names << /Dests 10 0 R >>",
                            {"<< /Names [(Chap) [5 0 R /FitH 30] (Intro) << /D [4 0 R /Fit] >> (Odd) 7] >>"}, 10);
}

TEST_F(Destinations, EveryFitTypeIsBuiltAndReadBack)
{
    PDDoc doc = Open(DestsFile());
    const PDPage page = VqPDDocAcquirePage(doc, 1);
    // left 10, top 700, right 300, bottom 50; zoom 2.
    const ASFixedRect rect{10 * 65536, 700 * 65536, 300 * 65536, 50 * 65536};
    struct Case {
        const char* fit;
        const char* array;
        const char* attrs;  // left top right bottom zoom as read back
    };
    // Every case gets the same rectangle and zoom, so the array shows which of them a fit uses:
    // FitH keeps only the top, 700, and FitV only the left, 10. FitR writes left, bottom, right,
    // top, while ASFixedRect holds left, top, right, bottom. An unknown fit name is kept, without
    // numbers.
    const Case cases[] = {
        {"XYZ", "[page#4 /XYZ 10 700 2]", "10 700 - - 2"},
        {"Fit", "[page#4 /Fit]", "- - - - -"},
        {"FitH", "[page#4 /FitH 700]", "- 700 - - -"},
        {"FitV", "[page#4 /FitV 10]", "10 - - - -"},
        {"FitR", "[page#4 /FitR 10 50 300 700]", "10 700 300 50 -"},
        {"FitB", "[page#4 /FitB]", "- - - - -"},
        {"FitBH", "[page#4 /FitBH 700]", "- 700 - - -"},
        {"FitBV", "[page#4 /FitBV 10]", "10 - - - -"},
        {"Sideways", "[page#4 /Sideways]", "- - - - -"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fit);
        const PDViewDest dest = VqPDViewDestCreate(doc, page, VqASAtomFromString(c.fit), rect, 2 * 65536);
        EXPECT_EQ(CosText(dest), c.array);
        // No page has index -7, so a call that leaves the output alone cannot pass for one that
        // found the page.
        ASInt32 pageNum = -7;
        ASAtom fit = ASAtomNull;
        ASFixedRect got{};
        ASFixed zoom = 0;
        VqPDViewDestGetAttr(dest, &pageNum, &fit, &got, &zoom);
        EXPECT_EQ(pageNum, 1);
        EXPECT_STREQ(VqASAtomGetString(fit), c.fit);
        EXPECT_EQ(Attr(got.left) + " " + Attr(got.top) + " " + Attr(got.right) + " " + Attr(got.bottom) + " " +
                      Attr(zoom),
                  c.attrs);
        EXPECT_TRUE(VqCosObjEqual(VqPDViewDestFromCosObj(dest), dest));
    }

    // A page of another document cannot go into this one's array.
    PDDoc other = Open(vqtest::PageTreeFile(1, 4));
    const PDPage foreign = VqPDDocAcquirePage(other, 0);
    EXPECT_EQ(RaisedCode([&] { VqPDViewDestCreate(doc, foreign, VqASAtomFromString("Fit"), rect, 0); }),
              kBadParameter);
    VqPDPageRelease(foreign);
    VqPDPageRelease(page);
}

TEST_F(Destinations, ReadingGivesZeroForNullsAndNoValueForMissingOnes)
{
    PDDoc doc = Open(DestsFile());
    struct Case {
        const char* dest;
        ASInt32 page;
        const char* attrs;
    };
    // A null counts as 0 under XYZ but leaves FitH without a top. A page given as an integer is
    // reported as it stands, 3 even in this file of two pages. The string (x) is no page, so
    // pageNum keeps its -7 while the fit and its left of 5 are still read.
    const Case cases[] = {
        {"[4 0 R /XYZ null null null]", 1, "0 0 - - 0"},
        {"[4 0 R /FitH null]", 1, "- - - - -"},
        {"[3 /Fit]", 3, "- - - - -"},
        {"[(x) /FitV 5]", -7, "5 - - - -"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dest);
        // The destination is parsed from file text, as the catalog's D entry, and its 4 0 R is the
        // second page, index 1.
        PDDoc d = Open(vqtest::FileWith(2, "/D " + std::string(c.dest)));
        const CosObj dest = VqCosDictGet(VqCosDocGetRoot(d->GetCosDoc()), VqAtom(VqPredefinedAtom::D));
        ASInt32 pageNum = -7;
        ASAtom fit = ASAtomNull;
        ASFixedRect got{};
        ASFixed zoom = 0;
        VqPDViewDestGetAttr(dest, &pageNum, &fit, &got, &zoom);
        EXPECT_EQ(pageNum, c.page);
        EXPECT_EQ(Attr(got.left) + " " + Attr(got.top) + " " + Attr(got.right) + " " + Attr(got.bottom) + " " +
                      Attr(zoom),
                  c.attrs);
    }
    ASInt32 pageNum = 0;
    ASAtom fit = 0;
    ASFixedRect got{};
    ASFixed zoom = 0;
    // Attributes are read from the array itself. A name has to go through VqPDViewDestResolve
    // first, even one that the tree knows.
    const CosObj name = VqCosNewName(doc->GetCosDoc(), 0, VqASAtomFromString("Chap"));
    EXPECT_EQ(RaisedCode([&] { VqPDViewDestGetAttr(name, &pageNum, &fit, &got, &zoom); }), kBadParameter);
}

TEST_F(Destinations, NamedDestinationsResolveThroughTheDestsTree)
{
    PDDoc doc = Open(DestsFile());
    const CosDoc cos = doc->GetCosDoc();
    const auto name = [&](const char* text) { return VqCosNewName(cos, 0, VqASAtomFromString(text)); };
    EXPECT_EQ(CosText(VqPDViewDestResolve(Str(doc, "Intro"), doc)), "[page#4 /Fit]");
    EXPECT_EQ(CosText(VqPDViewDestResolve(name("Chap"), doc)), "[page#5 /FitH 30]");
    // This array of names and values serves as an explicit destination: an array comes back
    // unchanged, without a check that it starts with a page.
    const CosObj explicitDest = VqCosDictGet(VqCosDocGetObjByID(cos, 10), VqAtom(VqPredefinedAtom::Names));
    EXPECT_TRUE(VqCosObjEqual(VqPDViewDestResolve(explicitDest, doc), explicitDest));

    EXPECT_EQ(RaisedCode([&] { VqPDViewDestResolve(name("Missing"), doc); }), kBadDest);
    // The name is found but its value is 7, which raises the same code as a missing name.
    EXPECT_EQ(RaisedCode([&] { VqPDViewDestResolve(Str(doc, "Odd"), doc); }), kBadDest);
    EXPECT_EQ(RaisedCode([&] { VqPDViewDestResolve(VqCosNewInteger(cos, 0, 1), doc); }), kBadDest);
    // A document without a Dests tree resolves no name.
    PDDoc plain = Open(vqtest::PageTreeFile(1, 4));
    EXPECT_EQ(RaisedCode([&] { VqPDViewDestResolve(Str(plain, "Intro"), plain); }), kBadDest);

    struct Validity {
        CosObj obj;
        ASBool valid;
    };
    // Validity depends on the type alone, so an empty array passes. A dictionary does not,
    // although the tree may hold one with D: only resolving a name unwraps it.
    const Validity validity[] = {
        {name("x"), 1},
        {Str(doc, "x"), 1},
        {VqCosNewArray(cos, 0, 0), 1},
        {VqCosNewDict(cos, 0, 0), 0},
        {VqCosNewInteger(cos, 0, 3), 0},
        {CosObj{}, 0},
    };
    for (const Validity& v : validity) {
        EXPECT_EQ(VqPDViewDestIsValid(v.obj), v.valid);
        // The calls must agree on each value, but report a bad one differently: this one raises,
        // VqPDViewDestGetCosObj returns a null object.
        EXPECT_EQ(RaisedCode([&] { VqPDViewDestFromCosObj(v.obj); }), v.valid ? 0 : kBadDest);
        EXPECT_EQ(CosObjIsNull(VqPDViewDestGetCosObj(v.obj)), !v.valid);
    }
    // Made indirect, so that it is an object of its own which can be destroyed and leave a stale
    // handle behind.
    const CosObj gone = VqCosNewArray(cos, 1, 0);
    VqPDViewDestDestroy(gone);
    EXPECT_EQ(VqPDViewDestIsValid(gone), 0);
}

// Files of PDF 1.1 keep their named destinations in the catalog's Dests
// dictionary; a name tree, where there is one, is asked first.
TEST_F(Destinations, NamedDestinationsOfOlderFilesResolveThroughTheCatalogsDests)
{
    // Both leads to object 3 here and to object 5 in the tree below, so the page in the result
    // tells which of the two answered.
    const std::string catalogDests =
        "<< /Chap [5 0 R /FitH 30] /Intro << /D [4 0 R /Fit] >> /Odd 7 /Both [3 0 R /Fit] >>";
    PDDoc old = Open(vqtest::FileWith(3, "/Dests 10 0 R", {catalogDests}, 10));
    PDDoc both = Open(vqtest::FileWith(3, "/Dests 10 0 R /Names << /Dests 11 0 R >>",
                                       {catalogDests, "<< /Names [(Both) [5 0 R /Fit] (Only) [4 0 R /Fit]] >>"}, 10));
    // An array with the look of a dictionary's key and value, which must not be searched as one.
    PDDoc notADict = Open(vqtest::FileWith(3, "/Dests [/Chap [5 0 R /Fit]]"));
    const auto name = [](PDDoc doc, const char* text) {
        return VqCosNewName(doc->GetCosDoc(), 0, VqASAtomFromString(text));
    };
    struct Case {
        const char* what;
        PDDoc doc;
        CosObj dest;
        const char* resolved;  // null: raises kBadDest
    };
    // The string with a zero byte is six bytes long. Compared only up to the zero it would equal
    // Chap and resolve to page#5, so the lookup has to use the full length.
    const Case cases[] = {
        {"a name to an array", old, name(old, "Chap"), "[page#5 /FitH 30]"},
        {"a name to a dictionary with D", old, name(old, "Intro"), "[page#4 /Fit]"},
        {"a string by its bytes", old, Str(old, "Chap"), "[page#5 /FitH 30]"},
        {"the tree before the dictionary", both, Str(both, "Both"), "[page#5 /Fit]"},
        {"the dictionary where the tree lacks the name", both, name(both, "Intro"), "[page#4 /Fit]"},
        {"the tree alone", both, name(both, "Only"), "[page#4 /Fit]"},
        {"a name neither has", both, name(both, "Missing"), nullptr},
        {"a value no destination", old, name(old, "Odd"), nullptr},
        {"a string with a zero byte", old, Str(old, std::string("Chap\0x", 6)), nullptr},
        {"a string no name was made of", old, Str(old, "NeverAnAtom-7f3c"), nullptr},
        {"a Dests that is no dictionary", notADict, name(notADict, "Chap"), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.resolved)
            EXPECT_EQ(CosText(VqPDViewDestResolve(c.dest, c.doc)), c.resolved);
        else
            EXPECT_EQ(RaisedCode([&] { VqPDViewDestResolve(c.dest, c.doc); }), kBadDest);
    }
    // Holds only while nothing else in the process makes an atom of this text, so it must not be
    // passed to VqASAtomFromString elsewhere.
    ASAtom made = ASAtomNull;
    EXPECT_FALSE(VqASAtomExistsForString("NeverAnAtom-7f3c", &made)) << "looking a string up makes no atom";
}

// The link of a file Ghostscript writes as PDF 1.1 names its destination;
// the name leads to page 3.
TEST_F(Destinations, TheLinkOfAGhostscriptFileOfPdf11LeadsToItsNamedPage)
{
    if (!vqtest::Succeeds("gs --version"))
        GTEST_SKIP() << "no Ghostscript";
    const std::string pdf = (dir_.path() / "catalog-dests.pdf").string();
    // Compatibility level 1.1 is what makes Ghostscript write the destinations in the old form.
    // Without the file the rest has nothing to read, hence the assertion.
    ASSERT_TRUE(vqtest::Succeeds("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pdfwrite -dCompatibilityLevel=1.1 "
                                 "-sOutputFile='" + pdf + "' '" + std::string(VQ_TEST_FIXTURES) +
                                 "/links/catalog-dests.ps'"));
    PDDoc doc = OpenPath(pdf);
    ASSERT_NE(doc, nullptr);
    const PDPage first = VqPDDocAcquirePage(doc, 0);
    ASSERT_EQ(VqPDPageGetNumAnnots(first), 1);
    const PDViewDest dest = VqPDActionGetDest(VqPDLinkAnnotGetAction(VqPDPageGetAnnot(first, 0)));
    VqPDPageRelease(first);
    EXPECT_EQ(VqCosObjGetType(dest), CosName) << "a name, as PDF 1.1 writes it";
    const PDViewDest resolved = VqPDViewDestResolve(dest, doc);
    ASInt32 page = -1;
    ASAtom fit = ASAtomNull;
    ASFixedRect rect{};
    ASFixed zoom = 0;
    VqPDViewDestGetAttr(resolved, &page, &fit, &rect, &zoom);
    // Indexes count from 0, so this is page 3.
    EXPECT_EQ(page, 2);
    EXPECT_STREQ(VqASAtomGetString(fit), "Fit");
    // The outputs are reused. Page and fit both differ from the first result, so values left over
    // from it would fail the checks.
    VqPDViewDestGetAttr(VqPDViewDestResolve(Str(doc, "Intro"), doc), &page, &fit, &rect, &zoom);
    EXPECT_EQ(page, 1);
    EXPECT_STREQ(VqASAtomGetString(fit), "XYZ");
}

TEST_F(Destinations, FileSpecificationPathsFitTheirBuffers)
{
    PDDoc doc = Open(vqtest::PageTreeFile(1, 4));
    const CosDoc cos = doc->GetCosDoc();
    const CosObj asString = Str(doc, "/abc/d.ef");  // 9 bytes
    const CosObj asDict = VqCosNewDict(cos, 0, 1);
    VqCosDictPut(asDict, VqASAtomFromString("F"), Str(doc, "/abc/d.ef"));
    // A bare string and a dictionary with F must behave alike.
    for (const CosObj spec : {asString, asDict}) {
        // Without a buffer the call returns the length needed, not counting the terminating zero.
        EXPECT_EQ(VqPDFileSpecGetDIPath(spec, nullptr, 0), 9);
        char buffer[24];
        std::memset(buffer, 'x', sizeof buffer);
        // With room for 5 bytes it writes four characters and a zero, and returns 5. The x at
        // either end of the next comparison shows that nothing outside those bytes was touched.
        EXPECT_EQ(VqPDFileSpecGetDIPath(spec, buffer + 1, 5), 5);
        EXPECT_EQ(std::string(buffer, 7), std::string("x/abc\0x", 7));
        EXPECT_EQ(VqPDFileSpecGetDIPath(spec, buffer + 1, 20), 9);
        EXPECT_STREQ(buffer + 1, "/abc/d.ef");
        // The rest of the given size is filled with zeros: of 20 bytes the path takes 9, leaving
        // 11 from buffer + 10 on.
        EXPECT_EQ(std::string(buffer + 10, 11), std::string(11, '\0'));
        // No room: nothing is written, before the buffer or in it.
        std::memset(buffer, 'x', sizeof buffer);
        EXPECT_EQ(VqPDFileSpecGetDIPath(spec, buffer + 1, 0), 0);
        EXPECT_EQ(std::string(buffer, 3), "xxx");
    }
}

TEST_F(Destinations, FileSpecificationsFromPathsAndBack)
{
    PDDoc doc = Open(vqtest::PageTreeFile(1, 4));
    const std::string path = (dir_.path() / "sub" / "target.pdf").string();
    VqASPathName name = VqASFileSysCreatePathName(nullptr, VqAtom(VqPredefinedAtom::Cstring), path.c_str(), nullptr);
    const VqASFileSys fs = VqASFileSysGetDefault();

    // Without a file system the dictionary gets no FS entry, and reading it back falls back to the
    // default one, as a plain string does.
    const PDFileSpec plain = VqPDFileSpecNewFromPath(doc, nullptr, name, nullptr);
    EXPECT_EQ(CosText(VqCosDictGet(plain, VqAtom(VqPredefinedAtom::Type))), "/Filespec");
    EXPECT_TRUE(CosObjIsNull(VqCosDictGet(plain, VqASAtomFromString("FS"))));
    EXPECT_EQ(CosText(VqCosDictGet(plain, VqASAtomFromString("F"))), "(" + path + ")");

    const PDFileSpec named = VqPDFileSpecNewFromPath(doc, fs, name, nullptr);
    EXPECT_EQ(VqCosNameValue(VqCosDictGet(named, VqASAtomFromString("FS"))), VqPDFileSpecGetFileSysName(named));
    EXPECT_EQ(VqPDFileSpecGetFileSys(named), VqASFileSysGetByName(VqPDFileSpecGetFileSysName(named)));
    EXPECT_EQ(VqPDFileSpecGetFileSys(plain), fs);
    EXPECT_EQ(VqPDFileSpecGetFileSys(Str(doc, "/x")), fs);

    // A path name of its own, released below separately from the one the specification was made
    // from.
    VqASPathName back = VqPDFileSpecAcquirePath(named, nullptr);
    char text[512] = {};
    EXPECT_EQ(VqPDFileSpecGetDIPath(named, text, sizeof text), static_cast<ASInt32>(path.size()));
    EXPECT_EQ(text, path);
    char* shown = VqASFileSysDisplayStringFromPath(nullptr, back);
    EXPECT_STREQ(shown, path.c_str());
    VqASMemFree(shown);
    VqASFileSysReleasePath(nullptr, back);
    VqASFileSysReleasePath(nullptr, name);

    // A file system nobody registered gives what the registry gives for it.
    const CosObj foreign = VqCosNewDict(doc->GetCosDoc(), 0, 2);
    VqCosDictPut(foreign, VqASAtomFromString("FS"), VqCosNewName(doc->GetCosDoc(), 0, VqASAtomFromString("NoFS")));
    EXPECT_EQ(VqPDFileSpecGetFileSys(foreign), VqASFileSysGetByName(VqASAtomFromString("NoFS")));

    EXPECT_EQ(VqPDFileSpecGetDoc(named), doc);
    // A Cos document that no PD document wraps, so there is none to return. The test made it and
    // closes it itself.
    const CosDoc loose = VqCosDocCreate(0);
    EXPECT_EQ(VqPDFileSpecGetDoc(VqCosNewString(loose, 0, "a", 1)), nullptr);
    VqCosDocClose(loose);
    // Unlike a destination, a null object counts as a valid file specification; a stale handle
    // does not.
    EXPECT_EQ(VqPDFileSpecIsValid(CosObj{}), 1);
    const CosObj stale = VqCosNewDict(doc->GetCosDoc(), 1, 0);
    VqCosObjDestroy(stale);
    EXPECT_EQ(VqPDFileSpecIsValid(stale), 0);
}

}  // namespace
