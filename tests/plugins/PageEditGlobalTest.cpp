// The page commands' small shared services: file-name helpers, the messages
// that reach the user for errors, and dictionary entries copied deeply from
// one document into another.

#include <string>

#include "core/hft/CVqException.h"
#include "core/hft/VqHFTCall.h"
#include "plugins/V5PageEdit/PageEditGlobal.h"
#include "tests/plugins/PageEditFixture.h"

// A named namespace: its using-directives stay out of the files the unity
// build compiles after this one.
namespace pageedittest {

using namespace plugintest;
using namespace pageedit;
using namespace vq::hft;

// Adds nothing to PageEditTest; the name only gives these tests a suite of their own to run or
// filter by.
class PageEditGlobal : public PageEditTest {};

// Makes the atom that VqCosDictPut and VqCosDictGet take as a key. Keys longer than an atom holds
// go through the ByName calls, with their length, instead.
ASAtom Name(const char* name) { return VqASAtomFromString(name); }

TEST_F(PageEditGlobal, FileNamesLoseTheirPdfExtensionAndUnsafeCharacters)
{
    // path goes in, cut is the expected return value, left is what remains in path, and extension
    // is what was taken off, with its point and case kept. Only an ending counts: "Report.PdF"
    // splits into "Report" and ".PdF", while "/a.pdf/b" stays whole because ".pdf" stands in the
    // folder's name.
    struct Split {
        const char* name;
        std::string path;
        bool cut;
        std::string left, extension;
    } splits[] = {
        {"any case", "Report.PdF", true, "Report", ".PdF"},
        {"a longer extension", "a.pdfx", false, "a.pdfx", ""},
        {"too short", "pdf", false, "pdf", ""},
        {"only the extension", ".pdf", true, "", ".pdf"},
        {"a folder with a point", "/a.pdf/b", false, "/a.pdf/b", ""},
    };
    for (const Split& c : splits) {
        SCOPED_TRACE(c.name);
        std::string path = c.path;
        // Starts non-empty so that the uncut rows prove something: for "pdf" the function must
        // turn "old" into an empty string, not merely leave it alone.
        std::string extension = "old";
        EXPECT_EQ(SplitPdfExtension(path, &extension), c.cut);
        EXPECT_EQ(path, c.left);
        EXPECT_EQ(extension, c.extension);
    }

    // With both flags the colon, slash and point of "a:b/c.d" each become an underscore; with
    // neither they stay. Wildcards, quotes and control characters are replaced even with no flag
    // set. In that row the z ends the \x01 escape, since it is no hex digit.
    struct Safe {
        const char* name;
        std::string text;
        bool dots, path;
        std::string safe;
    } safes[] = {
        {"both flags", "a:b/c.d", true, true, "a_b_c_d"},
        {"no flags keep points and separators", "a:b/c.d", false, false, "a:b/c.d"},
        {"wildcards, quotes and control characters", "x*y?\"<>|\t\x01z", false, false, "x_y_______z"},
        {"backslash with the path flag", "a\\b", false, true, "a_b"},
    };
    for (const Safe& c : safes) {
        SCOPED_TRACE(c.name);
        std::string text = c.text;
        MakeFileNameSafe(text, c.dots, c.path);
        EXPECT_EQ(text, c.safe);
        // One underscore for each unsafe character, none dropped or merged: the seven between y
        // and z give seven underscores.
        EXPECT_EQ(text.size(), c.text.size());
    }

    EXPECT_EQ(CopyBounded("abcdef", 3), "abc");
    EXPECT_EQ(CopyBounded("abc", 0), "");
    EXPECT_EQ(CopyBounded("abc", 10), "abc");
}

TEST_F(PageEditGlobal, ErrorsReachTheUserInTheirOwnWords)
{
    // The log is not cleared between these calls, so back() picks the line of the latest one.
    ShowError(kErrNotPdf);
    EXPECT_EQ(LogLines("alert ").back(), "alert The selected file is an unsupported file type or corrupt.");
    ShowError(static_cast<ASErrorCode>(0x40000003));
    EXPECT_NE(LogLines("alert ").back(), "alert ") << "a code with a message shows it";
    ShowError(static_cast<ASErrorCode>(0x4FFF7777));
    EXPECT_EQ(LogLines("alert ").back(), "alert Unknown error.");

    EXPECT_EQ(ShowMessageBox(nullptr), 0);
    EXPECT_EQ(ShowMessageBox("Split done"), 1);
    EXPECT_EQ(LogLines("alert 2 ").back(), "alert 2 Split done") << "icon 2, one OK button";

    // The earlier "alert 2 Split done" matches the same prefix and would make the count below two.
    State().log.clear();
    ShowErrorBox("Fragment", 85, 0);
    const auto box = LogLines("alert 2 ");
    ASSERT_EQ(box.size(), 1u);
    // rfind from position 0 can match only at the start, so this asks whether the line begins with
    // the prefix.
    EXPECT_EQ(box.front().rfind("alert 2 Error: ", 0), 0u);
    EXPECT_GT(box.front().size(), std::string("alert 2 Error: ").size()) << "a message follows";
    EXPECT_EQ(box.front().find("Fragment"), std::string::npos) << "no place in the code: " << box.front();
    EXPECT_EQ(box.front().find("85"), std::string::npos) << box.front();
}

TEST_F(PageEditGlobal, DictionaryEntriesAreCopiedDeeplyIntoTheOtherDocument)
{
    // Two documents, so that the check on the copy's document can tell a real copy from a
    // reference back into the source.
    MarkedDoc from(1);
    MarkedDoc to(1);
    const CosDoc source = VqPDDocGetCosDoc(from.pd);
    const CosDoc target = VqPDDocGetCosDoc(to.pd);
    const CosObj dict = VqCosNewDict(source, 0, 3);
    VqCosDictPut(dict, Name("N"), VqCosNewInteger(source, 0, 7));
    const CosObj inner = VqCosNewDict(source, 1, 1);
    VqCosDictPut(inner, Name("K"), VqCosNewInteger(source, 0, 9));
    VqCosDictPut(dict, Name("Inner"), inner);
    // Keys of its own beyond what an atom holds, one of them a dictionary.
    const std::string longKey(140, 'L'), longDict(300, 'D');
    // The ByName calls take the length separately, so it must agree with the string built above:
    // 140 here, 300 for the next key.
    VqCosDictPutByName(dict, longKey.data(), 140, VqCosNewInteger(source, 0, 5));
    VqCosDictPutByName(dict, longDict.data(), 300, VqCosNewDict(source, 0, 1));
    const CosObj into = VqCosNewDict(target, 0, 3);

    EXPECT_TRUE(IsCosType(dict, CosDict));
    EXPECT_FALSE(IsCosName(dict, "Inner"));
    CopyDictEntries(dict, into);
    EXPECT_EQ(VqCosIntegerValue(VqCosDictGet(into, Name("N"))), 7);
    const CosObj copied = VqCosDictGet(into, Name("Inner"));
    EXPECT_EQ(VqCosObjGetDoc(copied), target) << "the copy belongs to the target's document";
    EXPECT_EQ(VqCosIntegerValue(VqCosDictGet(copied, Name("K"))), 9);
    EXPECT_EQ(VqCosIntegerValue(VqCosDictGetByName(into, longKey.data(), 140)), 5);
    EXPECT_EQ(VqCosObjGetType(VqCosDictGetByName(into, longDict.data(), 300)), CosDict);

    // A key the source lacks is no error: the target reads as null for it, and no alert is shown.
    CopyDictEntry("Missing", dict, into);
    EXPECT_EQ(VqCosObjGetType(VqCosDictGet(into, Name("Missing"))), CosNull);
    EXPECT_TRUE(LogLines("alert").empty()) << "nothing went wrong";
}

}  // namespace pageedittest
