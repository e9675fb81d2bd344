// The command line read into the pending-open list, and the main program's
// Fill Out Form arguments read back by it.

#include "formfiller/app/CMyCommandLineInfo.h"
#include "host/app/CVqAVAppFrame.h"
#include "tests/formwise/FormwiseSupport.h"

namespace {

using formwisetest::FormwiseTest;

// The list and the log are declared before the parser, a temporary that fills the list while
// ParseArguments runs. The arguments passed here hold no program name; with the default empty
// input, a lone dash has no password to read.
std::vector<PendingOpen> ParsedLine(const std::vector<std::string>& args, const std::string& input = {})
{
    std::vector<PendingOpen> pending;
    CFormwiseLog log;  // off
    CMyCommandLineInfo(pending, log, input).ParseArguments(args);
    return pending;
}

// The file part is spelled out by the caller rather than cut from the path, so an expected
// "dir/b.FdF" with "b.FdF" checks the parser's own split.
PendingOpen Entry(const std::string& path, const std::string& file, const std::string& password = "")
{
    return PendingOpen{path, file, password, OriginCommandLine};
}

TEST(FormwiseCommandLine, FormFilesAndTheirPasswordsBecomeThePendingList)
{
    // 300 characters exceed the 255-byte limit that common file systems set for one name, so a
    // buffer of that size would cut either part.
    const std::string longName(300, 'n');
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::vector<PendingOpen> expected;
    };
    // An option goes to the entry added last: "-one" sets the password of a.pdf and "-two" then
    // replaces it. After ".pdf" no entry exists, so "-pw" is lost and the list stays empty.
    const Case cases[] = {
        {"path, password, second path", {"a.pdf", "-secret", "b.fdf"}, {Entry("a.pdf", "a.pdf", "secret"), Entry("b.fdf", "b.fdf")}},
        {"option before the file is dropped", {"-early", "a.pdf"}, {Entry("a.pdf", "a.pdf")}},
        {"the second of two options wins", {"a.pdf", "-one", "-two"}, {Entry("a.pdf", "a.pdf", "two")}},
        {"extensions in any case", {"A.PDF", "dir/b.FdF"}, {Entry("A.PDF", "A.PDF"), Entry("dir/b.FdF", "b.FdF")}},
        {"an extension alone names no file", {".pdf", "-pw"}, {}},
        {"other extensions are dropped", {"x.xfdf", "a.pdf.txt", "readme", "c.pd"}, {}},
        {"an absolute path is a file, not an option", {"/path/a.pdf", "-pw"}, {Entry("/path/a.pdf", "a.pdf", "pw")}},
        {"a password with blanks and quotes", {"/d/a.pdf", "-pa ss \"w'd\""}, {Entry("/d/a.pdf", "a.pdf", "pa ss \"w'd\"")}},
        {"a bare dash is an empty password", {"a.pdf", "-x", "-"}, {Entry("a.pdf", "a.pdf", "")}},
        {"long folder and name parts are kept whole",
         {"/" + longName + "/" + longName + ".pdf"},
         {Entry("/" + longName + "/" + longName + ".pdf", longName + ".pdf")}},
        {"a folder with a dot and no name", {"/a.pdf/"}, {}},
    };
    for (const Case& c : cases) {
        // Names the row in a failure message; EXPECT_EQ lets the remaining rows run.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ParsedLine(c.args), c.expected);
    }
}

TEST(FormwiseCommandLine, ADashAloneTakesTheNextPasswordOfTheInput)
{
    using namespace std::string_literals;
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string input;
        std::vector<PendingOpen> expected;
    };
    // The s suffix keeps the NULs that separate passwords; without it "first\0third\0" would end
    // at "first". In that row a.pdf takes "first", "-typed" reads nothing from the input, and
    // c.pdf takes "third". A digit right after \0 would become part of the escape.
    const Case cases[] = {
        {"one file", {"a.pdf", "-"}, "open123\0"s, {Entry("a.pdf", "a.pdf", "open123")}},
        {"the input's end ends the last password", {"a.pdf", "-"}, "open123", {Entry("a.pdf", "a.pdf", "open123")}},
        {"one password for each dash, in order",
         {"a.pdf", "-", "b.pdf", "-typed", "c.pdf", "-"},
         "first\0third\0"s,
         {Entry("a.pdf", "a.pdf", "first"), Entry("b.pdf", "b.pdf", "typed"), Entry("c.pdf", "c.pdf", "third")}},
        {"a dash before any file uses its password up",
         {"-", "a.pdf", "-"},
         "dropped\0kept\0"s,
         {Entry("a.pdf", "a.pdf", "kept")}},
        {"every byte but NUL stays", {"a.pdf", "-"}, "pa ss\n\"/-x\0"s, {Entry("a.pdf", "a.pdf", "pa ss\n\"/-x")}},
        {"no input: no password", {"a.pdf", "-"}, "", {Entry("a.pdf", "a.pdf", "")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ParsedLine(c.args, c.input), c.expected);
    }
    // These lists start with the program name, unlike those given to ParsedLine. Only a dash with
    // nothing after it asks for input; "-pw" and "-/" carry their own text.
    EXPECT_TRUE(CMyCommandLineInfo::WantsInput({"Formwise", "a.pdf", "-"}));
    EXPECT_FALSE(CMyCommandLineInfo::WantsInput({"Formwise", "a.pdf", "-pw", "-/"}));
}

TEST(FormwiseCommandLine, FillOutFormsArgumentsReadBackAsThePathAndPassword)
{
    struct Case {
        const char* name;
        std::string path;
        std::string password;
    };
    // The password "-x" must come back with its dash, although the parser strips the dash from an
    // option typed as "-x".
    const Case cases[] = {
        {"no password", "/home/u/Forms/tax form.pdf", ""},
        {"password with a blank and a quote", "/home/u/a.pdf", "my \"pass\" word"},
        {"password that starts with a dash", "/a b/c.PDF", "-x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CVqAVAppFrame::FormProgramStart start = CVqAVAppFrame::FormProgramHandOver(c.path, c.password);
        EXPECT_EQ(ParsedLine(start.args, start.input),
                  (std::vector<PendingOpen>{Entry(c.path, std::filesystem::path(c.path).filename().string(), c.password)}));
        // Process arguments can be visible to other users, so the password may not appear even
        // inside a longer argument. The empty one is exempt because find("") matches every string.
        // A new row's password must not occur in its path, or this check fails.
        for (const std::string& arg : start.args)
            EXPECT_TRUE(c.password.empty() || arg.find(c.password) == std::string::npos) << arg;
    }
}

}  // namespace
