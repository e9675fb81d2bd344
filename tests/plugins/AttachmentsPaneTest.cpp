// The attachments pane over the recording host and the real core: its list,
// its commands (add, open, save, delete, edit the description), the
// notifications that keep each document's list, and the pane's visibility
// per document. Written files are checked with qpdf and poppler's pdfdetach.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/cos/security/VqMD5.h"
#include "core/hft/VqHFTCall.h"
#include "platform/sys/VqSysShell.h"
#include "platform/ui/VqUiCommonDialogs.h"
#include "platform/sys/VqSysDesktop.h"
#include "plugins/Shared/AttachmentServices.h"
#include "plugins/V5Attachments/AttachmentsPane.h"
#include "plugins/V5Attachments/AttachmentsPlugIn.h"
#include "tests/plugins/StartedPlugIn.h"
#include "tests/support/Bounded.h"
#include "tests/support/CommandOutput.h"
#include "tests/support/LocalDates.h"
#include "tests/support/PdfBuilder.h"
#include "tests/support/TempDir.h"

namespace {

using namespace plugintest;
using namespace vq::hft;
using v5attach::AttachmentsPane;
using v5attach::kColDescription;
using v5attach::kColLocation;
using v5attach::kColModified;
using v5attach::kColName;
using v5attach::kColSize;

// Passed as the template argument of StartedPlugIn, which gets from it the two entry points of
// this plug-in: putting its state back and setting it up against the host.
struct AttachmentsProcs {
    static void Reset() { v5attach::ResetPlugIn(); }
    static ASBool Setup(ASInt32 version, const VqPIHandshakeRec* handshake)
    {
        return v5attach::SetupSDK(version, handshake);
    }
};

ASAtom AttachAtom(const char* name) { return VqASAtomFromString(name); }

// Read in binary so that the bytes compare exactly. A file that cannot be opened gives an empty
// string just like an empty file, so a test that must tell the two apart needs a second check.
std::string AttachReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Replaces what the file held. The stream is a temporary that closes at the end of the statement,
// so the data can be read by other programs once this returns.
void AttachWriteFile(const std::string& path, const std::string& data)
{
    std::ofstream(path, std::ios::binary) << data;
}

// The log lines that begin with prefix.
std::vector<std::string> AttachLogLines(const std::string& prefix)
{
    std::vector<std::string> lines;
    for (const std::string& line : State().log)
        if (line.rfind(prefix, 0) == 0)
            lines.push_back(line);
    return lines;
}

// Quotes an argument for the shell, so blanks and parentheses in a path do no harm. The text must
// not contain a single quote, since that would end the quoting.
std::string AttachQ(const std::string& s) { return "'" + s + "'"; }

// Tests that compare with outside programs ask this first and skip when the program is not
// installed, so a missing tool does not count as a failure.
bool AttachHasTool(const char* tool) { return !vq::sys::FindProgram(tool).empty(); }

// Returns the raw digest bytes and not their hexadecimal form, because the CheckSum string of an
// embedded file holds them that way.
std::string AttachMd5(const std::string& data)
{
    MD5Context md5;
    MD5Init(&md5);
    MD5Update(&md5, reinterpret_cast<const ASUns8*>(data.data()), static_cast<ASInt64>(data.size()));
    ASUns8 digest[kMD5DigestLength];
    MD5Final(&md5, digest);
    return std::string(reinterpret_cast<const char*>(digest), kMD5DigestLength);
}

// Makes the same bytes on every run, nulls included, so a copy that treats the data as text is
// found out. The odd factor 7919 takes i through all 256 byte values, and i / 251 shifts the
// pattern so that blocks of 256 do not simply repeat.
std::string AttachBinary(std::size_t n)
{
    std::string data;
    data.reserve(n);
    for (std::size_t i = 0; i < n; ++i)
        data += static_cast<char>((i * 7919 + i / 251) % 256);
    return data;
}

// The file names pdfdetach lists, in its order.
std::vector<std::string> DetachList(const std::string& pdf)
{
    std::vector<std::string> names;
    std::istringstream lines(vqtest::CommandOutput("pdfdetach -list " + AttachQ(pdf) + " 2>/dev/null"));
    std::string line;
    std::getline(lines, line);  // "N embedded files"
    while (std::getline(lines, line)) {
        // Cuts at the first ": " of a line such as "1: a.txt", so a name that contains the same
        // two characters further on is kept whole.
        const std::size_t colon = line.find(": ");
        if (colon != std::string::npos)
            names.push_back(line.substr(colon + 2));
    }
    return names;
}

// Looks for qpdf's own sentence instead of an exit code. The error output is joined in, so a
// failing check shows up as a text without that sentence.
bool QpdfClean(const std::string& pdf)
{
    return vqtest::CommandOutput("qpdf --check " + AttachQ(pdf) + " 2>&1").find("No syntax or stream encoding errors") !=
           std::string::npos;
}

using vqtest::ScopedTimeZone;

// A document of `pages` pages; page p's annotations and the catalog's extra
// entries as bodies, objects 100 and up free for the test's own.
std::string AttachPdf(int pages, const std::vector<std::vector<std::string>>& annots, const std::string& catalogExtra,
                      const std::vector<std::pair<int, std::string>>& objects = {},
                      const std::vector<std::pair<int, std::pair<std::string, std::string>>>& streams = {})
{
    vqtest::PdfBuilder b;
    std::string kids;
    // Page p is object 10 + p * 10 and its annotation i is object 11 + p * 10 + i: page 3 is
    // object 30 and its first annotation 31. That leaves room for nine annotations on a page, and
    // for nine pages before the numbers reach the 100 where a test's own objects start.
    for (int p = 0; p < pages; ++p)
        kids += std::to_string(10 + p * 10) + " 0 R ";
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R " + catalogExtra + " >>");
    b.Object(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>");
    for (int p = 0; p < pages; ++p) {
        std::string refs;
        // A list shorter than the number of pages is allowed; the pages beyond it get no
        // annotations. The conditional makes a temporary copy, which the reference keeps alive to
        // the end of the loop body.
        const auto& list = p < static_cast<int>(annots.size()) ? annots[static_cast<std::size_t>(p)]
                                                               : std::vector<std::string>{};
        for (std::size_t i = 0; i < list.size(); ++i)
            refs += std::to_string(11 + p * 10 + static_cast<int>(i)) + " 0 R ";
        b.Object(10 + p * 10, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [" + refs + "] >>");
        for (std::size_t i = 0; i < list.size(); ++i)
            b.Object(11 + p * 10 + static_cast<int>(i), "<< /Type /Annot " + list[i] + " >>");
    }
    for (const auto& [n, body] : objects)
        b.Object(n, body);
    for (const auto& [n, s] : streams)
        b.Stream(n, s.first, s.second);
    b.Section("/Root 1 0 R");
    return b.Bytes();
}

// Runs the plug-in from Init to Unload around each test, with the pane's window and the
// description dialog replaced, so that the commands run without a user interface. Documents opened
// through Open() belong to the fixture, which closes them in TearDown.
class AttachmentsPaneTest : public StartedPlugIn<AttachmentsProcs> {
protected:
    void SetUp() override
    {
        StartedPlugIn<AttachmentsProcs>::SetUp();
        // The pane gets the address of this variable as its window: a handle that is not null and
        // stays valid for the whole run.
        static int window = 0;
        // Window maker and dialog are in place before Init, because the pane exists as soon as
        // Init has returned.
        v5attach::SetPaneWindowMaker([](void*, const char*, const AVDevRect&) -> void* { return &window; });
        v5attach::SetDescriptionDialog(&AnswerDescription);
        // The answer is static and would otherwise carry over from the test before.
        Answer() = {};
        ASSERT_EQ(v5attach::Init(), 1);
        ASSERT_NE(v5attach::Pane(), nullptr);
    }
    void TearDown() override
    {
        // Some hooks hold references to local variables of a test, so none may stay installed once
        // the test has ended.
        vq::ui::SetFileDialogHook({});
        // Documents are closed while the plug-in is still loaded and before the base class takes
        // the host down; both are still needed for a close.
        for (PDDoc pd : opened)
            VqPDDocClose(pd);
        opened.clear();
        v5attach::Unload();
        StartedPlugIn<AttachmentsProcs>::TearDown();
    }

    // What the replaced dialog does: ok is its result, where false stands for Cancel, text is what
    // the user types, and shown keeps the text the dialog was given, for the test to check
    // afterwards.
    struct DescriptionAnswer {
        bool ok = false;
        std::string text;
        std::string shown;
    };
    // Kept in a static, since AnswerDescription has no fixture object through which it could reach
    // a member.
    static DescriptionAnswer& Answer()
    {
        static DescriptionAnswer answer;
        return answer;
    }
    static bool AnswerDescription(std::string& text)
    {
        Answer().shown = text;
        // On Cancel the text is left as it came, so a caller that ignored the result would write
        // the old description back and not the typed one.
        if (Answer().ok)
            text = Answer().text;
        return Answer().ok;
    }

    // The document is added to opened, and TearDown closes it. A test that closes one itself has
    // to take it out of that list, or it would be closed twice.
    PDDoc Open(const std::string& path)
    {
        const VqASPathName name = VqASFileSysCreatePathName(nullptr, AttachAtom("Cstring"), path.c_str(), nullptr);
        const PDDoc pd = VqPDDocOpen(name, nullptr, nullptr, 0);
        VqASFileSysReleasePath(nullptr, name);
        opened.push_back(pd);
        return pd;
    }
    // The document becomes the active one and its list the pane's current.
    PDDoc OpenActive(const std::string& bytes, const std::string& name = "doc.pdf")
    {
        const PDDoc pd = Open(dir.write(name, bytes).string());
        // The document goes to the host first, since ShowDocument is given only the view's handle
        // and the PDF document behind it has to be the new one by then.
        State().activePDDoc = pd;
        EXPECT_TRUE(Pane().ShowDocument(State().activeDoc));
        return pd;
    }
    void Save(PDDoc pd, const std::string& path)
    {
        const VqASPathName name = VqASFileSysCreatePathName(nullptr, AttachAtom("Cstring"), path.c_str(), nullptr);
        // A full save with garbage collection writes the whole file anew and drops objects nothing
        // refers to, so a deleted attachment cannot survive in the saved file merely because it
        // was there before.
        VqPDDocSaveWithFlags(pd, kPDSaveFull | kPDSaveCollectGarbage, name, nullptr, nullptr, nullptr);
        VqASFileSysReleasePath(nullptr, name);
    }
    static AttachmentsPane& Pane() { return *v5attach::Pane(); }
    // A view into the list now shown and not a copy: after a command or a change of document the
    // rows have to be read again.
    static const std::vector<v5attach::AttachmentRowData>& Rows() { return Pane().CurrentGrid()->Rows(); }
    static std::vector<std::string> Column(int column)
    {
        std::vector<std::string> texts;
        for (const auto& r : Rows())
            texts.push_back(r.cells[column]);
        return texts;
    }
    // Answers the program's file dialogs with the paths, in turn.
    void ChooseFiles(std::vector<std::string> paths)
    {
        // The queue is shared, so copies of the hook take paths from one and the same list. Once
        // it is empty the hook returns false, as a cancelled dialog does; ChooseFiles({})
        // therefore means Cancel.
        auto left = std::make_shared<std::vector<std::string>>(std::move(paths));
        vq::ui::SetFileDialogHook([left](const vq::ui::FileDialogOptions&, std::vector<std::string>& out) {
            if (left->empty())
                return false;
            out = {left->front()};
            left->erase(left->begin());
            return true;
        });
    }
    void Select(std::vector<ASInt32> rows)
    {
        // The first row given also gets the focus; with no rows the focus is -1, which stands for
        // none.
        const ASInt32 focused = rows.empty() ? -1 : rows.front();
        Pane().SetSelection(rows, focused);
    }
    // A host notification's procedures, as the program calls them.
    template <class... Args>
    void Fire(ASInt32 type, Args... args)
    {
        // Works on a copy, so the loop holds even if a procedure that is called adds or removes
        // registrations.
        const auto live = State().live;
        // The procedure is called through a type built from Args, so these must be exactly its
        // parameter types. That is why callers spell them out: a bare nullptr or 0 would be
        // deduced as std::nullptr_t or int, not as void* or ASInt16.
        for (const auto& r : live)
            if (r.type == type)
                reinterpret_cast<void (*)(Args..., void*)>(r.proc)(args..., r.data);
    }

    vqtest::TempDir dir{"vq-attach"};
    std::vector<PDDoc> opened;
};

// ---- The list ----------------------------------------------------------------

TEST_F(AttachmentsPaneTest, RowsShowEmbeddedFilesFirstThenPagesWithTheirTexts)
{
    // Two embedded files (one of 1536 bytes with a dated ModDate, one of 100
    // bytes without Size or ModDate), page 1 without attachments, page 3
    // with two FileAttachment annotations and a note.
    const std::string pdf = AttachPdf(
        3, {{}, {}, {"/Subtype /FileAttachment /Rect [0 0 9 9] /Contents (first) /FS 104 0 R",
                     "/Subtype /Text /Rect [0 0 9 9] /Contents (a note)",
                     "/Subtype /FileAttachment /Rect [0 0 9 9] /Contents (second) /FS 105 0 R"}},
        "/Names << /EmbeddedFiles << /Names [(one) 100 0 R (two) 101 0 R] >> >>",
        {{100, "<< /Type /Filespec /F (sheet.ods) /EF << /F 102 0 R >> >>"},
         {101, "<< /Type /Filespec /F (notes.txt) /EF << /F 103 0 R >> >>"},
         {104, "<< /Type /Filespec /F (a.png) /EF << /F 102 0 R >> >>"},
         {105, "<< /Type /Filespec /F (b.png) >>"}},
        {{102, {"/Params << /Size 1536 /ModDate (D:20070504204036+02'00') >>", std::string(1536, 'x')}},
         {103, {"/Params << >>", std::string(100, 'y')}}});
    // Dates show in the local zone: here one two hours east of UTC in May.
    const ScopedTimeZone berlin("Europe/Berlin");
    OpenActive(pdf);
    // Within a page the last annotation comes first: b.png is annotation 2 and stands above a.png,
    // which is annotation 0. The note between them gets no row.
    EXPECT_EQ(Column(kColName), (std::vector<std::string>{"sheet.ods", "notes.txt", "b.png", "a.png"}));
    // The tree's keys name entries; files without a description have none.
    EXPECT_EQ(Column(kColDescription), (std::vector<std::string>{"", "", "second", "first"}));
    EXPECT_EQ(Column(kColLocation),
              (std::vector<std::string>{"Attachments pane", "Attachments pane", "Page 3", "Page 3"}));
    // 1536 / 1024 is 1.5 and rounds up to 2 KB. The dash stands for a size that is not stated:
    // notes.txt has empty Params although its data are 100 bytes long, and b.png has no embedded
    // file at all.
    EXPECT_EQ(Column(kColSize), (std::vector<std::string>{"2 KB", "-", "-", "2 KB"}));
    EXPECT_EQ(Column(kColModified), (std::vector<std::string>{"2007/05/04 20:40:36", "-", "-", "2007/05/04 20:40:36"}));
    // Kind 1 is a row from the document's embedded files, kind 0 one from an annotation on a page.
    EXPECT_EQ(Rows()[0].kind, 1);
    EXPECT_EQ(Rows()[2].kind, 0);
    // Both indexes start at 0 and annotIndex counts all annotations of the page, so the note at
    // index 1 is included and b.png has index 2 on page index 2, shown as "Page 3".
    EXPECT_EQ(Rows()[2].pageIndex, 2);
    EXPECT_EQ(Rows()[2].annotIndex, 2);

    struct Case {
        const char* name;
        ASUns32 bytes;
        const char* text;
    };
    // Below 1024 the size is given in bytes, with the singular for exactly 1; from there on in
    // whole kilobytes. The last case is 0xFFFFFC00 / 1024 = 4194303, which a signed 32-bit value
    // would turn negative.
    for (const Case& c : {Case{"a kilobyte and a half rounds up", 1536, "2 KB"}, Case{"a kilobyte", 1024, "1 KB"},
                          Case{"under a kilobyte in bytes", 1023, "1023 bytes"}, Case{"nine bytes", 9, "9 bytes"},
                          Case{"one byte", 1, "1 byte"}, Case{"empty", 0, "0 bytes"},
                          Case{"above 2 GB stays unsigned", 0xFFFFFC00u, "4194303 KB"}}) {
        EXPECT_EQ(v5attach::SizeText(c.bytes), c.text) << c.name;
    }
    // Dates are moved from the file's zone into the local one (Berlin:
    // UTC+2 in summer, UTC+1 in winter); a date without a zone stands.
    struct DateCase {
        const char* name;
        const char* date;
        const char* text;
    };
    // Each date goes through UTC. Five hours west, 13:40:36 is 18:40:36 UTC and 20:40:36 in
    // Berlin's summer. With the offset of 30 minutes, 18:10:36 is 17:40:36 UTC and so 19:40:36. In
    // January Berlin is only one hour ahead, so 20:40:36+02'00' shows as 19:40:36.
    for (const DateCase& c : {DateCase{"the local zone's own offset", "D:20070504204036+02'00'", "2007/05/04 20:40:36"},
                              DateCase{"UTC in summer", "D:20070504184036Z", "2007/05/04 20:40:36"},
                              DateCase{"five hours west", "D:20070504134036-05'00'", "2007/05/04 20:40:36"},
                              DateCase{"an offset of minutes", "D:20070504181036+00'30'", "2007/05/04 19:40:36"},
                              DateCase{"summer's offset in winter", "D:20070104204036+02'00'", "2007/01/04 19:40:36"},
                              DateCase{"UTC without D: across a day", "20261231233015Z", "2027/01/01 00:30:15"},
                              DateCase{"no zone stands", "D:20070504204036", "2007/05/04 20:40:36"},
                              DateCase{"year only", "D:2001", "2001/01/01 00:00:00"},
                              DateCase{"no date", "yesterday", "-"}, DateCase{"missing", "-", "-"}}) {
        EXPECT_EQ(v5attach::DateText(c.date), c.text) << c.name;
    }
    // Takes over from the Berlin zone for the rest of the test: 20:40:36 at two hours east is
    // 18:40:36 here. The cases in the loop below set a zone of their own on top.
    const ScopedTimeZone utc("UTC");
    EXPECT_EQ(v5attach::DateText("D:20070504204036+02'00'"), "2007/05/04 18:40:36");
    for (const vqtest::LocalDateCase& c : vqtest::kLocalDateCases) {
        SCOPED_TRACE(c.name);
        const ScopedTimeZone zone(c.zone);
        EXPECT_EQ(v5attach::DateText(c.pdfDate), c.Slashed());
    }
}

// ---- Add and the keys ----------------------------------------------------------

TEST_F(AttachmentsPaneTest, AddedFilesRoundTripByteForByteUnderKeysOfTheirOwn)
{
    if (!AttachHasTool("pdfdetach") || !AttachHasTool("qpdf"))
        GTEST_SKIP() << "poppler-utils or qpdf missing";
    const PDDoc pd = OpenActive(AttachPdf(1, {}, ""));
    std::filesystem::create_directories(dir.path() / "other");
    // Two files with the name a.txt, from different folders, have to get different keys in the
    // name tree, or the second would take the place of the first. The first one is empty, which
    // tests a stream of no bytes as well.
    const std::string empty = dir.write("a.txt", "").string();
    const std::string binary = AttachBinary(100 * 1024);
    const std::string data = dir.write("data.bin", binary).string();
    const std::string second = dir.write("other/a.txt", "second a").string();
    ChooseFiles({empty, data, second});
    for (int i = 0; i < 3; ++i)
        Pane().Run(AttachmentsPane::kCmdAdd);
    EXPECT_TRUE(AttachLogLines("alert").empty());
    // The pane lists the files in the order they were added, while the saved name tree is sorted
    // by key. The checks below therefore expect another order than this one.
    EXPECT_EQ(Column(kColName), (std::vector<std::string>{"a.txt", "data.bin", "a.txt"}));
    EXPECT_EQ(Column(kColDescription), (std::vector<std::string>{"", "", ""})) << "keys are no descriptions";
    EXPECT_EQ(Column(kColSize), (std::vector<std::string>{"0 bytes", "100 KB", "8 bytes"}));

    const std::string saved = dir.str() + "/b.pdf";
    Save(pd, saved);
    EXPECT_TRUE(QpdfClean(saved));
    // The name tree keeps its keys in order: "a.txt", "a.txt (2)", "data.bin".
    EXPECT_EQ(DetachList(saved), (std::vector<std::string>{"a.txt", "a.txt", "data.bin"}));
    // In the order of the saved keys: the empty a.txt, then "a.txt (2)", then data.bin. pdfdetach
    // counts its attachments from 1, hence the n - 1 below.
    const std::string sources[] = {"", "second a", binary};
    for (int n = 1; n <= 3; ++n) {
        const std::string out = dir.str() + "/out" + std::to_string(n);
        ASSERT_TRUE(vqtest::CommandSucceeds("pdfdetach -save " + std::to_string(n) + " -o " + AttachQ(out) + " " +
                                            AttachQ(saved) + " >/dev/null 2>&1"));
        EXPECT_TRUE(AttachReadFile(out) == sources[n - 1]) << "attachment " << n;
    }
    EXPECT_NE(vqtest::CommandOutput("qpdf --list-attachments " + AttachQ(saved)).find("a.txt (2) ->"),
              std::string::npos);

    // Params of the reopened file: Size and the MD5 of the bytes.
    const PDDoc back = Open(saved);
    const CosObj tree = VqPDDocGetNameTree(back, AttachAtom("EmbeddedFiles"));
    CosObj spec{};
    // The key is passed with its length, and "data.bin" has 8 characters.
    ASSERT_TRUE(VqPDNameTreeGet(tree, "data.bin", 8, &spec));
    const CosObj stream = VqCosDictGet(VqCosDictGet(spec, AttachAtom("EF")), AttachAtom("F"));
    const CosObj params = VqCosDictGet(VqCosStreamDict(stream), AttachAtom("Params"));
    EXPECT_EQ(VqCosIntegerValue(VqCosDictGet(params, AttachAtom("Size"))), 100 * 1024);
    ASInt32 length = 0;
    const char* sum = VqCosStringValue(VqCosDictGet(params, AttachAtom("CheckSum")), &length);
    // Compared with the length from the core, since a digest may contain null bytes that would end
    // a C string early.
    EXPECT_EQ(std::string(sum, static_cast<std::size_t>(length)), AttachMd5(binary));
    EXPECT_EQ(v5attach::EmbeddedFileParamText(spec, "ModDate").substr(0, 2), "D:");
}

// A full save reads the document anew: the list is filled again from the
// saved file, so Open and Save on its rows still find their attachments.
TEST_F(AttachmentsPaneTest, RowsStillOpenAndSaveAfterTheDocumentIsSaved)
{
    const PDDoc pd = OpenActive(AttachPdf(2, {{}, {"/Subtype /FileAttachment /Rect [0 0 9 9] /FS 100 0 R"}}, "",
                                          {{100, "<< /Type /Filespec /F (page.txt) /EF << /F 101 0 R >> >>"}},
                                          {{101, {"", "on the page"}}}));
    ChooseFiles({dir.write("added.txt", "added words").string()});
    Pane().Run(AttachmentsPane::kCmdAdd);
    ASSERT_EQ(Column(kColName), (std::vector<std::string>{"added.txt", "page.txt"}));
    Save(pd, dir.str() + "/saved.pdf");
    // Tells the pane that the save of this document has ended with error code 0, on which it fills
    // the list again. The rows it held before point to objects from before the save.
    Fire(19, pd, ASErrorCode{0});
    ASSERT_EQ(Column(kColName), (std::vector<std::string>{"added.txt", "page.txt"}));
    const std::string sources[] = {"added words", "on the page"};
    // Goes over one row of each kind: row 0 is the embedded file added above, row 1 the
    // annotation's file from page 2. Both must lead to their bytes in the reopened document.
    for (ASInt32 row = 0; row < 2; ++row) {
        SCOPED_TRACE(row);
        Select({row});
        const std::string out = dir.str() + "/out" + std::to_string(row);
        ChooseFiles({out});
        Pane().Run(AttachmentsPane::kCmdSave);
        EXPECT_EQ(AttachReadFile(out), sources[row]);
    }
    // Another document's save leaves this list alone.
    const PDDoc other = Open(dir.write("other.pdf", AttachPdf(1, {}, "")).string());
    Fire(19, other, ASErrorCode{0});
    EXPECT_EQ(Rows().size(), 2u);
}

// A large attachment that barely compresses, made by qpdf: Save and Open
// write it out whole in a child that grows by far less than its size, so
// nothing holds it whole.
TEST_F(AttachmentsPaneTest, LargeAttachmentsAreWrittenOutBlockByBlock)
{
    if (!AttachHasTool("qpdf"))
        GTEST_SKIP() << "qpdf missing";
    constexpr std::size_t kBig = std::size_t{40} << 20;
    const std::string big = dir.str() + "/big.bin";
    {
        std::ofstream out(big, std::ios::binary);
        std::string block(1 << 20, '\0');
        // A xorshift generator with a fixed start: the bytes hardly compress, yet they are the
        // same on every run.
        std::uint32_t x = 88172645u;
        for (std::size_t written = 0; written < kBig; written += block.size()) {
            for (char& c : block) {
                x ^= x << 13;
                x ^= x >> 17;
                x ^= x << 5;
                // Seven random bits per byte remain, so compression can save about an eighth and
                // the embedded stream stays near 35 of the 40 megabytes. The size check further
                // down relies on this.
                c = static_cast<char>(x & 0x7F);
            }
            out.write(block.data(), static_cast<std::streamsize>(block.size()));
        }
    }
    ASUns8 want[kMD5DigestLength] = {};
    ASSERT_TRUE(attachsvc::FileDigest(big, want));
    // Compares by digest and size, so the test does not have to hold the two large files in memory
    // either.
    const auto sameBytes = [&](const std::string& path) {
        ASUns8 got[kMD5DigestLength] = {};
        return attachsvc::FileDigest(path, got) && std::memcmp(want, got, sizeof want) == 0 &&
               std::filesystem::file_size(path) == kBig;
    };
    const std::string plain = dir.write("plain.pdf", AttachPdf(1, {}, "")).string();
    const std::string made = dir.str() + "/made.pdf";
    ASSERT_TRUE(vqtest::CommandSucceeds("qpdf " + AttachQ(plain) + " " + AttachQ(made) + " --add-attachment " +
                                        AttachQ(big) + " -- 2>&1"));
    // Makes sure the stream in the PDF is itself large; with a small one the memory limit below
    // would say little about reading in blocks.
    ASSERT_GT(std::filesystem::file_size(made), kBig / 2);

    State().activePDDoc = Open(made);
    ASSERT_TRUE(Pane().ShowDocument(State().activeDoc));
    ASSERT_EQ(Rows().size(), 1u);
    CosObj stream{};
    ASSERT_TRUE(attachsvc::GetEmbeddedFile(Rows()[0].fileSpec, &stream, nullptr));
    const std::string out = dir.str() + "/out.bin";
    // The private folder is made before the child runs, so it is the test's.
    ASSERT_FALSE(vq::sys::TempDir().empty());
    // The child may grow by 16 megabytes, well under the 40 of the file, so a copy that gathers
    // all data first cannot finish. It returns either the path of the private copy or a short
    // message about the step that failed.
    const std::string found = vqtest::RunBounded(
        [&]() -> std::string {
            if (!attachsvc::CosStreamSaveToFile(stream, out.c_str()))
                return "not saved";
            std::string path;
            if (attachsvc::ExtractToPrivateFolder(stream, "big.bin", path) != attachsvc::StreamCopy::kWhole)
                return "no private copy";
            return path;
        },
        {.cpuMilliseconds = 120000, .megabytes = 16});
    // A result that begins with the private folder is a path; a message from the child does not,
    // and is printed by the failure.
    ASSERT_EQ(found.find(vq::sys::TempDir()), 0u) << found;
    EXPECT_TRUE(sameBytes(out));
    EXPECT_TRUE(sameBytes(found));
    std::filesystem::remove(found);
}

TEST_F(AttachmentsPaneTest, AddReportsUnreadableFilesAndListsNewFilesAboveThePages)
{
    OpenActive(AttachPdf(1, {{"/Subtype /FileAttachment /Rect [0 0 9 9] /FS << /F (on-page.txt) >>"}}, ""));
    ChooseFiles({dir.str() + "/missing.bin"});
    State().log.clear();
    Pane().Run(AttachmentsPane::kCmdAdd);
    // A file that cannot be read gives one alert and no row, and the list keeps what it had.
    EXPECT_EQ(Column(kColName), (std::vector<std::string>{"on-page.txt"}));
    ASSERT_EQ(AttachLogLines("alert").size(), 1u);
    // Cancel: nothing asked, nothing added.
    ChooseFiles({});
    Pane().Run(AttachmentsPane::kCmdAdd);
    EXPECT_EQ(Rows().size(), 1u);
    // Added files join the embedded files, above the pages' attachments;
    // the focused row stays on its attachment.
    Select({0});
    ChooseFiles({dir.write("one.txt", "1").string(), dir.write("two.txt", "2").string()});
    Pane().Run(AttachmentsPane::kCmdAdd);
    Pane().Run(AttachmentsPane::kCmdAdd);
    EXPECT_EQ(Column(kColName), (std::vector<std::string>{"one.txt", "two.txt", "on-page.txt"}));
    // The focus was on row 0, on-page.txt. Two rows were put in above it, so the same attachment
    // is now row 2 and the focus has to move with it.
    EXPECT_EQ(Pane().CurrentGrid()->Focused(), 2);
}

// ---- Descriptions --------------------------------------------------------------

// A file's description is its file specification's Desc: absent or empty
// it shows nothing (the tree's key names the entry, it describes nothing);
// editing it writes Desc and keeps the key, so two files may share a
// description. An annotation's description is its Contents.
TEST_F(AttachmentsPaneTest, DescriptionsAreTheFilesOwnAndEditingKeepsTheKeys)
{
    // Rows 0 to 2 follow the tree's order: objects 102, 100 and 101. Object 100 is also the file
    // of the annotation in row 3, so the edit of row 1 gives that shared file a Desc, and row 3
    // must go on showing its own Contents.
    const PDDoc pd = OpenActive(AttachPdf(
        1, {{"/Subtype /FileAttachment /Rect [0 0 9 9] /Contents (old words) /FS 100 0 R"}},
        "/Names << /EmbeddedFiles << /Names [(a.txt) 102 0 R (auto-1) 100 0 R (auto-Two) 101 0 R] >> >>",
        {{100, "<< /Type /Filespec /F (a.txt) /EF << /F 103 0 R >> >>"},
         {101, "<< /Type /Filespec /F (b.txt) /Desc () /EF << /F 103 0 R >> >>"},
         {102, "<< /Type /Filespec /F (c.txt) /Desc (Quarterly report) /EF << /F 103 0 R >> >>"}},
        {{103, {"", "bytes"}}}));
    const CosObj tree = VqPDDocGetNameTree(pd, AttachAtom("EmbeddedFiles"));
    // The enumeration takes a plain function, so the lambda captures nothing and gets the vector
    // through its data pointer. Returning 1 makes it go on to the next entry, and sorting makes
    // the result independent of the tree's order.
    auto keys = [&] {
        std::vector<std::string> found;
        VqPDNameTreeEnum(
            tree,
            [](CosObj key, CosObj, void* data) -> ASBool {
                ASInt32 n = 0;
                const char* s = VqCosStringValue(key, &n);
                static_cast<std::vector<std::string>*>(data)->emplace_back(s, static_cast<std::size_t>(n));
                return 1;
            },
            &found);
        std::sort(found.begin(), found.end());
        return found;
    };
    // Gives "(none)" when Desc is missing, so a missing entry is not mistaken for one that is
    // there but empty.
    auto desc = [&](ASInt32 row) {
        const CosObj d = VqCosDictGet(Rows()[static_cast<std::size_t>(row)].fileSpec, AttachAtom("Desc"));
        if (VqCosObjGetType(d) != CosString)
            return std::string("(none)");
        ASInt32 n = 0;
        const char* s = VqCosStringValue(d, &n);
        return std::string(s, static_cast<std::size_t>(n));
    };
    const std::vector<std::string> allKeys = {"a.txt", "auto-1", "auto-Two"};

    struct Case {
        const char* name;
        ASInt32 row;
        const char* shown;  // the cell, and what the dialog shows
        const char* typed;
        const char* desc;   // Desc afterwards
    };
    // The first two cases end in the same description on purpose: two files may share one, because
    // the entries are told apart by key.
    const Case cases[] = {
        {"no description", 1, "", "Figures of May", "Figures of May"},
        {"an empty description", 2, "", "Figures of May", "Figures of May"},
        {"a description", 0, "Quarterly report", "Report", "Report"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Rows()[static_cast<std::size_t>(c.row)].cells[kColDescription], c.shown);
        Select({c.row});
        // Sets the dialog's answer and clears what it showed last, so the check on shown cannot
        // pass with the text of an earlier round.
        Answer() = {true, c.typed, ""};
        State().log.clear();
        Pane().Run(AttachmentsPane::kCmdEdit);
        EXPECT_EQ(Answer().shown, c.shown);
        EXPECT_EQ(Rows()[static_cast<std::size_t>(c.row)].cells[kColDescription], c.typed);
        EXPECT_EQ(desc(c.row), c.desc);
        EXPECT_EQ(keys(), allKeys) << "the keys stay";
        EXPECT_TRUE(AttachLogLines("alert").empty());
    }
    EXPECT_EQ(Rows().size(), 4u) << "each entry keeps its one row";

    // The annotation's description is its Contents; the dialog shows the old
    // text, and Cancel keeps it.
    Select({3});
    // Here ok is false: the dialog is shown and cancelled, and the typed text must not be used.
    Answer() = {false, "ignored", ""};
    Pane().Run(AttachmentsPane::kCmdEdit);
    EXPECT_EQ(Answer().shown, "old words");
    Answer() = {true, std::string(300, 'w'), ""};
    Pane().Run(AttachmentsPane::kCmdEdit);
    ASInt32 n = 0;
    const CosObj annot = Rows()[3].annot;
    VqCosStringValue(VqCosDictGet(annot, AttachAtom("Contents")), &n);
    // 300 characters were typed; the cell and the Contents entry both have to hold the same 255.
    EXPECT_EQ(n, 255) << "cut to the dialog's 255 characters";
    EXPECT_EQ(Rows()[3].cells[kColDescription], std::string(255, 'w'));
}

// File specifications that name their file in Unicode only (UF), in both
// keys with different names (the Unicode one is the name: the plain one is
// often a short form or a guess at an encoding), and with an empty F, and
// describe it (Desc), with files of a few bytes: the list shows the name,
// the description and the bytes; Save proposes the name; editing the
// description changes Desc and keeps the writer's key.
TEST_F(AttachmentsPaneTest, UnicodeNamesDescriptionsAndSmallFilesShowAsTheFileSaysThem)
{
    // The first file has its stream only under the UF key of EF, the second an empty F beside a
    // usable UF, and the third a short F that differs from its UF. In each of them the UF name is
    // the one expected.
    const PDDoc pd = OpenActive(AttachPdf(
        1, {{"/Subtype /FileAttachment /Rect [0 0 9 9] /Contents (on the page) /FS 101 0 R"}},
        "/Names << /EmbeddedFiles << /Names [(l3ef0001) 100 0 R (l3ef0002) 104 0 R] >> >>",
        {{100, "<< /Type /Filespec /UF <FEFF00C4006E00730069006300680074002E007400780074> /Desc (Figures of May) "
               "/EF << /UF 102 0 R >> >>"},
         {101, "<< /Type /Filespec /F () /UF (memo.csv) /EF << /F 103 0 R >> >>"},
         {104, "<< /Type /Filespec /F (BUDGET~1.ODS) /UF <FEFF004200FC0064006700650074002E006F00640073> "
               "/Desc (Both names) /EF << /F 102 0 R >> >>"}},
        {{102, {"/Params << /Size 9 >>", "nine byte"}},
         {103, {"/Params << /Size 45 >>", std::string(45, 'z')}}}));
    // The names in UTF-8: U+00C4 from the file becomes C3 84 and U+00FC becomes C3 BC. The second
    // literal is split because the d after \xBC is a hexadecimal digit and would be read as part
    // of the escape.
    const std::vector<std::string> names = {"\xC3\x84nsicht.txt", "B\xC3\xBC" "dget.ods", "memo.csv"};
    EXPECT_EQ(Column(kColName), names);
    EXPECT_EQ(Column(kColDescription), (std::vector<std::string>{"Figures of May", "Both names", "on the page"}));
    EXPECT_EQ(Column(kColSize), (std::vector<std::string>{"9 bytes", "9 bytes", "45 bytes"}));

    // Save proposes each file's own name, and writes its bytes.
    for (ASInt32 row : {0, 1, 2}) {
        SCOPED_TRACE(row);
        std::string proposed;
        const std::string out = dir.str() + "/saved-" + std::to_string(row);
        // The hook refers to variables of this round and is replaced in the next one; TearDown
        // clears the last of them. It records the name the dialog would start with and answers
        // with a path of the test's own.
        vq::ui::SetFileDialogHook([&](const vq::ui::FileDialogOptions& o, std::vector<std::string>& paths) {
            proposed = o.initialName;
            paths = {out};
            return true;
        });
        Select({row});
        Pane().Run(AttachmentsPane::kCmdSave);
        EXPECT_EQ(proposed, names[static_cast<std::size_t>(row)]);
        EXPECT_TRUE(AttachReadFile(out) == (row < 2 ? "nine byte" : std::string(45, 'z')));
    }

    Select({0});
    Answer() = {true, "Figures of June", ""};
    Pane().Run(AttachmentsPane::kCmdEdit);
    EXPECT_EQ(Answer().shown, "Figures of May");
    EXPECT_EQ(Rows()[0].cells[kColDescription], "Figures of June");
    const CosObj tree = VqPDDocGetNameTree(pd, AttachAtom("EmbeddedFiles"));
    CosObj spec{};
    // The lookup uses the key the file came with, 8 characters long. It would fail if the edit had
    // filed the entry under its description or its file name.
    ASSERT_TRUE(VqPDNameTreeGet(tree, "l3ef0001", 8, &spec)) << "the key stays";
    ASInt32 n = 0;
    const char* desc = VqCosStringValue(VqCosDictGet(spec, AttachAtom("Desc")), &n);
    EXPECT_EQ(std::string(desc, static_cast<std::size_t>(n)), "Figures of June");
}

// ---- Delete --------------------------------------------------------------------

TEST_F(AttachmentsPaneTest, DeletingAMixedSelectionRemovesEntriesAndAnnotations)
{
    if (!AttachHasTool("pdfdetach"))
        GTEST_SKIP() << "poppler-utils missing";
    const PDDoc pd = OpenActive(AttachPdf(
        2, {{}, {"/Subtype /FileAttachment /Rect [0 0 9 9] /FS 103 0 R", "/Subtype /Text /Rect [0 0 9 9]"}},
        "/Names << /EmbeddedFiles << /Names [(keep.txt) 100 0 R (drop.txt) 101 0 R] >> >>",
        {{100, "<< /Type /Filespec /F (keep.txt) /EF << /F 102 0 R >> >>"},
         {101, "<< /Type /Filespec /F (drop.txt) /EF << /F 102 0 R >> >>"},
         {103, "<< /Type /Filespec /F (page.txt) /EF << /F 102 0 R >> >>"}},
        {{102, {"", "bytes"}}}));
    ASSERT_EQ(Rows().size(), 3u);
    // Row 0 is keep.txt, row 1 the entry drop.txt and row 2 the annotation on page 2, so one
    // command has to remove both kinds.
    Select({1, 2});
    Pane().Run(AttachmentsPane::kCmdDelete);
    EXPECT_EQ(Column(kColName), (std::vector<std::string>{"keep.txt"}));
    const PDPage page = VqPDDocAcquirePage(pd, 1);
    // The Text note on the same page is no attachment and has to stay.
    EXPECT_EQ(VqPDPageGetNumAnnots(page), 1);
    VqPDPageRelease(page);

    const std::string saved = dir.str() + "/deleted.pdf";
    Save(pd, saved);
    // All three file specifications share stream 102, so deleting two of them must not take the
    // data away from the one that is kept.
    EXPECT_EQ(DetachList(saved), (std::vector<std::string>{"keep.txt"}));
    EXPECT_TRUE(QpdfClean(saved));
}

TEST_F(AttachmentsPaneTest, DeletingAttachmentCommentsIsOneUndoStepThatBringsThemBackWhole)
{
    // Two attachment comments with a note between them; the second has an
    // appearance.
    const PDDoc pd = OpenActive(AttachPdf(
        1,
        {{"/Subtype /FileAttachment /Rect [0 0 9 9] /FS 103 0 R /Contents (one) /P 10 0 R",
          "/Subtype /Text /Rect [20 0 29 9] /P 10 0 R",
          "/Subtype /FileAttachment /Rect [40 0 49 9] /FS 104 0 R /Contents (two) /AP << /N 105 0 R >> /P 10 0 R"}},
        "",
        {{103, "<< /Type /Filespec /F (a.txt) /EF << /F 102 0 R >> >>"},
         {104, "<< /Type /Filespec /F (b.txt) /EF << /F 102 0 R >> >>"}},
        {{102, {"", "bytes"}}, {105, {"/Subtype /Form /BBox [0 0 9 9]", "0 0 9 9 re f"}}}));
    const PDPage page = VqPDDocAcquirePage(pd, 0);
    // Writes each annotation with its object number, its Contents and the numbers of its FS and of
    // its normal appearance, with 0 for a missing one, such as "11: one FS 103 N 0; ". Equal texts
    // mean the same objects in the same order, not merely copies that look alike.
    const auto shown = [&] {
        std::string s;
        for (ASInt32 i = 0; i < VqPDPageGetNumAnnots(page); ++i) {
            const CosObj a = VqPDPageGetAnnot(page, i);
            const CosObj ap = VqCosDictGet(a, AttachAtom("AP"));
            const CosObj n = VqCosObjGetType(ap) == CosDict ? VqCosDictGet(ap, AttachAtom("N")) : CosObj{};
            ASInt32 length = 0;
            const CosObj contents = VqCosDictGet(a, AttachAtom("Contents"));
            const char* text = VqCosObjGetType(contents) == CosString ? VqCosStringValue(contents, &length) : "";
            const CosObj fs = VqCosDictGet(a, AttachAtom("FS"));
            s += std::to_string(VqCosObjGetID(a)) + ": " + std::string(text, static_cast<std::size_t>(length)) +
                 " FS " + std::to_string(VqCosObjGetType(fs) == CosDict ? VqCosObjGetID(fs) : 0) + " N " +
                 std::to_string(VqCosObjGetType(n) == CosStream ? VqCosObjGetID(n) : 0) + "; ";
        }
        return s;
    };
    const std::string before = shown();
    ASSERT_EQ(Rows().size(), 2u);
    Select({0, 1});
    Pane().Run(AttachmentsPane::kCmdDelete);
    EXPECT_EQ(VqPDPageGetNumAnnots(page), 1);
    const std::string after = shown();
    // The command deletes two annotations, yet a user has to be able to bring both back with one
    // undo.
    ASSERT_EQ(State().undoGroups.size(), 1u) << "one step for the command";
    EXPECT_EQ(State().undoGroups.back().title, "Delete");
    // The second round undoes what a redo has done, which fails if the first undo used up
    // something the step still needs.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ASSERT_TRUE(UndoLastGroup());
        EXPECT_EQ(shown(), before) << "both back where they were, as they were";
        ASSERT_TRUE(RedoLastGroup());
        EXPECT_EQ(shown(), after);
    }
    // The page is held from the start, since shown() reads it between the steps, and is let go
    // only after the last call.
    VqPDPageRelease(page);
}

// ---- Open and save -------------------------------------------------------------

// A desktop of two fake programs first on PATH: xdg-mime answers `program`
// (nothing: no association) and xdg-open logs its arguments.
class FakeDesktop {
public:
    // Writes two shell scripts into a folder of its own and puts that folder at the front of PATH.
    // The program name goes into a script between single quotes, so it must not contain one.
    explicit FakeDesktop(const std::string& program)
    {
        log = bin.str() + "/opened.log";
        AttachWriteFile(bin.str() + "/xdg-mime", "#!/bin/sh\necho '" + program + "'\n");
        // Each argument goes on a line of its own and is added to the log, so the log grows over
        // all openings of a test and the newest one is its last line.
        AttachWriteFile(bin.str() + "/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" + log + "'\n");
        ::chmod((bin.str() + "/xdg-mime").c_str(), 0755);
        ::chmod((bin.str() + "/xdg-open").c_str(), 0755);
        const char* path = std::getenv("PATH");
        // Copied before PATH is set, because the pointer from getenv need not stay valid after
        // setenv.
        oldPath = path ? path : "";
        // The old folders stay behind the new one, so the shell and the other tools are still
        // found.
        setenv("PATH", (bin.str() + ":" + oldPath).c_str(), 1);
    }
    ~FakeDesktop() { setenv("PATH", oldPath.c_str(), 1); }
    // The destructor puts PATH back, and a copy would do so a second time and at the wrong moment.
    FakeDesktop(const FakeDesktop&) = delete;
    FakeDesktop& operator=(const FakeDesktop&) = delete;

    // The logged lines once the opener ran (it is started, not waited for).
    std::vector<std::string> Opened(std::size_t want) const
    {
        std::vector<std::string> lines;
        // Looks up to 2000 times, 10 milliseconds apart, so about 20 seconds at most, and stops as
        // soon as enough lines are there. After that it returns what it has, so callers must check
        // the size before they use the last line.
        for (int i = 0; i < 2000 && lines.size() < want; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            lines.clear();
            std::istringstream in(AttachReadFile(log));
            for (std::string line; std::getline(in, line);)
                lines.push_back(line);
        }
        return lines;
    }

    vqtest::TempDir bin{"vq-desktop"};
    std::string log;
    std::string oldPath;
};

TEST_F(AttachmentsPaneTest, OpenWritesAPrivateCopyWhateverTheStoredNameSays)
{
    // The name ends with its separator, since the expected paths below are made by plain joining.
    const std::string folder = vq::sys::TempDir();
    ASSERT_FALSE(folder.empty());
    struct Case {
        const char* stored;
        const char* written;
    };
    // Only the last part of a stored path is used, and a name that leaves nothing usable, empty or
    // "..", becomes "attachment". The third case holds two backslashes in the PDF text, which a
    // PDF string reads as one, so the stored name is a\b.txt.
    const Case cases[] = {{"../../x.txt", "x.txt"}, {"/etc/y.txt", "y.txt"}, {"a\\\\b.txt", "b.txt"},
                          {"", "attachment"},       {"..", "attachment"},    {"report.txt", "report.txt"}};
    std::string names;
    std::string specs;
    int n = 100;
    std::vector<std::pair<int, std::string>> objects;
    for (const Case& c : cases) {
        // The keys k100, k101 and so on rise with the cases, so row i of the list belongs to case
        // i.
        names += "(k" + std::to_string(n) + ") " + std::to_string(n) + " 0 R ";
        objects.push_back({n, std::string("<< /Type /Filespec /F (") + c.stored + ") /EF << /F 99 0 R >> >>"});
        ++n;
    }
    OpenActive(AttachPdf(1, {}, "/Names << /EmbeddedFiles << /Names [" + names + "] >> >>", objects,
                         {{99, {"", "attached words"}}}));
    ASSERT_EQ(Rows().size(), std::size(cases));

    FakeDesktop desktop("fake-editor.desktop");
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].stored);
        Select({static_cast<ASInt32>(i)});
        State().log.clear();
        Pane().Run(AttachmentsPane::kCmdOpen);
        EXPECT_EQ(AttachLogLines("confirm").size(), 1u);
        // The log is not emptied between the cases, so the opening of case i is line i + 1.
        const std::vector<std::string> opened = desktop.Opened(i + 1);
        ASSERT_EQ(opened.size(), i + 1);
        EXPECT_EQ(opened.back(), folder + cases[i].written);
        EXPECT_EQ(AttachReadFile(opened.back()), "attached words");
        struct stat st{};
        // lstat does not follow a link, so the checks below are about the entry in the folder
        // itself: it must be a regular file that only its owner can read and write.
        ASSERT_EQ(::lstat(opened.back().c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        // Removed before the next round: two cases write the name "attachment", and a copy left
        // over from the first could pass for the second.
        std::filesystem::remove(opened.back());
    }

    // The question answered No: neither opened nor left in the folder.
    State().confirm = false;
    // Row 5 is report.txt, whose copy was removed above, so finding it afterwards would mean that
    // this refused opening had written it.
    Select({5});
    State().log.clear();
    Pane().Run(AttachmentsPane::kCmdOpen);
    EXPECT_EQ(AttachLogLines("confirm").size(), 1u);
    EXPECT_EQ(desktop.Opened(std::size(cases)).size(), std::size(cases));
    EXPECT_FALSE(std::filesystem::exists(folder + "report.txt"));
}

// A file's name is text: added, it shows as the file system gave it; the
// saved file specification gives it to every reader (UF, and F as text);
// reopened, Save proposes it, and Open and pdfdetach write their copies
// under it.
TEST_F(AttachmentsPaneTest, ANonAsciiFileNameStaysReadableFromAddToSavedFileAndBack)
{
    if (!AttachHasTool("pdfdetach") || !AttachHasTool("mutool"))
        GTEST_SKIP() << "poppler-utils or mupdf-tools missing";
    // An umlaut and two Chinese characters in UTF-8, so a name limited to one Latin encoding
    // cannot pass. The literal is split because the b after \xBC is a hexadecimal digit.
    const std::string name = "\xC3\xBC" "bersicht_\xE6\x97\xA5\xE6\x9C\xAC.txt";
    const PDDoc pd = OpenActive(AttachPdf(1, {}, ""));
    ChooseFiles({dir.write(name, "Inhalt").string()});
    Pane().Run(AttachmentsPane::kCmdAdd);
    EXPECT_EQ(Column(kColName), std::vector<std::string>{name});
    const std::string saved = dir.str() + "/saved.pdf";
    Save(pd, saved);
    EXPECT_TRUE(QpdfClean(saved));

    // The outside readers: poppler's list, and MuPDF's text of UF and F.
    EXPECT_EQ(DetachList(saved), std::vector<std::string>{name});
    // In the Names array keys and values take turns, so index 1 is the file specification that
    // belongs to the first key. The script prints UF and F as MuPDF decodes them, one to a line.
    AttachWriteFile(dir.str() + "/names.js",
                    "var spec = new PDFDocument(scriptArgs[0]).getTrailer().Root.Names.EmbeddedFiles.Names[1];\n"
                    "print(spec.UF.asString()); print(spec.F.asString());\n");
    EXPECT_EQ(vqtest::CommandOutput("mutool run " + AttachQ(dir.str() + "/names.js") + " " + AttachQ(saved) +
                                    " 2>&1"),
              name + "\n" + name + "\n");
    const std::string detached = dir.str() + "/detached";
    std::filesystem::create_directories(detached);
    ASSERT_TRUE(vqtest::CommandSucceeds("pdfdetach -saveall -o " + AttachQ(detached) + " " + AttachQ(saved) +
                                        " >/dev/null 2>&1"));
    EXPECT_EQ(AttachReadFile(detached + "/" + name), "Inhalt");

    // Reopened: the list, Save's proposal and Open's copy.
    Pane().RemoveDocument(State().activeDoc);
    OpenActive(AttachReadFile(saved), "reopened.pdf");
    ASSERT_EQ(Column(kColName), std::vector<std::string>{name});
    Select({0});
    std::string proposed;
    const std::string out = dir.str() + "/chosen.txt";
    vq::ui::SetFileDialogHook([&](const vq::ui::FileDialogOptions& o, std::vector<std::string>& paths) {
        proposed = o.initialName;
        paths = {out};
        return true;
    });
    // The row stays selected after Save, and Open below works on the same one.
    Pane().Run(AttachmentsPane::kCmdSave);
    EXPECT_EQ(proposed, name);
    EXPECT_EQ(AttachReadFile(out), "Inhalt");
    FakeDesktop desktop("fake-editor.desktop");
    Pane().Run(AttachmentsPane::kCmdOpen);
    const std::vector<std::string> opened = desktop.Opened(1);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened.back(), vq::sys::TempDir() + name);
    EXPECT_EQ(AttachReadFile(opened.back()), "Inhalt");
    std::filesystem::remove(opened.back());
}

TEST_F(AttachmentsPaneTest, OpenWithoutAnAssociatedProgramSaysSo)
{
    OpenActive(AttachPdf(1, {}, "/Names << /EmbeddedFiles << /Names [(k) 100 0 R] >> >>",
                         {{100, "<< /Type /Filespec /F (notes.qqq) /EF << /F 99 0 R >> >>"}}, {{99, {"", "text"}}}));
    // With an empty name the fake xdg-mime prints a blank line, which stands for a file type
    // without a program.
    FakeDesktop desktop("");
    Select({0});
    State().log.clear();
    Pane().Run(AttachmentsPane::kCmdOpen);
    // The user is asked about opening first; only then comes the one alert that no program is
    // known.
    EXPECT_EQ(AttachLogLines("confirm").size(), 1u);
    const auto alerts = AttachLogLines("alert");
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0], std::string("alert ") + attachsvc::kNoAssociationOpenCommand);
    EXPECT_TRUE(desktop.Opened(0).empty());
    std::filesystem::remove(vq::sys::TempDir() + "notes.qqq");
}

// A Flate stream of one stored block that says it holds `stated` bytes and
// gives `given` of them: cut short, without its checksum, when fewer; with
// every byte and without the checksum when `checksum` is false.
std::string StoredFlate(std::uint16_t stated, std::size_t given, bool checksum = true)
{
    // The two bytes of the zlib header, followed by the byte that marks a last block of stored,
    // uncompressed data.
    std::string data("\x78\x01\x01", 3);
    // The length goes low byte first and is followed by its complement, as the format demands: 300
    // is 0x012C, written 2C 01 and then D3 FE. It is always the stated length, whatever number of
    // bytes follows.
    data += static_cast<char>(stated & 0xFF), data += static_cast<char>(stated >> 8);
    data += static_cast<char>(~stated & 0xFF), data += static_cast<char>((~stated >> 8) & 0xFF);
    // The two running sums of Adler-32, the checksum of zlib data: a starts at 1 and adds up the
    // bytes, b adds up the values of a, both modulo 65521.
    std::uint32_t a = 1;
    std::uint32_t b = 0;
    for (std::size_t i = 0; i < given; ++i) {
        data += static_cast<char>('a' + i % 26);
        a = (a + static_cast<unsigned char>(data.back())) % 65521;
        b = (b + a) % 65521;
    }
    // Data that stop short can have no checksum behind them, so this returns early for those as
    // well as for a stream meant to lack only the checksum.
    if (given < stated || !checksum)
        return data;
    const std::uint32_t adler = (b << 16) | a;
    // Unlike the block length, the checksum is written with its highest byte first.
    for (int shift = 24; shift >= 0; shift -= 8)
        data += static_cast<char>((adler >> shift) & 0xFF);
    return data;
}

// Data that are not whole are never written as if they were: Save says the
// file would be incomplete and leaves the file it was to replace as it was,
// Open says so and leaves no copy; whole data are written. The core tells
// data that end before their Length and Flate data cut before their end;
// the size the attachment was stored with tells the rest.
TEST_F(AttachmentsPaneTest, AttachmentsThatAreNotWholeAreNeitherSavedNorOpened)
{
    const std::string folder = vq::sys::TempDir();
    ASSERT_FALSE(folder.empty());
    std::string letters;
    // The same letters that StoredFlate makes, so the 300 bytes of a whole stream compare directly
    // with this text.
    for (int i = 0; i < 300; ++i)
        letters += static_cast<char>('a' + i % 26);
    struct Case {
        const char* name;
        const char* file;
        bool whole;
    };
    const Case cases[] = {
        {"whole Flate data", "whole.txt", true},
        {"Flate data without only their checksum", "nochecksum.txt", true},
        {"Flate data cut before their end", "cut.txt", false},
        {"data shorter than their stated size", "small.txt", false},
        {"data that end before their Length", "short.txt", false},
    };
    const std::string kFlate = "/Type /EmbeddedFile /Filter /FlateDecode";
    std::string names;
    std::vector<std::pair<int, std::string>> objects;
    // Case i uses file specification 100 + i and stream 200 + i. The fifth stream, 204, is written
    // by hand below, because its Length has to be wrong.
    for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) {
        names += "(k" + std::to_string(i) + ") " + std::to_string(100 + i) + " 0 R ";
        objects.push_back({100 + i, std::string("<< /Type /Filespec /F (") + cases[i].file + ") /EF << /F " +
                                        std::to_string(200 + i) + " 0 R >> >>"});
    }
    // A Length far past the end of the file: the data end with the file.
    objects.push_back({204, "<< /Type /EmbeddedFile /Length 99999 >>\nstream\n" + letters + "\nendstream"});
    // All four streams state 300 bytes. 201 has them all and lacks only the checksum, which still
    // counts as whole; 202 breaks off after 120; 203 is sound in itself but its Params promise
    // 1000.
    OpenActive(AttachPdf(1, {}, "/Names << /EmbeddedFiles << /Names [" + names + "] >> >>", objects,
                         {{200, {kFlate, StoredFlate(300, 300)}},
                          {201, {kFlate, StoredFlate(300, 300, false)}},
                          {202, {kFlate, StoredFlate(300, 120)}},
                          {203, {kFlate + " /Params << /Size 1000 >>", StoredFlate(300, 300)}}}));
    ASSERT_EQ(Rows().size(), std::size(cases));

    FakeDesktop desktop("fake-editor.desktop");
    // Counts the openings that really reached the desktop; only whole attachments add to it, so it
    // falls behind i after the first refusal.
    std::size_t openedCount = 0;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        ASSERT_EQ(Rows()[i].cells[kColName], c.file);
        Select({static_cast<ASInt32>(i)});

        // Save over a file that is there.
        const std::string target = dir.str() + "/saved-" + c.file;
        // A file is there before each save. It must be replaced when the data are whole and keep
        // its text when they are not, so the target may not be emptied before the data are known
        // to be complete.
        AttachWriteFile(target, "the file that was there");
        ChooseFiles({target});
        State().log.clear();
        Pane().Run(AttachmentsPane::kCmdSave);
        if (c.whole) {
            EXPECT_EQ(AttachLogLines("alert"), std::vector<std::string>{});
            EXPECT_EQ(AttachReadFile(target), letters);
        } else {
            EXPECT_EQ(AttachLogLines("alert"),
                      std::vector<std::string>{std::string("alert ") + attachsvc::kAttachmentNotSavedIncomplete});
            EXPECT_EQ(AttachReadFile(target), "the file that was there");
        }

        // Open: a copy only when whole.
        State().log.clear();
        Pane().Run(AttachmentsPane::kCmdOpen);
        if (c.whole) {
            EXPECT_EQ(AttachLogLines("alert"), std::vector<std::string>{});
            const std::vector<std::string> opened = desktop.Opened(++openedCount);
            ASSERT_EQ(opened.size(), openedCount);
            EXPECT_EQ(opened.back(), folder + c.file);
            EXPECT_EQ(AttachReadFile(opened.back()), letters);
            std::filesystem::remove(opened.back());
        } else {
            EXPECT_EQ(AttachLogLines("alert"),
                      std::vector<std::string>{std::string("alert ") + attachsvc::kAttachmentIncomplete});
            EXPECT_FALSE(std::filesystem::exists(folder + c.file));
        }
    }
    EXPECT_EQ(desktop.Opened(openedCount).size(), openedCount) << "nothing that is not whole was opened";
    // No half-written file is left beside the targets.
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        EXPECT_NE(entry.path().filename().string().front(), '.') << entry.path();
}

TEST_F(AttachmentsPaneTest, FilesAttachedByOutsideToolsAreListedAndSavedWhole)
{
    if (!AttachHasTool("qpdf"))
        GTEST_SKIP() << "qpdf missing";
    const std::string source = dir.write("plain.pdf", AttachPdf(1, {}, "")).string();
    const std::string binary = AttachBinary(70000);
    const std::string payload = dir.write("payload.bin", binary).string();
    const std::string memo = dir.write("memo.txt", "memo text\n").string();
    const std::string made = dir.str() + "/made.pdf";
    // The first file gets a key, "payload", that differs from its name, so the list shows whether
    // it takes the name from the file specification or from the tree.
    ASSERT_TRUE(vqtest::CommandSucceeds(
        "qpdf " + AttachQ(source) + " " + AttachQ(made) + " --add-attachment " + AttachQ(payload) +
        " --key=payload --description='Raw samples' --mimetype=application/octet-stream --moddate=D:20240102030405Z"
        " -- --add-attachment " + AttachQ(memo) + " --description='A memo' -- 2>&1"));
    std::string attached = made;
    // pdfattach is optional: with it a third file from another tool joins the two from qpdf, which
    // is why the checks below ask for at least two names.
    if (AttachHasTool("pdfattach")) {
        const std::string third = dir.str() + "/third.pdf";
        const std::string extra = dir.write("extra.csv", "a,b\n1,2\n").string();
        ASSERT_TRUE(vqtest::CommandSucceeds("pdfattach " + AttachQ(made) + " " + AttachQ(extra) + " " +
                                            AttachQ(third) + " 2>&1"));
        attached = third;
    }
    const ScopedTimeZone utc("UTC");  // the dates below are UTC's
    State().activePDDoc = Open(attached);
    ASSERT_TRUE(Pane().ShowDocument(State().activeDoc));
    const std::vector<std::string> names = Column(kColName);
    ASSERT_GE(names.size(), 2u);
    // The order depends on keys chosen by the outside tools, so the names are looked for and not
    // compared as a list.
    EXPECT_NE(std::find(names.begin(), names.end(), "payload.bin"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "memo.txt"), names.end());
    for (std::size_t i = 0; i < Rows().size(); ++i) {
        SCOPED_TRACE(Rows()[i].cells[kColName]);
        EXPECT_EQ(Rows()[i].cells[kColLocation], "Attachments pane");
        if (Rows()[i].cells[kColName] == "memo.txt") {
            EXPECT_EQ(Rows()[i].cells[kColDescription], "A memo");
        }
        if (Rows()[i].cells[kColName] == "payload.bin") {
            EXPECT_EQ(Rows()[i].cells[kColDescription], "Raw samples") << "the file's own description, not its key";
            EXPECT_EQ(Rows()[i].cells[kColModified], "2024/01/02 03:04:05");
            // 70000 / 1024 is 68.4, which rounds down to 68 KB.
            EXPECT_EQ(Rows()[i].cells[kColSize], "68 KB");
        }
        const std::string out = dir.str() + "/saved-" + std::to_string(i);
        ChooseFiles({out});
        Select({static_cast<ASInt32>(i)});
        Pane().Run(AttachmentsPane::kCmdSave);
        const std::string& name = Rows()[i].cells[kColName];
        // The last branch is the file from pdfattach, the only other one that can be in the list.
        const std::string expected =
            name == "payload.bin" ? binary : name == "memo.txt" ? "memo text\n" : "a,b\n1,2\n";
        EXPECT_TRUE(AttachReadFile(out) == expected);
    }
    // A save that cannot be written says so.
    ChooseFiles({dir.str() + "/no/such/folder/x"});
    Select({0});
    State().log.clear();
    Pane().Run(AttachmentsPane::kCmdSave);
    EXPECT_EQ(AttachLogLines("alert"), (std::vector<std::string>{std::string("alert ") + v5attach::kCouldNotSave}));
}

// ---- Notifications -------------------------------------------------------------

TEST_F(AttachmentsPaneTest, NotificationsChangeOnlyTheListOfTheirOwnDocument)
{
    const std::string withAttachment =
        AttachPdf(1, {{"/Subtype /FileAttachment /Rect [0 0 9 9] /Contents (inserted) /FS << /F (ins.txt) >>"}}, "");
    const PDDoc source = Open(dir.write("source.pdf", withAttachment).string());
    const PDDoc shown =
        OpenActive(AttachPdf(3, {{}, {"/Subtype /FileAttachment /Rect [0 0 9 9] /FS << /F (p2.txt) >>"}}, ""),
                   "shown.pdf");
    const PDDoc background = Open(dir.write("background.pdf", AttachPdf(2, {}, "")).string());
    // Gives the second view its own document, so that ShowDocument(SecondDoc()) below finds the
    // background one.
    State().docPDDocs[SecondDoc()] = background;
    ASSERT_EQ(Column(kColLocation), (std::vector<std::string>{"Page 2"}));

    // Another document's pages and annotations leave the shown list as it is.
    VqPDDocInsertPages(background, -2, source, 0, 1, 0, nullptr, nullptr, nullptr, nullptr);
    PDPage page = VqPDDocAcquirePage(background, 0);
    const ASFixedRect rect{0, 0, 9 * ASFixedOne, 9 * ASFixedOne};
    VqPDPageAddNewAnnot(page, -2, AttachAtom("FileAttachment"), const_cast<ASFixedRect*>(&rect));
    VqPDPageRelease(page);
    EXPECT_EQ(Column(kColLocation), (std::vector<std::string>{"Page 2"}));
    // Its own list, made now, shows them.
    ASSERT_TRUE(Pane().ShowDocument(SecondDoc()));
    // The list is filled only now and so comes in page order: the annotation added to the first
    // page, then the one on the inserted page.
    EXPECT_EQ(Column(kColLocation), (std::vector<std::string>{"Page 1", "Page 3"}));
    ASSERT_TRUE(Pane().ShowDocument(State().activeDoc));

    // The same on the shown document: pages inserted before page 2 move its
    // row down, an annotation added appears, pages deleted take their rows.
    VqPDDocInsertPages(shown, -1, source, 0, 1, 0, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(Column(kColLocation), (std::vector<std::string>{"Page 3", "Page 1"}));
    EXPECT_EQ(Column(kColDescription), (std::vector<std::string>{"", "inserted"}));
    // Index 3 is the fourth page, which exists only since the insertion above.
    page = VqPDDocAcquirePage(shown, 3);
    const CosObj added = VqPDPageAddNewAnnot(page, -2, AttachAtom("FileAttachment"), const_cast<ASFixedRect*>(&rect));
    VqPDPageRelease(page);
    EXPECT_EQ(Column(kColLocation), (std::vector<std::string>{"Page 3", "Page 1", "Page 4"}));
    VqPDAnnotSetContents(added, "changed", 7);
    EXPECT_EQ(Rows()[2].cells[kColDescription], "changed");
    // Deletes the first two pages, index 0 to 1. The inserted attachment goes with them, and the
    // rows of pages 3 and 4 become pages 1 and 2.
    VqPDDocDeletePages(shown, 0, 1, nullptr, nullptr);
    EXPECT_EQ(Column(kColLocation), (std::vector<std::string>{"Page 1", "Page 2"}));

    // The view's focus on an annotation selects its row; another
    // document's annotation selects nothing.
    Fire<AVPageView, CosObj, ASInt16>(1028, FakeView(), added, 0);
    EXPECT_TRUE(Rows()[1].selected);
    EXPECT_EQ(Pane().CurrentGrid()->Focused(), 1);
    VqPDDocClose(source);
    // The test has closed this document itself, so it must leave the list, or TearDown would close
    // it again.
    opened.erase(std::find(opened.begin(), opened.end(), source));
}

TEST_F(AttachmentsPaneTest, ReplyChainsEndAtTheirTopmostAnnotationEvenWhenTheyLoop)
{
    // Page 1: 11 a reply to 12, 12 to 13 (the top); 14 and 15 replies of
    // each other; 16 a reply to itself; 17 a reply to a number.
    const PDDoc pd = OpenActive(AttachPdf(
        1, {{"/Subtype /Text /Rect [0 0 9 9] /IRT 12 0 R", "/Subtype /Text /Rect [0 0 9 9] /IRT 13 0 R",
             "/Subtype /FileAttachment /Rect [0 0 9 9]", "/Subtype /Text /Rect [0 0 9 9] /IRT 15 0 R",
             "/Subtype /Text /Rect [0 0 9 9] /IRT 14 0 R", "/Subtype /Text /Rect [0 0 9 9] /IRT 16 0 R",
             "/Subtype /Text /Rect [0 0 9 9] /IRT 5"}},
        ""));
    const PDPage page = VqPDDocAcquirePage(pd, 0);
    struct Case {
        const char* name;
        ASInt32 index;
        ASUns32 root;
    };
    // Annotation i is object 11 + i. In the loop of two the walk starts at 14, goes to 15 and
    // would return to 14, so it ends with 15, the last one not seen before. A reply to itself or
    // to something that is not a dictionary is its own root.
    for (const Case& c : {Case{"a chain of two", 0, 13}, Case{"a top", 2, 13}, Case{"a loop of two", 3, 15},
                          Case{"a reply to itself", 5, 16}, Case{"not a dictionary", 6, 17}}) {
        EXPECT_EQ(VqCosObjGetID(attachsvc::AnnotFindIRTRoot(VqPDPageGetAnnot(page, c.index))), c.root) << c.name;
    }
    VqPDPageRelease(page);
}

// ---- Visibility and enable rules ----------------------------------------------

TEST_F(AttachmentsPaneTest, ThePaneFollowsEachDocumentsOwnState)
{
    const PDDoc first = Open(dir.write("one.pdf", AttachPdf(1, {}, "/PageMode /UseAttachments")).string());
    const PDDoc second = Open(dir.write("two.pdf", AttachPdf(1, {}, "/PageMode /UseOutlines")).string());
    const AVDoc one = State().activeDoc;
    const AVDoc two = SecondDoc();
    State().activePDDoc = first;
    State().docPDDocs[two] = second;
    // Both documents are announced before either becomes active, and the pane learns from their
    // PageMode whether each wants its attachments shown.
    Fire<AVDoc, void*>(1005, one, nullptr);
    Fire<AVDoc, void*>(1005, two, nullptr);
    // The host's state changes before the notifications go out, because a procedure that asks for
    // the active document while it is called must get the new one.
    auto activate = [&](AVDoc doc, PDDoc pd) {
        State().activeDoc = doc;
        State().activePDDoc = pd;
        Fire<AVDoc>(1003, doc);
        Fire<AVDoc>(1006, doc);
    };
    activate(one, first);
    EXPECT_TRUE(v5attach::PaneVisible()) << "PageMode UseAttachments";
    EXPECT_NE(Pane().GridOf(one), nullptr);
    Fire<AVDoc>(1007, one);
    activate(two, second);
    EXPECT_FALSE(v5attach::PaneVisible()) << "another PageMode";
    v5attach::TogglePaneExecute(nullptr);
    EXPECT_TRUE(v5attach::PaneVisible());
    EXPECT_TRUE(v5attach::TogglePaneIsMarked(nullptr));
    Fire<AVDoc>(1007, two);
    // Back on the first document, which was visible from its PageMode, so the toggle hides it. The
    // second was toggled to visible above and must not follow this change.
    activate(one, first);
    v5attach::TogglePaneExecute(nullptr);
    EXPECT_FALSE(v5attach::PaneVisible());
    Fire<AVDoc>(1007, one);
    activate(two, second);
    EXPECT_TRUE(v5attach::PaneVisible()) << "each document keeps its own";
    Fire<AVDoc>(1008, two);
    EXPECT_FALSE(v5attach::PaneVisible());
    // Once notification 1008 has come for a document, its list is gone and the pane is no longer
    // shown for it.
    EXPECT_EQ(Pane().GridOf(two), nullptr);

    // The program makes a new document active before it says it opened:
    // one that asks for its attachments shows them all the same.
    Fire<AVDoc>(1007, one);
    const PDDoc third = Open(dir.write("three.pdf", AttachPdf(1, {}, "/PageMode /UseAttachments")).string());
    // The handle only has to differ from the other two, so the address of another object serves;
    // the host finds the document for it through docPDDocs.
    const AVDoc three = reinterpret_cast<AVDoc>(&State().docPDDocs);
    State().docPDDocs[three] = third;
    activate(three, third);
    EXPECT_FALSE(v5attach::PaneVisible()) << "not known to ask yet";
    Fire<AVDoc, void*>(1005, three, nullptr);
    EXPECT_TRUE(v5attach::PaneVisible()) << "PageMode UseAttachments, told after the activation";
    EXPECT_EQ(Pane().CurrentGrid(), Pane().GridOf(three));

    // Permissions: without 0x08 Attach is disabled, the check box is not;
    // without 0x08 and 0x20 every toolbar button is.
    struct Case {
        const char* name;
        ASInt32 permissions;
        bool attach;
        bool toolbarAdd;
    };
    // Either bit is enough for the toolbar, but the Attach command needs 0x08: with 0x20 alone the
    // toolbar's Add works while Attach is disabled. The value -1 has all bits set, and 0x04 has
    // neither of the two.
    for (const Case& c : {Case{"all", -1, true, true}, Case{"annotate only", 0x20, false, true},
                          Case{"modify", 0x08, true, true}, Case{"print only", 0x04, false, false}}) {
        SCOPED_TRACE(c.name);
        State().permissions = c.permissions;
        EXPECT_EQ(v5attach::AttachCommandIsEnabled(nullptr) != 0, c.attach);
        EXPECT_TRUE(v5attach::TogglePaneIsEnabled(nullptr));
        EXPECT_EQ(Pane().ToolbarEnabled(AttachmentsPane::kCmdAdd), c.toolbarAdd);
    }

    struct HeightCase {
        ASInt32 stored;
        ASInt32 height;
    };
    // A stored height of 0 or below is replaced by 200; a positive one is used as it stands.
    for (const HeightCase& c : {HeightCase{0, 200}, HeightCase{-5, 200}, HeightCase{350, 350}}) {
        const ASCab cab = VqASCabNew();
        VqASCabPutInt(cab, "kAttachmentHeight", c.stored);
        EXPECT_EQ(v5attach::PaneHeight(cab), c.height) << c.stored;
        VqASCabDestroy(cab);
    }
}

TEST_F(AttachmentsPaneTest, StartUpPlacesTheButtonThePaneAndTheMenus)
{
    // Init has already run in SetUp, so its lines are in the log before the test body starts.
    const auto log = State().log;
    auto has = [&](const std::string& text) {
        return std::any_of(log.begin(), log.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
    };
    EXPECT_TRUE(has("add pane VqAttachments \"Attachments\" window with icon"));
    // The list fixes the order, the separator and the titles of the entries, and that each command
    // is registered with data.
    EXPECT_EQ(MenuShows("Attachment:Menu"),
              (std::vector<std::string>{"Open Attachment [Attachment:Menu:Open] with data",
                                        "Save Attachment ... [Attachment:Menu:Save] with data",
                                        "Add Attachment ... [Attachment:Menu:Add] with data",
                                        "Delete Attachment [Attachment:Menu:Delete] with data",
                                        "- [Attachment:Menu:Separator]",
                                        "Edit Description ... [Attachment:Menu:Edit] with data"}));
    // The entry in the review bar's menu has to come first, so only the front of that list is
    // compared.
    EXPECT_EQ(MenuShows("AVReviewBar:Menu").front(), "Attachments [AVReviewBar:Attachment:Menu]");
}

}  // namespace
