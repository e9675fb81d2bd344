// Actions: validity and what is read from them, and copying them out of one
// document into another with their pages mapped by index, along Next chains
// (looping ones included) and through named destinations.

#include <gtest/gtest.h>

#include <string>

#include "tests/core/as/ReportSupport.h"
#include "tests/core/pd/DocTreesSupport.h"

namespace {

using vqtest::CosText;
using vqtest::LastReport;
using vqtest::RaisedCode;

// Checks reading, copying and pasting of actions on small documents made by FileWith, in which the
// page of index i is object 3 + i and has a MediaBox 100 + i wide, so a page can be recognised by
// its width. VqPDActionCopy makes a record that holds page indexes in place of page references,
// VqPDActionPaste turns them into pages of the target, and VqPDActionDestroyCopy ends the record.
// The helpers print a destination with its page shown by index, which makes source and target
// comparable.
constexpr ASErrorCode kBadParameter = 0x40000003;
// Raised for an object that is no valid action, for a destination name that cannot be resolved and
// for a catalog without an open action.
constexpr ASErrorCode kBadDest = 0x4004002E;

using Actions = vqtest::DocTreesTest;
using vqtest::FileWith;

// The MediaBox width of the page dictionary a destination array starts with,
// which tells which page of its document it is; -1 for anything else.
int PageWidth(CosObj dest)
{
    const CosObj page = VqCosArrayGet(dest, 0);
    // A page given as a plain number, as in [2 /Fit], ends here with -1; it names no page object
    // that could be measured.
    if (VqCosObjGetType(page) != CosDict)
        return -1;
    // A MediaBox is left, bottom, right, top, so entry 2 is the width when the box starts at 0.
    return VqCosIntegerValue(VqCosArrayGet(VqCosDictGet(page, VqAtom(VqPredefinedAtom::MediaBox)), 2));
}

// The catalog's OpenAction: a reference, as a link or bookmark holds one.
CosObj OpenAction(PDDoc doc)
{
    return VqCosDictGet(VqCosDocGetRoot(doc->GetCosDoc()), VqASAtomFromString("OpenAction"));
}

// An explicit destination as text, its page shown as "p<index>" of `doc`.
std::string DestText(CosObj dest, PDDoc doc)
{
    std::string text = CosText(dest);
    const CosObj page = VqCosArrayGet(dest, 0);
    // A destination whose page is still a number is returned unchanged, so "[2 /Fit]" and "[p2
    // /Fit]" tell an unmapped page from a mapped one.
    if (VqCosObjGetType(page) == CosDict) {
        EXPECT_EQ(VqCosObjGetDoc(page), doc->GetCosDoc());
        // The width gives the index, 102 meaning page 2, and the page found there must be the same
        // object. A copied page dictionary with the right width but outside the page tree fails
        // here.
        EXPECT_TRUE(VqCosObjEqual(page, VqPDDocGetPageObjByNum(doc, PageWidth(dest) - 100)))
            << "not a page of the document's page tree";
        // Replaces what stands between the opening bracket and the first space, so only the page
        // changes and the rest of the destination is kept.
        text.replace(1, text.find(' ') - 1, "p" + std::to_string(PageWidth(dest) - 100));
    }
    return text;
}

TEST_F(Actions, ValidityAndWhatIsReadFromAnAction)
{
    PDDoc doc = Open(FileWith(2, "/Names << /Dests 10 0 R >>", {"<< /Names [(Here) [3 0 R /Fit]] >>"}, 10));
    const CosDoc cos = doc->GetCosDoc();
    struct Case {
        const char* dict;
        ASBool valid;
        const char* report;
    };
    // Type may be left out but must be Action if present, and S must be a name. A bare
    // destination, as an array or as a name in the tree, counts as an action too.
    const Case cases[] = {
        {"<< /S /URI >>", 1, ""},
        {"<< /Type /Action /S /GoTo >>", 1, ""},
        {"<< /Type /Action >>", 0, "The Type of action key is invalid."},
        {"<< /Type /Action /S (GoTo) >>", 0, "The Type of action key is invalid."},
        {"<< /Type /Link /S /GoTo >>", 0, "The Type key is invalid."},
        {"<< /Type 5 /S /GoTo >>", 0, "The Type key is not a name."},
        {"5", 0, "The action cos object is not a dictionary or dest."},
        {"[3 0 R /Fit]", 1, ""},
        {"(Here)", 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dict);
        // Every row gets its own document with the value under the catalog's A key. The Dests tree
        // is included so that (Here) can be resolved.
        PDDoc d = Open(FileWith(2, "/A " + std::string(c.dict) + " /Names << /Dests 10 0 R >>",
                                {"<< /Names [(Here) [3 0 R /Fit]] >>"}, 10));
        const CosObj action = VqCosDictGet(VqCosDocGetRoot(d->GetCosDoc()), VqASAtomFromString("A"));
        EXPECT_EQ(VqPDActionIsValid(action), c.valid);
        if (!c.valid) {
            EXPECT_EQ(LastReport(), c.report);
        }
        // The same validity decides the other calls: for an invalid object the subtype and the
        // object come back null, while only VqPDActionFromCosObj raises.
        EXPECT_EQ(VqPDActionGetSubtype(action) == ASAtomNull, !c.valid);
        EXPECT_EQ(RaisedCode([&] { VqPDActionFromCosObj(action); }), c.valid ? 0 : kBadDest);
        EXPECT_EQ(CosObjIsNull(VqPDActionGetCosObj(action)), !c.valid);
    }
    // A null object is simply answered as not valid, in contrast to the unknown name below.
    EXPECT_EQ(VqPDActionIsValid(CosObj{}), 0);
    // A name the tree lacks cannot be resolved: that is raised, not answered.
    EXPECT_EQ(RaisedCode([&] { VqPDActionIsValid(Str(doc, "Nowhere")); }), kBadDest);

    const PDAction uri = VqPDActionNew(doc, A("URI"));
    EXPECT_EQ(CosText(VqCosDictGet(uri, VqAtom(VqPredefinedAtom::Type))), "/Action");
    EXPECT_EQ(VqPDActionGetSubtype(uri), A("URI"));
    EXPECT_TRUE(CosObjIsNull(VqPDActionGetDest(uri)));
    const PDAction named = VqPDActionNew(doc, A("Named"));
    VqCosDictPut(named, VqAtom(VqPredefinedAtom::N), VqCosNewName(cos, 0, A("NextPage")));
    // For this action the destination call answers the N entry, as there is no D.
    EXPECT_EQ(CosText(VqPDActionGetDest(named)), "/NextPage");
    const CosObj noSubtype = VqCosNewDict(cos, 0, 0);
    // Without a subtype the call does not raise; it answers null and leaves a report.
    EXPECT_TRUE(CosObjIsNull(VqPDActionGetDest(noSubtype)));
    EXPECT_EQ(LastReport(), "Error in VqPDActionGetDest");

    const PDFileSpec spec = Str(doc, "/other.pdf");
    const PDAction launch = VqPDActionNewFromFileSpec(doc, A("Launch"), spec);
    EXPECT_EQ(CosText(VqPDActionGetFileSpec(launch)), "(/other.pdf)");
    EXPECT_TRUE(CosObjIsNull(VqPDActionGetFileSpec(uri)));

    const PDPage page = VqPDDocAcquirePage(doc, 1);
    const PDViewDest dest = VqPDViewDestCreate(doc, page, A("Fit"), ASFixedRect{}, 0);
    // The page is released as soon as the destination is made; the destination is used further on
    // without it.
    VqPDPageRelease(page);
    const PDAction goTo = VqPDActionNewFromDest(doc, dest, doc);
    EXPECT_EQ(VqPDActionGetSubtype(goTo), A("GoTo"));
    EXPECT_TRUE(VqCosObjEqual(VqPDActionGetDest(goTo), dest));
    PDDoc other = Open(FileWith(1, ""));
    const PDViewDest foreign = VqCosNewArray(other->GetCosDoc(), 0, 0);
    // The destination belongs to another document than the one the action is made in, which is
    // refused.
    EXPECT_EQ(RaisedCode([&] { VqPDActionNewFromDest(doc, foreign, other); }), kBadParameter);

    VqPDActionDestroy(uri);
    // Destroying an action invalidates the object itself, so a handle still held is answered as no
    // action.
    EXPECT_EQ(VqPDActionIsValid(uri), 0);
    EXPECT_TRUE(VqPDActionEqual(goTo, goTo));
    EXPECT_FALSE(VqPDActionEqual(goTo, named));
}

TEST_F(Actions, AGoToPastesOntoThePageOfTheSameIndexAndOutlivesItsDocument)
{
    // Object 20 is the first of the extra objects, and 5 0 R is the page of index 2.
    PDDoc source = Open(FileWith(5, "/OpenAction 20 0 R", {"<< /S /GoTo /D [5 0 R /XYZ 10 20 0] >>"}));
    const CosObj action = OpenAction(source);
    ASSERT_TRUE(VqPDActionCanCopy(action));
    PDActionCopy copy = VqPDActionCopy(action);
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(VqCosObjIsIndirect(copy->action));
    // The record holds the index 2 where the source has a page reference, which is why it does not
    // depend on the source document.
    EXPECT_EQ(CosText(VqCosDictGet(copy->action, VqAtom(VqPredefinedAtom::D))), "[2 /XYZ 10 20 0]");
    // The source is untouched, and may go before the record is pasted.
    EXPECT_EQ(PageWidth(VqCosDictGet(action, VqAtom(VqPredefinedAtom::D))), 102);
    VqPDDocClose(source);

    PDDoc target = Open(FileWith(5, ""));
    ASSERT_TRUE(VqPDActionCanPaste(target, copy));
    // Pasting does not use up the record: the second round must give the same result as the first.
    for (int round = 0; round < 2; ++round) {
        const PDAction pasted = VqPDActionPaste(target, copy);
        EXPECT_EQ(DestText(VqCosDictGet(pasted, VqAtom(VqPredefinedAtom::D)), target), "[p2 /XYZ 10 20 0]");
    }
    // Too few pages: the index stays, the action is still pasted.
    PDDoc small = Open(FileWith(2, ""));
    const PDAction kept = VqPDActionPaste(small, copy);
    // Index 2 does not exist in a document of two pages, so the number is left in place where a
    // page reference would otherwise go.
    EXPECT_EQ(CosText(VqCosDictGet(kept, VqAtom(VqPredefinedAtom::D))), "[2 /XYZ 10 20 0]");
    EXPECT_QPDF_CLEAN(SaveCopy(target));

    EXPECT_FALSE(VqPDActionCanPaste(target, nullptr));
    VqPDActionDestroyCopy(copy);
    // Destroying a null record is allowed and does nothing.
    VqPDActionDestroyCopy(nullptr);
}

TEST_F(Actions, EveryActionOfANextChainIsMappedAndALoopingChainEnds)
{
    // 20 GoTo -> 21 GoToR -> [22 GoTo, 23 GoTo -> 24 GoTo -> 20 (back to the start)]
    PDDoc source = Open(FileWith(5, "/OpenAction 20 0 R",
                                 {"<< /S /GoTo /D [3 0 R /Fit] /Next 21 0 R >>",
                                  "<< /S /GoToR /F (other.pdf) /D [4 /Fit] /Next [22 0 R 23 0 R] >>",
                                  "<< /S /GoTo /D [4 0 R /FitH 5] >>", "<< /S /GoTo /D [5 0 R /FitV 6] /Next 24 0 R >>",
                                  "<< /S /GoTo /D [7 0 R /FitB] /Next 20 0 R >>"}));
    PDActionCopy copy = VqPDActionCopy(OpenAction(source));
    PDDoc target = Open(FileWith(5, ""));
    // Both the copy and the paste have to follow Next through single actions and arrays and still
    // stop when object 24 leads back to object 20.
    const PDAction pasted = VqPDActionPaste(target, copy);
    ASSERT_FALSE(CosObjIsNull(pasted));

    const ASAtom next = A("Next");
    const ASAtom d = VqAtom(VqPredefinedAtom::D);
    const CosObj goToR = VqCosDictGet(pasted, next);
    const CosObj first = VqCosArrayGet(VqCosDictGet(goToR, next), 0);
    const CosObj second = VqCosArrayGet(VqCosDictGet(goToR, next), 1);
    const CosObj third = VqCosDictGet(second, next);
    EXPECT_EQ(DestText(VqCosDictGet(pasted, d), target), "[p0 /Fit]");
    // The 4 counts pages of other.pdf, so it must stay a number even though the target has a page
    // of index 4 as well.
    EXPECT_EQ(CosText(VqCosDictGet(goToR, d)), "[4 /Fit]");
    EXPECT_EQ(DestText(VqCosDictGet(first, d), target), "[p1 /FitH 5]");
    EXPECT_EQ(DestText(VqCosDictGet(second, d), target), "[p2 /FitV 6]");
    EXPECT_EQ(DestText(VqCosDictGet(third, d), target), "[p4 /FitB]");
    // The loop is kept, closing on the pasted start.
    EXPECT_TRUE(VqCosObjEqual(VqCosDictGet(third, next), pasted));
    EXPECT_QPDF_CLEAN(SaveCopy(target));
    VqPDActionDestroyCopy(copy);
}

TEST_F(Actions, ANamedDestinationPastedTwiceTakesFreeNamesAndTheTargetsPage)
{
    // The source names "Chap" page 3 (index 2); the target already holds
    // "Chap1" for its page 0.
    PDDoc source = Open(FileWith(5, "/Names << /Dests 20 0 R >> /OpenAction 21 0 R",
                                 {"<< /Names [(Chap) << /D [5 0 R /XYZ 1 2 3] >>] >>", "<< /S /GoTo /D (Chap) >>"}));
    PDDoc target = Open(FileWith(4, "/Names << /Dests 20 0 R >>", {"<< /Names [(Chap1) [3 0 R /Fit]] >>"}));
    PDActionCopy copy = VqPDActionCopy(OpenAction(source));
    // For a named destination the record carries the name under PasteKey in an extra PasteData
    // dictionary, so that the paste can enter it in the target's tree.
    const CosObj pasteData = VqCosDictGet(copy->action, A("PasteData"));
    EXPECT_EQ(CosText(VqCosDictGet(pasteData, A("PasteKey"))), "(Chap)");

    const CosObj tree = VqPDDocGetNameTree(target, VqAtom(VqPredefinedAtom::Dests));
    // Chap1 is taken, so the first paste gets Chap2; that entry then exists and the second paste
    // gets Chap3.
    const char* expected[] = {"(Chap2)", "(Chap3)"};
    for (const char* name : expected) {
        SCOPED_TRACE(name);
        const PDAction pasted = VqPDActionPaste(target, copy);
        const CosObj d = VqCosDictGet(pasted, VqAtom(VqPredefinedAtom::D));
        EXPECT_EQ(CosText(d), name);
        // PasteData serves only the transfer and must not end up in the target's action.
        EXPECT_TRUE(CosObjIsNull(VqCosDictGet(pasted, A("PasteData"))));
        // The new name has to lead to the target's own page of index 2, with the position taken
        // from the source.
        EXPECT_EQ(DestText(VqPDViewDestResolve(d, target), target), "[p2 /XYZ 1 2 3]");

    }
    // The name that was there still leads where it led.
    EXPECT_EQ(DestText(VqPDViewDestResolve(Str(target, "Chap1"), target), target), "[p0 /Fit]");
    CosObj value;
    // The key is passed with its length, 5 bytes for "Chap1".
    EXPECT_EQ(VqPDNameTreeGet(tree, "Chap1", 5, &value), 1);
    EXPECT_QPDF_CLEAN(SaveCopy(target));

    // A name the source's tree lacks is carried as it is.
    const CosObj lost = VqPDActionNew(source, A("GoTo"));
    VqCosDictPut(lost, VqAtom(VqPredefinedAtom::D), Str(source, "Appendix"));
    PDActionCopy plain = VqPDActionCopy(lost);
    // Without an entry in the source's tree there is nothing to carry along, so the record has no
    // PasteData and the paste neither renames the destination nor needs a page for it.
    EXPECT_TRUE(CosObjIsNull(VqCosDictGet(plain->action, A("PasteData"))));
    EXPECT_EQ(CosText(VqCosDictGet(VqPDActionPaste(target, plain), VqAtom(VqPredefinedAtom::D))), "(Appendix)");
    VqPDActionDestroyCopy(plain);
    VqPDActionDestroyCopy(copy);
}

}  // namespace

namespace {

// The document's open action: an action dictionary, or a destination array
// as actions take them, is answered; no entry or an unregistered document
// raise.
TEST_F(Actions, TheOpenActionIsTheCatalogsActionDictionary)
{
    PDDoc withAction = Open(FileWith(2, "/OpenAction 20 0 R", {"<< /S /GoTo /D [4 0 R /Fit] >>"}));
    EXPECT_TRUE(VqCosObjEqual(VqPDDocGetOpenAction(withAction), OpenAction(withAction)));
    EXPECT_EQ(CosText(VqCosDictGet(VqPDDocGetOpenAction(withAction), VqASAtomFromString("S"))), "/GoTo");

    PDDoc withDest = Open(FileWith(2, "/OpenAction [4 0 R /Fit]"));
    // Here the catalog holds the destination array directly and it is returned as it stands: 4 0 R
    // is the page of index 1, hence 101.
    EXPECT_EQ(PageWidth(VqPDDocGetOpenAction(withDest)), 101);
    PDDoc without = Open(FileWith(2, "/PageMode /UseNone"));
    // A missing entry is raised as an error and not answered with a null object, so callers must
    // be ready for it.
    EXPECT_EQ(RaisedCode([&] { VqPDDocGetOpenAction(without); }), kBadDest);
    char notADoc[64] = {};
    // The buffer is readable memory but no document known to the library, and it is refused as a
    // bad parameter, not as a missing action.
    EXPECT_EQ(RaisedCode([&] { VqPDDocGetOpenAction(reinterpret_cast<PDDoc>(notADoc)); }), kBadParameter);
    EXPECT_EQ(LastReport(), "Bad input param in function VqPDDocGetOpenAction.");
}

}  // namespace
