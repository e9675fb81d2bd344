// Page edits that keep documents whole: delete, insert and extract through
// the commands on a page tree whose Parent links disagree with its Kids and
// on a Ghostscript file with an outline and links, each saved file checked
// by qpdf, read page by page by poppler, its Parent links, its outline and
// its links read back.

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/hft/VqHFTCall.h"
#include "platform/ui/VqUiCommonDialogs.h"
#include "plugins/V5PageEdit/PageRangeGroup.h"
#include "plugins/V5PageEdit/PageRequests.h"
#include "plugins/V5PageEdit/PageSourceDialogs.h"
#include "tests/plugins/PageEditFixture.h"

// A named namespace: its using-directives stay out of the files the unity
// build compiles after this one.
namespace pageeditwhole {

namespace fs = std::filesystem;
using namespace plugintest;
using namespace pageedit;
using nlohmann::json;
using Lines = std::vector<std::string>;

// Four pages showing "Marker n"; pages 1 and 2 sit in a Pages node of their
// own, and page 2 names the root as its Parent, though only that node lists
// it (qpdf, poppler and MuPDF go by Kids).
std::string OddTreePdf()
{
    vqtest::PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Object(2, "<< /Type /Pages /Kids [4 0 R 14 0 R 16 0 R] /Count 4 >>");
    b.Object(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    b.Object(4, "<< /Type /Pages /Parent 2 0 R /Kids [10 0 R 12 0 R] /Count 2 >>");
    const int parents[] = {4, 2, 2, 2};
    for (int i = 0; i < 4; ++i) {
        b.Object(10 + 2 * i, "<< /Type /Page /Parent " + std::to_string(parents[i]) +
                                 " 0 R /MediaBox [0 0 612 792] /Contents " + std::to_string(11 + 2 * i) +
                                 " 0 R /Resources << /Font << /F1 3 0 R >> >> >>");
        b.Stream(11 + 2 * i, "", "BT /F1 24 Tf 72 700 Td (Marker " + std::to_string(i + 1) + ") Tj ET");
    }
    b.Section("/Root 1 0 R");
    return b.Bytes();
}

// Three pages by Ghostscript: a two-level outline over them, on page 1 a
// link that runs the viewer's NextPage command, and on page 3 a link back to
// page 1.
const char* kOutlinedPostScript = R"(%!PS
<< /PageSize [612 792] >> setpagedevice
/Helvetica findfont 24 scalefont setfont
[ /Title (Chapter 1) /Count 2 /Page 1 /View [/XYZ null null null] /OUT pdfmark
[ /Title (Section 1.1) /Page 1 /View [/XYZ null null null] /OUT pdfmark
[ /Title (Section 1.2) /Page 2 /View [/XYZ null null null] /OUT pdfmark
[ /Title (Chapter 2) /Page 3 /View [/XYZ null null null] /OUT pdfmark
72 700 moveto (Source 1) show
[ /Rect [72 600 300 630] /Action << /Subtype /Named /N /NextPage >> /Subtype /Link /ANN pdfmark
showpage
72 700 moveto (Source 2) show
showpage
72 700 moveto (Source 3) show
[ /Rect [72 600 300 630] /Page 1 /View [/XYZ null null null] /Subtype /Link /ANN pdfmark
showpage
)";

// What poppler reads page by page: "S2" for "Source 2", "3" for "Marker 3".
Lines PageTexts(const std::string& pdf)
{
    const int pages = std::stoi("0" + vqtest::CommandOutput("qpdf --show-npages '" + pdf + "' 2>/dev/null"));
    Lines out;
    const std::regex word("(Marker|Source) (\\d+)");
    for (int p = 1; p <= pages; ++p) {
        const std::string text = vqtest::CommandOutput("pdftotext -f " + std::to_string(p) + " -l " +
                                                       std::to_string(p) + " '" + pdf + "' - 2>&1");
        std::smatch m;
        out.push_back(std::regex_search(text, m, word) ? (m[1] == "Source" ? "S" : "") + m[2].str() : "?");
    }
    return out;
}

json QpdfJson(const std::string& pdf, const std::string& keys)
{
    return json::parse(vqtest::CommandOutput("qpdf --json " + keys + " '" + pdf + "'"), nullptr, false);
}

// Each Pages node's kids whose Parent names another node: "12 0 R in 2 0 R".
Lines WrongParents(const std::string& pdf)
{
    const json d = QpdfJson(pdf, "--json-key=qpdf");
    if (d.is_discarded())
        return {"qpdf --json gave no JSON"};
    const json& objects = d["qpdf"][1];
    Lines out;
    for (const auto& [key, object] : objects.items()) {
        const json& v = object.contains("value") ? object["value"] : json();
        if (!v.is_object() || v.value("/Type", "") != "/Pages" || !v.contains("/Kids"))
            continue;
        const std::string node = key.substr(4);  // "obj:2 0 R"
        for (const json& kid : v["/Kids"]) {
            const json& k = objects["obj:" + kid.get<std::string>()]["value"];
            if (k.value("/Parent", "") != node)
                out.push_back(kid.get<std::string>() + " in " + node);
        }
    }
    return out;
}

// The outline, one line a bookmark indented by depth: "Title -> 3" leads to
// page 3, "Title -> nowhere" has a destination no page answers, "Title"
// has none.
void OutlineLines(const json& items, const std::string& indent, Lines& out)
{
    for (const json& o : items) {
        std::string line = indent + o.value("title", "");
        if (o.contains("destpageposfrom1") && o["destpageposfrom1"].is_number())
            line += " -> " + std::to_string(o["destpageposfrom1"].get<int>());
        else if (o.contains("dest") && !o["dest"].is_null())
            line += " -> nowhere";
        out.push_back(line);
        OutlineLines(o["kids"], indent + "  ", out);
    }
}

Lines Outline(const std::string& pdf)
{
    const json d = QpdfJson(pdf, "--json-key=outlines");
    Lines out;
    if (d.is_discarded())
        return {"qpdf --json gave no JSON"};
    OutlineLines(d["outlines"], "", out);
    return out;
}

// Where the file's link annotations lead, page by page: "1: NextPage" runs
// a viewer command, "3: -> 1" goes to page 1, "3: -> nowhere" has a
// destination no page of the file answers (a dead link), "3: no target" has
// none.
Lines Links(const std::string& pdf)
{
    const json d = QpdfJson(pdf, "--json-key=pages --json-key=qpdf");
    Lines out;
    if (d.is_discarded())
        return {"qpdf --json gave no JSON"};
    const json& objects = d["qpdf"][1];
    const auto value = [&](const json& x) -> json {
        if (x.is_string() && objects.contains("obj:" + x.get<std::string>()))
            return objects["obj:" + x.get<std::string>()]["value"];
        return x;
    };
    std::vector<std::string> pageObjects;
    for (const json& p : d["pages"])
        pageObjects.push_back(p["object"].get<std::string>());
    const auto target = [&](const json& dest) -> std::string {
        const json array = value(dest);
        if (array.is_array() && !array.empty() && array[0].is_string())
            for (std::size_t i = 0; i < pageObjects.size(); ++i)
                if (pageObjects[i] == array[0].get<std::string>())
                    return "-> " + std::to_string(i + 1);
        return "-> nowhere";
    };
    for (std::size_t n = 1; n <= pageObjects.size(); ++n) {
        const json page = value(json(pageObjects[n - 1]));
        if (!page.contains("/Annots"))
            continue;
        for (const json& entry : value(page["/Annots"])) {
            const json a = value(entry);
            if (a.value("/Subtype", "") != "/Link")
                continue;
            const json action = a.contains("/A") ? value(a["/A"]) : json();
            std::string lead = "no target";
            if (action.is_object() && action.value("/S", "") == "/Named")
                lead = value(action["/N"]).get<std::string>().substr(1);
            else if (action.is_object() && action.value("/S", "") == "/GoTo")
                lead = target(action["/D"]);
            else if (a.contains("/Dest"))
                lead = target(a["/Dest"]);
            out.push_back(std::to_string(n) + ": " + lead);
        }
    }
    return out;
}

// What the person answers: the range of Delete and Extract, and where
// Insert puts which source pages (an empty from: all of them).
struct Answer {
    std::string range;
    std::string from, to;
    bool before = false;
    int destination = kDestLast;
    std::string page;
};
Answer gAnswer;

bool RangeAnswered(PageDialog which, ASCab request, bool extract)
{
    RangeGroupState g = InitRangeGroup(which, request);
    g.choice = kRangePages;
    g.rangeText = gAnswer.range;
    g.parity = kEvenAndOdd;
    return (extract ? ExtractDialogOk(request, g, false) : DeleteDialogOk(request, g)) == DialogAnswer::Ok;
}
bool DeleteAnswered(ASCab request) { return RangeAnswered(PageDialog::Delete, request, false); }
bool ExtractAnswered(ASCab request) { return RangeAnswered(PageDialog::Extract, request, true); }
bool InsertAnswered(ASCab request)
{
    if (!ChooseSourceFile(request))
        return false;
    InsertDialogState s = InitInsertDialog(request);
    s.before = gAnswer.before;
    s.someSourcePages = !gAnswer.from.empty();
    s.fromText = gAnswer.from;
    s.toText = gAnswer.to;
    s.destination = gAnswer.destination;
    s.destText = gAnswer.page;
    return InsertDialogOk(request, s) == DialogAnswer::Ok;
}

class PageEditWholeDocs : public PageEditTest {
protected:
    void SetUp() override
    {
        PageEditTest::SetUp();
        SetDeleteDialog(&DeleteAnswered);
        SetExtractDialog(&ExtractAnswered);
        SetInsertDialog(&InsertAnswered);
        odd = dir.write("odd-tree.pdf", OddTreePdf()).string();
        const fs::path ps = dir.write("outlined.ps", kOutlinedPostScript);
        outlined = (dir.path() / "outlined.pdf").string();
        ASSERT_EQ(vqtest::CommandOutput("gs -q -dNOPAUSE -dBATCH -sDEVICE=pdfwrite -sOutputFile='" + outlined +
                                        "' '" + ps.string() + "' 2>&1; echo $?"),
                  "0\n");
    }
    void TearDown() override
    {
        vq::ui::SetFileDialogHook({});
        PageEditTest::TearDown();
    }
    void Choose(const std::string& path)
    {
        vq::ui::SetFileDialogHook([path](const vq::ui::FileDialogOptions&, std::vector<std::string>& paths) {
            paths = {path};
            return true;
        });
    }

    vqtest::TempDir dir{"vq-pagewhole"};
    std::string odd;
    std::string outlined;
};

TEST_F(PageEditWholeDocs, EachOperationWritesAWholeFile)
{
    enum class Op { Delete, Insert, Extract };
    struct Case {
        const char* name;
        bool oddDoc;  // else the outlined file
        Op op;
        Answer answer;
        bool insertOutlined;  // else the odd tree is the source
        Lines pages;
        Lines outline;
        Lines links;
    } const cases[] = {
        {"delete the page whose Parent is wrong", true, Op::Delete, {"2", "", "", false, kDestLast, ""}, false,
         {"1", "3", "4"}, {}, {}},
        {"delete the page beside it", true, Op::Delete, {"1", "", "", false, kDestLast, ""}, false, {"2", "3", "4"},
         {}, {}},
        {"insert before the page whose Parent is wrong", true, Op::Insert, {"", "1", "1", true, kDestPage, "2"},
         false, {"1", "1", "2", "3", "4"}, {}, {}},
        {"insert the outlined file's page 1: its bookmarks and its viewer command", true, Op::Insert,
         {"", "1", "1", false, kDestPage, "2"}, true, {"1", "2", "S1", "3", "4"},
         {"Chapter 1 -> 3", "  Section 1.1 -> 3"}, {"3: NextPage"}},
        {"insert pages 2-3: bookmarks and the link of page 1 stay behind, their heading comes", true, Op::Insert,
         {"", "2", "3", false, kDestLast, ""}, true, {"1", "2", "3", "4", "S2", "S3"},
         {"Chapter 1", "  Section 1.2 -> 5", "Chapter 2 -> 6"}, {"6: no target"}},
        {"insert all of the outlined file", true, Op::Insert, {"", "", "", true, kDestFirst, ""}, true,
         {"S1", "S2", "S3", "1", "2", "3", "4"},
         {"Chapter 1 -> 1", "  Section 1.1 -> 1", "  Section 1.2 -> 2", "Chapter 2 -> 3"},
         {"1: NextPage", "3: -> 1"}},
        {"extract one run: the whole outline", false, Op::Extract, {"1-3", "", "", false, kDestLast, ""}, false,
         {"S1", "S2", "S3"},
         {"Chapter 1 -> 1", "  Section 1.1 -> 1", "  Section 1.2 -> 2", "Chapter 2 -> 3"},
         {"1: NextPage", "3: -> 1"}},
        {"extract page 3 alone: its link to page 1 leads nowhere", false, Op::Extract,
         {"3", "", "", false, kDestLast, ""}, false, {"S3"},
         {"Chapter 2 -> 1"}, {"1: no target"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PDDoc doc = OpenPdf(c.oddDoc ? odd : outlined);
        ASSERT_NE(doc, nullptr);
        State().activePDDoc = doc;
        State().viewPDDoc = doc;
        gAnswer = c.answer;
        Choose(c.insertOutlined ? outlined : odd);
        PDDoc written = doc;
        switch (c.op) {
        case Op::Delete: DeleteCommand(); break;
        case Op::Insert: InsertCommand(); break;
        case Op::Extract:
            ExtractCommand();
            ASSERT_EQ(State().newWindows.size(), 1u);
            written = State().newWindows[0];
            break;
        }
        EXPECT_TRUE(LogLines("alert ").empty()) << LogLines("alert ").front();
        const std::string path = (dir.path() / "written.pdf").string();
        SavePdf(written, path);
        std::string said;
        EXPECT_TRUE(QpdfChecks(path, &said)) << said;
        EXPECT_EQ(PageTexts(path), c.pages);
        EXPECT_EQ(WrongParents(path), Lines{});
        EXPECT_EQ(Outline(path), c.outline);
        EXPECT_EQ(Links(path), c.links);
        vq::hft::VqPDDocClose(doc);
        RecordingHost::Get().Release();
    }
}

}  // namespace pageeditwhole
