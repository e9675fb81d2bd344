// File specifiers without the file system: setting, appending, converting,
// parent, file-type and unique paths, and the refusal of paths over the
// platform's limit (never cut).

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "Libraries/ZURid/Utilities/CBPFileSpec.h"
#include "platform/sys/VqSysError.h"
#include "platform/sys/VqSysPath.h"
#include "tests/support/TempDir.h"
#include "tests/util/UtilTestSupport.h"

namespace {

using utiltest::N;
using utiltest::U;

// The limit counts the bytes of the text itself: a path of exactly kMax bytes is accepted below,
// and kMax + 1 is refused.
constexpr std::size_t kMax = vq::sys::kMaxPathBytes;

class FileSpecPath : public utiltest::ErrorsCleared {};

TEST_F(FileSpecPath, PathUpToThePlatformLimitIsKeptLongerIsRefused)
{
    // The two-byte rows rely on kMax being odd. Then (kMax - 1) / 2 loses nothing, those
    // characters take kMax - 1 bytes, one slash makes exactly kMax, and the second slash makes
    // kMax + 1.
    struct Case {
        const char* name;
        std::u16string path;
        bool accepted;
    } cases[] = {
        {"ASCII at the limit", u"/" + std::u16string(kMax - 1, u'a'), true},
        {"ASCII one over", u"/" + std::u16string(kMax, u'a'), false},
        // The limit counts UTF-8 bytes: two bytes per e-acute.
        {"two-byte characters at the limit", u"/" + std::u16string((kMax - 1) / 2, u'\u00e9'), true},
        {"two-byte characters one over", u"//" + std::u16string((kMax - 1) / 2, u'\u00e9'), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gBPErrors.Clear();
        CBPFileSpec wide(c.path.c_str());
        EXPECT_EQ(wide.Path(), c.accepted ? c.path : u"");
        // The same path in UTF-8 must meet the same limit, so the wide and the narrow constructor
        // have to agree on every row.
        CBPFileSpec narrow(N(c.path).c_str());
        EXPECT_EQ(narrow.Path(), c.accepted ? c.path : u"");
        if (c.accepted) {
            EXPECT_EQ(gBPErrors.GetCount(), 0);
        } else {
            // Each of the two constructors above stores its own entry, so a refused row leaves
            // two, not one.
            ASSERT_EQ(gBPErrors.GetCount(), 2);
            EXPECT_EQ(gBPErrors.GetAt(0)->mMessageId, 18031u);
            EXPECT_EQ(gBPErrors.GetAt(0)->mText, "Cannot assign path to file specifier.");
            ExpectLast(18031, vq::sys::kErrFilenameTooLong);
        }
        // A specifier that held a path is emptied: the old path is not left
        // for the next call to act on, and the new one is never cut.
        CBPFileSpec held(u"/old/path.pdf");
        held.Set(c.path.c_str());
        EXPECT_EQ(held.Path(), c.accepted ? c.path : u"");
        // The old path is put back first, since a refused wide Set has just emptied the specifier
        // and the narrow Set would otherwise prove nothing.
        held.Set(u"/old/path.pdf");
        held.Set(N(c.path).c_str());
        EXPECT_EQ(held.Path(), c.accepted ? c.path : u"");
    }
}

TEST_F(FileSpecPath, NarrowTextThatIsNotUtf8LeavesThePathEmpty)
{
    CBPFileSpec spec(u"/old");
    // The bytes 0xff and 0xfe occur nowhere in valid UTF-8, so the whole text is refused,
    // including the readable part before them.
    spec.Set("/bad\xff\xfe");
    EXPECT_EQ(spec.Path(), u"");
    ExpectLast(18031, vq::sys::kErrNoUnicodeTranslation);
    // A null pointer is accepted as input and gives an empty path.
    spec.Set(static_cast<const char*>(nullptr));
    EXPECT_EQ(spec.Path(), u"");
}

TEST_F(FileSpecPath, AppendAddsOneSeparatorAndRefusesWhatDoesNotFit)
{
    // In the last row the folder has 1 + (kMax - 3) = kMax - 2 bytes; the separator and "b" add
    // two and reach kMax exactly. A folder that already ends with either kind of slash gets no
    // second one.
    struct Case {
        const char* name;
        std::u16string path;
        std::u16string component;
        std::u16string expected;
    } cases[] = {
        {"plain folder", u"/a", u"b.pdf", u"/a/b.pdf"},
        {"folder ending with '/'", u"/a/", u"b.pdf", u"/a/b.pdf"},
        {"folder ending with '\\'", u"/a\\", u"b.pdf", u"/a\\b.pdf"},
        {"empty path starts at the root", u"", u"b.pdf", u"/b.pdf"},
        {"empty component adds only the separator", u"/a", u"", u"/a/"},
        {"result exactly at the limit", u"/" + std::u16string(kMax - 3, u'a'), u"b", u"/" + std::u16string(kMax - 3, u'a') + u"/b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CBPFileSpec spec(c.path.c_str());
        spec.Append(c.component.c_str());
        EXPECT_EQ(spec.Path(), c.expected);
        CBPFileSpec other(c.component.c_str());
        CBPFileSpec viaSpec(c.path.c_str());
        // The empty component is tried only as text, not through a specifier.
        if (!c.component.empty()) {
            viaSpec.Append(other);
            EXPECT_EQ(viaSpec.Path(), c.expected);
        }
    }
    // No row may store an error, which also shows that constructing a specifier from an empty
    // string is not a failure.
    EXPECT_EQ(gBPErrors.GetCount(), 0);

    // One byte over: refused, and the specifier keeps its path.
    const std::u16string base = u"/" + std::u16string(kMax - 3, u'a');
    // The base has kMax - 2 bytes, so the separator and "bc" would bring it to kMax + 1.
    CBPFileSpec spec(base.c_str());
    spec.Append(u"bc");
    EXPECT_EQ(spec.Path(), base);
    ExpectLast(18057, vq::sys::kErrFilenameTooLong);
    EXPECT_EQ(gBPErrors.GetLast()->mText, "Cannot merge path with file specifier.");

    // A component that is not UTF-8 is refused too, not replaced by "".
    gBPErrors.Clear();
    CBPFileSpec folder(u"/a");
    // 0xc3 opens a two-byte sequence, and the text ends before its second byte.
    folder.Append("b\xc3");
    EXPECT_EQ(folder.Path(), u"/a");
    ExpectLast(18057, vq::sys::kErrNoUnicodeTranslation);
}

TEST_F(FileSpecPath, AppendOfItselfAndAssignOfItself)
{
    CBPFileSpec spec(u"/x");
    // Source and target are the same object, so the component must be read before the path
    // changes. The result is "/x", a separator and "/x" again: the component's own leading slash
    // is kept.
    spec.Append(spec);
    EXPECT_EQ(spec.Path(), u"/x//x");
    // Assigning a specifier to itself must not empty the path before reading it.
    spec.Assign(spec);
    EXPECT_EQ(spec.Path(), u"/x//x");
    const CBPFileSpec copy(spec);
    EXPECT_EQ(copy.Path(), u"/x//x");
}

TEST_F(FileSpecPath, NarrowAndWideFormsBelongToTheirSpecifier)
{
    CBPFileSpec a(u"/a/\u00e9t\u00e9.pdf");
    CBPFileSpec b(u"/b.pdf");
    // Both pointers are taken before either is compared, so a buffer shared between specifiers
    // would show up as the wrong text or as equal pointers. Neither is used again after a.Set
    // below, which may invalidate the first.
    const char* na = a.GetNarrow();
    const char* nb = b.GetNarrow();
    EXPECT_STREQ(na, "/a/\xc3\xa9t\xc3\xa9.pdf");
    EXPECT_STREQ(nb, "/b.pdf");
    EXPECT_NE(na, nb);
    a.Set(u"/other");
    // The narrow form has to follow the new path; text kept from the earlier call would still read
    // as the old one.
    EXPECT_STREQ(a.GetNarrow(), "/other");
    EXPECT_EQ(std::u16string(b.GetWideCopy()), u"/b.pdf");

    // A lone surrogate has no UTF-8 form.
    const char16_t lone[] = {u'/', 0xD800, u'x', 0};
    CBPFileSpec bad(lone);
    // The failure gives an empty string and not null, so a caller that ignores the error still
    // holds a valid C string.
    EXPECT_STREQ(bad.GetNarrow(), "");
    ExpectLast(18032, vq::sys::kErrNoUnicodeTranslation);
}

TEST_F(FileSpecPath, GetParentCases)
{
    // One trailing separator is dropped, then everything after the last remaining one is cut. So
    // "/a/b/" becomes "/a/b" and then "/a/", while "/a//" becomes "/a/", has no name left to cut
    // and fails. A single relative name succeeds with an empty parent.
    struct Case {
        const char* name;
        std::u16string path;
        bool ok;
        std::u16string parent;
    } cases[] = {
        {"root has none", u"/", false, u""},
        {"empty has none", u"", false, u""},
        {"file under the root", u"/a", true, u"/"},
        {"file", u"/a/b/c.pdf", true, u"/a/b/"},
        {"folder with trailing separator", u"/a/b/", true, u"/a/"},
        {"network-style path", u"//server/share/x", true, u"//server/share/"},
        {"backslash separators", u"\\a\\b.txt", true, u"\\a\\"},
        {"one relative component", u"a.txt", true, u""},
        {"only one trailing separator is dropped, leaving no name", u"/a//", false, u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gBPErrors.Clear();
        CBPFileSpec spec(c.path.c_str());
        // The target starts with a path of its own, which a failing GetParent must leave in place.
        CBPFileSpec parent(u"/unchanged");
        EXPECT_EQ(spec.GetParent(parent), c.ok);
        EXPECT_EQ(parent.Path(), c.ok ? c.parent : u"/unchanged");
        if (!c.ok) {
            ExpectLast(18033, 0);
        } else {
            EXPECT_EQ(gBPErrors.GetCount(), 0);
            // MakeParent does the same in place, so it must give the parent that GetParent wrote
            // to the other specifier.
            EXPECT_TRUE(spec.MakeParent());
            EXPECT_EQ(spec.Path(), c.parent);
        }
    }
}

TEST_F(FileSpecPath, SetFileTypeCases)
{
    // Code 1 only adds a missing separator and strips nothing, so "5.0" survives. The other
    // accepted codes replace the text from the last dot of the name, so "b.x.y" becomes "b.x.GIF",
    // or add the extension when there is no dot.
    struct Case {
        const char* name;
        std::u16string path;
        ASInt32 code;
        bool ok;
        std::u16string expected;
    } cases[] = {
        {"folder: the name becomes a folder level", u"/a/b.pdf", 1, true, u"/a/b.pdf/"},
        {"folder: a version-like name stays whole", u"/data/5.0", 1, true, u"/data/5.0/"},
        {"folder: plain name", u"/a/b", 1, true, u"/a/b/"},
        {"folder: already a folder path", u"/a/b/", 1, true, u"/a/b/"},
        {"PDF replaces the extension", u"/a/b.txt", 2, true, u"/a/b.PDF"},
        {"TIFF", u"/a/b.tiff", 3, true, u"/a/b.TIF"},
        {"BMP", u"/a/b", 4, true, u"/a/b.BMP"},
        {"JPEG added to a bare name", u"/a/b", 5, true, u"/a/b.JPG"},
        {"GIF", u"/a/b.x.y", 7, true, u"/a/b.x.GIF"},
        {"PNG", u"b.pdf", 8, true, u"b.PNG"},
        {"profile is written in lower case", u"/a/b.pdf", 9, true, u"/a/b.vqp"},
        {"TrueType is never written", u"/a/b.pdf", 6, false, u"/a/b.pdf"},
        {"0 is refused", u"/a/b.pdf", 0, false, u"/a/b.pdf"},
        {"10 is refused", u"/a/b.pdf", 10, false, u"/a/b.pdf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gBPErrors.Clear();
        CBPFileSpec spec(c.path.c_str());
        EXPECT_EQ(spec.SetFileType(c.code), c.ok);
        EXPECT_EQ(spec.Path(), c.expected);
        if (c.ok) {
            EXPECT_EQ(gBPErrors.GetCount(), 0);
        } else {
            // A refused code is not a failure of the system, so the stored system error is 0; a
            // result that is too long stores a real one, as the next test shows.
            ExpectLast(18030, 0);
        }
    }
}

TEST_F(FileSpecPath, BuiltPathsOverTheLimitAreRefusedUnchanged)
{
    // Each operation would make a path one byte or more over the limit.
    const std::u16string nearFull = u"/" + std::u16string(kMax - 2, u'a');  // one byte below the limit
    {
        SCOPED_TRACE("SetFileType adds an extension");
        CBPFileSpec spec(nearFull.c_str());
        // nearFull has kMax - 1 bytes, and ".PDF" would add four.
        EXPECT_FALSE(spec.SetFileType(2));
        EXPECT_EQ(spec.Path(), nearFull);
        ExpectLast(18030, vq::sys::kErrFilenameTooLong);
    }
    {
        SCOPED_TRACE("SetFileType makes a folder path that fits exactly");
        CBPFileSpec spec(nearFull.c_str());
        // Only the separator is added, which brings the path to exactly kMax bytes.
        EXPECT_TRUE(spec.SetFileType(1));
        EXPECT_EQ(spec.Path(), nearFull + u"/");
    }
    {
        SCOPED_TRACE("GetUnique adds a number");
        CBPFileSpec spec(nearFull.c_str());
        CBPFileSpec into(u"/into");
        // The smallest number adds "_1", two bytes, so even the first candidate has kMax + 1
        // bytes.
        EXPECT_FALSE(spec.GetUnique(into));
        EXPECT_EQ(into.Path(), u"/into");
        ExpectLast(18035, vq::sys::kErrFilenameTooLong);
    }
}

TEST_F(FileSpecPath, AbsoluteAndRelative)
{
    std::string cwd;
    ASSERT_TRUE(vq::sys::CurrentFolder(cwd));
    const std::u16string parentOfCwd = U(std::filesystem::path(cwd).parent_path().string());

    CBPFileSpec into;
    // A path that is already absolute is handed over as it stands; its ".." is not resolved.
    CBPFileSpec kept(u"/a/../b");
    EXPECT_TRUE(kept.GetAbsolute(into));
    EXPECT_EQ(into.Path(), u"/a/../b");

    CBPFileSpec relative(u"../x.pdf");
    EXPECT_TRUE(relative.IsRelative());
    EXPECT_FALSE(relative.IsAbsolute());
    EXPECT_TRUE(relative.GetAbsolute(into));
    // When the parent is the root it already ends with a slash, so it is replaced by nothing to
    // avoid "//x.pdf". From /w/t the result is "/w/x.pdf", from /w it is "/x.pdf".
    EXPECT_EQ(into.Path(), (parentOfCwd == u"/" ? u"" : parentOfCwd) + u"/x.pdf");
    EXPECT_TRUE(into.IsAbsolute());
    // The comparison works on full forms, so a relative path equals the absolute one it leads to
    // from the current folder.
    EXPECT_TRUE(relative.IsSamePath(into.Path().c_str()));
    EXPECT_FALSE(relative.IsOtherPath(into.Path().c_str()));
    EXPECT_TRUE(relative.MakeAbsolute());
    EXPECT_EQ(relative.Path(), into.Path());

    // Names compare with regard to case.
    CBPFileSpec upper(u"/A/b");
    EXPECT_FALSE(upper.IsSamePath(u"/a/b"));
    // The "." level is resolved for the comparison, although GetAbsolute above leaves an absolute
    // path untouched.
    EXPECT_TRUE(upper.IsSamePath(u"/A/./b"));

    // A relative path that fits, whose full path would not: refused, and
    // the target keeps what it held.
    CBPFileSpec deep(std::u16string(kMax - 1, u'a').c_str());
    // The constructor must have accepted the path, or the refusals below would only be those of an
    // empty specifier. From /w the full form would take kMax + 2 bytes.
    ASSERT_EQ(deep.Path().size(), kMax - 1);
    into.Set(u"/kept");
    gBPErrors.Clear();
    EXPECT_FALSE(deep.GetAbsolute(into));
    ExpectLast(18034, 0);
    EXPECT_EQ(into.Path(), u"/kept");
    EXPECT_FALSE(deep.MakeAbsolute());
    EXPECT_EQ(deep.Path().size(), kMax - 1);

    CBPFileSpec empty;
    EXPECT_FALSE(empty.GetAbsolute(into));
    ExpectLast(18034, 0);
    // An empty path is neither absolute nor relative, so one test must not be used as the negation
    // of the other.
    EXPECT_FALSE(empty.IsAbsolute());
    EXPECT_FALSE(empty.IsRelative());
    EXPECT_TRUE(empty.IsOtherPath(u"/"));
}

TEST_F(FileSpecPath, NameAndExtension)
{
    std::u16string name;
    std::string narrowName;
    EXPECT_TRUE(CBPFileSpec(u"/a/b/report.pdf").GetName(name));
    EXPECT_EQ(name, u"report.pdf");
    // The trailing separator of a folder path is dropped first, so the name is "folder" and not
    // empty. This call also takes the overload that writes UTF-8.
    EXPECT_TRUE(CBPFileSpec(u"/a/folder/").GetName(narrowName));
    EXPECT_EQ(narrowName, "folder");

    gBPErrors.Clear();
    EXPECT_FALSE(CBPFileSpec(u"/").GetName(name));
    ExpectLast(18047, 0);

    std::u16string ext = u"unchanged";
    // Only the part from the last dot counts, with the dot included. The file need not exist.
    EXPECT_TRUE(CBPFileSpec(u"/nowhere/a.tar.gz").GetExtension(ext));
    EXPECT_EQ(ext, u".gz");
    EXPECT_FALSE(CBPFileSpec(u"/nowhere/plain").GetExtension(ext));  // a missing folder by its look
    ExpectLast(18048, 0);
}

}  // namespace
